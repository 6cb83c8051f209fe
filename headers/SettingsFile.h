#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vendrik {

// Reads the whole settings file at `path`, bytes as they are (no line-end or character
// conversion). Returns nullopt when there is no such file or a folder has that name: the caller
// then uses the defaults. Never blocks on a FIFO or a device.
// Throws Error("Cannot open file <path>") when something of that name is present but cannot be
// read: no read permission, a write lock held by another program, a FIFO, a device, a read
// error. Throws Error("Text exceeds memo capacity") when it holds more than `capacity` bytes.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::size_t capacity);

// Makes the settings file at `path` hold exactly `bytes`, nothing added, creating it when it is
// missing. The old file is replaced safely (a new file beside it, flushed, renamed over it), so
// a crash or a failure never leaves it short or empty; its permission bits are kept, and a
// symlink stays a symlink whose target is written. When the folder takes no new file but the
// file itself is writable, it is rewritten in place.
// Throws Error("Cannot create file <path>"), with the file untouched, when the file is read-only,
// locked by another program, a folder (or anything but a regular file), or cannot be created.
// Throws Error("Stream write error") when writing fails; the old file is then left whole (only
// an in-place rewrite can leave it partly written).
void WriteSettingsFile(const std::string& path, std::string_view bytes);

} // namespace vendrik
