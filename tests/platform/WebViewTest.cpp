/*
 * Drives a WebKit view in a GTK window against a local HTTP test server. The tests cover
 * navigation, load failures and their error page, the DocumentBridge that hands out object handles
 * into the page's scripts, script dialogs and timeouts, posted form fills, editing, find, print,
 * save, downloads through the download bar, and the bar for pages that stop answering. The fixture
 * builds a fresh view per test with an ephemeral data store and a temporary download folder, and
 * it records finished loads and download event kinds. Its helpers spin the main loop with runUntil
 * until a condition holds.
 */
#include "platform/webkit/WebView.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gtk/OwnDisplay.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;
using test::htmlPage;
using test::HttpRoute;
using test::runUntil;

// Bytes that no text transformation leaves alone: every byte value, repeated.
std::string binaryBody(std::size_t size)
{
    // Byte i is (7i + i/256) mod 256, so byte i = 1 is 7 and byte i = 256 is 1793 & 0xff = 1. Each
    // 256-byte block holds every byte value once, and each block is the one before it shifted by
    // one.
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return body;
}

class WebViewTest : public ::testing::Test {
protected:
    // gtk_init_check returns false when no display can be opened, so the suite fails at its start
    // with a hint.
    static void SetUpTestSuite()
    {
        g_set_prgname("tvrn2");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run the tests under xvfb-run";
    }

    void SetUp() override
    {
        WebViewOptions options;
        options.dataStore = DataStore::Ephemeral;
        // The folder is handed over as a function that is read when a download needs it. It points
        // at a "saved" folder that does not exist yet; saved() below builds paths inside it.
        options.downloadFolder = [this] { return m_downloads.path() / "saved"; };
        // A broken download is reported at once; the tries after it are DownloadResumeTest's.
        options.downloadRetryPauses = {};
        view = std::make_unique<WebView>(std::move(options));
        // Finished loads are counted so that load() can wait for one more than it saw before
        // starting.
        view->onLoadChanged.add([this](LoadStage stage, const std::string&) {
            if (stage == LoadStage::Finished)
                ++loadsFinished;
        });
        // Only the kind of each download event is kept, in arrival order, so tests can compare
        // whole sequences.
        view->downloads().onEvent
            = [this](const DownloadEvent& event) { downloadEvents.push_back(event.kind); };
        // The view sits in a shown 800x600 top-level window so that it is mapped and laid out; the
        // long-name test measures against this window's width.
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_container_add(GTK_CONTAINER(window), view->widget());
        gtk_widget_show_all(window);
    }

    void TearDown() override
    {
        // The view goes first, then the window. window may already be null, because
        // OutlivesTheWindowItWasShownIn destroys the window itself.
        view.reset();
        if (window)
            gtk_widget_destroy(window);
    }

    ::testing::AssertionResult load(const std::string& path)
    {
        // Comparing against the count taken before the call keeps an earlier, already counted
        // finish from ending the wait.
        int before = loadsFinished;
        view->load(server.url(path));
        if (!runUntil([&] { return loadsFinished > before; }))
            return ::testing::AssertionFailure() << "no load finished for " << path;
        return ::testing::AssertionSuccess();
    }

    // Waits for a download to reach the state the test expects next.
    ::testing::AssertionResult waitForDownload(DownloadEvent::Kind kind)
    {
        // This matches any event of that kind seen so far, not only the latest one, so tests that
        // reuse the list clear it between rounds.
        if (runUntil([&] {
                return std::find(downloadEvents.begin(), downloadEvents.end(), kind) != downloadEvents.end();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "download never reached state " << static_cast<int>(kind);
    }

    ::testing::AssertionResult waitForQuestion(DownloadBar::Button expected)
    {
        auto& bar = *view->downloadBar();
        // The check holds only while the bar is shown and offers that button, so a bar still
        // showing an earlier step's buttons does not pass.
        if (runUntil([&] {
                auto buttons = bar.buttons();
                return bar.shown() && std::find(buttons.begin(), buttons.end(), expected) != buttons.end();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the bar never offered button " << static_cast<int>(expected);
    }

    std::filesystem::path saved(const std::string& name) const { return m_downloads.path() / "saved" / name; }

    JsValue eval(const std::string& script)
    {
        // A failed script is reported as a non-fatal expectation, and its value is returned
        // anyway, so the test goes on to its later checks.
        ScriptResult result = view->scripts().run(script);
        EXPECT_TRUE(result.ok()) << script << ": " << result.error;
        return result.value;
    }

    test::HttpTestServer server;
    test::TempDir m_downloads;
    std::unique_ptr<WebView> view;
    GtkWidget* window { nullptr };
    int loadsFinished { 0 };
    std::vector<DownloadEvent::Kind> downloadEvents;
};

using Kind = DownloadEvent::Kind;

TEST_F(WebViewTest, NavigatesBackForwardReloadsAndStops)
{
    server.route("/a", htmlPage("Page A", "a"));
    server.route("/b", htmlPage("Page B", "b"));
    // Answered only when the test lets it: a load of it ends by a stop or not at all.
    server.route("/slow", HttpRoute { .body = htmlPage("Slow", "s"), .held = true });

    ASSERT_TRUE(load("/a"));
    ASSERT_TRUE(load("/b"));
    EXPECT_TRUE(runUntil([&] { return view->title() == "Page B"; })) << view->title();
    // With /b as the latest history entry, goForward returns false.
    EXPECT_FALSE(view->goForward()) << "nothing ahead yet";

    ASSERT_TRUE(view->goBack());
    ASSERT_TRUE(runUntil([&] { return view->title() == "Page A" && !view->loading(); }));
    ASSERT_TRUE(view->goForward());
    ASSERT_TRUE(runUntil([&] { return view->title() == "Page B" && !view->loading(); }));

    // A reload that bypasses the cache must reach the server again, which shows as one more
    // request for /b, and it must send a no-cache header.
    int before = server.requests("/b");
    int finished = loadsFinished;
    view->reload(ReloadMode::BypassCache);
    ASSERT_TRUE(runUntil([&] { return loadsFinished > finished; }));
    EXPECT_EQ(server.requests("/b"), before + 1);
    EXPECT_EQ(server.lastHeaders("/b")["cache-control"], "no-cache") << "a bypassing reload must say so";

    std::string failedUri;
    view->onLoadFailed = [&](const std::string& uri, const std::string&) { failedUri = uri; };
    // The held route never answers, so the stop is what ends this load, and the title stays that
    // of /b.
    view->load(server.url("/slow"));
    ASSERT_TRUE(runUntil([&] { return server.requests("/slow") == 1; }));
    view->stop();
    ASSERT_TRUE(runUntil([&] { return !view->loading(); })) << "stop did not end the load";
    EXPECT_EQ(view->title(), "Page B");
    // The held request is let go so it does not stay open past the test.
    server.release("/slow");
}

TEST_F(WebViewTest, ReportsLoadFailures)
{
    std::string failedUri, message;
    view->onLoadFailed = [&](const std::string& uri, const std::string& text) {
        failedUri = uri;
        message = text;
    };
    // A port nobody listens on: bind one and close it again.
    int freePort = [] {
        // The scratch server is destroyed as the lambda returns, which leaves a port that was just
        // free and now has no listener.
        test::HttpTestServer scratch;
        return scratch.port();
    }();
    std::string target = "http://127.0.0.1:" + std::to_string(freePort) + "/";
    view->load(target);
    ASSERT_TRUE(runUntil([&] { return !failedUri.empty(); }));
    EXPECT_EQ(failedUri, target);
    EXPECT_FALSE(message.empty());
}

TEST_F(WebViewTest, AFailedLoadShowsAPageThatSaysWhatFailedAndTriesAgain)
{
    std::vector<std::string> failed;
    view->onLoadFailed = [&](const std::string& uri, const std::string&) { failed.push_back(uri); };
    // This is the same trick as in ReportsLoadFailures, and it gives the refused-connection case
    // below.
    int freePort = [] {
        test::HttpTestServer scratch;
        return scratch.port();
    }();
    const std::string missing = "file://" + (m_downloads.path() / "page.htm").string();
    struct Case {
        std::string address;
        const char* title;
    };
    // Each cause of failure gets its own title on the error page. The page also shows the failed
    // address and a Try Again button, and both are read back through eval.
    for (const Case& c :
        { Case { "http://127.0.0.1:" + std::to_string(freePort) + "/", "The connection was refused" },
            Case { "http://no-such-host.invalid/", "The site cannot be reached" },
            Case { "tvrn2-unknown-scheme:page", "The address is not understood" },
            Case { missing, "The file was not found" } }) {
        SCOPED_TRACE(c.address);
        // failed is cleared each round, so the check sees exactly one failure report, for this
        // round's address.
        failed.clear();
        view->load(c.address);
        ASSERT_TRUE(runUntil([&] { return !failed.empty() && view->title() == c.title; })) << view->title();
        EXPECT_EQ(failed, std::vector<std::string> { c.address });
        EXPECT_EQ(eval("document.querySelector('.address').textContent").text(), c.address);
        EXPECT_EQ(eval("document.getElementById('try-again').textContent").text(), "Try Again");
    }

    // Once the file is there, Try Again shows it.
    m_downloads.write("page.htm", "<title>Found</title><p>here</p>");
    eval("document.getElementById('try-again').click()");
    ASSERT_TRUE(runUntil([&] { return view->title() == "Found"; })) << view->title();
    EXPECT_EQ(view->uri(), missing);
}

TEST_F(WebViewTest, BridgeReadsAndWritesFormFieldsByHandle)
{
    server.route("/form",
        htmlPage("Form",
            "<form><input id='user' name='user' value='first'>"
            "<input id='other' value='x'></form>"));
    ASSERT_TRUE(load("/form"));
    DocumentBridge& bridge = view->document();

    // The document comes back as a handle, not a value. Methods are then invoked on handles, with
    // JsValue arguments.
    BridgeResult document = bridge.document();
    ASSERT_TRUE(document.ok()) << document.message;
    ASSERT_TRUE(document.value.isHandle());
    BridgeResult input
        = bridge.invoke(document.value.toHandle(), "getElementById", { JsValue::string("user") });
    ASSERT_TRUE(input.ok()) << input.message;
    ObjectHandle user = input.value.toHandle();

    EXPECT_EQ(bridge.get(user, "value").value, JsValue::string("first"));
    EXPECT_EQ(bridge.get(user, "tagName").value, JsValue::string("INPUT"));
    // The value holds a double quote, a backslash and a UTF-8 é, and all of them must reach the
    // page unchanged.
    ASSERT_TRUE(bridge.put(user, "value", JsValue::string("quote \" and \\ and caf\xc3\xa9")).ok());
    EXPECT_EQ(
        eval("document.getElementById('user').value"), JsValue::string("quote \" and \\ and caf\xc3\xa9"))
        << "the page itself sees the new value";

    // The same node always comes back as the same handle; another node does not.
    BridgeResult again
        = bridge.invoke(document.value.toHandle(), "querySelector", { JsValue::string("#user") });
    // Reaching the same node by a selector yields an equal handle, so handle equality stands for
    // node identity.
    EXPECT_EQ(again.value.toHandle(), user);
    BridgeResult other
        = bridge.invoke(document.value.toHandle(), "getElementById", { JsValue::string("other") });
    EXPECT_NE(other.value.toHandle(), user);

    // Handles travel as arguments too.
    BridgeResult form = bridge.get(user, "form");
    // A handle read from a property and a handle passed as an argument meet in one call, and
    // form.contains(input) returns true.
    BridgeResult contains = bridge.invoke(form.value.toHandle(), "contains", { JsValue::handle(user) });
    EXPECT_EQ(contains.value, JsValue::boolean(true));

    // A lone surrogate, which the engine would end the answer at, comes as
    // U+FFFD with the rest after it.
    eval("document.getElementById('other').value = 'a\\ud800b'");
    EXPECT_EQ(bridge.get(other.value.toHandle(), "value").value,
        JsValue::string("a\xef\xbf\xbd"
                        "b"));

    // Numbers, booleans and null come back as values, not handles.
    EXPECT_EQ(bridge.get(user, "maxLength").value, JsValue::number(-1));
    EXPECT_EQ(bridge.get(user, "disabled").value, JsValue::boolean(false));
    EXPECT_EQ(bridge.get(user, "onclick").value, JsValue::null());
    // A missing property comes back as undefined, which stays distinct from the null of onclick
    // above.
    EXPECT_TRUE(bridge.get(user, "noSuchProperty").value.isUndefined());

    // After release, the old handle reports ReleasedHandle instead of reaching the node. Asking
    // again gives a new handle for the same node, which still holds the value put earlier.
    ASSERT_TRUE(bridge.release(user).ok());
    EXPECT_EQ(bridge.get(user, "value").status, BridgeStatus::ReleasedHandle);
    BridgeResult fresh
        = bridge.invoke(document.value.toHandle(), "getElementById", { JsValue::string("user") });
    EXPECT_NE(fresh.value.toHandle(), user) << "a released node comes back under a new handle";
    EXPECT_EQ(bridge.get(fresh.value.toHandle(), "value").value,
        JsValue::string("quote \" and \\ and caf\xc3\xa9"));
}

TEST_F(WebViewTest, BridgeReportsErrorsAndStaleHandles)
{
    server.route("/one", htmlPage("One", "<p id='p'>text</p>"));
    server.route("/two", htmlPage("Two", "<p id='p'>text</p>"));
    ASSERT_TRUE(load("/one"));
    DocumentBridge& bridge = view->document();
    ObjectHandle document = bridge.document().value.toHandle();
    ObjectHandle paragraph
        = bridge.invoke(document, "getElementById", { JsValue::string("p") }).value.toHandle();

    // id is a string property, so invoking it fails with NotCallable instead of calling anything.
    BridgeResult notMethod = bridge.invoke(paragraph, "id");
    EXPECT_EQ(notMethod.status, BridgeStatus::NotCallable);
    // "[[[" is not a valid selector, so querySelector throws, and the SyntaxError's text comes
    // back in the message.
    BridgeResult thrown = bridge.invoke(document, "querySelector", { JsValue::string("[[[") });
    EXPECT_EQ(thrown.status, BridgeStatus::ScriptError);
    EXPECT_THAT(thrown.message, HasSubstr("SyntaxError"));
    // A handle of the current generation with an id this page has not handed out counts as
    // released.
    EXPECT_EQ(bridge.get({ paragraph.generation, 99999 }, "id").status, BridgeStatus::ReleasedHandle);

    // Loading another page makes the old page's handles stale, with a message saying so, and the
    // new document's handle carries a different generation.
    ASSERT_TRUE(load("/two"));
    BridgeResult stale = bridge.get(paragraph, "id");
    EXPECT_EQ(stale.status, BridgeStatus::StaleHandle);
    EXPECT_THAT(stale.message, HasSubstr("no longer loaded"));
    ObjectHandle newDocument = bridge.document().value.toHandle();
    EXPECT_NE(newDocument.generation, document.generation);
    EXPECT_EQ(bridge.get(newDocument, "title").value, JsValue::string("Two"));
}

TEST_F(WebViewTest, BridgeIsOutOfThePagesReach)
{
    // A page that defines the same name cannot replace the bridge.
    server.route("/hostile",
        htmlPage("Hostile", "<script>window.__tvrn2Bridge = { document: () => 'sfake' };</script>"));
    // The page's script assigns window.__tvrn2Bridge before the bridge is used, yet document()
    // still returns a handle rather than the string that the page's fake returns.
    ASSERT_TRUE(load("/hostile"));
    BridgeResult document = view->document().document();
    ASSERT_TRUE(document.ok()) << document.message;
    EXPECT_TRUE(document.value.isHandle());
}

TEST_F(WebViewTest, BridgeWorksOnTheFirstBlankDocument)
{
    // Nothing loaded yet: the bridge is installed on demand.
    BridgeResult document = view->document().document();
    ASSERT_TRUE(document.ok()) << document.message;
    EXPECT_TRUE(document.value.isHandle());
}

TEST_F(WebViewTest, AlertDuringACallIsAnsweredAndEventsAreHeld)
{
    server.route("/alerting",
        htmlPage("Alerting",
            "<button id='b' onclick=\"alert('hello'); this.textContent = confirm('sure?') ? 'yes' : "
            "'no';\">go</button>"));
    ASSERT_TRUE(load("/alerting"));

    // Each CountingHold adds one to held when it is made and removes one when it is destroyed, so
    // held counts the holds open at any moment.
    struct CountingHold final : WaitHold {
        explicit CountingHold(int& held)
            : held(held)
        {
            ++held;
        }
        ~CountingHold() override { --held; }
        int& held;
    };
    int held = 0;
    std::vector<int> heldWhileDialog;
    // holdEvents supplies the hold for the bridge call, and onDialogAnswered records how many
    // holds are open each time a dialog is answered.
    view->scripts().holdEvents = [&] { return std::make_unique<CountingHold>(held); };
    view->scripts().onDialogAnswered = [&](const ScriptDialogSeen&) { heldWhileDialog.push_back(held); };

    DocumentBridge& bridge = view->document();
    ObjectHandle document = bridge.document().value.toHandle();
    ObjectHandle button
        = bridge.invoke(document, "getElementById", { JsValue::string("b") }).value.toHandle();
    // The click runs alert and then confirm inside the call. Both are answered without being
    // shown, the confirm with false, so the button's text becomes "no".
    BridgeResult click = bridge.invoke(button, "click");
    ASSERT_TRUE(click.ok()) << click.message;
    EXPECT_EQ(bridge.get(button, "textContent").value, JsValue::string("no")) << "a confirm is refused";

    const auto& dialogs = view->scripts().dialogsAnswered();
    ASSERT_EQ(dialogs.size(), 2U);
    EXPECT_EQ(dialogs[0].kind, ScriptDialogKind::Alert);
    EXPECT_EQ(dialogs[0].message, "hello");
    EXPECT_EQ(dialogs[1].kind, ScriptDialogKind::Confirm);
    EXPECT_EQ(heldWhileDialog, (std::vector<int> { 1, 1 }))
        << "the window's events stay held during the call";
    EXPECT_EQ(held, 0) << "and are let go after it";
}

TEST_F(WebViewTest, ScriptTimeoutSurvivesTheLateReply)
{
    server.route("/p", htmlPage("P", "p"));
    ASSERT_TRUE(load("/p"));
    // The script busy-waits for 1000 ms against a 100 ms limit, so run returns TimedOut and names
    // the limit in its error.
    ScriptResult slow
        = view->scripts().run("const end = Date.now() + 1000; while (Date.now() < end) {} 'late'", 100ms);
    EXPECT_EQ(slow.status, ScriptStatus::TimedOut);
    EXPECT_THAT(slow.error, HasSubstr("100 ms"));
    // The late reply arrives into the abandoned state and must land safely.
    // The page runs one script at a time and answers in order, so the next
    // call's answer comes only after it.
    EXPECT_EQ(eval("6 * 7"), JsValue::number(42));
    // An object result comes back as its JSON text.
    EXPECT_EQ(eval("({a: [1, 'x']})"), JsValue::json("{\"a\":[1,\"x\"]}"));
    // A thrown TypeError is reported as ScriptError with the error's text, which keeps it apart
    // from the timeout above.
    ScriptResult error = view->scripts().run("null.x");
    EXPECT_EQ(error.status, ScriptStatus::ScriptError);
    EXPECT_THAT(error.error, HasSubstr("TypeError"));
}

// Builds a plan that targets a field by its name key with one value; the plan's other fields keep
// their defaults.
FillPlan fillOf(const std::string& name, const std::string& value)
{
    FillPlan plan;
    plan.nameKey = name;
    plan.value = value;
    return plan;
}

TEST_F(WebViewTest, PostedFillsRunInOrderBeforeTheNextCallAndTheirDialogsAreAnswered)
{
    // Each change is logged on the page; the one of "b" raises an alert too.
    server.route("/form",
        htmlPage("Form",
            "<input name='a' onchange=\"document.body.dataset.log += 'a=' + this.value + ';'\">"
            "<input name='b' onchange=\"document.body.dataset.log += 'b=' + this.value + ';';"
            " alert('b is ' + this.value)\"><script>document.body.dataset.log = ''</script>"));
    ASSERT_TRUE(load("/form"));
    DocumentBridge& bridge = view->document();
    ASSERT_TRUE(bridge.document().ok());

    // postFill sends and returns without waiting, so right after these three posts the scripts
    // layer is still waiting on their answers.
    bridge.postFill(std::nullopt, { "input" }, fillOf("a", "1"));
    bridge.postFill(std::nullopt, { "input" }, fillOf("b", "2"));
    bridge.postFill(std::nullopt, { "input" }, fillOf("a", "3"));
    EXPECT_TRUE(view->scripts().waiting()) << "the fills were sent, not waited for";
    // No call waits meanwhile: the alert is answered because fills are out.
    // Shown instead, it would hold the page, and the fills' answers, up.
    EXPECT_TRUE(runUntil([&] { return !view->scripts().waiting(); }));
    const auto& dialogs = view->scripts().dialogsAnswered();
    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_EQ(dialogs[0].message, "b is 2");
    // The log shows that the fills ran in the order they were posted and that each one fired its
    // field's change handler.
    EXPECT_EQ(eval("document.body.dataset.log"), JsValue::string("a=1;b=2;a=3;"));

    // A call made at once after fills sees them done.
    bridge.postFill(std::nullopt, { "input" }, fillOf("a", "4"));
    bridge.postFill(std::nullopt, { "input" }, fillOf("a", "5"));
    // Evaluated right after two posts, the field already holds "5", so a call waits behind fills
    // that were sent before it.
    EXPECT_EQ(eval("document.getElementsByName('a')[0].value"), JsValue::string("5"));
}

TEST_F(WebViewTest, AFillPostedToTheFirstBlankDocumentIsDoneBeforeTheNextCall)
{
    // Nothing loaded: the document lacks the bridge, and the first fill has
    // to install it before anything sent after it runs.
    eval("document.body.innerHTML = \"<input name='a'>\"; ''");
    view->document().postFill(std::nullopt, { "input" }, fillOf("a", "1"));
    view->document().postFill(std::nullopt, { "input" }, fillOf("a", "2"));
    EXPECT_EQ(eval("document.getElementsByName('a')[0].value"), JsValue::string("2"));
}

// Cut and paste go through the display's clipboard: on an X server of the
// test's own, no test beside it can take it over between the cut and the paste.
class WebViewClipboardTest : public WebViewTest {
protected:
    // This hides WebViewTest::SetUpTestSuite, so gtest runs only this one for the clipboard suite.
    static void SetUpTestSuite() { ASSERT_TRUE(test::useOwnDisplay()); }
};

TEST_F(WebViewClipboardTest, EditingCommandsCutPasteUndoRedo)
{
    server.route("/edit", htmlPage("Edit", "<input id='from' value='hello'><input id='to' value=''>"));
    ASSERT_TRUE(load("/edit"));
    // Keyboard focus goes to the web view widget so that editing commands reach the page's focused
    // field.
    gtk_widget_grab_focus(GTK_WIDGET(view->webKitView()));
    auto value = [&](const char* id) {
        return eval(std::string("document.getElementById('") + id + "').value").text();
    };

    eval("document.getElementById('from').focus()");
    // Select all followed by cut empties the field. Undo and redo are then each checked through
    // the field's value, and each is waited for with runUntil.
    view->execute(EditCommand::SelectAll);
    view->execute(EditCommand::Cut);
    ASSERT_TRUE(runUntil([&] { return value("from").empty(); })) << "cut left " << value("from");
    view->execute(EditCommand::Undo);
    ASSERT_TRUE(runUntil([&] { return value("from") == "hello"; })) << "undo gave " << value("from");
    view->execute(EditCommand::Redo);
    ASSERT_TRUE(runUntil([&] { return value("from").empty(); })) << "redo gave " << value("from");

    eval("document.getElementById('to').focus()");
    // Pasting into the empty second field brings back the text that was cut from the first.
    view->execute(EditCommand::Paste);
    ASSERT_TRUE(runUntil([&] { return value("to") == "hello"; })) << "paste gave " << value("to");
}

TEST_F(WebViewTest, FindCountsMatches)
{
    server.route("/text", htmlPage("Text", "<p>needle one</p><p>Needle two</p><p>haystack needle</p>"));
    ASSERT_TRUE(load("/text"));
    std::optional<unsigned> matches;
    view->onFindResult = [&](unsigned count) { matches = count; };
    // Matching ignores case, so "Needle two" counts and the result is 3.
    view->find("needle");
    ASSERT_TRUE(runUntil([&] { return matches.has_value(); }));
    EXPECT_EQ(*matches, 3U);
    // Reset so that the next wait needs a fresh result rather than the earlier 3.
    matches.reset();
    view->find("absent words");
    ASSERT_TRUE(runUntil([&] { return matches.has_value(); }));
    EXPECT_EQ(*matches, 0U);
    view->findFinish();
}

TEST_F(WebViewTest, PrintsWithoutDialogIntoAFile)
{
    server.route("/print", htmlPage("Print", "<h1>Printed page</h1>"));
    ASSERT_TRUE(load("/print"));
    std::optional<bool> printed;
    std::string message;
    view->onPrintDone = [&](bool ok, const std::string& text) {
        printed = ok;
        message = text;
    };
    auto pdf = m_downloads.path() / "page.pdf";
    // Printing without a dialog goes straight to the given file, in landscape. The outcome arrives
    // later through onPrintDone, and the file must start with the PDF header.
    ASSERT_TRUE(view->print(PrintMode::WithoutDialog, { PageOrientation::Landscape, pdf }));
    ASSERT_TRUE(runUntil([&] { return printed.has_value(); }));
    EXPECT_TRUE(*printed) << message;
    EXPECT_EQ(test::TempDir::read(pdf).substr(0, 5), "%PDF-");
}

TEST_F(WebViewTest, SavesThePageAsOneFile)
{
    server.route("/save", htmlPage("Save me", "<p>unique words 4711</p>"));
    ASSERT_TRUE(load("/save"));
    std::optional<bool> saved;
    view->onSaveDone = [&](bool ok, const std::string&) { saved = ok; };
    auto file = m_downloads.path() / "page.mhtml";
    // The saved MHTML carries the page title as its Subject header and the page address as its
    // Content-Location.
    ASSERT_TRUE(view->saveAs(file));
    ASSERT_TRUE(runUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    std::string mhtml = test::TempDir::read(file);
    EXPECT_THAT(mhtml, HasSubstr("Subject: Save me"));
    EXPECT_THAT(mhtml, HasSubstr("Content-Location: " + server.url("/save")));
}

TEST_F(WebViewTest, DownloadsWhatItCannotShowByteForByte)
{
    // 3 MiB plus 17 bytes, 3,145,745 in all, in binaryBody's pattern, so any changed, lost or
    // added byte shows in the comparison below.
    const std::string body = binaryBody(3 * 1024 * 1024 + 17);
    server.route("/files/setup.exe", HttpRoute { .contentType = "application/octet-stream", .body = body });
    view->load(server.url("/files/setup.exe"));
    DownloadBar& bar = *view->downloadBar();
    // The bar asks first and names both the file and the target folder; nothing is on disk until
    // Save is pressed.
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    EXPECT_THAT(bar.text(), HasSubstr("setup.exe"));
    EXPECT_THAT(bar.text(), HasSubstr((m_downloads.path() / "saved").string()));
    EXPECT_FALSE(std::filesystem::exists(saved("setup.exe"))) << "nothing is written before the answer";

    bar.press(DownloadBar::Button::Save);
    ASSERT_TRUE(waitForDownload(Kind::Finished));
    // Events run Started, Saving, Finished. No .wkdownload file is left behind, and the bar stays
    // up with a saved message.
    EXPECT_EQ(downloadEvents, (std::vector<Kind> { Kind::Started, Kind::Saving, Kind::Finished }));
    EXPECT_TRUE(test::TempDir::read(saved("setup.exe")) == body)
        << "the saved file differs from what was served";
    EXPECT_FALSE(std::filesystem::exists(saved("setup.exe.wkdownload")));
    EXPECT_TRUE(bar.shown());
    EXPECT_THAT(bar.text(), HasSubstr("was saved"));
}

TEST_F(WebViewTest, TheBarSaysWhenASavedFileIsGone)
{
    server.route(
        "/gone.bin", HttpRoute { .contentType = "application/octet-stream", .body = binaryBody(4096) });
    DownloadBar& bar = *view->downloadBar();
    view->load(server.url("/gone.bin"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Save);
    ASSERT_TRUE(waitForDownload(Kind::Finished));
    EXPECT_THAT(bar.text(), HasSubstr("was saved in"));

    // Removing the saved file is noticed with no other event, and the bar then offers only Close.
    std::filesystem::remove(saved("gone.bin"));
    EXPECT_TRUE(runUntil([&] { return bar.text().find("is no longer there") != std::string::npos; }))
        << bar.text();
    EXPECT_EQ(bar.buttons(), std::vector<DownloadBar::Button> { DownloadBar::Button::Close });
}

TEST_F(WebViewTest, ShowsProgressAndStopsOnRequest)
{
    // 4 MiB in 64 KiB chunks with a 50 ms pause after each makes 64 chunks and over 3 seconds in
    // all, which leaves time to see progress and press Stop.
    server.route("/big.bin",
        HttpRoute { .contentType = "application/octet-stream",
            .body = binaryBody(4 * 1024 * 1024),
            .chunkSize = 64 * 1024,
            .chunkPause = 50ms });
    view->load(server.url("/big.bin"));
    DownloadBar& bar = *view->downloadBar();
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Save);
    // Progress text includes a speed ending in "/s)" once bytes are arriving.
    ASSERT_TRUE(runUntil([&] { return bar.text().find("/s)") != std::string::npos; }))
        << "no progress with a speed: " << bar.text();
    // 4 * 1024 * 1024 = 4,194,304 bytes shows as "4.2 MB" with a no-break space, so sizes are
    // shown in decimal megabytes with one decimal place.
    EXPECT_THAT(bar.text(), HasSubstr(" of 4.2\u00a0MB"));
    EXPECT_EQ(bar.buttons(), std::vector<DownloadBar::Button> { DownloadBar::Button::Stop });

    bar.press(DownloadBar::Button::Stop);
    ASSERT_TRUE(waitForDownload(Kind::Stopped));
    EXPECT_EQ(downloadEvents, (std::vector<Kind> { Kind::Started, Kind::Saving, Kind::Stopped }));
    // After Stop, the final name is absent and what arrived stays as big.bin.part for Resume. The
    // engine's hidden dot-prefixed files are waited for, because their removal may lag behind the
    // event.
    EXPECT_FALSE(std::filesystem::exists(saved("big.bin")));
    // What arrived stays for a resume; the engine's own names go.
    EXPECT_TRUE(std::filesystem::exists(saved("big.bin.part")));
    EXPECT_TRUE(test::runUntil([&] {
        return !std::filesystem::exists(saved(".big.bin.part"))
            && !std::filesystem::exists(saved(".big.bin.part.wkdownload"));
    }));
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.buttons(),
        (std::vector<DownloadBar::Button> { DownloadBar::Button::Resume, DownloadBar::Button::Close }));
}

TEST_F(WebViewTest, BrokenDownloadLeavesNothingUnderTheFinalName)
{
    // The server cuts the connection after 1 MiB of 2 MiB, sent in 256 KiB chunks, so the transfer
    // breaks midway.
    server.route("/broken.zip",
        HttpRoute { .contentType = "application/zip",
            .body = binaryBody(2 * 1024 * 1024),
            .chunkSize = 256 * 1024,
            .chunkPause = 20ms,
            .breakAfter = 1024 * 1024 });
    view->load(server.url("/broken.zip"));
    DownloadBar& bar = *view->downloadBar();
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Save);
    ASSERT_TRUE(waitForDownload(Kind::Failed));
    EXPECT_EQ(downloadEvents, (std::vector<Kind> { Kind::Started, Kind::Saving, Kind::Failed }));
    // The engine may still be removing its files as the failure is reported.
    // What arrived is kept under the partial name only, when the program
    // heard of the engine's file before the drop (DownloadResumeTest makes
    // sure it did; this line drops whenever it likes).
    EXPECT_TRUE(test::runUntil([&] {
        return !std::filesystem::exists(saved("broken.zip"))
            && !std::filesystem::exists(saved(".broken.zip.part"))
            && !std::filesystem::exists(saved(".broken.zip.part.wkdownload"));
    })) << "a broken download left a file behind";
    EXPECT_TRUE(bar.shown());
    EXPECT_THAT(bar.text(), HasSubstr("stopped at"));
    // A failed download also offers Resume next to Close.
    EXPECT_EQ(bar.buttons(),
        (std::vector<DownloadBar::Button> { DownloadBar::Button::Resume, DownloadBar::Button::Close }));
}

TEST_F(WebViewTest, AVeryLongOfferedNameNeitherWidensTheWindowNorHidesTheButtons)
{
    // The offered name is 300 n's plus ".exe", given in Content-Disposition; the bar is expected
    // to show it cut to 234 n's with the extension kept.
    const std::string offered = std::string(300, 'n') + ".exe";
    server.route("/long",
        HttpRoute { .contentType = "application/octet-stream",
            .body = "payload",
            .headers = { { "Content-Disposition", "attachment; filename=\"" + offered + "\"" } } });
    // Waits for the window's first real allocation, wider than the 1 pixel it reports before
    // layout, and keeps that width for the checks below.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_allocated_width(window) > 1; }));
    const int width = gtk_widget_get_allocated_width(window);
    view->load(server.url("/long"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    DownloadBar& bar = *view->downloadBar();
    EXPECT_THAT(bar.text(), HasSubstr(std::string(234, 'n') + ".exe")) << "shortened, extension kept";

    // Once the bar is laid out, its buttons lie inside the window, which
    // kept its width.
    GtkWidget* buttons = nullptr;
    // The bar's child is a GtkInfoBar. Its action area is waited on until it is mapped and has a
    // width, so the button positions read below are the laid-out ones.
    ASSERT_TRUE(runUntil([&] {
        GtkWidget* info = gtk_bin_get_child(GTK_BIN(bar.widget()));
        buttons = info ? gtk_info_bar_get_action_area(GTK_INFO_BAR(info)) : nullptr;
        return buttons && gtk_widget_get_mapped(buttons) && gtk_widget_get_allocated_width(buttons) > 1;
    }));
    GList* children = gtk_container_get_children(GTK_CONTAINER(buttons));
    int shown = 0;
    // Each visible button's right edge, in window coordinates, must lie within the width kept at
    // the start.
    for (GList* at = children; at; at = at->next) {
        GtkWidget* button = GTK_WIDGET(at->data);
        if (!gtk_widget_get_visible(button))
            continue;
        ++shown;
        int x = 0;
        int y = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(button, window, 0, 0, &x, &y));
        EXPECT_LE(x + gtk_widget_get_allocated_width(button), width)
            << gtk_button_get_label(GTK_BUTTON(button));
    }
    g_list_free(children);
    EXPECT_EQ(shown, 2) << "Save and Cancel";
    EXPECT_EQ(gtk_widget_get_allocated_width(window), width);
    // Cancel answers the open question, so no download is left waiting when the test ends.
    bar.press(DownloadBar::Button::Cancel);
}

TEST_F(WebViewTest, ExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    // The server offers the name "../notes.txt". The download lands as saved/notes.txt with the
    // parent part dropped, which the last check of this test confirms.
    auto attachment = HttpRoute { .contentType = "text/plain",
        .body = "new contents",
        .headers = { { "Content-Disposition", "attachment; filename=\"../notes.txt\"" } } };
    server.route("/notes", attachment);
    // The saved folder is made here so that an old notes.txt can be placed in it for the clash.
    std::filesystem::create_directories(saved(""));
    std::ofstream(saved("notes.txt")) << "old contents";
    DownloadBar& bar = *view->downloadBar();

    // Keep: the old file stays as it was.
    view->load(server.url("/notes"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Save);
    // A name that is already taken raises a second question, Replace or Keep, and Keep cancels the
    // download.
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Replace));
    EXPECT_THAT(bar.text(), HasSubstr("already exists"));
    bar.press(DownloadBar::Button::Keep);
    ASSERT_TRUE(waitForDownload(Kind::Cancelled));
    EXPECT_EQ(test::TempDir::read(saved("notes.txt")), "old contents");

    // Replace: the new contents arrive under the same name.
    downloadEvents.clear();
    view->load(server.url("/notes"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Save);
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Replace));
    bar.press(DownloadBar::Button::Replace);
    ASSERT_TRUE(waitForDownload(Kind::Finished));
    EXPECT_EQ(test::TempDir::read(saved("notes.txt")), "new contents");

    // Cancel at the first question: nothing written, nothing asked further.
    downloadEvents.clear();
    view->load(server.url("/notes"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Cancel);
    ASSERT_TRUE(waitForDownload(Kind::Cancelled));
    EXPECT_EQ(downloadEvents, (std::vector<Kind> { Kind::Started, Kind::Cancelled }));
    EXPECT_EQ(test::TempDir::read(saved("notes.txt")), "new contents");
    EXPECT_FALSE(std::filesystem::exists(m_downloads.path() / "notes.txt")) << "the server's ../ was obeyed";
}

TEST_F(WebViewTest, EachButtonActsOnTheDownloadTheBarShows)
{
    // first.bin sends half of its 256 KiB and then holds. After release, the remaining 128 KiB
    // come in 4 KiB chunks every 100 ms: 32 chunks, over 3 seconds.
    const std::string first = binaryBody(256 * 1024);
    // Half at once, the rest slowly once the test lets it go on.
    server.route("/first.bin",
        HttpRoute { .contentType = "application/octet-stream",
            .body = first,
            .chunkSize = 4 * 1024,
            .chunkPause = 100ms,
            .holdAfter = first.size() / 2 });
    server.route("/second.bin",
        HttpRoute { .contentType = "application/octet-stream",
            .body = binaryBody(256 * 1024),
            .holdAfter = 128 * 1024 });
    DownloadBar& bar = *view->downloadBar();
    // Returns the size of the .part file, or 0 while it does not exist yet.
    auto partial = [&](const std::string& name) -> std::uintmax_t {
        std::error_code missing;
        const auto size = std::filesystem::file_size(saved(name + ".part"), missing);
        return missing ? 0 : size;
    };

    view->load(server.url("/first.bin"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    bar.press(DownloadBar::Button::Save);
    // Reaching half shows that the first download holds everything the server sent before it held.
    ASSERT_TRUE(runUntil([&] { return partial("first.bin") >= first.size() / 2; }));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Stop));

    // A second download asks while the first runs on: the first one's
    // progress must not take the question's place.
    view->load(server.url("/second.bin"));
    ASSERT_TRUE(runUntil([&] { return bar.text().find("second.bin") != std::string::npos; })) << bar.text();
    // Measured while the second download's question is up. If the first download then grows or
    // ends, its progress came while the question was showing.
    const std::uintmax_t before = partial("first.bin");
    server.release("/first.bin");
    // Until the first download has moved on, or ended.
    ASSERT_TRUE(runUntil(
        [&] { return partial("first.bin") > before || !std::filesystem::exists(saved("first.bin.part")); }));
    EXPECT_THAT(bar.text(), HasSubstr("second.bin"));
    EXPECT_EQ(bar.buttons(), (std::vector { DownloadBar::Button::Save, DownloadBar::Button::Cancel }));

    // Stop stops the download it shows, and only that one.
    bar.press(DownloadBar::Button::Save);
    // Waits until the bar shows the second download saving, with bytes on disk, so that Stop
    // targets it.
    ASSERT_TRUE(runUntil([&] {
        return bar.text().find("Saving \u201csecond.bin\u201d") != std::string::npos
            && partial("second.bin") > 0;
    })) << bar.text();
    bar.press(DownloadBar::Button::Stop);
    ASSERT_TRUE(waitForDownload(Kind::Stopped));
    EXPECT_TRUE(runUntil([&] {
        return !std::filesystem::exists(saved("second.bin"))
            && !std::filesystem::exists(saved(".second.bin.part.wkdownload"));
    }));
    // The first download still finishes, only one Stopped event occurs overall, and the bar then
    // reports the first file saved.
    ASSERT_TRUE(waitForDownload(Kind::Finished)) << "the first download was stopped too";
    EXPECT_TRUE(test::TempDir::read(saved("first.bin")) == first);
    EXPECT_EQ(std::count(downloadEvents.begin(), downloadEvents.end(), Kind::Stopped), 1);
    EXPECT_TRUE(runUntil([&] {
        return bar.text().find("\u201cfirst.bin\u201d was saved") != std::string::npos;
    })) << bar.text();
    server.release("/second.bin");
}

TEST_F(WebViewTest, ASecondDownloadOfTheSameAddressIsRefusedAndTheBarSaysSo)
{
    const std::string body = binaryBody(64 * 1024);
    server.route("/setup.exe", HttpRoute { .contentType = "application/octet-stream", .body = body });
    DownloadBar& bar = *view->downloadBar();
    view->load(server.url("/setup.exe"));
    ASSERT_TRUE(waitForQuestion(DownloadBar::Button::Save));
    const std::string question = bar.text();

    // Loading the same address while the first download still waits for Save starts a second
    // download, which is cancelled at once. The server still sees two requests, but only one
    // download runs.
    view->load(server.url("/setup.exe"));
    ASSERT_TRUE(waitForDownload(Kind::Cancelled));
    EXPECT_EQ(downloadEvents, (std::vector<Kind> { Kind::Started, Kind::Started, Kind::Cancelled }));
    EXPECT_EQ(server.requests("/setup.exe"), 2);
    EXPECT_EQ(view->downloads().running(), 1U);
    // The first download's question stays, with a word about the second.
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.text(), question);
    EXPECT_EQ(bar.buttons(), (std::vector { DownloadBar::Button::Save, DownloadBar::Button::Cancel }));
    // The refusal shows as a note under the unchanged question, and the note clears once the first
    // download finishes.
    EXPECT_THAT(bar.note(), HasSubstr("\u201csetup.exe\u201d from the same address is already under way"));

    bar.press(DownloadBar::Button::Save);
    ASSERT_TRUE(waitForDownload(Kind::Finished));
    EXPECT_TRUE(test::TempDir::read(saved("setup.exe")) == body);
    EXPECT_EQ(bar.note(), "");
    EXPECT_EQ(view->downloads().running(), 0U);
}

TEST_F(WebViewTest, OutlivesTheWindowItWasShownIn)
{
    // Windows close before their browser objects let go of the view.
    server.route("/p", htmlPage("P", "p"));
    ASSERT_TRUE(load("/p"));
    int complaints = 0;
    // A lambda without captures converts to a GLogFunc, and the user-data pointer carries the
    // counter.
    auto count
        = [](const gchar*, GLogLevelFlags, const gchar*, gpointer counter) { ++*static_cast<int*>(counter); };
    auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
    // Handlers for GLib-GObject, Gtk and the default domain count criticals and warnings while the
    // window goes first and the view follows.
    guint gobject = g_log_set_handler("GLib-GObject", levels, count, &complaints);
    guint gtk = g_log_set_handler("Gtk", levels, count, &complaints);
    guint plain = g_log_set_handler(nullptr, levels, count, &complaints);
    gtk_widget_destroy(std::exchange(window, nullptr));
    // The bar is used after its window is gone, as it would be by a download that ends late.
    view->downloadBar()->showFailed("late.bin", "a download ending after the window");
    view.reset();
    // The handlers are removed before the check so that later tests log normally.
    g_log_remove_handler("GLib-GObject", gobject);
    g_log_remove_handler("Gtk", gtk);
    g_log_remove_handler(nullptr, plain);
    EXPECT_EQ(complaints, 0);
}

// Once loaded, the page tells the server it goes into its endless script,
// and from then on its web process answers nothing.
const std::string loopingPage = htmlPage("Looping",
    "<script>onload = () => setTimeout(() => { const r = new XMLHttpRequest(); "
    "r.open('GET', '/looping', false); r.send(); for (;;) { } })</script>");

TEST_F(WebViewTest, APageThatNeverAnswersIsEndedFromTheBarAndTheCallGoesOnInAFreshProcess)
{
    server.route("/loop", loopingPage);
    server.route("/looping", "");
    server.route("/next", htmlPage("Next", "n"));
    UnresponsivePageBar& bar = view->unresponsivePageBar();
    // Loads /loop and then waits for the page's request to /looping, which is sent just before its
    // script enters the endless loop.
    auto showLooping = [&] {
        const int before = server.requests("/looping");
        return load("/loop") && runUntil([&] { return server.requests("/looping") > before; });
    };

    // The engine notices as the load waits on the page: the bar asks, and
    // waiting leaves the load pending.
    ASSERT_TRUE(showLooping());
    // A looping page alone raises no bar; the bar appears once a load has to wait on the page.
    EXPECT_FALSE(bar.shown());
    view->load(server.url("/next"));
    ASSERT_TRUE(runUntil([&] { return bar.shown(); }));
    EXPECT_THAT(bar.text(), HasSubstr("\u201cLooping\u201d is not responding"));
    bar.press(UnresponsivePageBar::Answer::Wait);
    EXPECT_FALSE(bar.shown());
    EXPECT_TRUE(view->loading());

    // A stop asks at once; the page ended, nothing waits any more and no
    // load follows: the next one is the first to reach the server.
    view->stop();
    // stop shows the bar at once, with no wait on the main loop.
    ASSERT_TRUE(bar.shown());
    // EndPage ends the page's process and drops the pending /next load, so the load that follows
    // is the first /next request the server sees.
    bar.press(UnresponsivePageBar::Answer::EndPage);
    EXPECT_FALSE(bar.shown());
    EXPECT_FALSE(view->loading());
    ASSERT_TRUE(load("/next"));
    EXPECT_EQ(server.requests("/next"), 1);
    EXPECT_TRUE(runUntil([&] { return view->title() == "Next"; })) << view->title();

    // Each call that waits on such a page, ended from the bar, is made again
    // in a fresh process.
    struct Case {
        const char* call;
        std::function<void()> make;
        const char* arrives;
        const char* title;
    };
    // While the page blocks, none of these calls reaches the server. After EndPage each one is
    // made exactly once in a fresh process: back returns to /next, load fetches /next, and reload
    // fetches /loop again.
    const Case cases[] = {
        { "back", [&] { view->goBack(); }, "/next", "Next" },
        { "load", [&] { view->load(server.url("/next")); }, "/next", "Next" },
        { "reload", [&] { view->reload(); }, "/loop", "Looping" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(showLooping());
        const int before = server.requests(c.arrives);
        c.make();
        ASSERT_TRUE(runUntil([&] { return bar.shown(); }));
        // No request has been made yet, because the call waits on the hung page.
        EXPECT_EQ(server.requests(c.arrives), before);
        bar.press(UnresponsivePageBar::Answer::EndPage);
        EXPECT_TRUE(runUntil([&] { return view->title() == c.title && !view->loading(); })) << view->title();
        EXPECT_EQ(server.requests(c.arrives), before + 1);
        EXPECT_FALSE(bar.shown());
    }
}

TEST_F(WebViewTest, ThePageAnsweringAgainTakesTheBarAwayAndTheLoadGoesOn)
{
    // The page's script waits for the server's answer, which the test holds.
    server.route("/stuck",
        htmlPage("Stuck",
            "<script>onload = () => setTimeout(() => { const r = new XMLHttpRequest(); "
            "r.open('GET', '/held', false); r.send(); })</script>"));
    // Held, so the page's synchronous request blocks its script until the test releases it.
    server.route("/held", HttpRoute { .body = "", .held = true });
    server.route("/next", htmlPage("Next", "n"));
    UnresponsivePageBar& bar = view->unresponsivePageBar();
    ASSERT_TRUE(load("/stuck"));
    ASSERT_TRUE(runUntil([&] { return server.requests("/held") == 1; }));

    view->load(server.url("/next"));
    ASSERT_TRUE(runUntil([&] { return bar.shown(); }));
    // The bar is up and /next has not been requested while the page's script waits.
    EXPECT_EQ(server.requests("/next"), 0);
    // Once the answer is released the page responds again, the bar goes away by itself, and the
    // held load of /next finishes.
    server.release("/held");
    ASSERT_TRUE(runUntil([&] { return !bar.shown(); }));
    EXPECT_TRUE(runUntil([&] { return view->title() == "Next" && !view->loading(); })) << view->title();
    EXPECT_EQ(server.requests("/next"), 1);
}

} // namespace
} // namespace tvrn2
