/*
 * Computes the MD5 digest of a file's first bytes using two threads. ReadAhead's own thread reads
 * readSize pieces into a ring of four slots, while RecordDigest::of takes the pieces in order on
 * the calling thread and feeds them to the digest. One mutex and one condition variable guard the
 * produced and consumed counters, and both sides also wake every stopLook to look at the outside
 * stop flag. The ring's destructor tells the reader to quit and joins it, so leaving the inner
 * scope of `of` for any reason ends the thread before a result is returned.
 */
#include "app/RecordDigest.h"

#include "platform/SysCalls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tvrn2 {
namespace {

// A read that returns zero bytes before `size` is reached, for example because the file shrank
// after it was opened.
FileError shortRead()
{
    return { FileErrorCode::FileSystemError, std::string(fileErrorText(FileErrorCode::FileSystemError)), 0,
        "The file ended before the size it had when it was opened" };
}

// Marks the digest step itself as failed; the result goes back with its bytes unset.
RecordDigest digestFailed(RecordDigest& result)
{
    result.error
        = { FileErrorCode::FileSystemError, std::string(fileErrorText(FileErrorCode::FileSystemError)), 0,
              "The MD5 digest could not be computed" };
    return result;
}

// How often a wait looks at the stop asked from outside.
constexpr auto stopLook = std::chrono::milliseconds(20);

// Pieces read from the file and handed to the digest in order: the reader
// fills a slot while the digest works through the one before.
class ReadAhead {
public:
    static constexpr std::size_t slots = 4;

    ReadAhead(int fd, std::int64_t size, const std::atomic<bool>& stop)
        : m_fd(fd)
        , m_size(size)
        , m_stop(stop)
    {
        for (auto& slot : m_slots)
            slot.bytes = std::make_unique<char[]>(RecordDigest::readSize);
        // Started last, once every slot has its buffer.
        m_reader = std::thread([this] { read(); });
    }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_reader.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    struct Piece {
        const char* bytes { nullptr };
        std::size_t length { 0 };
    };
    // The next piece, or none at the end, after a failed read (error()) or
    // once a stop was asked. Handing out a piece gives the one before back.
    Piece next()
    {
        std::unique_lock lock(m_mutex);
        // The piece handed out on the previous call only counts as consumed now, so the reader
        // cannot refill its slot while the caller is still digesting it.
        if (m_handedOut) {
            ++m_consumed;
            m_handedOut = false;
            m_changed.notify_all();
        }
        // Waits in stopLook steps, so a stop is seen even if no notify arrives.
        while (m_produced == m_consumed && !m_readerDone) {
            if (m_stop.load())
                return {};
            m_changed.wait_for(lock, stopLook);
        }
        // A stop wins over pieces already read, which are then never handed out.
        if (m_produced == m_consumed || m_stop.load())
            return {};
        m_handedOut = true;
        const Slot& slot = m_slots[m_consumed % slots];
        return { slot.bytes.get(), slot.length };
    }
    const FileError& error() const { return m_error; }

private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t length { 0 };
    };

    void read()
    {
        std::int64_t offset = 0;
        // n equals m_produced at each step, since only this thread raises it. With a size of 0 no
        // read is made and the digest covers no bytes.
        for (std::uint64_t n = 0; offset < m_size; ++n) {
            {
                std::unique_lock lock(m_mutex);
                // produced - consumed also counts the piece still in the caller's hands, so at
                // most four slots are in use: for example, three read ahead and one being
                // digested.
                while (m_produced - m_consumed >= slots && !m_quit && !m_stop.load())
                    m_changed.wait_for(lock, stopLook);
                if (m_quit || m_stop.load())
                    break;
            }
            // The slot is free: only this thread touches it until it is handed over.
            Slot& slot = m_slots[n % slots];
            // The last piece is the remainder: a 600 KiB file gives pieces of 256, 256 and 88 KiB.
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(RecordDigest::readSize), m_size - offset));
            std::size_t got = 0;
            FileError error;
            while (got < want) {
                ssize_t part = sysCalls().pread(m_fd, slot.bytes.get() + got, want - got, offset + got);
                // An interrupted call is retried; a short positive read carries on at the new
                // offset.
                if (part < 0 && errno == EINTR)
                    continue;
                if (part <= 0) {
                    error = part < 0 ? fileErrorFromErrno(errno) : shortRead();
                    break;
                }
                got += static_cast<std::size_t>(part);
            }
            std::lock_guard lock(m_mutex);
            // A failed read leaves its slot unpublished and ends the reader; next() then runs out
            // of pieces and error() holds the cause.
            if (error) {
                m_error = std::move(error);
                break;
            }
            slot.length = want;
            ++m_produced;
            m_changed.notify_all();
            offset += static_cast<std::int64_t>(want);
        }
        // Set on every exit from the loop, so next() never waits forever.
        std::lock_guard lock(m_mutex);
        m_readerDone = true;
        m_changed.notify_all();
    }

    const int m_fd;
    const std::int64_t m_size;
    const std::atomic<bool>& m_stop;
    std::array<Slot, slots> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_produced { 0 };
    std::uint64_t m_consumed { 0 };
    bool m_handedOut { false };
    bool m_readerDone { false };
    bool m_quit { false };
    FileError m_error;
    std::thread m_reader;
};

} // namespace

RecordDigest RecordDigest::of(int fd, std::int64_t size, EvpMdCtx& md5, DigestControl* control)
{
    RecordDigest result;
    DigestControl own;
    // Without a control from the caller, a local one is used, which nothing stops.
    DigestControl& c = control ? *control : own;
    if (!md5.init())
        return digestFailed(result);
    {
        ReadAhead pieces(fd, size, c.stop);
        while (true) {
            ReadAhead::Piece piece = pieces.next();
            if (!piece.bytes)
                break;
            if (!md5.update(piece.bytes, piece.length))
                return digestFailed(result);
            // Counted after the update, so `done` shows only bytes already digested.
            c.done.fetch_add(static_cast<std::int64_t>(piece.length));
        }
        // Checked before the read error, so a stop that came during a failed read reports as
        // stopped.
        if (c.stop.load()) {
            result.stopped = true;
            return result;
        }
        if (pieces.error()) {
            result.error = pieces.error();
            return result;
        }
    }
    // Reached only when every piece was digested and the reader ended without an error.
    if (!md5.final(result.bytes))
        return digestFailed(result);
    return result;
}

std::string RecordDigest::hex(const EvpMdCtx::Digest& digest)
{
    std::string hex;
    hex.reserve(digest.size() * 2);
    // For example, a byte 0xA7 gives 'a' then '7'.
    for (std::uint8_t byte : digest) {
        hex.push_back(hexDigits[byte >> 4]);
        hex.push_back(hexDigits[byte & 0x0F]);
    }
    return hex;
}

} // namespace tvrn2
