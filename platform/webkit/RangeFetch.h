#pragma once

#include "platform/PartialDownload.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _SoupSession SoupSession;

namespace tvrn2 {

// One try at bringing a partial download to its whole length over the
// browser's own HTTP library: asks for the rest with Range, guarded by
// If-Range with the validator of the answer the bytes came from, and appends
// only a 206 whose Content-Range continues exactly where the file ends and
// has the same total. A 200 starts over (the server has no ranges or the file
// changed); a 206 for another part, or a 416, starts over with a plain
// request. Bytes of one answer are never spliced onto those of another.
class RangeFetch {
public:
    struct Request {
        std::string uri;
        std::filesystem::path partial;
        // What the bytes already in `partial` came from; empty when there are none to keep.
        std::optional<PartialRecord> record;
        std::string userAgent;
        std::string cookies; // a Cookie header's value, empty for none
    };

    struct Progress {
        std::uint64_t receivedBytes { 0 }; // of the whole file, on disk
        std::optional<std::uint64_t> totalBytes;
        std::uint64_t resumedAt { 0 }; // where this try began
        bool startedOver { false }; // bytes kept earlier were given up
        double bytesPerSecond { 0 };
    };

    enum class End {
        Complete, // the file has the announced length
        Dropped, // the answer ended short or the connection failed: worth another try
        DiskFull,
        Unwritable,
        Refused, // the server answered with an error
        Stopped,
    };

    struct Result {
        End end { End::Dropped };
        std::string reason;
        Progress progress;
    };

    RangeFetch(SoupSession* session, Request request);
    // Stops a try still under way; its callbacks are not called any more.
    ~RangeFetch();
    RangeFetch(const RangeFetch&) = delete;
    RangeFetch& operator=(const RangeFetch&) = delete;

    void start();
    // Ends the try at once, keeping what arrived; onEnd reports Stopped.
    void stop();

    // Called on the thread's main context as bytes arrive and once at the end.
    std::function<void(const Progress&)> onProgress;
    std::function<void(const Result&)> onEnd;
    // Called when an answer gives the partial bytes a new origin.
    std::function<void(const PartialRecord&)> onRecord;

    // The validator of an answer, as If-Range takes it: a strong ETag, else Last-Modified.
    static std::string validatorOf(const char* etag, const char* lastModified);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace tvrn2
