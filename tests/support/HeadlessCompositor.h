#pragma once

#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tvrn2::test {

// A Wayland compositor of its own (Weston on its headless backend) for a
// program a test starts: its socket and log live in a runtime folder of its
// own, so compositors of tests running side by side never meet.
class HeadlessCompositor {
public:
    HeadlessCompositor();

    // The socket's name, for WAYLAND_DISPLAY, in runtimeDir(), for
    // XDG_RUNTIME_DIR (GDK takes no full path there); empty when the
    // compositor did not come up (failure() says why).
    const std::string& display() const { return m_display; }
    std::string runtimeDir() const { return m_runtime.path().string(); }
    const std::string& failure() const { return m_failure; }
    // The compositor's process, for a test that takes it away.
    pid_t pid() const { return m_server ? m_server->pid() : -1; }
    // What the compositor logged.
    std::string log() const;

private:
    TempDir m_runtime;
    std::optional<RunningProgram> m_server;
    std::string m_display;
    std::string m_failure;
};

} // namespace tvrn2::test
