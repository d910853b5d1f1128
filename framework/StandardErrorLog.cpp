#include "framework/StandardErrorLog.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tvrn2 {

StandardErrorLog::StandardErrorLog(std::filesystem::path file)
    : m_file(std::move(file))
{ }

StandardErrorLog::~StandardErrorLog()
{
    closeFile();
}

int StandardErrorLog::Open(bool force)
{
    if (USAGE == 0 || force) {
        closeFile();
        // A fixed name, often in a folder others may write to: a link put
        // there in its place is not followed, and the log is the user's alone.
        int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return 5;
        m_fd = fd;
    }
    ++USAGE;
    return 0;
}

int StandardErrorLog::Close(bool force)
{
    if (USAGE == 1 || force) {
        closeFile();
        USAGE = 1;
    }
    // Never below zero: an unbalanced Close must not keep the next Open from
    // opening the file.
    if (USAGE > 0)
        --USAGE;
    return 0;
}

int StandardErrorLog::Write(std::string_view text)
{
    if (m_fd < 0)
        return 5;
    std::string record(text.substr(0, recordLength));
    record.push_back('\n');
    return writeAll(m_fd, record) ? 5 : 0;
}

void StandardErrorLog::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace tvrn2
