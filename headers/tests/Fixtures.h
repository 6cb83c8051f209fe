#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vendrik::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path` exactly, replacing what was there.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The whole content of `path`; "<missing>" when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

// The user id that permission cases run as when the tests run as root.
inline constexpr unsigned kUnprivilegedId = 65534;
bool RunningAsRoot();

struct ChildSetup {
    bool unprivileged = false;       // drop to kUnprivilegedId when running as root
    long long fileSizeLimit = -1;    // >= 0: writes past this many bytes fail (RLIMIT_FSIZE)
    int umask = 022;
};

// Runs `operation` in a child process set up as asked, so that lowered rights and limits do not
// touch the test process. Returns what `operation` returned, the message of the vendrik::Error it
// threw, or a note in angle brackets saying what else happened.
std::string OutcomeInChild(const ChildSetup& setup, const std::function<std::string()>& operation);

// Holds an open-file-description write lock on `path`, as another program would, until destroyed.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& path);
    ~WriteLockHolder();
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    bool Locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

} // namespace vendrik::testing
