/*
 * Checks the emergency halt path: callbacks registered as EmergencyRestorer objects run newest
 * first, and only once, before haltProgram ends the process with the given code. While a
 * HaltInterceptor is in scope, the halt surfaces as a ProgramHalted exception, so the run order
 * can be checked inside the test process. The death tests check the real exit instead. A last test
 * pins the button placement computed by historyButtonLayout.
 */
#include "platform/Halt.h"

#include "platform/HistoryListView.h"

#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tvrn2 {
namespace {

TEST(HaltTest, RunsRegisteredRestorersNewestFirstOnceThenHalts)
{
    std::vector<std::string> ran;
    EmergencyRestorer first([&] { ran.push_back("first"); });
    EmergencyRestorer dropped([&] { ran.push_back("dropped"); });
    EmergencyRestorer failing([&] {
        ran.push_back("failing");
        throw std::runtime_error("restorer failed");
    });
    EmergencyRestorer last([&] { ran.push_back("last"); });
    // Released before the halt, so its callback must not show up in the run list.
    dropped.release();

    // While this lives, haltProgram throws ProgramHalted carrying the exit code instead of ending
    // the process, which the catch below relies on.
    HaltInterceptor intercept;
    try {
        haltProgram(7);
        FAIL() << "haltProgram returned";
    } catch (const ProgramHalted& halted) {
        EXPECT_EQ(halted.exitCode, 7);
    }
    // Newest first: last, failing, first. The exception thrown by failing does not stop first from
    // running, and dropped is absent.
    EXPECT_EQ(ran, (std::vector<std::string> { "last", "failing", "first" }));

    // A second halt finds nothing left to restore.
    ran.clear();
    EXPECT_THROW(haltProgram(0), ProgramHalted);
    EXPECT_TRUE(ran.empty());
}

TEST(HaltDeathTest, EndsTheProcessWithTheCodeAfterRestoring)
{
    EXPECT_EXIT(
        {
            EmergencyRestorer restore([] { std::fputs("restored\n", stderr); });
            haltProgram(3);
        },
        testing::ExitedWithCode(3), "restored");
}

// The halt ends the process as it is, with other threads running: what was
// written is flushed, and no static destructor or atexit handler runs.
TEST(HaltDeathTest, FlushesWhatWasWrittenAndRunsNoExitHandlers)
{
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("an exit handler ran\n", stderr); });
            // Fully buffered, so that only a flush gets the line out.
            std::FILE* buffered = fdopen(dup(STDERR_FILENO), "w");
            setvbuf(buffered, nullptr, _IOFBF, 4096);
            std::fputs("written before the halt\n", buffered);
            haltProgram(4);
        },
        testing::ExitedWithCode(4),
        testing::AllOf(testing::HasSubstr("written before the halt"),
            testing::Not(testing::HasSubstr("an exit handler ran"))));
}

struct LayoutCase {
    int buttons;
    int defaultButton;
    // Left to right: (place, caption, default?)
    std::vector<std::tuple<int, std::string, bool>> expected;
};

TEST(HistoryButtonLayoutTest, FillsPlacesFromTheRightHighestValueFirst)
{
    // Two buttons take the two rightmost places, 6 and 7. With all eight bits set, every place
    // from 0 to 7 is used, and with none the layout is empty.
    const LayoutCase cases[] = {
        { Button::Ok | Button::Help, Button::Ok, { { 6, "O&k", true }, { 7, "&Help", false } } },
        { Button::Yes | Button::No, Button::No, { { 6, "&Yes", false }, { 7, "&No", true } } },
        { 0xFF, Button::Retry,
            { { 0, "O&k", false }, { 1, "&Yes", false }, { 2, "&No", false }, { 3, "&Abort", false },
                { 4, "&Retry", true }, { 5, "&Ignore", false }, { 6, "&Cancel", false },
                { 7, "&Help", false } } },
        { 0, Button::Ok, {} },
    };
    for (const auto& c : cases) {
        auto layout = historyButtonLayout(c.buttons, c.defaultButton);
        ASSERT_EQ(layout.size(), c.expected.size()) << "buttons " << c.buttons;
        for (std::size_t n = 0; n < layout.size(); ++n) {
            auto [place, caption, isDefault] = c.expected[n];
            EXPECT_EQ(layout[n].place, place);
            // Places are 40 units apart starting at x 4, so place 6 gives 244 and place 7 gives
            // 284.
            EXPECT_EQ(layout[n].x, 4 + 40 * place);
            EXPECT_EQ(layout[n].caption, caption);
            EXPECT_EQ(layout[n].isDefault, isDefault) << caption;
        }
    }
}

} // namespace
} // namespace tvrn2
