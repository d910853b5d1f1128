/*
 * Tests the reading and writing of registry export text. parseRegistryText turns a file's bytes
 * into a RegistryDocument of keys and typed values, and appends one RegistryProblem for each line
 * it cannot read; formatRegistryText writes a document back out. The round-trip tests format,
 * parse and compare field by field. The rewrite tests parse a kept file, change values through the
 * document, and expect every untouched line back byte for byte. A large table of cases compares
 * which values and keys the parser keeps against what the system's registry editor keeps, counting
 * the agreements.
 */
#include "platform/RegistryText.h"

#include "platform/TextCase.h"
#include "tests/support/Iconv.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

namespace tvrn2 {
namespace {

using namespace std::string_literals;

// Byte i is the low eight bits of i * 7; for example, i = 37 gives 259, which is stored as 3. At
// 100 bytes the hex form, three characters per byte, runs well past one 80-column line, so this
// data exercises the wrapping that the round-trip test checks at its end.
std::string binaryRun(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    return bytes;
}

// Compares only name, type and data. The changed flag is left out, so a value that was parsed back
// still equals the one that was written.
bool operator==(const RegistryValue& a, const RegistryValue& b)
{
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

// Every value must come back with the very bytes it had. That includes REG_SZ data with no
// terminator, with an inner NUL, or in bytes that are not UTF-8. A quoted value always reads back
// with a NUL added, so for these cases the writer has to pick a form that keeps the exact bytes.
TEST(RegistryTextTest, EveryTypeSurvivesTheFileFormat)
{
    // Three keys: one with many values, a hive on its own, and a key with no values. The empty key
    // must still be written as a section, or the key count would differ after reading. The "short
    // dword" has two bytes, so the writer cannot use the eight-digit dword: form for it.
    RegistryDocument document { {
        { "HKEY_CURRENT_USER\\Software\\tvrn2 \"Test\"",
            {
                { "", REG_SZ, "default\0"s },
                { "plain", REG_SZ, "C:\\Path \"quoted\" line\nbreak\ttab Grüße\0"s },
                { "empty", REG_SZ, "\0"s },
                { "no terminator", REG_SZ, "abc"s },
                { "inner nul", REG_SZ, "a\0b\0"s },
                { "expand", REG_EXPAND_SZ, "%HOME%/x ü\0"s },
                // Bytes of another code page than UTF-8 (Latin-1 here) come back unchanged.
                { "latin-1 expand", REG_EXPAND_SZ, "%HOME%/caf\xE9\0"s },
                { "latin-1 after nul", REG_SZ, "a\0\xFF\xFE\xE2\x82\0"s },
                { "latin-1 multi", REG_MULTI_SZ, "M\xFCnchen\0\xED\xA0\x80\0\0"s },
                { "multi", REG_MULTI_SZ, "one\0zwei \xF0\x9F\x98\x80\0\0"s },
                { "binary", REG_BINARY, binaryRun(100) },
                { "no bytes", REG_BINARY, ""s },
                { "dword", REG_DWORD, "\x0a\x00\x00\x80"s },
                { "short dword", REG_DWORD, "\x01\x02"s },
                { "big", REG_DWORD_BIG_ENDIAN, "\x00\x00\x01\x02"s },
                { "none", REG_NONE, "\x05"s },
                { "qword", 11, "\x01\x02\x03\x04\x05\x06\x07\x08"s },
                { "name \\ with \"quotes\" \\n", REG_SZ, "v\0"s },
                { "two lines", REG_SZ, "a\r\nb\0"s },
            } },
        { "HKEY_CLASSES_ROOT", { { "", REG_SZ, "root\0"s } } },
        { "HKEY_USERS\\empty", {} },
    } };
    std::string text = formatRegistryText(document);
    std::vector<RegistryProblem> problems;
    // The parse never stops at a problem. It records each one and goes on reading, so an empty
    // list means the whole text was understood.
    RegistryDocument back = parseRegistryText(text, problems);
    // gtest streams the failure message only when the check fails, so problems.front() is
    // evaluated only when the list is non-empty.
    EXPECT_TRUE(problems.empty()) << problems.front().line << ": " << problems.front().reason << "\n" << text;
    // ASSERT ends the test on a count mismatch, because the indexed loops below would otherwise
    // read past the end of back.keys.
    ASSERT_EQ(back.keys.size(), document.keys.size()) << text;
    for (std::size_t k = 0; k < document.keys.size(); ++k) {
        // Paths are compared exactly. The key with a quoted name and backslashes must therefore
        // come back in its own spelling, not in a canonical or escaped one.
        EXPECT_EQ(back.keys[k].path, document.keys[k].path);
        ASSERT_EQ(back.keys[k].values.size(), document.keys[k].values.size()) << text;
        for (std::size_t v = 0; v < document.keys[k].values.size(); ++v)
            EXPECT_TRUE(back.keys[k].values[v] == document.keys[k].values[v])
                << document.keys[k].values[v].name;
    }
    // at is the start of a line and end is the position of its '\n', so end - at is the length
    // without the break. A line of exactly 80 characters passes. A last piece with no '\n' is
    // never measured.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 80U) << "long lines wrap: " << text.substr(at, end - at);
}

// Pins the exact bytes of a fresh export: the header, a blank line, the bracketed key, one line
// per value, and a blank line after each key.
TEST(RegistryTextTest, WritesTheExportLayout)
{
    RegistryDocument document { { { "HKEY_CURRENT_USER\\Control Panel\\Desktop",
        {
            { "DragFullWindows", REG_SZ, "1\0"s },
            { "", REG_SZ, "d\\q\"x\0"s },
            { "n", REG_DWORD, "\x0a\x00\x00\x00"s },
            { "b", REG_BINARY, "\x01\xff"s },
            { "e", REG_EXPAND_SZ, "%A\0"s },
            { "m", REG_MULTI_SZ, "a\0b\0\0"s },
            { "be", REG_DWORD_BIG_ENDIAN, "\x00\x00\x00\x0a"s },
        } } } };
    // The empty name is written as @. Quoted text escapes backslash and quote. A DWORD's four
    // little-endian bytes 0a,00,00,00 become the digits 0000000a. Expandable text and lists go as
    // hex(2) and hex(7) in UTF-16LE, terminators included: "%A\0" becomes 25,00,41,00,00,00. The
    // big-endian dword keeps its raw bytes under hex(5).
    EXPECT_EQ(formatRegistryText(document),
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
        "\"DragFullWindows\"=\"1\"\n"
        "@=\"d\\\\q\\\"x\"\n"
        "\"n\"=dword:0000000a\n"
        "\"b\"=hex:01,ff\n"
        "\"e\"=hex(2):25,00,41,00,00,00\n"
        "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
        "\"be\"=hex(5):00,00,00,0a\n"
        "\n");
}

// A file as a person might write it: a UTF-8 byte order mark, CR LF line ends, a comment, a
// lower-case hive with a trailing backslash, blanks around =, hex continued on a second line, an
// upper-case DWORD: prefix with only two digits, and the same key opened again in another case.
TEST(RegistryTextTest, ReadsHandWrittenFiles)
{
    std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                       "; a comment\r\n"
                       "[hkey_current_user\\Software\\X\\]\r\n"
                       "  \"a\" = \"C:\\Users\\x\"\r\n"
                       "\"w\"=hex:01,02,\\\r\n"
                       "  03,04\r\n"
                       "\"d\"=DWORD:ff\r\n"
                       "[HKEY_CURRENT_USER\\software\\x]\r\n"
                       "\"A\"=\"replaced\"\r\n";
    std::vector<RegistryProblem> problems;
    RegistryDocument document = parseRegistryText(text, problems);
    // None of these liberties is reported as a problem, so all of them are accepted forms and not
    // recovered errors.
    EXPECT_TRUE(problems.empty());
    // The two sections name one key regardless of case, so they merge into a single entry instead
    // of adding a second.
    ASSERT_EQ(document.keys.size(), 1U);
    // The hive is upper-cased and the trailing backslash is dropped. The rest keeps the first
    // section's spelling (Software\X), not the later software\x.
    EXPECT_EQ(document.keys[0].path, "HKEY_CURRENT_USER\\Software\\X");
    ASSERT_EQ(document.keys[0].values.size(), 3U);
    // "A" in the second section matches "a" regardless of case. It replaces that value's data in
    // place, so the value stays at index 0 and no fourth value is added.
    EXPECT_EQ(document.keys[0].values[0].data, "replaced\0"s);
    // The backslash joins 01,02, and 03,04 on the next line into one run of four bytes.
    EXPECT_EQ(document.keys[0].values[1].data, "\x01\x02\x03\x04"s);
    // dword:ff has fewer than eight digits and is read as the number 0xff, stored as four
    // little-endian bytes.
    EXPECT_EQ(document.keys[0].values[2].data, "\xff\x00\x00\x00"s);
}

// Returns the first value with exactly this name in any key with exactly this path, or nullptr.
// Unlike findKey, both comparisons are case-sensitive. The pointer is into the vectors, so a later
// push_back to that key's values, or to keys, can leave it dangling.
RegistryValue* valueOf(RegistryDocument& document, std::string_view key, std::string_view name)
{
    for (auto& k : document.keys) {
        if (k.path != key)
            continue;
        for (auto& v : k.values) {
            if (v.name == name)
                return &v;
        }
    }
    return nullptr;
}

// Changes as the store makes them: a value's data replaced, a value added to
// a key the file has, a key of its own added.
void changeSome(RegistryDocument& document)
{
    // ASSERT_NE in a void helper returns only from this helper on failure, and the calling test
    // goes on running.
    RegistryValue* drag = valueOf(document, "HKEY_CURRENT_USER\\Control Panel\\Desktop", "DragFullWindows");
    ASSERT_NE(drag, nullptr);
    drag->type = REG_SZ;
    drag->data = "0\0"s;
    // The data is set together with changed, and the rewrite tests expect the new text in the
    // place of the line the value was read from.
    drag->changed = true;
    // The key can occur in more than one section of a file, but it is one entry here, so "New" is
    // appended once. The rewrite expects it after the last value of the key's last section.
    for (auto& key : document.keys) {
        if (key.path == "HKEY_CURRENT_USER\\Control Panel\\Desktop")
            key.values.push_back({ "New", REG_SZ, "x\0"s });
    }
    // A key that the file has no section for. The rewrite expects it at the end, after a blank
    // line, in the file's own line ending.
    document.keys.push_back({ "HKEY_CURRENT_USER\\Software\\Added", { { "v", REG_DWORD, "\x01\0\0\0"s } } });
}

// Looks keys up in upper case among 5000 keys and checks that a repeated section merges into its
// earlier key. It also checks holdsKey, which is true for a path that has a section or lies above
// one.
TEST(RegistryTextTest, KeysAreFoundInAnyCaseAmongMany)
{
    // More keys than the index is first given room for, and a section that comes back at the end.
    const std::string many = "HKEY_CURRENT_USER\\Software\\Many\\Key";
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (int i = 0; i < 5000; ++i)
        text += "[" + many + std::to_string(i) + "]\n\"v\"=\"" + std::to_string(i) + "\"\n";
    // Key17 again at the very end, in other letter case, with a new value "w".
    text += "[hkey_current_user\\SOFTWARE\\many\\KEY17]\n\"w\"=\"again\"\n";
    std::vector<RegistryProblem> problems;
    RegistryDocument document = parseRegistryText(text, problems);
    ASSERT_TRUE(problems.empty());
    // Still 5000 keys: the last section joined keys[17] instead of adding a key.
    ASSERT_EQ(document.keys.size(), 5000U);
    for (std::size_t i = 0; i < document.keys.size(); ++i) {
        // findKey must return the element itself at index i, not a copy and not another key of the
        // same name. Its lookup therefore folds case and points into keys in file order.
        RegistryKey* key = document.findKey(toUpperAscii(many + std::to_string(i)));
        ASSERT_EQ(key, &document.keys[i]) << i;
        EXPECT_EQ(key->path, many + std::to_string(i));
    }
    // keys[17] now holds "v" from its first section and "w" from the section at the end.
    EXPECT_EQ(document.keys[17].values.size(), 2U);

    document.addKey("HKEY_CURRENT_USER\\Software\\Other\\Deep\\Deeper");
    EXPECT_EQ(document.findKey("hkey_current_user\\software\\other\\deep\\deeper"), &document.keys.back());
    // holdsKey is true for a path that is a key or one of its ancestors, matched on whole names
    // regardless of case. It is false for names cut short (Ma, Dee), for paths below a key
    // (Key1\Sub), for keys beyond the range (Key5000) and for a hive with no key.
    const std::pair<const char*, bool> held[] = {
        { "HKEY_CURRENT_USER", true },
        { "hkey_current_user\\software\\many", true },
        { "HKEY_CURRENT_USER\\Software\\Many\\Key4999", true },
        { "HKEY_CURRENT_USER\\Software\\Many\\Key5000", false },
        { "HKEY_CURRENT_USER\\Software\\Ma", false },
        { "HKEY_CURRENT_USER\\Software\\Many\\Key1\\Sub", false },
        { "HKEY_CURRENT_USER\\Software\\OTHER\\deep", true },
        { "HKEY_CURRENT_USER\\Software\\Other\\Dee", false },
        { "HKEY_USERS", false },
    };
    for (const auto& [path, holds] : held)
        EXPECT_EQ(document.holdsKey(path), holds) << path;
    // findKey finds only paths that have a section or were added. Being an ancestor of one is not
    // enough.
    EXPECT_EQ(document.findKey("HKEY_CURRENT_USER\\Software\\Many"), nullptr)
        << "above keys, with no section";
    EXPECT_EQ(document.findKey("HKEY_CURRENT_USER\\Software\\Other\\Deep"), nullptr);
}

TEST(RegistryTextTest, RewriteKeepsEveryLineItDoesNotChange)
{
    // Each case gives a file as read and the text expected after changeSome. The first format must
    // reproduce the file unchanged, so the formatter keeps the original lines, with their blanks,
    // comments, case and line ends, for everything that changeSome does not touch.
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        { "byte order mark, CR LF, comments, a key spelled in lower case, hex(2) that is not UTF-16",
            "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
            "\r\n"
            "; kept by hand\r\n"
            "[hkey_current_user\\Control Panel\\Desktop\\]\r\n"
            "\"DragFullWindows\"=\"1\"\r\n"
            "  \"Wallpaper\" = \"C:\\Pictures\\x.bmp\"\r\n"
            "\"Path\"=hex(2):00,d8,41,00,00,00\r\n"
            "\r\n"
            "; the other key\r\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
            "\"n\"=DWORD:A\r\n"
            "\r\n",
            "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
            "\r\n"
            "; kept by hand\r\n"
            "[hkey_current_user\\Control Panel\\Desktop\\]\r\n"
            "\"DragFullWindows\"=\"0\"\r\n"
            "  \"Wallpaper\" = \"C:\\Pictures\\x.bmp\"\r\n"
            "\"Path\"=hex(2):00,d8,41,00,00,00\r\n"
            "\"New\"=\"x\"\r\n"
            "\r\n"
            "; the other key\r\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
            "\"n\"=DWORD:A\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Added]\r\n"
            "\"v\"=dword:00000001\r\n"
            "\r\n" },
        { "the key twice, the value in both, a last line without its line break",
            "Windows Registry Editor Version 5.00\n"
            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
            "\"DragFullWindows\"=\"2\"\n"
            "[HKEY_CURRENT_USER\\Control Panel\\DESKTOP]\n"
            "\"dragfullwindows\"=hex:31,\\\n"
            "  00",
            "Windows Registry Editor Version 5.00\n"
            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
            "\"DragFullWindows\"=\"2\"\n"
            "[HKEY_CURRENT_USER\\Control Panel\\DESKTOP]\n"
            "\"DragFullWindows\"=\"0\"\n"
            "\"New\"=\"x\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Added]\n"
            "\"v\"=dword:00000001\n"
            "\n" },
        { "comments only, no header", "; nothing yet\n",
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "; nothing yet\n"
            "\n"
            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
            "\"DragFullWindows\"=\"0\"\n"
            "\"New\"=\"x\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Added]\n"
            "\"v\"=dword:00000001\n"
            "\n" },
    };
    // Case one keeps CR LF for the new lines, writes the changed value in quoted form in its old
    // place, and puts "New" before the blank line. Case two rewrites only the later of the two
    // lines for the value, joins its continued hex into one line, spells the name as the first
    // section did, and adds the missing last line break.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RegistryProblem> problems;
        RegistryDocument document = parseRegistryText(c.before, problems);
        EXPECT_TRUE(problems.empty());
        // The first write, before any change, must give back the input byte for byte.
        EXPECT_EQ(formatRegistryText(document), c.before) << "nothing changed, nothing moves";
        // The comments-only file yields no keys, so the test supplies the Desktop key for
        // changeSome to find. Its expected text shows a header placed before the kept comment.
        if (document.keys.empty())
            document.keys.push_back(
                { "HKEY_CURRENT_USER\\Control Panel\\Desktop", { { "DragFullWindows", REG_SZ, "1\0"s } } });
        changeSome(document);
        EXPECT_EQ(formatRegistryText(document), c.after);
    }
}

// Even when every value is marked changed, so that new lines are written for them, hex(2) and
// hex(7) data that is not valid UTF-16 comes back as the very bytes read. The parser has to hold
// those bytes in a form that converts back exactly.
TEST(RegistryTextTest, TextsThatAreNotUtf16KeepTheirBytes)
{
    std::vector<RegistryProblem> problems;
    RegistryDocument document = parseRegistryText("Windows Registry Editor Version 5.00\n"
                                                  "[HKEY_CURRENT_USER\\K]\n"
                                                  "\"e\"=hex(2):00,d8,41,00,00,00\n"
                                                  "\"m\"=hex(7):00,dc,00,00,00,00\n",
        problems);
    ASSERT_TRUE(problems.empty());
    ASSERT_EQ(document.keys.size(), 1U);
    // Written anew, the values keep the very bytes they were read from.
    for (auto& value : document.keys[0].values)
        value.changed = true;
    EXPECT_EQ(formatRegistryText(document),
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_CURRENT_USER\\K]\n"
        "\"e\"=hex(2):00,d8,41,00,00,00\n"
        "\"m\"=hex(7):00,dc,00,00,00,00\n");
}

TEST(RegistryTextTest, QuotedTextsEscapeOnlyBackslashAndQuote)
{
    const std::pair<std::string, std::string> read[] = {
        { R"("C:\Users\x")", "C:\\Users\\x" },
        { R"("a\\b")", "a\\b" },
        { R"("say \"hi\"")", "say \"hi\"" },
        { R"("line\nbreak\r")", "line\\nbreak\\r" },
        { R"("end\\")", "end\\" },
        { R"("\t\0")", "\\t\\0" },
    };
    for (const auto& [quotedText, text] : read) {
        std::vector<RegistryProblem> problems;
        RegistryDocument document = parseRegistryText(
            "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"v\"=" + quotedText + "\n",
            problems);
        ASSERT_TRUE(problems.empty()) << quotedText;
        ASSERT_EQ(document.keys.size(), 1U);
        ASSERT_EQ(document.keys[0].values.size(), 1U);
        // A quoted value always reads as REG_SZ with one NUL appended to the text.
        EXPECT_EQ(document.keys[0].values[0].data, text + '\0') << quotedText;
    }
    // Writing goes the other way: quote and backslash get escaped, and text the quoted form cannot
    // hold is sent as hex(1). For example, "a\nb\0" becomes the UTF-16LE bytes
    // 61,00,0a,00,62,00,00,00.
    const std::pair<std::string, std::string> written[] = {
        { "C:\\x \"y\"", R"("v"="C:\\x \"y\"")" },
        // A line break has no quoted form: the text goes as REG_SZ in hex.
        { "a\nb", R"("v"=hex(1):61,00,0a,00,62,00,00,00)" },
    };
    for (const auto& [text, line] : written) {
        RegistryDocument document { { { "HKEY_CURRENT_USER\\K", { { "v", REG_SZ, text + '\0' } } } } };
        EXPECT_EQ(formatRegistryText(document),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n" + line + "\n\n");
    }
}

// A key path of `levels` names below the current user's hive, each of them `name`.
std::string deepPath(std::size_t levels, std::string_view name)
{
    // With levels = 0 the path is the hive name alone.
    std::string path = "HKEY_CURRENT_USER";
    for (std::size_t i = 0; i < levels; ++i)
        path.append("\\").append(name);
    return path;
}

// A key name's limit counts characters, not bytes. The first path has maxKeyNameLength characters
// of two bytes each, twice that many bytes, and must still be accepted. The deepest paths have
// exactly maxKeyDepth names below the hive.
TEST(RegistryTextTest, KeyPathsUpToTheFormatsLimits)
{
    // 255 characters of two bytes each, and 512 levels.
    std::string longName;
    for (std::size_t i = 0; i < maxKeyNameLength; ++i)
        longName += "\xC3\xA9";
    const std::string paths[] = { deepPath(1, longName), deepPath(maxKeyDepth, "ab"),
        deepPath(maxKeyDepth, std::string(maxKeyNameLength, 'x')) };
    for (const auto& path : paths) {
        std::vector<RegistryProblem> problems;
        RegistryDocument document = parseRegistryText(
            "Windows Registry Editor Version 5.00\n[" + path + "]\n\"v\"=dword:1\n", problems);
        // path.size() is streamed to tell the three paths apart, since printing a path hundreds of
        // levels deep would flood the log.
        EXPECT_TRUE(problems.empty()) << path.size();
        ASSERT_EQ(document.keys.size(), 1U);
        EXPECT_EQ(document.keys[0].path, path);
        // The parent of the section is held as an ancestor, and a child under it is not.
        EXPECT_TRUE(document.holdsKey(path.substr(0, path.rfind('\\'))));
        EXPECT_FALSE(document.holdsKey(path + "\\x"));
    }
    // keyPathBeyondLimits returns the reason text for a path over either limit. One level more
    // than maxKeyDepth is already too deep, and one character more than maxKeyNameLength in any
    // name is already too long.
    EXPECT_EQ(keyPathBeyondLimits(deepPath(maxKeyDepth + 1, "a")), "a key path deeper than 512 levels");
    EXPECT_EQ(keyPathBeyondLimits(deepPath(2, std::string(maxKeyNameLength + 1, 'a'))),
        "a key name longer than 255 characters");
}

TEST(RegistryTextTest, ReportsWhatItDoesNotUnderstand)
{
    // The damaged lines cover: too deep or too long a path, an unknown hive, an empty name inside
    // a path, a missing bracket, an unknown type, an empty value, nine hex digits for a dword,
    // non-hex digits, one-digit bytes, a bad hex type, unterminated quotes, two quoted texts, junk
    // after a removal, and plain text.
    const std::string damaged[] = {
        "[" + deepPath(maxKeyDepth + 1, "ab") + "]",
        "[" + deepPath(3, std::string(maxKeyNameLength + 1, 'n')) + "]",
        "[HKEY_NOWHERE\\K]",
        "[HKEY_CURRENT_USER\\a\\\\b]",
        "[HKEY_CURRENT_USER\\K",
        "\"a\"=bogus",
        "\"a\"=",
        "\"a\"=dword:12345678a",
        "\"a\"=dword:xyz",
        "\"a\"=hex:1,2",
        "\"a\"=hex(2):41",
        "\"a\"=hex(zz):41",
        "\"a\"=\"unterminated",
        "\"a\"=\"one\" \"two\"",
        "\"a\"=- x",
        "\"unterminated=\"x\"",
        "plain text",
    };
    for (const auto& line : damaged) {
        std::string text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n" + line
            + "\n[HKEY_CURRENT_USER\\Fine]\n\"ok\"=\"1\"\n";
        std::vector<RegistryProblem> problems;
        RegistryDocument document = parseRegistryText(text, problems);
        ASSERT_FALSE(problems.empty()) << line;
        EXPECT_EQ(problems.front().line, 3U) << line;
        EXPECT_EQ(problems.size(), 1U) << line;
        // keys.back() is the Fine key. Its one value shows that reading resumed after the bad
        // line.
        EXPECT_EQ(document.keys.back().values.size(), 1U) << "the rest is still read: " << line;
    }
    std::vector<RegistryProblem> problems;
    // A header other than the two known ones is a single problem on its own.
    parseRegistryText("REGEDIT3\n", problems);
    ASSERT_EQ(problems.size(), 1U);
    // The same vector is passed again without clearing it, and the count goes from 1 to 2. The
    // parse therefore appends to problems and never empties it.
    parseRegistryText("Windows Registry Editor Version 5.00\n\"outside\"=\"x\"\n", problems);
    EXPECT_EQ(problems.size(), 2U);
}

// Conversions between the document's UTF-8 text and the UTF-16LE that newer-format hex(2), hex(7)
// and hex(1) data is stored in. Every pair must convert both ways, so that any byte string
// survives a write and a read.
TEST(RegistryTextTest, Utf16Conversions)
{
    // The valid pairs have one to four UTF-8 bytes per character. The four-byte one becomes two
    // 16-bit units, a surrogate pair, and an embedded NUL passes through as the unit 0000.
    const std::pair<std::string, std::string> valid[] = {
        { "abc", "a\0b\0c\0"s },
        { "\xC3\xBC", "\xFC\x00"s },
        { "\xE2\x82\xAC", "\xAC\x20"s },
        { "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s },
        { "a\0b"s, "a\0\0\0b\0"s },
    };
    for (const auto& [utf8, utf16] : valid) {
        EXPECT_EQ(utf8ToUtf16le(utf8), utf16);
        EXPECT_EQ(utf16leToUtf8(utf16), utf8);
    }
    // A byte that is not part of UTF-8 travels as the lone surrogate U+DC00 + byte, and comes back.
    const std::pair<std::string, std::string> escaped[] = {
        { "\xFF", "\xFF\xDC" }, { "\xC0\x80", "\xC0\xDC\x80\xDC" }, // overlong
        { "\xED\xB2\x80", "\xED\xDC\xB2\xDC\x80\xDC" }, // the form of U+DC80, which stands for a byte
        // A high surrogate's form before what becomes a low surrogate would pair with it.
        { "\xED\xA0\x80\xFF", "\xED\xDC\xA0\xDC\x80\xDC\xFF\xDC" },
        // So would each one of a run of them that ends before such a thing.
        { "\xED\xAB\xAB\xED\xAB\xAB\xAB", "\xED\xDC\xAB\xDC\xAB\xDC\xED\xDC\xAB\xDC\xAB\xDC\xAB\xDC" },
        { "\xE2\x82", "\xE2\xDC\x82\xDC" }, // cut short
        { "\xE9t\xE9", "\xE9\xDCt\x00\xE9\xDC"s }, // Latin-1
    };
    // Each byte that cannot start or continue valid UTF-8 is converted alone. For example, 0xFF
    // becomes the unit 0xDCFF, written little-endian as FF,DC, and the reverse turns such a unit
    // back into the single byte.
    for (const auto& [bytes, utf16] : escaped) {
        EXPECT_EQ(utf8ToUtf16le(bytes), utf16);
        EXPECT_EQ(utf16leToUtf8(utf16), bytes);
    }
    // Other lone surrogates of a file written elsewhere take their own three-byte form, and come back.
    const std::pair<std::string, std::string> lone[] = {
        { "\xED\xA0\x80x", "\x00\xD8x\x00"s }, // high
        { "\xED\xB1\xBF", "\x7F\xDC"s }, // low, below the byte range
        { "\xED\xAF\xBF\xED\xA0\x80", "\xFF\xDB\x00\xD8"s }, // two highs
    };
    // These start from UTF-16, so the reverse direction is checked first. A lone surrogate outside
    // 0xDC80 to 0xDCFF is not a byte escape, so it becomes its own three-byte form and converts
    // back to the same unit.
    for (const auto& [utf8, utf16] : lone) {
        EXPECT_EQ(utf16leToUtf8(utf16), utf8);
        EXPECT_EQ(utf8ToUtf16le(utf8), utf16);
    }
}

// How the registry editor reads its text format, case by case: the file,
// and for each value whether the editor keeps it (with its type and data) or
// drops it. The cases come from the public conformance tests that are run
// against the system's own registry editor and import command
// (programs/regedit/tests/regedit.c and programs/reg/tests/import.c in the
// Wine sources), whose checks record the system's answers.

const std::string testKey = "HKEY_CURRENT_USER\\Software\\Test";

// Appends the one NUL that a quoted REG_SZ value gains when read.
std::string sz(std::string_view text)
{
    return std::string(text) + '\0';
}

// Little-endian bytes of a REG_DWORD: dword(0x17) gives 17,00,00,00, and dword(0x12345678) gives
// 78,56,34,12.
std::string dword(std::uint32_t number)
{
    std::string data;
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    return data;
}

// A file of the older export with its one key and the lines given.
std::string v4(std::string_view lines)
{
    return "REGEDIT4\n\n[" + testKey + "]\n" + std::string(lines);
}

// The same file under the newer header. The UTF-16 cases below are built from these and converted
// with iconv.
std::string v5(std::string_view lines)
{
    return "Windows Registry Editor Version 5.00\n\n[" + testKey + "]\n" + std::string(lines);
}

// A value's expected type and exact data bytes, terminators included.
struct Read {
    std::uint32_t type;
    std::string data;
};

struct Expect {
    std::string name;
    std::optional<Read> windows; // what the registry editor reads; nothing when it drops the value
    // Where ours deliberately keeps what the editor drops: what ours reads.
    std::optional<Read> ours {};
};

enum class Reported { No, Yes };

struct WindowsCase {
    std::string text;
    std::vector<Expect> values; // of testKey
    // Whether ours reports a problem: it does for every line it cannot read
    // (the editor passes over them in silence), so that such a store is not written.
    Reported reported;
    std::vector<std::pair<std::string, bool>> keys {}; // key paths below testKey, and whether they exist
};

// A one-string REG_MULTI_SZ: the text, its NUL, and the list's closing NUL, as the hex(7) lines in
// fullLine give it.
const std::string concatenation = "Line concatenation\0\0"s;
// Five characters in UTF-16LE with a 16-bit terminator. Under hex(0) the bytes are kept as
// written, with no conversion.
const std::string value0 = "V\0a\0l\0u\0e\0\0\0"s;
// Eight bytes. Cases cut off early compare with a prefix of it, as hex64.substr(0, 5) does.
const std::string hex64 = "\x11\x22\x33\x44\x55\x66\x77\x88"s;

// Everything but the files in UTF-16, which are made from these by iconv.
std::vector<WindowsCase> windowsCases()
{
    const auto no = Reported::No;
    const auto yes = Reported::Yes;
    // A hex(7) body split over two lines by a trailing backslash. The continuation line starts
    // with blanks and its bytes read as concatenation.
    const std::string fullLine = "4c,69,6e,65,20,\\\n  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n";
    // Rules the cases pin down. A backslash at end of file keeps the bytes read so far. A
    // backslash right after a byte, with no comma, drops the value. Under REGEDIT4, hex(2) and
    // hex(7) are 8-bit text and gain their final NULs. A ';' after data starts a comment but '#'
    // does not. A value the editor drops is always reported.
    return {
        // Line ends: LF, CR LF and CR alone.
        { v4("\"a\"=\"AValue\"\n"), { { "a", Read { REG_SZ, sz("AValue") } } }, no },
        { "REGEDIT4\r\n\r\n[" + testKey + "]\r\n\"a\"=\"BValue\"\r\n",
            { { "a", Read { REG_SZ, sz("BValue") } } }, no },
        { "REGEDIT4\r\r[" + testKey + "]\r\"a\"=\"DValue\"\r\"b\"=hex:01,\\\r  02\r",
            { { "a", Read { REG_SZ, sz("DValue") } }, { "b", Read { REG_BINARY, "\x01\x02"s } } }, no },
        { v4("\"TestDword\"=dword:00000017\n\"TestBinary\"=hex:aa,bb,cc,11\n\"With=Equals\"=\"asdf\"\n"
             "\"Empty string\"=\"\"\n\"\"=\"Default Value Name\"\n"),
            { { "TestDword", Read { REG_DWORD, dword(0x17) } },
                { "TestBinary", Read { REG_BINARY, "\xaa\xbb\xcc\x11"s } },
                { "With=Equals", Read { REG_SZ, sz("asdf") } }, { "Empty string", Read { REG_SZ, sz("") } },
                { "", Read { REG_SZ, sz("Default Value Name") } } },
            no },
        { v4("\"Line1\"=\"Value1\"\n\n\"Line2\"=\"Value2\"\n\n\n\"Line3\"=\"Value3\"\n\n\n\n\"Line4\"="
             "\"Value4\"\n\n"),
            { { "Line1", Read { REG_SZ, sz("Value1") } }, { "Line4", Read { REG_SZ, sz("Value4") } } }, no },
        { v4("\"Wine1\"=dword:00000782\n\n\"Wine2\"=\"Test Value\"\n\"Wine3\"=hex(7):" + fullLine
              + "#comment\n@=\"Test\"\n;comment\n\n\"Wine4\"=dword:12345678\n\n"),
            { { "Wine1", Read { REG_DWORD, dword(0x782) } }, { "Wine2", Read { REG_SZ, sz("Test Value") } },
                { "Wine3", Read { REG_MULTI_SZ, concatenation } }, { "", Read { REG_SZ, sz("Test") } },
                { "Wine4", Read { REG_DWORD, dword(0x12345678) } } },
            no },
        { v4("\"Wine5\"=\"No newline\""), { { "Wine5", Read { REG_SZ, sz("No newline") } } }, no },
        { v4("\"Wine62a\"=hex(0):56,61,6c,75,65,\\"), { { "Wine62a", Read { REG_NONE, "Value" } } }, no },
        { v4("\"Wine62b\"=hex(2):25,50,41,54,48,25,\\"),
            { { "Wine62b", Read { REG_EXPAND_SZ, sz("%PATH%") } } }, no },
        { v4("\"Wine62c\"=hex:11,22,33,44,55,\\"), { { "Wine62c", Read { REG_BINARY, hex64.substr(0, 5) } } },
            no },
        { v4("\"Wine62d\"=hex(7):4c,69,6e,65,\\"), { { "Wine62d", Read { REG_MULTI_SZ, sz("Line") } } }, no },
        { v4("\"Wine62e\"=hex(100):56,61,6c,75,65,\\"), { { "Wine62e", Read { 0x100, "Value" } } }, no },
        { v4("\"Wine62f\"=hex(7):4c,69,6e,65,20\\"), { { "Wine62f", std::nullopt } }, yes },
        { v4("\"Wine8a\"=dword:1\n\"Wine8b\"=dword:4444\n\n"),
            { { "Wine8a", Read { REG_DWORD, dword(1) } }, { "Wine8b", Read { REG_DWORD, dword(0x4444) } } },
            no },
        // A "\" right after a byte: that value is dropped and the next line read on its own.
        { v4("\"Wine9a\"=hex(2):4c,69,6e,65,00\n\"Wine9b\"=\"Value 1\"\n\"Wine9c\"=hex(2):4c,69,6e,65\\\n"
             "\"Wine9d\"=\"Value 2\"\n\"Wine9e\"=hex(2):4c,69,6e,65,\\\n\"Wine9f\"=\"Value 3\"\n"
             "\"Wine9g\"=\"Value 4\"\n\n"),
            { { "Wine9a", Read { REG_EXPAND_SZ, sz("Line") } }, { "Wine9b", Read { REG_SZ, sz("Value 1") } },
                { "Wine9c", std::nullopt }, { "Wine9d", Read { REG_SZ, sz("Value 2") } },
                { "Wine9e", std::nullopt }, { "Wine9f", std::nullopt },
                { "Wine9g", Read { REG_SZ, sz("Value 4") } } },
            yes },
        { v4("\"double\\\"quote\"=\"valid \\\"or\\\" not\"\n\"single'quote\"=dword:00000008\n\n"
             "\"123/\\\"4;'5\"=\"Random value name\"\n\"Wine\\\\31\"=\"Test value\"\n"),
            { { "double\"quote", Read { REG_SZ, sz("valid \"or\" not") } },
                { "single'quote", Read { REG_DWORD, dword(8) } },
                { "123/\"4;'5", Read { REG_SZ, sz("Random value name") } },
                { "Wine\\31", Read { REG_SZ, sz("Test value") } } },
            no },
        { v4("\"count/up\"=\"one/two/three\"\n\"\\\\foo\\\\bar\"=\"\"\n\n[" + testKey
              + "\\https://example.org]\n\n[" + testKey + "\\Subkey\"1]\n\n[" + testKey + "\\Subkey1c ]\n"),
            { { "count/up", Read { REG_SZ, sz("one/two/three") } },
                { "\\foo\\bar", Read { REG_SZ, sz("") } } },
            no,
            { { "https://example.org", true }, { "Subkey\"1", true }, { "Subkey1c ", true },
                { "Subkey1c", false } } },
        { v4("[" + testKey + "\\Subkey1e\\]\n\"Wine\"=\"Test value\"\n[" + testKey + "\\Subkey1f\\\\]\n"), {},
            no, { { "Subkey1e", true }, { "Subkey1f", true } } },

        // Lines the editor cannot read.
        { v4("\"TestNoEndQuote\"=\"Asdffdsa\n"), { { "TestNoEndQuote", std::nullopt } }, yes },
        { v4("\"TestNoBeginQuote\"=Asdffdsa\"\n"), { { "TestNoBeginQuote", std::nullopt } }, yes },
        { v4("\"TestNoQuotes\"=Asdffdsa\n"), { { "TestNoQuotes", std::nullopt } }, yes },
        { v4("\"NameNoEndQuote=\"Asdffdsa\"\n"), { { "NameNoEndQuote", std::nullopt } }, yes },
        { v4("NameNoBeginQuote\"=\"Asdffdsa\"\n"), { { "NameNoBeginQuote", std::nullopt } }, yes },
        { v4("NameNoQuotes=\"Asdffdsa\"\n"), { { "NameNoQuotes", std::nullopt } }, yes },
        { v4("\"MixedQuotes=Asdffdsa\"\n"),
            { { "MixedQuotes", std::nullopt }, { "MixedQuotes=Asdffdsa", std::nullopt } }, yes },
        { v4("\"Multi-Line1\"=hex(7):4c,69,6e,65,20\\\n,63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line1", std::nullopt } }, yes },
        { v5("\"Multi-Line4\"=hex(7):4c,69,6e,65,20\\\n  ,63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line4", std::nullopt } }, yes },
        { v4("\"Test12a\"=dword:\n\"Test12b\"=dword:hello\n\"Test12c\"=dword:123456789\n"
             "\"Test12d\"=dword:012345678\n\"Test12e\"=dword:000000001\n\n"),
            { { "Test12a", std::nullopt }, { "Test12b", std::nullopt }, { "Test12c", std::nullopt },
                { "Test12d", std::nullopt }, { "Test12e", std::nullopt } },
            yes },
        { v4("\"Test13a\"=dword:12345678abc\n\"Test13b\"=dword:12345678 abc\n\"Test14a\"=dword:0x123\n"
             "\"Test14b\"=dword:123 456\n\"Test14c\"=dword:1234 5678\n\n"),
            { { "Test13a", std::nullopt }, { "Test13b", std::nullopt }, { "Test14a", std::nullopt },
                { "Test14b", std::nullopt }, { "Test14c", std::nullopt } },
            yes },
        { v4("\"Test15a\"=\"foo\"bar\"\n\"Test15b\"=\"foo\"\"bar\"\n\"Test16a\"=\n\"Test16b\"=\\\"\n"
             "\"Test16c\"=\\\"Value\\\"\n\"Test16d\"=\\\"Value\"\n\n"),
            { { "Test15a", std::nullopt }, { "Test15b", std::nullopt }, { "Test16a", std::nullopt },
                { "Test16b", std::nullopt }, { "Test16c", std::nullopt }, { "Test16d", std::nullopt } },
            yes },
        { v4("\"Test\\\n17a\"=\"Value 1\"\n\"Test17b\"=\"Value 2\"\n\"Test\n\\17c\"=\"Value 3\"\n\n"),
            { { "Test17a", std::nullopt }, { "Test17b", Read { REG_SZ, sz("Value 2") } },
                { "Test17c", std::nullopt } },
            yes },
        { v4("\"Test18a\"=dword:1234\\\n5678\n\"Test18b\"=\"Test \\\nValue\"\n\n"),
            { { "Test18a", std::nullopt }, { "Test18b", std::nullopt } }, yes },
        { "REGEDIT4\n\n[" + testKey + "\\\nSubkey1]\n", {}, yes, { { "Subkey1", false } } },
        { v4("[ " + testKey + "\\Subkey1a]\n[\t" + testKey + "\\Subkey1b]\n"), {}, yes,
            { { "Subkey1a", false }, { "Subkey1b", false } } },
        { v4(testKey + "\\No_Opening_Bracket]\n[" + testKey + "\\No_Closing_Bracket\n"), {}, yes,
            { { "No_Opening_Bracket", false }, { "No_Closing_Bracket", false } } },
        // Another header: the editor imports nothing. Ours reads the rest, so
        // that a file that lost its first line still gives the user's
        // settings, and reports it, so that it is not written until repaired.
        { "REGEDIT3\n\n[" + testKey + "]\n\"Test1\"=\"Value\"\n",
            { { "Test1", std::nullopt, Read { REG_SZ, sz("Value") } } }, yes },
        { "regedit4\n\n[" + testKey + "]\n\"Test2\"=\"Value\"\n",
            { { "Test2", std::nullopt, Read { REG_SZ, sz("Value") } } }, yes },
        { "Windows Registry Editor version 5.00\n\n[" + testKey + "]\n\"Test11\"=\"Value\"\n",
            { { "Test11", std::nullopt, Read { REG_SZ, sz("Value") } } }, yes },

        // Comments.
        { v4("#comment\\\n\"Wine1\"=\"Line 1\"\n;comment\\\n\"Wine2\"=\"Line 2\"\n\n"),
            { { "Wine1", Read { REG_SZ, sz("Line 1") } }, { "Wine2", Read { REG_SZ, sz("Line 2") } } }, no },
        { v4("\"Wine3\"=\"Value 1\"#comment\n\"Wine4\"=\"Value 2\";comment\n\"Wine5\"=dword:01020304 "
             "#comment\n"
             "\"Wine6\"=dword:02040608 ;comment\n\n"),
            { { "Wine3", std::nullopt }, { "Wine4", Read { REG_SZ, sz("Value 2") } },
                { "Wine5", std::nullopt }, { "Wine6", Read { REG_DWORD, dword(0x2040608) } } },
            yes },
        { v4("\"Wine7\"=hex(7):4c,69,6e,65,20,\\\n  #comment\n  "
             "63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n"
             "\"Wine8\"=\"A valid line\"\n\"Wine9\"=hex(7):4c,69,6e,65,20,\\\n  ;comment\n"
             "  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n\"Wine10\"=\"Another valid line\"\n\n"),
            { { "Wine7", std::nullopt }, { "Wine8", Read { REG_SZ, sz("A valid line") } },
                { "Wine9", Read { REG_MULTI_SZ, concatenation } },
                { "Wine10", Read { REG_SZ, sz("Another valid line") } } },
            yes },
        { v4("#\"Comment1\"=\"Value 1\"\n;\"Comment2\"=\"Value 2\"\n    #\"Comment3\"=\"Value 3\"\n"
             "    ;\"Comment4\"=\"Value 4\"\n\"Wine11\"=\"Value 6\"#\"Comment5\"=\"Value 5\"\n"
             "\"Wine12\"=\"Value 7\";\"Comment6\"=\"Value 6\"\n\n"),
            { { "Comment1", std::nullopt }, { "Comment2", std::nullopt }, { "Comment3", std::nullopt },
                { "Comment4", std::nullopt }, { "Wine11", std::nullopt }, { "Comment5", std::nullopt },
                { "Wine12", Read { REG_SZ, sz("Value 7") } }, { "Comment6", std::nullopt } },
            yes },
        { v4("\"Wine13\"=#\"Value 8\"\n\"Wine14\"=;\"Value "
             "9\"\n\"Wine15\"=\"#comment1\"\n\"Wine16\"=\";comment2\"\n"
             "\"Wine17\"=\"Value#comment3\"\n\"Wine18\"=\"Value;comment4\"\n\"Wine19\"=\"Value #comment5\"\n"
             "\"Wine20\"=\"Value ;comment6\"\n\"Wine21\"=#dword:00000001\n\"Wine22\"=;dword:00000002\n"
             "\"Wine23\"=dword:00000003#comment\n\"Wine24\"=dword:00000004;comment\n\n"),
            { { "Wine13", std::nullopt }, { "Wine14", std::nullopt },
                { "Wine15", Read { REG_SZ, sz("#comment1") } },
                { "Wine16", Read { REG_SZ, sz(";comment2") } },
                { "Wine17", Read { REG_SZ, sz("Value#comment3") } },
                { "Wine18", Read { REG_SZ, sz("Value;comment4") } },
                { "Wine19", Read { REG_SZ, sz("Value #comment5") } },
                { "Wine20", Read { REG_SZ, sz("Value ;comment6") } }, { "Wine21", std::nullopt },
                { "Wine22", std::nullopt }, { "Wine23", std::nullopt },
                { "Wine24", Read { REG_DWORD, dword(4) } } },
            yes },
        { v4("\"Wine25a\"=dword:1234;5678\n\"Wine25b\"=dword:1234 ;5678\n\"Wine25c\"=dword:1234#5678\n"
             "\"Wine25d\"=dword:1234 #5678\n\n"),
            { { "Wine25a", Read { REG_DWORD, dword(0x1234) } },
                { "Wine25b", Read { REG_DWORD, dword(0x1234) } }, { "Wine25c", std::nullopt },
                { "Wine25d", std::nullopt } },
            yes },
        { v4("\"Wine26a\"=\"Value1\"  ;comment\n\"Wine26b\"=\"Value2\"\t\t;comment\n\"Wine26c\"=\"Value3\"  "
             "#comment\n"
             "\"Wine26d\"=\"Value4\"\t\t#comment\n\n"),
            { { "Wine26a", Read { REG_SZ, sz("Value1") } }, { "Wine26b", Read { REG_SZ, sz("Value2") } },
                { "Wine26c", std::nullopt }, { "Wine26d", std::nullopt } },
            yes },
        { v4("\"Multi-Line1\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\;comment\n  63,61,74,\\;comment\n"
             "  65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line1", Read { REG_MULTI_SZ, concatenation } } }, no },
        { v4("\"Multi-Line2\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\;comment\n  63,61,74,;comment\n"
             "  65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line2", Read { REG_MULTI_SZ, sz("Line concat") } } }, yes },
        { v4("\"Multi-Line3\"=hex(7):4c,69,6e,\\;comment\n  65,20,\\;comment\n  63,6f,6e,\\;comment\n"
             "  63,61,74,\\;comment\n  65,6e,61,74,69,6f,6e,00,00\n\n"
             "\"Multi-Line4\"=hex(7):4c,69,6e,\\;#comment\n  65,20,\\;#comment\n  63,6f,6e,\\;#comment\n"
             "  63,61,74,\\;#comment\n  65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line3", Read { REG_MULTI_SZ, concatenation } },
                { "Multi-Line4", Read { REG_MULTI_SZ, concatenation } } },
            no },
        { v4("\"Multi-Line5\"=hex(7):4c,69,6e,\\;comment\n  65,20,\\;comment\n  63,6f,6e,\\;comment\n"
             "  63,61,74,\\#comment\n  65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line5", std::nullopt } }, yes },
        { v4("\"Multi-Line6\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\;comment\n  63,61,74,\\\n\n"
             "  65,6e,\\;comment\n\n  61,74,69,6f,6e,00,00\n\n"),
            { { "Multi-Line6", Read { REG_MULTI_SZ, concatenation } } }, no },
        { v4("\"Wine55a\"=hex(2):4c,69,6e,65,20,\\\n\"Wine55b\"=\"Test value\"\n"
             "\"Wine55c\"=hex(2):4c,69,6e,65,20,\\\n;comment\n\"Wine55d\"=\"Test value\"\n"
             "\"Wine55e\"=hex(2):4c,69,6e,65,20,\\\n#comment\n\"Wine55f\"=\"Test value\"\n"
             "\"Wine55g\"=hex(2):4c,69,6e,65,20,\\\n\n\"Wine55h\"=\"Test value\"\n"
             "\"Wine55i\"=hex(2):4c,69,6e,65,20\\\n\"Wine55j\"=\"Test value\"\n\n"),
            { { "Wine55a", std::nullopt }, { "Wine55b", std::nullopt }, { "Wine55c", std::nullopt },
                { "Wine55d", std::nullopt }, { "Wine55e", std::nullopt },
                { "Wine55f", Read { REG_SZ, sz("Test value") } }, { "Wine55g", std::nullopt },
                { "Wine55h", std::nullopt }, { "Wine55i", std::nullopt },
                { "Wine55j", Read { REG_SZ, sz("Test value") } } },
            yes },
        { v4("\"Wine58c\"=hex(2):4c,69,6e,65,20,\\\n#comment\n@=\"Default value 3\"\n"),
            { { "Wine58c", std::nullopt }, { "", Read { REG_SZ, sz("Default value 3") } } }, yes },
        { v4("\"Wine58e\"=hex(2):4c,69,6e,65,20\\\n@=\"Default value 5\"\n\n"),
            { { "Wine58e", std::nullopt }, { "", Read { REG_SZ, sz("Default value 5") } } }, yes },
        { v4("\"Wine54a\"=hex(2):4c,69,6e,65,20,\\\n[" + testKey + "\\Subkey1]\n"),
            { { "Wine54a", std::nullopt } }, yes, { { "Subkey1", false } } },
        { v4("\"Wine54b\"=hex(2):4c,69,6e,65,20\\\n[" + testKey + "\\Subkey2]\n"),
            { { "Wine54b", std::nullopt } }, yes, { { "Subkey2", true } } },
        { v4("\"Wine60a\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,63,61,74,\\\n;comment\n  65,6e,\\;comment\n"
             "  61,74,69,6f,6e,00,00\n\n\"Wine60b\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,63,61,74,\\\n"
             "  ;comment\n  65,6e,\\;comment\n  61,74,69,6f,6e,00,00\n\n"
             "\"Wine60e\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\\n\n  63,61,74,\\\n\n\n  65,6e,\\\n\n\n\n"
             "  61,74,69,6f,6e,00,00\n\n\"Wine60f\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,\\\n \n"
             "  63,61,74,\\\n\t\n\t\n  65,6e,\\\n\t \t\n\t \t\n\t \t\n  61,74,69,6f,6e,00,00\n\n"),
            { { "Wine60a", Read { REG_MULTI_SZ, concatenation } },
                { "Wine60b", Read { REG_MULTI_SZ, concatenation } },
                { "Wine60e", Read { REG_MULTI_SZ, concatenation } },
                { "Wine60f", Read { REG_MULTI_SZ, concatenation } } },
            no },
        { v4("\"Wine60c\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,63,61,74,\\\n#comment\n  65,6e,\\;comment\n"
             "  61,74,69,6f,6e,00,00\n\n\"Wine60d\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,63,61,74,\\\n"
             "  #comment\n  65,6e,\\;comment\n  61,74,69,6f,6e,00,00\n\n"),
            { { "Wine60c", std::nullopt }, { "Wine60d", std::nullopt } }, yes },

        // Blanks.
        { "  REGEDIT4\n\n[" + testKey + "]\n\"Wine1a\"=\"Value\"\n\n",
            { { "Wine1a", Read { REG_SZ, sz("Value") } } }, no },
        { " \t REGEDIT4\n\n\t[" + testKey + "]\n\"Wine2b\"=\"Value\"\n\n",
            { { "Wine2b", Read { REG_SZ, sz("Value") } } }, no },
        { v4("  \"Wine3a\"=\"Two leading spaces\"\n\t\"Wine3b\"=\"One leading tab\"\n"
             " \t \"Wine3c\"=\"Space, tab, space\"\n\n"),
            { { "Wine3a", Read { REG_SZ, sz("Two leading spaces") } },
                { "Wine3b", Read { REG_SZ, sz("One leading tab") } },
                { "Wine3c", Read { REG_SZ, sz("Space, tab, space") } } },
            no },
        { "                    REGEDIT4\n\n\t\t\t[" + testKey
                + "]\n\t    \"Wine4a\"=\"Tab and four spaces\"\n    \"Wine4b\"=dword:00112233\n"
                  "\t  \t  \t  \t  \t  \t  \"Wine4c\"=hex(7):4c,69,6e,65,20,\\\n        63,6f,6e,\\;comment\n"
                  "\t\t\t\t63,61,74,\\;comment\n  \t65,6e,61,74,69,6f,6e,00,00\n\n",
            { { "Wine4a", Read { REG_SZ, sz("Tab and four spaces") } },
                { "Wine4b", Read { REG_DWORD, dword(0x112233) } },
                { "Wine4c", Read { REG_MULTI_SZ, concatenation } } },
            no },
        { v4("  \"Wine5a\"=\"Leading spaces\"\n\t\t\"Wine5b\"\t\t=\"Leading tabs\"\n\t  \"Wine5c\"=\t  "
             "\"Tabs and spaces\"\n"
             "    \"Wine5d\"    \t    =    \t    \"More whitespace\"\n\n"),
            { { "Wine5a", Read { REG_SZ, sz("Leading spaces") } },
                { "Wine5b", Read { REG_SZ, sz("Leading tabs") } },
                { "Wine5c", Read { REG_SZ, sz("Tabs and spaces") } },
                { "Wine5d", Read { REG_SZ, sz("More whitespace") } } },
            no },
        { v4("\"  Wine6a\"=\"Leading spaces\"\n\"\t\tWine6b\"=\"Leading tabs\"\n"
             "  \"  Wine6c  \"  =  \"  Spaces everywhere  \"  \n\n"),
            { { "  Wine6a", Read { REG_SZ, sz("Leading spaces") } },
                { "\t\tWine6b", Read { REG_SZ, sz("Leading tabs") } },
                { "  Wine6c  ", Read { REG_SZ, sz("  Spaces everywhere  ") } } },
            no },
        { v4("\"Wine7a\"=\"    Four spaces in the data\"\n\"Wine7b\"=\"\t\tTwo tabs in the data\"\n"
             "\"Wine8a\"=\"Trailing spaces\"    \n\"Wine8b\"=\"Trailing tabs and spaces\"\t  \t\n\n"),
            { { "Wine7a", Read { REG_SZ, sz("    Four spaces in the data") } },
                { "Wine7b", Read { REG_SZ, sz("\t\tTwo tabs in the data") } },
                { "Wine8a", Read { REG_SZ, sz("Trailing spaces") } },
                { "Wine8b", Read { REG_SZ, sz("Trailing tabs and spaces") } } },
            no },
        { v4("\"Wine9a\"=dword:  00000008\n\"Wine9b\"=dword:\t\t00000008\n@  =  \"Test Value\"\n\n"),
            { { "Wine9a", Read { REG_DWORD, dword(8) } }, { "Wine9b", Read { REG_DWORD, dword(8) } },
                { "", Read { REG_SZ, sz("Test Value") } } },
            no },
        { v4("\t@\t=\tdword:\t00000008\t\n\n"), { { "", Read { REG_DWORD, dword(8) } } }, no },

        // Hex data over several lines.
        { v4("\"Wine43a\"=hex(0):56,00,61,00,6c,00,75,00,65,00,00,00\n"
             "\"Wine43b\"=hex(0):56,00,61,00,6c,00,\\\n  75,00,65,00,00,00\n"
             "\"Wine43c\"=hex(0):56,00,61,00,6c,00\\\n,75,00,65,00,00,00\n"
             "\"Wine43d\"=hex(0):56,00,61,00,6c,00\\\n  ,75,00,65,00,00,00\n"
             "\"Wine43e\"=hex(0):56,00,61,00,6c,00\\\n  75,00,65,00,00,00\n"
             "\"Wine43f\"=hex(0):56,00,61,00,6c,00,7\\\n5,00,65,00,00,00\n"
             "\"Wine43g\"=hex(0):56,00,61,00,6c,00,7\\\n  5,00,65,00,00,00\n"
             "\"Wine43h\"=hex(0):56,00,61,00,\\;comment\n  6c,00,75,00,\\\n  65,00,00,00\n"
             "\"Wine43i\"=hex(0):56,00,61,00,\\;comment\n  6c,00,75,00,\n  65,00,00,00\n"
             "\"Wine43j\"=hex(0):56,00,61,00,\\;comment\n  6c,00,75,00,;comment\n  65,00,00,00\n"
             "\"Wine43k\"=hex(0):56,00,61,00,\\;comment\n  6c,00,75,00,\\#comment\n  65,00,00,00\n\n"),
            { { "Wine43a", Read { REG_NONE, value0 } }, { "Wine43b", Read { REG_NONE, value0 } },
                { "Wine43c", std::nullopt }, { "Wine43d", std::nullopt }, { "Wine43e", std::nullopt },
                { "Wine43f", std::nullopt }, { "Wine43g", std::nullopt },
                { "Wine43h", Read { REG_NONE, value0 } },
                { "Wine43i", Read { REG_NONE, value0.substr(0, 8) } },
                { "Wine43j", Read { REG_NONE, value0.substr(0, 8) } }, { "Wine43k", std::nullopt } },
            yes },
        { v4("\"Wine44a\"=hex(2):25,50,41,54,48,25,00\n\"Wine44b\"=hex(2):25,50,41,\\\n  54,48,25,00\n"
             "\"Wine44c\"=hex(2):25,50,41\\\n,54,48,25,00\n\"Wine44d\"=hex(2):25,50,41\\\n  ,54,48,25,00\n"
             "\"Wine44e\"=hex(2):25,50,41\\\n  54,48,25,00\n\"Wine44f\"=hex(2):25,50,4\\\n1,54,48,25,00\n"
             "\"Wine44g\"=hex(2):25,50,4\\\n  1,54,48,25,00\n\"Wine44h\"=hex(2):25,50,41,\\;comment\n  "
             "54,48,\\\n  25,00\n"
             "\"Wine44i\"=hex(2):25,50,41,\\;comment\n  54,48,\n  25,00\n"
             "\"Wine44j\"=hex(2):25,50,41,\\;comment\n  54,48,;comment\n  25,00\n"
             "\"Wine44k\"=hex(2):25,50,41,\\;comment\n  54,48,\\#comment\n  25,00\n\n"),
            { { "Wine44a", Read { REG_EXPAND_SZ, sz("%PATH%") } },
                { "Wine44b", Read { REG_EXPAND_SZ, sz("%PATH%") } }, { "Wine44c", std::nullopt },
                { "Wine44d", std::nullopt }, { "Wine44e", std::nullopt }, { "Wine44f", std::nullopt },
                { "Wine44g", std::nullopt }, { "Wine44h", Read { REG_EXPAND_SZ, sz("%PATH%") } },
                { "Wine44i", Read { REG_EXPAND_SZ, sz("%PATH") } },
                { "Wine44j", Read { REG_EXPAND_SZ, sz("%PATH") } }, { "Wine44k", std::nullopt } },
            yes },
        { v4("\"Wine45a\"=hex:11,22,33,44,55,66,77,88\n\"Wine45b\"=hex:11,22,33,44,\\\n  55,66,77,88\n"
             "\"Wine45c\"=hex:11,22,33,44\\\n,55,66,77,88\n\"Wine45e\"=hex:11,22,33,44\\\n  55,66,77,88\n"
             "\"Wine45h\"=hex:11,22,33,44,\\;comment\n  55,66,\\\n  77,88\n"
             "\"Wine45i\"=hex:11,22,33,44,\\;comment\n  55,66,\n  77,88\n"
             "\"Wine45k\"=hex:11,22,33,\\;comment\n  44,55,66,\\#comment\n  77,88\n\n"),
            { { "Wine45a", Read { REG_BINARY, hex64 } }, { "Wine45b", Read { REG_BINARY, hex64 } },
                { "Wine45c", std::nullopt }, { "Wine45e", std::nullopt },
                { "Wine45h", Read { REG_BINARY, hex64 } },
                { "Wine45i", Read { REG_BINARY, hex64.substr(0, 6) } }, { "Wine45k", std::nullopt } },
            yes },
        { v4("\"Wine47a\"=hex(0):56,61,6c,75,65,00\n\"Wine47b\"=hex(10):56,61,6c,75,65,00\n"
             "\"Wine47e\"=hex(7fff):56,61,6c,75,65,00\n\"Wine47h\"=hex(ffffffff):56,61,6c,75,65,00\n"
             "\"Wine47i\"=hex(100000000):56,61,6c,75,65,00\n\"Wine47j\"=hex(0x2):56,61,6c,75,65,00\n"
             "\"Wine47l\"=hex(x2):56,61,6c,75,65,00\n\n"),
            { { "Wine47a", Read { REG_NONE, sz("Value") } }, { "Wine47b", Read { 0x10, sz("Value") } },
                { "Wine47e", Read { 0x7fff, sz("Value") } }, { "Wine47h", Read { 0xffffffff, sz("Value") } },
                { "Wine47i", std::nullopt }, { "Wine47j", std::nullopt }, { "Wine47l", std::nullopt } },
            yes },
        { v4("\"Wine48a\"=hex(7):4c,69,6e,65,20,  \\\n  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n"
             "\"Wine48b\"=hex(7):4c,69,6e,65,20,\t\\\n  63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n"
             "\"Wine49\"=hex(2):25,50,41,54,48,25,00,\n\n"),
            { { "Wine48a", Read { REG_MULTI_SZ, concatenation } },
                { "Wine48b", Read { REG_MULTI_SZ, concatenation } },
                { "Wine49", Read { REG_EXPAND_SZ, sz("%PATH%") } } },
            no },
        { v4("\"Wine50a\"=hex(2):25,50,41,54,48,25,00  "
             ";comment\n\"Wine50b\"=hex(2):25,50,41,54,48,25,00\t;comment\n"
             "\"Wine50c\"=hex(2):25,50,41,54,48,25,00  "
             "#comment\n\"Wine50d\"=hex(2):25,50,41,54,48,25,00\t#comment\n"
             "\"Wine51a\"=hex(0):25,50,100,54,48,25,00\n\"Wine51b\"=hex(0):25,1a4,100,164,124,25,00\n\n"),
            { { "Wine50a", Read { REG_EXPAND_SZ, sz("%PATH%") } },
                { "Wine50b", Read { REG_EXPAND_SZ, sz("%PATH%") } }, { "Wine50c", std::nullopt },
                { "Wine50d", std::nullopt }, { "Wine51a", std::nullopt }, { "Wine51b", std::nullopt } },
            yes },
        { v4("\"Wine52a\"=hex(2):25,48\\,4f,4d,45,25,00\n\"Wine52b\"=hex(2):25,48,\\4f,4d,45,25,00\n"
             "\"Wine52c\"=hex(2):25,48\\ ,4f,4d,45,25,00\n\"Wine52d\"=hex(2):25,48,\\ 4f,4d,45,25,00\n"
             "\"Wine52e\"=hex(2):\\25,48,4f,4d,45,25,00\n\"Wine52f\"=hex(2):\\ 25,48,4f,4d,45,25,00\n"
             "\"Wine52g\"=hex(2):25,48,4\\f,4d,45,25,00\n\"Wine52h\"=hex(2):25,48,4\\\n  f,4d,45,25,00\n"
             "\"Wine52i\"=hex(2):25,50,\\,41,54,48,25,00\n\"Wine52j\"=hex(2):25,48,4f,4d,45,25,5c,\\\\\n"
             "  25,50,41,54,48,25,00\n\"Wine52k\"=hex(2):,\\\n  25,48,4f,4d,45,25,00\n"
             "\"Wine52l\"=hex(2):\\\n  25,48,4f,4d,45,25,00\n\n"),
            { { "Wine52a", std::nullopt }, { "Wine52b", std::nullopt }, { "Wine52c", std::nullopt },
                { "Wine52d", std::nullopt }, { "Wine52e", std::nullopt }, { "Wine52f", std::nullopt },
                { "Wine52g", std::nullopt }, { "Wine52h", std::nullopt }, { "Wine52i", std::nullopt },
                { "Wine52j", std::nullopt }, { "Wine52k", std::nullopt },
                { "Wine52l", Read { REG_EXPAND_SZ, sz("%HOME%") } } },
            yes },
        { v4("\"Wine53a\"=hex(2):25,48,4f,4d,45,25,5c,\\\n  25,50,41,54,48,25,00\n"
             "\"Wine53b\"=hex(2):25,48,4f,4d,45,25,5c\\\n  25,50,41,54,48,25,00\n"
             "\"Wine53c\"=hex(2):25,48,4f,4d,45,25,5c,  \\  ;comment\n  25,50,41,54,48,25,00\n"
             "\"Wine53d\"=hex(2):25,48,4f,4d,45,25,5c  \\  ;comment\n  25,50,41,54,48,25,00\n"
             "\"Wine53e\"=hex(2):25,48,4f,4d,45,25,5c,\\\t  ;comment\n  25,50,41,54,48,25,00\n"
             "\"Wine53f\"=hex(2):25,48,4f,4d,45,25,5c\\\t  ;comment\n  25,50,41,54,48,25,00\n\n"),
            { { "Wine53a", Read { REG_EXPAND_SZ, sz("%HOME%\\%PATH%") } }, { "Wine53b", std::nullopt },
                { "Wine53c", Read { REG_EXPAND_SZ, sz("%HOME%\\%PATH%") } }, { "Wine53d", std::nullopt },
                { "Wine53e", Read { REG_EXPAND_SZ, sz("%HOME%\\%PATH%") } }, { "Wine53f", std::nullopt } },
            yes },
        { v4("\"Wine59a\"=hex:11,22,33,\\\n\\\n  44,55,66\n\"Wine59b\"=hex:11,22,33,\\\n  \\\n  44,55,66\n"
             "\"Wine61a\"=hex(0):25,48,4f,4d,45,25,5c,/\n  25,50,41,54,48,25,00\n"
             "\"Wine63a\"=hex(7):4c,69,6e,65,20,\\\n  ,63,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n"
             "\"Wine63b\"=hex(7):4c,69,6e,65,20,\\\n  63,,6f,6e,63,61,74,65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Wine59a", std::nullopt }, { "Wine59b", std::nullopt }, { "Wine61a", std::nullopt },
                { "Wine63a", std::nullopt }, { "Wine63b", std::nullopt } },
            yes },
        { v4("\"Wine64a\"=hex(7):4c,69,6e,65,00,00\n\"Wine64b\"=hex(7):" + fullLine
              + "\"Wine64c\"=hex(7):4c,69,6e,65,20,\\;comment\n  63,6f,6e,63,61,74,\\\n  "
                "65,6e,61,74,69,6f,6e,00,00\n"
                "\"Wine64e\"=hex(7):4c,69,6e,65,20,\\\n  63,6f,6e,63,61,74,;comment\n  "
                "65,6e,61,74,69,6f,6e,00,00\n\n"),
            { { "Wine64a", Read { REG_MULTI_SZ, "Line\0\0"s } },
                { "Wine64b", Read { REG_MULTI_SZ, concatenation } },
                { "Wine64c", Read { REG_MULTI_SZ, concatenation } },
                { "Wine64e", Read { REG_MULTI_SZ, sz("Line concat") } } },
            yes },
        { v4("\"Wine65a\"=hex(100):25,50,41,54,48,25,00\n\"Wine65c\"=hex(100):25,50,41,\\;comment\n  "
             "54,48,\\\n  25,00\n"
             "\"Wine65e\"=hex(100):25,50,41,\\;comment\n  54,48,;comment\n  25,00\n"),
            { { "Wine65a", Read { 0x100, sz("%PATH%") } }, { "Wine65c", Read { 0x100, sz("%PATH%") } },
                { "Wine65e", Read { 0x100, "%PATH" } } },
            yes },
        // Expandable texts and lists get their final NUL.
        { v4("\"Wine66a\"=hex(7):4c,69,6e,65\n\"Wine66b\"=hex(7):4c,69,6e,65,\n\"Wine66c\"=hex(7):4c,69,6e,"
             "65,00\n"
             "\"Wine66d\"=hex(7):4c,69,6e,65,00,\n\"Wine66e\"=hex(7):4c,69,6e,65,00,00\n"
             "\"Wine66f\"=hex(7):4c,69,6e,65,00,00,\n\"Wine67a\"=hex(2):25,50,41,54,48,25\n"
             "\"Wine67b\"=hex(2):25,50,41,54,48,25,\n\"Wine67c\"=hex(2):25,50,41,54,48,25,00\n\n"),
            { { "Wine66a", Read { REG_MULTI_SZ, sz("Line") } },
                { "Wine66b", Read { REG_MULTI_SZ, sz("Line") } },
                { "Wine66c", Read { REG_MULTI_SZ, sz("Line") } },
                { "Wine66d", Read { REG_MULTI_SZ, sz("Line") } },
                { "Wine66e", Read { REG_MULTI_SZ, "Line\0\0"s } },
                { "Wine66f", Read { REG_MULTI_SZ, "Line\0\0"s } },
                { "Wine67a", Read { REG_EXPAND_SZ, sz("%PATH%") } },
                { "Wine67b", Read { REG_EXPAND_SZ, sz("%PATH%") } },
                { "Wine67c", Read { REG_EXPAND_SZ, sz("%PATH%") } } },
            no },
        { v4("\"Wine68a\"=hex(1):\n\"Wine68b\"=hex(2):\n\"Wine68c\"=hex(3):\n\"Wine68d\"=hex(4):"
             "\n\"Wine68e\"=hex(7):\n"
             "\"Wine68f\"=hex(100):\n\"Wine68g\"=hex(abcd):\n\"Wine68h\"=hex:\n\"Wine68i\"=hex(0):\n\n"),
            { { "Wine68a", Read { REG_SZ, "" } }, { "Wine68b", Read { REG_EXPAND_SZ, "" } },
                { "Wine68c", Read { REG_BINARY, "" } }, { "Wine68d", Read { REG_DWORD, "" } },
                { "Wine68e", Read { REG_MULTI_SZ, "" } }, { "Wine68f", Read { 0x100, "" } },
                { "Wine68g", Read { 0xabcd, "" } }, { "Wine68h", Read { REG_BINARY, "" } },
                { "Wine68i", Read { REG_NONE, "" } } },
            no },
        { v4("\"Wine69a\"=\"\\\\0\"\n\"Wine69b\"=\"\\\\0\\\\0\"\n\"Wine69e\"=\"Value3\\\\0Value4\"\n\n"),
            { { "Wine69a", Read { REG_SZ, sz("\\0") } }, { "Wine69b", Read { REG_SZ, sz("\\0\\0") } },
                { "Wine69e", Read { REG_SZ, sz("Value3\\0Value4") } } },
            no },
        // An unknown escape: the editor drops the value. Ours keeps the
        // backslash as typed, as a hand-typed path ("C:\Users") has it.
        { v4("\"Wine70a\"=\"\\0\"\n\"Wine70e\"=\"Value3\\0Value4\"\n\n"),
            { { "Wine70a", std::nullopt, Read { REG_SZ, sz("\\0") } },
                { "Wine70e", std::nullopt, Read { REG_SZ, sz("Value3\\0Value4") } } },
            no },

        // Removals.
        { v4("\"Wine46a\"=\"Test Value\"\n\"Wine46b\"=dword:00000008\n\"Wine46c\"=hex:11,22,33,44\n"
             "\"Wine46d\"=hex(7):"
              + fullLine
              + "\"Wine46e\"=hex(2):25,50,41,54,48,25,00\n\"Wine46f\"=hex(0):56,00,61,00,6c,00,75,00,65,00,"
                "00,00\n"
                "\"Wine46a\"=-\n\"Wine46b\"=  -\n\"Wine46c\"=  \t-\t  \n\"Wine46e\"=- ;comment\n\n"),
            { { "Wine46a", std::nullopt }, { "Wine46b", std::nullopt }, { "Wine46c", std::nullopt },
                { "Wine46d", Read { REG_MULTI_SZ, concatenation } }, { "Wine46e", std::nullopt },
                { "Wine46f", Read { REG_NONE, value0 } } },
            no },
        { v4("\"Wine46d\"=\"Test\"\n\"Wine46f\"=\"Test\"\n\"Wine46d\"=-\"Test\"\n\"Wine46f\"=- #comment\n\n"),
            { { "Wine46d", Read { REG_SZ, sz("Test") } }, { "Wine46f", Read { REG_SZ, sz("Test") } } }, yes },
        { v4("[" + testKey + "\\Subkey2a]\n\n[" + testKey + "\\Subkey2b\\Deeper]\n\"Wine\"=\"x\"\n\n["
              + testKey + "\\Subkey3a]\n\n[-" + testKey
              + "\\Subkey2a]\n\n[-hKeY_cUrReNt_UsEr\\Software\\Test\\sUbKeY2B]\n\n[" + testKey
              + "\\Subkey3a]\n\"After\"=\"kept\"\n"),
            {}, no,
            { { "Subkey2a", false }, { "Subkey2b", false }, { "Subkey2b\\Deeper", false },
                { "Subkey3a", true } } },
        { v4("[" + testKey + "\\Subkey4a]\n\n[" + testKey + "]\n\n[-" + testKey
              + "\\Subkey4a]\n\"Wine46a\"=dword:12345678\n\n"),
            { { "Wine46a", std::nullopt } }, yes, { { "Subkey4a", false } } },
        { v4("[ -" + testKey + "\\Subkey2a]\n[-\t" + testKey + "\\Subkey2b]\n"), {}, yes,
            { { "Subkey2a", false }, { "Subkey2b", false } } },
    };
}

// checks counts every value and key compared. asWindows counts those whose outcome matches the
// editor's, even where ours deliberately reads otherwise, so the printed ratio shows how far the
// two differ.
struct Tally {
    std::size_t checks { 0 };
    std::size_t asWindows { 0 };
};

// With no expected read, passes only if the value is absent. Otherwise type and every data byte
// must match.
bool reads(const RegistryValue* value, const std::optional<Read>& read)
{
    if (!read)
        return value == nullptr;
    return value && value->type == read->type && value->data == read->data;
}

// Builds a failure message: type number, then each data byte as two hex digits. The buffer of 4
// holds the space, two digits and the NUL, which is enough since an unsigned char never needs more
// than two digits.
std::string shown(const RegistryValue* value)
{
    if (!value)
        return "nothing";
    std::string text = "type " + std::to_string(value->type) + ", data";
    for (unsigned char c : value->data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        text += hex;
    }
    return text;
}

// Reads the file and checks every value and key the case names against what
// ours should read; counts the checks that read as the editor reads them.
void expectRead(const std::string& bytes, const WindowsCase& c, Tally& tally)
{
    std::vector<RegistryProblem> problems;
    RegistryDocument document = parseRegistryText(bytes, problems);
    // Ours must report a problem exactly when the case says so. The first problem's line and
    // reason are appended to help find the line that failed.
    EXPECT_EQ(!problems.empty(), c.reported == Reported::Yes)
        << c.text
        << (problems.empty()
                   ? ""
                   : "\nline " + std::to_string(problems.front().line) + ": " + problems.front().reason);
    // testKey is given in its mixed case, and findKey compares paths regardless of case. The
    // result is null when the file gave the key no section, and then every value counts as absent.
    const RegistryKey* key = document.findKey(testKey);
    for (const auto& expect : c.values) {
        const RegistryValue* value = nullptr;
        // The loop does not stop at a match, so if two names differ only in case, the later one is
        // checked.
        for (std::size_t i = 0; key && i < key->values.size(); ++i) {
            if (equalsIgnoringCase(key->values[i].name, expect.name))
                value = &key->values[i];
        }
        ++tally.checks;
        tally.asWindows += reads(value, expect.windows);
        // Ours is checked against its own expectation where one is given, and otherwise against
        // the editor's.
        EXPECT_TRUE(reads(value, expect.ours ? expect.ours : expect.windows))
            << "value \"" << expect.name << "\" reads as " << shown(value) << " in\n"
            << c.text;
    }
    for (const auto& [path, exists] : c.keys) {
        ++tally.checks;
        // holdsKey is true for a listed key or any of its ancestors. "Subkey1c " with its trailing
        // blank is held while "Subkey1c" is not, so blanks in names count.
        bool held = document.holdsKey(testKey + "\\" + path);
        tally.asWindows += held == exists;
        EXPECT_EQ(held, exists) << "key " << path << " in\n" << c.text;
    }
}

TEST(RegistryTextTest, ReadsWhatTheRegistryEditorReads)
{
    Tally tally;
    for (const auto& c : windowsCases())
        expectRead(c.text, c, tally);

    // Files of the newer header in UTF-16, with a byte order mark: text in
    // hex is UTF-16 there.
    const std::string wide = "\u3041Value";
    // In a UTF-16 file, hex(2) and hex(7) data is UTF-16LE and reads as UTF-8 in the document.
    // hex(2) without a terminator still gains one, as "%PATH%" shows.
    const WindowsCase utf16[] = {
        { v5("\"Wine3\"=hex(7):4c,00,69,00,6e,00,65,00,20,00,63,00,6f,00,6e,00,63,00,\\\n"
             "  61,00,74,00,65,00,6e,00,61,00,74,00,69,00,6f,00,6e,00,00,00,00,00\n"
             "\"Wine67a\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00\n\"TestValue3\"=\""
              + wide + "\"\n"),
            { { "Wine3", Read { REG_MULTI_SZ, concatenation } },
                { "Wine67a", Read { REG_EXPAND_SZ, sz("%PATH%") } },
                { "TestValue3", Read { REG_SZ, sz(wide) } } },
            Reported::No },
        { "Windows Registry Editor Version 5.00\r\r[" + testKey + "]\r\"TestValue5\"=\"" + wide + "\"\r",
            { { "TestValue5", Read { REG_SZ, sz(wide) } } }, Reported::No },
    };
    for (const auto& c : utf16)
        expectRead("\xFF\xFE" + test::iconv(c.text, "UTF-8", "UTF-16LE"), c, tally);

    // The agreement count is only printed and fails nothing. Differences that matter fail through
    // the EXPECTs in expectRead.
    std::printf("%zu of %zu checks read as the registry editor reads them\n", tally.asWindows, tally.checks);
}

// "x"=- removes the x set before it, and [-HKEY_CURRENT_USER\B] removes B together with B\C. So
// only key A with value y remains, and B is neither a key nor an ancestor. The removal lines stay
// in the text, so formatting gives the file back unchanged.
TEST(RegistryTextTest, RemovalLinesStayInTheTextAndWhatIsAddedAfterThemStays)
{
    const std::string text
        = "Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\A]\r\"x\"=\"1\"\r\"y\"=\"2\"\r"
          "\"x\"=-\r\r[HKEY_CURRENT_USER\\B\\C]\r\"z\"=\"3\"\r\r[-HKEY_CURRENT_USER\\B]\r";
    std::vector<RegistryProblem> problems;
    RegistryDocument document = parseRegistryText(text, problems);
    ASSERT_TRUE(problems.empty()) << problems.front().reason;
    ASSERT_EQ(document.keys.size(), 1U);
    ASSERT_EQ(document.keys[0].values.size(), 1U);
    EXPECT_EQ(document.keys[0].values[0].name, "y");
    EXPECT_FALSE(document.holdsKey("HKEY_CURRENT_USER\\B"));
    EXPECT_EQ(formatRegistryText(document), text);

    // Set again, the removed value and key go past the lines that removed them.
    document.keys[0].values.push_back({ "x", REG_SZ, "new\0"s });
    // addKey returns the new key, so its value can be pushed straight on. B\C is added although a
    // removal of B follows in the file.
    document.addKey("HKEY_CURRENT_USER\\B\\C").values.push_back({ "z", REG_SZ, "again\0"s });
    std::string written = formatRegistryText(document);
    // New lines use the file's own ending, a lone CR, so no '\n' may appear anywhere.
    EXPECT_EQ(written.find('\n'), std::string::npos) << "the file's own line ending, CR: " << written;
    EXPECT_NE(written.find("\"x\"=-\r"), std::string::npos);
    EXPECT_NE(written.find("[-HKEY_CURRENT_USER\\B]\r"), std::string::npos);
    // Reading the written text again must give the new x and z. The removals are applied in file
    // order, so the new lines must come after them to survive.
    RegistryDocument back = parseRegistryText(written, problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_NE(valueOf(back, "HKEY_CURRENT_USER\\A", "x"), nullptr) << written;
    EXPECT_EQ(valueOf(back, "HKEY_CURRENT_USER\\A", "x")->data, "new\0"s);
    ASSERT_NE(valueOf(back, "HKEY_CURRENT_USER\\B\\C", "z"), nullptr) << written;
    EXPECT_EQ(valueOf(back, "HKEY_CURRENT_USER\\B\\C", "z")->data, "again\0"s);
}

// Under REGEDIT4, hex(2) and hex(7) bytes are text as they are: 25,...,00 reads as "%PATH%\0", and
// 61,00,62,00,00 keeps its bytes as a list. Changed data is written back the same way, so c3,a9
// stays two bytes and is not converted to UTF-16.
TEST(RegistryTextTest, TheOlderExportKeepsItsTextInHexEightBit)
{
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"e\"=hex(2):25,50,41,54,48,25,00\n"
                             "\"m\"=hex(7):61,00,62,00,00\n";
    std::vector<RegistryProblem> problems;
    RegistryDocument document = parseRegistryText(text, problems);
    ASSERT_TRUE(problems.empty());
    ASSERT_EQ(document.keys.size(), 1U);
    EXPECT_EQ(valueOf(document, "HKEY_CURRENT_USER\\A", "e")->data, "%PATH%\0"s);
    EXPECT_EQ(valueOf(document, "HKEY_CURRENT_USER\\A", "m")->data, "a\0b\0\0"s);

    RegistryValue* expand = valueOf(document, "HKEY_CURRENT_USER\\A", "e");
    expand->data = "caf\xC3\xA9\0"s;
    expand->changed = true;
    std::string written = formatRegistryText(document);
    EXPECT_NE(written.find("\"e\"=hex(2):63,61,66,c3,a9,00\n"), std::string::npos) << written;
    RegistryDocument back = parseRegistryText(written, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(valueOf(back, "HKEY_CURRENT_USER\\A", "e")->data, "caf\xC3\xA9\0"s);
}

TEST(RegistryTextTest, HiveNames)
{
    // Full hive names in any case come back in upper case.
    EXPECT_EQ(canonicalHiveName("hkey_current_user"), "HKEY_CURRENT_USER");
    EXPECT_EQ(canonicalHiveName("HKEY_Classes_Root"), "HKEY_CLASSES_ROOT");
    // Short forms such as HKCU are not accepted and give an empty string.
    EXPECT_EQ(canonicalHiveName("HKCU"), "");
}

} // namespace
} // namespace tvrn2
