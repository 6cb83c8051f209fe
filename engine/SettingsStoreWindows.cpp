#include "engine/SettingsStore.h"

#include "engine/PathText.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <windows.h>

namespace vendrik {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxTempAttempts = 100;

// Owns a HANDLE; closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = INVALID_HANDLE_VALUE; }

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes now; false when closing failed.
    bool Close()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle == INVALID_HANDLE_VALUE || CloseHandle(handle);
    }

private:
    HANDLE m_handle;
};

bool IsPlainDiskFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
        DWORD put = 0;
        if (!WriteFile(file, bytes.data(), want, &put, nullptr) || put == 0) {
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}

// The folder part of `path`, with its separator, and the name after it. "\" and "/" both
// separate; "C:name" names a file in drive C's current folder.
std::wstring FolderPrefixOf(const std::wstring& path)
{
    const auto cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::wstring BaseNameOf(const std::wstring& path)
{
    const auto cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// A new, hidden, empty file beside `target`. Invalid when the folder refuses it.
Handle CreateTempBeside(const std::wstring& target, std::wstring& tempPath)
{
    const std::wstring stem = FolderPrefixOf(target) + L"." + BaseNameOf(target) + L"." +
                              std::to_wstring(GetCurrentProcessId()) + L".";
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        tempPath = stem + std::to_wstring(attempt) + L".tmp";
        Handle file(CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (file.Valid() || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return Handle();
}

enum class ReplaceOutcome { Replaced, Refused, WriteFailed };

// Writes `bytes` to a new file beside `target` and puts it in place of `target`: the old
// file's attributes and security go over to it. Refused, with nothing left behind, when the
// folder will not take the new file or the replacement is refused.
ReplaceOutcome ReplaceThroughTemp(const std::wstring& target, bool exists, std::string_view bytes)
{
    std::wstring tempPath;
    Handle temp = CreateTempBeside(target, tempPath);
    if (!temp.Valid()) {
        return ReplaceOutcome::Refused;
    }
    if (!WriteAll(temp.Get(), bytes) || !FlushFileBuffers(temp.Get()) || !temp.Close()) {
        temp.Close();
        DeleteFileW(tempPath.c_str());
        return ReplaceOutcome::WriteFailed;
    }
    // A replaced file passes its attributes on; a new one must not stay hidden.
    const bool replaced =
        exists ? ReplaceFileW(target.c_str(), tempPath.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
               : SetFileAttributesW(tempPath.c_str(), FILE_ATTRIBUTE_NORMAL) &&
                     MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        DeleteFileW(tempPath.c_str());
        return ReplaceOutcome::Refused;
    }
    return ReplaceOutcome::Replaced;
}

} // namespace

SettingsReadResult LoadSettingsBytes(const std::string& path, std::size_t capacity)
{
    const std::wstring name = Utf16FromUtf8(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {SettingsReadStatus::Missing, {}};
        }
        return {SettingsReadStatus::CannotOpen, {}};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {SettingsReadStatus::Missing, {}};
    }
    // Read sharing only: a file that another program holds open for writing is refused.
    Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        return {error == ERROR_FILE_NOT_FOUND ? SettingsReadStatus::Missing
                                              : SettingsReadStatus::CannotOpen,
                {}};
    }
    LARGE_INTEGER size{};
    if (!IsPlainDiskFile(file.Get()) || !GetFileSizeEx(file.Get(), &size)) {
        return {SettingsReadStatus::CannotOpen, {}};
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > capacity) {
        return {SettingsReadStatus::TooLarge, {}};
    }

    std::string bytes;
    std::size_t total = 0;
    for (;;) {
        const std::size_t chunk = std::min(kReadChunk, capacity + 1 - total);
        bytes.resize(total + chunk);
        DWORD count = 0;
        if (!ReadFile(file.Get(), bytes.data() + total, static_cast<DWORD>(chunk), &count,
                      nullptr)) {
            return {SettingsReadStatus::CannotOpen, {}};
        }
        total += count;
        if (total > capacity) {
            return {SettingsReadStatus::TooLarge, {}};
        }
        if (count == 0) {
            break;
        }
    }
    bytes.resize(total);
    return {SettingsReadStatus::Loaded, std::move(bytes)};
}

SettingsWriteStatus StoreSettingsBytes(const std::string& path, std::string_view bytes)
{
    const std::wstring target = Utf16FromUtf8(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return SettingsWriteStatus::CannotCreate;
    }
    // A read-only file binds every user; not every system under the Windows calls enforces
    // that for every user (Wine run as root does not), so it is looked at here.
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return SettingsWriteStatus::CannotCreate;
    }

    // An existing file must be writable and not held by another program, even though it is
    // replaced rather than written: a read-only or busy file is the user's "do not touch".
    if (exists) {
        Handle current(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!current.Valid() || !IsPlainDiskFile(current.Get())) {
            return SettingsWriteStatus::CannotCreate;
        }
    }

    switch (ReplaceThroughTemp(target, exists, bytes)) {
    case ReplaceOutcome::Replaced:
        return SettingsWriteStatus::Saved;
    case ReplaceOutcome::WriteFailed:
        return SettingsWriteStatus::WriteFailed;
    case ReplaceOutcome::Refused:
        break;
    }
    if (!exists) {
        return SettingsWriteStatus::CannotCreate;
    }

    // The folder takes no new file, but the file is writable: rewrite it in place, writing
    // before cutting it to length, so that it is never empty on the way.
    Handle current(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!current.Valid()) {
        return SettingsWriteStatus::CannotCreate;
    }
    if (!WriteAll(current.Get(), bytes) || !SetEndOfFile(current.Get()) ||
        !FlushFileBuffers(current.Get()) || !current.Close()) {
        return SettingsWriteStatus::WriteFailed;
    }
    return SettingsWriteStatus::Saved;
}

} // namespace vendrik
