#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vendrik {

// The operating-system side of the settings file: whole-file reads and safe whole-file
// replacement. It reports outcomes; the messages the user sees are chosen by the caller.

enum class SettingsReadStatus {
    Loaded,     // `bytes` holds the whole file
    Missing,    // no file of that name, or a folder of that name
    CannotOpen, // present but not a regular file, not readable, write-locked, or a read failed
    TooLarge,   // the file holds more than `capacity` bytes
};

struct SettingsReadResult {
    SettingsReadStatus status;
    std::string bytes; // empty unless status is Loaded
};

// Reads every byte of the regular file at `path` (a symlink is followed), with no conversion.
// Never blocks: a FIFO or a device is refused without being read. A file that another process
// holds with a write lock (OFD or POSIX record lock) counts as CannotOpen. At most
// `capacity` + 1 bytes are ever read.
SettingsReadResult LoadSettingsBytes(const std::string& path, std::size_t capacity);

enum class SettingsWriteStatus {
    Saved,        // the file holds exactly the bytes given
    CannotCreate, // nothing was written; an existing file is untouched
    WriteFailed,  // a write or flush failed; see StoreSettingsBytes for what is left
};

// Makes the file at `path` hold exactly `bytes`. A symlink stays a symlink: its final target is
// written. The bytes go to a new file in the same folder, which is flushed to disk and renamed
// over the old one, and the folder is then flushed, so a crash leaves either the old file or the
// new one. The replacement keeps the old file's permission bits (and its owner where allowed); a
// new file gets the usual 0666 less the umask.
// CannotCreate when the target is a folder or anything but a regular file, is not writable, is
// write-locked or read-locked by another process, or when the folder refuses the new file and
// no writable file exists there. When the folder refuses the new file (or the rename) but the
// file itself is writable, the file is rewritten in place instead.
// WriteFailed on a write or flush error: the old file is left whole and no temporary file stays
// behind, except in the in-place case, where the file may be left partly rewritten.
SettingsWriteStatus StoreSettingsBytes(const std::string& path, std::string_view bytes);

} // namespace vendrik
