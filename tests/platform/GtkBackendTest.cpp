#include "platform/gtk/GtkBackend.h"

#include "platform/webkit/WebView.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>

namespace tvrn2 {
namespace {

// The libraries of GL drivers mapped into this process: glvnd's vendor
// libraries and Mesa's drivers with their compiler. The dispatch libraries
// (libEGL.so.1, libGLX.so.0) are linked in and say nothing.
std::vector<std::string> glDriversMapped()
{
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        std::string file = line.substr(slash);
        bool driver = file.find("/libGLX_") != std::string::npos || file.find("/libEGL_") != std::string::npos
            || file.find("_dri.so") != std::string::npos || file.find("/libLLVM") != std::string::npos;
        if (driver && (found.empty() || found.back() != file))
            found.push_back(file);
    }
    return found;
}

// The window and its web view paint in software; opening the display and
// starting the engine's first web process must not load a GL driver into
// the program only to ask what the GPU could do.
TEST(GtkBackendTest, ShowingAPageLoadsNoGlDriverIntoTheProgram)
{
    TVRN2_NEED_DISPLAY(GtkBackend::available());
    GtkBackend backend;
    test::HttpTestServer server;
    server.route("/", test::htmlPage("Home", "<h1>Home</h1><p>Some text.</p>"));

    WebViewOptions options;
    options.dataStore = DataStore::Ephemeral;
    auto view = std::make_unique<WebView>(std::move(options));
    std::string finished;
    view->onLoadChanged.add([&](LoadStage stage, const std::string& uri) {
        if (stage == LoadStage::Finished)
            finished = uri;
    });
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), view->widget());
    gtk_widget_show_all(window);

    view->load(server.url("/"));
    EXPECT_TRUE(test::runUntil([&] { return finished == server.url("/"); })) << finished;
    EXPECT_TRUE(test::runUntil([&] { return view->title() == "Home"; })) << view->title();

    auto drivers = glDriversMapped();
    EXPECT_TRUE(drivers.empty()) << drivers.size() << " GL driver libraries, the first " << drivers.front();
    view.reset();
    gtk_widget_destroy(window);
}

} // namespace
} // namespace tvrn2
