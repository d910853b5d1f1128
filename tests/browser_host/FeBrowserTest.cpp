/*
 * Tests for FeBrowser. They cover how resolveAddress turns a typed address into what the engine is
 * given and what is remembered. They also check how Update writes page-setup values through the
 * registry with no browser control, what Init does in a window with no display, and which
 * DEBUGGING and level pairs DebugTrace prints. The headless fixture empties the shared ObjectQ
 * before and after each test and points XDG_CONFIG_HOME at a fresh temporary folder, so every
 * registry write lands there. Scripted message boxes answer any question that is asked.
 */
#include "browser_host/FeBrowser.h"

#include "browser_host/FeProcess.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "tests/support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace tvrn2 {
namespace {

TEST(FeBrowserAddressTest, RewritesLocalAddressesAndLeavesTheRest)
{
    const std::string cwd = "/home/u/app";
    // The "~" case is built from the real home folder at run time, because the expected address
    // depends on it.
    const std::string home = g_get_home_dir();
    struct Case {
        const char* url;
        std::string engine;
        // What LASTLOADEDDOC keeps, when not what the engine is given.
        std::string loaded {};
    };
    const Case cases[] = {
        { "", "about:blank" },
        { "   ", "about:blank" },
        { "ABOUT:BLANK", "ABOUT:BLANK" },
        { "!anything at all", "!anything at all" },
        { "http://example.com/a", "http://example.com/a" },
        // "www", "http" or "ftp" anywhere makes a network address; one typed
        // without a scheme gets one, for the engine only.
        { "myftpfile.htm", "http://myftpfile.htm", "myftpfile.htm" },
        { "docs/www-notes.htm", "http://docs/www-notes.htm", "docs/www-notes.htm" },
        { "www.example.org/page", "http://www.example.org/page", "www.example.org/page" },
        { "WWW.Example.org  ", "http://WWW.Example.org", "WWW.Example.org" },
        { "www.example.org:8080/a", "http://www.example.org:8080/a", "www.example.org:8080/a" },
        { "ftp.example.org/pub/x.zip", "ftp://ftp.example.org/pub/x.zip", "ftp.example.org/pub/x.zip" },
        { "FTP.example.org", "ftp://FTP.example.org", "FTP.example.org" },
        { "HTTPS://www.example.org/", "HTTPS://www.example.org/" },
        { "ftp://ftp.example.org/", "ftp://ftp.example.org/" },
        { "mailto:www@example.org", "mailto:www@example.org" },
        { "a.htm", "file:///home/u/app/a.htm" },
        { "ab", "file:///home/u/app/ab" },
        { "sub/page.htm  ", "file:///home/u/app/sub/page.htm" },
        { "/srv/web/a.htm", "file:///srv/web/a.htm" },
        { "//srv/web/a.htm", "file:///srv/web/a.htm" },
        { "///srv/a.htm", "file:///srv/a.htm" },
        // A local path is a file whatever words it holds, and every
        // character that means something in an address is escaped.
        { "/tmp/x/www/local.html", "file:///tmp/x/www/local.html" },
        { "/var/www/html/index.html", "file:///var/www/html/index.html" },
        { "/srv/http-docs/ftp.htm", "file:///srv/http-docs/ftp.htm" },
        { "~/www/a.htm", "file://" + home + "/www/a.htm" },
        { "/tmp/x%41.html", "file:///tmp/x%2541.html" },
        { "/tmp/100%20percent.html", "file:///tmp/100%2520percent.html" },
        { "/tmp/a#b.html", "file:///tmp/a%23b.html" },
        { "/tmp/what?.html", "file:///tmp/what%3F.html" },
        { "/tmp/two words.html", "file:///tmp/two%20words.html" },
        { "/tmp/Bücher/€.html", "file:///tmp/B%C3%BCcher/%E2%82%AC.html" },
        { "a#b.html", "file:///home/u/app/a%23b.html" },
        { "D:\\Docs\\a.htm", "file:///D:\\Docs\\a.htm" },
        { "D:\\a.htm", "file:///D:\\a.htm" },
        { "\\\\server\\share\\a.htm", "file:///\\\\server\\share\\a.htm" },
        { "file:D:\\a.htm", "file:D:\\a.htm" },
        { "File:///home/u/a.htm", "File:///home/u/a.htm" },
        { "FILE:///srv/x.htm", "FILE:///srv/x.htm" },
        { "mailto:someone@example.com", "mailto:someone@example.com" },
        { "data:text/html,<b>x</b>", "data:text/html,<b>x</b>" },
    };
    for (const auto& c : cases) {
        // resolveAddress is static, so no browser or control is needed to test the rules.
        const auto resolved = FeBrowser::resolveAddress(c.url, cwd);
        EXPECT_EQ(resolved.engine, c.engine) << "address [" << c.url << "]";
        // An empty `loaded` in a row means the remembered address is the same as the engine
        // address.
        EXPECT_EQ(resolved.loaded, c.loaded.empty() ? c.engine : c.loaded) << "address [" << c.url << "]";
    }

    // A relative name in the root folder keeps the three-slash form too.
    EXPECT_EQ(FeBrowser::resolveAddress("a.htm", "/").engine, "file:///a.htm");
}

class FeBrowserHeadlessTest : public ::testing::Test {
protected:
    // ObjectQ is shared by every browser, so clearing it at both ends keeps one test's entries out
    // of the next.
    void SetUp() override { ObjectQ().clear(); }
    void TearDown() override { ObjectQ().clear(); }

    // The value is read back through a separate FeMaster, so the check goes through what was
    // stored under the page-setup key.
    std::string registryValue(std::string_view name)
    {
        FeMaster reader;
        return reader.GetRegistryValue(
            "HKEY_CURRENT_USER", "Software\\Microsoft\\Internet Explorer\\PageSetup", name);
    }

    // Members are built in this order: the folder exists before ScopedEnv takes its path, and the
    // boxes exist before they are installed. They are undone in reverse.
    test::TempDir config;
    test::ScopedEnv configHome { "XDG_CONFIG_HOME", config.path().string() };
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes installedBoxes { boxes };
};

TEST_F(FeBrowserHeadlessTest, UpdateWritesThePageSetupWithoutAControl)
{
    FeBrowser browser;
    // Level 2 lets the top-level trace lines show, as DebugTraceLevels confirms for level 255.
    browser.DEBUGGING = 2;
    test::CapturedDebugOutput output;
    // Key names match whatever their case. "Landscape" is stored as "2", and the header loses its
    // trailing blanks.
    browser.Update("PrinterOrientation", "Landscape");
    browser.Update("html1printerheader", "Page &p  ");
    browser.Update("PRINTERFOOTER", "&d");
    EXPECT_EQ(registryValue("orientation"), "2");
    EXPECT_EQ(registryValue("header"), "Page &p");
    EXPECT_EQ(registryValue("footer"), "&d");
    browser.Update("printerorientation", "PORTRAIT");
    EXPECT_EQ(registryValue("orientation"), "1");
    // An orientation that is neither landscape nor portrait leaves the earlier "1" in place.
    browser.Update("printerorientation", "sideways");
    EXPECT_EQ(registryValue("orientation"), "1") << "other values write nothing";

    std::vector<std::string> expected {
        "FE [?] : feBrowser:Update - Top [PrinterOrientation | Landscape\r\n",
        "FE [?] : feBrowser:Update - Printing in landscape\r\n",
        "FE [?] : feBrowser:Update, Failed - a\r\n",
    };
    // Four lines are taken because the first write also logs a "Creating registry key" line; once
    // that is removed, three are left to compare. The config folder is new, so the key is always
    // missing at the start.
    std::vector<std::string> first(output.lines().begin(), output.lines().begin() + 4);
    // The key is created the first time (asked in a box, answered Yes): one line more.
    first.erase(
        std::remove_if(first.begin(), first.end(),
            [](const std::string& line) { return line.find("Creating registry key") != std::string::npos; }),
        first.end());
    EXPECT_EQ(first, expected);
}

TEST_F(FeBrowserHeadlessTest, RegistryRefusalIsShownAndUpdateGoesOn)
{
    FeBrowser browser;
    browser.DEBUGGING = 2;
    // The first box asks whether to create the key; answering No makes the write fail, and the
    // error box follows.
    boxes.answer(Button::No); // do not create the missing key
    test::CapturedDebugOutput output;
    browser.Update("printerfooter", "x");
    // Two boxes: the question, then the error.
    ASSERT_EQ(boxes.shown().size(), 2U);
    EXPECT_EQ(boxes.shown()[1].text, "Error accessing the registry.  Error number is 1.");
    EXPECT_EQ(boxes.shown()[1].caption, "FE Error");
    EXPECT_EQ(boxes.shown()[1].buttons, Button::Ok);
    // The failure is reported and Update still runs to its last trace line.
    EXPECT_EQ(output.lines().back(), "FE [?] : feBrowser:Update, Failed - a\r\n");
}

TEST_F(FeBrowserHeadlessTest, WithoutAWindowOnScreenThereIsNoControlAndNothingToDo)
{
    // The window is opened but never reaches a display, so no engine can start.
    Window window("headless", { 0, 0, 300, 200 });
    int placeholder = window.add(ControlKind::Container, "?BROWSER", "", { 5, 5, 200, 100 });
    window.open();
    FeBrowser browser;
    browser.DEBUGGING = 2;
    test::CapturedDebugOutput output;

    // Control id 0 fails parameter validation, so Init returns 0 and queues nothing.
    EXPECT_EQ(browser.Init(std::nullopt, 0, 0, 0, 1), 0);
    EXPECT_TRUE(
        output.lines().back().ends_with("] : feBrowser:Init - Failed, problem with parm validation\r\n"))
        << output.lines().back();
    EXPECT_TRUE(ObjectQ().empty());

    // The sites are made, but no engine runs without a display: success with no control.
    EXPECT_EQ(browser.Init(std::nullopt, placeholder, 0, 0, 1), 1);
    EXPECT_EQ(browser.CORECONTROL, 0);
    EXPECT_EQ(ObjectQ().size(), 1U);
    EXPECT_TRUE(window.control(placeholder)->hidden());
    // With no control, every call returns 0 or null, and Load does not set LASTLOADEDDOC.
    EXPECT_EQ(browser.Load("a.htm"), 0);
    EXPECT_FALSE(browser.LASTLOADEDDOC.has_value());
    EXPECT_EQ(browser.GoBack(), 0);
    EXPECT_EQ(browser.RefreshPage(3), 0);
    EXPECT_EQ(browser.ExecCommand(8, 0), 0);
    EXPECT_EQ(browser.get_Document(), nullptr);

    // Kill still succeeds and removes the queue entry made by Init.
    EXPECT_EQ(browser.Kill(0), 1);
    EXPECT_TRUE(ObjectQ().empty());
}

TEST(FeBrowserTraceTest, DebugTraceLevels)
{
    struct Case {
        std::uint8_t debugging;
        std::uint8_t level;
        bool shown;
    };
    // Level 255 shows at DEBUGGING 2 but not at 1. Level 1 shows at 1, level 0 does not show at 0,
    // and level 3 does not show at 2.
    const Case cases[]
        = { { 1, 255, false }, { 2, 255, true }, { 1, 1, true }, { 0, 0, false }, { 2, 3, false } };
    for (const auto& c : cases) {
        FeBrowser browser;
        browser.DEBUGGING = c.debugging;
        test::CapturedDebugOutput output;
        browser.DebugTrace("hello", c.level);
        EXPECT_EQ(output.lines().size(), c.shown ? 1U : 0U) << int(c.debugging) << "/" << int(c.level);
        if (c.shown) {
            // "?" stands where the instance number would appear; PickColorAsksTheColourDialog
            // shows "[4]" once CLASSINSTANCENUMBER is set.
            EXPECT_EQ(output.lines()[0], "FE [?] : feBrowser:hello\r\n");
        }
    }
}

} // namespace
} // namespace tvrn2
