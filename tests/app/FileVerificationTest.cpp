#include "app/FileVerification.h"

#include "framework/RegistryReader.h"
#include "platform/Halt.h"
#include "platform/JudgedFile.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/SysCalls.h"
#include "platform/TextCase.h"
#include "tests/support/PollWait.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterProcess.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvrn2 {
namespace {

// Records what the verification does to the window, one line per call.
class RecordingView final : public VerificationView {
public:
    void showFilePath(std::string_view path) override { calls.push_back("path " + std::string(path)); }
    void showValidString(std::string_view text) override
    {
        status = text;
        calls.push_back("status " + std::string(text));
    }
    void showChecksum(std::string_view checksum) override
    {
        calls.push_back("checksum " + std::string(checksum));
    }
    void setWaitCursor(bool wait) override { calls.push_back(wait ? "wait" : "normal"); }
    void stopTimer() override
    {
        timerStopped = true;
        calls.push_back("timer off");
    }
    void showCheckProgress(std::int64_t done, std::int64_t total) override
    {
        progress.emplace_back(done, total);
    }
    void endCheckProgress() override { ++progressEnded; }

    std::vector<std::string> calls;
    // The progress figures shown, apart from the calls above.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    int progressEnded = 0;
    std::string status = FileVerification::inProgressText;
    bool timerStopped = false;
};

// Real system calls, with the n-th open of a downloaded file failing or reads
// failing after a number of them succeeded; `beforeOpen` runs ahead of every
// open of a downloaded file, `beforeRead` ahead of every read (on the check's
// reading thread). Other files (the registry store) are left alone.
class ScriptedSysCalls final : public SysCalls {
public:
    ScriptedSysCalls() = default;
    ScriptedSysCalls(const ScriptedSysCalls&) = delete;
    ScriptedSysCalls& operator=(const ScriptedSysCalls&) = delete;

    int open(const char* path, int flags, mode_t mode) override
    {
        if (std::string_view(path).find("/downloads/") == std::string_view::npos)
            return SysCalls::open(path, flags, mode);
        ++opens;
        if (beforeOpen)
            beforeOpen(opens);
        if (opens == failOpen || failEveryOpen) {
            errno = openErrno;
            return -1;
        }
        return SysCalls::open(path, flags, mode);
    }
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override
    {
        if (beforeRead)
            beforeRead(readCalls++);
        if (readsBeforeFailure >= 0 && reads++ >= readsBeforeFailure) {
            errno = EIO;
            return -1;
        }
        return SysCalls::pread(fd, data, size, offset);
    }

    int opens { 0 };
    int failOpen { -1 };
    bool failEveryOpen { false };
    int openErrno { EACCES };
    int reads { 0 };
    int readsBeforeFailure { -1 };
    std::function<void(int)> beforeOpen;
    // Called with the number of reads before this one.
    std::function<void(int)> beforeRead;
    std::atomic<int> readCalls { 0 };

private:
    ScopedSysCalls m_installed { *this };
};

std::string md5Upper(std::string_view data)
{
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned n = 0; n < length; ++n) {
        hex.push_back(digits[digest[n] >> 4]);
        hex.push_back(digits[digest[n] & 15]);
    }
    return hex;
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

void makeSparseFile(const std::filesystem::path& path, std::int64_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

class FileVerificationTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(downloads);
        setDownloadDirectory(downloads.string());
        registry.QUIETMODE = 1;
        registry.Init();
    }
    void TearDown() override { registry.Kill(); }

    void setDownloadDirectory(const std::string& directory)
    {
        HKEY key = 0;
        ASSERT_EQ(
            regCreateKeyEx(HKEY_CURRENT_USER, FileVerification::downloadKey, 0, KEY_WRITE, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(regSetValueEx(key, FileVerification::downloadValue, 1,
                      reinterpret_cast<const std::uint8_t*>(directory.c_str()),
                      static_cast<std::uint32_t>(directory.size() + 1)),
            ERROR_SUCCESS);
        regCloseKey(key);
    }

    // A target for a file with these contents, written to the downloads folder.
    VerificationTarget placeFile(const std::string& contents, const std::string& name = "setup.exe")
    {
        dir.write("downloads/" + name, contents);
        return { name, static_cast<std::int64_t>(contents.size()), md5Upper(contents) };
    }

    // One tick, and the check it started run to its end.
    static FileVerification::Outcome tick(FileVerification& verification)
    {
        auto outcome = verification.OnTimer();
        return outcome == FileVerification::Outcome::Checking ? verification.wait() : outcome;
    }

    test::TempDir dir;
    test::ScopedEnv config { "XDG_CONFIG_HOME", (dir / "config").string() };
    std::filesystem::path downloads = dir / "downloads";
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes installedBoxes { boxes };
    RegistryReader registry;
    CString<256> filePath;
    RecordingView view;
};

TEST(FileVerificationConstantsTest, InstallerTargetIsTheProductsFile)
{
    auto installer = FileVerification::installer();
    EXPECT_EQ(installer.fileName, "WindowsXP-KB835935-SP2-ENU.exe");
    EXPECT_EQ(installer.size, 278'927'592);
    EXPECT_EQ(installer.size, 0x10A018E8);
    EXPECT_EQ(installer.digest, "59A98F181FE383907E520A391D75B5A7");
    // 272,390 whole records and a tail of 232 bytes.
    EXPECT_EQ(installer.size / 1024, 272'390);
    EXPECT_EQ(installer.size % 1024, 232);
}

TEST(FileVerificationHexTest, HighNibbleComesFirst)
{
    EvpMdCtx::Digest digest { 0x0F, 0xF0, 0x00, 0xAB, 0x12, 0x9C, 0xFF, 0x01, 0x10, 0x7E, 0xE7, 0x55, 0xA0,
        0x0A, 0x3C, 0xC3 };
    EXPECT_EQ(RecordDigest::hex(digest), "0ff000ab129cff01107ee755a00a3cc3");
}

TEST_F(FileVerificationTest, InstallerSizedFileThatFailsIsDeleted)
{
    auto path = downloads / FileVerification::installerFileName;
    makeSparseFile(path, FileVerification::installerSize);
    FileVerification verification(registry, filePath, view);

    EXPECT_EQ(tick(verification), FileVerification::Outcome::NotValid);

    // Independent digest of the same bytes: the whole file, in order, once.
    std::string zeros(1 << 20, '\0');
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (std::int64_t left = FileVerification::installerSize; left > 0;) {
        auto part = static_cast<std::size_t>(std::min<std::int64_t>(left, zeros.size()));
        EVP_DigestUpdate(context, zeros.data(), part);
        left -= static_cast<std::int64_t>(part);
    }
    unsigned char digest[16];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
    EvpMdCtx::Digest expected;
    std::copy(std::begin(digest), std::end(digest), expected.begin());

    EXPECT_EQ(filePath.clipped(), path.string());
    EXPECT_EQ(view.calls,
        (std::vector<std::string> { "path " + path.string(), "wait", "status Please wait... Checking MD5",
            "checksum " + RecordDigest::hex(expected), "normal",
            "status XP Service Pack 2 file is NOT valid!", "timer off" }));
    EXPECT_EQ(verification.FILECHECKSUM().raw(), RecordDigest::hex(expected));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(boxes.shown().empty());

    // The deleted file leaves nothing for later ticks to find.
    view.calls.clear();
    EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(FileVerificationTest, FileOneByteShortIsIgnoredOnEveryTick)
{
    auto path = downloads / FileVerification::installerFileName;
    makeSparseFile(path, FileVerification::installerSize - 1);
    FileVerification verification(registry, filePath, view);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(view.status, FileVerification::inProgressText);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FileVerificationTest, InjectedTargetsAcrossRecordAndBufferBoundaries)
{
    // Up to pieces of the reads and past the ring of them.
    const std::size_t sizes[] = { 0, 3, 1023, 1024, 1025, 2 * 1024 + 232, RecordDigest::readSize,
        RecordDigest::readSize + 1, 5 * RecordDigest::readSize + 232, (3 << 20) + 5 };
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto contents = randomBytes(size, static_cast<unsigned>(size));
        auto target = placeFile(contents);
        RecordingView fresh;
        FileVerification verification(registry, filePath, fresh, target);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid);
        EXPECT_EQ(fresh.status, FileVerification::validText);
        EXPECT_TRUE(fresh.timerStopped);
        EXPECT_TRUE(std::filesystem::exists(downloads / target.fileName));

        if (size == 0)
            continue;
        // The same size with one byte changed fails and is deleted.
        contents[size / 2] = static_cast<char>(contents[size / 2] ^ 0x01);
        dir.write("downloads/" + target.fileName, contents);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::NotValid);
        EXPECT_EQ(fresh.status, FileVerification::notValidText);
        EXPECT_FALSE(std::filesystem::exists(downloads / target.fileName));
    }
}

TEST_F(FileVerificationTest, KnownDigestsAndTheirHexForm)
{
    // Digests published with the MD5 definition.
    const std::pair<std::string, std::string> cases[] = {
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& [text, digest] : cases) {
        auto target = placeFile(text);
        target.digest = toUpperAscii(digest);
        FileVerification verification(registry, filePath, view, target);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid) << text;
        EXPECT_EQ(verification.FILECHECKSUM().raw(), digest);
    }
}

TEST_F(FileVerificationTest, DirectoryEndingInSeparatorStillFindsTheFile)
{
    setDownloadDirectory(downloads.string() + "/");
    auto target = placeFile("payload");
    FileVerification verification(registry, filePath, view, target);
    EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid);
    EXPECT_EQ(filePath.clipped(), downloads.string() + "//setup.exe");
}

// No setting, an empty one or a blank one: the watch looks in the user's
// download folder, where the browser saves too, never at the root.
TEST_F(FileVerificationTest, EmptyOrMissingDownloadDirectoryIsTheUsersDownloadFolder)
{
    const std::filesystem::path home = dir / "home";
    test::ScopedEnv homeVariable { "HOME", home.string() };
    const std::filesystem::path fetched = home / "Fetched";
    const struct {
        std::optional<std::string> setting; // none: no value stored at all
        bool userDirs; // the desktop's folder list names a download folder
        std::filesystem::path folder;
    } cases[] = {
        { "", false, home / "Downloads" },
        { "   ", false, home / "Downloads" },
        { std::nullopt, false, home / "Downloads" },
        { "", true, fetched },
        { std::nullopt, true, fetched },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.setting.value_or("(none)") + (row.userDirs ? ", with a folder list" : ""));
        std::filesystem::remove_all(dir / "config");
        std::filesystem::remove_all(home);
        if (row.userDirs)
            dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + fetched.string() + "\"\n");
        if (row.setting)
            setDownloadDirectory(*row.setting);
        auto target = placeFile("in the download folder");
        std::filesystem::create_directories(row.folder);
        std::filesystem::rename(downloads / target.fileName, row.folder / target.fileName);

        FileVerification verification(registry, filePath, view, target);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid);
        EXPECT_EQ(filePath.clipped(), (row.folder / target.fileName).string());
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(FileVerificationTest, ReadFailureGivesNoVerdictAndKeepsTheFile)
{
    auto target = placeFile(randomBytes((2 << 20) + 100, 7));
    FileVerification verification(registry, filePath, view, target);
    ScriptedSysCalls calls;
    calls.readsBeforeFailure = 1; // the first buffer fills, the next read breaks
    boxes.answer(Button::Ignore);

    EXPECT_EQ(tick(verification), FileVerification::Outcome::NoVerdict);

    EXPECT_TRUE(std::filesystem::exists(downloads / target.fileName));
    EXPECT_FALSE(view.timerStopped);
    EXPECT_EQ(view.status, FileVerification::inProgressText);
    EXPECT_EQ(view.calls.back(), "status *** Download in Progress ***");
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "normal"), 1);
    ASSERT_EQ(boxes.shown().size(), 1U);
    const auto& box = boxes.shown()[0];
    EXPECT_EQ(box.caption, "Stop");
    EXPECT_EQ(box.icon, BoxIcon::Stop);
    EXPECT_EQ(box.buttons, Button::Abort | Button::Ignore);
    EXPECT_EQ(box.defaultButton, Button::Abort);
    EXPECT_EQ(box.text, "Cannot read selected File. |90: File System Error");

    // Abort ends the program on the spot, still without touching the file.
    HaltInterceptor intercept;
    calls.reads = 0;
    boxes.answer(Button::Abort);
    EXPECT_THROW(tick(verification), ProgramHalted);
    EXPECT_TRUE(std::filesystem::exists(downloads / target.fileName));
}

TEST_F(FileVerificationTest, FirstOpenFailures)
{
    auto target = placeFile("contents");
    struct Case {
        int error;
        std::size_t boxes;
    } cases[] = { { EACCES, 0 }, { EMFILE, 1 }, { EIO, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        boxes.clear();
        ScriptedSysCalls calls;
        calls.failEveryOpen = true;
        calls.openErrno = c.error;
        FileVerification verification(registry, filePath, view, target);
        for (int n = 0; n < 2; ++n) {
            boxes.answer(Button::Ignore);
            EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
        }
        EXPECT_EQ(boxes.shown().size(), 2 * c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes.shown()[0].text.rfind("Cannot open selected file: ", 0), 0U);
        }
    }
    EXPECT_EQ(boxes.shown()[0].text, "Cannot open selected file: File System Error");
    EXPECT_TRUE(std::filesystem::exists(downloads / target.fileName));

    ScriptedSysCalls calls;
    calls.failEveryOpen = true;
    calls.openErrno = EMFILE;
    HaltInterceptor intercept;
    FileVerification verification(registry, filePath, view, target);
    EXPECT_THROW(tick(verification), ProgramHalted); // Abort is the default answer
}

// A file another process changes while it is being read gets no verdict and
// stays, whatever the bytes hash to; no box either, as the writer is simply
// not done. Once it holds still, the next tick judges it.
TEST_F(FileVerificationTest, FileChangedWhileItIsReadGetsNoVerdict)
{
    const std::string good = randomBytes((1 << 20) + 100, 11);
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
    };
    const Case cases[] = {
        { "a byte rewritten in place",
            [](const std::filesystem::path& file) {
                int fd = ::open(file.c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, "!", 1, 5), 1);
                ::close(fd);
            } },
        { "bytes appended",
            [](const std::filesystem::path& file) {
                int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::write(fd, "more", 4), 4);
                ::close(fd);
            } },
        { "cut short",
            [](const std::filesystem::path& file) { ASSERT_EQ(::truncate(file.c_str(), 1000), 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        std::string wrong = good;
        wrong[5] = '?'; // the check would fail it, were it judged
        auto target = placeFile(wrong);
        target.digest = md5Upper(good);
        const auto file = downloads / target.fileName;
        // An hour old: a change now moves the time even where the clock is coarse.
        std::filesystem::last_write_time(
            file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        RecordingView fresh;
        FileVerification verification(registry, filePath, fresh, target);
        {
            ScriptedSysCalls calls;
            calls.beforeRead = [&](int read) {
                if (read == 1)
                    c.change(file);
            };
            EXPECT_EQ(tick(verification), FileVerification::Outcome::NoVerdict);
        }
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_FALSE(fresh.timerStopped);
        EXPECT_EQ(fresh.status, FileVerification::inProgressText);
        EXPECT_EQ(verification.FILECHECKSUM().clipped(), "");
        EXPECT_EQ(fresh.progressEnded, 1);

        // Held still at the expected size, the file is judged.
        dir.write("downloads/" + target.fileName, good);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid);
    }
}

// Another file renamed onto the name while the judged one is read: the
// verdict would be about a file that is no longer there, and the delete
// would take a file nobody has read. Neither happens; the next tick judges
// the newcomer.
TEST_F(FileVerificationTest, FileRenamedOntoTheNameDuringTheCheckIsNeitherJudgedNorDeleted)
{
    const std::string judged = randomBytes((1 << 20) + 7, 21);
    const std::string newcomer = randomBytes(judged.size(), 22);
    // The judged file would pass, or would fail and be deleted.
    for (bool judgedIsGood : { true, false }) {
        const std::string& expected = judgedIsGood ? judged : newcomer;
        SCOPED_TRACE(judgedIsGood ? "the judged file is good" : "the judged file is bad");
        VerificationTarget target = placeFile(judged);
        target.digest = md5Upper(expected);
        const auto file = downloads / target.fileName;
        dir.write("elsewhere/newcomer.exe", newcomer);
        RecordingView fresh;
        FileVerification verification(registry, filePath, fresh, target);
        {
            ScriptedSysCalls calls;
            calls.beforeRead = [&](int read) {
                if (read == 1)
                    std::filesystem::rename(dir / "elsewhere/newcomer.exe", file);
            };
            EXPECT_EQ(tick(verification), FileVerification::Outcome::NoVerdict);
        }
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_TRUE(test::TempDir::read(file) == newcomer);
        EXPECT_FALSE(fresh.timerStopped);
        EXPECT_EQ(fresh.status, FileVerification::inProgressText);
        EXPECT_EQ(verification.FILECHECKSUM().clipped(), "");
        EXPECT_TRUE(boxes.shown().empty());

        // The newcomer is judged on its own next tick.
        EXPECT_EQ(tick(verification),
            judgedIsGood ? FileVerification::Outcome::NotValid : FileVerification::Outcome::Valid);
    }
}

// What a name holds is what is judged: a symbolic link is passed over, so
// neither it nor the file it leads to is ever deleted; a hard link is a name
// of the file like any other, and only that name goes.
TEST_F(FileVerificationTest, LinksUnderTheName)
{
    const std::string bad = "bytes that fail the check";
    const VerificationTarget target { "setup.exe", static_cast<std::int64_t>(bad.size()), md5Upper("other") };
    const auto file = downloads / target.fileName;
    const auto kept = dir.write("kept/setup.exe", bad);

    std::filesystem::create_symlink(kept, file);
    FileVerification verification(registry, filePath, view, target);
    EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(test::TempDir::read(kept) == bad);
    EXPECT_TRUE(view.calls.empty());
    std::filesystem::remove(file);

    std::filesystem::create_hard_link(kept, file);
    EXPECT_EQ(tick(verification), FileVerification::Outcome::NotValid);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(test::TempDir::read(kept) == bad);
}

TEST_F(FileVerificationTest, OnlyARegularFileIsTheInstallerAndNothingElseHoldsTheWatchUp)
{
    // A target of size 0: a named pipe or a folder reports that size too, so
    // only the kind of file tells them apart. Opening a pipe with no writer
    // would wait for one forever.
    const VerificationTarget target { "setup.exe", 0, md5Upper("") };
    const std::filesystem::path path = downloads / target.fileName;
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases {
        { "a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); } },
        { "a link to a named pipe",
            [&] {
                ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
                std::filesystem::create_symlink(dir / "pipe", path);
            } },
        { "a folder", [&] { std::filesystem::create_directory(path); } },
        { "a link to nothing", [&] { std::filesystem::create_symlink(dir / "nowhere", path); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        RecordingView fresh;
        FileVerification verification(registry, filePath, fresh, target);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
        EXPECT_TRUE(fresh.calls.empty());
        EXPECT_TRUE(boxes.shown().empty());

        // Once the real file takes the name, the next tick judges it.
        std::filesystem::remove(path);
        std::filesystem::remove(dir / "pipe");
        dir.write("downloads/" + target.fileName, "");
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid);
        std::filesystem::remove(path);
    }
}

// Download tools write without any lock: one sets the whole size aside at
// once and fills it in pieces, another keeps the file open a while after its
// last byte, another writes through a name of its own that is linked to the
// installer's. While any of them has the file open for writing, ticks give
// no verdict and delete nothing; once it has closed the file, the next tick
// judges it.
TEST_F(FileVerificationTest, FileAnotherProcessHasOpenForWritingIsNotJudged)
{
    const std::string good = randomBytes((3 << 20) + 232, 31);
    struct Case {
        const char* what;
        bool preallocate;
        bool throughHardLink;
        std::vector<std::size_t> pieces; // written one per tick, while still open
    };
    const Case cases[] = {
        { "preallocated, filled in pieces", true, false, { 1 << 20, 1 << 20, good.size() } },
        { "open after the last byte", false, false, { good.size() } },
        { "writing through a linked name", true, true, { 1 << 20, good.size() } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VerificationTarget target { "setup.exe", static_cast<std::int64_t>(good.size()),
            md5Upper(good) };
        const auto file = downloads / target.fileName;
        const auto written = c.throughHardLink ? dir / "partial/setup.exe.part" : file;
        std::filesystem::create_directories(written.parent_path());
        RecordingView fresh;
        FileVerification verification(registry, filePath, fresh, target);
        test::WriterProcess writer(written, good, c.preallocate);
        ASSERT_TRUE(writer.started());
        if (c.throughHardLink)
            std::filesystem::create_hard_link(written, file);

        EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
        for (std::size_t piece : c.pieces) {
            ASSERT_TRUE(writer.write(piece));
            EXPECT_EQ(tick(verification), FileVerification::Outcome::Waiting);
        }
        EXPECT_EQ(std::filesystem::file_size(file), good.size());
        EXPECT_TRUE(fresh.calls.empty());
        EXPECT_FALSE(fresh.timerStopped);

        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(tick(verification), FileVerification::Outcome::Valid);
        EXPECT_TRUE(std::filesystem::exists(file));
        std::filesystem::remove(file);
        std::filesystem::remove(written);
    }
}

// Stopped during the check (the window closed, or the download button
// pressed again): the reading stops, there is no verdict and nothing is
// deleted, and a later tick checks the file from the start.
TEST_F(FileVerificationTest, CancelledCheckGivesNoVerdictAndTheWatchCanStartAgain)
{
    std::string bad = randomBytes(4 << 20, 41);
    auto target = placeFile(bad);
    target.digest = md5Upper("something else");
    const auto file = downloads / target.fileName;
    FileVerification verification(registry, filePath, view, target);
    std::atomic<bool> reading { false };
    std::atomic<bool> release { false };
    {
        ScriptedSysCalls calls;
        calls.beforeRead = [&](int read) {
            if (read == 1) {
                reading = true;
                test::pollUntil(
                    [&] { return release.load(); }, std::chrono::seconds(60), std::chrono::milliseconds(1));
            }
        };
        EXPECT_EQ(verification.OnTimer(), FileVerification::Outcome::Checking);
        ASSERT_TRUE(test::pollUntil(
            [&] { return reading.load(); }, std::chrono::seconds(60), std::chrono::milliseconds(1)));
        EXPECT_TRUE(verification.checking());
        EXPECT_EQ(
            verification.OnTimer(), FileVerification::Outcome::Checking); // a tick meanwhile does nothing
        EXPECT_EQ(verification.poll(), FileVerification::Outcome::Checking);
        release = true;
        verification.cancel();
    }
    EXPECT_FALSE(verification.checking());
    EXPECT_EQ(verification.poll(), FileVerification::Outcome::Waiting);
    EXPECT_TRUE(test::TempDir::read(file) == bad);
    EXPECT_EQ(view.calls,
        (std::vector<std::string> {
            "path " + file.string(), "wait", "status Please wait... Checking MD5", "normal" }));
    EXPECT_EQ(view.progressEnded, 1);
    EXPECT_EQ(verification.FILECHECKSUM().clipped(), "");

    EXPECT_EQ(tick(verification), FileVerification::Outcome::NotValid);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A stop asked while the file is read ends the digest once the read under
// way is done: nothing more is read, and the digest says it is worthless.
TEST_F(FileVerificationTest, DigestStopsAfterTheReadUnderWay)
{
    auto target = placeFile(randomBytes(4 << 20, 51));
    JudgedFile file;
    ASSERT_FALSE(file.open((downloads / target.fileName).string()));
    DigestControl control;
    EvpMdCtx md5;
    ScriptedSysCalls calls;
    calls.beforeRead = [&](int read) {
        if (read == 1)
            control.stop = true;
    };
    RecordDigest digest = RecordDigest::of(file.descriptor(), target.size, md5, &control);
    EXPECT_TRUE(digest.stopped);
    EXPECT_FALSE(digest.error);
    EXPECT_EQ(calls.readCalls.load(), 2);
    EXPECT_LE(control.done.load(), static_cast<std::int64_t>(2 * RecordDigest::readSize));
}

} // namespace
} // namespace tvrn2
