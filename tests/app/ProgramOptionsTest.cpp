/*
 * Checks the command line: the program's own options are taken out, the slash switches meant for
 * the libraries pass on unchanged and in order, and unknown options are refused. Then it runs the
 * built program as a child, first with no display for help, version and refusals, then on a
 * virtual X display with a private session bus and a local HTTP proxy to see a second start hand
 * over to the first.
 */
#include "app/ProgramOptions.h"

#include "app/MainSettings.h"
#include "platform/SystemParameters.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PollWait.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/gtk/ProgramWindows.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tvrn2 {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// rest is what is passed on, starting with argv[0]; error is read only when the action is Refuse.
struct ParseCase {
    std::vector<const char*> argv;
    ProgramOptions::Action action;
    std::string screenshot;
    std::vector<std::string> rest;
    std::string error; // part of the refusal's text
};

TEST(ProgramOptionsTest, OptionsAreTakenAndTheLibrariesSwitchesKeptInOrder)
{
    using Action = ProgramOptions::Action;
    // A screenshot file may follow as the next word or after '='; without one it is refused. '-h'
    // after a switch still shows help and keeps the switch. A word after '--' is still checked, so
    // '--bogus' there is refused too.
    const ParseCase cases[] = {
        { { "tvrn2" }, Action::Run, "", { "tvrn2" }, "" },
        { { "tvrn2", "/fedebugmax", "/LVDebug", "/XPCheck" }, Action::Run, "",
            { "tvrn2", "/fedebugmax", "/LVDebug", "/XPCheck" }, "" },
        { { "tvrn2", "/fedebugmin", "--screenshot", "a.png", "/LVdbg" }, Action::Run, "a.png",
            { "tvrn2", "/fedebugmin", "/LVdbg" }, "" },
        { { "tvrn2", "--screenshot=b c.png" }, Action::Run, "b c.png", { "tvrn2" }, "" },
        { { "tvrn2", "--help" }, Action::ShowHelp, "", { "tvrn2" }, "" },
        { { "tvrn2", "/fedebugmax", "-h" }, Action::ShowHelp, "", { "tvrn2", "/fedebugmax" }, "" },
        { { "tvrn2", "--version" }, Action::ShowVersion, "", { "tvrn2" }, "" },
        { { "tvrn2", "--bogus" }, Action::Refuse, "", {}, "--bogus" },
        { { "tvrn2", "-x", "/fedebugmax" }, Action::Refuse, "", {}, "-x" },
        { { "tvrn2", "--screenshot" }, Action::Refuse, "", {}, "--screenshot" },
        { { "tvrn2", "--", "--bogus" }, Action::Refuse, "", {}, "--bogus" },
    };
    for (const ParseCase& c : cases) {
        std::string line;
        // Joins the words for the trace so a failing row names its command line.
        for (const char* word : c.argv)
            line += std::string(word) + " ";
        SCOPED_TRACE(line);
        // Takes argc and argv in the form main receives them.
        ProgramOptions options = ProgramOptions::parse(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(options.action, c.action) << options.error;
        if (c.action == Action::Refuse) {
            EXPECT_THAT(options.error, HasSubstr(c.error));
            continue;
        }
        EXPECT_EQ(options.screenshot.string(), c.screenshot);
        EXPECT_EQ(options.rest, c.rest);
    }
}

// The real program, with no display to show a window on: what it prints and
// how it ends.
TEST(ProgramOptionsTest, HelpAndVersionNeedNoDisplayAndAnUnknownOptionIsRefused)
{
    // Both display variables are unset for the test's span, so the runs show that help and version
    // need neither.
    test::ScopedEnv noX { "DISPLAY", std::nullopt };
    test::ScopedEnv noWayland { "WAYLAND_DISPLAY", std::nullopt };

    test::ProgramRun help = test::runProgram({ TVRN2_PROGRAM, "--help" }, 30s);
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitCode, 0) << help.errors;
    for (const char* option : { "--help", "--version", "--screenshot=FILE", "/fedebugoff", "/fedebugmin",
             "/fedebugmax", "/LVDebug ", "/LVdbg ", "/LVdbgReg", "/LVDebugList", "/XPCheck",
             "G_MESSAGES_DEBUG", "Exit status" })
        EXPECT_THAT(help.output, HasSubstr(option));

    test::ProgramRun version = test::runProgram({ TVRN2_PROGRAM, "--version" }, 30s);
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0) << version.errors;
    EXPECT_EQ(version.output, ProgramOptions::versionText() + "\n");
    // The version line is the program's name and a three-part number.
    EXPECT_THAT(version.output, testing::MatchesRegex("tvrn2 [0-9]+\\.[0-9]+\\.[0-9]+\n"));

    for (const char* wrong : { "--bogus", "--screenshot" }) {
        SCOPED_TRACE(wrong);
        test::ProgramRun refused = test::runProgram({ TVRN2_PROGRAM, wrong }, 30s);
        ASSERT_TRUE(refused.finished);
        // Every refusal exits with the refusal code, names the wrong word, points to tvrn2 --help
        // on the error stream and prints nothing to standard output.
        EXPECT_EQ(refused.exitCode, ProgramOptions::refusedExitCode);
        EXPECT_THAT(refused.errors, HasSubstr(wrong));
        EXPECT_THAT(refused.errors, HasSubstr("tvrn2 --help"));
        EXPECT_EQ(refused.output, "");
    }
}

// Two starts on one session bus: the second brings the first one's window
// forward and ends, and never touches the desktop's drag option, which the
// running copy has switched off and puts back when it closes.
TEST(SingleInstanceTest, ASecondStartBringsTheRunningWindowForwardAndEnds)
{
    // A private session bus; --print-address=1 writes its address to standard output, read back as
    // the first line.
    test::RunningProgram bus({ "dbus-daemon", "--session", "--nofork", "--print-address=1" });
    const std::string address = bus.firstLine(30s);
    ASSERT_FALSE(address.empty()) << "the session bus did not start: " << bus.soFar().errors;

    test::TempDir dir;
    test::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    test::HttpTestServer proxy;
    proxy.route(MainAddresses().homePage, "<html><head><title>Home</title></head><body>home</body></html>");
    // Both starts share these: the virtual display, the private bus, config, data and cache under
    // the temporary folder, and HTTP through the local server that answers the home page.
    test::ScopedEnv environment[] = {
        { "DISPLAY", display.name() },
        { "DBUS_SESSION_BUS_ADDRESS", address },
        { "XDG_CONFIG_HOME", (dir / "config").string() },
        { "XDG_DATA_HOME", (dir / "data").string() },
        { "XDG_CACHE_HOME", (dir / "cache").string() },
        { "http_proxy", proxy.url() },
        { "no_proxy", std::nullopt },
        // The accessibility bridge would have the bus start its own helpers.
        { "NO_AT_BRIDGE", "1" },
        { "G_MESSAGES_DEBUG", "tvrn2" },
    };
    // Seeds the registry with DragFullWindows at 1, so the value before and after the run is
    // known.
    dir.write("config/tvrn2/registry.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"DragFullWindows\"=\"1\"\r\n");
    const auto drag = [] {
        // Stays -1 if the call does not fill it in.
        std::int32_t value = -1;
        systemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &value, 0);
        return value;
    };

    test::RunningProgram first({ TVRN2_PROGRAM });
    ASSERT_TRUE(first.started());
    test::ProgramWindows windows;
    ASSERT_TRUE(windows.connected());
    // The first start counts as ready once its window is up and it has switched the drag option
    // off.
    ASSERT_TRUE(
        test::pollUntil([&] { return windows.windowOf(first.pid()).has_value() && drag() == 0; }, 60s))
        << "the first start never showed its window with the drag option off\n"
        << first.soFar().errors;

    test::ProgramRun second = test::runProgram({ TVRN2_PROGRAM }, 30s);
    ASSERT_TRUE(second.finished) << "the second start ran on instead of handing over\n" << second.errors;
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    // The handover message reaches the first copy's output because G_MESSAGES_DEBUG enables the
    // tvrn2 debug messages.
    EXPECT_TRUE(first.waitUntilSaid("another start brought the window forward", 30s)) << first.soFar().errors;
    EXPECT_EQ(drag(), 0) << "the second start touched the drag option the first one holds";

    // SIGTERM must still end the program with exit code 0 and put the drag option back to 1.
    kill(first.pid(), SIGTERM);
    test::ProgramRun closed = first.wait(60s);
    EXPECT_TRUE(closed.finished);
    EXPECT_EQ(closed.exitCode, 0) << closed.errors;
    EXPECT_EQ(drag(), 1);
}

} // namespace
} // namespace tvrn2
