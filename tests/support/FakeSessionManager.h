#pragma once

#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <gio/gio.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tvrn2::test {

// A session bus of the test's own (a private dbus-daemon), with
// DBUS_SESSION_BUS_ADDRESS pointed at it while the object lives.
class PrivateSessionBus {
public:
    PrivateSessionBus();

    // Blank when the bus is up; otherwise what went wrong.
    const std::string& failure() const { return m_failure; }
    const std::string& address() const { return m_address; }

private:
    RunningProgram m_daemon;
    std::string m_address;
    std::string m_failure;
    std::optional<ScopedEnv> m_sessionBus;
};

// The desktop's session manager as its clients meet it on the session bus:
// it registers clients, asks them whether they may end, tells them to end,
// and records what they call. It answers on a thread of its own, so a test
// may wait for the program it started without running a main loop.
class FakeSessionManager {
public:
    // Clients get the paths Client1, Client2, ... under the manager's path,
    // in the order they register; there are places for a few.
    static constexpr int places = 8;

    explicit FakeSessionManager(const std::string& busAddress);
    ~FakeSessionManager();
    FakeSessionManager(const FakeSessionManager&) = delete;
    FakeSessionManager& operator=(const FakeSessionManager&) = delete;

    // Blank when it owns its name on the bus; otherwise what went wrong.
    const std::string& failure() const { return m_failure; }

    // Each call a client made, as text: "RegisterClient tvrn2",
    // "EndSessionResponse true A reason at /path", "UnregisterClient /path".
    std::vector<std::string> calls() const;
    // The calls of the client that registered under `applicationId` only:
    // other parts of a desktop (the accessibility bus) register too.
    std::vector<std::string> callsOf(const std::string& applicationId) const;
    // The path of the client registered under `applicationId`; empty if none.
    std::string clientPath(const std::string& applicationId) const;
    // Sends one of the client signals ("QueryEndSession", "EndSession",
    // "CancelEndSession", "Stop") with its arguments to the client at `path`.
    void send(const std::string& path, const char* signal, GVariant* arguments);

private:
    void record(std::string call);

    std::string m_failure;
    GMainContext* m_context { nullptr };
    GMainLoop* m_loop { nullptr };
    GDBusConnection* m_connection { nullptr };
    std::vector<unsigned> m_objects;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::pair<std::string, std::string>> m_clients; // application id, path
    int m_registered { 0 };
};

} // namespace tvrn2::test
