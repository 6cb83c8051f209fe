#pragma once

#include "engine/files/FileBasics.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrik {

// The system primitives that the file layer's decisions (FileLayer.cpp) are written over: one
// implementation per system (FileLayerPosix.cpp, FileLayerWindows.cpp), and in-memory fakes in
// tests. A primitive does what it says or reports why not; it decides nothing: which file may be
// written, read or removed is the file layer's business.

// What the file layer must tell apart among the system's failures.
enum class FsCode {
    Ok,
    NotFound,     // no such file, or a part of the path is no folder
    Denied,       // no permission, or a read-only file system
    Exists,       // a file of that name is there already
    NotSupported, // this file system or system cannot do it
    Other,
};

// The outcome of a primitive: Ok, or a failure with the system's own reason text.
struct FsResult {
    FsCode code = FsCode::Ok;
    std::string reason;

    bool Ok() const { return code == FsCode::Ok; }
};

enum class FileKind {
    Regular,
    Folder,
    Pipe,
    Other,   // a device, socket, console...
    Unknown, // cannot be told without opening it
};

// What the system says about a file.
struct FileStatus {
    FileKind kind = FileKind::Unknown;
    std::int64_t size = 0;
    FileIdentity identity{};
    // Some write permission bit set / no read-only attribute.
    bool writable = false;
    // Permission bits, owner and group where the system has them (0 elsewhere).
    std::uint32_t mode = 0;
    std::uint64_t owner = 0;
    std::uint64_t group = 0;
    // Stamps that change whenever the file is written (change and modification times).
    std::array<std::int64_t, 4> stamps{};
};

enum class LockResult { Taken, Conflict, NoLocks };

// Texts the file layer gives as reasons for refusals of its own, in the system's words.
enum class Refusal { Missing, ReadOnly, Folder, ReadFault };

// An open file. Closed (without a report) when destroyed.
class SystemFile {
public:
    virtual ~SystemFile() = default;

    virtual FsResult Status(FileStatus& status) = 0;
    // Takes `mode` over the whole file in every kind of lock other programs use, without waiting.
    // Conflict when another holder's lock is in the way; NoLocks where the file system has none.
    // Where the file's sharing mode already keeps other writers out (Windows), an exclusive lock
    // is only looked for, not kept, so that readers the sharing lets in can still read.
    virtual LockResult Lock(LockMode mode) = 0;
    // Reads at most `capacity` bytes at `offset`, leaving any file position alone; `got` is 0 at
    // the end of the file.
    virtual FsResult ReadAt(std::int64_t offset, char* buffer, std::size_t capacity,
                            std::size_t& got) = 0;
    // Reads on from the file's position, waiting as a pipe does; `got` is 0 at the end.
    virtual FsResult ReadOn(char* buffer, std::size_t capacity, std::size_t& got) = 0;
    // Writes all of `bytes` at `offset` (a disk that takes no byte more is full).
    virtual FsResult WriteAt(std::int64_t offset, std::string_view bytes) = 0;
    virtual FsResult Truncate(std::int64_t size) = 0;
    // Makes what was written durable.
    virtual FsResult Sync() = 0;
    // Asks the system to start writing out what was written and is not on its way to the disk
    // yet, without waiting. It promises nothing; Sync() does.
    virtual void StartWritingOut() {}
    // Starts writing out every file of the file system this file is on and waits for it: a
    // hint that makes the Sync() of many files after it cheap. It promises nothing of any file:
    // its Sync() still does. NotSupported where the system has no such call.
    virtual FsResult SyncFileSystem() { return {FsCode::NotSupported, "not supported"}; }
    // After a SyncFileSystem() that came after the last write: waits for what is still being
    // written of this file and reports a failure to write any of it out since the file was
    // opened, as Sync() would, without making the disk confirm again. NotSupported where the
    // system cannot tell (Sync() is needed then).
    virtual FsResult CheckWrittenOut() { return {FsCode::NotSupported, "not supported"}; }
    // Gives this new file, created by CreateUnnamed() or CreateNamed(), the old file's permission
    // bits and owner (`old`), and whatever else decides who may use it (an access list), taken
    // from `oldFile` (of the same system), as the system keeps them on a new file. Denied when
    // the owner cannot be kept; any other failure is one of setting the rest, and the new file
    // must not be used then, as it could be open to more users than the old one.
    virtual FsResult CarryOver(const FileStatus& old, SystemFile& oldFile) = 0;
    // Makes a new file last beyond its handle under `hiddenName`: an unnamed file is given that
    // name (Exists when it is taken), a named one loses its delete-on-close mark. Until then,
    // closing it or the end of the process takes it away where the system can.
    virtual FsResult Keep(const std::string& hiddenName) = 0;
    // Closes now; a failure reports a late write error.
    virtual FsResult Close() = 0;
};

// A new file beside a target: unnamed (`name` empty) or under a hidden name.
struct Temporary {
    std::unique_ptr<SystemFile> file;
    std::string name;
};

class FileSystem {
public:
    // The running system's.
    static FileSystem& Native();
    virtual ~FileSystem() = default;

    // --- Names ------------------------------------------------------------------------------
    // The file that writing `name` must replace: every symlink of the last part followed (a
    // dangling link gives the path it leads to), made full where the system wants that.
    virtual FsResult ResolveOutput(const std::string& name, std::string& target) = 0;
    // The folder `path` is in, and how a name in that folder is written.
    virtual std::string FolderOf(const std::string& path) = 0;
    virtual std::string BaseNameOf(const std::string& path) = 0;
    virtual std::string Join(const std::string& folder, const std::string& name) = 0;
    // Parts of temporary names that tell this user's and this process's files from others'.
    virtual std::string UserTag() = 0;
    virtual std::string ProcessTag() = 0;
    virtual std::string Reason(Refusal refusal) = 0;

    // --- Files ------------------------------------------------------------------------------
    // The status of what `path` names (symlinks followed). Never blocks; kind Unknown where
    // only opening would tell.
    virtual FsResult StatusOf(const std::string& path, FileStatus& status) = 0;
    // Opens for reading, letting others read but not write it where the system has sharing
    // modes. Without `waitForWriter`, a FIFO does not hold the call up.
    virtual FsResult OpenForReading(const std::string& path, bool waitForWriter,
                                    std::unique_ptr<SystemFile>& file) = 0;
    // Opens the existing file at `path` (a symlink is not followed) for writing, and for
    // reading where its permissions allow, keeping other writers out where the system can.
    // `replaceable` is false when it can be rewritten but not replaced (another program has it
    // open and lets it be written but not deleted).
    virtual FsResult OpenForWriting(const std::string& path, std::unique_ptr<SystemFile>& file,
                                    bool& replaceable) = 0;
    // A new unnamed file in `folder` with at most `mode`, held so that RemoveUnused() leaves it
    // alone. NotSupported where the system or file system has none, or cannot name one later.
    virtual FsResult CreateUnnamed(const std::string& folder, std::uint32_t mode,
                                   std::unique_ptr<SystemFile>& file) = 0;
    // A new hidden file at `path` with at most `mode`, held so that RemoveUnused() leaves it
    // alone, and taken away when closed before Keep() where the system can. Exists when taken.
    virtual FsResult CreateNamed(const std::string& path, std::uint32_t mode,
                                 std::unique_ptr<SystemFile>& file) = 0;
    // Puts the closed file `from` in the place of `to`, in one step. `old` is the old file's
    // handle, which the system may close first where it must (Windows).
    virtual FsResult Replace(const std::string& from, const std::string& to, SystemFile& old) = 0;
    // Gives the closed file `from` the name `to`, where nothing may be: Exists when a file
    // appeared there meanwhile.
    virtual FsResult MoveNew(const std::string& from, const std::string& to) = 0;
    // Flushes the folder's entries to disk.
    virtual FsResult SyncFolder(const std::string& folder) = 0;
    // Whether names in `folder` stay as they are: files may be added but none renamed over or
    // removed (Linux's append-only folders, chattr +a, and immutable ones). A file there cannot
    // be replaced, and a hidden file made to replace it could never be removed.
    virtual bool FolderKeepsItsNames(const std::string& folder)
    {
        (void)folder;
        return false;
    }
    // Whether what is shown of `path` may come from a cache that another way to the same file
    // does not see (FUSE mirrors, network shares): its size, times and bytes there may be of
    // before a change made elsewhere, so that they cannot tell it from another file.
    virtual bool ShownThroughACache(const std::string& path)
    {
        (void)path;
        return false;
    }
    virtual FsResult Remove(const std::string& path) = 0;

    // --- Clean-up ---------------------------------------------------------------------------
    // The names in `folder` that start with `prefix` and end with `suffix`.
    virtual FsResult ListFolder(const std::string& folder, const std::string& prefix,
                                const std::string& suffix, std::vector<std::string>& names) = 0;
    // Whether the process's own user owns the file at `path` (a symlink is not followed).
    virtual FsResult OwnedByUser(const std::string& path, bool& owned) = 0;
    // Removes the regular file at `path` if it is still `identity` and nobody has it in use
    // (locked, or open without letting it be deleted); fails otherwise.
    virtual FsResult RemoveUnused(const std::string& path, const FileIdentity& identity) = 0;

    // True the first time a folder is named with this identity; the file layer looks through
    // a folder's temporaries once per process. Safe on several threads.
    bool FirstVisit(const std::string& folder, const FileIdentity& identity)
    {
        const std::lock_guard<std::mutex> lock(m_visitedMutex);
        return m_visited.emplace(folder, identity).second;
    }

private:
    std::mutex m_visitedMutex;
    std::set<std::pair<std::string, FileIdentity>> m_visited;
};

} // namespace vendrik
