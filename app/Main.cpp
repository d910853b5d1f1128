/*
 * Runs the program's one window on the GTK back end, then reports on the console what became of
 * any window picture the run asked for. The one-argument form runs with a default MainRun. The
 * two-argument form ends the program at once when there is no display, and builds the screen
 * before the window. It routes the session manager's question to the window only while the window
 * lives, and reads the snapshot's outcome only after Execute returns.
 */
#include "app/Main.h"

#include "app/LoadedPageSnapshot.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "platform/Halt.h"
#include "platform/gtk/GtkBackend.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace tvrn2 {

void Main(Program& program)
{
    MainRun run;
    Main(program, run);
}

void Main(Program& program, MainRun& run)
{
    if (!GtkBackend::available()) {
        // Without a screen there is no window to run: end the way a failure
        // does, with the desktop's settings put back.
        std::fputs("tvrn2: no display to show the window on\n", stderr);
        haltProgram(1);
    }
    // Declared before the window, the back end is destroyed after it.
    GtkBackend screen;
    MainWindow window(program.GlobalErrors, program.Registry, program.CSFILEPATH);
    // The window answers the session's question while it lives.
    struct SessionQuestion {
        Program& program;
        // Declared after the window, this guard is destroyed before it, so the lambda that holds
        // the window by reference is cleared while the window still exists, whether Main returns
        // or throws.
        ~SessionQuestion() { program.sessionQuery = nullptr; }
    } question { program };
    program.sessionQuery
        = [&window](SessionManagerClient::Asking asking, SessionManagerClient::Answer answer) {
              window.sessionEnding(asking, std::move(answer));
          };
    std::optional<LoadedPageSnapshot> snapshot;
    // An empty screenshot path asks for no picture: the snapshot stays empty, and Main returns
    // straight after Execute with nothing printed.
    if (!run.screenshot.empty())
        snapshot.emplace(window, run.screenshot);
    window.Execute();
    if (!snapshot)
        return;
    const std::string file = run.screenshot.string();
    // Only the two saved outcomes set screenshotSaved; Failed and Waiting are reported on stderr.
    switch (snapshot->outcome()) {
    case LoadedPageSnapshot::Outcome::Saved:
        std::printf("tvrn2: window picture saved to %s\n", file.c_str());
        run.screenshotSaved = true;
        break;
    case LoadedPageSnapshot::Outcome::SavedBeforeLoad:
        std::printf("tvrn2: window picture saved to %s (the page was still loading)\n", file.c_str());
        run.screenshotSaved = true;
        break;
    case LoadedPageSnapshot::Outcome::Failed:
        std::fprintf(stderr, "tvrn2: cannot save the window picture %s: %s\n", file.c_str(),
            snapshot->error().c_str());
        break;
    case LoadedPageSnapshot::Outcome::Waiting:
        std::fprintf(stderr, "tvrn2: the window closed before its picture was taken\n");
        break;
    }
    std::fflush(stdout);
}

} // namespace tvrn2
