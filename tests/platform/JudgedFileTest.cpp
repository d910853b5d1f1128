/*
 * Exercises JudgedFile, which opens a file by name and then answers questions about that opened
 * file. It reports whether any process holds the file open for writing, whether the name still
 * leads to it, and removes the name only while it does. Every test calls open() first, whose
 * result is false on success and otherwise carries a FileErrorCode, and only then uses the other
 * queries. Writers are played by child processes from test::WriterProcess and by a descriptor of
 * this process.
 */
#include "platform/JudgedFile.h"

#include "tests/support/TestSupport.h"
#include "tests/support/WriterProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tvrn2 {
namespace {

namespace fs = std::filesystem;
using Look = JudgedFile::WriterLook;

// Writers that lock nothing, seen both through the lease and through the
// look at every process's descriptors, which is all there is for a file the
// user does not own.
TEST(JudgedFileTest, WritersAreSeenWhetherOrNotTheyLock)
{
    test::TempDir dir;
    const std::string bytes(64 << 10, 'x');
    // Each case names a holder and a setup. The bool its setup returns is the answer
    // heldForWriting must give.
    struct Case {
        const char* what;
        // Sets up what holds the file and returns whether that is a writer.
        std::function<bool(const fs::path& file, std::unique_ptr<test::WriterProcess>&, int& ownFd)> hold;
    };
    const Case cases[] = {
        { "nobody",
            [&](const fs::path& file, auto&, int&) {
                dir.write(file.filename().string(), bytes);
                return false;
            } },
        { "a child writing, preallocated",
            [&](const fs::path& file, auto& writer, int&) {
                writer = std::make_unique<test::WriterProcess>(file, bytes, true);
                return true;
            } },
        { "a child that wrote every byte and keeps the file open",
            [&](const fs::path& file, auto& writer, int&) {
                writer = std::make_unique<test::WriterProcess>(file, bytes, false);
                // The expected answer is whatever write() reports: the child keeps the file open
                // after writing every byte, so it counts as a writer only if it got that far.
                return writer->write();
            } },
        { "a child writing through another name of the file",
            [&](const fs::path& file, auto& writer, int&) {
                writer = std::make_unique<test::WriterProcess>(dir / "other-name", bytes, true);
                // The hard link makes the judged name a second path to the file the child writes,
                // so the writer must be found by the file and not by its name.
                fs::create_hard_link(dir / "other-name", file);
                return true;
            } },
        { "this process, open for reading and writing",
            [&](const fs::path& file, auto&, int& ownFd) {
                dir.write(file.filename().string(), bytes);
                ownFd = ::open(file.c_str(), O_RDWR);
                return ownFd >= 0;
            } },
    };
    int number = 0;
    for (const Case& c : cases) {
        // Each case runs under both ways of looking, and both must give the same answer.
        for (Look look : { Look::LeaseFirst, Look::ProcessesOnly }) {
            SCOPED_TRACE(
                std::string(c.what) + (look == Look::LeaseFirst ? ", lease first" : ", processes only"));
            // A fresh name for each pass keeps files and writers from earlier passes out of this
            // one. other-name is removed so the hard-link case can create it anew.
            const fs::path file = dir / ("file" + std::to_string(++number));
            fs::remove(dir / "other-name");
            std::unique_ptr<test::WriterProcess> writer;
            int ownFd = -1;
            const bool writing = c.hold(file, writer, ownFd);
            if (writer) {
                ASSERT_TRUE(writer->started());
            }
            JudgedFile judged;
            ASSERT_FALSE(judged.open(file.string()));
            EXPECT_EQ(judged.heldForWriting(look), writing);
            if (writer) {
                ASSERT_TRUE(writer->finish());
                // After the child closes its copy, the same JudgedFile must report no writer, so
                // the answer has to reflect the moment of the call.
                EXPECT_FALSE(judged.heldForWriting(look)) << "after the writer closed the file";
            }
            if (ownFd >= 0)
                ::close(ownFd);
        }
    }
}

// The name is removed only while it leads to the very file that was opened.
TEST(JudgedFileTest, RemovalIsBoundToTheOpenedFile)
{
    test::TempDir dir;
    const fs::path file = dir / "setup.exe";
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        JudgedFile::Removal removal;
        const char* left; // what the name holds afterwards; null for nothing
    };
    const Case cases[] = {
        { "nothing", [] {}, JudgedFile::Removal::Removed, nullptr },
        { "another file renamed onto the name", [&] { fs::rename(dir.write("newcomer", "newcomer"), file); },
            JudgedFile::Removal::NotTheSameFile, "newcomer" },
        { "a symbolic link to the same file put under the name",
            [&] {
                fs::rename(file, dir / "moved");
                // The name now leads through a link to the very file that was opened, yet removal
                // still refuses: only a name that is itself that file counts.
                fs::create_symlink(dir / "moved", file);
            },
            JudgedFile::Removal::NotTheSameFile, "judged" },
        { "the name already gone", [&] { fs::remove(file); }, JudgedFile::Removal::NotTheSameFile, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "moved");
        dir.write("setup.exe", "judged");
        JudgedFile judged;
        ASSERT_FALSE(judged.open(file.string()));
        c.meanwhile();
        // stillNamed must agree with the removal outcome in every case.
        EXPECT_EQ(judged.stillNamed(), c.removal == JudgedFile::Removal::Removed);
        EXPECT_EQ(judged.removeIfStillNamed(), c.removal);
        if (c.left) {
            EXPECT_EQ(test::TempDir::read(file), c.left);
        } else {
            // symlink_status is used so that a dangling link left under the name would still count
            // as present.
            EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        }
        fs::remove(file);
    }
}

TEST(JudgedFileTest, OnlyARegularFileUnderTheNameItselfOpens)
{
    test::TempDir dir;
    dir.write("real.exe", "bytes");
    fs::create_symlink(dir / "real.exe", dir / "link.exe");
    ASSERT_EQ(::mkfifo((dir / "pipe.exe").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.exe");
    // The link, the pipe and the folder all exist under their names but are not regular files
    // reached directly, so each is refused with FileSystemError. A missing file and a missing
    // folder on the path get different codes.
    const struct {
        const char* name;
        int code;
    } cases[] = {
        { "real.exe", FileErrorCode::None },
        { "link.exe", FileErrorCode::FileSystemError },
        { "pipe.exe", FileErrorCode::FileSystemError },
        { "folder.exe", FileErrorCode::FileSystemError },
        { "missing.exe", FileErrorCode::FileNotFound },
        { "missing/setup.exe", FileErrorCode::PathNotFound },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        JudgedFile judged;
        EXPECT_EQ(judged.open((dir / row.name).string()).code, row.code);
        EXPECT_EQ(judged.isOpen(), row.code == FileErrorCode::None);
    }
    JudgedFile judged;
    ASSERT_FALSE(judged.open((dir / "real.exe").string()));
    // The identity records the size of the opened file: five, the length of "bytes".
    EXPECT_EQ(judged.identity().size, 5);
}

} // namespace
} // namespace tvrn2
