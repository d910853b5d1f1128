#include "diagnostics/Diagnostics.h"

#include "diagnostics/LeakTracker.h"
#include "diagnostics/MemoryArena.h"
#include "diagnostics/ProcessModules.h"
#include "diagnostics/StackWalk.h"
#include "diagnostics/TraceLog.h"

#include <cstdlib>
#include <exception>

namespace tvrn2 {
namespace {

// Lives until the process ends: small blocks may be in use until then.
MemoryArena* arena = nullptr;

// An exception nobody caught is an internal error: it goes to the trace log
// with the stack it was thrown through before the program ends. The report
// starts at the runtime's call of this handler, so the code that threw or
// called terminate is within its addresses. The text is the exception's
// own, kept alive by `current`; the exception is thrown again as it is, not
// copied (as std::rethrow_exception would), so nothing is allocated for it.
[[noreturn]] void reportAndAbort()
{
    const char* what = "Program terminated";
    auto current = std::current_exception();
    if (current) {
        try {
            throw;
        } catch (const std::exception& exception) {
            what = exception.what();
        } catch (...) {
            what = "Unknown exception";
        }
    }
    traceLog().reportErrorAbove(what, __builtin_frame_address(0));
    std::abort();
}

} // namespace

void startDiagnostics()
{
    // The trace log and the arena live as long as the process, so they are
    // made before leak tracking starts.
    if (!arena)
        arena = new MemoryArena(traceLog());
    LeakTracker::activate();
    // An error report walks and names the stack without loading or
    // allocating anything: what it needs is looked up now.
    StackWalk::prepare();
    ProcessModules::prepare();
    traceLog().prepare();
    std::set_terminate(reportAndAbort);
}

void stopDiagnostics()
{
    LeakTracker::deactivateAtExit();
}

MemoryArena* memoryArena()
{
    return arena;
}

} // namespace tvrn2
