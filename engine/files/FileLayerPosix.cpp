// The file layer's primitives on POSIX systems (Linux first: unnamed temporary files and
// open-file-description locks are used where the system has them), with FileHandle, the locks
// and the standard streams. The decisions are FileLayer.cpp's.

#include "engine/files/FileLayer.h"
#include "engine/files/FileLayerPosixAccess.h"
#include "engine/files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace vendrik {
namespace {

constexpr int kMaxLinkHops = 40;

std::string SystemReason(int error)
{
    return std::strerror(error);
}

FsCode CodeOf(int error)
{
    switch (error) {
    case 0:
        return FsCode::Ok;
    case ENOENT:
    case ENOTDIR:
        return FsCode::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return FsCode::Denied;
    case EEXIST:
        return FsCode::Exists;
    case EOPNOTSUPP:
        return FsCode::NotSupported;
    default:
        return FsCode::Other;
    }
}

FsResult Failure(int error)
{
    return {CodeOf(error), SystemReason(error)};
}

FsResult LastFailure()
{
    return Failure(errno);
}

// A full disk pipe or a file-size limit must show up as a failed write, not end the program.
void IgnoreFaultSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens an unnamed file, as OpenRetrying() does, while no other thread of the run makes one. A
// file system looks for a free inode under locks of its own, and threads that all make files
// in one folder at once spend most of their time waiting on those (ext4, whose search also
// looks past every inode freed a moment before, took twice as long on 15 threads as on one);
// one at a time, none waits on another inside the system. Only local file systems have
// unnamed files, where making one takes microseconds; a named one, on a network file system,
// may wait for its server, and others go on meanwhile.
int CreateUnnamedRetrying(const char* path, int flags, mode_t mode)
{
    static std::mutex creating;
    const std::lock_guard<std::mutex> lock(creating);
    return OpenRetrying(path, flags, mode);
}

FileStatus StatusFrom(const struct stat& status)
{
    FileStatus result;
    result.kind = S_ISREG(status.st_mode)    ? FileKind::Regular
                  : S_ISDIR(status.st_mode)  ? FileKind::Folder
                  : S_ISFIFO(status.st_mode) ? FileKind::Pipe
                                             : FileKind::Other;
    result.size = status.st_size;
    result.identity = {static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
    result.writable = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    result.mode = status.st_mode & 07777;
    result.owner = status.st_uid;
    result.group = status.st_gid;
    result.stamps = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec, status.st_mtim.tv_sec,
                     status.st_mtim.tv_nsec};
    return result;
}

// The name under which the system reaches an open file, for giving an unnamed file a name.
std::string ProcPathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

class PosixFile final : public SystemFile {
public:
    explicit PosixFile(FileHandle fd) : m_fd(std::move(fd)) {}

    FsResult Status(FileStatus& status) override
    {
        struct stat got {};
        if (::fstat(m_fd.Native(), &got) != 0) {
            return LastFailure();
        }
        status = StatusFrom(got);
        return {};
    }

    LockResult Lock(LockMode mode) override
    {
        return LockWholeFile(m_fd, mode) ? LockResult::Taken : LockResult::Conflict;
    }

    FsResult ReadAt(std::int64_t offset, char* buffer, std::size_t capacity,
                    std::size_t& got) override
    {
        return Retrying([&] { return ::pread(m_fd.Native(), buffer, capacity, offset); }, got);
    }

    FsResult ReadOn(char* buffer, std::size_t capacity, std::size_t& got) override
    {
        return Retrying([&] { return ::read(m_fd.Native(), buffer, capacity); }, got);
    }

    FsResult WriteAt(std::int64_t offset, std::string_view bytes) override
    {
        const std::int64_t from = offset;
        while (!bytes.empty()) {
            const ssize_t put = ::pwrite(m_fd.Native(), bytes.data(), bytes.size(), offset);
            if (put > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
                offset += put;
            } else if (put == 0) {
                return Failure(ENOSPC);
            } else if (errno != EINTR) {
                return LastFailure();
            }
        }
        StartWriteBack(from, offset);
        return {};
    }

    FsResult Truncate(std::int64_t size) override
    {
        return ::ftruncate(m_fd.Native(), static_cast<off_t>(size)) == 0 ? FsResult{}
                                                                          : LastFailure();
    }

    FsResult Sync() override
    {
        return ::fsync(m_fd.Native()) == 0 ? FsResult{} : LastFailure();
    }

    void StartWritingOut() override
    {
#if defined(__linux__)
        if (m_writeBackFrom >= 0) {
            ::sync_file_range(m_fd.Native(), static_cast<off_t>(m_writeBackFrom), 0,
                              SYNC_FILE_RANGE_WRITE);
            m_writeBackFrom = -1;
        }
#endif
    }

    FsResult SyncFileSystem() override
    {
#if defined(__linux__)
        return ::syncfs(m_fd.Native()) == 0 ? FsResult{} : LastFailure();
#else
        return {FsCode::NotSupported, "not supported"};
#endif
    }

    FsResult CheckWrittenOut() override
    {
#if defined(__linux__)
        // Linux keeps a write-out failure with the file and reports it to each handle opened
        // before it, here as to fsync().
        constexpr unsigned kWaitForAll =
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        return ::sync_file_range(m_fd.Native(), 0, 0, kWaitForAll) == 0 ? FsResult{}
                                                                          : LastFailure();
#else
        return {FsCode::NotSupported, "not supported"};
#endif
    }

    int Fd() const { return m_fd.Native(); }

    // The one place where what the old file has besides its bytes goes to the new one.
    FsResult CarryOver(const FileStatus& old, SystemFile& oldFile) override
    {
        const auto owner = static_cast<uid_t>(old.owner);
        const auto group = static_cast<gid_t>(old.group);
        if ((owner != ::geteuid() || group != ::getegid()) &&
            ::fchown(m_fd.Native(), owner, group) != 0) {
            return {FsCode::Denied, SystemReason(errno)};
        }
        // After the chown, which may clear set-id bits.
        if (::fchmod(m_fd.Native(), static_cast<mode_t>(old.mode & 07777)) != 0) {
            return {FsCode::Other, SystemReason(errno)};
        }
        // Without the old access list, the new version could open the file to more users.
        std::string reason;
        if (CarryAccess(static_cast<PosixFile&>(oldFile).Fd(), m_fd.Native(), reason) != 0) {
            return {FsCode::Other, reason};
        }
        return {};
    }

    FsResult Keep(const std::string& hiddenName) override
    {
        if (!m_unnamed) {
            return {}; // a named file stays until it is removed
        }
        const std::string source = ProcPathOf(m_fd.Native());
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, hiddenName.c_str(),
                     AT_SYMLINK_FOLLOW) != 0) {
            return LastFailure();
        }
        m_unnamed = false;
        return {};
    }

    FsResult Close() override
    {
        return m_fd.Close() ? FsResult{} : LastFailure();
    }

    void SetUnnamed() { m_unnamed = true; }

private:
    // Calls `read` (a read or pread) again while a signal interrupts it; `got` is what it read.
    template <typename Read>
    static FsResult Retrying(Read read, std::size_t& got)
    {
        for (;;) {
            const ssize_t count = read();
            if (count >= 0) {
                got = static_cast<std::size_t>(count);
                return {};
            }
            if (errno != EINTR) {
                got = 0;
                return LastFailure();
            }
        }
    }

    // Asks the system to start writing [from, to) out to the disk, without waiting, once
    // kWriteBackStep bytes have gathered: the sync before the output takes its place then
    // finds most of a large output on the disk already. It promises nothing; Sync() does.
    void StartWriteBack(std::int64_t from, std::int64_t to)
    {
#if defined(__linux__)
        constexpr std::int64_t kWriteBackStep = 8 << 20;
        if (m_writeBackFrom < 0 || from < m_writeBackFrom) {
            m_writeBackFrom = from;
        }
        if (to - m_writeBackFrom >= kWriteBackStep) {
            ::sync_file_range(m_fd.Native(), static_cast<off_t>(m_writeBackFrom),
                              static_cast<off_t>(to - m_writeBackFrom), SYNC_FILE_RANGE_WRITE);
            m_writeBackFrom = to;
        }
#else
        (void)from;
        (void)to;
#endif
    }

    FileHandle m_fd;
    bool m_unnamed = false;
    std::int64_t m_writeBackFrom = -1;
};

class PosixFileSystem final : public FileSystem {
public:
    PosixFileSystem() { IgnoreFaultSignals(); }

    // The one place where the output name's links are resolved: those of the last part are
    // followed, so that the file, not the link, gets replaced. A dangling link resolves to the
    // path it points at, which is then created.
    FsResult ResolveOutput(const std::string& name, std::string& target) override
    {
        bool followed = false;
        if (const FsResult resolved = FollowLinks(name, target, followed); !resolved.Ok()) {
            return resolved;
        }
        // The target is reached by name from here on, which skips the kernel's rules for
        // links (fs.protected_symlinks): they are applied here, where a link was followed.
        if (const int error = followed ? CheckLinksAsKernel(name, target) : 0) {
            return Failure(error);
        }
        return {};
    }

    std::string FolderOf(const std::string& path) override
    {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) {
            return ".";
        }
        return slash == 0 ? std::string("/") : path.substr(0, slash);
    }

    std::string BaseNameOf(const std::string& path) override
    {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    std::string Join(const std::string& folder, const std::string& name) override
    {
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    std::string UserTag() override { return std::to_string(::geteuid()); }

    std::string ProcessTag() override { return std::to_string(::getpid()); }

    std::string Reason(Refusal refusal) override
    {
        switch (refusal) {
        case Refusal::Missing:
            return SystemReason(ENOENT);
        case Refusal::ReadOnly:
            return SystemReason(EACCES);
        case Refusal::Folder:
            return SystemReason(EISDIR);
        case Refusal::ReadFault:
            break;
        }
        return SystemReason(EIO);
    }

    FsResult StatusOf(const std::string& path, FileStatus& status) override
    {
        struct stat got {};
        if (::stat(path.c_str(), &got) != 0) {
            return LastFailure();
        }
        status = StatusFrom(got);
        return {};
    }

    FsResult OpenForReading(const std::string& path, bool waitForWriter,
                            std::unique_ptr<SystemFile>& file) override
    {
        FileHandle fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY |
                                                     (waitForWriter ? 0 : O_NONBLOCK)));
        if (!fd.Valid()) {
            return LastFailure();
        }
        file = std::make_unique<PosixFile>(std::move(fd));
        return {};
    }

    FsResult OpenForWriting(const std::string& path, std::unique_ptr<SystemFile>& file,
                            bool& replaceable) override
    {
        // For reading too where the permissions allow, so that its bytes can be compared.
        const int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        FileHandle fd(OpenRetrying(path.c_str(), O_RDWR | flags));
        if (!fd.Valid() && errno == EACCES) {
            fd = FileHandle(OpenRetrying(path.c_str(), O_WRONLY | flags));
        }
        if (!fd.Valid()) {
            return LastFailure();
        }
        replaceable = true;
        file = std::make_unique<PosixFile>(std::move(fd));
        return {};
    }

    FsResult CreateUnnamed(const std::string& folder, std::uint32_t mode,
                           std::unique_ptr<SystemFile>& file) override
    {
#ifdef O_TMPFILE
        FileHandle created(CreateUnnamedRetrying(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                                 static_cast<mode_t>(mode)));
        if (!created.Valid()) {
            // Systems without them answer in several ways, all of which mean "try another way".
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
                return Failure(EOPNOTSUPP);
            }
            return LastFailure();
        }
        // It can be given a name only through /proc; without it, a named file is used instead.
        if (::access(ProcPathOf(created.Native()).c_str(), F_OK) != 0) {
            return Failure(EOPNOTSUPP);
        }
        ::flock(created.Native(), LOCK_EX | LOCK_NB);
        auto unnamed = std::make_unique<PosixFile>(std::move(created));
        unnamed->SetUnnamed();
        file = std::move(unnamed);
        return {};
#else
        (void)folder;
        (void)mode;
        (void)file;
        return Failure(EOPNOTSUPP);
#endif
    }

    FsResult CreateNamed(const std::string& path, std::uint32_t mode,
                         std::unique_ptr<SystemFile>& file) override
    {
        FileHandle created(OpenRetrying(path.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                                            O_NOCTTY,
                                        static_cast<mode_t>(mode)));
        if (!created.Valid()) {
            return LastFailure();
        }
        // A cleaner may have taken it for a stale one before the lock was on: then it is gone
        // from the folder, and the caller tries another name.
        struct stat opened {};
        struct stat named {};
        if (::flock(created.Native(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstat(created.Native(), &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            return Failure(EEXIST);
        }
        file = std::make_unique<PosixFile>(std::move(created));
        return {};
    }

    FsResult Replace(const std::string& from, const std::string& to, SystemFile& old) override
    {
        (void)old; // held, with its lock, until the new file is in place
        return ::rename(from.c_str(), to.c_str()) == 0 ? FsResult{} : LastFailure();
    }

    FsResult MoveNew(const std::string& from, const std::string& to) override
    {
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return LastFailure();
        }
#endif
        // A file system that cannot rename without replacing: a second link, then the hidden
        // name goes.
        if (::link(from.c_str(), to.c_str()) != 0) {
            return LastFailure();
        }
        ::unlink(from.c_str());
        return {};
    }

    bool ShownThroughACache(const std::string& path) override
    {
#ifdef __linux__
        struct statfs system {};
        if (::statfs(path.c_str(), &system) != 0) {
            return false;
        }
        // Mounts of files that others may reach by another way, by their magic numbers
        // (linux/magic.h, and the SMB client's own).
        constexpr unsigned long kFuse = 0x65735546, kNfs = 0x6969, kSmb = 0x517B,
                                kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kCeph = 0x00C36400,
                                kNineP = 0x01021997;
        const auto type = static_cast<unsigned long>(system.f_type);
        return type == kFuse || type == kNfs || type == kSmb || type == kCifs || type == kSmb2 ||
               type == kCeph || type == kNineP;
#else
        (void)path;
        return false;
#endif
    }

    bool FolderKeepsItsNames(const std::string& folder) override
    {
#ifdef __linux__
        FileHandle fd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        int flags = 0;
        return fd.Valid() && ::ioctl(fd.Native(), FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
        (void)folder;
        return false;
#endif
    }

    FsResult SyncFolder(const std::string& folder) override
    {
        FileHandle fd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.Valid() || ::fsync(fd.Native()) != 0) {
            return LastFailure();
        }
        return {};
    }

    FsResult Remove(const std::string& path) override
    {
        return ::unlink(path.c_str()) == 0 ? FsResult{} : LastFailure();
    }

    FsResult ListFolder(const std::string& folder, const std::string& prefix,
                        const std::string& suffix, std::vector<std::string>& names) override
    {
        DIR* listing = ::opendir(folder.c_str());
        if (listing == nullptr) {
            return LastFailure();
        }
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
                name.ends_with(suffix)) {
                names.push_back(name);
            }
        }
        ::closedir(listing);
        return {};
    }

    FsResult OwnedByUser(const std::string& path, bool& owned) override
    {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            return LastFailure();
        }
        owned = status.st_uid == ::geteuid();
        return {};
    }

    FsResult RemoveUnused(const std::string& path, const FileIdentity& identity) override
    {
        // A temporary file in use is held with a whole-file lock by its writer, so one that
        // can be locked is nobody's; it is removed while the lock is held, and only if the
        // name still leads to it.
        FileHandle temp(OpenRetrying(path.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat opened {};
        struct stat named {};
        if (!temp.Valid() || ::fstat(temp.Native(), &opened) != 0) {
            return LastFailure();
        }
        const FileStatus status = StatusFrom(opened);
        if (status.kind != FileKind::Regular || status.identity != identity) {
            return Failure(EEXIST);
        }
        if (::flock(temp.Native(), LOCK_EX | LOCK_NB) != 0) {
            return Failure(EBUSY);
        }
        if (::lstat(path.c_str(), &named) != 0 || StatusFrom(named).identity != identity) {
            return Failure(EEXIST);
        }
        return Remove(path);
    }

private:
    // The path the last part of `name` leads to through its symlinks, read one by one;
    // `followed` tells whether there was one.
    FsResult FollowLinks(const std::string& name, std::string& target, bool& followed)
    {
        target = name;
        followed = false;
        for (int hop = 0; hop < kMaxLinkHops; ++hop) {
            struct stat status {};
            if (::lstat(target.c_str(), &status) != 0) {
                return errno == ENOENT ? FsResult{} : LastFailure();
            }
            if (!S_ISLNK(status.st_mode)) {
                return {};
            }
            std::string link(static_cast<std::size_t>(std::max<off_t>(status.st_size, 255)) + 1,
                             '\0');
            const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
            if (length < 0) {
                return LastFailure();
            }
            if (static_cast<std::size_t>(length) >= link.size()) {
                return Failure(ENAMETOOLONG);
            }
            link.resize(static_cast<std::size_t>(length));
            target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
            followed = true;
        }
        return Failure(ELOOP);
    }
};

} // namespace

FileSystem& FileSystem::Native()
{
    static PosixFileSystem system;
    return system;
}

// --- FileHandle ------------------------------------------------------------------------------

bool FileHandle::Valid() const
{
    return m_native >= 0;
}

bool FileHandle::Close()
{
    const int fd = m_native;
    m_native = NoNativeFile();
    return fd < 0 || ::close(fd) == 0;
}

// --- Locks and identity ----------------------------------------------------------------------

bool LockWholeFile(const FileHandle& file, LockMode mode)
{
    // Programs lock files in two ways that do not see each other: record locks (fcntl, which
    // the open-file-description kind shares with them) and whole-file locks (flock). Both are
    // taken, so that neither kind of program finds the file free.
    struct flock record {};
    record.l_type = mode == LockMode::Shared ? F_RDLCK : F_WRLCK;
    record.l_whence = SEEK_SET;
    while (::fcntl(file.Native(), F_OFD_SETLK, &record) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            return false;
        }
        if (errno != EINTR) {
            break; // no record locks here
        }
    }
    const int operation = (mode == LockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (::flock(file.Native(), operation) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            break; // no whole-file locks here
        }
    }
    return true;
}

// --- Standard streams ------------------------------------------------------------------------

void OpenClosedStandardStreams()
{
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is the closed stream's own.
        const int null = ::open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (null >= 0 && null != stream) {
            ::dup2(null, stream);
            ::close(null);
        }
    }
}

// --- The user's own folder ------------------------------------------------------------------

std::uint32_t RealUserId()
{
    return ::getuid();
}

bool IsPrivateFolder(const std::string& path, bool create)
{
    bool made = false;
    if (create) {
        made = ::mkdir(path.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            return false;
        }
    }
    // Looked at through the folder itself, never through a symlink of that name: another user
    // may have put one in /tmp first.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    struct stat status {};
    bool isPrivate = ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
                     status.st_uid == ::getuid();
    // A strict umask may have taken the user's own bits away. Nobody else can have reached the
    // folder since it was made: it was closed to them from the start, and in /tmp (sticky) only
    // its owner may rename or remove it.
    if (isPrivate && made && (status.st_mode & 07777) != 0700) {
        isPrivate = ::fchmod(folder, 0700) == 0 && ::fstat(folder, &status) == 0;
    }
    ::close(folder);
    return isPrivate && (status.st_mode & 07777) == 0700;
}

std::optional<std::string> UserSocketFolder()
{
    const std::string user = std::to_string(RealUserId());
    if (std::string runtime = "/run/user/" + user; IsPrivateFolder(runtime, false)) {
        return runtime;
    }
    // Not $TMPDIR: that may differ between two programs of the user, which must meet here.
    if (std::string own = "/tmp/vendrik-" + user; IsPrivateFolder(own, true)) {
        return own;
    }
    return std::nullopt;
}

ByteSource::ReadResult StandardInput::Read(char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got > 0) {
            m_bytesRead += got;
            return {ReadStatus::Ok, static_cast<std::size_t>(got)};
        }
        if (got == 0) {
            return {ReadStatus::End, 0};
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Left non-blocking by whoever opened it: wait for bytes as a blocking read would.
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            (void)::poll(&ready, 1, -1);
        } else if (errno != EINTR) {
            m_failure = SystemReason(errno);
            return {ReadStatus::Failed, 0};
        }
    }
}

Error StandardInput::ReadError() const
{
    return Error(Error::Kind::ReadFailed, m_name,
                 m_failure.empty() ? SystemReason(EIO) : m_failure);
}

StandardOutput::StandardOutput()
{
    IgnoreFaultSignals();
}

bool StandardOutput::Write(std::string_view bytes)
{
    if (!m_failure.empty()) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
        } else if (put == 0) {
            m_failure = SystemReason(ENOSPC);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            (void)::poll(&ready, 1, -1);
        } else if (errno != EINTR) {
            m_failure = SystemReason(errno);
        }
        if (!m_failure.empty()) {
            return false;
        }
    }
    return true;
}

} // namespace vendrik
