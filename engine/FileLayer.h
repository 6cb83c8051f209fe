#pragma once

#include "engine/ByteStream.h"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vendrik {

#ifdef _WIN32
using NativeFile = void*; // a HANDLE
#else
using NativeFile = int; // a file descriptor
#endif

// The only place that knows the operating system's file calls. It gives the rest of the
// program the promises the cleaner relies on: the input cannot be written by anyone while a
// run holds it, and an output that could harm the input, or that is not a plain file, is never
// touched.

// A regular file opened for reading and held with a shared read lock for its lifetime.
class InputFile final : public ByteSource {
public:
    // Opens the regular file at `path` (relative to the current directory) for reading.
    // Returns nullptr when it does not exist, is not a regular file (a folder, FIFO or device),
    // cannot be opened, or another process holds a write lock on it. Never blocks.
    static std::unique_ptr<InputFile> Open(const std::string& path);
    ~InputFile() override;

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::int64_t Size() const override { return m_size; }
    ReadResult Read(char* buffer, std::size_t capacity) override;

private:
    InputFile(NativeFile file, std::int64_t size, std::uint64_t device, std::uint64_t inode);

    friend class OutputFile;
    NativeFile m_file;
    std::int64_t m_size;
    std::int64_t m_offset = 0;
    std::uint64_t m_device;
    std::uint64_t m_inode;
};

// A regular file opened for writing from its start, held with an exclusive write lock.
class OutputFile final : public ByteSink {
public:
    // Opens `name` for writing, creating it (empty) when no file of that name exists.
    // Returns nullptr, with an existing file left byte for byte as it was, when the name is
    // empty, names a folder or anything but a regular file, names the same file as `input`
    // (if given) by any path or link, is locked by another process, or cannot be opened or
    // created. On success the file has been emptied.
    static std::unique_ptr<OutputFile> Open(const std::string& name, const InputFile* input);
    ~OutputFile() override;

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Retries short writes and interrupted calls; false on any other failure.
    bool Write(std::string_view bytes) override;
    bool Close() override;

private:
    explicit OutputFile(NativeFile file);

    NativeFile m_file;
};

// What makes a file itself, whatever name, link or spelling reaches it: the device and inode
// numbers, or on Windows the volume serial number and the file index.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;

    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file that `path` names (a symlink is followed); nullopt when nothing
// can be found there. Two names with equal identities name the same file.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

} // namespace vendrik
