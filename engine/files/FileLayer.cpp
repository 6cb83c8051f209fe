// The file layer's decisions, the same on every system: which files may be read, written or
// removed, and in which order a new version takes the old one's place. The system is reached
// only through the primitives of FileSystem.h.
#include "engine/files/FileLayer.h"

#include "engine/base/Error.h"
#include "engine/files/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <utility>
#include <vector>

namespace vendrik {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kCompareChunk = 64 * 1024;
constexpr int kMaxTempAttempts = 100;
constexpr std::size_t kMaxTempStem = 150; // leaves room for the rest of a temporary name
const char* const kTempSuffix = ".vendrik-tmp";
const char* const kNotAFile = "not a regular file";
const char* const kLocked = "locked by another program";
const char* const kIsTheInput = "it is the input file";
const char* const kInPlaceThroughACache =
    "its folder takes no new files, and it is not rewritten in place on a FUSE or network file "
    "system, whose cache may hide that it is the input";
const char* const kFolderKeepsNames =
    "its folder is append-only: files may be added there, but none replaced";
const char* const kMayBeTheInput = "it may be the input file under another name";

// Why a file of this kind is not read or written as a plain file.
std::string NotRegularReason(FileSystem& system, FileKind kind)
{
    return kind == FileKind::Folder ? system.Reason(Refusal::Folder) : kNotAFile;
}

// A temporary name of this program, this user and this process beside `target`:
// ".NAME.<user>-<process>-<n>.vendrik-tmp". The user's tag in it keeps the clean-up away from
// anybody else's files, even those of another user who runs this program.
std::string TempNameBeside(FileSystem& system, const std::string& target)
{
    static std::atomic<unsigned> counter = 0; // shared by the threads that clean files at once
    std::string name = ".";
    name.append(system.BaseNameOf(target).substr(0, kMaxTempStem));
    for (const std::string& part : {std::string("."), system.UserTag(), std::string("-"),
                                    system.ProcessTag(), std::string("-"),
                                    std::to_string(counter++), std::string(kTempSuffix)}) {
        name.append(part);
    }
    return system.Join(system.FolderOf(target), name);
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// Whether `name` is one that TempNameBeside() gives for this user, in any process.
bool IsOwnTempName(const std::string& name, const std::string& userTag)
{
    const std::string suffix = kTempSuffix;
    if (name.size() <= suffix.size() + 1 || name.front() != '.' || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view stem(name.data(), name.size() - suffix.size());
    const auto dot = stem.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) {
        return false;
    }
    std::string_view tail = stem.substr(dot + 1); // "<user>-<process>-<n>"
    if (!tail.starts_with(userTag + "-")) {
        return false;
    }
    tail.remove_prefix(userTag.size() + 1);
    const auto dash = tail.find('-');
    return dash != std::string_view::npos && AllDigits(tail.substr(0, dash)) &&
           AllDigits(tail.substr(dash + 1));
}

// Removes the temporary files that killed runs of this program, as this user, left in `folder`:
// only names of this user's pattern, only files this user owns, and never one in use (a run
// holds its temporary file locked, or open without sharing). Each folder is looked through once
// per process, so that cleaning many files into one folder stays cheap.
void RemoveStaleTemps(FileSystem& system, const std::string& folder)
{
    // By name and identity: a folder made anew may get the identity of one deleted before it.
    FileStatus folderStatus;
    if (!system.StatusOf(folder, folderStatus).Ok() || folderStatus.kind != FileKind::Folder ||
        !system.FirstVisit(folder, folderStatus.identity)) {
        return;
    }
    std::vector<std::string> names;
    if (!system.ListFolder(folder, ".", kTempSuffix, names).Ok()) {
        return;
    }
    const std::string userTag = system.UserTag();
    for (const std::string& name : names) {
        if (!IsOwnTempName(name, userTag)) {
            continue;
        }
        const std::string path = system.Join(folder, name);
        FileStatus status;
        bool owned = false;
        if (system.OwnedByUser(path, owned).Ok() && owned &&
            system.StatusOf(path, status).Ok() && status.kind == FileKind::Regular) {
            (void)system.RemoveUnused(path, status.identity);
        }
    }
}

} // namespace

// --- InputFile -------------------------------------------------------------------------------

struct InputFile::State {
    FileSystem* system = nullptr;
    std::unique_ptr<SystemFile> file;
    FileStatus atOpening;
    std::int64_t offset = 0;
    std::string readError; // the reason of a failed read
    bool endedEarly = false;
};

InputFile::InputFile(std::unique_ptr<State> state)
    : m_state(std::move(state)), m_size(0), m_identity{}
{
}

InputFile::~InputFile() = default;

std::unique_ptr<InputFile> InputFile::Open(const std::string& path)
{
    return Open(path, FileSystem::Native());
}

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, FileSystem& system)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotOpen, path, reason);
    };
    if (path.empty()) {
        throw refuse(system.Reason(Refusal::Missing));
    }
    auto state = std::make_unique<State>();
    state->system = &system;
    // Without waiting, so that a FIFO cannot hold the program up before it is refused below.
    if (const FsResult opened = system.OpenForReading(path, false, state->file); !opened.Ok()) {
        throw refuse(opened.reason);
    }
    FileStatus& status = state->atOpening;
    if (const FsResult got = state->file->Status(status); !got.Ok()) {
        throw refuse(got.reason);
    }
    if (status.kind != FileKind::Regular) {
        throw refuse(NotRegularReason(system, status.kind));
    }
    if (state->file->Lock(LockMode::Shared) == LockResult::Conflict) {
        throw refuse(kLocked);
    }
    std::unique_ptr<InputFile> input(new InputFile(std::move(state)));
    input->m_path = path;
    input->m_size = input->m_state->atOpening.size;
    input->m_identity = input->m_state->atOpening.identity;
    return input;
}

ByteSource::ReadResult InputFile::Read(char* buffer, std::size_t capacity)
{
    State& state = *m_state;
    const std::int64_t left = m_size - state.offset;
    if (left <= 0) {
        return {ReadStatus::End, 0};
    }
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>({left, static_cast<std::int64_t>(capacity), INT32_MAX}));
    std::size_t got = 0;
    if (const FsResult read = state.file->ReadAt(state.offset, buffer, want, got); !read.Ok()) {
        state.readError = read.reason;
        return {ReadStatus::Failed, 0};
    }
    if (got == 0) {
        // Shorter than at opening: someone cut it during the run.
        state.endedEarly = true;
        return {ReadStatus::Failed, 0};
    }
    state.offset += static_cast<std::int64_t>(got);
    return {ReadStatus::Ok, got};
}

Error InputFile::ReadError() const
{
    if (m_state->endedEarly) {
        return Error(Error::Kind::InputChanged, m_path);
    }
    return Error(Error::Kind::ReadFailed, m_path,
                 m_state->readError.empty() ? m_state->system->Reason(Refusal::ReadFault)
                                            : m_state->readError);
}

void InputFile::CheckUnchanged() const
{
    FileStatus now;
    if (const FsResult got = m_state->file->Status(now); !got.Ok()) {
        throw Error(Error::Kind::ReadFailed, m_path, got.reason);
    }
    if (now.size != m_size || now.stamps != m_state->atOpening.stamps) {
        throw Error(Error::Kind::InputChanged, m_path);
    }
}

// --- OutputFile ------------------------------------------------------------------------------

struct OutputFile::State {
    enum class Way {
        Replace, // a new file beside the old one, put in its place at the end
        InPlace, // the old file itself, rewritten from its start and cut at the end
    };

    FileSystem* system = nullptr;
    std::string name;   // as the caller gave it
    std::string target; // the file to replace, symlinks followed
    Way way = Way::Replace;
    std::unique_ptr<SystemFile> old;   // the old file, held, while it exists
    std::unique_ptr<SystemFile> fresh; // the file written; the old one in place
    std::string tempPath;              // the new file's hidden name; empty while it has none
    bool tempNamed = false;            // tempPath is a name the new file has on disk
    std::int64_t written = 0;
    bool synced = false;
    bool flushedWithFileSystem = false; // a SyncFileSystem() came after the last write
    bool committed = false;

    ~State()
    {
        if (!committed) {
            DiscardNew();
        }
    }

    // Throws the new version away; the old file stays as it was.
    void DiscardNew()
    {
        // Closed first: a file that is deleted on closing goes by itself.
        fresh.reset();
        if (tempNamed) {
            (void)system->Remove(tempPath);
            tempNamed = false;
        }
    }
};

namespace {

// Whether `status` is the input's file, by identity, whatever name reached it.
bool IsTheInput(const FileStatus& status, const InputFile* input)
{
    return input != nullptr && status.kind != FileKind::Unknown &&
           status.identity == input->Identity();
}

// Compares the bytes of `old` with those of `input`, each read through its own handle at
// offsets: a size or time that the system reports may come from a cache, the bytes do not.
// Returns "" when they differ, else the reason to refuse writing `old` in place.
std::string SameBytesReason(SystemFile& old, SystemFile& input)
{
    std::vector<char> a(kCompareChunk);
    std::vector<char> b(kCompareChunk);
    for (std::int64_t offset = 0;;) {
        std::size_t gotOld = 0;
        std::size_t gotInput = 0;
        if (!old.ReadAt(offset, a.data(), a.size(), gotOld).Ok() ||
            !input.ReadAt(offset, b.data(), b.size(), gotInput).Ok()) {
            return kMayBeTheInput; // what cannot be compared may be the input
        }
        // Reads may come in pieces of other sizes: only the common part is compared, and the
        // longer one is read on from there.
        const std::size_t common = std::min(gotOld, gotInput);
        if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin())) {
            return "";
        }
        if (gotOld == 0 || gotInput == 0) {
            return gotOld == gotInput ? kMayBeTheInput : "";
        }
        offset += static_cast<std::int64_t>(common);
    }
}

} // namespace

OutputFile::OutputFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& name, const InputFile* input)
{
    return Create(name, input, FileSystem::Native());
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& name, const InputFile* input,
                                               FileSystem& system)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotCreate, name, reason);
    };
    if (name.empty()) {
        throw refuse(system.Reason(Refusal::Missing));
    }
    auto state = std::make_unique<State>();
    state->system = &system;
    state->name = name;
    if (const FsResult resolved = system.ResolveOutput(name, state->target); !resolved.Ok()) {
        throw refuse(resolved.reason);
    }

    // Looked at before opening: where the input is held with read sharing, opening it for
    // writing would only say that it is busy.
    FileStatus old;
    const FsResult looked = system.StatusOf(state->target, old);
    const bool exists = looked.Ok();
    if (!exists && looked.code != FsCode::NotFound) {
        throw refuse(looked.reason);
    }
    if (exists) {
        if (old.kind != FileKind::Regular && old.kind != FileKind::Unknown) {
            throw refuse(NotRegularReason(system, old.kind));
        }
        if (IsTheInput(old, input)) {
            throw refuse(kIsTheInput);
        }
        // The old file is held from here to the end. It must be writable and free of other
        // programs' locks even though it is replaced: a read-only or locked file is the
        // user's "do not touch".
        bool replaceable = true;
        if (const FsResult opened = system.OpenForWriting(state->target, state->old, replaceable);
            !opened.Ok()) {
            throw refuse(opened.reason);
        }
        if (!replaceable) {
            state->way = State::Way::InPlace;
        }
        if (const FsResult got = state->old->Status(old); !got.Ok()) {
            throw refuse(got.reason);
        }
        if (old.kind != FileKind::Regular) {
            throw refuse(NotRegularReason(system, old.kind));
        }
        // Without any write permission a file is read-only for everyone, the administrator
        // included, as it is on systems with a read-only attribute.
        if (!old.writable) {
            throw refuse(system.Reason(Refusal::ReadOnly));
        }
        // Asked again of the file opened: the name may have been swapped meanwhile.
        if (IsTheInput(old, input)) {
            throw refuse(kIsTheInput);
        }
        if (state->old->Lock(LockMode::Exclusive) == LockResult::Conflict) {
            throw refuse(kLocked);
        }
    }

    if (state->way == State::Way::Replace) {
        const std::string folder = system.FolderOf(state->target);
        // Refused before anything is written: the new file could not take the old one's place,
        // nor be removed again. (Asked only where it matters: a new output is linked to its
        // name, which such a folder allows.)
        if (exists && system.FolderKeepsItsNames(folder)) {
            throw refuse(kFolderKeepsNames);
        }
        RemoveStaleTemps(system, folder);
        // Created with no more than the final permission bits, so that nobody can open it in
        // between; the exact bits come with the owner.
        const std::uint32_t createMode = exists ? (old.mode & 0777) : 0666;
        FsResult created = system.CreateUnnamed(folder, createMode, state->fresh);
        if (created.code == FsCode::NotSupported && system.FolderKeepsItsNames(folder)) {
            // A hidden named file would have to be renamed to the output's name.
            throw refuse(kFolderKeepsNames);
        }
        if (created.code == FsCode::NotSupported) {
            created.code = FsCode::Exists;
            for (int attempt = 0; attempt < kMaxTempAttempts && created.code == FsCode::Exists;
                 ++attempt) {
                state->tempPath = TempNameBeside(system, state->target);
                created = system.CreateNamed(state->tempPath, createMode, state->fresh);
            }
            state->tempNamed = created.Ok();
        }
        if (!created.Ok()) {
            // The folder takes no new file; the old file itself may still be rewritten.
            if (!exists || created.code != FsCode::Denied) {
                throw refuse(created.reason);
            }
            state->way = State::Way::InPlace;
        } else if (exists) {
            const FsResult carried = state->fresh->CarryOver(old, *state->old);
            if (carried.code == FsCode::Denied) {
                // Another user's file, writable by us: replacing it would make it ours.
                state->way = State::Way::InPlace;
            } else if (!carried.Ok()) {
                throw refuse(carried.reason);
            }
        }
    }
    if (state->way == State::Way::InPlace) {
        state->fresh.reset();
        if (state->tempNamed) {
            (void)system.Remove(state->tempPath);
            state->tempNamed = false;
        }
        state->tempPath.clear();
        // Written in place, the old file is the input's last defence against a name that
        // reaches it where identities differ (another mount, a network path) and locks do not
        // meet. Through a FUSE mirror or a network share even the bytes read may be a cache's,
        // of before the input changed: there the file is not rewritten at all. Elsewhere
        // sizes and times may be a cache's, and bytes equal to the input's are refused.
        if (input != nullptr && system.ShownThroughACache(state->target)) {
            throw refuse(kInPlaceThroughACache);
        }
        if (input != nullptr) {
            const std::string reason = SameBytesReason(*state->old, *input->m_state->file);
            if (!reason.empty()) {
                throw refuse(reason);
            }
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
    if (const FsResult put = m_state->fresh->WriteAt(m_state->written, bytes); !put.Ok()) {
        m_failure = put.reason;
        return false;
    }
    m_state->written += static_cast<std::int64_t>(bytes.size());
    m_state->synced = false;
    m_state->flushedWithFileSystem = false;
    return true;
}

bool OutputFile::Close()
{
    if (!m_failure.empty()) {
        return false;
    }
    State& state = *m_state;
    if (state.way == State::Way::InPlace) {
        if (const FsResult cut = state.fresh->Truncate(state.written); !cut.Ok()) {
            m_failure = cut.reason;
            return false;
        }
    }
    if (!state.synced) {
        // Once its file system has been written out, a file's own flush only needs to tell
        // whether its bytes got there.
        FsResult synced{FsCode::NotSupported, ""};
        if (state.flushedWithFileSystem) {
            synced = state.fresh->CheckWrittenOut();
        }
        if (synced.code == FsCode::NotSupported) {
            synced = state.fresh->Sync();
        }
        if (!synced.Ok()) {
            m_failure = synced.reason;
            return false;
        }
    }
    state.synced = true;
    return true;
}

bool OutputFile::FlushFileSystem()
{
    State& state = *m_state;
    if (state.way == State::Way::Replace && state.fresh && m_failure.empty() &&
        state.fresh->SyncFileSystem().Ok()) {
        FlushedWithFileSystem();
        return true;
    }
    return false;
}

void OutputFile::StartWritingOut()
{
    if (m_state->fresh && m_failure.empty()) {
        m_state->fresh->StartWritingOut();
    }
}

void OutputFile::FlushedWithFileSystem()
{
    State& state = *m_state;
    if (state.way == State::Way::Replace && state.fresh) {
        state.flushedWithFileSystem = true;
    }
}

std::optional<std::uint64_t> OutputFile::FileSystemId() const
{
    FileStatus status;
    if (m_state->way != State::Way::Replace || !m_state->fresh ||
        !m_state->fresh->Status(status).Ok()) {
        return std::nullopt;
    }
    return status.identity.device;
}

std::string OutputFile::Folder() const
{
    return m_state->system->FolderOf(m_state->target);
}

void OutputFile::FlushFolder()
{
    State& state = *m_state;
    if (state.way != State::Way::Replace || !state.committed) {
        return;
    }
    if (const FsResult synced = state.system->SyncFolder(Folder()); !synced.Ok()) {
        m_syncWarning = synced.reason;
    }
}

void OutputFile::Commit(bool flushFolder)
{
    State& state = *m_state;
    FileSystem& system = *state.system;
    if (!Close()) {
        if (state.way == State::Way::Replace) {
            state.DiscardNew();
        }
        throw Error(Error::Kind::WriteFailed, state.name, m_failure);
    }
    // A failure before the new version is in place leaves no trace of it.
    auto fail = [&](const FsResult& result) {
        m_failure = result.reason;
        state.DiscardNew();
        return Error(Error::Kind::WriteFailed, state.name, m_failure);
    };
    if (state.way == State::Way::InPlace) {
        state.committed = true;
        const FsResult closed = state.fresh->Close();
        state.fresh.reset();
        if (!closed.Ok()) {
            m_failure = closed.reason;
            throw Error(Error::Kind::WriteFailed, state.name, m_failure);
        }
        return;
    }

    // An unnamed new file with no old one to replace is given its name at once: its bytes are
    // confirmed on the disk (Close() above), so no late write error is left to come, and the
    // name is taken only where nothing is, failing as MoveNew() would where a file appeared
    // there meanwhile.
    if (!state.old && !state.tempNamed) {
        if (const FsResult kept = state.fresh->Keep(state.target); !kept.Ok()) {
            throw fail(kept);
        }
        state.committed = true;
        (void)state.fresh->Close(); // complete and in place, whatever the handle says now
        state.fresh.reset();
        if (flushFolder) {
            FlushFolder();
        }
        return;
    }

    // Everything that can fail comes before the new file takes the old one's place: it gets a
    // name that outlives its handle (an unnamed file a hidden one, while it is still open), and
    // is closed, which may report a late write error.
    FsResult kept;
    if (state.tempNamed) {
        kept = state.fresh->Keep(state.tempPath);
    } else {
        kept.code = FsCode::Exists;
        for (int attempt = 0; attempt < kMaxTempAttempts && kept.code == FsCode::Exists;
             ++attempt) {
            state.tempPath = TempNameBeside(system, state.target);
            kept = state.fresh->Keep(state.tempPath);
        }
        state.tempNamed = kept.Ok();
    }
    if (!kept.Ok()) {
        throw fail(kept);
    }
    const FsResult closed = state.fresh->Close();
    state.fresh.reset();
    if (!closed.Ok()) {
        throw fail(closed);
    }
    // Where there was no old file, one that appeared meanwhile is somebody else's: kept.
    const FsResult placed = state.old ? system.Replace(state.tempPath, state.target, *state.old)
                                      : system.MoveNew(state.tempPath, state.target);
    if (!placed.Ok()) {
        throw fail(placed);
    }
    state.committed = true;
    if (state.old) {
        (void)state.old->Close();
        state.old.reset();
    }
    // The new version is in place and complete: a folder that cannot be flushed may lose the
    // rename in a crash, which the caller is told, but the run has not failed.
    if (flushFolder) {
        FlushFolder();
    }
}

// --- Whole files -----------------------------------------------------------------------------

std::string ReplaceWholeFile(const std::string& path, std::string_view bytes)
{
    return ReplaceWholeFile(path, bytes, FileSystem::Native());
}

std::string ReplaceWholeFile(const std::string& path, std::string_view bytes, FileSystem& system)
{
    std::unique_ptr<OutputFile> file = OutputFile::Create(path, nullptr, system);
    if (!file->Write(bytes)) {
        throw Error(Error::Kind::WriteFailed, path, file->WriteFailure());
    }
    file->Commit();
    return file->SyncWarning();
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t capacity,
                                         PipeUse pipes)
{
    return ReadWholeFile(path, capacity, pipes, FileSystem::Native());
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t capacity,
                                         PipeUse pipes, FileSystem& system)
{
    auto refuse = [&](const std::string& reason) {
        return Error(Error::Kind::CannotOpen, path, reason);
    };
    // Looked at before opening, so that a device is never opened at all, and a FIFO only when
    // it is to be read.
    FileStatus status;
    if (const FsResult looked = system.StatusOf(path, status); !looked.Ok()) {
        if (looked.code == FsCode::NotFound) {
            return std::nullopt;
        }
        throw refuse(looked.reason);
    }
    if (status.kind == FileKind::Folder) {
        return std::nullopt;
    }
    const bool pipeAllowed = pipes == PipeUse::ReadToTheEnd;
    const bool pipe = status.kind == FileKind::Pipe && pipeAllowed;
    if (status.kind != FileKind::Regular && status.kind != FileKind::Unknown && !pipe) {
        throw refuse(NotRegularReason(system, status.kind));
    }
    // A pipe is opened so that it waits for its writer, as any program reading it would.
    std::unique_ptr<SystemFile> file;
    if (const FsResult opened = system.OpenForReading(path, pipe, file); !opened.Ok()) {
        if (opened.code == FsCode::NotFound) {
            return std::nullopt;
        }
        throw refuse(opened.reason);
    }
    // The name may have been swapped for something else between the look and the open.
    if (const FsResult got = file->Status(status); !got.Ok()) {
        throw refuse(got.reason);
    }
    if (status.kind == FileKind::Regular) {
        if (file->Lock(LockMode::Shared) == LockResult::Conflict) {
            throw refuse(kLocked);
        }
        if (static_cast<std::uint64_t>(status.size) > capacity) {
            throw Error(Error::Kind::TooLarge, path);
        }
    } else if (!(status.kind == FileKind::Pipe && pipeAllowed)) {
        throw refuse(NotRegularReason(system, status.kind));
    }
    // The size is only a hint: the file may grow while it is read, so the cap holds here too.
    std::string bytes;
    for (;;) {
        const std::size_t chunk = std::min(kReadChunk, capacity + 1 - bytes.size());
        const std::size_t before = bytes.size();
        bytes.resize(before + chunk);
        std::size_t got = 0;
        const FsResult read = file->ReadOn(bytes.data() + before, chunk, got);
        bytes.resize(before + got);
        if (!read.Ok()) {
            throw refuse(read.reason);
        }
        if (bytes.size() > capacity) {
            throw Error(Error::Kind::TooLarge, path);
        }
        if (got == 0) {
            return bytes;
        }
    }
}

std::string OutputTarget(const std::string& name)
{
    std::string target;
    return FileSystem::Native().ResolveOutput(name, target).Ok() ? target : name;
}

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    FileStatus status;
    if (path.empty() || !FileSystem::Native().StatusOf(path, status).Ok() ||
        status.kind == FileKind::Unknown) {
        return std::nullopt;
    }
    return status.identity;
}

// --- What every system does alike ---------------------------------------------------------

FileHandle::FileHandle() : m_native(NoNativeFile()) {}

FileHandle::FileHandle(NativeFile native) : m_native(native) {}

FileHandle::~FileHandle()
{
    Close();
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_native(std::exchange(other.m_native, NoNativeFile()))
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_native = std::exchange(other.m_native, NoNativeFile());
    }
    return *this;
}

StandardInput::StandardInput(std::string name) : m_name(std::move(name)) {}

StandardInput::~StandardInput() = default;

StandardOutput::~StandardOutput() = default;

bool StandardOutput::Close()
{
    return m_failure.empty();
}

std::string ReadWholeStandardInput(std::size_t capacity, const std::string& name)
{
    // Read as a run reads it, at most `capacity` + 1 bytes: a pipe whose writer has gone has
    // ended, and one left non-blocking is waited for.
    constexpr std::size_t kReadChunk = 64 * 1024;
    StandardInput input(name);
    std::string bytes;
    for (;;) {
        const std::size_t chunk = std::min(kReadChunk, capacity + 1 - bytes.size());
        const std::size_t before = bytes.size();
        bytes.resize(before + chunk);
        const ByteSource::ReadResult read = input.Read(bytes.data() + before, chunk);
        bytes.resize(before + (read.status == ByteSource::ReadStatus::Ok ? read.count : 0));
        if (read.status == ByteSource::ReadStatus::Failed) {
            throw Error(Error::Kind::CannotOpen, name, input.ReadError().Reason());
        }
        if (bytes.size() > capacity) {
            throw Error(Error::Kind::TooLarge, name);
        }
        if (read.status == ByteSource::ReadStatus::End) {
            return bytes;
        }
    }
}

} // namespace vendrik
