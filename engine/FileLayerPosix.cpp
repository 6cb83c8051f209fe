// The file layer on POSIX systems (Linux first: unnamed temporary files and open-file-description
// locks are used where the system has them).

#include "engine/FileLayer.h"
#include "engine/FileLayerPosixAccess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrik {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxLinkHops = 40;
constexpr int kMaxTempAttempts = 100;
constexpr std::size_t kMaxTempStem = 200; // leaves room for the rest of a temporary name
const char* const kTempSuffix = ".vendrik-tmp";

std::string SystemReason(int error)
{
    return std::strerror(error);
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

// Writes all of `bytes` at the file's position. Returns 0, or the error number of the failure
// (a disk that takes no byte more counts as full).
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
        } else if (put == 0) {
            return ENOSPC;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Reads `fd` to its end into `bytes`, at most `capacity` + 1 bytes. Returns 0, or the error
// number of a failed read; `tooLarge` tells whether more than `capacity` bytes were there.
int ReadAll(int fd, std::size_t capacity, std::string& bytes, bool& tooLarge)
{
    bytes.clear();
    tooLarge = false;
    for (;;) {
        const std::size_t chunk = std::min(kReadChunk, capacity + 1 - bytes.size());
        const std::size_t before = bytes.size();
        bytes.resize(before + chunk);
        const ssize_t count = ::read(fd, bytes.data() + before, chunk);
        bytes.resize(before + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return errno;
        }
        if (bytes.size() > capacity) {
            tooLarge = true;
            return 0;
        }
        if (count == 0) {
            return 0;
        }
    }
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Why a file of this kind is not read or written as a plain file.
std::string NotRegularReason(const struct stat& status)
{
    return S_ISDIR(status.st_mode) ? SystemReason(EISDIR) : "not a regular file";
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symlinks in the last component, so that the file, not the link, gets replaced. A
// dangling link resolves to the path it points at, which is then created. Returns 0 or the
// error number.
int ResolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(status.st_mode)) {
            return 0;
        }
        std::string link(static_cast<std::size_t>(std::max<off_t>(status.st_size, 255)) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) >= link.size()) {
            return ENAMETOOLONG;
        }
        link.resize(static_cast<std::size_t>(length));
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
    return ELOOP;
}

// Flushes a folder's entries to disk. Best effort: some file systems cannot, and the rename it
// follows has happened anyway.
void SyncFolder(const std::string& folder)
{
    FileHandle fd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) {
        ::fsync(fd.Native());
    }
}

bool IsTempName(const char* name)
{
    const std::size_t length = std::strlen(name);
    const std::size_t suffix = std::strlen(kTempSuffix);
    return name[0] == '.' && length > suffix + 1 &&
           std::strcmp(name + length - suffix, kTempSuffix) == 0;
}

// Removes the temporary files that killed runs left in `folder`. A temporary file in use is
// held with a whole-file lock by its writer, so one that can be locked is nobody's. Each folder
// is looked through once per process, so that cleaning many files into one folder stays cheap.
void RemoveStaleTemps(const std::string& folder)
{
    // By name and identity: a folder made anew may get the inode of one deleted before it.
    // Files may be cleaned on several threads at once (vendrik-clean -j).
    static std::mutex seenMutex;
    static std::set<std::pair<std::string, FileIdentity>> seen;
    FileHandle dirFd(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStatus {};
    if (!dirFd.Valid() || ::fstat(dirFd.Native(), &folderStatus) != 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(seenMutex);
        if (!seen.emplace(folder, IdentityOf(folderStatus)).second) {
            return;
        }
    }
    const int listFd = ::dup(dirFd.Native());
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (listing == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTempName(entry->d_name)) {
            continue;
        }
        FileHandle temp(::openat(dirFd.Native(), entry->d_name,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat opened {};
        struct stat named {};
        if (temp.Valid() && ::fstat(temp.Native(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(temp.Native(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd.Native(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(opened) == IdentityOf(named)) {
            ::unlinkat(dirFd.Native(), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

// A new file with a hidden name in `folder`, created with `mode` (less the umask) and locked, so
// that RemoveStaleTemps() leaves it alone while it is in use. Returns the error number of the
// failure, or 0 with `fd` and `path` set.
int CreateNamedTemp(const std::string& folder, const std::string& base, mode_t mode,
                    FileHandle& fd, std::string& path)
{
    static std::atomic<unsigned> counter = 0; // shared by the threads that clean files at once
    const std::string stem = folder + "/." + base.substr(0, kMaxTempStem) + "." +
                             std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        path = stem + std::to_string(counter++) + kTempSuffix;
        FileHandle created(OpenRetrying(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
        if (!created.Valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        // A cleaner may have taken it for a stale one before the lock was on: then it is gone
        // from the folder, and another name is tried.
        struct stat opened {};
        struct stat named {};
        if (::flock(created.Native(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstat(created.Native(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            IdentityOf(opened) == IdentityOf(named)) {
            fd = std::move(created);
            return 0;
        }
    }
    return EEXIST;
}

// The name under which the system reaches an open file, for giving an unnamed file a name.
std::string ProcPathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed new file in `folder`, which vanishes with the process unless it is linked in.
// Returns 0, EOPNOTSUPP when the file system (or the system) has no such files, or the error
// number of the failure.
int CreateUnnamedTemp(const std::string& folder, mode_t mode, FileHandle& fd)
{
#ifdef O_TMPFILE
    FileHandle created(OpenRetrying(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!created.Valid()) {
        // Systems without them answer in several ways, all of which mean "try another way".
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
    }
    // It can be given a name only through /proc; without it, a named file is used instead.
    if (::access(ProcPathOf(created.Native()).c_str(), F_OK) != 0) {
        return EOPNOTSUPP;
    }
    ::flock(created.Native(), LOCK_EX | LOCK_NB);
    fd = std::move(created);
    return 0;
#else
    (void)folder;
    (void)mode;
    (void)fd;
    return EOPNOTSUPP;
#endif
}

} // namespace

// --- FileHandle ------------------------------------------------------------------------------

FileHandle::FileHandle() : m_native(-1) {}

FileHandle::FileHandle(NativeFile native) : m_native(native) {}

FileHandle::~FileHandle()
{
    Close();
}

FileHandle::FileHandle(FileHandle&& other) noexcept : m_native(other.m_native)
{
    other.m_native = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_native = other.m_native;
        other.m_native = -1;
    }
    return *this;
}

bool FileHandle::Valid() const
{
    return m_native >= 0;
}

bool FileHandle::Close()
{
    const int fd = m_native;
    m_native = -1;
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

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return IdentityOf(status);
}

// --- InputFile -------------------------------------------------------------------------------

struct InputFile::State {
    FileHandle fd;
    std::int64_t offset = 0;
    timespec changed {};  // the change time at opening
    timespec modified {}; // the modification time at opening
    int readError = 0;    // the error number of a failed read
    bool endedEarly = false;
};

InputFile::InputFile(std::unique_ptr<State> state)
    : m_state(std::move(state)), m_size(0), m_identity{}
{
}

InputFile::~InputFile() = default;

std::unique_ptr<InputFile> InputFile::Open(const std::string& path)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotOpen, path, reason);
    };
    if (path.empty()) {
        throw refuse(SystemReason(ENOENT));
    }
    // Non-blocking, so that a FIFO cannot hold the program up before it is refused below.
    auto state = std::make_unique<State>();
    state->fd =
        FileHandle(OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!state->fd.Valid()) {
        throw refuse(SystemReason(errno));
    }
    struct stat status {};
    if (::fstat(state->fd.Native(), &status) != 0) {
        throw refuse(SystemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw refuse(NotRegularReason(status));
    }
    if (!LockWholeFile(state->fd, LockMode::Shared)) {
        throw refuse("locked by another program");
    }
    state->changed = status.st_ctim;
    state->modified = status.st_mtim;
    std::unique_ptr<InputFile> input(new InputFile(std::move(state)));
    input->m_path = path;
    input->m_size = status.st_size;
    input->m_identity = IdentityOf(status);
    return input;
}

ByteSource::ReadResult InputFile::Read(char* buffer, std::size_t capacity)
{
    State& state = *m_state;
    const std::int64_t left = m_size - state.offset;
    if (left <= 0) {
        return {ReadStatus::End, 0};
    }
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(capacity)));
    for (;;) {
        const ssize_t got = ::pread(state.fd.Native(), buffer, want, state.offset);
        if (got > 0) {
            state.offset += got;
            return {ReadStatus::Ok, static_cast<std::size_t>(got)};
        }
        if (got == 0) {
            // Shorter than at opening: someone cut it during the run.
            state.endedEarly = true;
            return {ReadStatus::Failed, 0};
        }
        if (errno != EINTR) {
            state.readError = errno;
            return {ReadStatus::Failed, 0};
        }
    }
}

Error InputFile::ReadError() const
{
    if (m_state->endedEarly) {
        return Error(Error::Kind::InputChanged, m_path);
    }
    const int error = m_state->readError != 0 ? m_state->readError : EIO;
    return Error(Error::Kind::ReadFailed, m_path, SystemReason(error));
}

void InputFile::CheckUnchanged() const
{
    struct stat status {};
    if (::fstat(m_state->fd.Native(), &status) != 0) {
        throw Error(Error::Kind::ReadFailed, m_path, SystemReason(errno));
    }
    if (status.st_size != m_size || !SameTime(status.st_ctim, m_state->changed) ||
        !SameTime(status.st_mtim, m_state->modified)) {
        throw Error(Error::Kind::InputChanged, m_path);
    }
}

// --- OutputFile ------------------------------------------------------------------------------

struct OutputFile::State {
    enum class Way {
        Unnamed,  // an unnamed new file, linked in and renamed over the old one at the end
        Named,    // a new file under a hidden name, renamed over the old one at the end
        InPlace,  // the old file itself, rewritten from its start and cut at the end
    };

    std::string name;   // as the caller gave it
    std::string target; // the file to replace, symlinks followed
    Way way = Way::Unnamed;
    FileHandle old;     // the old file, locked, while it exists
    FileHandle fresh;   // the file written; the old one in place
    std::string tempPath;
    std::int64_t written = 0;
    bool synced = false;
    bool committed = false;

    ~State()
    {
        if (!committed && way == Way::Named && !tempPath.empty()) {
            ::unlink(tempPath.c_str());
        }
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& name, const InputFile* input)
{
    IgnoreFaultSignals();
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotCreate, name, reason);
    };
    if (name.empty()) {
        throw refuse(SystemReason(ENOENT));
    }
    auto state = std::make_unique<State>();
    state->name = name;
    if (const int error = ResolveLinks(name, state->target)) {
        throw refuse(SystemReason(error));
    }
    // The target is reached by name below, which skips the kernel's rules for links.
    if (const int error = CheckLinksAsKernel(name, state->target)) {
        throw refuse(SystemReason(error));
    }

    // The old file must be writable and free of other programs' locks even though it is
    // replaced by a rename: a read-only or locked file is the user's "do not touch".
    struct stat old {};
    const bool exists = ::lstat(state->target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        throw refuse(SystemReason(errno));
    }
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            throw refuse(NotRegularReason(old));
        }
        state->old = FileHandle(OpenRetrying(
            state->target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!state->old.Valid()) {
            throw refuse(SystemReason(errno));
        }
        if (::fstat(state->old.Native(), &old) != 0) {
            throw refuse(SystemReason(errno));
        }
        if (!S_ISREG(old.st_mode)) {
            throw refuse(NotRegularReason(old));
        }
        // Without any write permission bit a file is read-only for everyone, the administrator
        // included, as it is on systems with a read-only attribute.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            throw refuse(SystemReason(EACCES));
        }
        if (input != nullptr && IdentityOf(old) == input->Identity()) {
            throw refuse("it is the input file");
        }
        if (!LockWholeFile(state->old, LockMode::Exclusive)) {
            throw refuse("locked by another program");
        }
    }

    const std::string folder = FolderOf(state->target);
    RemoveStaleTemps(folder);
    // Created with no more than the final permission bits, so that nobody can open it in
    // between; the exact bits are set once the owner is right.
    const mode_t createMode = exists ? (old.st_mode & 0777) : 0666;
    int error = CreateUnnamedTemp(folder, createMode, state->fresh);
    state->way = State::Way::Unnamed;
    if (error == EOPNOTSUPP) {
        error = CreateNamedTemp(folder, BaseNameOf(state->target), createMode, state->fresh,
                                state->tempPath);
        state->way = State::Way::Named;
    }
    bool inPlace = false;
    if (error != 0) {
        // The folder takes no new file; the old file itself may still be rewritten.
        if (!exists || (error != EACCES && error != EPERM && error != EROFS)) {
            throw refuse(SystemReason(error));
        }
        inPlace = true;
    } else if (exists) {
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(state->fresh.Native(), old.st_uid, old.st_gid) != 0) {
            // Another user's file, writable by us: replacing it would make it ours.
            inPlace = true;
        } else if (::fchmod(state->fresh.Native(), old.st_mode & 07777) != 0) {
            // After the chown, which may clear set-id bits.
            throw refuse(SystemReason(errno));
        } else if (std::string reason;
                   CarryAccess(state->old.Native(), state->fresh.Native(), reason) != 0) {
            // Without the old access list, the new version could open the file to more users.
            throw refuse(reason);
        }
    }
    if (inPlace) {
        if (state->way == State::Way::Named) {
            ::unlink(state->tempPath.c_str());
        }
        state->fresh.Close();
        state->tempPath.clear();
        // Written in place, the old file is the input's last defence against a name that
        // reaches it through another mount, where identities differ: a copy that looks the
        // same in size and time to the nanosecond is taken for the input itself.
        if (input != nullptr && old.st_size == input->Size() &&
            SameTime(old.st_mtim, input->m_state->modified)) {
            throw refuse("it may be the input file under another name");
        }
        state->way = State::Way::InPlace;
        state->fresh = std::move(state->old);
    }
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(state)));
}

bool OutputFile::Write(std::string_view bytes)
{
    if (!m_failure.empty()) {
        return false;
    }
    if (const int error = WriteAll(m_state->fresh.Native(), bytes)) {
        m_failure = SystemReason(error);
        return false;
    }
    m_state->written += static_cast<std::int64_t>(bytes.size());
    m_state->synced = false;
    return true;
}

bool OutputFile::Close()
{
    if (!m_failure.empty()) {
        return false;
    }
    State& state = *m_state;
    if (state.way == State::Way::InPlace &&
        ::ftruncate(state.fresh.Native(), static_cast<off_t>(state.written)) != 0) {
        m_failure = SystemReason(errno);
        return false;
    }
    if (!state.synced && ::fsync(state.fresh.Native()) != 0) {
        m_failure = SystemReason(errno);
        return false;
    }
    state.synced = true;
    return true;
}

void OutputFile::Commit()
{
    State& state = *m_state;
    if (!Close()) {
        throw Error(Error::Kind::WriteFailed, state.name, m_failure);
    }
    auto fail = [&](int error) {
        m_failure = SystemReason(error);
        return Error(Error::Kind::WriteFailed, state.name, m_failure);
    };
    bool inPlace = state.way == State::Way::InPlace;
    if (state.way == State::Way::Unnamed) {
        const std::string source = ProcPathOf(state.fresh.Native());
        if (!state.old.Valid() && ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD,
                                           state.target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // Where there was no old file, the new one took its name in one step.
            inPlace = true;
        } else {
            // Otherwise it gets a hidden name for the moment of the rename; a kill right then
            // leaves that name to the next write's clean-up.
            const std::string stem = FolderOf(state.target) + "/." +
                                     BaseNameOf(state.target).substr(0, kMaxTempStem) + "." +
                                     std::to_string(::getpid()) + "-u";
            int error = EEXIST;
            for (int attempt = 0; attempt < kMaxTempAttempts && error == EEXIST; ++attempt) {
                state.tempPath = stem + std::to_string(attempt) + kTempSuffix;
                error = ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, state.tempPath.c_str(),
                                 AT_SYMLINK_FOLLOW) == 0
                            ? 0
                            : errno;
            }
            if (error != 0) {
                state.tempPath.clear();
                throw fail(error);
            }
            state.way = State::Way::Named;
        }
    }
    if (!inPlace && ::rename(state.tempPath.c_str(), state.target.c_str()) != 0) {
        throw fail(errno); // the temporary file goes with the state
    }
    state.committed = true;
    if (state.way != State::Way::InPlace) {
        SyncFolder(FolderOf(state.target));
    }
    const bool closed = state.fresh.Close();
    const int closeError = errno;
    state.old.Close();
    if (!closed) {
        throw fail(closeError);
    }
}

// --- Whole-file reads ------------------------------------------------------------------------

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t capacity,
                                         PipeUse pipes)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotOpen, path, reason);
    };
    // Looked at before opening, so that a device is never opened at all, and a FIFO only when
    // it is to be read.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw refuse(SystemReason(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    const bool pipe = S_ISFIFO(status.st_mode) && pipes == PipeUse::ReadToTheEnd;
    if (!S_ISREG(status.st_mode) && !pipe) {
        throw refuse(NotRegularReason(status));
    }
    // A pipe is opened so that it waits for its writer, as any program reading it would.
    FileHandle fd(
        OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? 0 : O_NONBLOCK)));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw refuse(SystemReason(errno));
    }
    // The name may have been swapped for something else between the look and the open.
    if (::fstat(fd.Native(), &status) != 0) {
        throw refuse(SystemReason(errno));
    }
    if (!(S_ISREG(status.st_mode) || (pipe && S_ISFIFO(status.st_mode)))) {
        throw refuse(NotRegularReason(status));
    }
    if (S_ISREG(status.st_mode)) {
        if (!LockWholeFile(fd, LockMode::Shared)) {
            throw refuse("locked by another program");
        }
        if (static_cast<std::uintmax_t>(status.st_size) > capacity) {
            throw Error(Error::Kind::TooLarge, path);
        }
    }
    // The size is only a hint: the file may grow while it is read, so the cap holds here too.
    std::string bytes;
    bool tooLarge = false;
    if (const int error = ReadAll(fd.Native(), capacity, bytes, tooLarge)) {
        throw refuse(SystemReason(error));
    }
    if (tooLarge) {
        throw Error(Error::Kind::TooLarge, path);
    }
    return bytes;
}

StandardInput::StandardInput(std::string name) : m_name(std::move(name)) {}

StandardInput::~StandardInput() = default;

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

StandardOutput::~StandardOutput() = default;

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

bool StandardOutput::Close()
{
    return m_failure.empty();
}

std::string ReadWholeStandardInput(std::size_t capacity, const std::string& name)
{
    std::string bytes;
    bool tooLarge = false;
    if (const int error = ReadAll(STDIN_FILENO, capacity, bytes, tooLarge)) {
        throw Error(Error::Kind::CannotOpen, name, SystemReason(error));
    }
    if (tooLarge) {
        throw Error(Error::Kind::TooLarge, name);
    }
    return bytes;
}

void AdviseLargeMemory(void* memory, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    // madvise() wants a page-aligned start. The advice covers the whole page that holds the
    // start, so that the mapping stays one piece that a reallocation can still grow in place.
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t from = start / pageSize * pageSize;
    (void)madvise(reinterpret_cast<void*>(from), start + size - from, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)size;
#endif
}

} // namespace vendrik
