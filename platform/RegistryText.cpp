#include "platform/RegistryText.h"

#include "platform/Blanks.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tvrn2 {
namespace {

constexpr std::string_view header = "Windows Registry Editor Version 5.00";
// The older export's header: its text in hex is 8-bit, not UTF-16.
constexpr std::string_view header4 = "REGEDIT4";
constexpr std::array<std::string_view, 4> hiveNames { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
    "HKEY_LOCAL_MACHINE", "HKEY_USERS" };
constexpr std::size_t lineWidth = 80;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A quoted text from its opening quote; `text` is left after the closing
// quote. As the registry editor writes them, "\\" stands for a backslash and
// "\"" for a quote; any other backslash is a backslash (a hand-typed path).
std::optional<std::string> readQuoted(std::string_view& text)
{
    if (text.empty() || text.front() != '"')
        return std::nullopt;
    auto escaped = [&](std::size_t i) {
        return text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"');
    };
    std::size_t close = 1;
    while (close < text.size() && text[close] != '"')
        close += escaped(close) ? 2 : 1;
    if (close >= text.size())
        return std::nullopt;
    std::string result;
    // Room for the NUL a text value ends with.
    result.reserve(close);
    for (std::size_t i = 1; i < close; ++i) {
        if (escaped(i))
            ++i;
        result.push_back(text[i]);
    }
    text.remove_prefix(close + 1);
    return result;
}

std::string quoted(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            result.push_back('\\');
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

// FNV-1a over the path folded to lower case, its bits then mixed (as
// splitmix64 does) for the index, which takes the low ones. The sum runs
// from the front, so one pass over a path gives the hash of every path
// above it on the way.
class FoldedHash {
public:
    void add(char c)
    {
        m_sum ^= static_cast<unsigned char>(lowerAscii(c));
        m_sum *= 1099511628211ULL;
    }

    std::uint64_t value() const
    {
        std::uint64_t hash = m_sum;
        hash ^= hash >> 30;
        hash *= 0xbf58476d1ce4e5b9ULL;
        hash ^= hash >> 27;
        hash *= 0x94d049bb133111ebULL;
        return hash ^ (hash >> 31);
    }

private:
    std::uint64_t m_sum { 14695981039346656037ULL };
};

std::uint64_t foldedHash(std::string_view path)
{
    FoldedHash hash;
    for (char c : path)
        hash.add(c);
    return hash.value();
}

bool isTextType(std::uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// One line of the text: where its bytes are (line break included) and what
// it says (line break excluded), in UTF-8.
struct Line {
    std::size_t begin { 0 };
    std::size_t end { 0 };
    std::string_view text;
};

bool isCommentLine(std::string_view trimmed)
{
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// Blanks, then the end of the line or a ";" comment: nothing more on it.
bool restIsEmpty(std::string_view rest)
{
    rest = trimBlanks(rest);
    return rest.empty() || rest.front() == ';';
}

// What one line of hex data says: the data ends on it, goes on over the next
// line, or cannot be read.
enum class HexLine { Done, Continued, Unreadable };

// Reads "xx,xx,..." into `bytes`, as the registry editor does: each byte two
// hexadecimal digits, a comma after each but the last (a comma may end the
// list), blanks between them, a ";" comment after them; "\" after a comma
// goes on over the next line. On a line that goes on with the data there must
// be a byte before such a "\".
HexLine readHexLine(std::string_view text, std::string& bytes, bool continuation)
{
    std::size_t i = 0;
    bool afterComma = true; // a byte may come next
    bool sawByte = false;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    for (;;) {
        skipBlanks();
        if (i == text.size() || text[i] == ';')
            return HexLine::Done;
        char c = text[i];
        if (c == '\\') {
            // A "\" right after a byte ends nothing: the value is dropped and
            // the next line is read on its own.
            if (!afterComma || (continuation && !sawByte))
                return HexLine::Unreadable;
            return restIsEmpty(text.substr(i + 1)) ? HexLine::Continued : HexLine::Unreadable;
        }
        if (c == ',') {
            if (afterComma)
                return HexLine::Unreadable;
            afterComma = true;
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && hexDigit(text[i]) >= 0)
            ++i;
        if (!afterComma || i - start != 2)
            return HexLine::Unreadable;
        bytes.push_back(static_cast<char>(hexDigit(text[start]) * 16 + hexDigit(text[start + 1])));
        afterComma = false;
        sawByte = true;
    }
}

// Reads the text in one pass, line by line, with the lines seen in place in
// the document's bytes (a UTF-16 line decoded on its own).
class Parser {
public:
    Parser(std::string bytes, std::vector<RegistryProblem>& problems)
        : m_problems(problems)
    {
        m_document.source = std::move(bytes);
        m_document.encoding = detectTextEncoding(m_document.source);
        m_utf16 = m_document.encoding.form == TextEncoding::Form::Utf16le;
        m_next = byteOrderMark(m_document.encoding).size();
        // Room for the keys, so that they are not moved as the list of them
        // grows: as many as there are "[" in the text, but not more than one
        // in 64 bytes, so that a text of brackets takes little.
        const std::string& source = m_document.source;
        auto keys = std::min(
            static_cast<std::size_t>(std::count(source.begin(), source.end(), '[')), source.size() / 64);
        m_document.keys.reserve(keys);
        m_document.paths.reserve(keys);
        m_keySeen.reserve(keys);
    }

    RegistryDocument run()
    {
        bool sawHeader = false;
        while (nextLine()) {
            std::string_view line = trimBlanks(m_line.text);
            if (line.empty() || isCommentLine(line))
                continue;
            if (!sawHeader) {
                sawHeader = true;
                if (line == header || line == header4) {
                    m_document.hasHeader = true;
                    m_document.eightBitText = line == header4;
                    continue;
                }
                // The registry editor imports nothing from such a file. The
                // store reads what it can, so that a file that lost its first
                // line still gives the user's settings, and reports it, so
                // that it is not written until it is repaired.
                problem(std::string("the first line is not \"").append(header).append("\""));
                if (line.front() != '[' && line.front() != '"' && line.front() != '@')
                    continue;
            }
            // Lines the registry editor passes over in silence (a value
            // outside a key, a line of no known form, a value it cannot read)
            // are reported here: the store is then not written, so that a
            // file a person or program got wrong is not made worse.
            if (line.front() == '[')
                readKey(line);
            else if (line.front() == '"' || line.front() == '@')
                readValue(line);
            else
                problem("a line that is neither a key nor a value");
        }
        applyRemovals();
        if (m_utf16 && (m_document.source.size() - byteOrderMark(m_document.encoding).size()) % 2 != 0) {
            m_lineNumber = std::max<std::size_t>(m_lineNumber, 1);
            problem("UTF-16 text that ends in half a character");
        }
        return std::move(m_document);
    }

private:
    void problem(std::string reason) { m_problems.push_back({ m_lineNumber, std::move(reason) }); }

    // Moves m_line on to the next line; false past the last. A line ends
    // with LF, CR LF or a CR alone (as old Mac files end their lines).
    bool nextLine()
    {
        std::string_view bytes = m_document.source;
        std::size_t at = m_next;
        if (m_utf16 ? at + 1 >= bytes.size() : at >= bytes.size())
            return false;
        std::size_t end = at;
        std::size_t breakLength = 0;
        std::string_view content;
        if (!m_utf16) {
            std::size_t lineBreak = bytes.find_first_of("\r\n", at);
            if (lineBreak == bytes.npos) {
                end = bytes.size();
            } else {
                breakLength
                    = bytes[lineBreak] == '\r' && lineBreak + 1 < bytes.size() && bytes[lineBreak + 1] == '\n'
                    ? 2
                    : 1;
                end = lineBreak + breakLength;
            }
            content = bytes.substr(at, end - breakLength - at);
        } else {
            auto unitAt = [&](std::size_t i) {
                return i + 1 < bytes.size() && bytes[i + 1] == '\0' ? bytes[i] : 'x';
            };
            while (end + 1 < bytes.size()) {
                char unit = unitAt(end);
                end += 2;
                if (unit == '\n' || unit == '\r') {
                    breakLength = 2;
                    if (unit == '\r' && unitAt(end) == '\n') {
                        end += 2;
                        breakLength = 4;
                    }
                    break;
                }
            }
            m_decoded = utf16leToUtf8(bytes.substr(at, end - breakLength - at));
            content = m_decoded;
            // A last odd byte belongs to the last line's bytes.
            if (end + 1 == bytes.size())
                end = bytes.size();
        }
        if (breakLength && !m_sawLineEnd) {
            m_sawLineEnd = true;
            std::size_t unit = m_utf16 ? 2 : 1;
            m_document.lineEnding = breakLength == 2 * unit ? "\r\n"
                : bytes[end - unit] == '\r'                 ? "\r"
                                                            : "\n";
        }
        m_line = { at, end, content };
        m_next = end;
        ++m_lineNumber;
        return true;
    }

    // A key path as the file gives it (between the brackets, after the "-"
    // of a removal) in full, with the hive's canonical name; nothing, with a
    // problem reported, when it names no key.
    std::optional<std::string> keyPath(std::string_view path)
    {
        while (!path.empty() && path.back() == '\\')
            path.remove_suffix(1);
        std::string_view hive = path.substr(0, path.find('\\'));
        std::string_view canonical = canonicalHiveName(hive);
        if (canonical.empty()) {
            problem("an unknown hive");
            return std::nullopt;
        }
        std::string full;
        full.reserve(path.size() - hive.size() + canonical.size());
        full.append(canonical).append(path.substr(hive.size()));
        if (full.find("\\\\") != std::string::npos) {
            problem("an empty key name in the path");
            return std::nullopt;
        }
        if (auto beyond = keyPathBeyondLimits(full)) {
            problem(std::move(*beyond));
            return std::nullopt;
        }
        return full;
    }

    void readKey(std::string_view line)
    {
        m_key = noKey;
        if (line.back() != ']')
            return problem("a key line without its closing \"]\"");
        std::string_view path = line.substr(1, line.size() - 2);
        if (!path.empty() && path.front() == '-') {
            // "[-key]" removes the key and every key below it, as far as the
            // file has read; the values after it belong to no key.
            if (auto removed = keyPath(path.substr(1))) {
                // One entry a path, with its latest line: a path removed
                // again and again costs no more to look up.
                std::uint64_t hash = foldedHash(*removed);
                auto [first, last] = m_removedKeys.equal_range(hash);
                auto same = std::find_if(first, last,
                    [&](const auto& entry) { return equalsIgnoringCase(entry.second.path, *removed); });
                if (same != last)
                    same->second.at = m_line.begin;
                else
                    m_removedKeys.emplace(hash, RemovedKey { std::move(*removed), m_line.begin });
            }
            return;
        }
        auto full = keyPath(path);
        if (!full)
            return;
        RegistryKey* key = m_document.findKey(*full);
        if (!key) {
            key = &m_document.addKey(std::move(*full));
            m_keySeen.push_back(0);
        }
        m_key = static_cast<std::size_t>(key - m_document.keys.data());
        key->source = { m_line.begin, m_line.end };
        m_keySeen[m_key] = m_line.begin;
    }

    void readValue(std::string_view line)
    {
        std::size_t firstByte = m_line.begin;
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quotedName = readQuoted(line);
            if (!quotedName)
                return problem("a value name without its closing quote");
            name = std::move(*quotedName);
        }
        line = trimBlanks(line);
        if (line.empty() || line.front() != '=')
            return problem("a value without \"=\"");
        line = trimBlanks(line.substr(1));
        if (m_key == noKey)
            return problem("a value outside a key");
        if (line.empty())
            return problem("a value without data");

        RegistryValue value { std::move(name), REG_SZ, {}, {}, false };
        bool removal = false;
        if (line.front() == '"') {
            auto text = readQuoted(line);
            if (!text || !restIsEmpty(line))
                return problem("a text value that is not one quoted text");
            value.data = std::move(*text);
            value.data.push_back('\0');
        } else if (startsWithIgnoringCase(line, "dword:")) {
            std::string_view digits = trimBlanks(line.substr(6));
            std::size_t length = 0;
            while (length < digits.size() && hexDigit(digits[length]) >= 0)
                ++length;
            if (length == 0 || length > 8 || !restIsEmpty(digits.substr(length)))
                return problem("a dword value that is not 1 to 8 hexadecimal digits");
            std::uint32_t number = 0;
            for (char c : digits.substr(0, length))
                number = number * 16 + static_cast<std::uint32_t>(hexDigit(c));
            value.type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                value.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
        } else if (startsWithIgnoringCase(line, "hex")) {
            if (!readHex(line.substr(3), value))
                return;
        } else if (line.front() == '-' && restIsEmpty(line.substr(1))) {
            removal = true;
        } else {
            return problem("a value of a form not understood");
        }
        RegistryKey& key = m_document.keys[m_key];
        // Values added later go past a removal, so that it does not remove them.
        key.source.end = m_line.end;
        std::size_t at = valueNumber(key, value.name, !removal);
        if (removal) {
            if (at < key.values.size())
                m_removedValues.insert(valueId(m_key, at));
            return;
        }
        value.source = { firstByte, m_line.end };
        if (at == key.values.size()) {
            key.values.push_back(std::move(value));
            return;
        }
        m_removedValues.erase(valueId(m_key, at));
        RegistryValue& existing = key.values[at];
        existing.type = value.type;
        existing.data = std::move(value.data);
        existing.source = value.source;
    }

    // Where the key's value of that name is; the number of values when it has
    // none (after which `adding` counts it as added). The last of several
    // values of one name is the one that counts. Few values are compared one
    // by one; a key with many has an index.
    std::size_t valueNumber(const RegistryKey& key, std::string_view name, bool adding)
    {
        if (key.values.size() < manyValues) {
            for (std::size_t i = 0; i < key.values.size(); ++i) {
                if (equalsIgnoringCase(key.values[i].name, name))
                    return i;
            }
            return key.values.size();
        }
        if (!m_indexedKeys.contains(m_key)) {
            m_indexedKeys.insert(m_key);
            for (std::size_t i = 0; i < key.values.size(); ++i)
                m_valueIndex.try_emplace(valueIndexName(m_key, key.values[i].name), i);
        }
        if (!adding) {
            auto found = m_valueIndex.find(valueIndexName(m_key, name));
            return found == m_valueIndex.end() ? key.values.size() : found->second;
        }
        return m_valueIndex.try_emplace(valueIndexName(m_key, name), key.values.size()).first->second;
    }

    // After "hex": ":" for binary data or "(type):", then the byte list,
    // which goes on over lines ending in "\".
    bool readHex(std::string_view rest, RegistryValue& value)
    {
        value.type = REG_BINARY;
        if (!rest.empty() && rest.front() == '(') {
            auto close = rest.find(')');
            std::string_view digits = rest.substr(1, close == rest.npos ? 0 : close - 1);
            if (close == rest.npos || digits.empty() || digits.size() > 8) {
                problem("a hex value with an unreadable type");
                return false;
            }
            std::uint32_t type = 0;
            for (char c : digits) {
                if (hexDigit(c) < 0) {
                    problem("a hex value with an unreadable type");
                    return false;
                }
                type = type * 16 + static_cast<std::uint32_t>(hexDigit(c));
            }
            value.type = type;
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest.front() != ':') {
            problem("a hex value without \":\"");
            return false;
        }
        std::string bytes;
        HexLine read = readHexLine(rest.substr(1), bytes, false);
        // The data goes on at the next line that is not blank or a ";"
        // comment; the end of the file ends it.
        while (read == HexLine::Continued && nextLine()) {
            std::string_view next = trimBlanks(m_line.text);
            if (next.empty() || next.front() == ';')
                continue;
            read = next.front() == '#' ? HexLine::Unreadable : readHexLine(next, bytes, true);
        }
        if (read == HexLine::Unreadable) {
            problem("a hex value that is not a list of bytes of two hexadecimal digits");
            return false;
        }
        if (!isTextType(value.type)) {
            value.data = std::move(bytes);
            return true;
        }
        if (m_document.eightBitText) {
            value.data = std::move(bytes);
        } else {
            if (bytes.size() % 2) {
                problem("a text value in hex whose length is not a whole number of UTF-16 units");
                return false;
            }
            value.data = utf16leToUtf8(bytes);
        }
        // Expandable text and lists of texts end with a NUL: one is added
        // where the data has none, as the registry editor adds it.
        bool terminated = value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
        if (terminated && !value.data.empty() && value.data.back() != '\0')
            value.data.push_back('\0');
        return true;
    }

    // The latest removal of the key or of a key above it: where its line is.
    std::optional<std::size_t> latestRemoval(std::string_view path) const
    {
        std::optional<std::size_t> latest;
        auto check = [&](std::size_t length, std::uint64_t hash) {
            auto [first, last] = m_removedKeys.equal_range(hash);
            for (auto removed = first; removed != last; ++removed) {
                if (equalsIgnoringCase(removed->second.path, path.substr(0, length)))
                    latest = std::max(latest.value_or(0), removed->second.at);
            }
        };
        FoldedHash hash;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\')
                check(i, hash.value());
            hash.add(path[i]);
        }
        check(path.size(), hash.value());
        return latest;
    }

    // Takes out what the removal lines removed: the values of a "name"=-
    // and, for a "[-key]", every key below it whose last section comes before
    // that line, and the values of the others read before it. One pass over
    // the keys, after the whole text is read.
    void applyRemovals()
    {
        if (m_removedKeys.empty() && m_removedValues.empty())
            return;
        std::vector<RegistryKey> read = std::move(m_document.keys);
        m_document.keys = {};
        m_document.paths = {};
        m_document.keys.reserve(read.size());
        m_document.paths.reserve(read.size());
        for (std::size_t k = 0; k < read.size(); ++k) {
            RegistryKey& key = read[k];
            std::optional<std::size_t> removedAt;
            if (!m_removedKeys.empty())
                removedAt = latestRemoval(key.path);
            if (removedAt && *removedAt > m_keySeen[k])
                continue;
            std::vector<RegistryValue> values;
            values.reserve(key.values.size());
            for (std::size_t v = 0; v < key.values.size(); ++v) {
                bool removed = m_removedValues.contains(valueId(k, v))
                    || (removedAt && key.values[v].source.begin < *removedAt);
                if (!removed)
                    values.push_back(std::move(key.values[v]));
            }
            RegistryKey& kept = m_document.addKey(std::move(key.path));
            kept.values = std::move(values);
            kept.source = key.source;
        }
    }

    static std::string valueIndexName(std::size_t key, std::string_view name)
    {
        std::string indexName = std::to_string(key);
        indexName.push_back('\n');
        indexName += toLowerAscii(name);
        return indexName;
    }

    static std::uint64_t valueId(std::size_t key, std::size_t value)
    {
        return static_cast<std::uint64_t>(key) << 32 | value;
    }

    static constexpr std::size_t noKey = static_cast<std::size_t>(-1);
    static constexpr std::size_t manyValues = 16;

    struct RemovedKey {
        std::string path;
        std::size_t at; // the first byte of its line
    };

    std::vector<RegistryProblem>& m_problems;
    RegistryDocument m_document;
    bool m_utf16 { false };
    std::size_t m_next { 0 }; // where the next line's bytes begin
    Line m_line; // the line read last
    std::size_t m_lineNumber { 0 }; // its number, from 1
    std::string m_decoded; // the line read last of a UTF-16 text, in UTF-8
    bool m_sawLineEnd { false };
    std::size_t m_key { noKey };
    // Where each key's last section begins, by the key's number.
    std::vector<std::size_t> m_keySeen;
    // Values by their key's number and name folded to lower case, for keys with many.
    std::unordered_map<std::string, std::size_t> m_valueIndex;
    std::unordered_set<std::size_t> m_indexedKeys;
    // The "[-key]" lines, by the hash of the path, and the values a
    // "name"=- removed (their key's and their own number), until the end.
    std::unordered_multimap<std::uint64_t, RemovedKey> m_removedKeys;
    std::unordered_set<std::uint64_t> m_removedValues;
};

void appendHex(std::string& out, std::string_view prefix, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string line(prefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        std::string piece { digits[byte >> 4], digits[byte & 0x0F] };
        if (i + 1 < bytes.size())
            piece.push_back(',');
        if (line.size() + piece.size() + 1 > lineWidth && line.size() > 2) {
            out += line;
            out += "\\\n";
            line = "  ";
        }
        line += piece;
    }
    out += line;
    out.push_back('\n');
}

std::string typeInHex(std::uint32_t type)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[type & 0x0F]);
        type >>= 4;
    } while (type);
    return text;
}

// A value's lines; text in hex is 8-bit in a file with the older header.
void appendValue(std::string& out, const RegistryValue& value, bool eightBitText)
{
    std::string prefix = value.name.empty() ? "@" : quoted(value.name);
    prefix.push_back('=');
    const std::string& data = value.data;
    // A text with a line break has no quoted form in the format: it goes in hex(1).
    bool plainText = !data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1
        && data.find_first_of("\r\n") == std::string::npos;
    if (value.type == REG_SZ && plainText) {
        out += prefix + quoted(std::string_view(data).substr(0, data.size() - 1)) + "\n";
    } else if (value.type == REG_DWORD && data.size() == 4) {
        static constexpr char digits[] = "0123456789abcdef";
        out += prefix + "dword:";
        for (int i = 3; i >= 0; --i) {
            auto byte = static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
        out.push_back('\n');
    } else if (value.type == REG_BINARY) {
        appendHex(out, prefix + "hex:", data);
    } else {
        std::string bytes = isTextType(value.type) && !eightBitText ? utf8ToUtf16le(data) : data;
        appendHex(out, prefix + "hex(" + typeInHex(value.type) + "):", bytes);
    }
}

// The lines for `text` (UTF-8 with "\n" line breaks) in the document's own
// line ending and encoding.
std::string encodeLines(const RegistryDocument& document, std::string_view text)
{
    std::string lines;
    if (document.lineEnding == "\n") {
        lines = text;
    } else {
        lines.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n')
                lines += document.lineEnding;
            else
                lines.push_back(c);
        }
    }
    if (document.encoding.form == TextEncoding::Form::Utf16le)
        return utf8ToUtf16le(lines);
    return lines;
}

// Reads a text's characters from the end backwards, in either encoding.
class Tail {
public:
    Tail(std::string_view bytes, TextEncoding encoding)
        : m_bytes(bytes)
        , m_unit(encoding.form == TextEncoding::Form::Utf16le ? 2 : 1)
        , m_start(bytes.starts_with(byteOrderMark(encoding)) ? byteOrderMark(encoding).size() : 0)
        , m_at(m_start + (bytes.size() - m_start) / m_unit * m_unit)
    { }

    bool empty() const { return m_at == m_start; }
    // The last character, or 0 at the start: only ASCII ones are ever asked for.
    char32_t last() const
    {
        if (empty())
            return 0;
        if (m_unit == 1)
            return static_cast<unsigned char>(m_bytes[m_at - 1]);
        return static_cast<unsigned char>(m_bytes[m_at - 2])
            | (static_cast<unsigned char>(m_bytes[m_at - 1]) << 8);
    }
    void drop() { m_at -= m_unit; }

private:
    std::string_view m_bytes;
    std::size_t m_unit;
    std::size_t m_start;
    std::size_t m_at;
};

struct Ending {
    bool lineBreak; // the text is empty or ends with a line break
    bool blankLine; // the text is empty or its last line is blank
};

Ending endingOf(std::string_view bytes, TextEncoding encoding)
{
    Tail tail(bytes, encoding);
    if (tail.empty())
        return { true, true };
    if (tail.last() != '\n' && tail.last() != '\r')
        return { false, false };
    if (tail.last() == '\n')
        tail.drop();
    if (!tail.empty() && tail.last() == '\r')
        tail.drop();
    while (!tail.empty() && (tail.last() == ' ' || tail.last() == '\t'))
        tail.drop();
    return { true, tail.empty() || tail.last() == '\n' || tail.last() == '\r' };
}

std::string valueLines(const RegistryValue& value, bool lineBreak, bool eightBitText)
{
    std::string text;
    appendValue(text, value, eightBitText);
    if (!lineBreak)
        text.pop_back();
    return text;
}

} // namespace

std::string_view canonicalHiveName(std::string_view name)
{
    for (std::string_view hive : hiveNames) {
        if (equalsIgnoringCase(hive, name))
            return hive;
    }
    return {};
}

void RegistryPathIndex::add(std::uint64_t hash, Place place)
{
    if ((m_used + 1) * 4 > m_slots.size() * 3)
        reserve(2 * (m_used + 1));
    std::size_t at = hash & mask();
    while (m_slots[at].place.length)
        at = (at + 1) & mask();
    m_slots[at] = { hash, place };
    ++m_used;
}

void RegistryPathIndex::reserve(std::size_t places)
{
    std::size_t size = 16;
    while (size * 3 < places * 4)
        size *= 2;
    if (size <= m_slots.size())
        return;
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    m_used = 0;
    for (const Slot& slot : old) {
        if (slot.place.length)
            add(slot.hash, slot.place);
    }
}

RegistryKey* RegistryDocument::findKey(std::string_view path)
{
    auto place = paths.find(foldedHash(path), [&](RegistryPathIndex::Place place) {
        const std::string& stored = keys[place.key].path;
        return place.length == stored.size() && equalsIgnoringCase(stored, path);
    });
    return place ? &keys[place->key] : nullptr;
}

bool RegistryDocument::holdsKey(std::string_view path) const
{
    return holdsKey(path, foldedHash(path));
}

bool RegistryDocument::holdsKey(std::string_view path, std::uint64_t hash) const
{
    auto held = [&](RegistryPathIndex::Place place) {
        return equalsIgnoringCase(std::string_view(keys[place.key].path).substr(0, place.length), path);
    };
    return paths.find(hash, held).has_value();
}

RegistryKey& RegistryDocument::addKey(std::string path)
{
    auto number = static_cast<std::uint32_t>(keys.size());
    keys.push_back({ std::move(path), {}, {} });
    std::string_view added = keys.back().path;
    // The hashes of the paths above, from one pass over the path: hashing
    // each of them anew would cost the path's length once per level.
    struct Above {
        std::size_t length;
        std::uint64_t hash;
    };
    std::vector<Above> above;
    FoldedHash hash;
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i] == '\\' && i > 0)
            above.push_back({ i, hash.value() });
        hash.add(added[i]);
    }
    // The keys above a path already held are held too: the walk up stops at
    // the first of them.
    for (auto level = above.rbegin(); level != above.rend(); ++level) {
        if (holdsKey(added.substr(0, level->length), level->hash))
            break;
        paths.add(level->hash, { number, static_cast<std::uint32_t>(level->length) });
    }
    paths.add(hash.value(), { number, static_cast<std::uint32_t>(added.size()) });
    return keys.back();
}

std::optional<std::string> keyPathBeyondLimits(std::string_view path)
{
    std::size_t levels = 0;
    std::size_t nameStart = path.find('\\');
    while (nameStart != std::string_view::npos) {
        ++nameStart;
        std::size_t nameEnd = path.find('\\', nameStart);
        std::string_view name
            = path.substr(nameStart, nameEnd == path.npos ? path.npos : nameEnd - nameStart);
        // Characters, not bytes: a UTF-8 character counts once.
        auto characters = std::count_if(
            name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        if (static_cast<std::size_t>(characters) > maxKeyNameLength)
            return "a key name longer than " + std::to_string(maxKeyNameLength) + " characters";
        if (++levels > maxKeyDepth)
            return "a key path deeper than " + std::to_string(maxKeyDepth) + " levels";
        nameStart = nameEnd;
    }
    return std::nullopt;
}

RegistryDocument parseRegistryText(std::string bytes, std::vector<RegistryProblem>& problems)
{
    return Parser(std::move(bytes), problems).run();
}

std::string formatRegistryText(const RegistryDocument& document)
{
    const std::string& source = document.source;
    // Lines to put in place of source[begin, end), in UTF-8 with "\n".
    struct Edit {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    std::vector<Edit> edits;
    const Ending ending = endingOf(source, document.encoding);
    std::string_view mark = byteOrderMark(document.encoding);
    auto breakBefore = [&](std::size_t at) { return at == source.size() && !ending.lineBreak; };
    bool addedAtEnd = false;
    std::string newKeys;
    for (const auto& key : document.keys) {
        if (key.source.empty()) {
            newKeys += "[" + key.path + "]\n";
            for (const auto& value : key.values)
                appendValue(newKeys, value, document.eightBitText);
            newKeys.push_back('\n');
            continue;
        }
        std::string added;
        for (const auto& value : key.values) {
            if (value.source.empty()) {
                appendValue(added, value, document.eightBitText);
            } else if (value.changed) {
                bool lineBreak = !breakBefore(value.source.end);
                edits.push_back({ value.source.begin, value.source.end,
                    valueLines(value, lineBreak, document.eightBitText) });
            }
        }
        if (added.empty())
            continue;
        if (breakBefore(key.source.end))
            added.insert(added.begin(), '\n');
        addedAtEnd = addedAtEnd || key.source.end == source.size();
        edits.push_back({ key.source.end, key.source.end, std::move(added) });
    }
    if (!newKeys.empty()) {
        // Keys are set apart by a blank line.
        if (!addedAtEnd && !ending.blankLine)
            newKeys.insert(0, ending.lineBreak ? "\n" : "\n\n");
        else if (addedAtEnd)
            newKeys.insert(newKeys.begin(), '\n');
        edits.push_back({ source.size(), source.size(), std::move(newKeys) });
    }
    if (edits.empty())
        return source;
    if (!document.hasHeader) {
        std::size_t start = source.starts_with(mark) ? mark.size() : 0;
        edits.insert(edits.begin(), { start, start, std::string(header) + "\n\n" });
    }

    std::stable_sort(
        edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(source.size() + source.size() / 64 + 256);
    std::size_t at = 0;
    for (const auto& edit : edits) {
        out.append(source, at, edit.begin - at);
        out += encodeLines(document, edit.text);
        at = edit.end;
    }
    out.append(source, at, std::string::npos);
    return out;
}

} // namespace tvrn2
