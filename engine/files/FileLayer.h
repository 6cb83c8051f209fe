#pragma once

#include "engine/base/ByteStream.h"
#include "engine/base/Error.h"
#include "engine/files/FileBasics.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vendrik {

// The only code that calls the operating system about files. Everything above it is portable.
// Every decision below is made once, in FileLayer.cpp, over the small set of system primitives
// in FileSystem.h; each system implements those (FileLayerPosix.cpp, FileLayerWindows.cpp),
// along with FileHandle, the locks and the standard streams.
//
// The promises it keeps:
// - an input is held open for the whole run, and nobody may write it meanwhile;
// - an output, or a settings file, is written as a new file beside the old one and put in its
//   place only once it is complete, flushed and closed, so that a failed or killed run leaves
//   the old file exactly as it was; only the folder's flush comes after, and its failure is a
//   warning (OutputFile::SyncWarning()), not a failure. A temporary file that a killed run left
//   stays no longer than the same user's next write into that folder;
// - a file that is not a plain file, has no write permission (even for an administrator), is
//   locked by another program, or is the input itself under another name is never written;
// - where the folder takes no new file, the old file is rewritten in place, but never when its
//   bytes equal the input's or cannot be compared with them: it may be the input reached
//   through another mount, where identities differ, locks do not meet and sizes and times may
//   come from a cache;
// - a replaced file's new version is never open to more users than the old one: it takes the
//   old one's owner, mode, access list and extended attributes, or the output is refused; and
//   an output is reached through a symlink only where the system itself would follow it;
// - the clean-up of temporary files removes only those of this program's and this user's own
//   name pattern, owned by this user, and not in use by a run.
//
// Every failure is a vendrik::Error of the kind that says what went wrong, naming the file as
// the caller named it, with the system's reason.

class FileSystem;

// The system's open-file object (a descriptor or a handle), closed when its owner goes.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// The value of a NativeFile that is no open file (-1; on Windows INVALID_HANDLE_VALUE).
inline NativeFile NoNativeFile()
{
#ifdef _WIN32
    return reinterpret_cast<NativeFile>(static_cast<std::intptr_t>(-1));
#else
    return -1;
#endif
}

class FileHandle {
public:
    FileHandle();
    explicit FileHandle(NativeFile native);
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const;
    NativeFile Native() const { return m_native; }
    // Closes now. Returns false when the system reports a failure (a late write error).
    bool Close();

private:
    NativeFile m_native;
};

// Takes `mode` over the whole of the open `file` for as long as it stays open, in every kind of
// lock that other programs use, so that they see it whichever they ask for. Never waits.
// Returns false only when another holder's lock conflicts; a file system without locks is used
// unlocked.
bool LockWholeFile(const FileHandle& file, LockMode mode);

// The identity of the file that `path` names (a symlink is followed); nullopt when nothing
// can be found there. Two names with equal identities name the same file.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

// The file that an output named `name` replaces: every link of its last part followed, a
// dangling one to the path it leads to, as OutputFile::Create() follows them. `name` itself
// where a link may not be followed or cannot be read.
std::string OutputTarget(const std::string& name);

// A regular file opened for reading and held with a shared lock for its lifetime.
class InputFile final : public ByteSource {
public:
    // Opens the regular file at `path` (relative to the current directory) for reading. Never
    // blocks. Throws Error(CannotOpen, path, reason) when it does not exist, is not a regular
    // file (a folder, FIFO or device), cannot be opened, or another program holds a lock that
    // keeps readers out or is writing it under a lock.
    static std::unique_ptr<InputFile> Open(const std::string& path);
    // The same over the primitives of `system`, which must outlive the file.
    static std::unique_ptr<InputFile> Open(const std::string& path, FileSystem& system);
    ~InputFile() override;

    std::int64_t Size() const override { return m_size; }
    // Reads on from where the last read ended. Reading ends at the size the file had when it was
    // opened; a file that ends before that counts as a failure (see ReadError()).
    ReadResult Read(char* buffer, std::size_t capacity) override;

    // Why the last Read() failed: Error(ReadFailed, path, reason), or Error(InputChanged, path)
    // when the file came to an end before its size at opening.
    Error ReadError() const;
    // Throws Error(InputChanged, path) when the file's size or its change time differ from
    // those it had when it was opened: another program wrote it during the run.
    void CheckUnchanged() const;
    const FileIdentity& Identity() const { return m_identity; }
    const std::string& Path() const { return m_path; }

private:
    friend class OutputFile;
    struct State;
    explicit InputFile(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
    std::string m_path;
    std::int64_t m_size;
    FileIdentity m_identity;
};

// A new version of a file, written beside the old one and put in its place by Commit().
class OutputFile final : public ByteSink {
public:
    // Prepares to replace the file `name` names (relative to the current directory), creating
    // it when there is none. A symlink stays a symlink: the file it leads to is replaced, where
    // the system would follow it for this process. The new version gets the old file's
    // permission bits (and owner, where that may be kept) and, where the system has them, its
    // access control list and extended attributes; a new file gets 0666 less the umask (and a
    // folder's default access list).
    // When the folder takes no new file (or the owner cannot be kept) but the old file is
    // writable, the old file is rewritten in place instead; a failure then leaves it partly
    // rewritten.
    // Throws Error(CannotCreate, name, reason), with nothing touched, when `name` is empty,
    // names a folder or anything but a regular file, a file without write permission, a file
    // locked by another program, the same file as `input` (if given) by any path or link, a
    // file to be rewritten in place whose bytes equal those of `input` or cannot be compared
    // with them, is reached through a link that the system would not follow, whose access cannot
    // be given to the new version, or cannot be created.
    static std::unique_ptr<OutputFile> Create(const std::string& name, const InputFile* input);
    // The same over the primitives of `system`, which must outlive the file.
    static std::unique_ptr<OutputFile> Create(const std::string& name, const InputFile* input,
                                              FileSystem& system);
    // Without Commit(), the new version is thrown away and the old file stays as it was.
    ~OutputFile() override;

    // Appends `bytes`. False on a failure, whose reason WriteFailure() keeps; nothing more is
    // written after one.
    bool Write(std::string_view bytes) override;
    // Makes what was written durable. False on a failure, as for Write().
    bool Close() override;
    // Puts the new version in the place of the old file, durably. Throws
    // Error(WriteFailed, name, reason) when a write failed or anything before putting it in
    // place fails (closing it included); the old file then stays as it was. Once it is in
    // place the run has succeeded: a failure to flush the folder only sets SyncWarning().
    // Without `flushFolder`, the caller flushes the folder itself (FlushFolder()), once for
    // many files put in place in it.
    void Commit(bool flushFolder = true);
    // Before the Commit() of many files, once all are written: has the system write out every
    // file of the file system the new version is on, and returns true when it did. Commit()
    // then only checks that the new version's bytes got to the disk, and so does that of every
    // other file on that file system told FlushedWithFileSystem() (as FileSystemId() tells);
    // the promises stay as they were. False where the system cannot, or a write failed.
    bool FlushFileSystem();
    // Once all is written, long before the Commit() of many files: has the system start
    // writing the new version out, so that the flush of them all finds it on its way.
    void StartWritingOut();
    void FlushedWithFileSystem();
    // The file system the new version is on, where the system tells.
    std::optional<std::uint64_t> FileSystemId() const;
    // After Commit(false): flushes the folder the new version was put in, setting
    // SyncWarning() on a failure.
    void FlushFolder();
    // The folder the new version goes into.
    std::string Folder() const;
    // The system's reason for the first failed write; empty while none failed.
    const std::string& WriteFailure() const { return m_failure; }
    // Why the folder could not be flushed after the new version was put in place (a crash may
    // then bring the old one back); empty when it was, or when nothing was flushed.
    const std::string& SyncWarning() const { return m_syncWarning; }

private:
    struct State;
    explicit OutputFile(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
    std::string m_failure;
    std::string m_syncWarning;
};

// The process's standard input as the input of a run: a file, a pipe or a terminal, read to
// its end as it comes. Its size is not known (Size() is ByteSource::kUnknownSize), so none of
// InputFile's promises hold: nothing keeps another program from writing it meanwhile.
class StandardInput final : public ByteSource {
public:
    // `name` is how the caller calls standard input, for its errors.
    explicit StandardInput(std::string name);
    ~StandardInput() override;

    std::int64_t Size() const override { return kUnknownSize; }
    // Reads on, waiting for bytes as a pipe or terminal does; End when its writer has closed it.
    ReadResult Read(char* buffer, std::size_t capacity) override;

    // Why the last Read() failed: Error(ReadFailed, name, reason).
    Error ReadError() const;
    // How many bytes were read so far.
    std::int64_t BytesRead() const { return m_bytesRead; }

private:
    std::string m_name;
    std::int64_t m_bytesRead = 0;
    std::string m_failure;
};

// The process's standard output as the output of a run. The bytes go out as they are written:
// none of OutputFile's promises hold, and a failed run may have written part of its output.
// A reader that has gone (a closed pipe) is a failed write, not the end of the program.
class StandardOutput final : public ByteSink {
public:
    StandardOutput();
    ~StandardOutput() override;

    // Writes all of `bytes`, waiting while a pipe is full. False on a failure, whose reason
    // WriteFailure() keeps; nothing more is written after one.
    bool Write(std::string_view bytes) override;
    // Leaves standard output open for whatever the process writes next; false after a failure.
    bool Close() override;
    // The system's reason for the first failed write; empty while none failed.
    const std::string& WriteFailure() const { return m_failure; }

private:
    std::string m_failure;
};

// Makes the file at `path` hold exactly `bytes`, with everything OutputFile promises.
// Throws Error(CannotCreate, path, reason) or Error(WriteFailed, path, reason), as OutputFile
// does. Returns OutputFile::SyncWarning(): empty unless the folder could not be flushed.
std::string ReplaceWholeFile(const std::string& path, std::string_view bytes);
std::string ReplaceWholeFile(const std::string& path, std::string_view bytes, FileSystem& system);

enum class PipeUse { Refuse, ReadToTheEnd };

// Reads every byte of the file at `path` (a symlink is followed), with no conversion. Never
// blocks on a device; a FIFO or pipe is refused, or with PipeUse::ReadToTheEnd read until its
// writer closes it. At most `capacity` + 1 bytes are ever read.
// Returns nullopt when there is no file of that name, or a folder has that name.
// Throws Error(CannotOpen, path, reason) when something of that name cannot be read (no read
// permission, a lock that keeps readers out, a device, a read error), and
// Error(TooLarge, path) when it holds more than `capacity` bytes.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t capacity,
                                         PipeUse pipes = PipeUse::Refuse);
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t capacity,
                                         PipeUse pipes, FileSystem& system);

// Reads standard input to its end, as ReadWholeFile() reads a file, whatever it is (a file, a
// pipe, a terminal). Throws Error(CannotOpen, name, reason) or Error(TooLarge, name), where
// `name` is how the caller calls standard input.
std::string ReadWholeStandardInput(std::size_t capacity, const std::string& name);

// Opens the null device (/dev/null, NUL) in the place of each standard stream that is closed.
// A program started with one closed would otherwise give its number (Unix's lowest free
// descriptor) to the next file it opens, and write its warnings into an output, or read an old
// output as its input. The device is opened the other way round (standard input for writing,
// the others for reading), so that the stream still fails as a closed one does: a read of
// standard input, or a write of a report or a message, fails with the system's reason, and "-"
// for a closed standard input is no empty input. Called first thing by each program.
void OpenClosedStandardStreams();

#ifndef _WIN32
// The real user id of the process: the user who started it, whatever its environment says.
std::uint32_t RealUserId();

// Whether `path` names a folder that only the process's real user may enter: no symlink, owned
// by that user, with the permission bits 0700 and no others. With `create`, a folder that is not
// there is made so first. False when `path` is anything else or cannot be looked at; a folder
// that is there is never changed.
bool IsPrivateFolder(const std::string& path, bool create);

// The folder for this user's sockets, found the same way whatever the environment holds (a
// program started from a desktop, a terminal, cron or sudo finds the same one): the runtime
// folder the system made for the user at login, /run/user/UID, where it is private to the user;
// otherwise /tmp/vendrik-UID, made when it is not there. Nothing when neither is private.
std::optional<std::string> UserSocketFolder();
#endif

} // namespace vendrik
