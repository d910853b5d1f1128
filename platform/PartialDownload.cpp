/*
 * Keeps what a resumed download needs in the partial file's extended attribute. The text format is
 * a version header line, then the address, the validator and the decimal total, each ending in a
 * newline. Writing and reading go through formatPartialRecord and parsePartialRecord, which share
 * the size limit.
 */
#include "platform/PartialDownload.h"

#include <charconv>
#include <sys/xattr.h>
#include <vector>

namespace tvrn2 {
namespace {

constexpr const char* attributeName = "user.tvrn2.partial";
constexpr std::string_view header = "tvrn2-partial 1\n";
// An address or validator longer than this is no honest server's.
constexpr std::size_t largestRecord = 16 * 1024;

} // namespace

std::filesystem::path partialPathOf(const std::filesystem::path& final)
{
    // The suffix is appended to the whole name: "a.iso" becomes "a.iso.part".
    return final.string() + std::string(partialSuffix);
}

std::string formatPartialRecord(const PartialRecord& record)
{
    return std::string(header) + record.uri + "\n" + record.validator + "\n" + std::to_string(record.total)
        + "\n";
}

std::optional<PartialRecord> parsePartialRecord(std::string_view text)
{
    if (text.size() > largestRecord || !text.starts_with(header))
        return std::nullopt;
    text.remove_prefix(header.size());
    std::string_view lines[3];
    for (auto& line : lines) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    // Exactly three lines are required, with nothing after them. The address and total must be
    // non-empty; an empty validator is accepted.
    if (!text.empty() || lines[0].empty() || lines[2].empty())
        return std::nullopt;
    PartialRecord record { std::string(lines[0]), std::string(lines[1]), 0 };
    const auto* end = lines[2].data() + lines[2].size();
    auto [at, error] = std::from_chars(lines[2].data(), end, record.total);
    // The total must be all digits, fit in 64 bits and be nonzero.
    if (error != std::errc() || at != end || record.total == 0)
        return std::nullopt;
    return record;
}

bool writePartialRecord(const std::filesystem::path& partial, const PartialRecord& record)
{
    const std::string text = formatPartialRecord(record);
    if (text.size() > largestRecord)
        return false;
    return ::setxattr(partial.c_str(), attributeName, text.data(), text.size(), 0) == 0;
}

std::optional<PartialRecord> readPartialRecord(const std::filesystem::path& partial)
{
    // One byte past the limit lets an oversized attribute reach the parser and be rejected there;
    // a larger one makes getxattr fail instead.
    std::vector<char> buffer(largestRecord + 1);
    const ssize_t size = ::getxattr(partial.c_str(), attributeName, buffer.data(), buffer.size());
    if (size <= 0)
        return std::nullopt;
    return parsePartialRecord(std::string_view(buffer.data(), static_cast<std::size_t>(size)));
}

void removePartialRecord(const std::filesystem::path& file)
{
    ::removexattr(file.c_str(), attributeName);
}

} // namespace tvrn2
