#include "platform/gtk/GtkBackend.h"

#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/GLibEventLoop.h"
#include "platform/GObjectPtr.h"
#include "platform/HistoryListView.h"
#include "platform/MessageBox.h"
#include "platform/ProgramEndRequests.h"
#include "platform/ProgramEnvironment.h"
#include "platform/WaitCursor.h"
#include "platform/Window.h"
#include "platform/WindowView.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkHistoryListView.h"
#include "platform/gtk/GtkMessageBoxes.h"
#include "platform/gtk/GtkWindowView.h"

#include <cstdio>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <cstring>
#include <gdk/gdkwayland.h>
#include <poll.h>
#include <thread>
#endif

namespace tvrn2 {
namespace {
class GtkViewFactory final : public WindowViewFactory {
public:
    std::unique_ptr<WindowView> createView(Window& window) override
    {
        return std::make_unique<GtkWindowView>(window);
    }
};

// What every way of losing the display comes to: the program writes what its
// close would have written, puts back the desktop settings it changed for its
// run, and ends with exit code 1.
[[noreturn]] void displayConnectionLost()
{
    std::fputs("tvrn2: the connection to the display was lost\n", stderr);
    ProgramEndRequests::displayLost();
}

#ifdef GDK_WINDOWING_X11
// GDK ends the process on the spot when a connection to the X server breaks,
// and it cannot go on with a dead one. Xlib calls this handler first and
// ends the process if it returns, so this is where the program acts.
int onConnectionLost(Display*)
{
    displayConnectionLost();
}
#endif

#ifdef GDK_WINDOWING_WAYLAND
// GDK's Wayland backend, too, ends the process itself (_exit(1)) when its
// connection to the compositor breaks: from its event source on the main
// loop, when flushing requests, reading events or dispatching them fails,
// each time right after it has logged why ("Error reading events from
// display: Broken pipe"). Nothing else runs in between, so that message is
// the program's last chance, and the log writer watches for it. A watch of
// the connection's descriptor comes too late whenever GDK's flush, which
// runs while the loop prepares, is the first to find the connection gone.
//
// The message's text is not relied on: any message of GDK's while the
// compositor has hung up the connection counts, on the thread that runs the
// display. libwayland's own messages come at debug level, some of them under
// its display lock; those are passed over.
struct WaylandConnection {
    int fd { -1 };
    std::thread::id thread;
};
WaylandConnection wayland;

bool fromGdk(const GLogField* fields, gsize count)
{
    for (gsize n = 0; n < count; ++n) {
        if (std::strcmp(fields[n].key, "GLIB_DOMAIN") == 0)
            return fields[n].length < 0 && std::strcmp(static_cast<const char*>(fields[n].value), "Gdk") == 0;
    }
    return false;
}

bool compositorHungUp()
{
    pollfd connection { wayland.fd, POLLIN, 0 };
    return poll(&connection, 1, 0) == 1 && (connection.revents & (POLLHUP | POLLERR));
}

GLogWriterOutput writeLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    const GLogWriterOutput written = g_log_writer_default(level, fields, count, data);
    constexpr int reported
        = G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE;
    if ((level & reported) && std::this_thread::get_id() == wayland.thread && fromGdk(fields, count)
        && compositorHungUp())
        displayConnectionLost();
    return written;
}
#endif

void closeWhenTheDisplayGoes()
{
    GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
    if (display && GDK_IS_X11_DISPLAY(display))
        XSetIOErrorHandler(onConnectionLost);
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (display && GDK_IS_WAYLAND_DISPLAY(display)) {
        wayland.fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
        wayland.thread = std::this_thread::get_id();
        // The one writer of the process; it writes as GLib's default writer does.
        g_log_set_writer_func(writeLog, nullptr, nullptr);
    }
#endif
}

// The first render node of the machine's graphics devices, as the engine
// itself would find it without asking the GL driver; "/dev/null" names none
// when there is no such device.
std::string firstRenderNode()
{
    std::string first;
    std::error_code error;
    // Stepped with an error code: a folder that cannot be read ends the
    // search instead of throwing out of the program's start.
    for (std::filesystem::directory_iterator at("/dev/dri", error), end; !error && at != end;
         at.increment(error)) {
        const auto& path = at->path();
        if (path.filename().string().starts_with("renderD") && (first.empty() || path.string() < first))
            first = path.string();
    }
    return first.empty() ? "/dev/null" : first;
}

// The program draws its window with cairo, and its web view paints in
// software (hardware acceleration is never on; see WebView). Left alone, the
// engine opens EGL when it starts its first web process, to learn whether the
// GPU could share buffers with it and which render node it would use; and GDK
// opens GLX while it opens the display, when no GTK program has used that
// display before. Each loads the system's GL driver into this process for
// nothing: with Mesa about 50 MB resident, a third of the process. A value
// the user has set stands.
void drawWithoutGl()
{
    ProgramEnvironment::set("GDK_GL", "disable");
    ProgramEnvironment::set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    ProgramEnvironment::set("WEBKIT_WEB_RENDER_DEVICE_FILE", firstRenderNode().c_str());
}

void showWaitCursor(bool shown)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    auto cursor = GObjectPtr<GdkCursor>::adopt(shown ? gdk_cursor_new_from_name(display, "wait") : nullptr);
    GHandle<GList, g_list_free> toplevels(gtk_window_list_toplevels());
    for (GList* at = toplevels.get(); at; at = at->next) {
        if (auto* window = gtk_widget_get_window(GTK_WIDGET(at->data)))
            gdk_window_set_cursor(window, cursor.get());
    }
    // The cursor must reach the screen before a long operation blocks the loop.
    gdk_display_flush(display);
}
} // namespace

// The GTK implementations of the platform's global services, each installed
// for the backend's lifetime and what was there before put back as it goes
// (the guards are declared after what they install, so they go first).
struct GtkBackend::InstalledServices {
    GLibEventLoop loop;
    GtkViewFactory factory;
    GtkMessageBoxes boxes;
    GtkDialogs dialogs;
    GtkHistoryListView history;

    ScopedEventLoop installedLoop { loop };
    ScopedWindowViewFactory installedFactory { factory };
    ScopedMessageBoxes installedBoxes { boxes };
    ScopedDialogs installedDialogs { dialogs };
    ScopedHistoryListView installedHistory { history };
    WaitCursor::ScopedListener installedCursor { showWaitCursor };
};

bool GtkBackend::available()
{
    static const bool initialised = [] {
        g_set_prgname("tvrn2");
        drawWithoutGl();
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        closeWhenTheDisplayGoes();
        return true;
    }();
    return initialised;
}

GtkBackend::GtkBackend()
{
    available();
    m_services = std::make_unique<InstalledServices>();
}

GtkBackend::~GtkBackend() = default;

GLibEventLoop& GtkBackend::loop()
{
    return m_services->loop;
}

} // namespace tvrn2
