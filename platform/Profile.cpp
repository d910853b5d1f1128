#include "platform/Profile.h"

#include "platform/Blanks.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/FixedText.h"
#include "platform/SystemInfo.h"
#include "platform/TextCase.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace tvrn2 {
namespace {

enum class LineKind { Blank, Header, Key, Comment, Other };

struct Line {
    std::size_t begin { 0 }; // first byte of the line
    std::size_t end { 0 }; // past its last byte before the line break
    std::size_t next { 0 }; // first byte of the following line
    LineKind kind { LineKind::Blank };
    std::string_view name; // section or key name, trimmed
    std::string_view value; // key value, trimmed
    bool terminated { false }; // ends with a line break
};

// The line that starts at `at`, or nothing past the end of the text. Files
// are read one line at a time and nothing is kept per line, so a file of
// many short lines costs no more memory than its text.
std::optional<Line> lineAt(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return std::nullopt;
    Line line;
    line.begin = at;
    // A line ends with LF, CR LF or a CR alone, as old Mac files end them.
    auto lineBreak = text.find_first_of("\r\n", at);
    line.terminated = lineBreak != std::string_view::npos;
    line.end = line.terminated ? lineBreak : text.size();
    line.next = line.end;
    if (line.terminated)
        line.next += text.substr(lineBreak, 2) == "\r\n" ? 2 : 1;
    std::string_view content = text.substr(at, line.end - at);
    std::string_view body = trimBlanks(content);
    if (body.empty()) {
        line.kind = LineKind::Blank;
    } else if (body.front() == '[') {
        line.kind = LineKind::Header;
        auto close = body.find(']');
        line.name = trimBlanks(body.substr(1, close == std::string_view::npos ? body.size() - 1 : close - 1));
    } else if (body.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (auto equals = body.find('='); equals != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = trimBlanks(body.substr(0, equals));
        line.value = trimBlanks(body.substr(equals + 1));
    } else {
        line.kind = LineKind::Other;
    }
    return line;
}

// Calls `visit` with each line from `from` up to `to` (a line's first byte).
template <typename Visit>
void forEachLine(std::string_view text, std::size_t from, std::size_t to, Visit visit)
{
    for (auto line = lineAt(text, from); line && line->begin < to; line = lineAt(text, line->next))
        visit(*line);
}

// The first section with that name: its header line and the bytes of the
// lines below it, up to the next header.
struct SectionRange {
    Line header;
    std::size_t first; // the first byte after the header line
    std::size_t end; // the first byte of the next header, or the end of the text
};

std::optional<SectionRange> findSection(std::string_view text, std::string_view section)
{
    for (auto line = lineAt(text, 0); line; line = lineAt(text, line->next)) {
        if (line->kind != LineKind::Header || !equalsIgnoringCase(line->name, section))
            continue;
        SectionRange range { *line, line->next, text.size() };
        for (auto below = lineAt(text, line->next); below; below = lineAt(text, below->next)) {
            if (below->kind == LineKind::Header) {
                range.end = below->begin;
                break;
            }
        }
        return range;
    }
    return std::nullopt;
}

std::optional<Line> findKey(std::string_view text, const SectionRange& range, std::string_view key)
{
    for (auto line = lineAt(text, range.first); line && line->begin < range.end;
         line = lineAt(text, line->next)) {
        if (line->kind == LineKind::Key && equalsIgnoringCase(line->name, key))
            return line;
    }
    return std::nullopt;
}

// The section's last line that is not blank (its header when it has none):
// new keys go after it.
Line lastFilledLine(std::string_view text, const SectionRange& range)
{
    Line last = range.header;
    forEachLine(text, range.first, range.end, [&](const Line& line) {
        if (line.kind != LineKind::Blank)
            last = line;
    });
    return last;
}

// The file's own line ending: that of its first line break.
std::string_view lineEnding(std::string_view text)
{
    auto lineBreak = text.find_first_of("\r\n");
    if (lineBreak == std::string_view::npos || text[lineBreak] == '\n')
        return "\n";
    return text.substr(lineBreak, 2) == "\r\n" ? "\r\n" : "\r";
}

// Whether the text ends with a line break (or is empty), so that a line
// added after it starts a line of its own.
bool endsLine(std::string_view text)
{
    return text.empty() || text.back() == '\n' || text.back() == '\r';
}

bool breaksStructure(
    std::string_view section, std::optional<std::string_view> key, std::optional<std::string_view> value)
{
    auto hasLineBreak
        = [](std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; };
    if (hasLineBreak(section) || section.find(']') != std::string_view::npos)
        return true;
    if (key) {
        std::string_view name = trimBlanks(*key);
        if (hasLineBreak(name) || name.find('=') != std::string_view::npos)
            return true;
        if (!name.empty() && (name.front() == '[' || name.front() == ';'))
            return true;
    }
    return value && hasLineBreak(*value);
}

} // namespace

std::optional<std::string> findProfileValue(
    std::string_view text, std::string_view section, std::string_view key)
{
    auto range = findSection(text, trimBlanks(section));
    if (!range)
        return std::nullopt;
    auto found = findKey(text, *range, trimBlanks(key));
    if (!found)
        return std::nullopt;
    std::string_view value = found->value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string changeProfileText(std::string_view text, std::string_view section,
    std::optional<std::string_view> key, std::optional<std::string_view> value)
{
    section = trimBlanks(section);
    auto range = findSection(text, section);
    std::string_view eol = lineEnding(text);
    std::string result;

    if (!range) {
        if (!key || !value)
            return std::string(text);
        result = text;
        if (!endsLine(result))
            result += eol;
        result.append("[").append(section).append("]").append(eol);
        result.append(trimBlanks(*key)).append("=").append(trimBlanks(*value)).append(eol);
        return result;
    }

    if (!key) {
        result = text.substr(0, range->header.begin);
        result += text.substr(range->end);
        return result;
    }

    std::string_view name = trimBlanks(*key);
    if (auto found = findKey(text, *range, name)) {
        result = text.substr(0, found->begin);
        if (value) {
            // The key keeps the spelling the file already has.
            result.append(found->name).append("=").append(trimBlanks(*value));
            result += text.substr(found->end, found->next - found->end);
        }
        result += text.substr(found->next);
        return result;
    }
    if (!value)
        return std::string(text);

    Line after = lastFilledLine(text, *range);
    result = text.substr(0, after.next);
    if (!after.terminated)
        result += eol;
    result.append(name).append("=").append(trimBlanks(*value)).append(eol);
    result += text.substr(after.next);
    return result;
}

std::unordered_map<std::string, std::string> findProfileSection(
    std::string_view text, std::string_view section)
{
    std::unordered_map<std::string, std::string> values;
    auto range = findSection(text, trimBlanks(section));
    if (!range)
        return values;
    forEachLine(text, range->first, range->end, [&](const Line& line) {
        if (line.kind != LineKind::Key)
            return;
        std::string_view value = line.value;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
            && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        values.try_emplace(toLowerAscii(line.name), value);
    });
    return values;
}

std::string changeProfileKeys(std::string_view text, std::string_view section, const ProfileValues& values)
{
    if (values.empty())
        return std::string(text);
    section = trimBlanks(section);
    auto range = findSection(text, section);
    std::string_view eol = lineEnding(text);

    // The keys to set, in the order first given, each with the last value
    // given; only they are looked up, so nothing is kept per line of the file.
    struct Wanted {
        std::string_view name;
        std::string_view value;
        bool inFile { false }; // the section has a line of that key
        bool written { false }; // that line (the first of the key) is written
    };
    std::vector<Wanted> wanted;
    std::unordered_map<std::string, std::size_t> byName;
    for (const auto& [key, value] : values) {
        std::string_view name = trimBlanks(key);
        auto [at, added] = byName.try_emplace(toLowerAscii(name), wanted.size());
        if (added)
            wanted.push_back({ name, trimBlanks(value) });
        else
            wanted[at->second].value = trimBlanks(value);
    }
    std::string folded;
    auto wantedFor = [&](const Line& line) -> Wanted* {
        if (line.kind != LineKind::Key)
            return nullptr;
        folded.assign(line.name);
        std::transform(folded.begin(), folded.end(), folded.begin(), lowerAscii);
        auto found = byName.find(folded);
        return found == byName.end() ? nullptr : &wanted[found->second];
    };
    auto appendAdded = [&](std::string& result) {
        for (const auto& key : wanted) {
            if (!key.inFile)
                result.append(key.name).append("=").append(key.value).append(eol);
        }
    };

    std::string result;
    result.reserve(text.size() + wanted.size() * 32);
    if (!range) {
        result = text;
        if (!endsLine(result))
            result += eol;
        result.append("[").append(section).append("]").append(eol);
        appendAdded(result);
        return result;
    }
    forEachLine(text, range->first, range->end, [&](const Line& line) {
        if (Wanted* key = wantedFor(line))
            key->inFile = true;
    });
    bool adding = std::any_of(wanted.begin(), wanted.end(), [](const Wanted& key) { return !key.inFile; });
    Line after = lastFilledLine(text, *range);

    // The text is copied in runs between the lines that change.
    std::size_t copied = range->header.begin;
    result = text.substr(0, copied);
    forEachLine(text, range->header.begin, range->end, [&](const Line& line) {
        Wanted* key = line.begin >= range->first ? wantedFor(line) : nullptr;
        if (key && !key->written) {
            key->written = true;
            // The key keeps the spelling the file already has.
            result.append(text.substr(copied, line.begin - copied))
                .append(line.name)
                .append("=")
                .append(key->value);
            copied = line.end;
        }
        if (line.begin == after.begin && adding) {
            result.append(text.substr(copied, line.next - copied));
            copied = line.next;
            if (!line.terminated)
                result += eol;
            appendAdded(result);
        }
    });
    result.append(text.substr(copied));
    return result;
}

std::string profilePath(std::string_view fileName)
{
    std::string name(clip(fileName));
    if (name.empty())
        name = "win.ini";
    if (name.find('/') != std::string::npos)
        return name;
    return settingsFolder() + "/" + name;
}

std::string getPrivateProfileString(
    std::string_view section, std::string_view key, std::string_view defaultValue, std::string_view fileName)
{
    if (auto bytes = readWholeFile(profilePath(fileName))) {
        std::string text = decodeText(*bytes, detectTextEncoding(*bytes));
        if (auto value = findProfileValue(text, section, key))
            return *value;
    }
    return std::string(clip(defaultValue));
}

std::optional<std::string> readProfileText(std::string_view fileName)
{
    auto bytes = readWholeFile(profilePath(fileName));
    if (!bytes)
        return std::nullopt;
    return decodeText(*bytes, detectTextEncoding(*bytes));
}

namespace {

// Reads the file, changes its text and writes it back all at once, keeping
// its encoding.
bool rewriteProfile(std::string_view fileName, const std::function<std::string(const std::string&)>& change)
{
    std::string path = profilePath(fileName);
    if (std::string(clip(fileName)).find('/') == std::string::npos) {
        if (int error = makeFolders(settingsFolder())) {
            errno = error;
            return false;
        }
    }
    // A file keeps the encoding it has (UTF-8, with or without a byte order
    // mark, or UTF-16LE); a new one is UTF-8.
    std::string old;
    TextEncoding encoding;
    if (auto bytes = readWholeFile(path)) {
        encoding = detectTextEncoding(*bytes);
        old = decodeText(*bytes, encoding);
    } else if (errno != ENOENT) {
        return false; // never replace a file that could not be read
    }
    std::string changed = change(old);
    if (changed == old && fileExists(path))
        return true;
    if (int error = writeFileAtomically(path, encodeText(changed, encoding))) {
        outputWarning("Settings file " + path + " could not be written: " + std::strerror(error)
            + (error == EACCES ? " (the file is read-only); it is left as it is."
                               : "; it is left as it was."));
        errno = error;
        return false;
    }
    return true;
}

} // namespace

bool writePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
    std::optional<std::string_view> value, std::string_view fileName)
{
    if (breaksStructure(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    return rewriteProfile(
        fileName, [&](const std::string& old) { return changeProfileText(old, section, key, value); });
}

bool writePrivateProfileKeys(std::string_view section, const ProfileValues& values, std::string_view fileName)
{
    for (const auto& [key, value] : values) {
        if (breaksStructure(section, std::string_view(key), std::string_view(value))) {
            errno = EINVAL;
            return false;
        }
    }
    return rewriteProfile(
        fileName, [&](const std::string& old) { return changeProfileKeys(old, section, values); });
}

std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return getPrivateProfileString(section, key, defaultValue, {});
}

bool writeProfileString(
    std::string_view section, std::optional<std::string_view> key, std::optional<std::string_view> value)
{
    return writePrivateProfileString(section, key, value, {});
}

} // namespace tvrn2
