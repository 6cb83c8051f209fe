// Who may reach a file on POSIX systems: symlinks followed only where the kernel would follow
// them, and replaced files that keep their access control lists and extended attributes.

#include "engine/files/FileLayerPosixAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vendrik {
namespace {

constexpr int kMaxLinkHops = 40; // as many as the kernel follows

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The user id that the kernel checks file access against: the effective one, unless the
// process set another for the file system alone.
uid_t FileSystemUserId()
{
    // Asking to change it to an id that cannot be valid changes nothing and tells the current.
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

// The kernel's rule for a symlink in a sticky, world-writable folder: it is followed only by
// its owner, or when it belongs to the folder's owner. Elsewhere anyone follows it.
bool MayFollow(const struct stat& link, const struct stat& folder, uid_t follower)
{
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == follower || link.st_uid == folder.st_uid;
}

// Follows `name`'s symlinks hop by hop as ResolveLinks() does, and checks each against
// MayFollow(). Returns 0, EACCES, or the error number of a failure.
int CheckEachHop(const std::string& name)
{
    const uid_t follower = FileSystemUserId();
    std::string hop = name;
    for (int count = 0; count < kMaxLinkHops; ++count) {
        struct stat link {};
        if (::lstat(hop.c_str(), &link) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(link.st_mode)) {
            return 0;
        }
        struct stat folder {};
        if (::stat(FolderOf(hop).c_str(), &folder) != 0) {
            return errno;
        }
        if (!MayFollow(link, folder, follower)) {
            return EACCES;
        }
        std::string text(static_cast<std::size_t>(std::max<off_t>(link.st_size, 255)) + 1, '\0');
        const ssize_t length = ::readlink(hop.c_str(), text.data(), text.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) >= text.size()) {
            return ENAMETOOLONG;
        }
        text.resize(static_cast<std::size_t>(length));
        hop = text.front() == '/' ? text : FolderOf(hop) + "/" + text;
    }
    return ELOOP;
}

bool IsUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Reads what `get` fills in, however long it is: `get(nullptr, 0)` tells the size, and a
// value that grew in between is read again. Returns 0 or the error number.
template <typename Get>
int ReadSized(std::string& bytes, Get get)
{
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            return errno;
        }
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
}

// Attributes that label files for the system's own security policies, which may refuse to
// let this process set them on a new file and label it their own way.
bool IsSystemLabel(std::string_view name)
{
    return name.starts_with("security.") || name.starts_with("trusted.");
}

std::string CannotKeep(const std::string& what, int error)
{
    return "cannot keep its " + what + ": " + std::strerror(error);
}

// Whether `fd` is on a FUSE mount that shows no extended attributes at all. Such a mirror of
// another file system may hide the access lists that the file has there, and shows one without
// a list the same as one with a list.
bool OnAMirrorHidingAttributes(int fd)
{
    constexpr unsigned long kFuse = 0x65735546; // linux/magic.h
    struct statfs system {};
    return ::fstatfs(fd, &system) == 0 && static_cast<unsigned long>(system.f_type) == kFuse &&
           ::flistxattr(fd, nullptr, 0) < 0 && IsUnsupported(errno);
}

// Gives `newFd` the access control list of `oldFd`. Returns 0 or the error number.
int CarryAccessList(int oldFd, int newFd)
{
    acl_t list = ::acl_get_fd(oldFd);
    if (list == nullptr) {
        return IsUnsupported(errno) ? 0 : errno;
    }
    // Set even when it says no more than the mode: that removes what a folder's default list
    // gave the new file.
    int error = ::acl_set_fd(newFd, list) == 0 ? 0 : errno;
    // A list that says no more than the mode is kept by the mode where lists cannot be set.
    if (IsUnsupported(error) && ::acl_equiv_mode(list, nullptr) == 0) {
        error = 0;
    }
    ::acl_free(list);
    return error;
}

// Whether the system protects links in shared folders; nullopt where its setting cannot be read.
std::optional<bool> LinkSetting()
{
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int value = 0;
    if (!(setting >> value)) {
        return std::nullopt;
    }
    return value != 0;
}

} // namespace

bool SystemProtectsLinks()
{
    return LinkSetting().value_or(true);
}

int CheckLinksAsKernel(const std::string& name, const std::string& resolvedTarget,
                       LinkProtection protection)
{
    // Opened as a path, nothing is read, written or started (a FIFO does not block), but the
    // kernel follows the links with its own rules, refusing as it would refuse any program.
    const int fd = ::open(name.c_str(), O_PATH | O_CLOEXEC);
    bool dangling = false;
    if (fd >= 0) {
        struct stat reached {};
        const int error = ::fstat(fd, &reached) == 0 ? 0 : errno;
        ::close(fd);
        if (error != 0) {
            return error;
        }
        struct stat resolved {};
        if (::lstat(resolvedTarget.c_str(), &resolved) != 0 ||
            resolved.st_dev != reached.st_dev || resolved.st_ino != reached.st_ino) {
            return EAGAIN;
        }
    } else if (errno == ENOENT) {
        // The kernel follows a dangling link as far as it leads, but where it found nothing at
        // the end it may not say whether it would have followed every hop.
        dangling = true;
    } else {
        return errno;
    }
    // Where the system's setting cannot be read, the kernel's answer cannot be told from one
    // without the rule, which is then checked here as well.
    bool byRule = protection == LinkProtection::On;
    if (protection == LinkProtection::AsTheSystem) {
        const std::optional<bool> setting = LinkSetting();
        byRule = !setting || (*setting && dangling);
    }
    return byRule ? CheckEachHop(name) : 0;
}

int CarryAccess(int oldFd, int newFd, std::string& reason)
{
    if (OnAMirrorHidingAttributes(oldFd)) {
        reason = "cannot tell who may read it: the mount it is on does not show access control "
                 "lists";
        return EOPNOTSUPP;
    }
    if (const int error = CarryAccessList(oldFd, newFd)) {
        reason = CannotKeep("access control list", error);
        return error;
    }
    std::string names;
    if (const int error = ReadSized(names, [&](char* buffer, std::size_t size) {
            return ::flistxattr(oldFd, buffer, size);
        })) {
        if (IsUnsupported(error)) {
            return 0;
        }
        reason = CannotKeep("extended attributes", error);
        return error;
    }
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find('\0', start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        // The access control lists are carried above, as lists.
        if (name.empty() || name.starts_with("system.posix_acl_")) {
            continue;
        }
        std::string value;
        int error = ReadSized(value, [&](char* buffer, std::size_t size) {
            return ::fgetxattr(oldFd, name.c_str(), buffer, size);
        });
        if (error == ENODATA) {
            continue; // removed since the listing
        }
        if (error == 0 &&
            ::fsetxattr(newFd, name.c_str(), value.data(), value.size(), 0) != 0) {
            error = errno;
        }
        if (error == 0 ||
            (IsSystemLabel(name) && (error == EPERM || error == EACCES || IsUnsupported(error)))) {
            continue;
        }
        reason = CannotKeep("extended attribute " + name, error);
        return error;
    }
    return 0;
}

} // namespace vendrik
