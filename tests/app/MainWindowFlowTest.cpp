// The main window on the screen with its real web view, driven through GTK's
// event path against a loopback HTTP server.

#include "app/MainWindow.h"
#include "app/RecordDigest.h"
#include "browser_host/FeBrowser.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/SysCalls.h"
#include "platform/TextCase.h"
#include "platform/UserPaths.h"
#include "platform/gtk/GtkBackend.h"
#include "platform/gtk/GtkWindowView.h"
#include "platform/gtk/WindowPicture.h"
#include "platform/webkit/WebView.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/WindowScript.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/PollWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gtk/DeliveredInput.h"
#include "tests/support/gtk/OwnDisplay.h"
#include "tests/support/gtk/ProgramWindows.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tvrn2 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The bytes a download has kept so far; 0 before its partial file is there.
std::uintmax_t partialSize(const fs::path& partial)
{
    // The error_code overload of file_size reports a missing or unreadable file instead of
    // throwing, so polls may start before the browser has made the partial file; any error reads
    // as 0 bytes.
    std::error_code missing;
    const auto size = fs::file_size(partial, missing);
    return missing ? 0 : size;
}

// The server path the installer address names by default; a test that serves its own bytes under
// this path keeps the address SetUp gave it.
const std::string installerPath
    = "/download/1/6/5/165b076b-aaa9-443d-84f0-73cf11fdcdf8/WindowsXP-KB835935-SP2-ENU.exe";

// The bytes of a generated download: a fixed pattern of the offset, so the
// server can stream any piece of it and the test can hash it again.
void generatedBytes(std::uint64_t offset, char* data, std::size_t size)
{
    // Each byte depends only on its absolute offset, so a piece that starts anywhere matches the
    // same bytes of a whole-file pass. For example, offset 13 falls in group 13 >> 3 = 1 and takes
    // byte 13 & 7 = 5, bits 40 to 47, of that group's mixed value.
    for (std::size_t i = 0; i < size; ++i) {
        std::uint64_t at = offset + i;
        // All eight offsets of a group share one 64-bit value: the group number times the
        // constant, with its high bits then folded down by the shift and xor.
        std::uint64_t x = (at >> 3) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        // The low three bits of the offset pick which of the eight bytes of the shared value this
        // offset gets.
        data[i] = static_cast<char>(x >> (8 * (at & 7)));
    }
}

// Computes the digest of the generated bytes one piece at a time, so a large length never needs
// the whole file in memory.
std::string generatedMd5(std::uint64_t length)
{
    test::Md5 md5;
    // One mebibyte per piece; because generatedBytes depends only on the offset, the piece size
    // does not change the digest.
    std::vector<char> piece(1 << 20);
    for (std::uint64_t at = 0; at < length; at += piece.size()) {
        // The last piece is shorter: for a length of (3 << 20) + 321, three full pieces are hashed
        // and then 321 bytes.
        auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - at));
        generatedBytes(at, piece.data(), size);
        md5.update(piece.data(), size);
    }
    return md5.hex();
}

// Served at the home page address; its title is what the first test waits for before it checks the
// window.
const char* homePage = R"(<!DOCTYPE html>
<html><head><title>Tavrin</title><style>
body { font-family: sans-serif; margin: 0; background: #f4f7fb; color: #223; }
header { background: #1a4f9c; color: white; padding: 14px 20px; }
h1 { margin: 0; font-size: 22px; }
main { padding: 12px 20px; font-size: 14px; line-height: 1.5; }
</style></head><body>
<header><h1>XP SP2 Tavrin</h1></header>
<main><p>Fetch the Service Pack 2 network installer with the button below. The file is
checked as soon as it has arrived in your download folder.</p>
<p>Questions? Use the support button to write to us.</p></main>
</body></html>)";

// Each test builds the window with make(), queues steps and actions on a WindowScript over that
// window, and lets main->Execute drive the real GTK loop while the steps poll. The loopback
// server, scripted dialogs and message boxes, and the redirected data and cache folders all live
// as long as one test.
class MainWindowFlowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The backend and everything after it are made only once the display check passes;
        // TearDown reads a null backend as nothing of this class's own to undo.
        TVRN2_NEED_DISPLAY(GtkBackend::available());
        backend = std::make_unique<GtkBackend>();
        // Over the backend's own dialogs and boxes.
        installedDialogs.emplace(dialogs);
        installedBoxes.emplace(boxes);
        // Routes are kept by the server for the whole test, so rows of a table test can reuse
        // them.
        server.route("/tvrn2tavrin.htm", homePage);
        server.route("/typed.htm", "<html><head><title>Typed</title></head><body>typed</body></html>");
        // Both addresses point at the loopback server, so tests other than those that say
        // otherwise never reach the network.
        settings.addresses.homePage = server.url("/tvrn2tavrin.htm");
        settings.addresses.installer = server.url(installerPath);
        // A short watch keeps the test quick; the program watches every ten seconds.
        settings.watchPeriod = 50;
    }
    // Serves `size` bytes as the installer "setup.exe" at `path`, and makes
    // them the target the watch checks; returns the bytes.
    std::string serveInstaller(const std::string& path, std::size_t size)
    {
        // The body is built in full here, so keep sizes small; serveGenerated streams larger files
        // instead.
        std::string body(size, '\0');
        generatedBytes(0, body.data(), body.size());
        // Routing the same path again replaces what it serves, which lets a test choose the
        // installer bytes after SetUp.
        server.route(path, test::HttpRoute { .contentType = "application/octet-stream", .body = body });
        settings.addresses.installer = server.url(path);
        // The target's name, size and digest are what the watch compares against, so the served
        // bytes always pass; the digest is upper-cased as the target holds it.
        settings.target
            = { "setup.exe", static_cast<std::int64_t>(body.size()), toUpperAscii(test::Md5::of(body)) };
        return body;
    }

    void TearDown() override
    {
        // The base fixture tears the window down first, while the server, boxes and backend it may
        // still reach are alive; they then go in the reverse of SetUp's order.
        MainWindowFixture::TearDown();
        // Set only when SetUp got past the display check, so this also covers a test that stopped
        // before anything here was made.
        if (!backend)
            return;
        server.stop();
        installedBoxes.reset();
        installedDialogs.reset();
        backend.reset();
    }

    // Serves a generated file of `length` bytes under `path`, in pieces with
    // short pauses so the download can be seen running.
    void serveGenerated(const std::string& path, std::uint64_t length, std::size_t piece)
    {
        // The generator is called for each piece with its offset, so a file of hundreds of
        // megabytes is never held in memory.
        test::HttpRoute route;
        route.contentType = "application/octet-stream";
        route.generate = generatedBytes;
        route.generatedLength = length;
        route.chunkSize = piece;
        // A 20 ms pause after each piece: with 4 MiB pieces the download runs long enough for the
        // test to see it under way.
        route.chunkPause = 20ms;
        server.route(path, std::move(route));
    }

    GtkWindowView& view() { return *GtkWindowView::of(window()); }
    GtkWidget* widget(int control) { return view().widget(control); }
    // Null while the window has no browser yet, so every helper below checks it before use.
    WebView* web() { return main->browser() ? main->browser()->webView() : nullptr; }
    // A page counts as shown only when its address matches and loading has ended, so steps never
    // act on a half-loaded page.
    bool showing(const std::string& address) { return web() && web()->uri() == address && !web()->loading(); }
    bool askedToSave()
    {
        // The bar may not exist or may be hidden; either reads as no question.
        auto* bar = web() ? web()->downloadBar() : nullptr;
        if (!bar || !bar->shown())
            return false;
        auto buttons = bar->buttons();
        // Save is looked for among the offered buttons, so a Replace question or a progress bar is
        // not taken for the save question.
        return std::find(buttons.begin(), buttons.end(), DownloadBar::Button::Save) != buttons.end();
    }
    void pressSave() { web()->downloadBar()->press(DownloadBar::Button::Save); }
    // The bar is up and offers this button.
    bool offered(DownloadBar::Button button)
    {
        // Same checks as askedToSave, for any button, such as Replace or Stop.
        auto* bar = web() ? web()->downloadBar() : nullptr;
        if (!bar || !bar->shown())
            return false;
        auto buttons = bar->buttons();
        return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
    }
    // The text the page shows; empty before it has a body.
    std::string pageText()
    {
        // Runs script in the page; before the page has a body the script itself yields the empty
        // text.
        return web() ? web()->scripts().run("document.body ? document.body.innerText : ''").value.text() : "";
    }
    bool downloadsEmpty() { return fs::is_empty(downloads); }
    bool oneFileLeft()
    {
        // A directory_iterator is single-pass: distance walks it to the end, so it is built fresh
        // on each call.
        auto entries = fs::directory_iterator(downloads);
        return std::distance(entries, fs::directory_iterator()) == 1;
    }

    // With TVRN2_SCREENSHOTS naming a folder, the window is saved there as a picture.
    void screenshot(const std::string& name)
    {
        // Without the variable, or with it empty, no picture is taken and the test does not depend
        // on it.
        const char* folder = std::getenv("TVRN2_SCREENSHOTS");
        if (!folder || !*folder)
            return;
        std::string file = (fs::path(folder) / (name + ".png")).string();
        std::string error;
        // A failed save is a test failure, reported with the file and the backend's reason.
        EXPECT_TRUE(saveWindowPicture(GTK_WIDGET(view().toplevel()), file, &error)) << file << ": " << error;
    }

    // Lets the window paint for a few polls before the next step.
    std::function<bool()> settled(int polls = 8)
    {
        // The counter is shared because the returned function may be copied; each copy must count
        // down the same number. With the default of 8, the eighth call returns true.
        auto left = std::make_shared<int>(polls);
        return [left] { return --*left <= 0; };
    }

    void run(test::WindowScript& script)
    {
        // The script is started before Execute so its first step is polled from inside the
        // window's own loop.
        script.start();
        main->Execute();
        // Checked only after Execute has returned, when the window has closed or the script has
        // ended.
        EXPECT_TRUE(script.finished());
        // The streamed message is built only when the check fails, so front() is only read when at
        // least one box was shown.
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    }

    std::unique_ptr<GtkBackend> backend;
    // These point the browser's data and cache under the fixture's folder for the life of the
    // fixture, before SetUp runs.
    test::ScopedEnv data { "XDG_DATA_HOME", (dir / "data").string() };
    test::ScopedEnv cache { "XDG_CACHE_HOME", (dir / "cache").string() };
    test::HttpTestServer server;
    // The scripted dialogs and boxes record what the window asked and give the answers a test
    // queued.
    ScriptedDialogs dialogs;
    ScriptedMessageBoxes boxes;
    // Optional so they are installed only after the display check and removed before the backend
    // in TearDown.
    std::optional<ScopedDialogs> installedDialogs;
    std::optional<ScopedMessageBoxes> installedBoxes;
};

TEST_F(MainWindowFlowTest, InstallerThatFailsItsDigestIsShownAndDeleted)
{
    // The full installer size, streamed in generated bytes; the fixture's target does not match
    // them, so the verdict is that the file is not valid.
    const std::uint64_t size = FileVerification::installerSize;
    // 4 MiB pieces with pauses, so the partial file can be seen growing past 60 million bytes
    // while the window still shows the download in progress.
    serveGenerated(installerPath, size, 4 << 20);
    const fs::path file = downloads / FileVerification::installerFileName;
    make();
    test::WindowScript script(window(), 20ms, 240s);
    script
        .step(
            // The title arrives after the load has finished, so wait for it too.
            "the home page", [&] { return showing(settings.addresses.homePage) && !web()->title().empty(); },
            [&] {
                // Before any button, the window shows the home page, the untested text and no
                // running watch, since a timer of 0 means no watch.
                EXPECT_EQ(screen(MainWindow::FEPATH), settings.addresses.homePage);
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "** File Not Tested **");
                EXPECT_EQ(window().timer(), 0);
                EXPECT_NE(gtk_window_get_icon(view().toplevel()), nullptr);
                EXPECT_EQ(web()->title(), "Tavrin");
            })
        .step("the home page painted", settled(50), [&] { screenshot("main-window-start"); })
        .act("Enter in the address line",
            [&] {
                // The entry's text is set directly and Return is sent through GTK's event path, as
                // a typed address would go.
                gtk_entry_set_text(GTK_ENTRY(widget(MainWindow::FEPATH)), server.url("/typed.htm").c_str());
                test::deliverKeyPress(widget(MainWindow::FEPATH), GDK_KEY_Return);
            })
        .step(
            "the typed page", [&] { return showing(server.url("/typed.htm")); },
            [&] {
                // One request proves Return loaded the typed page once.
                EXPECT_EQ(server.requests("/typed.htm"), 1);
                // The download button both starts the watch and sends the browser to the installer
                // address, which leads to the save question.
                test::deliverClick(widget(MainWindow::OKBUTTON));
            })
        .step(
            "the save question", [&] { return askedToSave(); },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                // The watch's timer runs with the period from the settings, not the program's
                // usual one.
                EXPECT_EQ(window().timer(), settings.watchPeriod);
                pressSave();
            })
        .step(
            "the download under way",
            [&] {
                // The browser saves into the installer's name plus ".part" until the transfer is
                // complete.
                return partialSize(downloads / (std::string(FileVerification::installerFileName) + ".part"))
                    > 60'000'000;
            },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                EXPECT_NE(window().timer(), 0);
                screenshot("main-window-downloading");
            })
        .step(
            "the verdict", [&] { return window().timer() == 0; },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "XP Service Pack 2 file is NOT valid!");
                // The digest shown is the one of the bytes really served, recomputed here from the
                // generator.
                EXPECT_EQ(screen(MainWindow::FILECHECKSUM), generatedMd5(size));
                EXPECT_EQ(screen(MainWindow::CSFILEPATH), file.string());
                // A file that fails its check is deleted by the watch.
                EXPECT_FALSE(fs::exists(file));
                // One request: the download was never restarted on the way.
                EXPECT_EQ(server.requests(installerPath), 1);
            })
        .step("the verdict painted", settled(), [&] { screenshot("main-window-not-valid"); });
    run(script);
}

TEST_F(MainWindowFlowTest, KeyboardStartsOnlyTheWatchAndAValidFileIsKept)
{
    // A size that is not a multiple of the 256 KiB pieces, so the last piece is short: 12 full
    // pieces and 321 bytes.
    const std::uint64_t size = (3 << 20) + 321;
    const std::string path = "/files/valid-setup.exe";
    serveGenerated(path, size, 256 << 10);
    settings.addresses.installer = server.url(path);
    // The target matches the served bytes, so the verdict here is valid.
    settings.target
        = { "valid-setup.exe", static_cast<std::int64_t>(size), toUpperAscii(generatedMd5(size)) };
    const fs::path file = downloads / "valid-setup.exe";
    // Queues a cancel for the next file dialog the window opens.
    dialogs.cancelFile();
    make();
    test::WindowScript script(window(), 20ms, 120s);
    script
        .step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] { test::deliverKeyPress(widget(MainWindow::OKBUTTON), GDK_KEY_space); })
        .step(
            "the watch started", [&] { return window().timer() != 0; },
            [&] { EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***"); })
        .step("a while with the watch running", settled(25),
            [&] {
                // The keyboard fetched nothing.
                EXPECT_EQ(server.requests(path), 0);
                // The browser stayed on the home page: the keyboard left it alone.
                EXPECT_TRUE(showing(settings.addresses.homePage));
                EXPECT_EQ(window().timer(), settings.watchPeriod);
                // Opens the file lookup; the queued cancel answers it, so nothing in the window
                // should change.
                test::deliverClick(widget(MainWindow::FEFILELOOKUP));
            })
        .step(
            "the cancelled viewer", [&] { return dialogs.fileRequests().size() == 1; },
            [&] {
                // After the cancelled dialog the browser's stored path and the address line both
                // still hold the home page.
                EXPECT_EQ(main->browser()->FE_PATH.clipped(), settings.addresses.homePage);
                EXPECT_EQ(screen(MainWindow::FEPATH), settings.addresses.homePage);
                // A pointer click, unlike the key press before, sends the browser to the
                // installer.
                test::deliverClick(widget(MainWindow::OKBUTTON));
            })
        .step(
            "the save question", [&] { return askedToSave(); }, [&] { pressSave(); })
        .step(
            "the verdict", [&] { return window().timer() == 0; },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "XP Service Pack 2 file is valid!");
                EXPECT_EQ(screen(MainWindow::FILECHECKSUM), generatedMd5(size));
                // A valid file is kept in the download folder with every byte.
                EXPECT_TRUE(fs::exists(file));
                EXPECT_EQ(fs::file_size(file), size);
            })
        .step("the verdict painted", settled(), [&] { screenshot("main-window-valid"); });
    run(script);
}

// The watch gives no verdict while the browser is still asking about or
// saving a file under the installer's name, and checks every download that
// completes there, button or not.
TEST_F(MainWindowFlowTest, VerdictsAreAboutTheBytesADownloadLeftUnderTheInstallersName)
{
    const std::string path = "/files/setup.exe";
    // 256 KiB of generated bytes are the valid installer; the target is set from their digest.
    std::string valid(256 << 10, '\0');
    generatedBytes(0, valid.data(), valid.size());
    std::string wrong = valid;
    // Flipping one byte keeps the size, so only the digest can tell the two files apart.
    wrong[1000] = static_cast<char>(wrong[1000] ^ 0x5a);
    settings.addresses.installer = server.url(path);
    settings.target
        = { "setup.exe", static_cast<std::int64_t>(valid.size()), toUpperAscii(test::Md5::of(valid)) };
    // Ticks come every 100 ms: a question open for a moment spans several.
    settings.watchPeriod = 10;
    // The download folder from the fixture, joined with the target's name, is where the watch
    // looks.
    const fs::path file = downloads / "setup.exe";

    // One row of the table; each row builds a fresh window against a fresh download folder.
    struct Case {
        const char* what;
        std::string old; // under the installer's name when the browser asks to save
        std::string served;
        bool holdTransfer; // the transfer stops half-way until the test lets it go on
        bool fromAddressLine; // typed in, the download button never pressed
        const char* verdict;
    };
    // Two rows press the download button and one types the address, and the second row also holds
    // the transfer half-way.
    const Case cases[] = {
        { "a wrong file, the Replace question left open across ticks", wrong, valid, false, false,
            FileVerification::validText },
        { "a valid file replaced by wrong bytes, question and transfer across ticks", valid, wrong, true,
            false, FileVerification::notValidText },
        { "a download from the address line", wrong, valid, false, true, FileVerification::validText },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row starts with an empty download folder, so no row sees another's file.
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        test::HttpRoute route { .contentType = "application/octet-stream", .body = row.served };
        // 16 KiB pieces make a half-way hold fall inside the transfer rather than after it.
        route.chunkSize = 16 << 10;
        if (row.holdTransfer)
            route.holdAfter = row.served.size() / 2;
        server.route(path, route);
        // The server's count runs across rows, so each row checks one more request than before it.
        const int requestsBefore = server.requests(path);
        // The watch writes the path it checks into filePath on each tick; clearing it lets the
        // next tick be seen.
        filePath = "";
        make();
        // A tick came, or one ended the watch with a verdict it should not give.
        auto ticked = [&] { return filePath.clipped() == file.string() || window().timer() == 0; };
        auto noVerdictYet = [&] {
            EXPECT_EQ(text(MainWindow::VALIDSTRING),
                row.fromAddressLine ? MainWindow::notTestedText : FileVerification::inProgressText);
            EXPECT_TRUE(screen(MainWindow::FILECHECKSUM).empty()) << screen(MainWindow::FILECHECKSUM);
        };
        test::WindowScript script(window(), 20ms, 60s);
        script.step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] {
                if (!row.fromAddressLine) {
                    test::deliverClick(widget(MainWindow::OKBUTTON));
                    return;
                }
                gtk_entry_set_text(
                    GTK_ENTRY(widget(MainWindow::FEPATH)), settings.addresses.installer.c_str());
                test::deliverKeyPress(widget(MainWindow::FEPATH), GDK_KEY_Return);
            });
        script.step(
            "the save question", [&] { return askedToSave(); },
            [&] {
                // The old bytes are written just before Save, so the browser finds the name taken
                // and asks whether to replace it.
                std::ofstream(file, std::ios::binary) << row.old;
                pressSave();
            });
        script.step(
            "the replace question", [&] { return offered(DownloadBar::Button::Replace); },
            [&] { filePath = ""; });
        auto pressReplace = [&] { web()->downloadBar()->press(DownloadBar::Button::Replace); };
        // From the address line there is no watch to tick, so the question is answered at once and
        // the timer is checked to be 0.
        if (row.fromAddressLine) {
            script.act("the question answered", [&] {
                noVerdictYet();
                EXPECT_EQ(window().timer(), 0);
                pressReplace();
            });
        } else {
            // Two ticks while the question is open: the second proves the watch kept going without
            // judging the old file.
            script.step("a tick", ticked, [&] { filePath = ""; });
            script.step("another tick", ticked, [&] {
                noVerdictYet();
                // The old bytes must still be there, untouched by a check while the browser was
                // asking.
                EXPECT_TRUE(test::TempDir::read(file) == row.old) << "the file was judged while asked about";
                EXPECT_EQ(window().timer(), settings.watchPeriod);
                pressReplace();
            });
        }
        if (row.holdTransfer) {
            // Waits for the partial file to reach the server's hold, so the following ticks come
            // while saving is stopped half-way.
            script.step(
                "half the bytes saved",
                [&] { return partialSize(file.string() + ".part") >= row.served.size() / 2; },
                [&] { filePath = ""; });
            script.step("a tick while saving", ticked, [&] { filePath = ""; });
            script.step("another tick while saving", ticked, [&] {
                noVerdictYet();
                EXPECT_EQ(window().timer(), settings.watchPeriod);
                // Lets the held half of the body go on, so the download can complete.
                server.release(path);
            });
        }
        script.step(
            "the verdict",
            [&] { return text(MainWindow::VALIDSTRING) == row.verdict && window().timer() == 0; },
            [&] {
                // The digest shown is the one of the served bytes, not of the old file.
                EXPECT_EQ(screen(MainWindow::FILECHECKSUM), test::Md5::of(row.served));
                if (row.served == valid)
                    EXPECT_TRUE(test::TempDir::read(file) == valid) << "not the bytes served";
                else
                    EXPECT_FALSE(fs::exists(file));
                // Exactly one request for this row: the transfer was neither repeated nor
                // restarted.
                EXPECT_EQ(server.requests(path), requestsBefore + 1);
            });
        if (row.served != valid) {
            // The watch deleted what the bar said was saved.
            script.step("the bar says the file is gone",
                [&] { return web()->downloadBar()->text().find("is no longer there") != std::string::npos; });
        }
        run(script);
        // The window is dropped before the next row builds a new one with make().
        main.reset();
    }
}

// The download directory as people write it: the browser saves where the
// watch looks, never below the working folder, and a folder it cannot use
// is said in the bar.
TEST_F(MainWindowFlowTest, ADownloadFolderWrittenAsPeopleWriteIt)
{
    // 64 KiB of generated bytes under the target's name, so every row here ends with a valid
    // verdict.
    const std::string body = serveInstaller("/files/setup.exe", 64 << 10);
    const fs::path home = dir / "home";
    const fs::path work = dir / "work";
    fs::create_directories(home);
    fs::create_directories(work);
    // HOME is redirected so "~" and relative folders resolve into the test's own folder.
    test::ScopedEnv homeVariable { "HOME", home.string() };
    // Moves into an empty working folder for the test and returns to the previous one when the
    // test ends; any file made relative to it shows in the check after each row.
    struct WorkingFolder {
        fs::path before = fs::current_path();
        explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
        ~WorkingFolder() { fs::current_path(before); }
    } inWork(work);

    struct Case {
        const char* written;
        fs::path folder;
    };
    // A relative name such as "dl" resolves against home, not against the working folder.
    const Case cases[] = {
        { "~/Installers", home / "Installers" },
        { "dl", home / "dl" },
        { "~", home },
        // No folder set: the user's download folder, for the browser and the watch alike.
        { "", home / "Downloads" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.written);
        HKEY key = 0;
        // The download folder is stored under the key and value the window reads it from.
        ASSERT_EQ(
            regCreateKeyEx(HKEY_CURRENT_USER, FileVerification::downloadKey, 0, KEY_WRITE, &key, nullptr),
            ERROR_SUCCESS);
        // The length counts the terminating zero, so the empty row stores a single zero byte.
        regSetValueEx(key, FileVerification::downloadValue, 1,
            reinterpret_cast<const std::uint8_t*>(row.written),
            static_cast<std::uint32_t>(std::strlen(row.written) + 1));
        regCloseKey(key);
        filePath = "";
        make();
        test::WindowScript script(window(), 20ms, 60s);
        script.step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); });
        script.step(
            "the save question", [&] { return askedToSave(); },
            [&] {
                EXPECT_THAT(
                    web()->downloadBar()->text(), testing::HasSubstr(" in " + row.folder.string() + "?"));
                pressSave();
            });
        script.step(
            "the verdict", [&] { return window().timer() == 0; },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), FileVerification::validText);
                // Compared as paths, so a different spelling of the same place still passes.
                EXPECT_TRUE(samePath(screen(MainWindow::CSFILEPATH), row.folder / "setup.exe"))
                    << screen(MainWindow::CSFILEPATH);
                EXPECT_TRUE(test::TempDir::read(row.folder / "setup.exe") == body);
            });
        run(script);
        main.reset();
        // Nothing was created under the working folder by either the browser or the watch.
        EXPECT_TRUE(fs::is_empty(work)) << "something was made below the working folder";
        // The saved file is removed so the next row, which may use the same folder, starts without
        // it.
        fs::remove(row.folder / "setup.exe");
    }
}

// Paths past what ?CSFILEPATH holds: the window shows the first 255
// characters, the browser saves and the watch looks by the whole path.
TEST_F(MainWindowFlowTest, LongDownloadFoldersAreNeverCut)
{
    const std::string body = serveInstaller("/files/setup.exe", 64 << 10);

    // Folders of the given length in all, from names of at most 200 characters.
    auto folderOfLength = [&](std::size_t length) {
        // Components of at most 200 characters are appended until the path has exactly the given
        // length. Were dir / "long" 30 characters, 600 would take "a" times 200 (231), "b" times
        // 200 (432), then "c" times 600 - 432 - 1 = 167.
        fs::path folder = dir / "long";
        for (char c = 'a'; folder.string().size() < length; ++c) {
            // One is taken for the separator that joining adds.
            const std::size_t left = length - folder.string().size() - 1;
            folder /= std::string(std::min<std::size_t>(left, 200), c);
        }
        return folder;
    };
    // Lengths on both sides of 255 characters, the most the window's path field shows.
    for (std::size_t length : { 240, 255, 267, 600 }) {
        const fs::path folder = folderOfLength(length);
        SCOPED_TRACE(folder.string().size());
        ASSERT_EQ(folder.string().size(), length);
        // Stores this folder as the download folder the window will read.
        test::storeDownloadDirectory(folder);
        const fs::path file = folder / "setup.exe";
        filePath = "";
        make();
        test::WindowScript script(window(), 20ms, 60s);
        script.step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); });
        script.step(
            "the save question", [&] { return askedToSave(); }, [&] { pressSave(); });
        script.step(
            "the verdict", [&] { return window().timer() == 0; },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), FileVerification::validText);
                EXPECT_TRUE(test::TempDir::read(file) == body);
                // The path field shows only the first 255 characters, while the checks above and
                // below prove the whole path was used.
                EXPECT_EQ(screen(MainWindow::CSFILEPATH), file.string().substr(0, 255));
            });
        run(script);
        main.reset();
        // Nothing beside the folder, as a cut path would have made.
        std::vector<fs::path> made;
        // Every file under the long tree is gathered; a download saved by a cut path would show
        // here as a second file.
        for (const auto& entry : fs::recursive_directory_iterator(dir / "long")) {
            if (entry.is_regular_file())
                made.push_back(entry.path());
        }
        EXPECT_EQ(made, std::vector<fs::path> { file });
        // The tree is removed so the next length starts from nothing.
        fs::remove_all(dir / "long");
    }
}

// Every message of the download bar fits the fixed-size window: long texts
// wrap or are cut short with the whole text in the tooltip, and every
// button stays inside.
TEST_F(MainWindowFlowTest, NoMessageOfTheDownloadBarWidensTheWindow)
{
    // A 200-character name and a 260-character folder give messages far wider than the window.
    const std::string name = std::string(200, 'n') + ".exe";
    const fs::path folder = fs::path("/") / std::string(120, 'f') / std::string(140, 'g');
    const std::string reason = "Error opening file " + (folder / name).string() + ": Permission denied";
    // The offer carries a 300-character address and a size in the hundreds of megabytes, so every
    // part of the text is long.
    const DownloadOffer offer { name, folder, "http://127.0.0.1/" + std::string(300, 'u'), 278927592 };
    // Each entry puts the bar into one of its message states; the answer callbacks do nothing
    // since no answer is needed.
    const std::pair<const char*, std::function<void(DownloadBar&)>> messages[] = {
        { "save question", [&](DownloadBar& bar) { bar.askSave(offer, [](SaveAnswer) {}); } },
        { "replace question", [&](DownloadBar& bar) { bar.askReplace(offer, [](ReplaceAnswer) {}); } },
        { "progress",
            [&](DownloadBar& bar) {
                bar.showProgress({ name, 123456789, 278927592, 1e7 });
            } },
        { "saved", [&](DownloadBar& bar) { bar.showFinished(folder / name); } },
        { "failed", [&](DownloadBar& bar) { bar.showFailed(name, reason); } },
        { "refused",
            [&](DownloadBar& bar) {
                // Refused is shown over a save question, as it follows one.
                bar.askSave(offer, [](SaveAnswer) {});
                bar.showRefused(name);
            } },
    };
    make();
    GtkWidget* toplevel = nullptr;
    int width = 0;
    std::size_t next = 0;
    int polls = 0;
    test::WindowScript script(window(), 20ms, 60s);
    script.step(
        "the home page", [&] { return showing(settings.addresses.homePage); },
        [&] {
            // The window's width on the home page is the reference every message must keep.
            toplevel = GTK_WIDGET(view().toplevel());
            width = gtk_widget_get_allocated_width(toplevel);
        });
    for (std::size_t n = 0; n < std::size(messages); ++n) {
        // The index is captured by value so each action shows its own message.
        script.act(messages[n].first, [&, n] {
            // Dismissing first leaves only the new message in the bar.
            web()->downloadBar()->dismiss();
            messages[n].second(*web()->downloadBar());
            // Recorded for the check step, whose trace names the message it lays out.
            next = n;
            polls = 0;
        });
        script.step(
            std::string(messages[n].first) + " laid out",
            [&] {
                GtkWidget* info = gtk_bin_get_child(GTK_BIN(web()->downloadBar()->widget()));
                // Mapped is not enough: the step waits more than 10 further polls for the layout
                // to settle; the action reset the count.
                return gtk_widget_get_mapped(info) && ++polls > 10;
            },
            [&] {
                SCOPED_TRACE(messages[next].first);
                // The window kept its width, so no message widened it.
                EXPECT_EQ(gtk_widget_get_allocated_width(toplevel), width);
                GtkWidget* info = gtk_bin_get_child(GTK_BIN(web()->downloadBar()->widget()));
                GtkWidget* area = gtk_info_bar_get_action_area(GTK_INFO_BAR(info));
                GList* children = gtk_container_get_children(GTK_CONTAINER(area));
                for (GList* at = children; at; at = at->next) {
                    GtkWidget* button = GTK_WIDGET(at->data);
                    // Hidden buttons take no room, so only visible ones are checked.
                    if (!gtk_widget_get_visible(button))
                        continue;
                    int x = 0;
                    int y = 0;
                    // Coordinates relative to the window; the right edge of each button must not
                    // pass its width.
                    ASSERT_TRUE(gtk_widget_translate_coordinates(button, toplevel, 0, 0, &x, &y));
                    EXPECT_LE(x + gtk_widget_get_allocated_width(button), width)
                        << gtk_button_get_label(GTK_BUTTON(button));
                }
                // The list from gtk_container_get_children belongs to the caller; only the list is
                // freed, not the buttons.
                g_list_free(children);
            });
    }
    run(script);
}

// Closing the window while a download is being saved asks first: kept, the
// download goes on; stopped, what arrived is kept under the partial name.
TEST_F(MainWindowFlowTest, ClosingDuringADownloadAsksFirst)
{
    const std::string path = "/files/setup.exe";
    std::string body(256 << 10, '\0');
    generatedBytes(0, body.data(), body.size());
    // The server stops half-way until released, so the download is surely still saving when Cancel
    // is pressed.
    server.route(path,
        test::HttpRoute {
            .contentType = "application/octet-stream", .body = body, .holdAfter = body.size() / 2 });
    settings.addresses.installer = server.url(path);
    const fs::path partial = downloads / "setup.exe.part";
    // Answers are used in order: the first close question is answered to keep downloading, the
    // second to stop and close.
    boxes.answer(2); // Keep Downloading
    boxes.answer(1); // Stop Download and Close
    make();
    test::WindowScript script(window(), 20ms, 60s);
    script
        .step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); })
        .step(
            "the save question", [&] { return askedToSave(); }, [&] { pressSave(); })
        .step(
            "half saved", [&] { return partialSize(partial) >= body.size() / 2; },
            [&] { test::deliverClick(widget(MainWindow::CANCELBUTTON)); })
        .step(
            "the question answered: keep downloading", [&] { return boxes.shown().size() == 1; },
            [&] {
                // The question and its custom buttons are checked as the window defines them.
                EXPECT_EQ(boxes.shown()[0].text, MainWindow::closeQuestion);
                EXPECT_EQ(boxes.shown()[0].customButtons, MainWindow::closeButtons);
                EXPECT_TRUE(window().isOpen());
                // Keeping the download leaves exactly one transfer saving and the window open.
                EXPECT_EQ(web()->downloads().saving(), 1U);
                test::deliverClick(widget(MainWindow::CANCELBUTTON));
            })
        .closes("stop the download and close");
    // Run by hand instead of run(), which expects no message box to have been shown.
    script.start();
    main->Execute();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(boxes.shown().size(), 2U);
    // Dropping the window ends the stopped transfer; the files are then checked.
    main.reset();
    // What arrived stays under the partial name, for a resume; nothing else is left.
    EXPECT_TRUE(test::runUntil([&] { return oneFileLeft(); })) << "the stopped download left files behind";
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(downloads / "setup.exe"));
    // Lets the held route go so the server is not left waiting on it.
    server.release(path);
}

// The session manager's question while a download is being saved: where the
// session lets the program ask, the question of a user's close, and a
// download kept is the session's "no" with the reason; where it does not,
// "yes" at once, without a question.
TEST_F(MainWindowFlowTest, TheSessionsQuestionDuringADownloadAsksOnlyWhereTheSessionLetsIt)
{
    using Asking = SessionManagerClient::Asking;
    const std::string path = "/files/setup.exe";
    std::string body(256 << 10, '\0');
    generatedBytes(0, body.data(), body.size());
    server.route(path,
        test::HttpRoute {
            .contentType = "application/octet-stream", .body = body, .holdAfter = body.size() / 2 });
    settings.addresses.installer = server.url(path);
    const fs::path partial = downloads / "setup.exe.part";
    // The same queued answers as the close test: keep first, then stop and close.
    boxes.answer(2); // Keep Downloading
    boxes.answer(1); // Stop Download and Close
    std::vector<std::pair<bool, std::string>> answers;
    // Records each answer the window gives the session manager: whether the session may end, and
    // the reason when it may not.
    auto answer = [&](bool mayEnd, const std::string& reason) { answers.emplace_back(mayEnd, reason); };
    make();
    test::WindowScript script(window(), 20ms, 60s);
    script
        .step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); })
        .step(
            "the save question", [&] { return askedToSave(); }, [&] { pressSave(); })
        .step(
            "half saved", [&] { return partialSize(partial) >= body.size() / 2; },
            [&] { main->sessionEnding(Asking::NotAllowed, answer); })
        .step(
            "a forced end: answered without a question", [&] { return answers.size() == 1; },
            [&] {
                // Yes with an empty reason: the session may end at once.
                EXPECT_EQ(answers[0], std::make_pair(true, std::string()));
                EXPECT_TRUE(boxes.shown().empty());
                // Now the session lets the program ask, which shows the close question.
                main->sessionEnding(Asking::Allowed, answer);
            })
        .step(
            "asked: keep downloading", [&] { return answers.size() == 2; },
            [&] {
                ASSERT_EQ(boxes.shown().size(), 1U);
                EXPECT_EQ(boxes.shown()[0].text, MainWindow::closeQuestion);
                // Keeping the download answers no, with the window's own reason.
                EXPECT_EQ(answers[1], std::make_pair(false, std::string(MainWindow::sessionEndReason)));
                EXPECT_TRUE(window().isOpen());
                EXPECT_EQ(web()->downloads().saving(), 1U);
                // Asked a second time, the second queued answer stops the download and closes the
                // window.
                main->sessionEnding(Asking::Allowed, answer);
            })
        .closes("asked again: stop the download and close");
    script.start();
    main->Execute();
    EXPECT_TRUE(script.finished());
    // Two questions, one for each asking session end; the forced one asked none.
    EXPECT_EQ(boxes.shown().size(), 2U);
    // The stop's "yes" is the program's end, sent on its way out.
    EXPECT_EQ(answers.size(), 2U);
    main.reset();
    // Stopped as a user's stop does: what arrived stays under the partial
    // name, for a resume, and nothing else is left.
    EXPECT_TRUE(test::runUntil([&] { return oneFileLeft(); })) << "the stopped download left files behind";
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(downloads / "setup.exe"));
    server.release(path);
}

// Real pointer input on an X server of the test's own: a double click is
// two real presses and releases, as the X server delivers them.
class MainWindowRealInputTest : public MainWindowFlowTest {
protected:
    void SetUp() override
    {
        // Starts an X server of the test's own and names it, so the real pointer and keys go only
        // to this test's window.
        ASSERT_TRUE(test::useOwnDisplay());
        // Built after the display is named, so it talks to that display; the base SetUp then makes
        // the backend on it too.
        pointer.emplace(); // on the display just named
        MainWindowFlowTest::SetUp();
    }

    // A real click in the middle of the control, through the X server.
    void realClick(int control, int times = 1)
    {
        // The click lands at the centre of the control's allocation, in screen coordinates.
        GtkWidget* target = widget(control);
        GtkAllocation allocation;
        gtk_widget_get_allocation(target, &allocation);
        int x = 0;
        int y = 0;
        // The origin is that of the control's GdkWindow, which may be its parent's.
        gdk_window_get_origin(gtk_widget_get_window(target), &x, &y);
        // A control without its own GdkWindow has its allocation relative to the parent's, so the
        // offset is added.
        if (!gtk_widget_get_has_window(target)) {
            x += allocation.x;
            y += allocation.y;
        }
        // Times 2 gives the two presses and releases of a double click, as the X server delivers
        // them.
        for (int n = 0; n < times; ++n)
            pointer->clickAt(x + allocation.width / 2, y + allocation.height / 2);
    }

    // The web view's download controller, to count running and saving transfers.
    DownloadController& transfers() { return web()->downloads(); }

    // Optional so it is made only after the own display exists.
    std::optional<test::ProgramWindows> pointer;
};

TEST_F(MainWindowRealInputTest, OneClickOneDownloadAndStopStopsIt)
{
    // 512 KiB of generated bytes, matched by the target, so a finished download would be valid.
    std::string body(512 << 10, '\0');
    generatedBytes(0, body.data(), body.size());
    settings.target
        = { "setup.exe", static_cast<std::int64_t>(body.size()), toUpperAscii(test::Md5::of(body)) };
    const fs::path file = downloads / "setup.exe";

    struct Case {
        const char* what;
        bool secondClickOnQuestion; // else the two clicks of a double click
        const char* path; // each its own: a transfer let go stays let go
    };
    // Each row uses its own path, since a held transfer released in one row stays released.
    const Case cases[] = {
        { "a double click", false, "/double/setup.exe" },
        { "a second click on the question", true, "/second/setup.exe" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = row.path;
        settings.addresses.installer = server.url(path);
        // A fresh folder per row, so the check after each row counts only this row's files.
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        server.route(path,
            test::HttpRoute {
                .contentType = "application/octet-stream", .body = body, .holdAfter = body.size() / 4 });
        make();
        test::WindowScript script(window(), 20ms, 60s);
        script.step(
            "the home page", [&] { return showing(settings.addresses.homePage); },
            [&] { realClick(MainWindow::OKBUTTON, row.secondClickOnQuestion ? 1 : 2); });
        script.step(
            "the save question", [&] { return askedToSave(); },
            [&] {
                if (row.secondClickOnQuestion)
                    realClick(MainWindow::OKBUTTON);
            });
        if (row.secondClickOnQuestion) {
            // The bar's note says something about the second click, and the question itself stays.
            script.step(
                "the word about the second click", [&] { return !web()->downloadBar()->note().empty(); },
                [&] { EXPECT_TRUE(askedToSave()) << "the question stays"; });
        }
        script.act("Save", [&] {
            // One transfer running despite two clicks: the second click started no second
            // download.
            EXPECT_EQ(transfers().running(), 1U);
            pressSave();
        });
        script.step(
            "a quarter saved",
            [&] {
                // Waits for both the Stop button and a quarter of the bytes in the partial file.
                return offered(DownloadBar::Button::Stop)
                    && partialSize(file.string() + ".part") >= body.size() / 4;
            },
            [&] {
                EXPECT_EQ(transfers().running(), 1U);
                web()->downloadBar()->press(DownloadBar::Button::Stop);
            });
        script.step(
            "stopped", [&] { return transfers().running() == 0; },
            [&] {
                // After a stop the bar offers only Resume and Close.
                EXPECT_EQ(web()->downloadBar()->buttons(),
                    (std::vector { DownloadBar::Button::Resume, DownloadBar::Button::Close }));
                // A stopped download gives no verdict; the watch keeps waiting.
                EXPECT_EQ(text(MainWindow::VALIDSTRING), FileVerification::inProgressText);
                test::deliverClick(widget(MainWindow::CANCELBUTTON));
            });
        script.closes("Cancel closes the window");
        run(script);
        // Only what arrived, under the partial name, for a resume.
        EXPECT_TRUE(test::runUntil([&] {
            auto entries = fs::directory_iterator(downloads);
            return std::distance(entries, fs::directory_iterator()) == 1
                && fs::exists(file.string() + ".part");
        })) << "a stopped download left files behind";
        // The held transfer is let go so the server is not left waiting on it.
        server.release(path);
        main.reset();
    }
}

// Real Tab presses go through the window's controls by their numbers, from
// the first field the window opens on. The page is among them at its own
// number, with its link after it; Shift+Tab goes back the same way, and both
// wrap around.
TEST_F(MainWindowRealInputTest, TabFollowsTheControlNumbersBothWays)
{
    using W = MainWindow;
    const int page = W::FECONTROL;
    // A number of the test's own for the page's link, so the link and the page can be told apart
    // in the focus order.
    const int link = 100; // the page's link holds the focus
    server.route(
        "/linked.htm", R"(<html><body><p>Questions? <a id="link" href="/typed.htm">Write to us</a></p>
</body></html>)");
    settings.addresses.homePage = server.url("/linked.htm");
    // The forward order starts after the field the window opens on and ends back on it, so the
    // wrap is checked.
    const std::vector<int> forward { W::FEPATH, W::FEFILELOOKUP, page, link, W::TAVRINSUPPORTBTN, W::OKBUTTON,
        W::CSFILEPATH, W::CANCELBUTTON, W::LOOKUPFILE };
    // Backward, from that same field, to the last control and round again to it.
    const std::vector<int> backward { W::CANCELBUTTON, W::CSFILEPATH, W::OKBUTTON, W::TAVRINSUPPORTBTN, page,
        link, W::FEFILELOOKUP, W::FEPATH, W::LOOKUPFILE };
    make();
    auto focused = [&] {
        GtkWidget* focus = gtk_window_get_focus(view().toplevel());
        // When the web view holds the focus, the page's active element tells whether it is on the
        // link or on the page itself.
        if (focus && web() && focus == GTK_WIDGET(web()->webKitView())) {
            std::string inPage = web()->scripts().run("document.activeElement.id").value.text();
            return inPage == "link" ? link : page;
        }
        for (int number : window().controls()) {
            if (focus && widget(number) == focus)
                return number;
        }
        // 0 when the focus is on no numbered control.
        return 0;
    };
    std::vector<int> reached;
    test::WindowScript script(window(), 20ms, 60s);
    script.step(
        "the home page", [&] { return showing(settings.addresses.homePage); },
        [&] {
            // Without a window manager the keyboard follows the pointer: onto a bare corner.
            GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(view().toplevel()));
            int x = 0;
            int y = 0;
            gdk_window_get_origin(own, &x, &y);
            gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(own))),
                gdk_window_get_screen(own), x + 2, y + 2);
        });
    script.step(
        "the keyboard on the window", [&] { return gtk_window_has_toplevel_focus(view().toplevel()); },
        [&] { reached.push_back(focused()); });
    for (const auto* keys : { &forward, &backward }) {
        const bool back = keys == &backward;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            script.act(back ? "Shift+Tab" : "Tab",
                [&, back] { pointer->pressKey(GDK_KEY_Tab, back ? GDK_KEY_Shift_L : 0); });
            script.step(
                "the focus moved", [&] { return focused() != reached.back(); },
                [&] {
                    reached.push_back(focused());
                    // The window's own record of the focus is checked only for its controls, since
                    // the page and the link are not among them.
                    if (reached.back() != page && reached.back() != link) {
                        EXPECT_EQ(window().focus(), reached.back()) << "the window was told";
                    }
                });
        }
    }
    script.act("Cancel", [&] { test::deliverClick(widget(W::CANCELBUTTON)); });
    script.closes("Cancel closes the window");
    run(script);
    // The expected sequence is the opening field, then the forward list, then the backward list.
    std::vector<int> expected { W::LOOKUPFILE };
    expected.insert(expected.end(), forward.begin(), forward.end());
    expected.insert(expected.end(), backward.begin(), backward.end());
    EXPECT_EQ(reached, expected);
}

TEST_F(MainWindowFlowTest, UnreachableHostsShowErrorPagesAndTheWindowKeepsWorking)
{
    // An address on which nothing listens, so every load fails at once.
    settings.addresses.homePage = test::HttpTestServer::closedUrl("/tvrn2tavrin.htm");
    settings.addresses.installer = test::HttpTestServer::closedUrl(installerPath);
    // The watch looks at the installer's name in the download folder even though nothing can
    // arrive.
    const std::string expectedPath = (downloads / FileVerification::installerFileName).string();
    make();
    test::WindowScript script(window(), 20ms, 60s);
    script
        .step(
            "the home page's error page",
            [&] { return showing(settings.addresses.homePage) && !pageText().empty(); },
            [&] {
                // The browser's error page names the refusal and the address.
                EXPECT_THAT(pageText(), testing::HasSubstr("The connection was refused"));
                EXPECT_THAT(pageText(), testing::HasSubstr(settings.addresses.homePage));
                EXPECT_EQ(screen(MainWindow::FEPATH), settings.addresses.homePage);
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "** File Not Tested **");
                EXPECT_EQ(window().timer(), 0);
            })
        .step("the error page painted", settled(25), [&] { screenshot("main-window-offline"); })
        .act("a click on the download button", [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); })
        .step(
            "the installer's error page",
            [&] { return showing(settings.addresses.installer) && !pageText().empty(); },
            [&] {
                EXPECT_THAT(pageText(), testing::HasSubstr("The connection was refused"));
                // A failed load offers nothing to save.
                EXPECT_FALSE(askedToSave());
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                EXPECT_EQ(window().timer(), settings.watchPeriod);
            })
        .step(
            "a tick of the watch", [&] { return filePath.clipped() == expectedPath; }, [&] { filePath = ""; })
        .step(
            "another tick of the watch", [&] { return filePath.clipped() == expectedPath; },
            [&] {
                // Still watching, and truly: nothing arrived and nothing was checked.
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                EXPECT_EQ(window().timer(), settings.watchPeriod);
                // Nothing was saved, so nothing could be checked.
                EXPECT_TRUE(downloadsEmpty());
                test::deliverClick(widget(MainWindow::CANCELBUTTON));
            })
        .closes("Cancel closes the window");
    run(script);
}

TEST_F(MainWindowFlowTest, HomePageThatNeverAnswersLeavesTheWindowWorking)
{
    // A host that takes the connection and then says nothing, as behind a
    // broken proxy: the page stays loading for as long as the test runs.
    server.route("/silent.htm", test::HttpRoute { .body = "late", .delay = 600s });
    settings.addresses.homePage = server.url("/silent.htm");
    make();
    test::WindowScript script(window(), 20ms, 60s);
    script
        .step(
            "the home page asked for",
            [&] { return server.requests("/silent.htm") == 1 && web()->loading(); },
            // The keyboard starts the watch and leaves the browser alone.
            [&] { test::deliverKeyPress(widget(MainWindow::OKBUTTON), GDK_KEY_space); })
        .step(
            "the watch started", [&] { return window().timer() != 0; },
            [&] {
                EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                EXPECT_EQ(window().timer(), settings.watchPeriod);
            })
        .step(
            "the first tick of the watch",
            [&] { return filePath.clipped() == (downloads / FileVerification::installerFileName).string(); },
            [&] {
                // The watch ticked while the home page was still loading: one does not wait on the
                // other.
                EXPECT_TRUE(web()->loading()); // still waiting for the home page
                test::deliverClick(widget(MainWindow::CANCELBUTTON));
            })
        .closes("Cancel closes the window");
    run(script);
}

TEST_F(MainWindowFlowTest, InstallerAddressThatAnswersNotFoundSavesNothing)
{
    struct Case {
        const char* what;
        const char* contentType;
    };
    // An error answer must not be saved, whatever type its body has.
    const Case cases[] = {
        { "an HTML error page", "text/html; charset=utf-8" },
        // A body the browser cannot show would otherwise be taken for the download.
        { "an error body of the installer's type", "application/octet-stream" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row replaces the installer route with a 404 of its own type.
        server.route(installerPath,
            test::HttpRoute { .status = 404, .contentType = row.contentType, .body = "no such file here" });
        filePath = "";
        make();
        test::WindowScript script(window(), 20ms, 60s);
        script
            .step(
                "the home page", [&] { return showing(settings.addresses.homePage); },
                [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); })
            .step("the installer address answered",
                [&] { return showing(settings.addresses.installer) || askedToSave(); })
            .step("a while for a download to start", settled(25),
                [&] {
                    EXPECT_FALSE(askedToSave());
                    EXPECT_TRUE(downloadsEmpty());
                    // The browser shows the server's body rather than an error page of its own.
                    EXPECT_EQ(pageText(), "no such file here"); // the server's own answer
                    EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                    EXPECT_EQ(window().timer(), settings.watchPeriod);
                    // Space on Cancel closes the window through the keyboard.
                    test::deliverKeyPress(widget(MainWindow::CANCELBUTTON), GDK_KEY_space);
                })
            .closes("Cancel closes the window");
        run(script);
        main.reset();
    }
}

// Holds the check's first read until the test lets it go, so that the test
// can act while a check is surely under way. Only the check reads whole
// pieces of this size through these calls.
class HeldFirstRead final : public SysCalls {
public:
    // Only the first read of the check's piece size blocks; exchange makes the hold happen once
    // per object.
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override
    {
        // Waits up to 60 s, polling each millisecond, for the test to set released.
        if (size == RecordDigest::readSize && !reading.exchange(true))
            test::pollUntil([&] { return released.load(); }, 60s, 1ms);
        // Once let go, or for any other read, the call goes on to the usual pread.
        return SysCalls::pread(fd, data, size, offset);
    }
    // Set when the first check read has started, so the test knows a check is under way.
    std::atomic<bool> reading { false };
    std::atomic<bool> released { false };

private:
    // Declared last, so it installs this object only after both flags exist and removes it before
    // they go.
    ScopedSysCalls m_installed { *this };
};

// The window answers while the installer is checked, and closing it or
// pressing the download button during the check stops the check: no
// verdict, nothing deleted. After the button the watch starts over and
// judges the file on a later tick.
TEST_F(MainWindowFlowTest, CloseOrDownloadDuringTheCheckStopsItWithoutAVerdict)
{
    // Nothing to download: the file is there already, and fails its check.
    server.route(
        installerPath, test::HttpRoute { .status = 404, .contentType = "text/html", .body = "none" });
    std::string bytes(4 << 20, '\0');
    generatedBytes(0, bytes.data(), bytes.size());
    // The size matches the file but the digest is that of other bytes, so a finished check says
    // not valid.
    settings.target
        = { "setup.exe", static_cast<std::int64_t>(bytes.size()), toUpperAscii(test::Md5::of("other")) };
    const fs::path file = downloads / "setup.exe";
    for (bool closeIt : { false, true }) {
        SCOPED_TRACE(closeIt ? "Cancel during the check" : "Download during the check");
        // Written each row, since a check that ran to its verdict in an earlier row deleted it.
        dir.write("downloads/setup.exe", bytes);
        // A new hold for each row, in place for as long as this row's window lives.
        HeldFirstRead held;
        make();
        test::WindowScript script(window(), 20ms, 120s);
        script
            .step(
                "the home page", [&] { return showing(settings.addresses.homePage); },
                [&] { test::deliverClick(widget(MainWindow::OKBUTTON)); })
            .step(
                "the check under way", [&] { return held.reading.load(); },
                [&] {
                    // While the check runs, the window and the bar both say the file is being
                    // checked.
                    EXPECT_EQ(text(MainWindow::VALIDSTRING), "Please wait... Checking MD5");
                    ASSERT_NE(web()->downloadBar(), nullptr);
                    EXPECT_TRUE(web()->downloadBar()->shown());
                    EXPECT_THAT(web()->downloadBar()->text(),
                        testing::StartsWith("Checking the MD5 digest of \u201csetup.exe\u201d: "));
                    // The held read is let go before the click; the click, right after, must still
                    // stop the check.
                    held.released = true;
                    test::deliverClick(widget(closeIt ? MainWindow::CANCELBUTTON : MainWindow::OKBUTTON));
                });
        if (closeIt) {
            script.closes("Cancel closes the window during the check");
        } else {
            script
                .step(
                    "the watch started over",
                    [&] { return !main->verification().checking() && window().timer() != 0; },
                    [&] {
                        EXPECT_EQ(text(MainWindow::VALIDSTRING), "*** Download in Progress ***");
                        // No digest was shown, and the file is untouched: the stopped check gave
                        // no verdict.
                        EXPECT_EQ(screen(MainWindow::FILECHECKSUM), "");
                        EXPECT_TRUE(test::TempDir::read(file) == bytes);
                        // The bar no longer shows the checking message.
                        EXPECT_FALSE(web()->downloadBar()->shown()
                            && web()->downloadBar()->text().rfind("Checking", 0) == 0);
                    })
                .step(
                    "the verdict of a later tick", [&] { return window().timer() == 0; },
                    [&] {
                        // A later tick checked the file in full and deleted it.
                        EXPECT_EQ(text(MainWindow::VALIDSTRING), "XP Service Pack 2 file is NOT valid!");
                        EXPECT_FALSE(fs::exists(file));
                        test::deliverClick(widget(MainWindow::CANCELBUTTON));
                    })
                .closes("Cancel closes the window");
        }
        run(script);
        if (closeIt) {
            // Cancel during the check left the file as it was and no verdict behind.
            EXPECT_TRUE(test::TempDir::read(file) == bytes);
            EXPECT_NE(text(MainWindow::VALIDSTRING), "XP Service Pack 2 file is NOT valid!");
            EXPECT_EQ(screen(MainWindow::FILECHECKSUM), "");
        }
        // The window goes before the hold, which is destroyed at the end of this row.
        main.reset();
    }
}

} // namespace
} // namespace tvrn2
