#pragma once

#include "platform/GObjectPtr.h"
#include "platform/PartialDownload.h"
#include "platform/webkit/DownloadDisplay.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _SoupSession SoupSession;

namespace tvrn2 {

struct DownloadEvent {
    // Stopped: ended before its end by a Stop, its bytes kept for a resume.
    // Resumed: a try that goes on from bytes kept earlier began.
    enum class Kind { Started, Saving, Finished, Failed, Cancelled, Stopped, Resumed };

    Kind kind { Kind::Started };
    std::string uri;
    std::filesystem::path file; // the final name, once chosen
    std::string message; // why it failed

    friend bool operator==(const DownloadEvent&, const DownloadEvent&) = default;
};

// Runs the downloads of one web view: asks where and whether to save through
// the display, saves under the file's own name in the folder the host names
// at the time of each download, reports progress, and makes sure a download
// that does not complete leaves nothing under its final name.
//
// A download is complete only when the bytes on disk are as many as the
// server announced. Until then they are in NAME.part, with the address and
// the validator of the answer they came from beside them (an extended
// attribute), and only a complete file is renamed to NAME. A try that ends
// short is tried again by itself after growing pauses, then left to the
// user's Resume; asking for the same address into the same folder again,
// in this run or a later one, goes on from NAME.part too.
//
// The first try is the engine's own download. The engine writes into
// DEST.wkdownload, renames it to DEST when the answer ends and removes both
// when it fails, so it is given a hidden name of ours as DEST, and NAME.part
// is a second link to the file it writes: a failure leaves the bytes there.
// Later tries ask for the rest with libsoup, the engine's own HTTP library,
// with the view's user agent and the cookies of its website data, through
// the same system proxy and certificate checks the engine uses.
class DownloadController {
public:
    using FolderSource = std::function<std::filesystem::path()>;
    // The pauses before each automatic try after a dropped line; when they
    // are used up, the user is asked.
    using RetryPauses = std::vector<std::chrono::milliseconds>;
    static RetryPauses defaultRetryPauses();

    DownloadController(WebKitWebView* view, WebKitWebContext* context, DownloadDisplay& display,
        FolderSource folder, RetryPauses retryPauses = defaultRetryPauses());
    ~DownloadController();
    DownloadController(const DownloadController&) = delete;
    DownloadController& operator=(const DownloadController&) = delete;

    // Stops every download at once: a question still open is answered Don't
    // Save, a transfer or a waiting retry stops with its bytes kept under
    // the partial name, for a resume later, in this run or the next.
    void stopAndKeep();
    // The same, under the name the window's close and the browser's Stop use.
    void cancelAll() { stopAndKeep(); }
    // Stops the download whose transfer (or retry) the display shows, and no
    // other, keeping its bytes.
    void stopShown();
    // Goes on with the interrupted download the display shows.
    void resumeShown();
    std::size_t running() const;
    // Downloads whose bytes are being written: what closing would lose.
    std::size_t saving() const;
    // Whether a download that has not ended is being asked about or saved
    // under this file's name, or has not yet said what its name will be.
    bool busyWith(const std::filesystem::path& file) const;

    std::function<void(const DownloadEvent&)> onEvent;

    // The server's suggested name made safe as one file name in the folder:
    // no folders, no hidden name, no control, invisible or direction
    // characters, no name of a file this controller writes on its way.
    static std::string safeFileName(std::string_view suggested);

private:
    struct Download;

    static void onDownloadStarted(WebKitWebContext*, WebKitDownload*, DownloadController* self);
    static int onDecideDestination(WebKitDownload*, const char* suggested, Download* download);
    static void onCreatedDestination(WebKitDownload*, const char* destination, Download* download);
    static void onReceivedData(WebKitDownload*, unsigned long long length, Download* download);
    static void onFailed(WebKitDownload*, void* error, Download* download);
    static void onFinished(WebKitDownload*, Download* download);

    void ask(std::function<void()> question);
    void questionAnswered(std::uint64_t number);
    // Takes an ended download off the display; true when its question was open.
    bool withdrawQuestion(Download& download);
    void withdraw(Download& download);
    void watchSavedFile(Download& download);
    // Shows a download's state unless the display is taken, by a question
    // about another download or by another one still running; what could
    // not be shown is shown once the display is free.
    void present(Download& download, std::function<void()> show);
    bool mayShow(const Download& download) const;
    void presentWaiting();
    void answerSave(Download& download, SaveAnswer answer);
    void answerReplace(Download& download, ReplaceAnswer answer);
    // Whether saving may replace a file already at the target.
    enum class Overwrite { Refused, Allowed };
    void startSaving(Download& download, Overwrite overwrite);
    // The record of bytes kept for this download's address and partial name, if any.
    std::optional<PartialRecord> keptRecord(const Download& download) const;
    void keepEngineBytes(Download& download);
    void engineEnded(Download& download);
    void startFetch(Download& download);
    void fetchWith(Download& download, std::string cookies);
    // The bytes are all there: under the final name, or a failure that says why not.
    void complete(Download& download);
    enum class Retry { Allowed, No };
    void interrupted(Download& download, const std::string& reason, Retry retry);
    void stop(Download& download);
    void fail(Download& download, const std::string& reason);
    void removePartialFiles(const Download& download);
    void emit(DownloadEvent::Kind kind, const Download& download, std::string message = {});

    WebKitWebView* m_view; // not owned
    WebKitWebContext* m_context; // not owned
    DownloadDisplay& m_display;
    FolderSource m_folder;
    RetryPauses m_retryPauses;
    // For the tries after the engine's; made at the first.
    GObjectPtr<SoupSession> m_session;
    unsigned long m_startedHandler { 0 };
    std::vector<std::shared_ptr<Download>> m_downloads;
    std::deque<std::function<void()>> m_questions;
    bool m_questionOpen { false };
    std::uint64_t m_question { 0 }; // the number of the question asked last
    std::weak_ptr<Download> m_asked; // whose question is open
    std::weak_ptr<Download> m_shown; // whose state the display shows
};

} // namespace tvrn2
