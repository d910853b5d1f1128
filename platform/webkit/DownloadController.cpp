#include "platform/webkit/DownloadController.h"

#include "platform/FixedText.h"
#include "platform/GObjectPtr.h"
#include "platform/SysCalls.h"
#include "platform/UserPaths.h"
#include "platform/webkit/RangeFetch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libsoup/soup.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <webkit2/webkit2.h>

namespace tvrn2 {

struct DownloadController::Download : std::enable_shared_from_this<Download> {
    // Retrying: waiting for the pause before the next try. Stopped: ended by
    // a Stop with its bytes kept.
    enum class State { Waiting, Asking, Saving, Retrying, Finished, Failed, Cancelled, Stopped };

    DownloadController* owner { nullptr };
    GObjectPtr<WebKitDownload> download;
    std::string uri;
    std::string fileName;
    std::filesystem::path target;
    State state { State::Waiting };
    bool createdDestination { false };
    // The engine's side: whether it is still writing, the hidden name it
    // writes under, and whether NAME.part is a second link to its file.
    bool engineWriting { false };
    std::filesystem::path engineTarget;
    bool linked { false };
    // Where the bytes wait for the rest, and what they came from.
    std::filesystem::path partial;
    std::optional<PartialRecord> record;
    std::unique_ptr<RangeFetch> fetch;
    bool replaceAllowed { false };
    std::size_t retries { 0 };
    guint retryTimer { 0 };
    std::vector<gulong> handlers;
    // The latest state to show, kept while another download holds the display.
    std::function<void()> latest;
    bool latestSeen { true };
    // Watches a saved file, so the display never says it is there once it is gone.
    GObjectPtr<GFileMonitor> monitor;

    ~Download()
    {
        if (retryTimer)
            g_source_remove(retryTimer);
        if (monitor) {
            g_signal_handlers_disconnect_by_data(monitor.get(), this);
            g_file_monitor_cancel(monitor.get());
        }
    }

    bool done() const
    {
        return state == State::Finished || state == State::Failed || state == State::Cancelled
            || state == State::Stopped;
    }

    std::optional<std::uint64_t> total() const;

    // The engine answers each cancel it is asked for, mostly later, and an
    // answer after the first finds its side of the download gone and crashes
    // the program: a download is cancelled once, however many ways it is
    // stopped before the answer comes (a stop, then the close of its view).
    void cancel()
    {
        if (std::exchange(cancelAsked, true))
            return;
        webkit_download_cancel(download.get());
    }

private:
    bool cancelAsked { false };
};

namespace {

std::optional<std::uint64_t> contentLength(WebKitDownload* download)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    if (length == 0)
        return std::nullopt;
    return length;
}

std::uint64_t sizeOnDisk(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// What the engine's answer says the bytes came from.
std::optional<PartialRecord> recordOfResponse(WebKitDownload* download, const std::string& uri)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    const auto total = contentLength(download);
    if (!response || !total)
        return std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    std::string validator = headers ? RangeFetch::validatorOf(soup_message_headers_get_one(headers, "ETag"),
                                soup_message_headers_get_one(headers, "Last-Modified"))
                                    : std::string();
    return PartialRecord { uri, std::move(validator), *total };
}

std::string sizeText(std::uint64_t bytes)
{
    GCharPtr text(g_format_size(bytes));
    return text.get();
}

} // namespace

std::optional<std::uint64_t> DownloadController::Download::total() const
{
    if (record)
        return record->total;
    return contentLength(download.get());
}

DownloadController::RetryPauses DownloadController::defaultRetryPauses()
{
    using namespace std::chrono_literals;
    return { 2s, 4s, 8s, 16s };
}

DownloadController::DownloadController(WebKitWebView* view, WebKitWebContext* context,
    DownloadDisplay& display, FolderSource folder, RetryPauses retryPauses)
    : m_view(view)
    , m_context(context)
    , m_display(display)
    , m_folder(std::move(folder))
    , m_retryPauses(std::move(retryPauses))
{
    m_startedHandler = g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), this);
}

DownloadController::~DownloadController()
{
    if (g_signal_handler_is_connected(m_context, m_startedHandler))
        g_signal_handler_disconnect(m_context, m_startedHandler);
    for (auto& download : m_downloads) {
        for (gulong handler : download->handlers) {
            if (g_signal_handler_is_connected(download->download.get(), handler))
                g_signal_handler_disconnect(download->download.get(), handler);
        }
        // WebKit removes both of its names of a cancelled download itself;
        // the bytes it wrote stay under the partial name.
        download->fetch.reset();
        if (download->engineWriting || download->state == Download::State::Waiting
            || download->state == Download::State::Asking)
            download->cancel();
    }
}

void DownloadController::stopShown()
{
    auto shown = m_shown.lock();
    if (shown && (shown->state == Download::State::Saving || shown->state == Download::State::Retrying))
        stop(*shown);
}

void DownloadController::resumeShown()
{
    auto shown = m_shown.lock();
    if (!shown || (shown->state != Download::State::Stopped && shown->state != Download::State::Failed)
        || shown->partial.empty())
        return;
    shown->retries = 0;
    emit(DownloadEvent::Kind::Resumed, *shown);
    startFetch(*shown);
}

void DownloadController::stopAndKeep()
{
    // Copy first: a cancel may end its download at once, "failed" and "finished" included.
    auto downloads = m_downloads;
    for (auto& download : downloads) {
        if (download->state == Download::State::Saving || download->state == Download::State::Retrying)
            stop(*download);
        else if (!download->done()) {
            download->state = Download::State::Cancelled;
            download->cancel();
        }
    }
}

void DownloadController::stop(Download& download)
{
    download.state = Download::State::Stopped;
    if (download.retryTimer)
        g_source_remove(std::exchange(download.retryTimer, 0));
    download.fetch.reset();
    // The engine removes its own names; a second link keeps what it wrote.
    // Whatever it says after this is about a try that is over.
    if (std::exchange(download.engineWriting, false))
        download.cancel();
    const std::uint64_t received = download.linked ? sizeOnDisk(download.partial) : 0;
    DownloadInterruption interruption { download.fileName, received, download.total(), "stopped",
        std::nullopt };
    present(download, [this, interruption] { m_display.showInterrupted(interruption); });
    emit(DownloadEvent::Kind::Stopped, download);
}

std::size_t DownloadController::running() const
{
    return std::count_if(m_downloads.begin(), m_downloads.end(), [](const auto& d) { return !d->done(); });
}

std::size_t DownloadController::saving() const
{
    // One that waits to try again is under way as well.
    return std::count_if(m_downloads.begin(), m_downloads.end(), [](const auto& d) {
        return d->state == Download::State::Saving || d->state == Download::State::Retrying;
    });
}

bool DownloadController::busyWith(const std::filesystem::path& file) const
{
    for (const auto& download : m_downloads) {
        if (download->done())
            continue;
        // The name comes only when the engine asks where to save.
        if (download->state == Download::State::Waiting)
            return true;
        if (download->fileName != file.filename().string())
            continue;
        // A question still queued has no folder yet: it will be the one asked then.
        const auto target = download->target.empty() ? m_folder() / download->fileName : download->target;
        if (samePath(target, file))
            return true;
    }
    return false;
}

std::string DownloadController::safeFileName(std::string_view suggested)
{
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested = suggested.substr(slash + 1);
    // No hidden files and no "." or ".." from a server's say-so.
    while (!suggested.empty() && (suggested.front() == '.' || suggested.front() == ' '))
        suggested.remove_prefix(1);
    while (!suggested.empty() && suggested.back() == ' ')
        suggested.remove_suffix(1);
    // Characters that show nothing or turn the text around would let a name
    // show an extension it does not have ("exe.txt" written backwards).
    // A NUL is a control character like the others; GLib's repair would
    // turn it into a three-byte replacement character instead.
    std::string raw(suggested);
    std::replace(raw.begin(), raw.end(), '\0', '_');
    GCharPtr valid(g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())));
    std::string name;
    for (const char* at = valid.get(); *at; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        if (g_unichar_type(c) == G_UNICODE_FORMAT)
            continue;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            name.push_back('_');
        else
            name.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    name.erase(0, name.find_first_not_of(". "));
    // Names this controller writes on the way to a final name are not offered as final names.
    for (std::string_view reserved : { partialSuffix, std::string_view(".wkdownload") }) {
        if (name.size() >= reserved.size() && name.ends_with(reserved))
            name[name.size() - reserved.size()] = '_';
    }
    // The engine writes into .NAME.part.wkdownload until the end, so that
    // name too must fit the file system's 255 bytes. A longer name gives up
    // the end of its stem, at a whole character, and keeps its extension.
    constexpr std::size_t limit = 255 - 1 - partialSuffix.size() - std::string_view(".wkdownload").size();
    if (name.size() > limit) {
        const auto dot = name.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0 && name.size() - dot <= 16;
        const std::string extension = hasExtension ? name.substr(dot) : std::string();
        const std::string_view stem = std::string_view(name).substr(0, hasExtension ? dot : name.size());
        name = std::string(cutAtCharacter(stem, limit - extension.size())) + extension;
    }
    return name.empty() ? "download" : name;
}

void DownloadController::onDownloadStarted(
    WebKitWebContext*, WebKitDownload* webkitDownload, DownloadController* self)
{
    WebKitWebView* owner = webkit_download_get_web_view(webkitDownload);
    if (owner && owner != self->m_view)
        return;
    auto download = std::make_shared<Download>();
    download->owner = self;
    download->download = GObjectPtr<WebKitDownload>::ref(webkitDownload);
    if (WebKitURIRequest* request = webkit_download_get_request(webkitDownload))
        download->uri = webkit_uri_request_get_uri(request);
    // One download of an address at a time: a second click on the same link
    // while the first download asks or runs would otherwise start another,
    // whose question waits unseen behind the first one's.
    const auto same = std::find_if(self->m_downloads.begin(), self->m_downloads.end(),
        [&](const auto& other) { return !other->done() && other->uri == download->uri; });
    std::optional<std::string> refusedName;
    if (same != self->m_downloads.end())
        refusedName = (*same)->fileName.empty() ? download->uri : (*same)->fileName;
    Download* raw = download.get();
    download->handlers = {
        g_signal_connect(webkitDownload, "decide-destination", G_CALLBACK(onDecideDestination), raw),
        g_signal_connect(webkitDownload, "created-destination", G_CALLBACK(onCreatedDestination), raw),
        g_signal_connect(webkitDownload, "received-data", G_CALLBACK(onReceivedData), raw),
        g_signal_connect(webkitDownload, "failed", G_CALLBACK(onFailed), raw),
        g_signal_connect(webkitDownload, "finished", G_CALLBACK(onFinished), raw),
    };
    self->m_downloads.push_back(std::move(download));
    self->emit(DownloadEvent::Kind::Started, *raw);
    if (refusedName) {
        raw->state = Download::State::Cancelled;
        raw->cancel();
        self->m_display.showRefused(*refusedName);
    }
}

int DownloadController::onDecideDestination(WebKitDownload*, const char* suggested, Download* download)
{
    auto& self = *download->owner;
    if (download->done())
        return TRUE;
    download->fileName = safeFileName(suggested ? suggested : "");
    download->state = Download::State::Asking;
    std::weak_ptr<Download> weak = download->weak_from_this();
    self.ask([&self, weak] {
        auto download = weak.lock();
        if (!download || download->done()) {
            self.questionAnswered(self.m_question);
            return;
        }
        DownloadOffer offer { download->fileName, self.m_folder(), download->uri,
            contentLength(download->download.get()) };
        if (!offer.folder.is_absolute()) {
            // No folder set: a relative one would land wherever the program
            // happens to run, and the engine takes none.
            self.fail(*download, "no download folder is set");
            download->cancel();
            self.questionAnswered(self.m_question);
            return;
        }
        download->target = offer.folder / download->fileName;
        self.m_asked = self.m_shown = weak;
        // Downloads die only with their controller: a lost one means no controller to tell.
        self.m_display.askSave(offer, [&self, weak, number = self.m_question](SaveAnswer answer) {
            if (auto download = weak.lock()) {
                self.answerSave(*download, answer);
                self.questionAnswered(number);
            }
        });
    });
    // The download waits until a destination is set or it is cancelled.
    return TRUE;
}

void DownloadController::ask(std::function<void()> question)
{
    m_questions.push_back(std::move(question));
    if (m_questionOpen)
        return;
    m_questionOpen = true;
    auto next = std::move(m_questions.front());
    m_questions.pop_front();
    ++m_question;
    next();
}

void DownloadController::questionAnswered(std::uint64_t number)
{
    // A question withdrawn before its answer came is over already.
    if (!m_questionOpen || number != m_question)
        return;
    m_asked.reset();
    if (m_questions.empty()) {
        m_questionOpen = false;
        presentWaiting();
        return;
    }
    auto next = std::move(m_questions.front());
    m_questions.pop_front();
    ++m_question;
    next();
}

void DownloadController::answerSave(Download& download, SaveAnswer answer)
{
    if (download.done())
        return;
    if (answer == SaveAnswer::Cancel) {
        download.state = Download::State::Cancelled;
        download.cancel();
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(download.target.parent_path(), error);
    if (error) {
        fail(download,
            "the folder " + download.target.parent_path().string()
                + " cannot be created: " + error.message());
        download.cancel();
        return;
    }
    if (!std::filesystem::exists(download.target, error)) {
        startSaving(download, Overwrite::Refused);
        return;
    }
    // Already inside a question: this one follows at once, before any other.
    DownloadOffer offer { download.fileName, download.target.parent_path(), download.uri,
        contentLength(download.download.get()) };
    std::weak_ptr<Download> weak = download.weak_from_this();
    m_questions.push_front([this, weak, offer] {
        m_asked = m_shown = weak;
        m_display.askReplace(offer, [this, weak, number = m_question](ReplaceAnswer answer) {
            if (auto download = weak.lock()) {
                answerReplace(*download, answer);
                questionAnswered(number);
            }
        });
    });
}

void DownloadController::answerReplace(Download& download, ReplaceAnswer answer)
{
    if (download.done())
        return;
    if (answer == ReplaceAnswer::Keep) {
        download.state = Download::State::Cancelled;
        download.cancel();
        return;
    }
    startSaving(download, Overwrite::Allowed);
}

void DownloadController::startSaving(Download& download, Overwrite overwrite)
{
    download.state = Download::State::Saving;
    download.replaceAllowed = overwrite == Overwrite::Allowed;
    download.partial = partialPathOf(download.target);
    for (const auto& other : m_downloads) {
        if (other.get() != &download && !other->done() && other->partial == download.partial) {
            // Two downloads cannot share one partial file.
            fail(download, "another download is saving " + download.fileName + " in that folder");
            download.cancel();
            return;
        }
    }
    if (auto kept = keptRecord(download)) {
        // Bytes of this address wait in the folder: the engine's answer is
        // given up before it writes anything, and the rest is asked for.
        download.record = std::move(kept);
        download.cancel();
        emit(DownloadEvent::Kind::Saving, download);
        emit(DownloadEvent::Kind::Resumed, download);
        startFetch(download);
        return;
    }
    download.record = recordOfResponse(download.download.get(), download.uri);
    // The engine's names are ours alone: hidden, beside the partial name.
    download.engineTarget
        = download.target.parent_path() / ("." + download.fileName + std::string(partialSuffix));
    download.engineWriting = true;
    webkit_download_set_allow_overwrite(download.download.get(), TRUE);
    webkit_download_set_destination(download.download.get(), download.engineTarget.c_str());
    emit(DownloadEvent::Kind::Saving, download);
    DownloadProgress progress { download.fileName, 0, download.total(), 0 };
    present(download, [this, progress] { m_display.showProgress(progress); });
}

std::optional<PartialRecord> DownloadController::keptRecord(const Download& download) const
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(download.partial, error) || sizeOnDisk(download.partial) == 0)
        return std::nullopt;
    if (auto record = readPartialRecord(download.partial); record && record->uri == download.uri)
        return record;
    // A file system without attributes: what an earlier download of this run knew.
    for (const auto& other : m_downloads) {
        if (other.get() != &download && other->uri == download.uri && other->record
            && other->partial == download.partial)
            return other->record;
    }
    return std::nullopt;
}

void DownloadController::keepEngineBytes(Download& download)
{
    if (download.linked || !download.engineWriting)
        return;
    // A partial file of another address, or one the user chose not to keep, makes way.
    std::error_code ignored;
    std::filesystem::remove(download.partial, ignored);
    const std::string written = download.engineTarget.string() + ".wkdownload";
    download.linked = ::link(written.c_str(), download.partial.c_str()) == 0;
    if (download.linked && download.record)
        writePartialRecord(download.partial, *download.record);
}

void DownloadController::startFetch(Download& download)
{
    download.state = Download::State::Saving;
    const std::uint64_t kept = sizeOnDisk(download.partial);
    DownloadProgress progress { download.fileName, kept, download.total(), 0 };
    if (kept > 0)
        progress.resumedAt = kept;
    present(download, [this, progress] { m_display.showProgress(progress); });
    // The cookies the engine would send to this address, asked for fresh at every try.
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(m_context);
    WebKitCookieManager* cookies = data ? webkit_website_data_manager_get_cookie_manager(data) : nullptr;
    if (!cookies) {
        fetchWith(download, {});
        return;
    }
    struct Pending {
        DownloadController* self;
        std::weak_ptr<Download> download;
        GObjectPtr<GCancellable> cancellable;
    };
    // The controller outlives its downloads' callbacks only through the
    // weak reference: a download that is gone is not fetched.
    auto* pending = new Pending { this, download.weak_from_this(), {} };
    webkit_cookie_manager_get_cookies(
        cookies, download.uri.c_str(), nullptr,
        [](GObject* manager, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GList* list
                = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
            std::string header;
            if (list) {
                GCharPtr text(soup_cookies_to_cookie_header(reinterpret_cast<GSList*>(list)));
                header = text ? text.get() : "";
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            }
            auto download = pending->download.lock();
            if (download && download->state == Download::State::Saving && !download->fetch)
                pending->self->fetchWith(*download, std::move(header));
        },
        pending);
}

void DownloadController::fetchWith(Download& download, std::string cookies)
{
    if (!m_session) {
        m_session = GObjectPtr<SoupSession>::adopt(soup_session_new());
        // Bytes as the server keeps them, so that ranges count the same bytes.
        soup_session_remove_feature_by_type(m_session.get(), SOUP_TYPE_CONTENT_DECODER);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    const char* agent = settings ? webkit_settings_get_user_agent(settings) : nullptr;
    RangeFetch::Request request { download.uri, download.partial, download.record, agent ? agent : "",
        std::move(cookies) };
    download.fetch = std::make_unique<RangeFetch>(m_session.get(), std::move(request));
    Download* raw = &download;
    download.fetch->onRecord = [raw](const PartialRecord& record) {
        raw->record = record;
        writePartialRecord(raw->partial, record);
    };
    download.fetch->onProgress = [this, raw](const RangeFetch::Progress& fetched) {
        DownloadProgress progress { raw->fileName, fetched.receivedBytes, fetched.totalBytes,
            fetched.bytesPerSecond };
        if (fetched.resumedAt > 0)
            progress.resumedAt = fetched.resumedAt;
        progress.startedOver = fetched.startedOver;
        present(*raw, [this, progress] { m_display.showProgress(progress); });
    };
    download.fetch->onEnd = [this, raw](const RangeFetch::Result& result) {
        // The fetch goes when this call has returned.
        auto ending = std::shared_ptr<RangeFetch>(std::move(raw->fetch));
        g_idle_add_full(
            G_PRIORITY_DEFAULT, [](gpointer) { return G_SOURCE_REMOVE; },
            new std::shared_ptr<RangeFetch>(ending),
            [](gpointer data) { delete static_cast<std::shared_ptr<RangeFetch>*>(data); });
        switch (result.end) {
        case RangeFetch::End::Complete:
            complete(*raw);
            return;
        case RangeFetch::End::Dropped:
            interrupted(*raw, result.reason, Retry::Allowed);
            return;
        case RangeFetch::End::DiskFull:
        case RangeFetch::End::Unwritable:
        case RangeFetch::End::Refused:
            interrupted(*raw, result.reason, Retry::No);
            return;
        case RangeFetch::End::Stopped:
            return;
        }
    };
    download.fetch->start();
}

void DownloadController::complete(Download& download)
{
    const std::uint64_t size = sizeOnDisk(download.partial);
    const auto total = download.total();
    if (total && size < *total) {
        interrupted(download, "the server ended its answer early", Retry::Allowed);
        return;
    }
    if (total && size > *total) {
        // More than announced: no honest answer, and nothing to go on from.
        std::error_code ignored;
        std::filesystem::remove(download.partial, ignored);
        fail(download, "the server sent " + sizeText(size) + " where it announced " + sizeText(*total));
        return;
    }
    std::error_code error;
    if (!download.replaceAllowed && std::filesystem::exists(download.target, error)) {
        // Another program put a file there meanwhile: not ours to replace.
        interrupted(
            download, download.target.string() + " appeared meanwhile and was not replaced", Retry::No);
        return;
    }
    removePartialRecord(download.partial);
    if (sysCalls().rename(download.partial.c_str(), download.target.c_str()) != 0) {
        const int code = errno;
        interrupted(download,
            "it cannot be renamed to its name in " + download.target.parent_path().string() + ": "
                + std::strerror(code),
            Retry::No);
        if (download.record)
            writePartialRecord(download.partial, *download.record);
        return;
    }
    download.state = Download::State::Finished;
    const auto target = download.target;
    present(download, [this, target] { m_display.showFinished(target); });
    watchSavedFile(download);
    emit(DownloadEvent::Kind::Finished, download);
}

void DownloadController::interrupted(Download& download, const std::string& reason, Retry retry)
{
    const std::uint64_t received = sizeOnDisk(download.partial);
    DownloadInterruption interruption { download.fileName, received, download.total(), reason, std::nullopt };
    if (retry == Retry::Allowed && download.retries < m_retryPauses.size()) {
        const auto pause = m_retryPauses[download.retries++];
        interruption.retryInSeconds
            = static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(pause).count());
        download.state = Download::State::Retrying;
        std::weak_ptr<Download>* weak = new std::weak_ptr<Download>(download.weak_from_this());
        download.retryTimer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(pause.count()),
            [](gpointer data) {
                auto download = static_cast<std::weak_ptr<Download>*>(data)->lock();
                if (download) {
                    download->retryTimer = 0;
                    if (download->state == Download::State::Retrying) {
                        download->owner->emit(DownloadEvent::Kind::Resumed, *download);
                        download->owner->startFetch(*download);
                    }
                }
                return G_SOURCE_REMOVE;
            },
            weak, [](gpointer data) { delete static_cast<std::weak_ptr<Download>*>(data); });
        present(download, [this, interruption] { m_display.showInterrupted(interruption); });
        return;
    }
    download.state = Download::State::Failed;
    withdrawQuestion(download);
    present(download, [this, interruption] { m_display.showInterrupted(interruption); });
    emit(DownloadEvent::Kind::Failed, download, reason);
}

void DownloadController::engineEnded(Download& download)
{
    download.engineWriting = false;
    if (download.linked) {
        // The engine's own name of the bytes is no longer needed.
        std::error_code ignored;
        std::filesystem::remove(download.engineTarget, ignored);
        return;
    }
    // No second link could be made: the engine's file itself becomes the partial one.
    std::error_code error;
    if (std::filesystem::is_regular_file(download.engineTarget, error)
        && sysCalls().rename(download.engineTarget.c_str(), download.partial.c_str()) == 0) {
        download.linked = true;
        if (download.record)
            writePartialRecord(download.partial, *download.record);
    }
}

bool DownloadController::mayShow(const Download& download) const
{
    if (auto asked = m_asked.lock(); asked && asked.get() != &download)
        return false;
    if (auto shown = m_shown.lock(); shown && shown.get() != &download && !shown->done())
        return false;
    return true;
}

void DownloadController::present(Download& download, std::function<void()> show)
{
    download.latest = std::move(show);
    download.latestSeen = false;
    if (!mayShow(download))
        return;
    m_shown = download.weak_from_this();
    download.latestSeen = true;
    download.latest();
}

void DownloadController::presentWaiting()
{
    if (m_questionOpen)
        return;
    if (auto shown = m_shown.lock(); shown && !shown->done())
        return;
    // A transfer still running first, else the latest end nobody has seen.
    Download* next = nullptr;
    for (auto& download : m_downloads) {
        if (!download->done() && download->latest)
            next = download.get();
    }
    if (!next) {
        for (auto& download : m_downloads) {
            if (download->done() && download->latest && !download->latestSeen)
                next = download.get();
        }
    }
    if (!next)
        return;
    m_shown = next->weak_from_this();
    next->latestSeen = true;
    next->latest();
}

void DownloadController::onCreatedDestination(WebKitDownload*, const char*, Download* download)
{
    download->createdDestination = true;
    download->owner->keepEngineBytes(*download);
}

void DownloadController::onReceivedData(
    WebKitDownload* webkitDownload, unsigned long long, Download* download)
{
    if (download->state != Download::State::Saving || !download->engineWriting)
        return;
    // The engine may name its file only once the first bytes are written.
    download->owner->keepEngineBytes(*download);
    DownloadProgress progress;
    progress.fileName = download->fileName;
    progress.receivedBytes = webkit_download_get_received_data_length(webkitDownload);
    progress.totalBytes = download->total();
    double elapsed = webkit_download_get_elapsed_time(webkitDownload);
    progress.bytesPerSecond = elapsed > 0 ? static_cast<double>(progress.receivedBytes) / elapsed : 0;
    auto& self = *download->owner;
    self.present(*download, [&self, progress] { self.m_display.showProgress(progress); });
}

void DownloadController::onFailed(WebKitDownload*, void* errorPointer, Download* download)
{
    auto* error = static_cast<GError*>(errorPointer);
    auto& self = *download->owner;
    if (!download->engineWriting || download->state != Download::State::Saving) {
        // The end of an engine download that was stopped, handed over to a
        // fetch of the rest, or never began to write.
        download->engineWriting = false;
        if (download->state != Download::State::Waiting && download->state != Download::State::Asking)
            return;
        if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
            // "finished" follows and reports it.
            download->state = Download::State::Cancelled;
            return;
        }
        self.fail(*download, error && error->message ? error->message : "unknown error");
        return;
    }
    // The engine may have removed its file before its first word about it
    // came: then nothing was kept, and the next try starts from the beginning.
    self.engineEnded(*download);
    std::string reason = error && error->message ? error->message : "unknown error";
    const bool destination
        = error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION);
    if (!destination) {
        self.interrupted(*download, reason, Retry::Allowed);
        return;
    }
    // The engine says only that it could not write; the folder says why.
    struct statvfs space { };
    const auto total = download->total().value_or(0);
    const auto have = sizeOnDisk(download->partial);
    if (::statvfs(download->partial.parent_path().c_str(), &space) == 0 && total > have
        && static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < total - have)
        reason = "the disk is full: " + sizeText(total - have) + " more space is needed";
    self.interrupted(*download, reason, Retry::No);
}

void DownloadController::onFinished(WebKitDownload*, Download* download)
{
    auto& self = *download->owner;
    if (download->state == Download::State::Cancelled) {
        self.removePartialFiles(*download);
        self.withdraw(*download);
        self.emit(DownloadEvent::Kind::Cancelled, *download);
        return;
    }
    // After a failure, a stop, or a hand-over to a fetch of the rest, the
    // engine's end says nothing more.
    if (!download->engineWriting || download->state != Download::State::Saving)
        return;
    self.engineEnded(*download);
    if (!download->linked) {
        self.fail(*download, "the file did not arrive under its name");
        return;
    }
    // The engine ends an answer that stops short without saying so as well:
    // only the size on disk tells.
    self.complete(*download);
}

void DownloadController::fail(Download& download, const std::string& reason)
{
    download.state = Download::State::Failed;
    removePartialFiles(download);
    withdrawQuestion(download);
    present(download, [this, name = download.fileName, reason] { m_display.showFailed(name, reason); });
    emit(DownloadEvent::Kind::Failed, download, reason);
}

void DownloadController::watchSavedFile(Download& download)
{
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(download.target.c_str()));
    download.monitor = GObjectPtr<GFileMonitor>::adopt(
        g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (!download.monitor)
        return;
    g_signal_connect(download.monitor.get(), "changed",
        G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, Download* download) {
            if (event != G_FILE_MONITOR_EVENT_DELETED && event != G_FILE_MONITOR_EVENT_MOVED_OUT
                && event != G_FILE_MONITOR_EVENT_RENAMED)
                return;
            auto& self = *download->owner;
            // Only what the display says now matters: a file it no longer
            // speaks of may go as it likes.
            std::error_code ignored;
            if (self.m_shown.lock().get() != download || std::filesystem::exists(download->target, ignored))
                return;
            const auto target = download->target;
            self.present(*download, [&self, target] { self.m_display.showRemoved(target); });
        }),
        &download);
}

bool DownloadController::withdrawQuestion(Download& download)
{
    if (m_asked.lock().get() != &download)
        return false;
    // A question about a download that has ended is withdrawn unanswered,
    // and the next one may come.
    m_shown.reset();
    m_display.dismiss();
    questionAnswered(m_question);
    return true;
}

void DownloadController::withdraw(Download& download)
{
    download.latest = nullptr;
    if (withdrawQuestion(download) || m_shown.lock().get() != &download)
        return;
    m_shown.reset();
    m_display.dismiss();
    presentWaiting();
}

void DownloadController::removePartialFiles(const Download& download)
{
    // Only what WebKit created for this download: the engine removes its
    // names itself, mostly, and a name the user kept is not ours.
    if (!download.createdDestination || download.engineTarget.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(download.engineTarget, ignored);
    std::filesystem::remove(download.engineTarget.string() + ".wkdownload", ignored);
    if (download.linked)
        std::filesystem::remove(download.partial, ignored);
}

void DownloadController::emit(DownloadEvent::Kind kind, const Download& download, std::string message)
{
    if (onEvent)
        onEvent({ kind, download.uri, download.target, std::move(message) });
}

} // namespace tvrn2
