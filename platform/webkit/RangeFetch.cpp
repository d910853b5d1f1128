/*
 * Runs one try at finishing a partial download. `start` opens the partial file, uses its size and
 * the kept record to choose a ranged or a plain request, and `send` issues it. `answered` checks
 * the status and Content-Range, then empties or cuts the file to where this try begins. `readNext`
 * and `pieceArrived` then loop, writing each piece and reporting. Every path ends in `finish`,
 * which runs once. The shared `Core` stays alive while calls are pending, and `owner` is cleared
 * when the `RangeFetch` goes, so callbacks stop reaching it.
 */
#include "platform/webkit/RangeFetch.h"

#include "platform/GObjectPtr.h"
#include "platform/SysCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tvrn2 {
namespace {

// Bytes asked for per read; each piece that arrives is written out in full before the next read is
// issued.
constexpr std::size_t pieceSize = 256 * 1024;

// Only used to word how much more space a full disk needs.
std::string sizeText(std::uint64_t bytes)
{
    GCharPtr text(g_format_size(bytes));
    return text.get();
}

} // namespace

// Kept alive by the pending async calls, not only by `RangeFetch`, so a callback arriving after
// the owner is destroyed still finds valid state.
struct RangeFetch::Core : std::enable_shared_from_this<Core> {
    RangeFetch* owner { nullptr }; // nullptr once the owner is gone
    GObjectPtr<SoupSession> session;
    Request request;
    // One cancellable for every async call of this try; `finish` and the owner's destructor cancel
    // it, so a pending send or read completes with an error.
    GObjectPtr<GCancellable> cancellable { GObjectPtr<GCancellable>::adopt(g_cancellable_new()) };
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GInputStream> body;
    // Open from `start` until `finish`; the destructor closes it only if `finish` never ran.
    int fd { -1 };
    Progress progress;
    // Asked for everything: a second plain request never follows a plain one.
    bool plain { false };
    // Set once by `finish`; any callback that arrives later returns without acting.
    bool ended { false };
    // Monotonic microseconds; `restartPlain` does not reset it, though it resets
    // `receivedThisTry`.
    gint64 startTime { 0 };
    std::uint64_t receivedThisTry { 0 };

    ~Core()
    {
        if (fd >= 0)
            sysCalls().close(fd);
    }

    void send();
    void answered(GAsyncResult* result);
    void readNext();
    void pieceArrived(GAsyncResult* result);
    // Asks again for the whole file, once; never after a plain request.
    void restartPlain();
    void finish(End end, std::string reason);
    void report()
    {
        // The speed counts only bytes fetched in this try, not kept ones: 2 MiB in 4 s gives
        // 524288 bytes per second.
        const double seconds = static_cast<double>(g_get_monotonic_time() - startTime) / G_USEC_PER_SEC;
        progress.bytesPerSecond = seconds > 0 ? static_cast<double>(receivedThisTry) / seconds : 0;
        if (owner && owner->onProgress)
            owner->onProgress(progress);
    }
    // One reference to the core for each call under way.
    std::shared_ptr<Core>* hold() { return new std::shared_ptr<Core>(shared_from_this()); }
};

RangeFetch::RangeFetch(SoupSession* session, Request request)
    : m_core(std::make_shared<Core>())
{
    m_core->owner = this;
    m_core->session = GObjectPtr<SoupSession>::ref(session);
    m_core->request = std::move(request);
}

RangeFetch::~RangeFetch()
{
    m_core->owner = nullptr;
    g_cancellable_cancel(m_core->cancellable.get());
}

// An empty result makes `start` treat kept bytes as unresumable: a weak ETag with no Last-Modified
// gives "".
std::string RangeFetch::validatorOf(const char* etag, const char* lastModified)
{
    // A weak ETag may not guard a range: its bytes need not be the same.
    if (etag && *etag && !g_str_has_prefix(etag, "W/"))
        return etag;
    return lastModified ? lastModified : "";
}

void RangeFetch::start()
{
    auto& core = *m_core;
    core.startTime = g_get_monotonic_time();
    // No `O_TRUNC`, so bytes kept from earlier tries survive; a missing file is created empty.
    core.fd = sysCalls().open(core.request.partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (core.fd < 0) {
        const int error = errno;
        core.finish(error == ENOSPC || error == EDQUOT ? End::DiskFull : End::Unwritable,
            core.request.partial.parent_path().string() + " cannot be written to: " + std::strerror(error));
        return;
    }
    struct stat status { };
    ::fstat(core.fd, &status);
    const auto have = static_cast<std::uint64_t>(status.st_size);
    const auto& record = core.request.record;
    // Only bytes whose origin is known, and that the server can be asked to continue, are kept.
    core.plain = !record || record->validator.empty() || have == 0 || have > record->total;
    if (!core.plain) {
        core.progress.receivedBytes = core.progress.resumedAt = have;
        core.progress.totalBytes = record->total;
        // Already whole: complete without asking the server.
        if (have == record->total) {
            core.finish(End::Complete, {});
            return;
        }
    } else if (have > 0) {
        core.progress.startedOver = true;
    }
    core.send();
}

void RangeFetch::stop()
{
    // A no-op once the try has ended, so `onEnd` is never called twice.
    if (!m_core->ended)
        m_core->finish(End::Stopped, "stopped");
}

void RangeFetch::Core::send()
{
    message = GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", request.uri.c_str()));
    // `soup_message_new` returns null for an address it cannot parse.
    if (!message) {
        finish(End::Refused, "the address " + request.uri + " cannot be asked for again");
        return;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    if (!plain) {
        // An open-ended range from `resumedAt`: `-1` asks for everything to the end.
        soup_message_headers_set_range(headers, static_cast<goffset>(progress.resumedAt), -1);
        // If the file changed, the server answers 200 with the whole file instead of a 206.
        soup_message_headers_replace(headers, "If-Range", request.record->validator.c_str());
    }
    if (!request.userAgent.empty())
        soup_message_headers_replace(headers, "User-Agent", request.userAgent.c_str());
    if (!request.cookies.empty())
        soup_message_headers_replace(headers, "Cookie", request.cookies.c_str());
    // Bytes as the server keeps them: a range counts those, not decoded ones.
    soup_message_headers_replace(headers, "Accept-Encoding", "identity");
    soup_session_send_async(
        session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Core>> core(static_cast<std::shared_ptr<Core>*>(data));
            (*core)->answered(result);
        },
        hold());
}

void RangeFetch::Core::restartPlain()
{
    // Whatever is under way ends here; its bytes are not taken.
    body.reset();
    // With `plain` set, a later 206 or 416 falls through to the refusal branch in `answered`, so
    // restarts cannot loop.
    plain = true;
    progress.startedOver = true;
    progress.receivedBytes = progress.resumedAt = 0;
    receivedThisTry = 0;
    send();
}

void RangeFetch::Core::answered(GAsyncResult* result)
{
    GError* rawError = nullptr;
    // The stream is adopted before the `ended` check so its reference is released on every path.
    auto stream = GObjectPtr<GInputStream>::adopt(soup_session_send_finish(session.get(), result, &rawError));
    GErrorPtr error(rawError);
    if (ended)
        return;
    if (!stream) {
        finish(End::Dropped, error ? error->message : "no answer");
        return;
    }
    const unsigned status = soup_message_get_status(message.get());
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
    goffset first = 0;
    goffset last = 0;
    goffset total = 0;
    // Resuming at 400 of 1000, only "bytes 400-999/1000" is appended; "0-999/1000" or
    // "400-999/1200" restart plain.
    if (status == SOUP_STATUS_PARTIAL_CONTENT && !plain) {
        const bool continues = soup_message_headers_get_content_range(headers, &first, &last, &total)
            && first == static_cast<goffset>(progress.resumedAt) && total > 0
            && static_cast<std::uint64_t>(total) == request.record->total && last == total - 1;
        if (!continues) {
            restartPlain(); // another part of the file, or of another total
            return;
        }
    } else if (status == SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE && !plain) {
        restartPlain(); // the server cannot send the rest
        return;
    } else if (status != SOUP_STATUS_OK) {
        finish(End::Refused,
            "the server answered " + std::to_string(status) + " "
                + (soup_message_get_reason_phrase(message.get())
                        ? soup_message_get_reason_phrase(message.get())
                        : ""));
        return;
    }
    if (status == SOUP_STATUS_OK) {
        // The whole file from its start: from the server's say-so, what it is now.
        if (progress.resumedAt > 0)
            progress.startedOver = true;
        progress.receivedBytes = progress.resumedAt = 0;
        // A 200 restarts from byte 0, so kept bytes are dropped before any new ones are written.
        if (::ftruncate(fd, 0) != 0) {
            finish(
                End::Unwritable, std::string("the partial file cannot be emptied: ") + std::strerror(errno));
            return;
        }
        // A chunked or close-delimited answer leaves the total unknown until its body ends.
        const goffset length = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH
            ? soup_message_headers_get_content_length(headers)
            : 0;
        progress.totalBytes = length > 0 ? std::optional<std::uint64_t>(length) : std::nullopt;
        PartialRecord record { request.uri,
            validatorOf(soup_message_headers_get_one(headers, "ETag"),
                soup_message_headers_get_one(headers, "Last-Modified")),
            length > 0 ? static_cast<std::uint64_t>(length) : 0 };
        request.record = record;
        // A record with an unknown total is not reported, so bytes of such an answer are never
        // offered for a resume.
        if (owner && owner->onRecord && record.total > 0)
            owner->onRecord(record);
    }
    // Puts the write position and file end at where this try begins: 0 after a 200, the kept
    // length after a 206.
    if (::lseek(fd, static_cast<off_t>(progress.resumedAt), SEEK_SET) < 0
        || ::ftruncate(fd, static_cast<off_t>(progress.resumedAt)) != 0) {
        finish(End::Unwritable, std::string("the partial file cannot be written: ") + std::strerror(errno));
        return;
    }
    body = std::move(stream);
    report();
    readNext();
}

void RangeFetch::Core::readNext()
{
    g_input_stream_read_bytes_async(
        body.get(), pieceSize, G_PRIORITY_DEFAULT, cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Core>> core(static_cast<std::shared_ptr<Core>*>(data));
            (*core)->pieceArrived(result);
        },
        hold());
}

void RangeFetch::Core::pieceArrived(GAsyncResult* result)
{
    GError* rawError = nullptr;
    // The source object comes back with a reference, dropped at once; the pointer is only compared
    // with `body`.
    GInputStream* stream = G_INPUT_STREAM(g_async_result_get_source_object(result));
    GBytes* piece = g_input_stream_read_bytes_finish(stream, result, &rawError);
    g_object_unref(stream);
    GErrorPtr error(rawError);
    struct BytesUnref {
        void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
    };
    std::unique_ptr<GBytes, BytesUnref> bytes(piece);
    // A body given up by a restart still answers its last read.
    if (ended || G_INPUT_STREAM(body.get()) != stream)
        return;
    if (!bytes) {
        finish(End::Dropped, error ? error->message : "the connection failed");
        return;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // A zero-length read marks the end of the body.
    if (size == 0) {
        // With 1000 announced and 900 received, an early end is Dropped, worth another try, not
        // Complete.
        if (progress.totalBytes && progress.receivedBytes < *progress.totalBytes) {
            finish(End::Dropped, "the connection closed early");
            return;
        }
        // Without an announced length only the end of the answer says where the file ends.
        if (!progress.totalBytes)
            progress.totalBytes = progress.receivedBytes;
        finish(End::Complete, {});
        return;
    }
    // Short writes continue from where they stopped; EINTR retries the same write.
    while (size > 0) {
        const ssize_t written = sysCalls().write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes is treated as a full disk.
            const int code = written < 0 ? errno : ENOSPC;
            if (code == ENOSPC || code == EDQUOT) {
                finish(End::DiskFull, "the disk is full");
                return;
            }
            finish(End::Unwritable,
                request.partial.parent_path().string() + " cannot be written to: " + std::strerror(code));
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        progress.receivedBytes += static_cast<std::uint64_t>(written);
        receivedThisTry += static_cast<std::uint64_t>(written);
    }
    report();
    readNext();
}

void RangeFetch::Core::finish(End end, std::string reason)
{
    // Stop, errors, the end of the body and a cancel all lead here; only the first one counts.
    if (std::exchange(ended, true))
        return;
    // A read still pending completes cancelled, and its callback returns at the `ended` check.
    g_cancellable_cancel(cancellable.get());
    body.reset();
    if (fd >= 0) {
        // What is kept must be on the disk before anyone is told it is there.
        if (end == End::Complete && sysCalls().fsync(fd) != 0 && (errno == ENOSPC || errno == EDQUOT))
            end = End::DiskFull, reason = "the disk is full";
        sysCalls().close(fd);
        fd = -1;
    }
    if (end == End::Complete)
        reason.clear();
    else if (end == End::DiskFull && progress.totalBytes)
        reason += ": "
            + sizeText(*progress.totalBytes - std::min(*progress.totalBytes, progress.receivedBytes))
            + " more space is needed";
    // Reports the final progress with the end, and is skipped once the owner has gone.
    if (owner && owner->onEnd)
        owner->onEnd(Result { end, std::move(reason), progress });
}

} // namespace tvrn2
