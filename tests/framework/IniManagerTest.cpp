/*
 * Checks IniManager against a real profile file, kept in a temporary folder that XDG_CONFIG_HOME
 * points to for each test. Init reads the sector list from the reserved section into records of
 * three fields. Kill writes the list back and releases it. The entry methods clip sections, keys
 * and values to fixed limits. Each test reads the file back through getPrivateProfileString rather
 * than through the manager, so the checks are on what actually reached the disk.
 */
#include "framework/IniManager.h"

#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;

class IniManagerTest : public testing::Test {
protected:
    // The profile lives in a tvrn2 folder under the config home.
    std::filesystem::path iniFile() const { return dir / "tvrn2" / "tvrn2.INI"; }
    void writeIni(const std::string& text) const { dir.write("tvrn2/tvrn2.INI", text); }
    std::string stored(std::string_view key) const
    {
        // "<absent>" as the default tells a missing key apart from an empty value.
        return getPrivateProfileString(IniManager::reservedSection, key, "<absent>", "tvrn2.INI");
    }

    test::TempDir dir;
    // Declared after dir, so the folder exists when the variable is set. ini comes last and only
    // sees the changed environment.
    test::ScopedEnv config { "XDG_CONFIG_HOME", dir.path().string() };
    IniManager ini;
};

TEST_F(IniManagerTest, FirstRunCreatesTheFileWithAnEmptySectorList)
{
    ini.Init("tvrn2.INI");
    ASSERT_NE(ini.sectors(), nullptr);
    EXPECT_TRUE(ini.sectors()->empty());
    // Init alone writes nothing. The file appears only once OnClosing and Kill have run, and Kill
    // also drops the list, leaving sectors() null.
    EXPECT_FALSE(std::filesystem::exists(iniFile()));
    ini.OnClosing();
    ini.Kill();
    EXPECT_TRUE(std::filesystem::exists(iniFile()));
    EXPECT_EQ(stored("Sectors"), "0");
    EXPECT_EQ(ini.sectors(), nullptr);
}

struct LoadCase {
    const char* name;
    std::string file;
    std::vector<std::vector<std::string>> records;
};

TEST_F(IniManagerTest, LoadsTheSectorList)
{
    // This marker stands for a record or a field that was not in the file. It is also what Kill
    // writes back for it.
    const std::string unknown = IniManager::unknownValue;
    const LoadCase cases[] = {
        { "fields restart at the beginning", "[__Dont_Touch_Me__]\nSectors=2\nSectors_1=a,b,c\nSectors_2=x\n",
            { { "a", "b", "c" }, { "x", "x", "x" } } },
        { "missing numbered entry", "[__dont_touch_me__]\nsectors = 3\nSECTORS_1=a,b,c\nSectors_2=d,e,f\n",
            { { "a", "b", "c" }, { "d", "e", "f" }, { unknown, unknown, unknown } } },
        { "two fields then a restart", "[__Dont_Touch_Me__]\nSectors=1\nSectors_1=a,b\n",
            { { "a", "b", "a" } } },
        { "empty fields", "[__Dont_Touch_Me__]\nSectors=1\nSectors_1=,b,\n", { { "", "b", "" } } },
        { "count not a number", "[__Dont_Touch_Me__]\nSectors=two\nSectors_1=a,b,c\n", {} },
        { "count with trailing letters", "[__Dont_Touch_Me__]\nSectors=1x\nSectors_1=a,b,c\n", {} },
        { "negative count", "[__Dont_Touch_Me__]\nSectors=-1\nSectors_1=a,b,c\n", {} },
        { "other section only", "[Other]\nSectors=1\nSectors_1=a,b,c\n", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.file);
        IniManager manager;
        manager.Init("tvrn2.INI");
        std::vector<std::vector<std::string>> loaded;
        // raw() is compared here, while other tests use clipped().
        for (const auto& record : *manager.sectors())
            loaded.push_back({ record.FAMILY.raw(), record.ITEM.raw(), record.TYPE.raw() });
        EXPECT_EQ(loaded, c.records);
    }
}

TEST_F(IniManagerTest, KillWritesTheListBackAndLeavesOlderEntries)
{
    writeIni("; "
             "kept\n[__Dont_Touch_Me__]\nSectors=3\nSectors_1=a,b,c\nSectors_2=x\nSectors_4=old\n[App]"
             "\nColour=blue\n");
    ini.Init("tvrn2.INI");
    ASSERT_EQ(ini.sectors()->size(), 3U);
    // Removing the first record moves x,x,x up to place 1 and the missing third record to place 2.
    ini.sectors()->erase(ini.sectors()->begin());
    ini.Kill();

    // Kill writes the new count and entries 1 to 2. It neither removes Sectors_4 nor touches the
    // comment or the other section.
    EXPECT_EQ(stored("Sectors"), "2");
    EXPECT_EQ(stored("Sectors_1"), "x,x,x");
    EXPECT_EQ(stored("Sectors_2"), "---Unknown---,---Unknown---,---Unknown---");
    // Records beyond the new count stay in the file, and so does the rest of it.
    EXPECT_EQ(stored("Sectors_3"), "<absent>");
    EXPECT_EQ(stored("Sectors_4"), "old");
    auto text = test::TempDir::read(iniFile());
    EXPECT_THAT(text, HasSubstr("; kept\n"));
    EXPECT_EQ(getPrivateProfileString("App", "Colour", "", "tvrn2.INI"), "blue");
}

TEST_F(IniManagerTest, EntriesUseTheLimitsAndTheMainProfile)
{
    ini.Init("tvrn2.INI");
    const std::string longKey(80, 'k');
    // The section's trailing spaces and the value's trailing spaces are dropped, the 80-character
    // key is cut to keyLimit, and the value is cut to 1023 characters.
    ini.WriteEntry("Section   ", longKey, std::string(1500, 'v') + "   ");
    EXPECT_EQ(ini.ReadEntry("Section", longKey.substr(0, IniManager::keyLimit)), std::string(1023, 'v'));
    // Reading with the full key cuts it the same way, so it finds the same entry.
    EXPECT_EQ(ini.ReadEntry("Section", longKey), std::string(1023, 'v'));
    EXPECT_EQ(ini.ReadEntry("Section", "absent"), "");
    // A missing entry reads as empty as a whole, but as unknownValue when a single field is asked
    // for.
    EXPECT_EQ(ini.ReadEntryField("Section", "absent", 2), IniManager::unknownValue);

    // An empty file name means the main profile, win.ini, kept in the same tvrn2 folder.
    ini.WriteProfile("Main", "Key", "in win.ini", "");
    EXPECT_EQ(ini.ReadProfile("Main", "Key", "", ""), "in win.ini");
    EXPECT_TRUE(std::filesystem::exists(dir / "tvrn2" / "win.ini"));
    EXPECT_EQ(ini.ReadProfile("Main", "Key", "default", "tvrn2.INI"), "default");
}

TEST_F(IniManagerTest, ACountWithoutItsEntriesLoadsPlaceholdersAndWritesThemBack)
{
    // A count of 10 with no numbered entries at all.
    writeIni("[__Dont_Touch_Me__]\nSectors=10\n");
    ini.Init("tvrn2.INI");
    ASSERT_NE(ini.sectors(), nullptr);
    ASSERT_EQ(ini.sectors()->size(), 10U);
    // The tenth record, like all the others, consists of placeholders only.
    EXPECT_EQ(ini.sectors()->back().TYPE.clipped(), IniManager::unknownValue);
    ini.Kill();
    EXPECT_EQ(stored("Sectors"), "10");
    EXPECT_EQ(stored("Sectors_10"), "---Unknown---,---Unknown---,---Unknown---");
    EXPECT_EQ(stored("Sectors_11"), "<absent>");
}

TEST_F(IniManagerTest, DamagedCountAndHugeValuesStayWithinTheCuts)
{
    // A count far beyond any list loads up to the fixed bound of records,
    // instead of placeholders until memory runs out, and all of them are
    // written back in one go.
    const std::string huge(70'000, 'h');
    // The count of 2,000,000,000 is loaded as 65,535 records, and Sectors_1 holds 70,000
    // characters before its first comma.
    writeIni(
        "[__Dont_Touch_Me__]\nSectors=2000000000\nSectors_1=" + huge + ",b,c\nSectors_2=x\n[App]\nKept=1\n");
    ini.Init("tvrn2.INI");
    ASSERT_NE(ini.sectors(), nullptr);
    const auto& list = *ini.sectors();
    ASSERT_EQ(list.size(), 65'535U);
    EXPECT_EQ(list[0].FAMILY.clipped(), std::string(99, 'h')); // the field: a C string of 100 bytes
    // The value is cut before the comma is reached, so it reads as a single field, and the fields
    // after it restart at the same run of h.
    EXPECT_EQ(list[0].ITEM.clipped(), std::string(99, 'h')); // no comma within the first 999 characters
    EXPECT_EQ(list[1].TYPE.clipped(), "x");
    // Index 4 is Sectors_5, which is not in the file.
    EXPECT_EQ(list[4].FAMILY.clipped(), IniManager::unknownValue);

    EXPECT_EQ(
        ini.ReadEntry(IniManager::reservedSection, "Sectors_1"), std::string(IniManager::valueLimit, 'h'));
    EXPECT_EQ(ini.ReadEntryField(IniManager::reservedSection, "Sectors_1", 3),
        std::string(IniManager::fieldValueLimit, 'h'));
    // At most valueLimit characters reach the file.
    ini.WriteEntry("Big", "value", huge);
    EXPECT_EQ(
        getPrivateProfileString("Big", "value", "", "tvrn2.INI"), std::string(IniManager::valueLimit, 'h'));

    ini.Kill();
    // All 65,535 records are written back. Record 2 is stored with all three of its fields, and
    // nothing is written after the bound.
    EXPECT_EQ(stored("Sectors"), "65535");
    EXPECT_EQ(stored("Sectors_2"), "x,x,x");
    EXPECT_EQ(stored("Sectors_65535"), "---Unknown---,---Unknown---,---Unknown---");
    EXPECT_EQ(stored("Sectors_65536"), "<absent>");
    EXPECT_EQ(getPrivateProfileString("App", "Kept", "", "tvrn2.INI"), "1");
}

} // namespace
} // namespace tvrn2
