#include "app/FileVerification.h"

#include "framework/RegistryReader.h"
#include "platform/Halt.h"
#include "platform/JudgedFile.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/TextCase.h"
#include "platform/UserPaths.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

namespace tvrn2 {
namespace {

std::string codeAndText(const FileError& error)
{
    return std::to_string(error.code) + ": " + error.text;
}

// Only a regular file under the name itself can be the installer: a folder,
// a named pipe or a link (to anything) is passed over.
bool regularFileNamed(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

} // namespace

// One check: the file as it was found, and what the worker leaves for the
// window's thread. The worker writes the results before it sets `ended`.
struct FileVerification::RunningCheck {
    JudgedFile file;
    FileIdentity before;
    DigestControl control;
    RecordDigest digest;
    FileIdentity after;
    bool writerAfter { false };
    std::atomic<bool> ended { false };
    std::thread worker;
};

FileVerification::FileVerification(
    RegistryReader& registry, CString<256>& filePath, VerificationView& view, VerificationTarget target)
    : m_registry(registry)
    , m_filePath(filePath)
    , m_view(view)
    , m_target(std::move(target))
{ }

FileVerification::~FileVerification()
{
    if (m_running && m_running->worker.joinable()) {
        m_running->control.stop = true;
        m_running->worker.join();
    }
}

std::string FileVerification::watchedPath()
{
    // The download directory is read afresh every time; one "/" is always
    // inserted, which a directory ending in "/" survives.
    // Whole: ?CSFILEPATH shows what fits, the files are touched by the whole path.
    std::string directory = m_registry.GetStringValue(
        HKEY_CURRENT_USER, downloadKey, downloadValue, RegistryReader::Length::Whole);
    // Written as people write folders ("~/Installers", "dl"), and empty for
    // the user's download folder: the folder the browser saves into,
    // whatever the working folder, and never the root.
    directory = downloadFolder(clip(directory)).string();
    return std::string(clip(directory + "/" + m_target.fileName));
}

FileVerification::Outcome FileVerification::OnTimer()
{
    if (m_running)
        return Outcome::Checking;
    m_path = watchedPath();
    m_filePath = m_path;

    const std::string& path = m_path;
    if (downloadUnderWay && downloadUnderWay(path))
        return Outcome::Waiting;
    if (!regularFileNamed(path))
        return Outcome::Waiting;
    auto running = std::make_unique<RunningCheck>();
    if (FileError error = running->file.open(path)) {
        // A file held by a writer that locks is simply not ready yet, and
        // one that went or became a link since the look above is no file.
        if (error.code != FileErrorCode::AccessDenied && error.code != FileErrorCode::FileNotFound
            && error.systemCode != ELOOP)
            stop("Cannot open selected file: " + error.text);
        return Outcome::Waiting;
    }
    running->before = running->file.identity();
    if (running->before.size != m_target.size)
        return Outcome::Waiting;
    // A download tool that set the whole size aside at once, or that has
    // written the last byte and not yet closed the file, is still at work.
    if (running->file.heldForWriting())
        return Outcome::Waiting;
    return start(std::move(running));
}

FileVerification::Outcome FileVerification::start(std::unique_ptr<RunningCheck> running)
{
    m_view.showFilePath(m_path);
    m_view.setWaitCursor(true);
    m_view.showValidString(checkingText);
    m_checksum.clear();
    m_view.showCheckProgress(0, m_target.size);

    RunningCheck& check = *running;
    m_running = std::move(running);
    check.worker = std::thread([this, &check] {
        check.digest = RecordDigest::of(check.file.descriptor(), check.before.size, m_md5, &check.control);
        if (!check.digest.stopped) {
            check.after = check.file.identity();
            check.writerAfter = check.file.heldForWriting();
        }
        check.ended = true;
    });
    return Outcome::Checking;
}

FileVerification::Outcome FileVerification::poll()
{
    if (!m_running)
        return Outcome::Waiting;
    if (!m_running->ended) {
        m_view.showCheckProgress(m_running->control.done.load(), m_target.size);
        return Outcome::Checking;
    }
    return finish();
}

bool FileVerification::workerEnded() const
{
    return m_running && m_running->ended;
}

FileVerification::Outcome FileVerification::wait()
{
    if (m_running && m_running->worker.joinable())
        m_running->worker.join();
    return poll();
}

void FileVerification::cancel()
{
    if (!m_running)
        return;
    m_running->control.stop = true;
    endCheck();
}

void FileVerification::endCheck()
{
    if (m_running->worker.joinable())
        m_running->worker.join();
    m_running.reset();
    m_view.setWaitCursor(false);
    m_view.endCheckProgress();
}

FileVerification::Outcome FileVerification::finish()
{
    // The file stays open until the verdict: the delete is bound to it.
    if (m_running->worker.joinable())
        m_running->worker.join();
    RunningCheck& c = *m_running;

    // Bytes another program changed, or still writes, while they were read
    // are no verdict's: the watch waits for the file to be done.
    if (c.after != c.before || c.writerAfter) {
        endCheck();
        return noVerdict();
    }
    if (c.digest.error) {
        // A digest over a partly read file proves nothing either way, so the
        // file must not be judged, let alone deleted.
        const FileError error = c.digest.error;
        endCheck();
        stop("Cannot read selected File. |" + codeAndText(error));
        return noVerdict();
    }
    // Another file renamed or linked onto the name while this one was read:
    // the verdict would be about a file no longer there, and the one there
    // now has not been read.
    if (!c.file.stillNamed()) {
        endCheck();
        return noVerdict();
    }

    m_checksum = RecordDigest::hex(c.digest.bytes);
    m_view.showChecksum(m_checksum.raw());
    Outcome outcome = Outcome::Valid;
    if (toUpperAscii(m_checksum.clipped()) != m_target.digest) {
        if (c.file.removeIfStillNamed() == JudgedFile::Removal::NotTheSameFile) {
            m_checksum.clear();
            m_view.showChecksum(m_checksum.raw());
            endCheck();
            return noVerdict();
        }
        outcome = Outcome::NotValid;
    }
    endCheck();
    m_view.showValidString(outcome == Outcome::Valid ? validText : notValidText);
    m_view.stopTimer();
    return outcome;
}

FileVerification::Outcome FileVerification::noVerdict()
{
    m_view.showValidString(inProgressText);
    return Outcome::NoVerdict;
}

void FileVerification::stop(const std::string& text)
{
    stopBox(text);
}

} // namespace tvrn2
