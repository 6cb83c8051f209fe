#pragma once

#include "engine/files/FileSystem.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vendrik::test {

// A file system in memory, with slash-separated full paths ("/d/out.htm"), for testing the file
// layer's decisions one at a time. It runs as kUser, process kProcess, ignores permission bits
// (as an administrator would) and has no links. Switches play the file systems and failures
// that real ones show only rarely, or only to an administrator.
class FakeFileSystem final : public FileSystem {
public:
    static constexpr std::uint64_t kUser = 1000;
    static constexpr std::uint64_t kOtherUser = 65534;
    static constexpr int kProcess = 77;

    // All false: a file system that can do everything and never fails.
    struct Switches {
        bool noLocks = false;         // locks are neither kept nor seen
        bool noUnnamedFiles = false;  // no unnamed new files: hidden named ones are used
        bool readOnly = false;        // nothing can be created, written or removed
        bool ownerCannotBeKept = false; // a new file cannot be given another user as owner
        bool closeFails = false;      // closing a written file reports a late write error
        bool syncFails = false;       // flushing a written file fails
        bool folderSyncFails = false; // flushing a folder fails
        bool renameFails = false;     // putting a file in another's place fails
        bool noFileSystemSync = false; // the whole file system cannot be written out at once
        bool writeOutFails = false;   // a file's bytes did not get to the disk, as told after
                                      // the file system was written out
    };

    struct FileOptions {
        std::uint32_t mode = 0644;
        std::uint64_t owner = kUser;
        FileKind kind = FileKind::Regular;
    };

    FakeFileSystem(); // with the root folder "/"
    ~FakeFileSystem() override;

    void AddFolder(const std::string& path, bool takesNewFiles = true);
    void AddFile(const std::string& path, const std::string& bytes, const FileOptions& options);
    void AddFile(const std::string& path, const std::string& bytes);
    // A second name for the file at `path`, as another mount shows it: the same bytes under
    // another identity, and a status that claims `claimedSize` and `claimedStamp`, as a cache
    // that has not seen the latest change would.
    void AddSecondName(const std::string& second, const std::string& path,
                       std::int64_t claimedSize, std::int64_t claimedStamp);
    // Another program holds a lock of `mode` on the file, or has it open, from now on.
    void LockElsewhere(const std::string& path, LockMode mode);
    void OpenElsewhere(const std::string& path);
    // Reads of the file through any handle fail from now on.
    void FailReads(const std::string& path);

    // The bytes of the file at `path`; nullopt when there is none.
    std::optional<std::string> Bytes(const std::string& path) const;
    // The status the file at `path` has now; it must exist.
    FileStatus StatusNow(const std::string& path) const;
    // The names in `folder`.
    std::set<std::string> Names(const std::string& folder) const;
    // What was done to files written through this file system, in order: "sync", "keep NAME",
    // "close", "replace FROM TO", "move FROM TO", "sync folder F" (full paths), "sync file
    // system", "check written".
    const std::vector<std::string>& Log() const { return m_log; }

    Switches switches;

    FsResult ResolveOutput(const std::string& name, std::string& target) override;
    std::string FolderOf(const std::string& path) override;
    std::string BaseNameOf(const std::string& path) override;
    std::string Join(const std::string& folder, const std::string& name) override;
    std::string UserTag() override;
    std::string ProcessTag() override;
    std::string Reason(Refusal refusal) override;
    FsResult StatusOf(const std::string& path, FileStatus& status) override;
    FsResult OpenForReading(const std::string& path, bool waitForWriter,
                            std::unique_ptr<SystemFile>& file) override;
    FsResult OpenForWriting(const std::string& path, std::unique_ptr<SystemFile>& file,
                            bool& replaceable) override;
    FsResult CreateUnnamed(const std::string& folder, std::uint32_t mode,
                           std::unique_ptr<SystemFile>& file) override;
    FsResult CreateNamed(const std::string& path, std::uint32_t mode,
                         std::unique_ptr<SystemFile>& file) override;
    FsResult Replace(const std::string& from, const std::string& to, SystemFile& old) override;
    FsResult MoveNew(const std::string& from, const std::string& to) override;
    FsResult SyncFolder(const std::string& folder) override;
    FsResult Remove(const std::string& path) override;
    FsResult ListFolder(const std::string& folder, const std::string& prefix,
                        const std::string& suffix, std::vector<std::string>& names) override;
    FsResult OwnedByUser(const std::string& path, bool& owned) override;
    FsResult RemoveUnused(const std::string& path, const FileIdentity& identity) override;

    struct Node;

private:
    friend class FakeFile;

    std::shared_ptr<Node> Find(const std::string& path) const;
    // Why a new file cannot be made in `folder`; Ok when it can.
    FsResult NewFileRefusal(const std::string& folder) const;
    std::shared_ptr<Node> NewNode(FileKind kind, std::uint32_t mode, std::uint64_t owner);
    FsResult Move(const std::string& from, const std::string& to);

    std::map<std::string, std::shared_ptr<Node>> m_names;
    std::uint64_t m_nextInode = 1;
    std::vector<std::string> m_log;
};

} // namespace vendrik::test
