#include "diagnostics/StackWalk.h"

#include <unwind.h>

namespace tvrn2 {
namespace {

_Unwind_Reason_Code takeFrame(_Unwind_Context* context, void* walk)
{
    bool more = static_cast<StackWalk*>(walk)->take(_Unwind_GetIP(context), _Unwind_GetCFA(context));
    return more ? _URC_NO_REASON : _URC_END_OF_STACK;
}

} // namespace

StackWalk::StackWalk(std::uintptr_t ownFrame)
    : m_ownFrame(ownFrame)
{ }

StackWalk StackWalk::ofThisThread(const void* ownFrame)
{
    StackWalk walk(reinterpret_cast<std::uintptr_t>(ownFrame));
    _Unwind_Backtrace(takeFrame, &walk);
    return walk;
}

void StackWalk::prepare()
{
    ofThisThread(__builtin_frame_address(0));
}

bool StackWalk::take(std::uintptr_t returnAddress, std::uintptr_t frame)
{
    // Checked for the own frames too, so that a damaged stack cannot keep the
    // walk going round among them.
    if (!returnAddress || frame <= m_lastFrame)
        return false;
    m_lastFrame = frame;
    if (frame <= m_ownFrame)
        return true;
    m_addresses[m_count++] = returnAddress;
    return m_count < Limit;
}

} // namespace tvrn2
