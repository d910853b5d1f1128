#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvrn2 {

// What it takes to ask a server for the rest of a download: the address, the
// validator of the answer the bytes came from (its ETag, else its
// Last-Modified) and the length that answer announced.
struct PartialRecord {
    std::string uri;
    std::string validator;
    std::uint64_t total { 0 };

    friend bool operator==(const PartialRecord&, const PartialRecord&) = default;
};

// The bytes of a download that has not completed stay beside its final name
// under this suffix, never under the final name itself.
inline constexpr std::string_view partialSuffix = ".part";

std::filesystem::path partialPathOf(const std::filesystem::path& final);

// The record lives in an extended attribute of the partial file itself, so it
// goes wherever the bytes go and is removed with them. False when the file
// system keeps no such attributes: the download still resumes while the
// program runs, but not after a restart.
bool writePartialRecord(const std::filesystem::path& partial, const PartialRecord& record);
// Nothing for a file without a record, or with one that does not parse:
// another program may have written anything there.
std::optional<PartialRecord> readPartialRecord(const std::filesystem::path& partial);
void removePartialRecord(const std::filesystem::path& file);

// The attribute's contents, apart so that they can be checked without a file.
std::string formatPartialRecord(const PartialRecord& record);
std::optional<PartialRecord> parsePartialRecord(std::string_view text);

} // namespace tvrn2
