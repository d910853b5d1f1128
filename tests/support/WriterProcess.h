#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/types.h>

namespace tvrn2::test {

// A child process that writes a file as download tools do: without any lock,
// with the whole size set aside at once where asked (as a tool that
// preallocates does), the bytes coming in pieces when the test says, and the
// file kept open until the test says. Every step waits for the child to have
// done it; a child that does not answer within the watchdog fails the step.
class WriterProcess {
public:
    WriterProcess(const std::filesystem::path& path, std::string bytes, bool preallocate);
    // Kills and reaps a child still running.
    ~WriterProcess();
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // The file is open for writing (and set aside at full size where asked).
    bool started() const { return m_started; }
    pid_t pid() const { return m_pid; }
    // Writes the next `count` bytes, or all that are left.
    bool write(std::size_t count = std::numeric_limits<std::size_t>::max());
    // Closes the file and ends.
    bool finish();

private:
    bool command(char what, std::uint64_t count);
    bool answered();

    pid_t m_pid { -1 };
    int m_toChild { -1 };
    int m_fromChild { -1 };
    bool m_started { false };
};

} // namespace tvrn2::test
