/*
 * Checks the browser's information queries against pages served by the local test server. GetInfo
 * answers numbered request codes from the loaded document, its root element or a frame's, and
 * keeps its answers in GETINFO_ fields; RefreshDocumentInfo copies the page's state into fields
 * such as BUSY, URL and PAGETITLE. Further tests follow the busy flag through each way a load
 * ends, collect a page's graphics references, and replace a selection. A browser never given Init
 * answers "No data to return".
 */
#include "tests/browser_host/BrowserPageFixture.h"

#include <cstring>
#include <gmock/gmock.h>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;
using test::HttpRoute;
using test::runUntil;

using InfoTest = test::BrowserPageFixture<>;

TEST_F(InfoTest, RequestCodesAnswerFromTheBrowserAndTheRootElement)
{
    server.route("/inner", test::htmlPage("Inner", "<p>inside the frame</p>"));
    ASSERT_TRUE(show("/info", "Info page",
        "<p>Hello</p><iframe src='/inner'></iframe>"
        "<script>document.documentElement.id = 'root'; document.documentElement.lang = 'en';"
        "document.documentElement.className = 'c1 c2';</script>"));
    // Waits for the frame's document, so the frame-index requests below can find it.
    ASSERT_TRUE(runUntil([&] { return evaluate("frames[0] ? frames[0].document.title : ''") == "Inner"; }));

    struct Case {
        const char* request;
        std::string expected;
    };
    // Surrounding spaces are allowed, as " 18 " answers, while unknown, empty or partly numeric
    // codes answer "No data to return".
    const std::vector<Case> cases { { "1", server.url("/info") }, { "2", "Info page" }, { "3", "text/html" },
        { "4", "0" }, { "8", evaluate("document.documentElement.outerHTML") },
        { "7", evaluate("document.documentElement.innerHTML") }, { "9", "c1 c2" }, { "10", "root" },
        { "11", "HTML" }, { "16", "en" }, { "15", "" },
        { "19", evaluate("String(document.documentElement.offsetWidth)") }, { " 18 ", "0" },
        { "12", "No data to return" }, { "14", "No data to return" }, { "x", "No data to return" },
        { "", "No data to return" }, { "1x", "No data to return" } };
    for (const Case& c : cases)
        EXPECT_EQ(browser.GetInfo(c.request), c.expected) << "request \"" << c.request << "\"";
    EXPECT_TRUE(browser.GETINFO_OUTERHTML.starts_with("<html")) << "the whole page, not its body";
    EXPECT_EQ(browser.URL.clipped(), server.url("/info"));
    EXPECT_EQ(browser.GETINFO_TAGNAME, "HTML");

    // A frame's root element; a frame that does not exist leaves the last text.
    EXPECT_THAT(browser.GetInfo("5", 1), HasSubstr("inside the frame"));
    // There is no frame 7, so the answer is the text left by the previous call.
    EXPECT_EQ(browser.GetInfo("5", 7), browser.GETINFO_INNERTEXT);
    EXPECT_THAT(browser.GETINFO_INNERTEXT, HasSubstr("inside the frame"));
    // The frame's root element has no id, unlike the main page's "root".
    EXPECT_EQ(browser.GetInfo("10", 1), "");
    EXPECT_EQ(browser.TEMPDISPOBJECTHOLDER, 0);

    // GetInfoText gives the same answer clipped to 255 characters.
    EXPECT_EQ(browser.GetInfoText("8").size(), 255u);
    EXPECT_EQ(browser.GetInfoText("8"), browser.GETINFO_OUTERHTML.substr(0, 255));
}

TEST_F(InfoTest, BusyFollowsTheLoad)
{
    ASSERT_TRUE(start());
    // A held route keeps its answer until release is called.
    server.route("/slow", HttpRoute { .body = test::htmlPage("Slow", "s"), .held = true });
    browser.Load(server.url("/slow"));
    // Busy from the moment the address is accepted, before the engine has
    // reported anything, and still while the server holds the answer.
    EXPECT_EQ(browser.GetInfo("4"), "1");
    ASSERT_TRUE(runUntil([&] { return server.requests("/slow") == 1; }));
    EXPECT_EQ(browser.GetInfo("4"), "1");
    // RefreshDocumentInfo copies the busy state into BUSY.
    browser.RefreshDocumentInfo();
    EXPECT_EQ(browser.BUSY, 1);
    server.release("/slow");
    // The title may be reported just after the load ends.
    ASSERT_TRUE(runUntil([&] { return browser.GetInfo("4") == "0" && browser.GetInfo("2") == "Slow"; }));
    browser.RefreshDocumentInfo();
    EXPECT_EQ(browser.BUSY, 0);
    EXPECT_EQ(browser.URL.clipped(), server.url("/slow"));
    EXPECT_EQ(browser.PAGETITLE, "Slow");
    EXPECT_EQ(browser.DOCUMENTTYPE, "text/html");
}

TEST_F(InfoTest, BusyEndsWithEveryWayALoadEnds)
{
    ASSERT_TRUE(show("/page", "Page", "<p id='here'>x</p>"));
    server.route("/moved", HttpRoute { .status = 302, .headers = { { "Location", "/page" } } });
    server.route("/held", HttpRoute { .body = test::htmlPage("Held", "h"), .held = true });
    server.route(
        "/file.bin", HttpRoute { .contentType = "application/octet-stream", .body = std::string(1024, 'x') });
    bool downloadEnded = false;
    // Each download is cancelled as soon as it starts; downloadEnded turns true on the first later
    // event.
    browser.webView()->downloads().onEvent = [&](const DownloadEvent& event) {
        downloadEnded = downloadEnded || event.kind != DownloadEvent::Kind::Started;
        if (event.kind == DownloadEvent::Kind::Started)
            browser.webView()->downloads().cancelAll();
    };

    struct Case {
        const char* what;
        std::function<void()> begin;
    };
    // Every case begins a load that ends in its own way, and busy must drop to 0 after each one.
    const std::vector<Case> cases {
        { "stopped",
            [&] {
                browser.Load(server.url("/held"));
                browser.Stop();
            } },
        { "failed", [&] { browser.Load(test::HttpTestServer::closedUrl("/gone")); } },
        { "turned into a download", [&] { browser.Load(server.url("/file.bin")); } },
        { "a jump within the page", [&] { browser.Load(server.url("/page#here")); } },
        { "a reload", [&] { browser.RefreshPage(); } },
        { "a redirect", [&] { browser.Load(server.url("/moved")); } },
        { "back", [&] { browser.GoBack(); } },
    };
    for (const Case& c : cases) {
        c.begin();
        EXPECT_TRUE(runUntil([&] { return browser.GetInfo("4") == "0"; })) << c.what;
    }
    // The loads that followed came after it: a load stopped at once never
    // reached the server.
    EXPECT_EQ(server.requests("/held"), 0);
    server.release("/held");
}

TEST_F(InfoTest, GraphicsOfALocalPageAreListedByTheirFullPaths)
{
    std::string page = "<html><body background=\"/w/b.jpg\"><img src=\"pics/a.gif\"><p>x</p></body></html>";
    home.write("site/index.htm", page);
    ASSERT_TRUE(start());
    std::string address = "file://" + (home.path() / "site" / "index.htm").string();
    browser.Load(address);
    ASSERT_TRUE(
        runUntil([&] { return browser.webView()->uri() == address && !browser.webView()->loading(); }));
    // A blank ROOTFOLDER is replaced during the call by the current directory.
    browser.ROOTFOLDER = "";

    // The relative image path is resolved against the page's folder, the absolute one is kept;
    // SOURCE gets each reference rewritten to cid: plus its file name.
    browser.GetHtmlGraphicsInfo(browser.GetInfo("8"));
    EXPECT_EQ(
        browser.GRAPHICSLIST.clipped(), "/w/b.jpg," + (home.path() / "site" / "pics" / "a.gif").string());
    EXPECT_THAT(browser.SOURCE.raw(), HasSubstr("<body background=\"cid:b.jpg\"><img src=\"cid:a.gif\">"));
    EXPECT_FALSE(browser.ROOTFOLDER.blank()) << "a blank root folder becomes the current directory";

    // The buffer form: the same lists, and the buffer keeps only what follows the last reference.
    std::vector<char> buffer(page.size() + 1);
    std::memcpy(buffer.data(), page.c_str(), page.size() + 1);
    browser.GRAPHICSLIST = "";
    // The buffer form fills the same list from a NUL-terminated copy and cuts the buffer down to
    // what follows the last reference.
    browser.GetHtmlGraphicsInfo(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    EXPECT_EQ(
        browser.GRAPHICSLIST.clipped(), "/w/b.jpg," + (home.path() / "site" / "pics" / "a.gif").string());
    EXPECT_STREQ(buffer.data(), "\"><p>x</p></body></html>");

    // Blank text leaves everything as it was.
    browser.GetHtmlGraphicsInfo("   ");
    EXPECT_FALSE(browser.GRAPHICSLIST.blank());
}

TEST_F(InfoTest, SelectionRangeSelectsAndReplaces)
{
    ASSERT_TRUE(show("/select", "Select", "<p id='p'>hello world</p>"));
    // Selects "world", characters 6 to 11 of "hello world", and returns the selected text.
    std::string selectWorld
        = "(() => { const t = document.getElementById('p').firstChild;"
          "const r = document.createRange(); r.setStart(t, 6); r.setEnd(t, 11);"
          "const s = getSelection(); s.removeAllRanges(); s.addRange(r); return s.toString(); })()";
    ASSERT_EQ(evaluate(selectWorld), "world");
    // Mode 1 leaves the selection in place.
    browser.SelectionRange(1);
    EXPECT_EQ(evaluate("getSelection().toString()"), "world");
    // Mode 2 replaces the selection with markup; blank markup is ignored.
    browser.SelectionRange(2, "   ");
    EXPECT_EQ(evaluate("document.getElementById('p').innerHTML"), "hello world")
        << "blank markup changes nothing";
    browser.SelectionRange(2, "<b>there</b>");
    EXPECT_EQ(evaluate("document.getElementById('p').innerHTML"), "hello <b>there</b>");

    // Without a selection nothing happens.
    evaluate("getSelection().removeAllRanges(), ''");
    browser.SelectionRange(2, "<i>no</i>");
    EXPECT_EQ(evaluate("document.getElementById('p').innerHTML"), "hello <b>there</b>");
}

TEST(InfoWithoutControl, AnswersNoData)
{
    // Default-constructed and never given Init, so no control exists.
    FeBrowser browser;
    for (const char* request : { "1", "4", "8", "19" })
        EXPECT_EQ(browser.GetInfo(request), "No data to return") << request;
    browser.RefreshDocumentInfo();
    EXPECT_EQ(browser.URL, "No data to return");
    // Must return without effect when there is no page.
    browser.SelectionRange(2, "<b>x</b>");
}

} // namespace
} // namespace tvrn2
