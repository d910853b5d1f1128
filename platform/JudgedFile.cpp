#include "platform/JudgedFile.h"

#include "platform/SysCalls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tvrn2 {
namespace {

std::int64_t nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool isNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// The access mode of one descriptor of a process, from its "flags:" line in
// fdinfo (octal); -1 when that cannot be read.
int accessMode(int fdinfoFolder, const char* descriptor)
{
    int fd = ::openat(fdinfoFolder, descriptor, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    const char* flags = std::strstr(text, "flags:");
    if (!flags)
        return -1;
    return static_cast<int>(std::strtol(flags + 6, nullptr, 8)) & O_ACCMODE;
}

enum class LeaseAnswer { NoWriter, Writer, Unknown };

LeaseAnswer askForLease(int fd)
{
    // Taken and given back at once: it is only the question whether anyone
    // writes. Should a writer open the file in between, the break is told
    // by a signal whose default is to be ignored, not by SIGIO, which would
    // end the program.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return LeaseAnswer::Unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseAnswer::NoWriter;
    }
    // EAGAIN: open for writing somewhere. EACCES: not the owner; EINVAL: a
    // file system without leases. Then only the processes can tell.
    return errno == EAGAIN ? LeaseAnswer::Writer : LeaseAnswer::Unknown;
}

} // namespace

bool openForWritingByAnyProcess(std::uint64_t device, std::uint64_t inode)
{
    DirPtr processes(::opendir("/proc"));
    if (!processes)
        return false;
    while (dirent* process = ::readdir(processes.get())) {
        if (!isNumber(process->d_name))
            continue;
        const std::string base = std::string("/proc/") + process->d_name;
        // Another user's processes, and those that ended meanwhile, cannot be looked at.
        int folder = ::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue;
        DirPtr descriptors(::fdopendir(folder));
        if (!descriptors) {
            ::close(folder);
            continue;
        }
        int infoFolder = -1;
        bool writer = false;
        while (dirent* entry = ::readdir(descriptors.get())) {
            if (!isNumber(entry->d_name))
                continue;
            struct stat info { };
            // Through the link to the open file itself.
            if (::fstatat(folder, entry->d_name, &info, 0) != 0)
                continue;
            if (static_cast<std::uint64_t>(info.st_dev) != device
                || static_cast<std::uint64_t>(info.st_ino) != inode)
                continue;
            if (infoFolder < 0)
                infoFolder = ::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int mode = infoFolder < 0 ? -1 : accessMode(infoFolder, entry->d_name);
            if (mode == O_WRONLY || mode == O_RDWR) {
                writer = true;
                break;
            }
        }
        if (infoFolder >= 0)
            ::close(infoFolder);
        if (writer)
            return true;
    }
    return false;
}

JudgedFile::~JudgedFile()
{
    close();
}

FileError JudgedFile::open(const std::string& path)
{
    close();
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int folderFd = sysCalls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folderFd < 0)
        return fileErrorFromErrno(errno == ENOTDIR ? ENOENT : errno, path);
    // Without O_NONBLOCK, opening a named pipe waits for a writer forever.
    int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        sysCalls().close(folderFd);
        return fileErrorFromErrno(error, path);
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        sysCalls().close(folderFd);
        FileError notAFile = fileErrorFromErrno(error, path);
        if (error == EINVAL)
            notAFile.systemText = "not a regular file";
        return notAFile;
    }
    // An open-file-description lock belongs to this open only and goes with it.
    struct flock lock { };
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        sysCalls().close(folderFd);
        FileError denied = fileErrorFromErrno(EACCES, path);
        denied.systemCode = error;
        denied.systemText = std::strerror(error);
        return error == EAGAIN || error == EACCES ? denied : fileErrorFromErrno(error, path);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_path = path;
    m_name = name;
    m_folder = folderFd;
    m_fd = fd;
    return {};
}

void JudgedFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folder >= 0)
        sysCalls().close(m_folder);
    m_fd = m_folder = -1;
}

FileIdentity JudgedFile::identity() const
{
    struct stat info { };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return {};
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim) };
}

bool JudgedFile::heldForWriting(WriterLook look) const
{
    if (m_fd < 0)
        return false;
    if (look == WriterLook::LeaseFirst) {
        switch (askForLease(m_fd)) {
        case LeaseAnswer::NoWriter:
            return false;
        case LeaseAnswer::Writer:
            return true;
        case LeaseAnswer::Unknown:
            break;
        }
    }
    const FileIdentity now = identity();
    return openForWritingByAnyProcess(now.device, now.inode);
}

bool JudgedFile::stillNamed() const
{
    if (m_fd < 0)
        return false;
    struct stat named { };
    if (::fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return identity().sameFile(
        { static_cast<std::uint64_t>(named.st_dev), static_cast<std::uint64_t>(named.st_ino) });
}

JudgedFile::Removal JudgedFile::removeIfStillNamed()
{
    if (!stillNamed())
        return Removal::NotTheSameFile;
    return ::unlinkat(m_folder, m_name.c_str(), 0) == 0 ? Removal::Removed : Removal::Failed;
}

} // namespace tvrn2
