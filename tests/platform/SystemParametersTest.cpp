/*
 * Checks systemParametersInfo's full-window-drag option against a registry-style text store under
 * XDG_CONFIG_HOME. The tests cover reading the value in its quoted-string and dword forms, writing
 * it back with SPIF_UPDATEINIFILE, keeping a process-only setting when that flag is absent, and
 * rejecting bad calls. Each test gets a fresh temporary config folder through the fixture, so the
 * store starts out absent.
 */
#include "platform/SystemParameters.h"

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;

// Members are built in declaration order: temp first, then config pointing XDG_CONFIG_HOME at it,
// then file, the store path that the getter reads and the setter writes.
class DragOptionTest : public ::testing::Test {
protected:
    test::TempDir temp;
    test::ScopedEnv config { "XDG_CONFIG_HOME", temp.path().string() };
    std::filesystem::path file = temp / "tvrn2/registry.reg";

    // on starts at -1, so a call that leaves it unwritten cannot pass for a stored 0 or 1.
    static std::int32_t drag()
    {
        std::int32_t on = -1;
        EXPECT_TRUE(systemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &on, 0));
        return on;
    }
    void store(const std::string& value)
    {
        // An empty value writes the section header with no DragFullWindows line, which is the
        // store's form of an unset option.
        temp.write("tvrn2/registry.reg",
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                + (value.empty() ? std::string() : "\"DragFullWindows\"=" + value + "\n"));
    }
};

TEST_F(DragOptionTest, ReadsTheStoredValue)
{
    EXPECT_EQ(drag(), 0) << "no store: off";
    // Quoted strings are read as numbers, with nonzero meaning on. So "2" is on, while "", "x" and
    // "0" are off. Dwords read the same way, and a missing line is off.
    const std::pair<const char*, std::int32_t> cases[] = {
        { "\"1\"", 1 },
        { "\"0\"", 0 },
        { "\"2\"", 1 },
        { "\"\"", 0 },
        { "\"x\"", 0 },
        { "dword:00000001", 1 },
        { "dword:00000000", 0 },
        { "", 0 },
    };
    for (const auto& [value, expected] : cases) {
        store(value);
        EXPECT_EQ(drag(), expected) << value;
    }
}

TEST_F(DragOptionTest, SwitchedOffForTheRunAndRestored)
{
    store("\"1\"");
    std::int32_t saved = 0;
    ASSERT_TRUE(systemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &saved, 0));
    ASSERT_EQ(saved, 1);
    // The new value travels in uiParam; pvParam stays null. SPIF_UPDATEINIFILE writes the value to
    // the store as a quoted string, which the file check below confirms.
    ASSERT_TRUE(
        systemParametersInfo(SPI_SETDRAGFULLWINDOWS, 0, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
    EXPECT_EQ(drag(), 0);
    EXPECT_THAT(test::TempDir::read(file), HasSubstr("\"DragFullWindows\"=\"0\""));
    ASSERT_TRUE(
        systemParametersInfo(SPI_SETDRAGFULLWINDOWS, 1, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
    EXPECT_EQ(drag(), 1);
    EXPECT_THAT(test::TempDir::read(file), HasSubstr("\"DragFullWindows\"=\"1\""));
}

TEST_F(DragOptionTest, WithoutUpdateFlagOnlyThisProcessSeesIt)
{
    // Without SPIF_UPDATEINIFILE, the setting lives only in this process: the getter sees 1, but
    // no store file is created.
    ASSERT_TRUE(systemParametersInfo(SPI_SETDRAGFULLWINDOWS, 1, nullptr, 0));
    EXPECT_EQ(drag(), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(systemParametersInfo(SPI_SETDRAGFULLWINDOWS, 0, nullptr, SPIF_UPDATEINIFILE));
    EXPECT_EQ(drag(), 0) << "a stored setting ends the process-only one";
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(DragOptionTest, Failures)
{
    // A get with a null pvParam fails, and so does an action the function does not handle.
    EXPECT_FALSE(systemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, nullptr, 0));
    EXPECT_FALSE(systemParametersInfo(99, 0, nullptr, 0));
    const std::string damaged
        = "Windows Registry Editor Version 5.00\n\n"
          "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"DragFullWindows\"=\"1\"\nnonsense\n";
    temp.write("tvrn2/registry.reg", damaged);
    // Debug output is captured for the rest of the test.
    test::CapturedDebugOutput quiet;
    EXPECT_EQ(drag(), 1) << "a damaged store is still read";
    // Writing over a store that holds an unparsable line fails and leaves the file byte for byte
    // as it was, even though reading it still finds the value.
    EXPECT_FALSE(systemParametersInfo(SPI_SETDRAGFULLWINDOWS, 0, nullptr, SPIF_UPDATEINIFILE));
    EXPECT_EQ(test::TempDir::read(file), damaged);
}

} // namespace
} // namespace tvrn2
