#pragma once

#include "engine/base/ByteStream.h"
#include "engine/run/ProgressSink.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vendrik::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path of `name` inside the directory, as a UTF-8 string.
    std::string operator/(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path` exactly, replacing what was there.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The whole file; "<not a file>" for anything but a regular file, "<missing>" when unreadable.
std::string ReadBytes(const std::filesystem::path& path);
// The names in `folder`, hidden ones included.
std::set<std::string> NamesIn(const std::filesystem::path& folder);

// The user id that permission cases run as when the tests run as root, which ignores
// permission bits.
inline constexpr unsigned kUnprivilegedId = 65534;
// Always false on Windows.
bool RunningAsRoot();

// The system's own words for an error, as the file layer puts them in its messages: strerror's
// for `posixError` on Unix, FormatMessage's in the user's language, without its full stop, for
// `windowsError` on Windows.
std::string SystemText(int posixError, unsigned long windowsError);

// True in a build with the address or the thread sanitizer. Their shadow memory takes far more
// address space than a child limited by ChildSetup::memoryLimit is left: such a child fails in
// the sanitizer, before the code under test runs out of memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VENDRIK_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VENDRIK_SHADOW_MEMORY 1
#endif
#endif
#ifdef VENDRIK_SHADOW_MEMORY
inline constexpr bool kShadowMemory = true;
#else
inline constexpr bool kShadowMemory = false;
#endif

struct ChildSetup {
    bool unprivileged = false;    // drop to kUnprivilegedId when running as root
    long long fileSizeLimit = -1; // >= 0: writes past this many bytes fail (RLIMIT_FSIZE)
    int umask = 022;
    long long memoryLimit = -1;   // >= 0: the child's address space in bytes (RLIMIT_AS)
    bool withoutProc = false;     // run where /proc is not mounted, as on some systems
};

// Runs `operation` in a child process set up as asked, so that lowered rights and limits do not
// touch the test process. Returns what `operation` returned, the message of the vendrik::Error it
// threw, or a note in angle brackets saying what else happened. Windows has no fork: there it
// runs in this process, ignores the umask, and gives "<not on Windows>" for a setup that asks
// for another user or a size limit.
std::string OutcomeInChild(const ChildSetup& setup, const std::function<std::string()>& operation);

struct ProgramOutcome {
    int status = -1; // the exit status; -1 when the program could not start or did not exit
    std::string out;
    std::string err;
};

// Runs `program` with `args` in the folder `folder`, and waits for it to end; standard output
// and standard error are caught whole, standard input is empty.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& folder);

// How another program locks a file: a record lock (fcntl, open-file-description kind) or a
// whole-file lock (flock). On Windows both are a handle that lets others only read.
enum class LockKind { Record, WholeFile };
// The kind's name in test names: "Record", "WholeFile".
std::string NameOf(LockKind kind);

// Holds an exclusive lock of `kind` on `path`, as another program would, until destroyed.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& path, LockKind kind = LockKind::Record);
    ~WriteLockHolder();
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    bool Locked() const { return m_locked; }

private:
    std::intptr_t m_file; // a descriptor, or a HANDLE
    bool m_locked = false;
};

// A file system mounted at `target` for as long as the object lives (the tests run as root).
// Mounted() is false, with Why() saying why, where mounting is not possible here.
class ScopedMount {
public:
    ScopedMount(const std::string& type, const std::string& source,
                const std::filesystem::path& target, const std::string& options,
                unsigned long flags = 0);
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }

private:
    std::filesystem::path m_target;
    bool m_mounted = false;
    std::string m_why;
};

// A FUSE mirror of a folder (bindfs), which other users may use too, for as long as the object
// lives; `options` are bindfs's own. Mounted() is false, with Why() saying why, where it cannot
// be mounted here.
class BindfsMirror {
public:
    BindfsMirror(const std::filesystem::path& source, const std::filesystem::path& mirror,
                 const std::string& options = "");
    ~BindfsMirror();
    BindfsMirror(const BindfsMirror&) = delete;
    BindfsMirror& operator=(const BindfsMirror&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }

private:
    std::filesystem::path m_mirror;
    bool m_mounted = false;
    std::string m_why;
};

// Records every call a run makes, in order, as "show", "max 3", "pos 1", "close".
class RecordingSink : public ProgressSink {
public:
    void Show() override { calls.push_back("show"); }
    void Close() override { calls.push_back("close"); }
    void SetMaximum(std::int64_t maximum) override;
    void SetPosition(std::int64_t position) override;

    // The positions reported, in order.
    std::vector<std::int64_t> Positions() const;

    std::vector<std::string> calls;
    bool failOnMaximum = false; // SetMaximum throws a vendrik::Error("refused")
    std::function<void()> onFirstPosition; // called once, when the first position comes
};

// An input held in memory, handed out at most `piece` bytes per read; reads fail once
// `failAt` bytes have been delivered, when set.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes, std::size_t piece = 1 << 20,
                          std::int64_t failAt = -1);
    std::int64_t Size() const override { return static_cast<std::int64_t>(m_bytes.size()); }
    ReadResult Read(char* buffer, std::size_t capacity) override;

private:
    std::string m_bytes;
    std::size_t m_piece;
    std::int64_t m_failAt;
    std::size_t m_offset = 0;
};

// An output held in memory that refuses to grow past `capacity` bytes, as a full disk does.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::size_t capacity = SIZE_MAX) : m_capacity(capacity) {}
    bool Write(std::string_view bytes) override;
    bool Close() override { return true; }

    std::string bytes;

private:
    std::size_t m_capacity;
};

// A MemorySource whose read number `throwingRead` (1 for the first) throws std::bad_alloc, as a
// read does whose buffer cannot grow; the reads before it deliver bytes as MemorySource does.
class ThrowingSource : public MemorySource {
public:
    ThrowingSource(std::string bytes, int throwingRead, std::size_t piece = 1 << 20)
        : MemorySource(std::move(bytes), piece), m_throwingRead(throwingRead)
    {
    }
    ReadResult Read(char* buffer, std::size_t capacity) override;

private:
    int m_throwingRead;
    int m_reads = 0;
};

// A MemorySink whose write number `throwingWrite` (1 for the first) throws std::bad_alloc.
class ThrowingSink : public MemorySink {
public:
    explicit ThrowingSink(int throwingWrite) : m_throwingWrite(throwingWrite) {}
    bool Write(std::string_view bytes) override;

private:
    int m_throwingWrite;
    int m_writes = 0;
};

} // namespace vendrik::test
