#pragma once

#include <string>

namespace vendrik {

// Who may reach a file, kept when the file is replaced: the POSIX file layer's rules for the
// symlinks that lead to an output and for the access that its new version gets. Not on Windows.

// Whether a symlink in a sticky, world-writable folder (such as /tmp) is followed only for its
// owner and the folder's owner, as Linux does where fs.protected_symlinks is on.
enum class LinkProtection {
    AsTheSystem, // as the system is set; where its setting cannot be read, on
    On,
    Off,
};

// True when the system follows symlinks in sticky, world-writable folders only for their owners
// (/proc/sys/fs/protected_symlinks is 1), or when that cannot be read.
bool SystemProtectsLinks();

// Whether the kernel, resolving `name` itself, would let this process reach `resolvedTarget`:
// the file that following `name`'s symlinks by their text led to (a file that exists and is no
// symlink, or the path a dangling link points at). `name` is opened as a path, so that the
// kernel's own rules apply on the way. Each hop is also checked here against the rule above,
// with the process's file-system user id as the follower, where `protection` is On, and as the
// system is set for a dangling link (which the kernel may not follow to its end) or wherever
// the system's setting cannot be read. Returns 0 when the link may be followed (and when `name` is no link), EACCES
// when a hop is a link that the rule keeps this process from following, EAGAIN when `name` now
// leads to another file than `resolvedTarget` (a link changed in between), or the error number
// of another failure.
int CheckLinksAsKernel(const std::string& name, const std::string& resolvedTarget,
                       LinkProtection protection = LinkProtection::AsTheSystem);

// Gives the new version `newFd` of a file exactly the access that the old one `oldFd` has beyond
// its owner and mode: the old access control list (replacing whatever a folder's default list
// gave the new file) and the old extended attributes. Call after the owner and the mode were
// carried (fchown, then fchmod). The ACL list itself is carried by the list, not as an attribute.
// Returns 0, or the error number with `reason` saying what could not be carried: then the new
// file may give more users access than the old one did, and the caller must not put it in place
// of the old one. A file system without access lists or attributes has nothing to carry; a
// security.* or trusted.* attribute that this process may not set is left to the system, which
// labels new files by its own policy. A FUSE mirror that shows no attributes at all is refused:
// through it, a file with a list looks the same as one without.
int CarryAccess(int oldFd, int newFd, std::string& reason);

} // namespace vendrik
