#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvrn2 {

// The return addresses of a thread's stack, innermost first, at most `Limit`
// of them, in storage of its own: a walk allocates nothing.
class StackWalk {
public:
    static constexpr std::size_t Limit = 10;

    // Starts an empty list that will leave out the frames at or below
    // `ownFrame`: the reporting code's own.
    explicit StackWalk(std::uintptr_t ownFrame);

    // Walks the calling thread's stack with the unwinder, which follows the
    // compiler's unwind tables and so passes through code built without frame
    // pointers (the C++ runtime, GLib, GTK, most of ours). `ownFrame` is the
    // frame address (__builtin_frame_address(0)) of the outermost function of
    // the code asking, so that its own calls never crowd out the code it
    // reports on. The walk ends where the unwinder finds no unwind
    // information, which is also where a frame cannot be read.
    static StackWalk ofThisThread(const void* ownFrame);

    // Walks once, so that the first call resolves the unwinder's entry points
    // and sets up its tables: a walk during an error report then loads
    // nothing. For start-up.
    static void prepare();

    // Takes the next frame outwards: the return address that lies in it and
    // its stack pointer at that call (the unwinder's canonical frame address
    // of the frame it called). A frame at or below the own frame is skipped.
    // Answers false once the walk is to stop: at a null address, at a frame
    // that does not lie above the previous one, and when the list is full.
    bool take(std::uintptr_t returnAddress, std::uintptr_t frame);

    std::span<const std::uintptr_t> addresses() const& { return { m_addresses.data(), m_count }; }
    // A temporary walk's list would be gone before the loop over it ran.
    std::span<const std::uintptr_t> addresses() const&& = delete;

private:
    std::array<std::uintptr_t, Limit> m_addresses {};
    std::size_t m_count = 0;
    std::uintptr_t m_ownFrame;
    std::uintptr_t m_lastFrame = 0;
};

} // namespace tvrn2
