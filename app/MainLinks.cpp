/*
 * Narrows the hyperlink manager's launching for the main window. A press whose last key code,
 * without modifiers, is not the left mouse button launches nothing. The browser-link control's URL
 * goes to the loader, and every other control falls back to the base class with no length limit.
 */
#include "app/MainLinks.h"

#include "platform/KeyCode.h"
#include "platform/Window.h"

namespace tvrn2 {

MainLinks::MainLinks(Window& window, int browserLink, Loader load, const LinkDesktop& desktop)
    : HyperlinkManager(window, desktop)
    , m_browserLink(browserLink)
    , m_load(std::move(load))
{ }

void MainLinks::RunURL(int control, int maxLength)
{
    // A button pressed from the keyboard launches nothing.
    if (KeyCode::withoutModifiers(window().lastKeyCode()) != KeyCode::MouseLeft)
        return;
    if (control == m_browserLink) {
        // A window built without a loader drops the browser link's click.
        if (m_load)
            m_load(URLToRun.clipped());
        return;
    }
    HyperlinkManager::RunURL(control, -1);
}

void MainLinks::openEmailAddress(const std::string& address)
{
    URLToRun = address;
    HyperlinkManager::RunURL(0, -1);
}

std::string MainLinks::GetListURL(int, int)
{
    return {};
}

} // namespace tvrn2
