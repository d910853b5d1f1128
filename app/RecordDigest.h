#pragma once

#include "app/EvpMdCtx.h"
#include "platform/Files.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tvrn2 {

// What another thread sees of a digest under way and how it stops it.
struct DigestControl {
    // Asked from any thread; the digest ends within one read.
    std::atomic<bool> stop { false };
    // Bytes digested so far.
    std::atomic<std::int64_t> done { 0 };
};

// The MD5 digest of a file's bytes, the whole file once and in order, as the
// verification computes it; the benchmark runs the very same code.
class RecordDigest {
public:
    static constexpr std::size_t recordSize = 1024;
    // The file is read in pieces this large, ahead of the digest on a thread
    // of its own, so that copying the bytes out of the page cache costs no
    // time beside the digest itself (bench/verify_file measures it).
    static constexpr std::size_t readSize = std::size_t { 256 } << 10;
    static constexpr const char* hexDigits = "0123456789abcdef";

    EvpMdCtx::Digest bytes {};
    // A failed or short read: the digest is worthless.
    FileError error;
    // Stopped through the control before the end: the digest is worthless.
    bool stopped { false };

    // Digests the first `size` bytes of the open file `fd`.
    static RecordDigest of(int fd, std::int64_t size, EvpMdCtx& md5, DigestControl* control = nullptr);

    // 32 lower-case hexadecimal digits, high nibble first.
    static std::string hex(const EvpMdCtx::Digest& digest);
};

} // namespace tvrn2
