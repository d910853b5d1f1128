#include "platform/DesktopHandOff.h"

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/UriScheme.h"

#include <glib.h>

namespace tvrn2 {
namespace {

// A box shows no more of an address than this: a page may make its
// addresses as long as it likes.
constexpr std::size_t shownAddressBytes = 300;

// The address as a box shows it: cut on a character's start, and with no
// "|", which would break the box's line where the page chose.
std::string shownAddress(std::string_view uri)
{
    std::string shown(uri);
    if (shown.size() > shownAddressBytes) {
        std::size_t end = shownAddressBytes;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80)
            --end;
        shown.resize(end);
        shown += "...";
    }
    std::string result;
    for (char c : shown)
        result += c == '|' ? std::string("%7C") : std::string(1, c);
    return result;
}

void showWarning(std::string caption, std::string text, const std::string& uri)
{
    BoxRequest box;
    box.text = std::move(text) + "|" + shownAddress(uri);
    box.caption = std::move(caption);
    box.icon = BoxIcon::Exclamation;
    messageBoxes().show(box);
}

} // namespace

struct DesktopHandOff::State {
    // A question or box is waiting for the loop or on the screen.
    bool busy { false };
};

DesktopHandOff::DesktopHandOff()
    : m_state(std::make_shared<State>())
{ }

DesktopHandOff::~DesktopHandOff() = default;

DesktopHandOff::Reach DesktopHandOff::reach(std::string_view uri)
{
    const std::string scheme = uriScheme(uri);
    if (scheme == "http" || scheme == "https")
        return Reach::WebBrowser;
    if (scheme == "mailto")
        return Reach::Mail;
    // A file of this computer, a script of the page, the page's own
    // content, or something only the engine knows: none is anything for
    // another program to open on the page's word.
    if (scheme.empty() || scheme == "file" || scheme == "javascript" || scheme == "data" || scheme == "about"
        || scheme == "blob")
        return Reach::Never;
    return Reach::Ask;
}

bool DesktopHandOff::reachable(std::string_view uri)
{
    return reach(uri) != Reach::Never && hasDefaultApplication(uri);
}

bool DesktopHandOff::later(std::function<void()> show)
{
    if (m_state->busy)
        return false;
    m_state->busy = true;
    struct Waiting {
        std::weak_ptr<State> state;
        std::function<void()> show;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
            auto state = waiting->state.lock();
            if (!state)
                return G_SOURCE_REMOVE;
            waiting->show();
            state->busy = false;
            return G_SOURCE_REMOVE;
        },
        new Waiting { m_state, std::move(show) }, nullptr);
    return true;
}

void DesktopHandOff::openNewWindow(const std::string& uri)
{
    switch (reach(uri)) {
    case Reach::Never:
        outputDebugString("A page's new window of an address that stays inside: " + shownAddress(uri));
        return;
    case Reach::WebBrowser:
        if (shellOpen(uri) != ShellResult::Opened) {
            later([uri] {
                showWarning("New Window",
                    "The page opens a new window, and no web browser of this desktop could show it:", uri);
            });
        }
        return;
    case Reach::Mail:
        takeNavigation(uri);
        return;
    case Reach::Ask:
        if (!takeNavigation(uri)) {
            later([uri] {
                showWarning("New Window",
                    "The page opens a new window, and no program of this desktop opens its address:", uri);
            });
        }
        return;
    }
}

bool DesktopHandOff::takeNavigation(const std::string& uri, Origin origin)
{
    Reach kind = reach(uri);
    if (kind == Reach::Mail && origin == Origin::Page)
        kind = Reach::Ask;
    switch (kind) {
    case Reach::WebBrowser:
    case Reach::Never:
        return false;
    case Reach::Mail:
        if (shellOpen(uri) != ShellResult::Opened) {
            later([uri] {
                showWarning("E-Mail", "No e-mail program of this desktop could take the address:", uri);
            });
        }
        return true;
    case Reach::Ask:
        break;
    }
    const std::string program = defaultApplicationName(uri);
    if (program.empty())
        return false;
    const std::string asking
        = origin == Origin::Host ? "This address opens with " : "The page asks to open this address with ";
    if (!later([uri, program, asking] {
            BoxRequest question;
            question.text = asking + program + ":|" + shownAddress(uri) + "|Open it?";
            question.caption = "Open Address";
            question.icon = BoxIcon::Question;
            question.buttons = Button::Yes | Button::No;
            question.defaultButton = Button::No;
            if (messageBoxes().show(question) == Button::Yes)
                shellOpen(uri);
        }))
        outputDebugString("A page's address dropped while another waits for an answer: " + shownAddress(uri));
    return true;
}

} // namespace tvrn2
