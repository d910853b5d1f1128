#include "app/Main.h"

#include "app/Program.h"
#include "app/ProgramOptions.h"
#include "diagnostics/Diagnostics.h"
#include "platform/DebugOutput.h"
#include "platform/SingleInstance.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    auto options = tvrn2::ProgramOptions::parse(argc, argv);
    switch (options.action) {
    case tvrn2::ProgramOptions::Action::Run:
        break;
    case tvrn2::ProgramOptions::Action::ShowHelp:
        std::fputs(options.help.c_str(), stdout);
        return tvrn2::ProgramOptions::helpExitCode;
    case tvrn2::ProgramOptions::Action::ShowVersion:
        std::puts(tvrn2::ProgramOptions::versionText().c_str());
        return tvrn2::ProgramOptions::helpExitCode;
    case tvrn2::ProgramOptions::Action::Refuse:
        std::fprintf(stderr, "tvrn2: %s\nTry \"tvrn2 --help\" for the options.\n", options.error.c_str());
        return tvrn2::ProgramOptions::refusedExitCode;
    }
    tvrn2::MainRun run;
    run.screenshot = options.screenshot;
    // The libraries read their switches from what is left.
    std::vector<const char*> arguments;
    for (const std::string& word : options.rest)
        arguments.push_back(word.c_str());
    tvrn2::setCommandLine(static_cast<int>(arguments.size()), arguments.data());
    tvrn2::startDebugOutput();

    // A second start in the same session brings the running window forward
    // and leaves everything else, the desktop's drag option above all, to
    // the copy that runs.
    tvrn2::SingleInstance instance(TVRN2_APP_ID);
    if (instance.role() == tvrn2::SingleInstance::Role::Second) {
        if (!run.screenshot.empty()) {
            std::fputs("tvrn2: the program already runs in this session; no picture was taken\n", stderr);
            return 1;
        }
        return 0;
    }
    instance.onAnotherStart = [] {
        tvrn2::Window* window = tvrn2::Window::current();
        if (!window || !window->isOpen())
            return;
        tvrn2::outputDebugString("tvrn2: another start brought the window forward");
        window->present();
    };
    tvrn2::startDiagnostics();
    int exitCode = 0;
    try {
        exitCode = tvrn2::Program([&run](tvrn2::Program& program) { tvrn2::Main(program, run); }).run();
    } catch (...) {
        // Caught only so that the stack unwinds and the program's objects put
        // the desktop back as they found it; the exception then goes on to
        // the diagnostics' report of uncaught exceptions.
        throw;
    }
    tvrn2::stopDiagnostics();
    if (exitCode == 0 && !run.screenshot.empty() && !run.screenshotSaved)
        exitCode = 1;
    return exitCode;
}
