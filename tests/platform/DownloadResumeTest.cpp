/*
 * Tests the resuming of a download in a real WebView under GTK against a local test server. The
 * server's route builds each answer from the request's number, and dropLater makes a try break
 * part way. The test then turns the main loop with runUntil until the recorded events, the
 * download bar's buttons or the size of the partial file show the expected state. A test calls
 * startDownload, then letDrop to release the held first half, then waitFor. It finally checks the
 * folder: a prefix of the bytes under the partial name while the download is unfinished, and the
 * server's exact bytes under the final name once it is done. FullDisk swaps in failing writes or
 * renames through SysCalls.
 */
#include "platform/PartialDownload.h"
#include "platform/SysCalls.h"
#include "platform/webkit/WebView.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tvrn2 {
namespace {

using namespace std::chrono_literals;
using test::HttpRequest;
using test::HttpRoute;
using test::runUntil;
using Kind = DownloadEvent::Kind;
using Button = DownloadBar::Button;

// Byte i is (7i + i/251 + 13·seed) mod 256. For example, byte 1 with seed 0 is 7. The i/251 term
// stops the pattern from repeating every 256 bytes, as 7i alone would, so bytes taken from the
// wrong offset differ from the expected ones.
std::string fileBody(std::size_t size, int seed = 0)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 251 + static_cast<std::size_t>(seed) * 13) & 0xff);
    return body;
}

// 2,097,152 + 333 = 2,097,485 bytes, shown as 2.1 MB. The drop comes at 819,200 bytes.
constexpr std::size_t fileSize = 2 * 1024 * 1024 + 333;
constexpr std::size_t dropAt = 800 * 1024;
const std::string etag = "\"v1\"";

// A file server as servers that honour ranges are: a Range whose If-Range
// matches the current ETag gets a 206 of the rest, anything else the whole file.
HttpRoute servedFile(const std::string& body, const std::string& tag, const HttpRequest& request)
{
    // The default answer is the whole file, advertising its tag and byte ranges.
    HttpRoute route { .contentType = "application/octet-stream", .body = body };
    route.headers = { { "ETag", tag }, { "Accept-Ranges", "bytes" } };
    auto range = request.headers.find("range");
    auto ifRange = request.headers.find("if-range");
    // Without a Range, or with an If-Range that carries another tag, the answer is the whole file.
    if (range == request.headers.end() || (ifRange != request.headers.end() && ifRange->second != tag))
        return route;
    // Only the start is read: for "bytes=819200-" it is 819,200. Any end given is ignored.
    const std::size_t from = std::stoul(range->second.substr(range->second.find('=') + 1));
    if (from >= body.size()) {
        route.status = 416;
        route.body.clear();
        route.headers.push_back({ "Content-Range", "bytes */" + std::to_string(body.size()) });
        return route;
    }
    route.status = 206;
    route.body = body.substr(from);
    // For a start of 819,200 this gives "bytes 819200-2097484/2097485".
    route.headers.push_back({ "Content-Range",
        "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/"
            + std::to_string(body.size()) });
    return route;
}

// Makes an answer the first try of a download that drops: half the bytes
// before the drop, then a wait until the test lets it go on (letDrop), then
// the rest up to the drop. The engine removes its own file at a drop, and may
// do so before the program has heard of the file: a test that means the
// bytes to be kept lets the line drop once they are kept.
void dropLater(HttpRoute& route, const std::string& key, HttpRoute::Break how = HttpRoute::Break::Close)
{
    // With the numbers above, the answer waits after 409,600 bytes and breaks after 819,200.
    route.holdAfter = dropAt / 2;
    route.holdKey = key;
    route.breakAfter = dropAt;
    route.breakWith = how;
}

class DownloadResumeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // GTK is initialised once for the whole suite, and it needs a display.
        g_set_prgname("tvrn2");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run the tests under xvfb-run";
    }

    // An empty list of pauses means no automatic retry, so a drop ends in Failed at once.
    void SetUp() override { openView({}); }

    void TearDown() override { closeView(); }

    void openView(DownloadController::RetryPauses pauses)
    {
        WebViewOptions options;
        options.dataStore = DataStore::Ephemeral;
        // The folder is fetched anew for each download, so it follows m_folder even after a case
        // has recreated it.
        options.downloadFolder = [this] { return m_folder.path(); };
        options.downloadRetryPauses = std::move(pauses);
        view = std::make_unique<WebView>(std::move(options));
        view->downloads().onEvent = [this](const DownloadEvent& event) {
            events.push_back(event.kind);
            // At a resume, a failure or a stop, the final name must not exist yet. Once set, the
            // flag stays set for the rest of the view.
            if (event.kind == Kind::Resumed || event.kind == Kind::Failed || event.kind == Kind::Stopped)
                finalNameSeenEarly |= std::filesystem::exists(saved());
        };
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), view->widget());
        gtk_widget_show_all(window);
    }

    void closeView()
    {
        // The view goes first, while its window still holds the widget.
        view.reset();
        if (window)
            gtk_widget_destroy(std::exchange(window, nullptr));
    }

    DownloadBar& bar() { return *view->downloadBar(); }

    ::testing::AssertionResult waitFor(Kind kind, std::size_t count = 1)
    {
        // Turns the main loop until the recorded events hold count of this kind.
        if (runUntil(
                [&] { return std::count(events.begin(), events.end(), kind) >= static_cast<long>(count); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the download never reached state " << static_cast<int>(kind) << "; bar: " << bar().text();
    }

    ::testing::AssertionResult waitForButton(Button button)
    {
        if (runUntil([&] {
                auto buttons = bar().buttons();
                return bar().shown() && std::find(buttons.begin(), buttons.end(), button) != buttons.end();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the bar never offered button " << static_cast<int>(button) << "; bar: " << bar().text();
    }

    // Lets a first try made by dropLater go on to its drop once its first
    // half is kept under the partial name.
    ::testing::AssertionResult letDrop(const std::string& key)
    {
        if (!runUntil([&] {
                std::error_code missing;
                const auto size = std::filesystem::file_size(partial(), missing);
                // The first try is held at 409,600 bytes. Once that many bytes sit in the partial
                // file, releasing it makes sure the drop finds them kept.
                return !missing && size >= dropAt / 2;
            }))
            return ::testing::AssertionFailure() << "the first half was never kept; bar: " << bar().text();
        server.release(key);
        return ::testing::AssertionSuccess();
    }

    // Asks for the file as a click on a link would, and says Save.
    ::testing::AssertionResult startDownload()
    {
        // Loading the file's address brings up the bar offering Save, as a link click would.
        view->load(server.url("/files/setup.exe"));
        if (auto asked = waitForButton(Button::Save); !asked)
            return asked;
        bar().press(Button::Save);
        return ::testing::AssertionSuccess();
    }

    std::filesystem::path saved() const { return m_folder.path() / "setup.exe"; }
    std::filesystem::path partial() const { return partialPathOf(saved()); }

    // The server's exact bytes under the final name, and nothing left on the way.
    ::testing::AssertionResult savedExactly(const std::string& body)
    {
        if (!std::filesystem::exists(saved()))
            return ::testing::AssertionFailure() << "nothing under the final name; bar: " << bar().text();
        const std::string got = test::TempDir::read(saved());
        if (got != body)
            return ::testing::AssertionFailure()
                << "saved " << got.size() << " bytes that differ from the server's " << body.size();
        // Any other entry in the folder, the partial file included, counts as something left
        // behind.
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
            if (entry.path() != saved())
                return ::testing::AssertionFailure() << "left behind: " << entry.path();
        }
        return ::testing::AssertionSuccess();
    }

    // What a failed or stopped download leaves: a prefix of the server's
    // bytes under the partial name, nothing under the final one.
    ::testing::AssertionResult keptPartOf(const std::string& body)
    {
        if (std::filesystem::exists(saved()))
            return ::testing::AssertionFailure() << "a file under the final name";
        if (!std::filesystem::exists(partial()))
            return ::testing::AssertionFailure() << "no partial file";
        const std::string got = test::TempDir::read(partial());
        // The partial file must be a non-empty proper prefix of the body.
        if (got.empty() || got.size() >= body.size() || body.compare(0, got.size(), got) != 0)
            return ::testing::AssertionFailure()
                << "the partial file (" << got.size() << " bytes) is not a start of the server's bytes";
        return ::testing::AssertionSuccess();
    }

    test::HttpTestServer server;
    test::TempDir m_folder;
    std::unique_ptr<WebView> view;
    GtkWidget* window { nullptr };
    std::vector<Kind> events;
    bool finalNameSeenEarly { false };
};

TEST_F(DownloadResumeTest, ADroppedLineIsTriedAgainWithARangeAndEndsWithTheServersBytes)
{
    struct Case {
        const char* name;
        bool http10;
        HttpRoute::Break breakWith;
    };
    const Case cases[] = {
        // This one's end looks like a normal end to the engine: only the size tells.
        { "HTTP/1.0, closed", true, HttpRoute::Break::Close },
        { "HTTP/1.1, closed", false, HttpRoute::Break::Close },
        { "HTTP/1.1, reset", false, HttpRoute::Break::Reset },
    };
    const std::string body = fileBody(fileSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeView();
        std::filesystem::remove_all(m_folder.path());
        std::filesystem::create_directories(m_folder.path());
        events.clear();
        // One automatic retry, with no pause before it.
        openView({ 0ms });
        // The server counts requests across cases, so before + 1 is this case's first try.
        const int before = server.requests("/files/setup.exe");
        server.route("/files/setup.exe", HttpRoute { .answer = [&, before](const HttpRequest& request) {
            HttpRoute route = servedFile(body, etag, request);
            route.http10 = c.http10;
            if (request.number == before + 1) {
                // Only the first answer sets the cookie and drops. The second try has to send the
                // cookie back.
                route.headers.push_back({ "Set-Cookie", "session=s3cret; Path=/" });
                dropLater(route, c.name, c.breakWith);
            }
            return route;
        } });
        // The byte count is taken before this case starts, so only its own two tries are summed
        // below.
        const auto sentBefore = server.bytesSent("/files/setup.exe");
        ASSERT_TRUE(startDownload());
        ASSERT_TRUE(letDrop(c.name));
        ASSERT_TRUE(waitFor(Kind::Finished));
        // One resume, with no Failed in between: the retry happened by itself.
        EXPECT_EQ(events, (std::vector<Kind> { Kind::Started, Kind::Saving, Kind::Resumed, Kind::Finished }));
        EXPECT_TRUE(savedExactly(body));
        EXPECT_FALSE(finalNameSeenEarly) << "a short file stood under the final name";

        // The second try asked for the rest only, guarded by the first answer's
        // validator, with the session's cookie and user agent.
        // validator, with the session's cookie and user agent. A reset may
        // throw away bytes still on their way: the rest begins where the file ended.
        EXPECT_EQ(server.requests("/files/setup.exe") - before, 2);
        auto headers = server.lastHeaders("/files/setup.exe");
        ASSERT_TRUE(headers["range"].starts_with("bytes=")) << headers["range"];
        // The offset the second try resumed at, taken after "bytes=".
        const std::size_t resumedAt = std::stoul(headers["range"].substr(6));
        EXPECT_GT(resumedAt, 0u);
        EXPECT_LE(resumedAt, dropAt);
        // After a close, all 819,200 bytes have arrived, so the resume starts exactly at the drop.
        if (c.breakWith == HttpRoute::Break::Close) {
            EXPECT_EQ(resumedAt, dropAt);
        }
        EXPECT_EQ(headers["range"], "bytes=" + std::to_string(resumedAt) + "-");
        EXPECT_EQ(headers["if-range"], etag);
        EXPECT_NE(headers["cookie"].find("session=s3cret"), std::string::npos) << headers["cookie"];
        EXPECT_EQ(headers["user-agent"],
            webkit_settings_get_user_agent(webkit_web_view_get_settings(view->webKitView())));
        // The first try sent 819,200 bytes and the second the rest. After a close, this gives
        // 819,200 + 2,097,485 − 819,200 = 2,097,485.
        EXPECT_EQ(server.bytesSent("/files/setup.exe") - sentBefore, dropAt + body.size() - resumedAt)
            << "the second try sent only the rest";
        EXPECT_NE(bar().text().find("was saved"), std::string::npos) << bar().text();
    }
}

TEST_F(DownloadResumeTest, WhenTheTriesAreUsedUpTheBarSaysHowMuchArrivedAndResumeGoesOn)
{
    const std::string body = fileBody(fileSize);
    // The second answer stops half way until the test lets it go on, so
    // that its progress can be read.
    server.route("/files/setup.exe", HttpRoute { .answer = [&](const HttpRequest& request) {
        HttpRoute route = servedFile(body, etag, request);
        // Only the first try drops. Every later answer holds after 64 KiB until it is released by
        // the route's path.
        if (request.number == 1)
            dropLater(route, "drop");
        else
            route.holdAfter = 64 * 1024;
        return route;
    } });
    ASSERT_TRUE(startDownload());
    ASSERT_TRUE(letDrop("drop"));
    ASSERT_TRUE(waitFor(Kind::Failed));
    EXPECT_TRUE(keptPartOf(body));
    // The total is written with a no-break space before the unit.
    EXPECT_NE(bar().text().find(" of 2.1\u00a0MB"), std::string::npos) << bar().text();
    EXPECT_NE(bar().text().find("stopped at"), std::string::npos) << bar().text();
    EXPECT_EQ(bar().buttons(), (std::vector<Button> { Button::Resume, Button::Close }));

    // Kept bytes of the failed try, and the expected start of the Range sent by Resume.
    const auto kept = std::filesystem::file_size(partial());
    bar().press(Button::Resume);
    ASSERT_TRUE(runUntil([&] { return bar().text().find("(resumed at") != std::string::npos; }))
        << bar().text();
    // Even after resuming, the bar counts against the whole file, not against what is left.
    EXPECT_NE(bar().text().find(" of 2.1\u00a0MB"), std::string::npos)
        << "the whole file is counted: " << bar().text();
    server.release("/files/setup.exe");
    ASSERT_TRUE(waitFor(Kind::Finished));
    EXPECT_TRUE(savedExactly(body));
    EXPECT_EQ(server.lastHeaders("/files/setup.exe")["range"], "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(events,
        (std::vector<Kind> { Kind::Started, Kind::Saving, Kind::Failed, Kind::Resumed, Kind::Finished }));
}

TEST_F(DownloadResumeTest, AnAnswerThatDoesNotContinueTheFileStartsOverAndIsNeverSpliced)
{
    const std::string body = fileBody(fileSize);
    const std::string changed = fileBody(fileSize + 1000, 5);
    const std::string rest = body.substr(dropAt);
    struct Case {
        const char* name;
        std::function<HttpRoute(const HttpRequest&)> second; // the answer after the drop
        const std::string& expected;
        int requests;
    };
    auto plain = [](const std::string& bytes) {
        return HttpRoute { .contentType = "application/octet-stream", .body = bytes };
    };
    const Case cases[] = {
        { "a server without ranges", [&](const HttpRequest&) { return plain(body); }, body, 2 },
        { "the file changed between tries",
            [&](const HttpRequest& request) { return servedFile(changed, "\"v2\"", request); }, changed, 2 },
        { "416",
            [&](const HttpRequest& request) {
                if (request.headers.count("range")) {
                    HttpRoute route = plain("");
                    route.status = 416;
                    route.headers = { { "Content-Range", "bytes */" + std::to_string(body.size()) } };
                    return route;
                }
                return plain(body);
            },
            body, 3 },
        { "a 206 of another part",
            [&](const HttpRequest& request) {
                if (!request.headers.count("range"))
                    return plain(body);
                // The part starts at 1,000 instead of 819,200.
                HttpRoute route = plain(body.substr(1000));
                route.status = 206;
                route.headers = { { "Content-Range",
                    "bytes 1000-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) } };
                return route;
            },
            body, 3 },
        { "a 206 of another total",
            [&](const HttpRequest& request) {
                if (!request.headers.count("range"))
                    return plain(body);
                HttpRoute route = plain(rest);
                route.status = 206;
                // The range starts correctly, but the total it claims is 2,097,486, one byte more
                // than the kept file's.
                route.headers = { { "Content-Range",
                    "bytes " + std::to_string(dropAt) + "-" + std::to_string(body.size() - 1) + "/"
                        + std::to_string(body.size() + 1) } };
                return route;
            },
            body, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeView();
        std::filesystem::remove_all(m_folder.path());
        std::filesystem::create_directories(m_folder.path());
        events.clear();
        openView({ 0ms });
        const int before = server.requests("/files/setup.exe");
        server.route("/files/setup.exe", HttpRoute { .answer = [&, before](const HttpRequest& request) {
            // Only this case's first try goes through the drop. Every later answer is the case's
            // own.
            if (request.number == before + 1) {
                HttpRoute route = servedFile(body, etag, request);
                dropLater(route, c.name);
                return route;
            }
            return c.second(request);
        } });
        ASSERT_TRUE(startDownload());
        ASSERT_TRUE(letDrop(c.name));
        ASSERT_TRUE(waitFor(Kind::Finished));
        EXPECT_TRUE(savedExactly(c.expected));
        EXPECT_EQ(server.requests("/files/setup.exe") - before, c.requests);
        EXPECT_FALSE(finalNameSeenEarly);
    }
}

TEST_F(DownloadResumeTest, StopWinsAtOnceDuringAResumeAndDuringAPause)
{
    const std::string body = fileBody(fileSize);
    server.route("/files/setup.exe", HttpRoute { .answer = [&](const HttpRequest& request) {
        HttpRoute route = servedFile(body, etag, request);
        if (request.number == 1) {
            dropLater(route, "drop");
        } else if (request.number == 2) {
            // A slow line: a little at once, the rest never, unless let go.
            route.holdAfter = 100 * 1024;
        }
        return route;
    } });
    closeView();
    // The first retry comes at once, the next after an hour.
    openView({ 0ms, 1h });
    ASSERT_TRUE(startDownload());
    ASSERT_TRUE(letDrop("drop"));
    ASSERT_TRUE(waitFor(Kind::Resumed));
    ASSERT_TRUE(runUntil([&] {
        // 819,200 + 102,400 = 921,600 bytes, which the bar below shows as 921.6 kB.
        return std::filesystem::exists(partial())
            && std::filesystem::file_size(partial()) >= dropAt + 100 * 1024;
    }));
    bar().press(Button::Stop);
    // Stopped before the loop runs again: nothing waits for the server.
    EXPECT_EQ(events.back(), Kind::Stopped);
    // Stop takes effect before the call returns: the Stopped event is already there, and no
    // download is saving any more.
    EXPECT_EQ(view->downloads().saving(), 0u);
    EXPECT_TRUE(keptPartOf(body));
    EXPECT_NE(bar().text().find("stopped at 921.6\u00a0kB of 2.1\u00a0MB"), std::string::npos)
        << bar().text();
    EXPECT_EQ(bar().buttons(), (std::vector<Button> { Button::Resume, Button::Close }));

    // Resumed, and dropped again: the hour's pause before the next try ends at the Stop.
    server.route("/files/setup.exe", HttpRoute { .answer = [&](const HttpRequest& request) {
        HttpRoute route = servedFile(body, etag, request);
        // From now on every answer breaks after a single byte, so the resumed try drops again at
        // once.
        route.breakAfter = 1;
        route.breakWith = HttpRoute::Break::Close;
        return route;
    } });
    bar().press(Button::Resume);
    // The second retry's pause, 3600 seconds, is now under way, and only Stop is offered.
    ASSERT_TRUE(runUntil([&] { return bar().text().find("Trying again in 3600 s") != std::string::npos; }))
        << bar().text();
    EXPECT_EQ(bar().buttons(), std::vector<Button> { Button::Stop });
    bar().press(Button::Stop);
    EXPECT_EQ(events.back(), Kind::Stopped);
    // Stopping during the pause also cancels the retry that was waiting.
    EXPECT_EQ(view->downloads().running(), 0u) << "no retry waits any more";
    EXPECT_TRUE(keptPartOf(body));

    // The server answers normally again, so the final Resume completes the file.
    server.route("/files/setup.exe",
        HttpRoute { .answer = [&](const HttpRequest& request) { return servedFile(body, etag, request); } });
    bar().press(Button::Resume);
    ASSERT_TRUE(waitFor(Kind::Finished));
    EXPECT_TRUE(savedExactly(body));
}

// Writes fail once a budget of bytes is used up, or renames are refused, as
// on a full disk or a folder taken away from the user.
class FullDisk final : public SysCalls {
public:
    enum class Fault { DiskFull, RenameDenied };
    explicit FullDisk(Fault fault, std::size_t budget = 0)
        : m_fault(fault)
        , m_budget(budget)
    { }
    // Only DiskFull changes writes. A write gets at most the remaining budget, and only bytes
    // actually written are taken off it. Once the budget is 0, every write fails with ENOSPC.
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        if (m_fault != Fault::DiskFull)
            return SysCalls::write(fd, data, size);
        if (m_budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = SysCalls::write(fd, data, std::min(size, m_budget));
        if (written > 0)
            m_budget -= static_cast<std::size_t>(written);
        return written;
    }
    // Only RenameDenied changes renames, and it refuses every one of them with EACCES.
    int rename(const char* from, const char* to) override
    {
        if (m_fault != Fault::RenameDenied)
            return SysCalls::rename(from, to);
        errno = EACCES;
        return -1;
    }

private:
    Fault m_fault;
    std::size_t m_budget;
};

TEST_F(DownloadResumeTest, AFullDiskOrAClosedFolderKeepsThePartAndSaysWhatIsNeeded)
{
    const std::string body = fileBody(fileSize);
    server.route("/files/setup.exe", HttpRoute { .answer = [&](const HttpRequest& request) {
        HttpRoute route = servedFile(body, etag, request);
        if (request.number == 1)
            dropLater(route, "drop");
        return route;
    } });
    ASSERT_TRUE(startDownload());
    ASSERT_TRUE(letDrop("drop"));
    ASSERT_TRUE(waitFor(Kind::Failed));
    {
        FullDisk full(FullDisk::Fault::DiskFull, 300 * 1024);
        // The replacement applies only until the end of this block. Later Resumes use the real
        // calls.
        ScopedSysCalls installed(full);
        bar().press(Button::Resume);
        ASSERT_TRUE(waitFor(Kind::Failed, 2));
    }
    EXPECT_TRUE(keptPartOf(body));
    // The kept part grows from 819,200 bytes by the 307,200-byte budget to 1,126,400, which the
    // bar shows as 1.1 MB.
    EXPECT_EQ(std::filesystem::file_size(partial()), dropAt + 300 * 1024);
    // 2,097,485 - 1,126,400 bytes are still to come.
    EXPECT_NE(
        bar().text().find(
            "stopped at 1.1\u00a0MB of 2.1\u00a0MB: the disk is full: 971.1\u00a0kB more space is needed"),
        std::string::npos)
        << bar().text();
    EXPECT_EQ(bar().buttons(), (std::vector<Button> { Button::Resume, Button::Close }))
        << "no retry into a full disk";
    {
        FullDisk closed(FullDisk::Fault::RenameDenied);
        ScopedSysCalls installed(closed);
        bar().press(Button::Resume);
        // Every byte has arrived, and only the move to the final name is refused.
        ASSERT_TRUE(waitFor(Kind::Failed, 3));
    }
    EXPECT_FALSE(std::filesystem::exists(saved()));
    EXPECT_EQ(test::TempDir::read(partial()), body) << "every byte is kept, under the partial name";
    EXPECT_NE(bar().text().find("cannot be renamed"), std::string::npos) << bar().text();
    EXPECT_NE(bar().text().find("Permission denied"), std::string::npos) << bar().text();

    // Once there is room again, Resume ends it with nothing more to fetch.
    const int before = server.requests("/files/setup.exe");
    bar().press(Button::Resume);
    ASSERT_TRUE(waitFor(Kind::Finished));
    EXPECT_TRUE(savedExactly(body));
    EXPECT_EQ(server.requests("/files/setup.exe"), before);
}

TEST_F(DownloadResumeTest, APartialDownloadSurvivesARestart)
{
    const std::string body = fileBody(fileSize);
    server.route("/files/setup.exe", HttpRoute { .answer = [&](const HttpRequest& request) {
        HttpRoute route = servedFile(body, etag, request);
        if (request.number == 1)
            dropLater(route, "drop");
        return route;
    } });
    ASSERT_TRUE(startDownload());
    ASSERT_TRUE(letDrop("drop"));
    ASSERT_TRUE(waitFor(Kind::Failed));
    ASSERT_TRUE(keptPartOf(body));
    // The partial file's record holds the address, the ETag and the full size, and it lives in
    // extended attributes.
    const auto record = readPartialRecord(partial());
    ASSERT_TRUE(record.has_value()) << "this file system keeps no extended attributes";
    EXPECT_EQ(*record, (PartialRecord { server.url("/files/setup.exe"), etag, body.size() }));

    // A new view and controller, as after a restart of the program: the
    // same address saved into the same folder goes on from the kept bytes.
    closeView();
    events.clear();
    // The new controller has no automatic retries. The resume still happens because the same
    // address and folder find the kept part and its record.
    openView({});
    ASSERT_TRUE(startDownload());
    ASSERT_TRUE(waitFor(Kind::Finished));
    EXPECT_EQ(events, (std::vector<Kind> { Kind::Started, Kind::Saving, Kind::Resumed, Kind::Finished }));
    EXPECT_TRUE(savedExactly(body));
    // The first try ended after a close, so the kept part ends exactly at 819,200.
    EXPECT_EQ(server.lastHeaders("/files/setup.exe")["range"], "bytes=" + std::to_string(dropAt) + "-");
    EXPECT_FALSE(readPartialRecord(saved()).has_value()) << "the record goes with the partial file";
}

TEST_F(DownloadResumeTest, BytesOfAnotherAddressUnderThePartialNameAreNotContinued)
{
    const std::string body = fileBody(fileSize);
    // The partial file holds bytes that are not the server's, and its record names another
    // address.
    m_folder.write(partial().filename().string(), "stale bytes of another download");
    writePartialRecord(partial(), PartialRecord { server.url("/elsewhere/setup.exe"), etag, body.size() });
    server.route("/files/setup.exe",
        HttpRoute { .answer = [&](const HttpRequest& request) { return servedFile(body, etag, request); } });
    ASSERT_TRUE(startDownload());
    ASSERT_TRUE(waitFor(Kind::Finished));
    EXPECT_TRUE(savedExactly(body));
    // No Range is sent, so the download started over, and savedExactly shows that the stale
    // partial file is gone.
    EXPECT_EQ(server.lastHeaders("/files/setup.exe").count("range"), 0u);
}

} // namespace
} // namespace tvrn2
