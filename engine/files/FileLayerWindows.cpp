// The file layer's primitives on Windows, with FileHandle, the locks and the standard streams;
// the decisions are FileLayer.cpp's. Paths are UTF-8 inside the program and UTF-16 at the
// system. Many of the layer's promises are Windows' own sharing rules: a file opened with read
// sharing only can be read by others but not written, and cannot be opened at all while another
// program writes it; a new file marked for deletion goes when its handle closes or the process
// dies.

#include "engine/files/FileLayer.h"
#include "engine/files/FileSystem.h"

#include "engine/base/Error.h"
#include "engine/files/PathText.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <vector>

#include <windows.h>

#include <aclapi.h>

namespace vendrik {
namespace {

const char* const kNotAFile = "not a regular file";

// The system's text for `error`, in the user's language, without its line end and full stop.
std::string SystemReason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!reason.empty() && (std::iswspace(reason.back()) || reason.back() == L'.')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(error) : Utf8FromUtf16(reason);
}

FsCode CodeOf(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return FsCode::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return FsCode::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return FsCode::Denied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FsCode::Exists;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return FsCode::NotSupported;
    default:
        return FsCode::Other;
    }
}

FsResult Failure(DWORD error)
{
    return {CodeOf(error), SystemReason(error)};
}

FsResult LastFailure()
{
    return Failure(GetLastError());
}

FsResult Outcome(BOOL done)
{
    return done ? FsResult{} : LastFailure();
}

std::wstring Wide(const std::string& path)
{
    return Utf16FromUtf8(path);
}

// `path` as a full path ("out.htm" in C:\work is C:\work\out.htm), or as it is when that fails.
std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return path;
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// The folder part of `path` with its separator ("" for a bare name), and the name after it.
// "\" and "/" both separate; "C:name" names a file in drive C's current folder.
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

FileHandle OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    return FileHandle(CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

// Writes all of `bytes` at the file's position. Returns 0, or the error of the failure.
DWORD WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
        DWORD put = 0;
        if (!WriteFile(file, bytes.data(), want, &put, nullptr)) {
            return GetLastError();
        }
        if (put == 0) {
            return ERROR_DISK_FULL;
        }
        bytes.remove_prefix(put);
    }
    return 0;
}

OVERLAPPED At(std::int64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// What an open handle is. A console, NUL, a serial port is no disk file; a folder has its
// attribute.
FsResult StatusOfHandle(HANDLE file, FileStatus& status)
{
    status = FileStatus{};
    status.mode = 0666;
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        status.kind = FileKind::Pipe;
        return {};
    default:
        status.kind = FileKind::Other;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return LastFailure();
    }
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder
                                                                            : FileKind::Regular;
    status.size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status.identity = {info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                           info.nFileIndexLow};
    status.writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    status.stamps = {info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime, 0,
                     0};
    return {};
}

// Marks an open file to be deleted when its last handle closes, or takes the mark away again.
bool MarkForDeletion(HANDLE file, bool deleteIt)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The process's user, as the owner of the files it creates.
class ProcessUser {
public:
    ProcessUser()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return;
        }
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_buffer.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, m_buffer.data(), size, &size)) {
            m_buffer.clear();
        }
        CloseHandle(token);
    }

    PSID Sid() const
    {
        return m_buffer.empty() ? nullptr
                                : reinterpret_cast<const TOKEN_USER*>(m_buffer.data())->User.Sid;
    }

    // The last part of the user's SID (its relative identifier): what tells users of one machine
    // or domain apart.
    std::string Tag() const
    {
        const PSID sid = Sid();
        if (sid == nullptr || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) {
            return "0";
        }
        return std::to_string(*GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u));
    }

private:
    std::vector<unsigned char> m_buffer;
};

const ProcessUser& User()
{
    static const ProcessUser user;
    return user;
}

class WindowsFile final : public SystemFile {
public:
    explicit WindowsFile(FileHandle file) : m_file(std::move(file)) {}

    FsResult Status(FileStatus& status) override
    {
        return StatusOfHandle(m_file.Native(), status);
    }

    LockResult Lock(LockMode mode) override
    {
        if (!LockWholeFile(m_file, mode)) {
            return LockResult::Conflict;
        }
        // An exclusive lock is only looked for: held through the run it would keep out the
        // readers that the sharing lets in, and the sharing keeps other writers out already.
        if (mode == LockMode::Exclusive) {
            OVERLAPPED whole{};
            UnlockFileEx(m_file.Native(), 0, MAXDWORD, MAXDWORD, &whole);
        }
        return LockResult::Taken;
    }

    FsResult ReadAt(std::int64_t offset, char* buffer, std::size_t capacity,
                    std::size_t& got) override
    {
        OVERLAPPED at = At(offset);
        DWORD count = 0;
        got = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(capacity, INT_MAX));
        if (!ReadFile(m_file.Native(), buffer, want, &count, &at)) {
            const DWORD error = GetLastError();
            return error == ERROR_HANDLE_EOF ? FsResult{} : Failure(error);
        }
        got = count;
        return {};
    }

    FsResult ReadOn(char* buffer, std::size_t capacity, std::size_t& got) override
    {
        DWORD count = 0;
        got = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(capacity, INT_MAX));
        if (!ReadFile(m_file.Native(), buffer, want, &count, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has gone has ended.
            return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE ? FsResult{}
                                                                            : Failure(error);
        }
        got = count;
        return {};
    }

    FsResult WriteAt(std::int64_t offset, std::string_view bytes) override
    {
        while (!bytes.empty()) {
            OVERLAPPED at = At(offset);
            const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
            DWORD put = 0;
            if (!WriteFile(m_file.Native(), bytes.data(), want, &put, &at)) {
                return LastFailure();
            }
            if (put == 0) {
                return Failure(ERROR_DISK_FULL);
            }
            bytes.remove_prefix(put);
            offset += put;
        }
        return {};
    }

    FsResult Truncate(std::int64_t size) override
    {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = size;
        return Outcome(
            SetFileInformationByHandle(m_file.Native(), FileEndOfFileInfo, &end, sizeof end));
    }

    FsResult Sync() override { return Outcome(FlushFileBuffers(m_file.Native())); }

    // Windows carries the old file's attributes and security over itself, when ReplaceFileW
    // puts the new file in its place; where it cannot merge the security, the replacement fails
    // rather than leave the file open to more users.
    FsResult CarryOver(const FileStatus& old, SystemFile& oldFile) override
    {
        (void)old;
        (void)oldFile;
        return {};
    }

    // The new file was made hidden and marked for deletion: it becomes a plain file that stays.
    FsResult Keep(const std::string& hiddenName) override
    {
        (void)hiddenName;
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(m_file.Native(), FileBasicInfo, &basic, sizeof basic) ||
            !MarkForDeletion(m_file.Native(), false)) {
            return LastFailure();
        }
        return {};
    }

    FsResult Close() override { return Outcome(m_file.Close()); }

private:
    FileHandle m_file;
};

class WindowsFileSystem final : public FileSystem {
public:
    // Made full, so that the replacement happens in the folder that the name meant now, and
    // because replacing a file by a bare name fails on some systems (Wine).
    FsResult ResolveOutput(const std::string& name, std::string& target) override
    {
        target = Utf8FromUtf16(FullPath(Wide(name)));
        return {};
    }

    std::string FolderOf(const std::string& path) override
    {
        return Utf8FromUtf16(FolderPrefixOf(Wide(path)));
    }

    std::string BaseNameOf(const std::string& path) override
    {
        return Utf8FromUtf16(vendrik::BaseNameOf(Wide(path)));
    }

    std::string Join(const std::string& folder, const std::string& name) override
    {
        return folder + name;
    }

    std::string UserTag() override { return User().Tag(); }

    std::string ProcessTag() override { return std::to_string(GetCurrentProcessId()); }

    std::string Reason(Refusal refusal) override
    {
        switch (refusal) {
        case Refusal::Missing:
            return SystemReason(ERROR_FILE_NOT_FOUND);
        case Refusal::ReadOnly:
            return SystemReason(ERROR_ACCESS_DENIED);
        case Refusal::Folder:
            return SystemReason(ERROR_DIRECTORY);
        case Refusal::ReadFault:
            break;
        }
        return SystemReason(ERROR_READ_FAULT);
    }

    FsResult StatusOf(const std::string& path, FileStatus& status) override
    {
        status = FileStatus{};
        const std::wstring name = Wide(path);
        // A device is never opened only to be looked at (a pipe would be connected to).
        if (name.starts_with(L"\\\\.\\")) {
            return {};
        }
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return CodeOf(error) == FsCode::NotFound ? Failure(error) : FsResult{};
        }
        // No access asked for, only the file's information: this open meets no sharing
        // conflict. Backup semantics let a folder be opened too.
        const FileHandle file =
            OpenFile(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (!file.Valid()) {
            return {};
        }
        return StatusOfHandle(file.Native(), status);
    }

    FsResult OpenForReading(const std::string& path, bool waitForWriter,
                            std::unique_ptr<SystemFile>& file) override
    {
        (void)waitForWriter; // opening a pipe never waits here
        // Read sharing only: others may read it meanwhile, nobody may write it; and a file that
        // another program has open for writing cannot be opened this way.
        FileHandle opened = OpenFile(Wide(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN);
        if (!opened.Valid()) {
            return LastFailure();
        }
        file = std::make_unique<WindowsFile>(std::move(opened));
        return {};
    }

    FsResult OpenForWriting(const std::string& path, std::unique_ptr<SystemFile>& file,
                            bool& replaceable) override
    {
        const std::wstring name = Wide(path);
        // For reading too where the file's security allows, so that its bytes can be compared.
        auto open = [&](DWORD access, DWORD share) {
            FileHandle opened = OpenFile(name, access | GENERIC_READ, share, OPEN_EXISTING);
            if (!opened.Valid() && GetLastError() == ERROR_ACCESS_DENIED) {
                opened = OpenFile(name, access, share, OPEN_EXISTING);
            }
            return opened;
        };
        // Held with read sharing: nobody writes it in between. Replacing it also takes deleting
        // it; where another program has it open and lets others write but not delete, it can
        // only be rewritten in place.
        replaceable = true;
        FileHandle opened = open(GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE);
        if (!opened.Valid()) {
            const DWORD error = GetLastError();
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
                return Failure(error);
            }
            opened = open(GENERIC_WRITE, FILE_SHARE_READ);
            if (!opened.Valid()) {
                return LastFailure();
            }
            replaceable = false;
        }
        file = std::make_unique<WindowsFile>(std::move(opened));
        return {};
    }

    FsResult CreateUnnamed(const std::string& folder, std::uint32_t mode,
                           std::unique_ptr<SystemFile>& file) override
    {
        (void)folder;
        (void)mode;
        (void)file;
        return Failure(ERROR_NOT_SUPPORTED);
    }

    // Open without sharing, so that nobody else can open it, nor delete it as stale; hidden,
    // and marked for deletion until Keep().
    FsResult CreateNamed(const std::string& path, std::uint32_t mode,
                         std::unique_ptr<SystemFile>& file) override
    {
        (void)mode;
        const std::wstring name = Wide(path);
        FileHandle created = OpenFile(name, GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (!created.Valid()) {
            return LastFailure();
        }
        if (!MarkForDeletion(created.Native(), true)) {
            const FsResult failed = LastFailure();
            created.Close();
            DeleteFileW(name.c_str());
            return failed;
        }
        file = std::make_unique<WindowsFile>(std::move(created));
        return {};
    }

    // The old file's handle goes only now: until here it kept other writers out.
    FsResult Replace(const std::string& from, const std::string& to, SystemFile& old) override
    {
        (void)old.Close();
        return Outcome(ReplaceFileW(Wide(to).c_str(), Wide(from).c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS,
                                    nullptr, nullptr));
    }

    FsResult MoveNew(const std::string& from, const std::string& to) override
    {
        return Outcome(MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH));
    }

    // Windows writes a folder's entries through by itself; there is no call to flush them.
    FsResult SyncFolder(const std::string& folder) override
    {
        (void)folder;
        return {};
    }

    FsResult Remove(const std::string& path) override
    {
        return Outcome(DeleteFileW(Wide(path).c_str()));
    }

    FsResult ListFolder(const std::string& folder, const std::string& prefix,
                        const std::string& suffix, std::vector<std::string>& names) override
    {
        WIN32_FIND_DATAW found{};
        const HANDLE search =
            FindFirstFileW(Wide(folder + prefix + "*" + suffix).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? FsResult{} : Failure(error);
        }
        do {
            names.push_back(Utf8FromUtf16(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return {};
    }

    FsResult OwnedByUser(const std::string& path, bool& owned) override
    {
        owned = false;
        const FileHandle file =
            OpenFile(Wide(path), READ_CONTROL,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (!file.Valid()) {
            return LastFailure();
        }
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD error = GetSecurityInfo(file.Native(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                            nullptr, &descriptor);
        if (error != ERROR_SUCCESS) {
            return Failure(error);
        }
        owned = owner != nullptr && User().Sid() != nullptr && EqualSid(owner, User().Sid());
        LocalFree(descriptor);
        return {};
    }

    // Opened without sharing for deletion: a temporary file in use is open, and then this open
    // fails. Deleted only if it is still the file that was looked at.
    FsResult RemoveUnused(const std::string& path, const FileIdentity& identity) override
    {
        const FileHandle file = OpenFile(Wide(path), DELETE | FILE_READ_ATTRIBUTES, 0,
                                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!file.Valid()) {
            return LastFailure();
        }
        FileStatus status;
        if (const FsResult got = StatusOfHandle(file.Native(), status); !got.Ok()) {
            return got;
        }
        if (status.kind != FileKind::Regular || status.identity != identity) {
            return Failure(ERROR_FILE_EXISTS);
        }
        return Outcome(MarkForDeletion(file.Native(), true));
    }
};

} // namespace

FileSystem& FileSystem::Native()
{
    static WindowsFileSystem system;
    return system;
}

// --- FileHandle ------------------------------------------------------------------------------

bool FileHandle::Valid() const
{
    return m_native != INVALID_HANDLE_VALUE && m_native != nullptr;
}

bool FileHandle::Close()
{
    const HANDLE handle = m_native;
    m_native = NoNativeFile();
    return handle == INVALID_HANDLE_VALUE || handle == nullptr || CloseHandle(handle);
}

// --- Locks and identity ----------------------------------------------------------------------

bool LockWholeFile(const FileHandle& file, LockMode mode)
{
    // Byte-range locks bind every program on Windows; a file system without them is used
    // unlocked.
    OVERLAPPED whole{};
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(file.Native(), flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        return true;
    }
    return GetLastError() != ERROR_LOCK_VIOLATION;
}

// --- Standard streams ------------------------------------------------------------------------

void OpenClosedStandardStreams()
{
    for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(stream);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            continue;
        }
        const HANDLE null = CreateFileW(
            L"NUL", stream == STD_INPUT_HANDLE ? GENERIC_WRITE : GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (null != INVALID_HANDLE_VALUE) {
            SetStdHandle(stream, null);
        }
    }
}

ByteSource::ReadResult StandardInput::Read(char* buffer, std::size_t capacity)
{
    // ReadFile on the handle itself: no text-mode conversion of the C library comes between.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(capacity, INT_MAX));
    DWORD count = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, want, &count, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return {ReadStatus::End, 0}; // the pipe's writer has gone
        }
        m_failure = SystemReason(error);
        return {ReadStatus::Failed, 0};
    }
    if (count == 0) {
        return {ReadStatus::End, 0};
    }
    m_bytesRead += count;
    return {ReadStatus::Ok, count};
}

Error StandardInput::ReadError() const
{
    return Error(Error::Kind::ReadFailed, m_name,
                 m_failure.empty() ? SystemReason(ERROR_READ_FAULT) : m_failure);
}

StandardOutput::StandardOutput() = default;

bool StandardOutput::Write(std::string_view bytes)
{
    if (!m_failure.empty()) {
        return false;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        m_failure = SystemReason(ERROR_INVALID_HANDLE);
        return false;
    }
    if (const DWORD error = WriteAll(out, bytes)) {
        m_failure = SystemReason(error);
        return false;
    }
    return true;
}

} // namespace vendrik
