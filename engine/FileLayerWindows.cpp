// The file layer on Windows. Paths are UTF-8 inside the program and UTF-16 at the system. Most of
// the layer's promises are Windows' own sharing rules: a file opened with read sharing only can be
// read by others but not written, and cannot be opened at all while another program writes it.

#include "engine/FileLayer.h"

#include "engine/PathText.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cwchar>
#include <mutex>
#include <vector>

#include <windows.h>

namespace vendrik {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxTempAttempts = 100;
constexpr std::size_t kMaxTempStem = 200; // leaves room for the rest of a temporary name
const wchar_t* const kTempSuffix = L".vendrik-tmp";
const char* const kNotAFile = "not a regular file";
const char* const kLocked = "locked by another program";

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

std::string LastReason()
{
    return SystemReason(GetLastError());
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

std::int64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                     info.nFileSizeLow);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// What an open handle is: its information when it is a plain file on a disk, else the reason it
// is not. A console, NUL, a serial port or a pipe is no disk file; a folder has its attribute.
struct Inspection {
    bool plain = false;
    std::string reason;
    BY_HANDLE_FILE_INFORMATION info{};
};

Inspection Inspect(const FileHandle& file)
{
    Inspection result;
    if (GetFileType(file.Native()) != FILE_TYPE_DISK) {
        result.reason = kNotAFile;
    } else if (!GetFileInformationByHandle(file.Native(), &result.info)) {
        result.reason = LastReason();
    } else if ((result.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.reason = SystemReason(ERROR_DIRECTORY);
    } else {
        result.plain = true;
    }
    return result;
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

// Reads `file` to its end into `bytes`, at most `capacity` + 1 bytes. Returns 0, or the error of
// a failed read; `tooLarge` tells whether more than `capacity` bytes were there. A pipe whose
// writer has gone has ended.
DWORD ReadAll(HANDLE file, std::size_t capacity, std::string& bytes, bool& tooLarge)
{
    bytes.clear();
    tooLarge = false;
    for (;;) {
        const std::size_t chunk = std::min(kReadChunk, capacity + 1 - bytes.size());
        const std::size_t before = bytes.size();
        bytes.resize(before + chunk);
        DWORD count = 0;
        const bool read = ReadFile(file, bytes.data() + before, static_cast<DWORD>(chunk), &count,
                                   nullptr);
        const DWORD error = read ? 0 : GetLastError();
        bytes.resize(before + count);
        if (!read && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
            return error;
        }
        if (bytes.size() > capacity) {
            tooLarge = true;
            return 0;
        }
        if (!read || count == 0) {
            return 0;
        }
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

// Removes the temporary files that killed runs left in the folder `prefix` names. A temporary
// file in use is open without sharing, so only those nobody has open can be deleted. Each folder
// is looked through once per process, so that cleaning many files into one folder stays cheap.
void RemoveStaleTemps(const std::wstring& prefix)
{
    // Files may be cleaned on several threads at once (vendrik-clean -j).
    static std::mutex seenMutex;
    static std::vector<std::wstring> seen;
    {
        const std::lock_guard<std::mutex> lock(seenMutex);
        if (std::find(seen.begin(), seen.end(), prefix) != seen.end()) {
            return;
        }
        seen.push_back(prefix);
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((prefix + L".*" + kTempSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileW((prefix + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Marks an open file to be deleted when its last handle closes, or takes the mark away again.
bool MarkForDeletion(const FileHandle& file, bool deleteIt)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file.Native(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// A new, hidden file beside `target`, open without sharing. Returns 0 with `file` and `path` set,
// or the error of the failure.
DWORD CreateTempBeside(const std::wstring& target, FileHandle& file, std::wstring& path)
{
    static std::atomic<unsigned> counter = 0; // shared by the threads that clean files at once
    const std::wstring stem = FolderPrefixOf(target) + L"." +
                              BaseNameOf(target).substr(0, kMaxTempStem) + L"." +
                              std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
        path = stem + std::to_wstring(counter++) + kTempSuffix;
        file = OpenFile(path, GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (file.Valid()) {
            return 0;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return GetLastError();
        }
    }
    return ERROR_FILE_EXISTS;
}

} // namespace

// --- FileHandle ------------------------------------------------------------------------------

FileHandle::FileHandle() : m_native(INVALID_HANDLE_VALUE) {}

FileHandle::FileHandle(NativeFile native) : m_native(native) {}

FileHandle::~FileHandle()
{
    Close();
}

FileHandle::FileHandle(FileHandle&& other) noexcept : m_native(other.m_native)
{
    other.m_native = INVALID_HANDLE_VALUE;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_native = other.m_native;
        other.m_native = INVALID_HANDLE_VALUE;
    }
    return *this;
}

bool FileHandle::Valid() const
{
    return m_native != INVALID_HANDLE_VALUE && m_native != nullptr;
}

bool FileHandle::Close()
{
    const HANDLE handle = m_native;
    m_native = INVALID_HANDLE_VALUE;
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

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    // No access asked for, only the file's information: this open meets no sharing conflict.
    // Backup semantics let a folder be opened too.
    const FileHandle file = OpenFile(Wide(path), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !GetFileInformationByHandle(file.Native(), &info)) {
        return std::nullopt;
    }
    return IdentityOf(info);
}

// --- InputFile -------------------------------------------------------------------------------

struct InputFile::State {
    FileHandle file;
    std::int64_t offset = 0;
    FILETIME modified{}; // the last write time at opening
    DWORD readError = 0;
    bool endedEarly = false;
};

InputFile::InputFile(std::unique_ptr<State> state)
    : m_state(std::move(state)), m_size(0), m_identity{}
{
}

InputFile::~InputFile() = default;

std::unique_ptr<InputFile> InputFile::Open(const std::string& path)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotOpen, path, reason);
    };
    if (path.empty()) {
        throw refuse(SystemReason(ERROR_FILE_NOT_FOUND));
    }
    // Read sharing only: others may read the input while the run holds it, nobody may write
    // it; and a file that another program has open for writing cannot be opened this way.
    auto state = std::make_unique<State>();
    state->file = OpenFile(Wide(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN);
    if (!state->file.Valid()) {
        throw refuse(LastReason());
    }
    const Inspection inspection = Inspect(state->file);
    if (!inspection.plain) {
        throw refuse(inspection.reason);
    }
    if (!LockWholeFile(state->file, LockMode::Shared)) {
        throw refuse(kLocked);
    }
    state->modified = inspection.info.ftLastWriteTime;
    std::unique_ptr<InputFile> input(new InputFile(std::move(state)));
    input->m_path = path;
    input->m_size = SizeOf(inspection.info);
    input->m_identity = IdentityOf(inspection.info);
    return input;
}

ByteSource::ReadResult InputFile::Read(char* buffer, std::size_t capacity)
{
    State& state = *m_state;
    const std::int64_t left = m_size - state.offset;
    if (left <= 0) {
        return {ReadStatus::End, 0};
    }
    const auto want = static_cast<DWORD>(
        std::min<std::int64_t>({left, static_cast<std::int64_t>(capacity), INT_MAX}));
    DWORD got = 0;
    if (!ReadFile(state.file.Native(), buffer, want, &got, nullptr)) {
        state.readError = GetLastError();
        return {ReadStatus::Failed, 0};
    }
    if (got == 0) {
        // Shorter than at opening: cut by someone who had it open before this run.
        state.endedEarly = true;
        return {ReadStatus::Failed, 0};
    }
    state.offset += got;
    return {ReadStatus::Ok, got};
}

Error InputFile::ReadError() const
{
    if (m_state->endedEarly) {
        return Error(Error::Kind::InputChanged, m_path);
    }
    return Error(Error::Kind::ReadFailed, m_path,
                 SystemReason(m_state->readError != 0 ? m_state->readError : ERROR_READ_FAULT));
}

void InputFile::CheckUnchanged() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(m_state->file.Native(), &info)) {
        throw Error(Error::Kind::ReadFailed, m_path, LastReason());
    }
    if (SizeOf(info) != m_size || !SameTime(info.ftLastWriteTime, m_state->modified)) {
        throw Error(Error::Kind::InputChanged, m_path);
    }
}

// --- OutputFile ------------------------------------------------------------------------------

struct OutputFile::State {
    enum class Way {
        Replace, // a new hidden file beside the old one, put in its place at the end
        InPlace, // the old file itself, rewritten from its start and cut at the end
    };

    std::string name; // as the caller gave it
    std::wstring target;
    Way way = Way::Replace;
    FileHandle old;   // the old file, held so that nobody else writes it, while it exists
    FileHandle fresh; // the file written; the old one in place
    std::wstring tempPath;
    std::int64_t written = 0;
    bool synced = false;
    bool committed = false;
};

OutputFile::OutputFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The new file is marked for deletion from its creation to the commit: closing it without a
// commit, or the process dying, deletes it.
OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& name, const InputFile* input)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotCreate, name, reason);
    };
    if (name.empty()) {
        throw refuse(SystemReason(ERROR_PATH_NOT_FOUND));
    }
    auto state = std::make_unique<State>();
    state->name = name;
    // Made full, so that the replacement happens in the folder that the name meant now, and
    // because replacing a file by a bare name fails on some systems (Wine).
    state->target = FullPath(Wide(name));

    // Asked first: the input is held with read sharing, so opening it for writing below would
    // only say that it is busy.
    if (input != nullptr && IdentifyFile(name) == input->Identity()) {
        throw refuse("it is the input file");
    }

    // The old file is held with read sharing from here to the end, so that nobody writes it in
    // between. It must be writable even though it is replaced: a read-only or busy file is the
    // user's "do not touch". Replacing it also takes deleting it; where another program has it
    // open and lets others write but not delete, it is rewritten in place instead.
    bool exists = true;
    state->old = OpenFile(state->target, GENERIC_WRITE | DELETE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!state->old.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            exists = false;
        } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
            state->old = OpenFile(state->target, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
            if (!state->old.Valid()) {
                throw refuse(LastReason());
            }
            state->way = State::Way::InPlace;
        } else {
            throw refuse(SystemReason(error));
        }
    }
    Inspection old;
    if (exists) {
        old = Inspect(state->old);
        if (!old.plain) {
            throw refuse(old.reason);
        }
        // Windows refuses to write a read-only file; a system under the same calls that runs the
        // program with every right (Wine, as root) may not, so it is refused here too.
        if ((old.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            throw refuse(SystemReason(ERROR_ACCESS_DENIED));
        }
        if (input != nullptr && IdentityOf(old.info) == input->Identity()) {
            throw refuse("it is the input file");
        }
        // Others' locks are looked for, not kept: a lock held through the run would keep the
        // readers that the sharing lets in from reading the old file.
        if (!LockWholeFile(state->old, LockMode::Exclusive)) {
            throw refuse(kLocked);
        }
        OVERLAPPED whole{};
        UnlockFileEx(state->old.Native(), 0, MAXDWORD, MAXDWORD, &whole);
    }

    if (state->way == State::Way::Replace) {
        RemoveStaleTemps(FolderPrefixOf(state->target));
        const DWORD error = CreateTempBeside(state->target, state->fresh, state->tempPath);
        if (error == 0 && !MarkForDeletion(state->fresh, true)) {
            throw refuse(LastReason());
        }
        if (error != 0) {
            // The folder takes no new file; the old file itself may still be rewritten.
            if (!exists || error != ERROR_ACCESS_DENIED) {
                throw refuse(SystemReason(error));
            }
            state->way = State::Way::InPlace;
        }
    }
    if (state->way == State::Way::InPlace) {
        // Written in place, the old file is the input's last defence against a name that
        // reaches it where identities differ (a network path to a local file): a file that
        // looks the same in size and time is taken for the input itself.
        if (input != nullptr && SizeOf(old.info) == input->Size() &&
            SameTime(old.info.ftLastWriteTime, input->m_state->modified)) {
            throw refuse("it may be the input file under another name");
        }
        state->fresh = std::move(state->old);
    }
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(state)));
}

bool OutputFile::Write(std::string_view bytes)
{
    if (!m_failure.empty()) {
        return false;
    }
    if (const DWORD error = WriteAll(m_state->fresh.Native(), bytes)) {
        m_failure = SystemReason(error);
        return false;
    }
    m_state->written += static_cast<std::int64_t>(bytes.size());
    m_state->synced = false;
    return true;
}

bool OutputFile::Close()
{
    if (!m_failure.empty()) {
        return false;
    }
    State& state = *m_state;
    if (state.way == State::Way::InPlace && !SetEndOfFile(state.fresh.Native())) {
        m_failure = LastReason();
        return false;
    }
    if (!state.synced && !FlushFileBuffers(state.fresh.Native())) {
        m_failure = LastReason();
        return false;
    }
    state.synced = true;
    return true;
}

void OutputFile::Commit()
{
    State& state = *m_state;
    if (!Close()) {
        throw Error(Error::Kind::WriteFailed, state.name, m_failure);
    }
    auto fail = [&](DWORD error) {
        m_failure = SystemReason(error);
        return Error(Error::Kind::WriteFailed, state.name, m_failure);
    };
    if (state.way == State::Way::InPlace) {
        state.committed = true;
        if (!state.fresh.Close()) {
            throw fail(GetLastError());
        }
        return;
    }

    // A new file must not stay hidden; a replaced one takes the old file's attributes, and its
    // security, with it. The deletion mark goes last, so that a failure up to here leaves no
    // file behind.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if ((!state.old.Valid() && !SetFileInformationByHandle(state.fresh.Native(), FileBasicInfo,
                                                           &basic, sizeof basic)) ||
        !MarkForDeletion(state.fresh, false)) {
        throw fail(GetLastError());
    }
    if (!state.fresh.Close()) {
        const DWORD error = GetLastError();
        DeleteFileW(state.tempPath.c_str());
        throw fail(error);
    }
    // The old file's handle goes only now: until here it kept other writers out.
    const bool hadOld = state.old.Valid();
    state.old.Close();
    const bool replaced =
        hadOld ? ReplaceFileW(state.target.c_str(), state.tempPath.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                              nullptr, nullptr) != 0
               : MoveFileExW(state.tempPath.c_str(), state.target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        const DWORD error = GetLastError();
        DeleteFileW(state.tempPath.c_str());
        throw fail(error);
    }
    state.committed = true;
}

// --- Whole-file reads ------------------------------------------------------------------------

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t capacity,
                                         PipeUse pipes)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotOpen, path, reason);
    };
    const std::wstring name = Wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // Read sharing only: a file that another program has open for writing is refused.
    const FileHandle file = OpenFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return std::nullopt;
        }
        throw refuse(SystemReason(error));
    }
    const bool pipe = GetFileType(file.Native()) == FILE_TYPE_PIPE;
    if (!(pipe && pipes == PipeUse::ReadToTheEnd)) {
        const Inspection inspection = Inspect(file);
        if (!inspection.plain) {
            throw refuse(inspection.reason);
        }
        if (!LockWholeFile(file, LockMode::Shared)) {
            throw refuse(kLocked);
        }
        if (static_cast<std::uint64_t>(SizeOf(inspection.info)) > capacity) {
            throw Error(Error::Kind::TooLarge, path);
        }
    }
    // The size is only a hint: the cap holds while reading too.
    std::string bytes;
    bool tooLarge = false;
    if (const DWORD error = ReadAll(file.Native(), capacity, bytes, tooLarge)) {
        throw refuse(SystemReason(error));
    }
    if (tooLarge) {
        throw Error(Error::Kind::TooLarge, path);
    }
    return bytes;
}

StandardInput::StandardInput(std::string name) : m_name(std::move(name)) {}

StandardInput::~StandardInput() = default;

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

StandardOutput::~StandardOutput() = default;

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

bool StandardOutput::Close()
{
    return m_failure.empty();
}

std::string ReadWholeStandardInput(std::size_t capacity, const std::string& name)
{
    std::string bytes;
    bool tooLarge = false;
    if (const DWORD error = ReadAll(GetStdHandle(STD_INPUT_HANDLE), capacity, bytes, tooLarge)) {
        throw Error(Error::Kind::CannotOpen, name, SystemReason(error));
    }
    if (tooLarge) {
        throw Error(Error::Kind::TooLarge, name);
    }
    return bytes;
}

void AdviseLargeMemory(void* memory, std::size_t size)
{
    // Large pages on Windows need a privilege that users do not hold; the advice is not taken.
    (void)memory;
    (void)size;
}

} // namespace vendrik
