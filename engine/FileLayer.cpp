#include "engine/FileLayer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrik {
namespace {

// A full disk pipe or a file-size limit must show up as a failed write, not end the program.
void IgnoreFaultSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}

// Takes an advisory lock over the whole file for as long as `fd` stays open. Returns false
// only when another holder refuses it; a file system without locks is used unlocked.
bool LockWholeFile(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno != EAGAIN && errno != EACCES;
    }
    return true;
}

void CloseQuietly(int fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace

InputFile::InputFile(NativeFile file, std::int64_t size, std::uint64_t device, std::uint64_t inode)
    : m_file(file), m_size(size), m_device(device), m_inode(inode)
{
}

InputFile::~InputFile()
{
    CloseQuietly(m_file);
}

std::unique_ptr<InputFile> InputFile::Open(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    // Non-blocking, so that a FIFO cannot hold the program up before it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !LockWholeFile(fd, F_RDLCK)) {
        CloseQuietly(fd);
        return nullptr;
    }
    return std::unique_ptr<InputFile>(new InputFile(fd, status.st_size, status.st_dev, status.st_ino));
}

ByteSource::ReadResult InputFile::Read(char* buffer, std::size_t capacity)
{
    const std::int64_t left = m_size - m_offset;
    if (left <= 0) {
        return {ReadStatus::End, 0};
    }
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(capacity)));
    for (;;) {
        const ssize_t got = ::pread(m_file, buffer, want, m_offset);
        if (got > 0) {
            m_offset += got;
            return {ReadStatus::Ok, static_cast<std::size_t>(got)};
        }
        if (got == 0) {
            return {ReadStatus::End, 0};
        }
        if (errno != EINTR) {
            return {ReadStatus::Failed, 0};
        }
    }
}

OutputFile::OutputFile(NativeFile file) : m_file(file) {}

OutputFile::~OutputFile()
{
    CloseQuietly(m_file);
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& name, const InputFile* input)
{
    IgnoreFaultSignals();
    if (name.empty()) {
        return nullptr;
    }
    // Opened without truncation: whatever is refused below is left byte for byte as it was.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status = {};
    const bool usable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        !(input != nullptr && static_cast<std::uint64_t>(status.st_dev) == input->m_device &&
                          static_cast<std::uint64_t>(status.st_ino) == input->m_inode) &&
                        LockWholeFile(fd, F_WRLCK) && ::ftruncate(fd, 0) == 0;
    if (!usable) {
        CloseQuietly(fd);
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

bool OutputFile::Write(std::string_view bytes)
{
    if (m_file < 0) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t put = ::write(m_file, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool OutputFile::Close()
{
    const int fd = m_file;
    m_file = -1;
    return fd < 0 || ::close(fd) == 0;
}

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    struct stat status = {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace vendrik
