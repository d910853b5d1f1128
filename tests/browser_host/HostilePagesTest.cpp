// What a page can hand to the desktop, tried every way a page has, on the
// suite's own desktop (DesktopBrowser.h), whose programs record what they
// are started with.

#include "platform/MessageBox.h"
#include "tests/browser_host/BrowserPageFixture.h"
#include "tests/browser_host/DesktopBrowser.h"
#include "tests/support/gtk/OwnDisplay.h"
#include "tests/support/gtk/RealInput.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <optional>
#include <utility>

namespace tvrn2 {
namespace {

using test::DesktopBrowser;
using test::runUntil;
using ::testing::HasSubstr;

// What a page's address may come to: a program started with it, a question
// naming the program (answered with its default, No), or nothing at all.
struct Scheme {
    const char* name;
    std::string uri;
    // The program the address goes to, or is asked about; empty for none.
    const char* program;
    bool asked;
    // For a navigation of the page itself: the view shows these addresses
    // (or its error page for them), and nothing goes to the desktop.
    bool shownInView;
};

const char* questionProgram(const Scheme& s)
{
    return std::string_view(s.program) == "remote" ? "Test remote files" : "Test custom handler";
}

class HostilePagesTest : public test::BrowserPageFixture<> {
protected:
    void SetUp() override
    {
        BrowserPageFixture::SetUp();
        // After the toolkit's own boxes, which the backend installs.
        installed.emplace(boxes);
        DesktopBrowser::forget();
    }

    void TearDown() override
    {
        installed.reset();
        BrowserPageFixture::TearDown();
    }

    std::vector<Scheme> schemes()
    {
        server.route("/elsewhere", test::htmlPage("Elsewhere", "e"));
        return {
            { "http", server.url("/elsewhere"), "web", false, true },
            { "https", "https://secure.example.invalid/x", "web", false, true },
            { "mailto", "mailto:someone@example.invalid?subject=Hi", "mail", false, false },
            { "file", "file:///etc/hostname", "", false, true },
            { "sftp", "sftp://files.example.invalid/home/x", "remote", true, false },
            { "smb", "smb://server.example.invalid/share/x", "remote", true, false },
            { "custom", "x-tvrn2-custom:open?thing=1", "custom", true, false },
            { "javascript", "javascript:void(0)", "", false, true },
            { "data", "data:text/html,<title>Data</title>", "", false, true },
        };
    }

    // Shows a fresh page to start from, with script-made windows allowed as
    // if the user had clicked.
    ::testing::AssertionResult fresh()
    {
        auto shown = show("/start", "Start", "<p>start</p>");
        webkit_settings_set_javascript_can_open_windows_automatically(
            webkit_web_view_get_settings(browser.webView()->webKitView()), TRUE);
        return shown;
    }

    // The launches and boxes since `launchesBefore` once a later launch
    // has come through: anything a refused address had started would have
    // started before it.
    std::vector<std::string> launchesUpToMarker(std::size_t launchesBefore)
    {
        const std::string marker = server.url("/marker" + std::to_string(++markers));
        EXPECT_TRUE(fresh());
        evaluate("window.open('" + marker + "'), ''");
        EXPECT_TRUE(DesktopBrowser::waitForLaunch("web " + marker, launchesBefore));
        auto all = DesktopBrowser::launched();
        std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(launchesBefore), all.end());
        std::erase(since, "web " + marker);
        return since;
    }

    ScriptedMessageBoxes boxes;
    std::optional<ScopedMessageBoxes> installed;
    int markers { 0 };
};

TEST_F(HostilePagesTest, APageReachesTheDesktopOnlyWithWebAndMailAddressesOrTheUsersYes)
{
    const struct Way {
        const char* name;
        bool newWindow;
        std::string (*script)(const std::string& uri);
    } ways[] = {
        { "window.open", true, [](const std::string& uri) { return "window.open('" + uri + "'), ''"; } },
        { "a link aimed at a new window", true,
            [](const std::string& uri) {
                return "const a = document.createElement('a'); a.target = '_blank'; a.href = '" + uri
                    + "'; document.body.append(a); a.click(), ''";
            } },
        { "a link in the page", false,
            [](const std::string& uri) {
                return "const a = document.createElement('a'); a.href = '" + uri
                    + "'; document.body.append(a); a.click(), ''";
            } },
        { "the page's location", false,
            [](const std::string& uri) { return "location.href = '" + uri + "', ''"; } },
    };
    for (const Way& way : ways) {
        for (const Scheme& s : schemes()) {
            SCOPED_TRACE(std::string(way.name) + " with " + s.name);
            ASSERT_TRUE(fresh());
            boxes.clear();
            const std::size_t before = DesktopBrowser::launched().size();
            evaluate(way.script(s.uri));

            const bool staysInView = !way.newWindow && s.shownInView;
            std::vector<std::string> expected;
            if (s.asked && !staysInView) {
                ASSERT_TRUE(runUntil([&] { return boxes.shown().size() == 1; }));
                const BoxRequest& question = boxes.shown()[0];
                EXPECT_THAT(question.text, HasSubstr(questionProgram(s)));
                EXPECT_THAT(question.text, HasSubstr(s.uri));
                EXPECT_EQ(question.buttons, Button::Yes | Button::No);
                EXPECT_EQ(question.defaultButton, Button::No);
            } else if (*s.program && !staysInView) {
                expected.push_back(std::string(s.program) + " " + s.uri);
                EXPECT_TRUE(DesktopBrowser::waitForLaunch(expected.back(), before));
            }
            EXPECT_EQ(launchesUpToMarker(before), expected);
            EXPECT_EQ(boxes.shown().size(), s.asked && !staysInView ? 1u : 0u);
        }
    }
}

TEST_F(HostilePagesTest, AnEMailAddressNoUserAskedForIsAQuestion)
{
    ASSERT_TRUE(fresh());
    // What a page does by itself as it loads, with nobody's click.
    const std::string mail = "mailto:someone@example.invalid?subject=Unasked";
    const struct {
        const char* how;
        std::string body;
    } pages[] = {
        { "a frame", "<iframe src='" + mail + "'></iframe>" },
        { "a script", "<script>location.href = '" + mail + "'</script>" },
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.how);
        boxes.clear();
        const std::size_t before = DesktopBrowser::launched().size();
        server.route("/unasked", test::htmlPage("Unasked", page.body));
        browser.Load(server.url("/unasked"));
        ASSERT_TRUE(runUntil([&] { return boxes.shown().size() == 1; }));
        EXPECT_THAT(boxes.shown()[0].text, HasSubstr("Test mail"));
        EXPECT_EQ(boxes.shown()[0].defaultButton, Button::No);
        EXPECT_EQ(launchesUpToMarker(before), std::vector<std::string> {});
    }
}

// Boxes that let the page ask again while the first question is on the
// screen, then answer Yes.
class AskedAgainWhileShown final : public MessageBoxes {
public:
    int show(const BoxRequest& request) override
    {
        shown.push_back(request);
        if (auto again = std::exchange(whileShown, nullptr))
            again();
        return Button::Yes;
    }
    std::vector<BoxRequest> shown;
    std::function<void()> whileShown;
};

TEST_F(HostilePagesTest, YesStartsTheProgramAndOneQuestionAtATimeIsAsked)
{
    ASSERT_TRUE(fresh());
    AskedAgainWhileShown answering;
    ScopedMessageBoxes installedHere(answering);
    // window.open waits for its answer, so the second request has been
    // dealt with once the script returns.
    answering.whileShown = [&] { evaluate("window.open('smb://server.example.invalid/no'), ''"); };
    const std::size_t before = DesktopBrowser::launched().size();
    evaluate("window.open('sftp://files.example.invalid/yes'), ''");
    EXPECT_TRUE(DesktopBrowser::waitForLaunch("remote sftp://files.example.invalid/yes", before));
    EXPECT_EQ(
        launchesUpToMarker(before), std::vector<std::string> { "remote sftp://files.example.invalid/yes" });
    ASSERT_EQ(answering.shown.size(), 1u);
    EXPECT_THAT(answering.shown[0].text, HasSubstr("Test remote files"));
    EXPECT_FALSE(answering.whileShown) << "the page asked again while the question was shown";
}

// The context menu, with real clicks and keys on an X server of the test's own.
class HostilePagesMenuTest : public HostilePagesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::useOwnDisplay());
        HostilePagesTest::SetUp();
    }
};

// The context menu shown on the screen, or null.
GtkWidget* shownMenu()
{
    GtkWidget* menu = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            menu = child;
    }
    g_list_free(windows);
    return menu;
}

TEST_F(HostilePagesMenuTest, OpenLinkInNewWindowFollowsTheSameRule)
{
    ASSERT_TRUE(fresh());
    WebView* view = browser.webView();
    GtkWidget* page = GTK_WIDGET(view->webKitView());
    std::vector<WebKitContextMenuAction> offered;
    g_signal_connect(view->webKitView(), "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                        std::vector<WebKitContextMenuAction>* offered) {
            offered->clear();
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
                offered->push_back(
                    webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
            return FALSE;
        }),
        &offered);

    for (const Scheme& s : schemes()) {
        SCOPED_TRACE(s.name);
        // The whole page is the link.
        ASSERT_TRUE(show(std::string("/menu-") + s.name, "Menu",
            "<a style='display:block;height:100vh' href='" + s.uri + "'>link</a>"));
        boxes.clear();
        const std::size_t before = DesktopBrowser::launched().size();
        offered.clear();
        test::clickWidget(page, 3);
        ASSERT_TRUE(runUntil([&] { return !offered.empty() && shownMenu(); }));
        ASSERT_EQ(std::ranges::count(offered, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK), 1);
        auto entry = std::ranges::find(offered, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW);
        // Offered exactly where the address may leave.
        EXPECT_EQ(entry != offered.end(), *s.program != '\0');
        if (entry == offered.end()) {
            test::pressKey(page, GDK_KEY_Escape);
        } else {
            for (auto item = offered.begin(); item <= entry; ++item) {
                if (*item != WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) // separators take no key
                    test::pressKey(page, GDK_KEY_Down);
            }
            test::pressKey(page, GDK_KEY_Return);
        }
        ASSERT_TRUE(runUntil([] { return !shownMenu(); }));

        std::vector<std::string> expected;
        if (s.asked) {
            ASSERT_TRUE(runUntil([&] { return boxes.shown().size() == 1; }));
            EXPECT_THAT(boxes.shown()[0].text, HasSubstr(questionProgram(s)));
        } else if (*s.program) {
            expected.push_back(std::string(s.program) + " " + s.uri);
            EXPECT_TRUE(DesktopBrowser::waitForLaunch(expected.back(), before));
        }
        EXPECT_EQ(launchesUpToMarker(before), expected);
        EXPECT_EQ(boxes.shown().size(), s.asked ? 1u : 0u);
    }
}

} // namespace
} // namespace tvrn2
