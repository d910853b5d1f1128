#include "diagnostics/TraceLog.h"

#include "diagnostics/ProcessModules.h"
#include "diagnostics/StackWalk.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace tvrn2 {
namespace {

// Set while this thread writes a line, so that anything the write itself
// sets off cannot recurse into the log.
thread_local bool writingLine = false;

} // namespace

std::string TraceLog::auxTraceFromProfile()
{
    return getProfileString(ProfileSection, "auxtrace", "");
}

TraceLog::TraceLog(std::filesystem::path file, AuxTraceSetting auxTrace)
    : m_file(std::move(file))
    , m_auxTraceSetting(std::move(auxTrace))
{ }

void TraceLog::prepare()
{
    std::lock_guard lock(m_mutex);
    readAuxTrace();
}

void TraceLog::readAuxTrace()
{
    if (!m_auxTrace)
        m_auxTrace = m_auxTraceSetting && !m_auxTraceSetting().empty();
}

void TraceLog::write(const char* format, ...)
{
    char buffer[LineCapacity];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    writeLine({ buffer, std::min(std::size_t(length), sizeof buffer - 1) });
}

void TraceLog::writeLine(std::string_view line)
{
    if (writingLine)
        return;
    writingLine = true;
    {
        std::lock_guard lock(m_mutex);
        readAuxTrace();
        // The file is opened for each line, so that what was written is on
        // disk even when the program dies right after. It has a fixed name
        // in a folder others may write to: a link put there in its place is
        // not followed, and what the program reports is for its user alone.
        const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (m_started ? O_APPEND : O_TRUNC);
        if (int fd = ::open(m_file.c_str(), flags, 0600); fd >= 0) {
            m_started = true;
            writeAll(fd, line);
            ::close(fd);
        }
        if (*m_auxTrace)
            outputDebugString(line);
    }
    writingLine = false;
}

// Out of line: its frame address marks where the caller's stack begins.
__attribute__((noinline)) void TraceLog::reportError(const char* text)
{
    reportErrorAbove(text, __builtin_frame_address(0));
}

void TraceLog::reportErrorAbove(const char* text, const void* ownFrame)
{
    write("Error: %s\r\n", text);
    StackWalk walk = StackWalk::ofThisThread(ownFrame);
    for (auto address : walk.addresses()) {
        auto where = ProcessModules::locate(address).value_or(CodeLocation { {}, 0, address });
        write("%08lX  %04X:%08lX %.*s\r\n", static_cast<unsigned long>(address), where.section,
            static_cast<unsigned long>(where.offset), static_cast<int>(where.module.size()),
            where.module.data());
    }
    write("----------------------------------\r\n");
}

void TraceLog::assertionFailed(const char* expression, const char* file, long line)
{
    write("Assertion failed:%s\r\nFile %s line %ld", expression, file, line);
}

TraceLog& traceLog()
{
    static auto* log = new TraceLog;
    return *log;
}

} // namespace tvrn2
