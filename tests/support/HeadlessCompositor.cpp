#include "tests/support/HeadlessCompositor.h"

#include "tests/support/PollWait.h"

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tvrn2::test {
namespace {

// Whether a client can connect to the socket at `path` now.
bool accepts(const std::string& path)
{
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(client);
    return connected;
}

} // namespace

HeadlessCompositor::HeadlessCompositor()
{
    const std::string socketName = "wayland-test";
    {
        // Weston puts its socket in its runtime folder; the log goes to a
        // file, so that nothing waits for a reader of its output.
        ScopedEnv runtime("XDG_RUNTIME_DIR", m_runtime.path().string());
        m_server.emplace(
            std::vector<std::string> { "weston", "--backend=headless-backend.so", "--socket=" + socketName,
                "--idle-time=0", "--no-config", "--log=" + (m_runtime / "weston.log").string() });
    }
    if (!m_server->started()) {
        m_failure = "weston did not start (is the package weston installed?)";
        return;
    }
    const std::string path = (m_runtime / socketName).string();
    if (!pollUntil([&] { return accepts(path); }, std::chrono::seconds(30))) {
        m_failure = "weston did not come up:\n" + log();
        return;
    }
    m_display = socketName;
}

std::string HeadlessCompositor::log() const
{
    return TempDir::read(m_runtime / "weston.log");
}

} // namespace tvrn2::test
