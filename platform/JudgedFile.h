#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <string>

namespace tvrn2 {

// What tells one state of a file from another: which file it is (device and
// inode), its size and the time of its last change.
struct FileIdentity {
    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };
    std::int64_t size { -1 };
    std::int64_t changedNs { 0 };

    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// A file opened to be judged. The folder it was found in and the file itself
// are each held by a descriptor, so that the file read, checked for writers
// and at last removed is one and the same, whatever other programs do to the
// name meanwhile.
class JudgedFile {
public:
    JudgedFile() = default;
    ~JudgedFile();
    JudgedFile(const JudgedFile&) = delete;
    JudgedFile& operator=(const JudgedFile&) = delete;

    // Opens the regular file under `path` for reading. A symbolic link in
    // the last step is not followed (ELOOP): what the name holds is what is
    // judged. The advisory read lock is taken, so a writer that locks keeps
    // the file out ("Access Denied").
    FileError open(const std::string& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const std::string& path() const { return m_path; }

    // The open file as it is now; size -1 when that cannot be told.
    FileIdentity identity() const;

    // Where the answer about writers comes from: a read lease where the
    // system grants one (the file's owner, or a process allowed to take
    // leases), else a look through the descriptors of every process this
    // user may see. Tests ask for the look alone.
    enum class WriterLook { LeaseFirst, ProcessesOnly };
    // Whether another process has the file open for writing. A download tool
    // that preallocates the file and fills it without locking is one.
    bool heldForWriting(WriterLook look = WriterLook::LeaseFirst) const;

    // Whether the name in the folder still leads to this very file.
    bool stillNamed() const;

    enum class Removal { Removed, NotTheSameFile, Failed };
    // Removes the name from the folder only while it still leads to this very
    // file; a file renamed onto the name, a link put there, or a name already
    // gone are left as they are. The descriptor stays open.
    Removal removeIfStillNamed();

private:
    std::string m_path;
    std::string m_name; // the last step of the path
    int m_folder { -1 };
    int m_fd { -1 };
};

// Whether any process this user may see has the file with this device and
// inode open for writing, from the descriptors listed under /proc.
bool openForWritingByAnyProcess(std::uint64_t device, std::uint64_t inode);

} // namespace tvrn2
