#include "diagnostics/StackWalk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tvrn2 {
namespace {

using ::testing::ElementsAreArray;

// Frames as the unwinder hands them over, innermost first: the address each
// returns to and its frame address.
using Frames = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;

std::vector<std::uintptr_t> kept(std::uintptr_t ownFrame, const Frames& frames)
{
    StackWalk walk(ownFrame);
    for (auto [address, frame] : frames) {
        if (!walk.take(address, frame))
            break;
    }
    return { walk.addresses().begin(), walk.addresses().end() };
}

TEST(StackWalk, KeepsTheFramesAboveTheReportersOwnUntilItMustStop)
{
    Frames deep;
    for (std::uintptr_t i = 0; i < 15; ++i)
        deep.emplace_back(0xA00 + i, 0x2000 + 0x100 * i);
    std::vector<std::uintptr_t> firstTen;
    for (std::uintptr_t i = 0; i < StackWalk::Limit; ++i)
        firstTen.push_back(0xA00 + i);

    struct Case {
        const char* what;
        Frames frames;
        std::vector<std::uintptr_t> kept;
    };
    const Case cases[] = {
        { "the reporter's own frames are left out",
            { { 1, 0xF00 }, { 2, 0x1000 }, { 3, 0x1100 }, { 4, 0x1200 } }, { 3, 4 } },
        { "a null address ends the stack", { { 3, 0x1100 }, { 0, 0x1200 }, { 5, 0x1300 } }, { 3 } },
        { "a frame below the previous one", { { 3, 0x1200 }, { 4, 0x1100 }, { 5, 0x1300 } }, { 3 } },
        { "the same frame again", { { 3, 0x1200 }, { 4, 0x1200 }, { 5, 0x1300 } }, { 3 } },
        { "going back among the reporter's own frames", { { 1, 0xF00 }, { 2, 0xE00 }, { 3, 0x1100 } }, {} },
        { "at most ten", deep, firstTen },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_THAT(kept(0x1000, test.frames), ElementsAreArray(test.kept));
    }
}

// Returns the walk of its caller's stack and where it returns to.
[[gnu::noinline]] StackWalk walkFromHere(std::uintptr_t& returnsTo)
{
    returnsTo = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    StackWalk walk = StackWalk::ofThisThread(__builtin_frame_address(0));
    asm volatile("" ::: "memory"); // keeps the walk from becoming a tail call
    return walk;
}

TEST(StackWalk, WalksTheRealStackFromTheCallerOutwards)
{
    std::uintptr_t returnsTo = 0;
    StackWalk walk = walkFromHere(returnsTo);
    ASSERT_FALSE(walk.addresses().empty());
    EXPECT_EQ(walk.addresses().front(), returnsTo) << "the first address is the caller's";
    // The test runner's frames, built without frame pointers, lie between
    // here and main: more than the list holds.
    EXPECT_EQ(walk.addresses().size(), StackWalk::Limit);
}

} // namespace
} // namespace tvrn2
