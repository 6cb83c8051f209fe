#include "engine/SettingsStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace vendrik {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxLinkHops = 40;
constexpr int kMaxTempAttempts = 100;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a close can report a late write error).
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    void Reset()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    int m_fd;
};

int OpenNoInterrupt(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Takes a lock on the whole file without waiting. Only a conflicting lock of someone else makes
// it fail: a file system without lock support is not a reason to refuse the file.
bool TryLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    return errno != EAGAIN && errno != EACCES;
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

// Follows symlinks in the last component, so that the file, not the link, gets replaced.
// A dangling link resolves to the path it points at, which is then created.
bool ResolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
    return false;
}

bool WriteAllAt(int fd, std::string_view bytes, bool positioned)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        const ssize_t count = positioned ? ::pwrite(fd, from, left, static_cast<off_t>(done))
                                         : ::write(fd, from, left);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// A new, empty file beside `target`, created with 0666 so that the umask applies as it would to
// a plain create. Invalid when the folder refuses it.
Fd CreateTempBeside(const std::string& target, std::string& tempPath)
{
    const std::string stem = FolderOf(target) + "/." + BaseNameOf(target) + "." +
                             std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        tempPath = stem + std::to_string(attempt) + ".tmp";
        Fd fd(OpenNoInterrupt(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                              0666));
        if (fd.Valid() || errno != EEXIST) {
            return fd;
        }
    }
    return Fd();
}

void SyncFolder(const std::string& folder)
{
    // Best effort: some file systems cannot sync a folder, and the rename has happened anyway.
    Fd fd(OpenNoInterrupt(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) {
        ::fsync(fd.Get());
    }
}

enum class ReplaceOutcome { Replaced, Refused, WriteFailed };

// Writes `bytes` to a new file beside `target` and renames it over `target`. Refused, with
// nothing left behind, when the folder will not take the new file, the old file's owner cannot
// be kept, or the rename is refused; the caller may then write in place.
ReplaceOutcome ReplaceThroughTemp(const std::string& target, const struct stat* old,
                                  std::string_view bytes)
{
    std::string tempPath;
    Fd temp = CreateTempBeside(target, tempPath);
    if (!temp.Valid()) {
        return ReplaceOutcome::Refused;
    }
    auto discard = [&](ReplaceOutcome outcome) {
        temp.Close();
        ::unlink(tempPath.c_str());
        return outcome;
    };
    if (old) {
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(temp.Get(), old->st_uid, old->st_gid) != 0) {
            return discard(ReplaceOutcome::Refused);
        }
        // After the chown, which may clear set-id bits.
        ::fchmod(temp.Get(), old->st_mode & 07777);
    }
    if (!WriteAllAt(temp.Get(), bytes, false) || ::fsync(temp.Get()) != 0) {
        return discard(ReplaceOutcome::WriteFailed);
    }
    if (!temp.Close()) {
        ::unlink(tempPath.c_str());
        return ReplaceOutcome::WriteFailed;
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return ReplaceOutcome::Refused;
    }
    SyncFolder(FolderOf(target));
    return ReplaceOutcome::Replaced;
}

} // namespace

SettingsReadResult LoadSettingsBytes(const std::string& path, std::size_t capacity)
{
    // Looked at before opening, so that a FIFO or a device is never opened at all.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {SettingsReadStatus::Missing, {}};
        }
        return {SettingsReadStatus::CannotOpen, {}};
    }
    if (S_ISDIR(info.st_mode)) {
        return {SettingsReadStatus::Missing, {}};
    }
    if (!S_ISREG(info.st_mode)) {
        return {SettingsReadStatus::CannotOpen, {}};
    }

    Fd fd(OpenNoInterrupt(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        return {errno == ENOENT ? SettingsReadStatus::Missing : SettingsReadStatus::CannotOpen, {}};
    }
    // The name may have been swapped for something else between the look and the open.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {SettingsReadStatus::CannotOpen, {}};
    }
    if (!TryLock(fd.Get(), F_RDLCK)) {
        return {SettingsReadStatus::CannotOpen, {}};
    }
    if (static_cast<std::uintmax_t>(info.st_size) > capacity) {
        return {SettingsReadStatus::TooLarge, {}};
    }

    // The size is only a hint: the file may grow while it is read, so the cap is enforced here.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t total = 0;
    for (;;) {
        const std::size_t chunk = std::min(kReadChunk, capacity + 1 - total);
        bytes.resize(total + chunk);
        const ssize_t count = ::read(fd.Get(), bytes.data() + total, chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return {SettingsReadStatus::CannotOpen, {}};
        }
        total += static_cast<std::size_t>(count);
        if (total > capacity) {
            return {SettingsReadStatus::TooLarge, {}};
        }
        if (count == 0) {
            break;
        }
    }
    bytes.resize(total);
    return {SettingsReadStatus::Loaded, std::move(bytes)};
}

SettingsWriteStatus StoreSettingsBytes(const std::string& path, std::string_view bytes)
{
    std::string target;
    if (!ResolveLinks(path, target)) {
        return SettingsWriteStatus::CannotCreate;
    }

    struct stat old {};
    bool exists = false;
    if (::lstat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            return SettingsWriteStatus::CannotCreate;
        }
        exists = true;
    } else if (errno != ENOENT) {
        return SettingsWriteStatus::CannotCreate;
    }

    // An existing file must be writable and free of other programs' locks even though it is
    // replaced by a rename: a read-only or locked file is the user's "do not touch".
    Fd current;
    if (exists) {
        current = Fd(OpenNoInterrupt(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!current.Valid() || ::fstat(current.Get(), &old) != 0 || !S_ISREG(old.st_mode) ||
            !TryLock(current.Get(), F_WRLCK)) {
            return SettingsWriteStatus::CannotCreate;
        }
    }

    switch (ReplaceThroughTemp(target, exists ? &old : nullptr, bytes)) {
    case ReplaceOutcome::Replaced:
        return SettingsWriteStatus::Saved;
    case ReplaceOutcome::WriteFailed:
        return SettingsWriteStatus::WriteFailed;
    case ReplaceOutcome::Refused:
        break;
    }
    if (!exists) {
        return SettingsWriteStatus::CannotCreate;
    }

    // The folder takes no new file (or the owner could not be kept), but the file is writable:
    // rewrite it in place. Writing before truncating means the file is never empty on the way.
    if (!WriteAllAt(current.Get(), bytes, true) ||
        ::ftruncate(current.Get(), static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(current.Get()) != 0 || !current.Close()) {
        return SettingsWriteStatus::WriteFailed;
    }
    return SettingsWriteStatus::Saved;
}

} // namespace vendrik
