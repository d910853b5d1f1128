/*
 * Forks a child that opens the file, reserves its full size when asked, then serves commands from
 * a pipe. Each command is a letter followed by the 8-byte count in host byte order, and the child
 * answers one byte per step on a second pipe. write sends 'w' and finish sends 'c'; command sends
 * the message and answered waits for the reply, up to the watchdog. The constructor waits for the
 * child's first answer, sent once the file is open, before started() turns true.
 */
#include "tests/support/WriterProcess.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvrn2::test {
namespace {

constexpr int watchdogMs = 60'000;

// Loops over short reads and EINTR; end of file or a read error gives false, meaning the other
// side closed or died.
bool readAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The whole buffer, through the platform's loop over short writes (it
// allocates nothing, so the forked writer may call it too).
bool writeAll(int fd, const void* data, std::size_t size)
{
    return tvrn2::writeAll(fd, std::string_view(static_cast<const char*>(data), size)) == 0;
}

// The child: only system calls from here on, as after any fork of a process
// with threads.
[[noreturn]] void runChild(
    const char* path, const std::string& bytes, bool preallocate, int commands, int answers)
{
    // Distinct exit codes tell the failed step apart (1 open, 2 reserve, 3 short write); finish
    // reports any nonzero code as failure.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        ::_exit(1);
    if (preallocate && !bytes.empty() && ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size())) != 0)
        ::_exit(2);
    std::size_t written = 0;
    char answer = 'r';
    // The first pass sends 'r' once the file is ready; each later pass echoes the command just
    // done, so the parent's wait ends only after the bytes are in the file.
    while (writeAll(answers, &answer, 1)) {
        char what = 0;
        std::uint64_t count = 0;
        // A closed command pipe, as when the parent object goes away, ends the child with code 0.
        if (!readAll(commands, &what, 1) || !readAll(commands, &count, sizeof count))
            ::_exit(0);
        if (what == 'w') {
            // The count is capped at what is left: with 10 bytes of which 4 are written, the
            // default maximum writes 6, and any later write writes 0.
            const std::size_t n
                = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - written));
            if (::pwrite(fd, bytes.data() + written, n, static_cast<off_t>(written))
                != static_cast<ssize_t>(n))
                ::_exit(3);
            written += n;
        } else {
            ::close(fd);
            writeAll(answers, &what, 1);
            ::_exit(0);
        }
        answer = what;
    }
    ::_exit(0);
}

} // namespace

WriterProcess::WriterProcess(const std::filesystem::path& path, std::string bytes, bool preallocate)
{
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0)
        return;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    const std::string file = path.string();
    m_pid = ::fork();
    // runChild never returns, so the child never reaches the parent's code below.
    if (m_pid == 0) {
        ::close(commands[1]);
        ::close(answers[0]);
        runChild(file.c_str(), bytes, preallocate, commands[0], answers[1]);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    m_toChild = commands[1];
    m_fromChild = answers[0];
    // A failed fork leaves m_pid at -1 and started() false without waiting.
    m_started = m_pid > 0 && answered();
}

WriterProcess::~WriterProcess()
{
    // Closing the pipes first lets a child blocked on a read see end of file; the kill covers one
    // that is busy or hung.
    if (m_toChild >= 0)
        ::close(m_toChild);
    if (m_fromChild >= 0)
        ::close(m_fromChild);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool WriterProcess::write(std::size_t count)
{
    return command('w', count);
}

bool WriterProcess::finish()
{
    if (!command('c', 0))
        return false;
    int status = 0;
    const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
    // The reaped pid is dropped so the destructor signals nothing and later commands fail at once.
    m_pid = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriterProcess::command(char what, std::uint64_t count)
{
    if (m_pid <= 0)
        return false;
    char message[1 + sizeof count];
    message[0] = what;
    std::copy_n(reinterpret_cast<const char*>(&count), sizeof count, message + 1);
    return writeAll(m_toChild, message, sizeof message) && answered();
}

bool WriterProcess::answered()
{
    pollfd wait { m_fromChild, POLLIN, 0 };
    // Anything but one ready descriptor within the watchdog, a timeout included, fails the step.
    if (::poll(&wait, 1, watchdogMs) != 1)
        return false;
    char answer = 0;
    return readAll(m_fromChild, &answer, 1);
}

} // namespace tvrn2::test
