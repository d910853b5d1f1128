/*
 * Tests the INI profile layer at two levels. The text functions findProfileValue,
 * findProfileSection, changeProfileText and changeProfileKeys are checked on plain strings.
 * Lookups ignore case and the blanks around names, and a change rewrites only the affected line,
 * keeping every other byte. The file functions getPrivateProfileString, writePrivateProfileString
 * and writeProfileString are then run against a temporary config folder. They cover folder
 * creation, refused values, failed and interrupted writes, byte order marks, symbolic links and
 * read-only files.
 */
#include "platform/Profile.h"

#include "platform/Files.h"
#include "platform/TextCase.h"
#include "tests/support/FaultySysCalls.h"
#include "tests/support/Iconv.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;

// An absent expected value means the key is not found. An empty string means the key is present
// with an empty value.
struct ReadCase {
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(ProfileTextTest, FindsValues)
{
    // Section and key match ignoring case and the blanks around them. A value keeps everything
    // after the first '=', minus its outer blanks and one pair of matching double quotes, so
    // mismatched quotes stay. Lines starting with ';', lines without '=', keys before any section
    // header and keys in another section are not found.
    const ReadCase cases[] = {
        { "[Sec]\nKey=Value\n", "sEC", "kEY", "Value" },
        { "  [ Sec ]  \n\t Key  =  spaced value \t\n", " Sec ", " Key ", "spaced value" },
        { "[A]\r\nk=crlf\r\n", "A", "k", "crlf" },
        { "[A]\nk=1\n[B]\nk=2", "B", "k", "2" },
        { "[A]\nk=\"quoted \"\n", "A", "k", "quoted " },
        { "[A]\nk='x\"\n", "A", "k", "'x\"" },
        { "[A]\nk=a=b,c\n", "A", "k", "a=b,c" },
        { "[A]\nk=\n", "A", "k", "" },
        { "[A]\n;k=comment\nk=real\n", "A", "k", "real" },
        { "[A]\nk\n", "A", "k", std::nullopt },
        { "k=outside\n[A]\n", "A", "k", std::nullopt },
        { "[A]\nk=1\n", "B", "k", std::nullopt },
        { "[A]\nk=1\n[B]\nj=2\n", "A", "j", std::nullopt },
        { "", "A", "k", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(findProfileValue(c.text, c.section, c.key), c.expected) << c.text;
}

struct ChangeCase {
    const char* before;
    const char* section;
    // An absent key removes the whole section, and an absent value removes just that key.
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    const char* after;
};

TEST(ProfileTextTest, ChangesOnlyWhatIsWritten)
{
    // A new key goes after the section's last key and before any blank line. New lines take the
    // text's first line ending, and an unterminated last line gets one first; a lone CR already
    // ends a line. An existing key keeps its stored case but loses its blanks, values are trimmed
    // (" 5 " becomes "5"), and removing a missing key or section leaves the text unchanged.
    const ChangeCase cases[] = {
        { "", "S", "k", "v", "[S]\nk=v\n" },
        { "; top\n[S]\r\nk=1\r\n\r\n[T]\r\nx=2\r\n", "s", "K", "9",
            "; top\n[S]\r\nk=9\r\n\r\n[T]\r\nx=2\r\n" },
        { "[S]\nk=1\n\n[T]\nx=2\n", "S", "n", " 5 ", "[S]\nk=1\nn=5\n\n[T]\nx=2\n" },
        { "[S]\r\nk=1", "T", "x", "2", "[S]\r\nk=1\r\n[T]\r\nx=2\r\n" },
        { "[S]\na=1", "S", "b", "2", "[S]\na=1\nb=2\n" },
        // A CR alone ends a line, and its bytes stay as they are.
        { "[S]\r\na=1\r", "S", "b", "2", "[S]\r\na=1\rb=2\r\n" },
        { "[S]\r\n[\r", "", "", "", "[S]\r\n[\r=\r\n" },
        { "[S]\na=1\r", "T", "x", "2", "[S]\na=1\r[T]\nx=2\n" },
        { "[S]\rk=1\r\r[T]\rx=2", "T", "y", "3", "[S]\rk=1\r\r[T]\rx=2\ry=3\r" },
        { "[S]\n  KEY = old\n# keep\n", "S", "key", "new", "[S]\nKEY=new\n# keep\n" },
        { "[S]\na=1\nb=2\n", "S", "b", std::nullopt, "[S]\na=1\n" },
        { "[S]\na=1\n[T]\nb=2\n", "S", std::nullopt, std::nullopt, "[T]\nb=2\n" },
        { "[S]\na=1\n", "T", "b", std::nullopt, "[S]\na=1\n" },
        { "[S]\na=1\n", "S", "b", std::nullopt, "[S]\na=1\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(changeProfileText(c.before, c.section, c.key, c.value), c.after) << c.before;
}

TEST(ProfileTextTest, ManyKeysAtOnceReadAndChangeAsOneAtATime)
{
    const char* texts[] = { "", "; only a comment", "[S]\r\nk=1\r\n\r\n[T]\r\nx=2\r\n",
        "[s]\n  K = 'quoted'\nk=second\n\n[S]\nz=3\n", "[T]\nx=1\n[S]\na=1", "[S]\r\na=1\r",
        "[S]\nB=old\n# keep\n\n\n[U]\n", "[S]\n[S]\na=in the second\n" };
    // The set includes keys that differ only in case ("added", "ADDED") and an empty value. The
    // batch call must therefore treat a repeated key like a later single write to it.
    const ProfileValues values { { "k", " new " }, { "added", "1" }, { "B", "b" }, { "ADDED", "again" },
        { "a", "" }, { "later", "2" } };
    // The texts include an empty one, a repeated section header, a section name in another case
    // and a last line with no ending.
    for (const char* text : texts) {
        std::string oneByOne = text;
        for (const auto& [key, value] : values)
            oneByOne = changeProfileText(oneByOne, " S ", key, value);
        EXPECT_EQ(changeProfileKeys(text, " S ", values), oneByOne) << text;

        auto section = findProfileSection(oneByOne, "s");
        for (const char* key : { "k", "K", "added", "b", "a", "later", "z", "x", "missing" }) {
            // The map from findProfileSection holds lowercased keys, so the key is lowered before
            // lookup. The map must agree with findProfileValue for every key, missing ones
            // included.
            auto found = section.find(toLowerAscii(key));
            std::optional<std::string> atOnce;
            if (found != section.end())
                atOnce = found->second;
            EXPECT_EQ(atOnce, findProfileValue(oneByOne, "s", key)) << oneByOne << " key " << key;
        }
    }
}

// How the system reads a settings file, from the public conformance tests of
// the profile calls that are run against it (dlls/kernel32/tests/profile.c
// in the Wine sources): the same file with each of the three line endings,
// CR alone (old Mac files) included, reads the same and is written back with
// its own line ending.
TEST(ProfileTextTest, ReadsWhatTheSystemReads)
{
    // Appends eol after every line, the last one included.
    auto join = [](std::initializer_list<std::string_view> lines, std::string_view eol) {
        std::string text;
        for (auto line : lines)
            text.append(line).append(eol);
        return text;
    };
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    const Case reads[] = {
        { "section1", "name1", "val1" },
        { "section1", "NaMe1", "val1" },
        { "section1", "name2", "val2" }, // the quotes are taken off
        { "section1", "name3", std::nullopt }, // a line without "=" is no key
        { "section1", "name4", "a" },
        { "section1", "notakey", std::nullopt },
        { "notasection", "name1", std::nullopt },
        { "section2", "DoesntExist", std::nullopt },
        { "", "key", "val_e_section" }, // the section of no name
        { "s", "", "val_no_key" }, // and the key of no name
        { "section3", "", "val5" },
        { "spaced", "name", "v" },
    };
    std::size_t checks = 0;
    // The same fifteen lines are joined with each of the three line endings, and every read must
    // give the same answer.
    for (std::string_view eol : { "\r\n", "\n", "\r" }) {
        std::string text = join({ "key=val_no_section", "[section1]", "name1=val1", "name2=\"val2\"", "name3",
                                    "name4=a", "[section2]", "[]", "key=val_e_section", "[s]", "=val_no_key",
                                    "[section3]", "=val5", "[ spaced ]", "name=v" },
            eol);
        for (const auto& c : reads) {
            ++checks;
            EXPECT_EQ(findProfileValue(text, c.section, c.key), c.expected)
                << c.section << "/" << c.key << " with line ends "
                << (eol == "\r"          ? "CR"
                           : eol == "\n" ? "LF"
                                         : "CR LF");
        }
        auto section = findProfileSection(text, "section1");
        // name3 has no '=', so section1 holds three keys.
        EXPECT_EQ(section.size(), 3U) << "name1, name2 and name4";

        // Changes write the file's own line ending, and every other byte stays.
        EXPECT_EQ(changeProfileText(join({ "[section1]", "name1=val1", "name4=a", "[section2]" }, eol),
                      "section1", "name5", "val5"),
            join({ "[section1]", "name1=val1", "name4=a", "name5=val5", "[section2]" }, eol));
        EXPECT_EQ(changeProfileText(
                      join({ "[section1]", "name1=val1", "name4=a" }, eol), "section1", "name1", "new"),
            join({ "[section1]", "name1=new", "name4=a" }, eol));
        EXPECT_EQ(changeProfileText(join({ "[App1]", "key1=string1" }, eol), "App3", "key5", "string5"),
            join({ "[App1]", "key1=string1", "[App3]", "key5=string5" }, eol));
        EXPECT_EQ(changeProfileText(join({ "[App1]", "key1=string1", "key2=string2", "[App2]" }, eol), "App1",
                      "key2", std::nullopt),
            join({ "[App1]", "key1=string1", "[App2]" }, eol));
        EXPECT_EQ(changeProfileText(join({ "[App1]", "key1=string1", "[App2]", "key4=string4" }, eol), "App1",
                      std::nullopt, std::nullopt),
            join({ "[App2]", "key4=string4" }, eol));
    }
    // Twelve reads for each of three line endings, so 36 are counted.
    std::printf("%zu reads checked against the system's answers\n", checks);
}

// Points XDG_CONFIG_HOME at a temporary folder, so bare file names resolve under its tvrn2
// subfolder, kept in settings. Members are initialised in declaration order, so temp must come
// before config and settings, which both use it.
class ProfileFileTest : public ::testing::Test {
protected:
    test::TempDir temp;
    test::ScopedEnv config { "XDG_CONFIG_HOME", temp.path().string() };
    std::filesystem::path settings = temp / "tvrn2";
};

TEST_F(ProfileFileTest, MissingFileGivesDefaultAndFirstWriteCreatesFolderAndFile)
{
    // A missing file yields the default with its trailing blanks trimmed, and reading creates
    // neither the folder nor the file.
    EXPECT_EQ(getPrivateProfileString("S", "k", "fallback  ", "tvrn2.INI"), "fallback");
    EXPECT_FALSE(std::filesystem::exists(settings));

    ASSERT_TRUE(writePrivateProfileString("__Dont_Touch_Me__", "Sectors", "0", "tvrn2.INI"));
    EXPECT_EQ(test::TempDir::read(settings / "tvrn2.INI"), "[__Dont_Touch_Me__]\nSectors=0\n");
    // The section matches despite its different case, and the file name despite its trailing
    // blanks.
    EXPECT_EQ(getPrivateProfileString("__DONT_TOUCH_ME__", "sectors", "", "tvrn2.INI  "), "0");
}

TEST_F(ProfileFileTest, EmptyNameIsMainProfileAndPathsWithSlashStayAsGiven)
{
    // writeProfileString writes win.ini in the settings folder, and an empty file name reads that
    // same file.
    ASSERT_TRUE(writeProfileString("windows", "load", "x"));
    EXPECT_EQ(test::TempDir::read(settings / "win.ini"), "[windows]\nload=x\n");
    EXPECT_EQ(getPrivateProfileString("windows", "load", "", ""), "x");

    // A name containing a slash is used as the path it is, not placed in the settings folder. A
    // write into a missing folder fails.
    auto explicitPath = (temp / "elsewhere.ini").string();
    ASSERT_TRUE(writePrivateProfileString("S", "k", "v", explicitPath));
    EXPECT_EQ(test::TempDir::read(explicitPath), "[S]\nk=v\n");
    EXPECT_FALSE(std::filesystem::exists(settings / "elsewhere.ini"));
    EXPECT_FALSE(writePrivateProfileString("S", "k", "v", (temp / "no/such/dir.ini").string()));
}

TEST_F(ProfileFileTest, RefusesWritesThatWouldBreakTheFile)
{
    const std::string original = "[S]\nk=1\n";
    temp.write("tvrn2/p.ini", original);
    // Values with CR or LF, sections with ']' or a newline, and keys with '=' or starting with '['
    // or ';' would each alter the file's structure. Every such write is refused, and the file
    // stays byte for byte.
    struct {
        const char* section;
        const char* key;
        const char* value;
    } const refused[] = {
        { "S", "k", "two\nlines" },
        { "S", "k", "cr\rhere" },
        { "S]x", "k", "v" },
        { "S\n", "k", "v" },
        { "S", "a=b", "v" },
        { "S", "[T]", "v" },
        { "S", ";c", "v" },
    };
    for (const auto& r : refused)
        EXPECT_FALSE(writePrivateProfileString(r.section, r.key, r.value, "p.ini")) << r.section << r.key;
    EXPECT_EQ(test::TempDir::read(settings / "p.ini"), original);
}

TEST_F(ProfileFileTest, FailedWriteLeavesOldFileAndNoTemporaryFile)
{
    const std::string original = "[S]\nk=1\n; the rest of a longer file\n";
    temp.write("tvrn2/p.ini", original);
    // Under each fault the write fails, the old text survives, and the folder holds only p.ini, so
    // the temporary copy was removed.
    for (auto fault : { test::FaultySysCalls::Fault::DiskFull, test::FaultySysCalls::Fault::RenameFails }) {
        test::FaultySysCalls faulty(fault);
        EXPECT_FALSE(writePrivateProfileString("S", "k", "2", "p.ini"));
        EXPECT_EQ(test::TempDir::read(settings / "p.ini"), original);
        auto entries = std::distance(std::filesystem::directory_iterator(settings), {});
        EXPECT_EQ(entries, 1) << "a temporary file was left behind";
    }
    // Once the fault object is gone, the same write succeeds.
    EXPECT_TRUE(writePrivateProfileString("S", "k", "2", "p.ini"));
    EXPECT_EQ(getPrivateProfileString("S", "k", "", "p.ini"), "2");
}

TEST_F(ProfileFileTest, KilledWriterLeavesTheOldFileAndLaterWritesStillWork)
{
    const std::string original = "[S]\nk=1\n";
    temp.write("tvrn2/p.ini", original);
    // The writer is killed before its rename and the helper reports 9. The old contents are still
    // what is read back.
    EXPECT_EQ(test::killedBeforeRename([] { writePrivateProfileString("S", "k", "2", "p.ini"); }), 9);
    EXPECT_EQ(test::TempDir::read(settings / "p.ini"), original);
    EXPECT_EQ(getPrivateProfileString("S", "k", "", "p.ini"), "1");

    // A stale temporary file must not stop the next write.
    test::FaultySysCalls stale(test::FaultySysCalls::Fault::StaleTemporary);
    EXPECT_TRUE(writePrivateProfileString("S", "k", "3", "p.ini"));
    EXPECT_EQ(test::TempDir::read(settings / "p.ini"), "[S]\nk=3\n");
}

TEST_F(ProfileFileTest, SeventyThousandCharacterValueRoundTrips)
{
    const std::string value(70'000, 'v');
    temp.write("tvrn2/p.ini", "[A]\nbefore=1\n[B]\nafter=2\n");
    ASSERT_TRUE(writePrivateProfileString("A", "long", value, "p.ini"));
    EXPECT_EQ(getPrivateProfileString("A", "long", "", "p.ini"), value);
    EXPECT_EQ(getPrivateProfileString("A", "before", "", "p.ini"), "1");
    EXPECT_EQ(getPrivateProfileString("B", "after", "", "p.ini"), "2");
    // Rewriting the long value keeps the key in place, between before and the [B] section.
    ASSERT_TRUE(writePrivateProfileString("A", "long", "short", "p.ini"));
    EXPECT_EQ(test::TempDir::read(settings / "p.ini"), "[A]\nbefore=1\nlong=short\n[B]\nafter=2\n");
}

TEST_F(ProfileFileTest, FilesWithAByteOrderMarkKeepTheirEncoding)
{
    // The INI manager's sector list, as it is read at start and written at exit.
    const std::string before = "[__Dont_Touch_Me__]\r\nSectors=0\r\n[Other]\r\nName=Gr\xC3\xBC\xC3\x9F"
                               "e\r\n";
    const std::string after = "[__Dont_Touch_Me__]\r\nSectors=1\r\nSectors_1=a,b,c\r\n[Other]\r\n"
                              "Name=Gr\xC3\xBC\xC3\x9F"
                              "e\r\n";
    // Each encoding is applied to both the expected before and after texts, so the written file
    // must keep the byte order mark and encoding it was read with.
    const std::pair<const char*, std::function<std::string(const std::string&)>> encodings[] = {
        { "UTF-8 with a byte order mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; } },
        { "UTF-16LE with a byte order mark",
            [](const std::string& text) { return "\xFF\xFE" + test::iconv(text, "UTF-8", "UTF-16LE"); } },
    };
    for (const auto& [what, encode] : encodings) {
        SCOPED_TRACE(what);
        temp.write("tvrn2/tvrn2.INI", encode(before));
        EXPECT_EQ(getPrivateProfileString("__Dont_Touch_Me__", "Sectors", "-", "tvrn2.INI"), "0");
        EXPECT_EQ(getPrivateProfileString("other", "name", "-", "tvrn2.INI"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
        ASSERT_TRUE(writePrivateProfileString("__Dont_Touch_Me__", "Sectors", "1", "tvrn2.INI"));
        // Sectors_1 is a new key, so it lands after Sectors and uses the file's CR LF endings.
        ASSERT_TRUE(writePrivateProfileString("__Dont_Touch_Me__", "Sectors_1", "a,b,c", "tvrn2.INI"));
        EXPECT_EQ(test::TempDir::read(settings / "tvrn2.INI"), encode(after));
        EXPECT_EQ(getPrivateProfileString("__Dont_Touch_Me__", "Sectors_1", "-", "tvrn2.INI"), "a,b,c");
    }
}

TEST_F(ProfileFileTest, LinkedFileStaysALink)
{
    // A link to a link, the second one relative, into a folder of dotfiles.
    auto target = temp.write("dotfiles/ini/tvrn2.INI", "; mine\n[S]\nk=1\n");
    std::filesystem::create_symlink("ini/tvrn2.INI", temp / "dotfiles/current.INI");
    std::filesystem::create_directories(settings);
    // settings/tvrn2.INI links to dotfiles/current.INI, which in turn links relatively to
    // ini/tvrn2.INI.
    std::filesystem::create_symlink(temp / "dotfiles/current.INI", settings / "tvrn2.INI");

    ASSERT_TRUE(writePrivateProfileString("S", "k", "2", "tvrn2.INI"));
    EXPECT_EQ(getPrivateProfileString("S", "k", "", "tvrn2.INI"), "2");
    EXPECT_TRUE(std::filesystem::is_symlink(settings / "tvrn2.INI"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "dotfiles/current.INI"));
    EXPECT_EQ(test::TempDir::read(target), "; mine\n[S]\nk=2\n");
    // The target's folder holds only the target, so no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);
}

TEST_F(ProfileFileTest, ReadOnlyFileIsNotWritten)
{
    const std::string original = "[S]\nk=1\n";
    auto file = temp.write("tvrn2/p.ini", original);
    // Made read-only, the file must be left alone. The write fails with errno EACCES, contents and
    // permissions stay as they were, and one debug line names the reason.
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    test::CapturedDebugOutput debug;
    errno = 0;
    EXPECT_FALSE(writePrivateProfileString("S", "k", "2", "p.ini"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(test::TempDir::read(file), original);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0444));
    ASSERT_EQ(debug.lines().size(), 1U);
    EXPECT_THAT(debug.lines()[0], HasSubstr("read-only"));
}

} // namespace
} // namespace tvrn2
