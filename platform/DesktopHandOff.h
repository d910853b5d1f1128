#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tvrn2 {

// Where an address that comes from a page may go outside the page's view.
// http and https go to the desktop's web browser and mailto to its e-mail
// program. Any other scheme goes to its program only once the user has said
// Yes to a question that names the program; No is the default. file,
// javascript and data addresses never leave, nor do those that name
// something inside the engine (about, blob).
//
// Questions and boxes wait for the main loop, so that the engine has its
// answer first, and come one at a time: whatever a page asks for while one
// is waiting or shown is dropped.
class DesktopHandOff {
public:
    enum class Reach { WebBrowser, Mail, Ask, Never };
    static Reach reach(std::string_view uri);
    // Whether a new window of `uri` would reach a program of the desktop.
    static bool reachable(std::string_view uri);

    DesktopHandOff();
    ~DesktopHandOff();
    DesktopHandOff(const DesktopHandOff&) = delete;
    DesktopHandOff& operator=(const DesktopHandOff&) = delete;

    // A new window the page opens; the view has no other window to show it in.
    void openNewWindow(const std::string& uri);
    // A navigation of the view: the page's own, one the user started in
    // the page (a click), or one its host asked for. True when the address
    // was taken out of the view (to the desktop, or to a question); false
    // when the view goes on with it: addresses it shows itself, and
    // addresses no program opens, which end on the view's error page. A
    // page's e-mail address that no user started (a frame's, a script's on
    // its own) is asked about like any other scheme.
    enum class Origin { Page, PageForUser, Host };
    bool takeNavigation(const std::string& uri, Origin origin = Origin::PageForUser);

private:
    struct State;
    // Runs `show` from the main loop unless something is already waiting or
    // shown; true when it was queued.
    bool later(std::function<void()> show);
    std::shared_ptr<State> m_state;
};

} // namespace tvrn2
