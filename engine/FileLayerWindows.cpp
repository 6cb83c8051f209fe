#include "engine/FileLayer.h"

#include "engine/PathText.h"

#include <algorithm>
#include <climits>

#include <windows.h>

namespace vendrik {
namespace {

// What identifies an open file, and whether it is a plain file on a disk at all: a console,
// NUL, a serial port or a pipe is a character or pipe "file", a folder has its attribute.
struct OpenedFile {
    bool plain = false;
    bool readOnly = false;
    std::int64_t size = 0;
    FileIdentity identity{};
};

OpenedFile Inspect(HANDLE file)
{
    OpenedFile opened;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return opened;
    }
    opened.plain = true;
    opened.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    opened.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                            info.nFileSizeLow);
    opened.identity = {info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return opened;
}

void CloseQuietly(HANDLE file)
{
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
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
    // Others may read the input while the run holds it, but not write it; and a file that
    // another program already has open for writing cannot be opened this way at all.
    const HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const OpenedFile opened = Inspect(file);
    if (!opened.plain) {
        CloseQuietly(file);
        return nullptr;
    }
    return std::unique_ptr<InputFile>(
        new InputFile(file, opened.size, opened.identity.device, opened.identity.inode));
}

ByteSource::ReadResult InputFile::Read(char* buffer, std::size_t capacity)
{
    const std::int64_t left = m_size - m_offset;
    if (left <= 0) {
        return {ReadStatus::End, 0};
    }
    const auto want = static_cast<DWORD>(
        std::min<std::int64_t>({left, static_cast<std::int64_t>(capacity), INT_MAX}));
    DWORD got = 0;
    if (!ReadFile(m_file, buffer, want, &got, nullptr)) {
        return {ReadStatus::Failed, 0};
    }
    if (got == 0) {
        return {ReadStatus::End, 0};
    }
    m_offset += got;
    return {ReadStatus::Ok, got};
}

OutputFile::OutputFile(NativeFile file) : m_file(file) {}

OutputFile::~OutputFile()
{
    CloseQuietly(m_file);
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& name, const InputFile* input)
{
    if (name.empty()) {
        return nullptr;
    }
    // Windows itself refuses a read-only file, a folder, and a file that another program holds
    // without letting others write, the input of this run among them (it is held with read
    // sharing only). Opened without truncation: what is refused below is left as it was. The
    // read-only attribute is looked at once more, since not every system under the Windows
    // calls enforces it for every user (Wine run as root does not).
    const HANDLE file = CreateFileW(Utf16FromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const OpenedFile opened = Inspect(file);
    const bool isInput = input != nullptr && opened.identity.device == input->m_device &&
                         opened.identity.inode == input->m_inode;
    if (!opened.plain || opened.readOnly || isInput || !SetEndOfFile(file)) {
        CloseQuietly(file);
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(file));
}

bool OutputFile::Write(std::string_view bytes)
{
    if (m_file == INVALID_HANDLE_VALUE) {
        return false;
    }
    while (!bytes.empty()) {
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
        DWORD put = 0;
        if (!WriteFile(m_file, bytes.data(), want, &put, nullptr) || put == 0) {
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}

bool OutputFile::Close()
{
    const HANDLE file = m_file;
    m_file = INVALID_HANDLE_VALUE;
    return file == INVALID_HANDLE_VALUE || CloseHandle(file);
}

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    // No access asked for, only the file's attributes: this open meets no sharing conflict.
    // Backup semantics let a folder be opened too.
    const HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace vendrik
