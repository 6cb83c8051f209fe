#include "testsupport/TestSupport.h"

#include "engine/Error.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vendrik::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vendrik-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = std::filesystem::canonical(pattern);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Folders made read-only by a test must be opened up again before they can be emptied.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(m_path, ignored);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadBytes(const std::filesystem::path& path)
{
    // Opening a FIFO or a device to read it could block or never end.
    if (std::filesystem::exists(path) && !std::filesystem::is_regular_file(path)) {
        return "<not a file>";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

std::string OutcomeInChild(const ChildSetup& setup, const std::function<std::string()>& operation)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "<no pipe>";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "<no fork>";
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string outcome;
        if (setup.unprivileged && RunningAsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
             ::setuid(kUnprivilegedId) != 0)) {
            outcome = "<cannot drop privileges>";
        } else {
            ::umask(static_cast<mode_t>(setup.umask));
            if (setup.memoryLimit >= 0) {
                const rlimit limit{static_cast<rlim_t>(setup.memoryLimit),
                                   static_cast<rlim_t>(setup.memoryLimit)};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            if (setup.withoutProc &&
                (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::umount2("/proc", MNT_DETACH) != 0)) {
                outcome = "<cannot hide /proc>";
            }
            if (setup.fileSizeLimit >= 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                                   static_cast<rlim_t>(setup.fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            try {
                if (outcome.empty()) {
                    outcome = operation();
                }
            } catch (const Error& error) {
                outcome = error.what();
            } catch (const std::exception& error) {
                outcome = std::string("<other exception: ") + error.what() + ">";
            }
        }
        [[maybe_unused]] const ssize_t written =
            ::write(pipeFds[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string outcome;
    char buffer[256];
    ssize_t count;
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        outcome.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return "<child died>";
    }
    return outcome;
}

std::string NameOf(LockKind kind)
{
    return kind == LockKind::Record ? "Record" : "WholeFile";
}

WriteLockHolder::WriteLockHolder(const std::filesystem::path& path, LockKind kind)
    : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC))
{
    if (kind == LockKind::WholeFile) {
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        return;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    m_locked = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
}

WriteLockHolder::~WriteLockHolder()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ScopedMount::ScopedMount(const std::string& type, const std::string& source,
                         const std::filesystem::path& target, const std::string& options,
                         unsigned long flags)
    : m_target(target)
{
    if (::mount(source.c_str(), target.c_str(), type.c_str(), flags,
                options.empty() ? nullptr : options.c_str()) == 0) {
        m_mounted = true;
    } else {
        m_why = "cannot mount " + type + " here: " + std::strerror(errno);
    }
}

ScopedMount::~ScopedMount()
{
    if (m_mounted) {
        ::umount2(m_target.c_str(), MNT_DETACH);
    }
}

void RecordingSink::SetMaximum(std::int64_t maximum)
{
    calls.push_back("max " + std::to_string(maximum));
    if (failOnMaximum) {
        throw Error("refused");
    }
}

void RecordingSink::SetPosition(std::int64_t position)
{
    calls.push_back("pos " + std::to_string(position));
    if (onFirstPosition) {
        std::function<void()> once = std::move(onFirstPosition);
        onFirstPosition = nullptr;
        once();
    }
}

std::vector<std::int64_t> RecordingSink::Positions() const
{
    std::vector<std::int64_t> positions;
    for (const std::string& call : calls) {
        if (call.rfind("pos ", 0) == 0) {
            positions.push_back(std::stoll(call.substr(4)));
        }
    }
    return positions;
}

MemorySource::MemorySource(std::string bytes, std::size_t piece, std::int64_t failAt)
    : m_bytes(std::move(bytes)), m_piece(piece), m_failAt(failAt)
{
}

ByteSource::ReadResult MemorySource::Read(char* buffer, std::size_t capacity)
{
    std::size_t limit = m_bytes.size();
    if (m_failAt >= 0) {
        if (m_offset >= static_cast<std::size_t>(m_failAt)) {
            return {ReadStatus::Failed, 0};
        }
        limit = std::min(limit, static_cast<std::size_t>(m_failAt));
    }
    if (m_offset >= limit) {
        return {ReadStatus::End, 0};
    }
    const std::size_t count = std::min({capacity, m_piece, limit - m_offset});
    std::copy_n(m_bytes.data() + m_offset, count, buffer);
    m_offset += count;
    return {ReadStatus::Ok, count};
}

bool MemorySink::Write(std::string_view more)
{
    const std::size_t room = m_capacity - std::min(m_capacity, bytes.size());
    bytes.append(more.substr(0, room));
    return more.size() <= room;
}

} // namespace vendrik::test
