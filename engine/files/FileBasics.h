#pragma once

#include <compare>
#include <cstdint>

namespace vendrik {

// Words that the file layer and the system primitives below it both use.

enum class LockMode { Shared, Exclusive };

// What makes a file itself, whatever name, link or spelling reaches it on one file system: the
// system's device and file numbers (on Windows, the volume serial number and the file index).
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;

    auto operator<=>(const FileIdentity&) const = default;
};

} // namespace vendrik
