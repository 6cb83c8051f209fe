/*
 * Keeps a whole file system in one map from full path to a shared node, so that file-layer
 * decisions can be tested without a disk. Opening or creating a file gives a FakeFile, which holds
 * the node itself and not its path; bytes therefore outlive a rename or removal while a handle is
 * there. Handles count themselves and their locks on the node, where Lock() and RemoveUnused()
 * look for conflicts. Switches are read at the time of each call, so a test can turn a failure on
 * halfway. Flushing, keeping, closing and moving steps go into a shared log in call order.
 */
#include "testsupport/FakeFileSystem.h"

#include <algorithm>
#include <stdexcept>

namespace vendrik::test {

namespace {

const char* const kNoSuchFile = "No such file or directory";
const char* const kDenied = "Permission denied";
const char* const kReadOnlyFileSystem = "Read-only file system";
const char* const kExists = "File exists";
const char* const kIoError = "Input/output error";
const char* const kBusy = "Device or resource busy";

FsResult Fail(FsCode code, const char* reason)
{
    return {code, reason};
}

// "/d/out.htm" gives "/d". "/out.htm" gives "/", as do the root itself and a name without a slash.
std::string FolderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole string is the name. The root gives an empty
// name.
std::string NamePart(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

struct FakeFileSystem::Node {
    FileKind kind = FileKind::Regular;
    // Shared, so that a copy of the node made for a second name sees the same content.
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    FileIdentity identity{};
    std::uint32_t mode = 0644;
    std::uint64_t owner = kUser;
    std::int64_t stamp = 0; // goes up with every change
    bool takesNewFiles = true;
    // Another mount's view: a status that may be stale.
    std::optional<std::int64_t> claimedSize;
    std::optional<std::int64_t> claimedStamp;
    // Held by handles of this file system and by other programs.
    int sharedLocks = 0;
    int exclusiveLocks = 0;
    int openHandles = 0;
    // Shared for the same reason as the bytes: a read failure set through one name holds for both.
    std::shared_ptr<bool> readsFail = std::make_shared<bool>(false);

    FileStatus Status() const
    {
        FileStatus status;
        status.kind = kind;
        // A claimed size wins for good: a view claiming 3 still says 3 after the shared bytes have
        // grown to 10.
        status.size = claimedSize.value_or(static_cast<std::int64_t>(bytes->size()));
        status.identity = identity;
        // Any one write bit is enough: 0644 gives true, 0444 false. This is only reported; opening
        // for writing does not look at it.
        status.writable = (mode & 0222) != 0;
        status.mode = mode;
        status.owner = owner;
        status.group = owner;
        const std::int64_t shown = claimedStamp.value_or(stamp);
        status.stamps = {shown, 0, shown, 0};
        return status;
    }
};

// A handle on a node. Unnamed while `unnamed` (until Keep()).
class FakeFile final : public SystemFile {
public:
    FakeFile(FakeFileSystem& system, std::shared_ptr<FakeFileSystem::Node> node, bool canWrite,
             bool unnamed)
        : m_system(system), m_node(std::move(node)), m_canWrite(canWrite), m_unnamed(unnamed)
    {
        // Matched by the one decrement in Release().
        ++m_node->openHandles;
    }

    // A handle dropped without Close() still gives back its lock and its count, but logs nothing
    // and reports no late error.
    ~FakeFile() override { Release(); }

    FsResult Status(FileStatus& status) override
    {
        status = m_node->Status();
        return {};
    }

    LockResult Lock(LockMode mode) override
    {
        if (m_system.switches.noLocks) {
            return LockResult::NoLocks;
        }
        // Shared locks go together; an exclusive one goes with no other. Locks set by
        // LockElsewhere() are in the same counters and so conflict in the same way.
        if (m_node->exclusiveLocks > 0 ||
            (mode == LockMode::Exclusive && m_node->sharedLocks > 0)) {
            return LockResult::Conflict;
        }
        ++(mode == LockMode::Shared ? m_node->sharedLocks : m_node->exclusiveLocks);
        // Remembered so that Release() lowers the counter that was raised here.
        m_lock = mode;
        return LockResult::Taken;
    }

    FsResult ReadAt(std::int64_t offset, char* buffer, std::size_t capacity,
                    std::size_t& got) override
    {
        got = 0;
        if (*m_node->readsFail) {
            return Fail(FsCode::Other, kIoError);
        }
        const std::string& bytes = *m_node->bytes;
        // At or past the end the read succeeds with got 0. With 10 bytes, offset 8 and capacity 4,
        // got is 2.
        if (offset < static_cast<std::int64_t>(bytes.size())) {
            got = std::min(capacity, bytes.size() - static_cast<std::size_t>(offset));
            std::copy_n(bytes.data() + offset, got, buffer);
        }
        return {};
    }

    FsResult ReadOn(char* buffer, std::size_t capacity, std::size_t& got) override
    {
        const FsResult read = ReadAt(m_position, buffer, capacity, got);
        // A failed read leaves got at 0, so the position stays where it was.
        m_position += static_cast<std::int64_t>(got);
        return read;
    }

    FsResult WriteAt(std::int64_t offset, std::string_view bytes) override
    {
        // Checked on each write, so turning readOnly on also stops handles opened earlier.
        if (!m_canWrite || m_system.switches.readOnly) {
            return Fail(FsCode::Denied, kDenied);
        }
        std::string& content = *m_node->bytes;
        const auto end = static_cast<std::size_t>(offset) + bytes.size();
        // Writing past the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file
        // make it 7 long, with bytes 3 and 4 zero.
        if (content.size() < end) {
            content.resize(end);
        }
        std::copy(bytes.begin(), bytes.end(), content.begin() + offset);
        Touch();
        return {};
    }

    FsResult Truncate(std::int64_t size) override
    {
        if (!m_canWrite || m_system.switches.readOnly) {
            return Fail(FsCode::Denied, kDenied);
        }
        // A size above the present one lengthens the file with zero bytes.
        m_node->bytes->resize(static_cast<std::size_t>(size));
        Touch();
        return {};
    }

    FsResult Sync() override
    {
        // Logged before the switch is looked at, so the log shows failed attempts too.
        m_system.m_log.push_back("sync");
        return m_system.switches.syncFails ? Fail(FsCode::Other, kIoError) : FsResult{};
    }

    FsResult SyncFileSystem() override
    {
        // Unlike a failed sync, an unsupported one leaves no trace in the log.
        if (m_system.switches.noFileSystemSync) {
            return Fail(FsCode::NotSupported, "not supported");
        }
        m_system.m_log.push_back("sync file system");
        return {};
    }

    FsResult CheckWrittenOut() override
    {
        m_system.m_log.push_back("check written");
        return m_system.switches.writeOutFails ? Fail(FsCode::Other, kIoError) : FsResult{};
    }

    FsResult CarryOver(const FileStatus& old, SystemFile& oldFile) override
    {
        (void)oldFile;
        // The owner comes first: when it cannot be kept, the call returns with the mode unchanged
        // as well.
        if (old.owner != m_node->owner) {
            if (m_system.switches.ownerCannotBeKept) {
                return Fail(FsCode::Denied, "Operation not permitted");
            }
            m_node->owner = old.owner;
        }
        m_node->mode = old.mode;
        return {};
    }

    FsResult Keep(const std::string& hiddenName) override
    {
        m_system.m_log.push_back("keep " + hiddenName);
        // A file created with a name already has its place in the map, so only the log entry
        // remains.
        if (!m_unnamed) {
            return {};
        }
        if (m_system.Find(hiddenName)) {
            return Fail(FsCode::Exists, kExists);
        }
        // The node appears under its name with everything written so far. Without this step it
        // would vanish with its last handle.
        m_system.m_names[hiddenName] = m_node;
        m_unnamed = false;
        return {};
    }

    FsResult Close() override
    {
        // A second Close() succeeds and logs nothing, even when the first reported an error.
        if (m_closed) {
            return {};
        }
        if (m_written) {
            m_system.m_log.push_back("close");
        }
        // Comes before the result, so a close that reports failure still frees the lock and the
        // handle count.
        Release();
        return m_written && m_system.switches.closeFails ? Fail(FsCode::Other, kIoError)
                                                         : FsResult{};
    }

private:
    void Touch()
    {
        // Raises the stamp of this node alone. A second name shares the bytes but has its own
        // stamp.
        ++m_node->stamp;
        m_written = true;
    }

    void Release()
    {
        if (m_closed) {
            return;
        }
        // Set once, so that Close() followed by the destructor does not lower the counters twice.
        m_closed = true;
        --m_node->openHandles;
        if (m_lock) {
            --(*m_lock == LockMode::Shared ? m_node->sharedLocks : m_node->exclusiveLocks);
            m_lock.reset();
        }
    }

    // A plain reference: the file system must outlive its handles.
    FakeFileSystem& m_system;
    // Keeps the content alive after its name has been removed or given to another file.
    std::shared_ptr<FakeFileSystem::Node> m_node;
    bool m_canWrite;
    bool m_unnamed;
    bool m_written = false;
    bool m_closed = false;
    // Moved by ReadOn() alone; ReadAt() and WriteAt() leave it as it is.
    std::int64_t m_position = 0;
    std::optional<LockMode> m_lock;
};

FakeFileSystem::FakeFileSystem()
{
    // Needed before any file can be added at the top, since the folder of "/a" is "/".
    m_names["/"] = NewNode(FileKind::Folder, 0755, kUser);
}

FakeFileSystem::~FakeFileSystem() = default;

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::NewNode(FileKind kind, std::uint32_t mode,
                                                              std::uint64_t owner)
{
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->mode = mode;
    node->owner = owner;
    // Files made here are on device 1 and inode numbers are not reused, so a new file at an old
    // path has a new identity.
    node->identity = {1, m_nextInode++};
    return node;
}

// Null when there is no such name. The test helpers that use the result unchecked need an existing
// path.
std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::Find(const std::string& path) const
{
    const auto found = m_names.find(path);
    return found == m_names.end() ? nullptr : found->second;
}

void FakeFileSystem::AddFolder(const std::string& path, bool takesNewFiles)
{
    auto folder = NewNode(FileKind::Folder, 0755, kUser);
    folder->takesNewFiles = takesNewFiles;
    m_names[path] = folder;
}

void FakeFileSystem::AddFile(const std::string& path, const std::string& bytes,
                             const FileOptions& options)
{
    if (!Find(FolderPart(path))) {
        // An exception and not an FsResult, because this is a mistake in a test's setup and not a
        // case for the file layer.
        throw std::logic_error("no folder for " + path);
    }
    auto file = NewNode(options.kind, options.mode, options.owner);
    *file->bytes = bytes;
    // An existing name gets a new node; handles on the former one keep the old bytes.
    m_names[path] = file;
}

void FakeFileSystem::AddFile(const std::string& path, const std::string& bytes)
{
    AddFile(path, bytes, FileOptions{});
}

void FakeFileSystem::AddSecondName(const std::string& second, const std::string& path,
                                   std::int64_t claimedSize, std::int64_t claimedStamp)
{
    const std::shared_ptr<Node> first = Find(path);
    // Copying the node copies its shared pointers, so both names reach the same bytes and the same
    // read-failure flag, while the counters, stamp and identity are separate.
    auto view = std::make_shared<Node>(*first);
    view->identity = {2, first->identity.inode}; // another device
    view->claimedSize = claimedSize;
    view->claimedStamp = claimedStamp;
    view->sharedLocks = 0; // locks do not reach through this mount
    view->exclusiveLocks = 0;
    view->openHandles = 0;
    m_names[second] = view;
}

void FakeFileSystem::LockElsewhere(const std::string& path, LockMode mode)
{
    const std::shared_ptr<Node> node = Find(path);
    // No handle stands behind this lock, so nothing gives it back.
    ++(mode == LockMode::Shared ? node->sharedLocks : node->exclusiveLocks);
}

void FakeFileSystem::OpenElsewhere(const std::string& path)
{
    // RemoveUnused() is what takes notice of this count; opening and moving do not.
    ++Find(path)->openHandles;
}

// Takes effect on handles that are already open too, since they look at the flag on each read.
void FakeFileSystem::FailReads(const std::string& path)
{
    *Find(path)->readsFail = true;
}

std::optional<std::string> FakeFileSystem::Bytes(const std::string& path) const
{
    const std::shared_ptr<Node> node = Find(path);
    return node ? std::optional<std::string>(*node->bytes) : std::nullopt;
}

FileStatus FakeFileSystem::StatusNow(const std::string& path) const
{
    return Find(path)->Status();
}

std::set<std::string> FakeFileSystem::Names(const std::string& folder) const
{
    std::set<std::string> names;
    for (const auto& [path, node] : m_names) {
        // The root is left out because its folder part is "/" as well, which would list it inside
        // itself. Only direct children match: "/d/e/x" belongs to "/d/e", not to "/d".
        if (path != "/" && FolderPart(path) == folder) {
            names.insert(NamePart(path));
        }
    }
    return names;
}

// A missing folder is reported before a read-only file system, and that before a folder that takes
// no new files.
FsResult FakeFileSystem::NewFileRefusal(const std::string& folder) const
{
    const std::shared_ptr<Node> node = Find(folder);
    if (!node || node->kind != FileKind::Folder) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    if (switches.readOnly) {
        return Fail(FsCode::Denied, kReadOnlyFileSystem);
    }
    if (!node->takesNewFiles) {
        return Fail(FsCode::Denied, kDenied);
    }
    return {};
}

FsResult FakeFileSystem::ResolveOutput(const std::string& name, std::string& target)
{
    // With no links, a name is its own target.
    target = name;
    return {};
}

std::string FakeFileSystem::FolderOf(const std::string& path)
{
    return FolderPart(path);
}

std::string FakeFileSystem::BaseNameOf(const std::string& path)
{
    return NamePart(path);
}

std::string FakeFileSystem::Join(const std::string& folder, const std::string& name)
{
    // Under the root a second slash would make "//x", a key that the map does not hold.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string FakeFileSystem::UserTag()
{
    return std::to_string(kUser);
}

std::string FakeFileSystem::ProcessTag()
{
    return std::to_string(kProcess);
}

std::string FakeFileSystem::Reason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Missing:
        return kNoSuchFile;
    case Refusal::ReadOnly:
        return kDenied;
    case Refusal::Folder:
        return "Is a directory";
    case Refusal::ReadFault:
        // Leaves the switch to share the I/O error below.
        break;
    }
    return kIoError;
}

FsResult FakeFileSystem::StatusOf(const std::string& path, FileStatus& status)
{
    const std::shared_ptr<Node> node = Find(path);
    if (!node) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    status = node->Status();
    return {};
}

FsResult FakeFileSystem::OpenForReading(const std::string& path, bool waitForWriter,
                                        std::unique_ptr<SystemFile>& file)
{
    (void)waitForWriter;
    const std::shared_ptr<Node> node = Find(path);
    if (!node) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    // With canWrite false, WriteAt() and Truncate() on this handle are refused.
    file = std::make_unique<FakeFile>(*this, node, false, false);
    return {};
}

FsResult FakeFileSystem::OpenForWriting(const std::string& path,
                                        std::unique_ptr<SystemFile>& file, bool& replaceable)
{
    const std::shared_ptr<Node> node = Find(path);
    if (!node) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    // After the lookup, so a missing file is reported as missing even on a read-only file system.
    if (switches.readOnly) {
        return Fail(FsCode::Denied, kReadOnlyFileSystem);
    }
    if (node->kind == FileKind::Folder) {
        return Fail(FsCode::Other, "Is a directory");
    }
    // Set on success only; a refused open leaves the caller's value alone.
    replaceable = true;
    file = std::make_unique<FakeFile>(*this, node, true, false);
    return {};
}

FsResult FakeFileSystem::CreateUnnamed(const std::string& folder, std::uint32_t mode,
                                       std::unique_ptr<SystemFile>& file)
{
    if (switches.noUnnamedFiles) {
        return Fail(FsCode::NotSupported, "Operation not supported");
    }
    if (const FsResult refused = NewFileRefusal(folder); !refused.Ok()) {
        return refused;
    }
    // The node is in no map entry yet, so Names() and Find() cannot see it until Keep() gives it a
    // name.
    file = std::make_unique<FakeFile>(*this, NewNode(FileKind::Regular, mode, kUser), true, true);
    return {};
}

FsResult FakeFileSystem::CreateNamed(const std::string& path, std::uint32_t mode,
                                     std::unique_ptr<SystemFile>& file)
{
    if (const FsResult refused = NewFileRefusal(FolderPart(path)); !refused.Ok()) {
        return refused;
    }
    // Never opens or empties an existing file: the caller gets Exists and can try another name.
    if (Find(path)) {
        return Fail(FsCode::Exists, kExists);
    }
    const std::shared_ptr<Node> node = NewNode(FileKind::Regular, mode, kUser);
    m_names[path] = node;
    file = std::make_unique<FakeFile>(*this, node, true, false);
    return {};
}

FsResult FakeFileSystem::Move(const std::string& from, const std::string& to)
{
    // Refused before the map is touched, so both names keep their files.
    if (switches.renameFails || switches.readOnly) {
        return Fail(FsCode::Other, kIoError);
    }
    const std::shared_ptr<Node> node = Find(from);
    if (!node) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    // A file already at the target loses this name, and its content lives on only through handles
    // or other owners of the node.
    m_names[to] = node;
    m_names.erase(from);
    return {};
}

FsResult FakeFileSystem::Replace(const std::string& from, const std::string& to, SystemFile& old)
{
    (void)old;
    // Logged first, so an attempt that Move() refuses is in the log too.
    m_log.push_back("replace " + from + " " + to);
    return Move(from, to);
}

FsResult FakeFileSystem::MoveNew(const std::string& from, const std::string& to)
{
    m_log.push_back("move " + from + " " + to);
    // Checked before Move(), which would overwrite. A taken name therefore gives Exists even when
    // renameFails is on.
    if (Find(to)) {
        return Fail(FsCode::Exists, kExists);
    }
    return Move(from, to);
}

FsResult FakeFileSystem::SyncFolder(const std::string& folder)
{
    m_log.push_back("sync folder " + folder);
    return switches.folderSyncFails ? Fail(FsCode::Other, kIoError) : FsResult{};
}

FsResult FakeFileSystem::Remove(const std::string& path)
{
    if (switches.readOnly) {
        return Fail(FsCode::Denied, kReadOnlyFileSystem);
    }
    // Erasing by key returns 0 or 1, which tells a missing name from a removed one. Locks and open
    // handles do not stop it; RemoveUnused() checks those.
    return m_names.erase(path) == 1 ? FsResult{} : Fail(FsCode::NotFound, kNoSuchFile);
}

FsResult FakeFileSystem::ListFolder(const std::string& folder, const std::string& prefix,
                                    const std::string& suffix, std::vector<std::string>& names)
{
    for (const std::string& name : Names(folder)) {
        // The length check keeps prefix and suffix from sharing characters: "abc" has 3, so it
        // does not match prefix "ab" with suffix "bc", which need 4. Matches are appended in
        // sorted order to what the caller's list holds.
        if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
            name.ends_with(suffix)) {
            names.push_back(name);
        }
    }
    return {};
}

FsResult FakeFileSystem::OwnedByUser(const std::string& path, bool& owned)
{
    const std::shared_ptr<Node> node = Find(path);
    if (!node) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    // Left unset when the file is missing, so the result must be looked at first.
    owned = node->owner == kUser;
    return {};
}

FsResult FakeFileSystem::RemoveUnused(const std::string& path, const FileIdentity& identity)
{
    const std::shared_ptr<Node> node = Find(path);
    // The path may by now name a different file than the one the caller saw. A changed identity
    // counts as not found, and that file stays.
    if (!node || node->kind != FileKind::Regular || node->identity != identity) {
        return Fail(FsCode::NotFound, kNoSuchFile);
    }
    // The caller's own open handle counts as use too, so it has to be closed first.
    if (node->openHandles > 0 || node->sharedLocks > 0 || node->exclusiveLocks > 0) {
        return Fail(FsCode::Other, kBusy);
    }
    // Can still be refused here, when the file system is read-only.
    return Remove(path);
}

} // namespace vendrik::test
