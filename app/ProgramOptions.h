#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tvrn2 {

// The program's own command-line options, read the way GLib reads options:
// "--help", "--version" and "--screenshot FILE". What is not an option (the
// libraries' debug switches such as "/fedebugmax") is kept, in order, for the
// command line the libraries read their switches from.
class ProgramOptions {
public:
    enum class Action {
        Run,
        ShowHelp,
        ShowVersion,
        Refuse, // an unknown option or a missing value: `error` says which
    };

    // Exit codes for the actions that end the program before it starts.
    static constexpr int helpExitCode = 0;
    static constexpr int refusedExitCode = 2;

    static ProgramOptions parse(int argc, const char* const* argv);

    Action action { Action::Run };
    std::filesystem::path screenshot;
    // argv[0] and every argument that is not one of the options above.
    std::vector<std::string> rest;
    std::string error;
    // The text --help prints: every option and every debug switch.
    std::string help;

    static std::string versionText();
};

} // namespace tvrn2
