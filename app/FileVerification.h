#pragma once

#include "app/EvpMdCtx.h"
#include "app/RecordDigest.h"
#include "app/VerificationView.h"
#include "platform/Files.h"
#include "platform/FixedText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tvrn2 {

class RegistryReader;

// The file the watch waits for and what it must hash to.
struct VerificationTarget {
    std::string fileName;
    std::int64_t size { 0 };
    std::string digest; // 32 upper-case hexadecimal digits
};

// Decides, one timer tick at a time, whether the installer has arrived in the
// download directory and whether it is intact. The file is hashed on a
// worker thread while the window goes on; the window's thread takes the
// result (poll) and gives the verdict. Only a file that no other process has
// open for writing, and that stayed the same while it was read, is judged,
// and only the very file judged is ever deleted.
class FileVerification {
public:
    static constexpr const char* installerFileName = "WindowsXP-KB835935-SP2-ENU.exe";
    static constexpr std::int64_t installerSize = 278'927'592;
    static constexpr const char* installerDigest = "59A98F181FE383907E520A391D75B5A7";
    static constexpr const char* downloadKey = "Software\\Microsoft\\Internet Explorer\\";
    static constexpr const char* downloadValue = "Download Directory";

    static constexpr const char* inProgressText = "*** Download in Progress ***";
    static constexpr const char* checkingText = "Please wait... Checking MD5";
    static constexpr const char* validText = "XP Service Pack 2 file is valid!";
    static constexpr const char* notValidText = "XP Service Pack 2 file is NOT valid!";

    static VerificationTarget installer() { return { installerFileName, installerSize, installerDigest }; }

    enum class Outcome {
        // No finished file of the expected size yet (none, another size, or
        // one another process still has open for writing): the watch goes on.
        Waiting,
        Checking, // the file is being hashed on the worker
        Valid,
        NotValid, // the file has been deleted
        // The check could not read the file, or the file changed or was
        // replaced under its name meanwhile: nothing deleted, the watch goes on.
        NoVerdict,
    };

    FileVerification(RegistryReader& registry, CString<256>& filePath, VerificationView& view,
        VerificationTarget target = installer());
    // Stops a check still running.
    ~FileVerification();
    FileVerification(const FileVerification&) = delete;
    FileVerification& operator=(const FileVerification&) = delete;

    // One tick of the watch. A tick that finds the file ready starts its
    // check and answers Checking; while a check runs, ticks do nothing else.
    Outcome OnTimer();
    // On the window's thread: Checking, with the progress shown, while the
    // worker runs; once it has ended, the verdict shown and acted on, and
    // its outcome. Waiting when no check runs.
    Outcome poll();
    // Waits for the running check to end, then answers as poll does.
    Outcome wait();
    // Stops a running check at once: no verdict, nothing deleted, the wait
    // cursor and the progress gone. The status line is left to the caller.
    void cancel();
    bool checking() const { return m_running != nullptr; }
    // The worker has ended: the next poll gives the outcome. For a loop on
    // a virtual clock, which must not run ahead of the worker.
    bool workerEnded() const;

    // The path the watch looks at now: the download directory read afresh
    // with the file's name after one "/".
    std::string watchedPath();

    // Whether the browser is still asking about or saving a file under this
    // path. Those bytes are not the download's yet: no tick judges them.
    std::function<bool(const std::string& path)> downloadUnderWay;

    const PaddedString<32>& FILECHECKSUM() const { return m_checksum; }

private:
    struct RunningCheck;

    Outcome start(std::unique_ptr<RunningCheck> running);
    Outcome finish();
    void endCheck();
    Outcome noVerdict();
    // The stop box; Abort ends the program on the spot.
    void stop(const std::string& text);

    RegistryReader& m_registry;
    CString<256>& m_filePath; // what the window shows of the path
    std::string m_path; // the whole path, for every file operation
    VerificationView& m_view;
    VerificationTarget m_target;
    PaddedString<32> m_checksum;
    EvpMdCtx m_md5; // the worker's while a check runs
    std::unique_ptr<RunningCheck> m_running;
};

} // namespace tvrn2
