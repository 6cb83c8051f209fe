/*
 * Gives the tests what they need around the code under test: scratch folders, locks and mounts
 * held by an object, work run in a child process or another program, and in-memory sinks and
 * sources that fail on cue. Functions that touch the system have a Windows and a POSIX form,
 * chosen at compile time. Setup that a machine may not allow is reported as a value, such as a
 * false flag or a note in angle brackets, so that a test can tell it from a real result.
 * RunProgram relies on TempDir and ReadBytes to catch output, and BindfsMirror relies on
 * RunProgram to mount and unmount.
 */
#include "testsupport/TestSupport.h"

#include "engine/base/Error.h"
#include "engine/files/PathText.h"

#ifdef _WIN32
#include <windows.h>
#else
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
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <stdexcept>

namespace vendrik::test {

// Draws random names until create_directory makes a new folder. It returns false for a name that
// is taken as well as for an error, so either leads to another try, and a folder that was already
// there is never adopted.
TempDir::TempDir()
{
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = temp / ("vendrik-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            // Replacing the permissions takes away whatever the umask left to the group and to
            // others.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            // The canonical path has no symbolic links in it, so it can be compared with paths
            // that the system has resolved.
            m_path = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

std::string TempDir::operator/(const std::string& name) const
{
    return Utf8FromPath(m_path / PathFromUtf8(name));
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Folders made read-only by a test must be opened up again before they can be emptied, and
    // on Windows so must read-only files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
        // is_directory and is_regular_file follow links, and so does the permission change.
        // Without the link check, a link made by a test would have its target changed, perhaps
        // outside this folder. The iterator enters a folder when it advances, after this body has
        // run, so a closed folder is open by then.
        if ((entry.is_directory(ignored) || entry.is_regular_file(ignored)) &&
            !entry.is_symlink(ignored)) {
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
    // The stream buffers, so a full disk may show only at the flush; left to the destructor, the
    // error would be lost. A failed open ends here too, since the stream stays in its failed
    // state.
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
    // Stream buffer iterators take the bytes raw, where formatted reading would skip white space.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Only the last part of each path is kept, and the set sorts it, so a test can compare
        // names whatever order the system lists them in.
        names.insert(Utf8FromPath(entry.path().filename()));
    }
    return names;
}

namespace {

// Turns what the operation does into one string for a test to compare. The handler for Error comes
// first, so its message returns bare, while another standard exception is marked by angle
// brackets.
std::string OutcomeOf(const std::function<std::string()>& operation)
{
    try {
        return operation();
    } catch (const Error& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("<other exception: ") + error.what() + ">";
    }
}

} // namespace

std::string NameOf(LockKind kind)
{
    return kind == LockKind::Record ? "Record" : "WholeFile";
}

#ifdef _WIN32
bool RunningAsRoot()
{
    return false;
}

std::string SystemText(int, unsigned long windowsError)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the buffer and stores its address
    // through this argument, hence the cast and the LocalFree below. For an unknown code the
    // length is 0 and the pointer stays null, which gives an empty string.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, windowsError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason(text != nullptr ? text : L"", length);
    LocalFree(text);
    // System messages end with a line break, often after a full stop: "Access is denied.\r\n"
    // becomes "Access is denied".
    while (!reason.empty() && (reason.back() == L' ' || reason.back() == L'\r' ||
                               reason.back() == L'\n' || reason.back() == L'.')) {
        reason.pop_back();
    }
    return Utf8FromUtf16(reason);
}

std::string OutcomeInChild(const ChildSetup& setup, const std::function<std::string()>& operation)
{
    // A limit of 0 counts as asked for, since unset limits are negative. The operation is not
    // called in this case.
    if (setup.unprivileged || setup.fileSizeLimit >= 0 || setup.memoryLimit >= 0 ||
        setup.withoutProc) {
        return "<not on Windows>";
    }
    return OutcomeOf(operation);
}
#else
bool RunningAsRoot()
{
    // The effective user id, not the real one, is what permission checks go by.
    return ::geteuid() == 0;
}

std::string SystemText(int posixError, unsigned long)
{
    return std::strerror(posixError);
}

// Forks, applies the setup in the child alone, runs the operation there and sends its outcome back
// as text through a pipe. The parent reads to the end before it waits: a child with more text than
// the pipe holds would otherwise block in write while the parent waited for it.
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
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. When the tests do not run as root nothing is dropped, and the operation runs as
        // the current user.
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
            // A mount namespace of its own and private propagation keep the unmounting of /proc
            // inside this child; with shared propagation the rest of the system would lose it too.
            // Where a step is not permitted, the note is sent and the operation does not run.
            if (setup.withoutProc &&
                (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::umount2("/proc", MNT_DETACH) != 0)) {
                outcome = "<cannot hide /proc>";
            }
            // Passing the limit raises SIGXFSZ, which kills the process by default. With the
            // signal ignored, the write fails with an error that the operation can handle. The
            // limit applies to files, not to the pipe that carries the outcome.
            if (setup.fileSizeLimit >= 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                                   static_cast<rlim_t>(setup.fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Text already present is a note about a setup step that failed, and is sent instead
            // of running the operation under the wrong conditions.
            if (outcome.empty()) {
                outcome = OutcomeOf(operation);
            }
        }
        // The child leaves through _exit, so exit handlers and buffered output inherited from the
        // test process do not run or appear twice.
        [[maybe_unused]] const ssize_t written =
            ::write(pipeFds[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string outcome;
    char buffer[256];
    ssize_t count;
    // Read returns 0 once all write ends are closed, which is why the parent closes its own copy
    // first; with that copy open the loop would never end.
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        outcome.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives this note, even if some text had arrived.
    if (!WIFEXITED(status)) {
        return "<child died>";
    }
    return outcome;
}

#endif

#ifndef _WIN32
// Opens for reading and writing, since an exclusive fcntl lock needs a descriptor that can write.
// Neither kind waits: if the file cannot be opened or someone else holds a lock, Locked() is
// false.
WriteLockHolder::WriteLockHolder(const std::filesystem::path& path, LockKind kind)
    : m_file(::open(path.c_str(), O_RDWR | O_CLOEXEC))
{
    if (kind == LockKind::WholeFile) {
        m_locked = m_file >= 0 && ::flock(static_cast<int>(m_file), LOCK_EX | LOCK_NB) == 0;
        return;
    }
    // Zeroed fields matter here: start 0 with length 0 covers the file to its end however far it
    // grows, and the open-file-description commands require l_pid to be 0. Such a lock also
    // conflicts with other descriptors in this same process, which a classic record lock would
    // not.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    m_locked = m_file >= 0 && ::fcntl(static_cast<int>(m_file), F_OFD_SETLK, &lock) == 0;
}

// Closing is enough to unlock, as both kinds belong to the open file description and end with its
// last descriptor. O_CLOEXEC keeps a program started meanwhile from holding on to it.
WriteLockHolder::~WriteLockHolder()
{
    if (m_file >= 0) {
        ::close(static_cast<int>(m_file));
    }
}
#else
WriteLockHolder::WriteLockHolder(const std::filesystem::path& path, LockKind)
    : m_file(reinterpret_cast<std::intptr_t>(
          CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
{
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. It fails too when another
    // handle is already open for writing, as the share mode asked for allows readers only.
    m_locked = reinterpret_cast<HANDLE>(m_file) != INVALID_HANDLE_VALUE;
}

WriteLockHolder::~WriteLockHolder()
{
    if (m_locked) {
        CloseHandle(reinterpret_cast<HANDLE>(m_file));
    }
}
#endif

#ifdef _WIN32
namespace {

// `arg` quoted so that the program's run-time splits it back out unchanged.
std::wstring QuotedArgument(const std::wstring& arg)
{
    // An empty argument must be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows how to write them. One before a
    // quote becomes three, two standing for itself and one escaping the quote; one before a letter
    // stays one.
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double only before a quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE InheritableFile(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    // Handles are not inherited by default; the child can use this one because it is marked here
    // and CreateProcessW is told to pass handles on.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& folder)
{
    TempDir capture;
    ProgramOutcome outcome;
    std::wstring commandLine = QuotedArgument(Utf16FromUtf8(program));
    for (const std::string& arg : args) {
        commandLine += L" " + QuotedArgument(Utf16FromUtf8(arg));
    }
    const HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = InheritableFile(capture.Path() / "out", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = InheritableFile(capture.Path() / "err", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // With no application name given, the program is taken from the first part of the command
    // line. CreateProcessW may write to that buffer, so it gets the string's own storage.
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &startup, &process);
    // The child has its own copies by now, so these can go whether or not it started.
    for (const HANDLE handle : {in, out, err}) {
        CloseHandle(handle);
    }
    if (started) {
        DWORD status = 0;
        WaitForSingleObject(process.hProcess, INFINITE);
        if (GetExitCodeProcess(process.hProcess, &status)) {
            outcome.status = static_cast<int>(status);
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    outcome.out = ReadBytes(capture.Path() / "out");
    outcome.err = ReadBytes(capture.Path() / "err");
    return outcome;
}
#else
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& folder)
{
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    // The pointers refer to strings owned by the caller, which outlive the call. The array and the
    // output paths are made before the fork, so the child need not allocate memory between fork
    // and exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    ProgramOutcome outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The output files are open before the change of folder, which therefore affects only the
        // program. If a step or execv fails, the child exits with 127, as a shell does for a
        // command it cannot find, and the caller sees that as the status.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork or a death by signal leaves the status at -1.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    }
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    return outcome;
}
#endif

ScopedMount::ScopedMount(const std::string& type, const std::string& source,
                         const std::filesystem::path& target, const std::string& options,
                         unsigned long flags)
    : m_target(target)
{
#ifdef _WIN32
    m_why = "no mounts on Windows";
    (void)type, (void)source, (void)options, (void)flags;
#else
    // Empty options are passed as a null pointer. On failure errno explains why, and the object
    // stays unmounted.
    if (::mount(source.c_str(), target.c_str(), type.c_str(), flags,
                options.empty() ? nullptr : options.c_str()) == 0) {
        m_mounted = true;
    } else {
        m_why = "cannot mount " + type + " here: " + std::strerror(errno);
    }
#endif
}

ScopedMount::~ScopedMount()
{
#ifndef _WIN32
    // MNT_DETACH takes the mount away even while files in it are open. This object must go before
    // a TempDir that holds its target, whose clean-up would otherwise walk into the mounted files.
    if (m_mounted) {
        ::umount2(m_target.c_str(), MNT_DETACH);
    }
#endif
}

BindfsMirror::BindfsMirror(const std::filesystem::path& source,
                           const std::filesystem::path& mirror, const std::string& options)
    : m_mirror(mirror)
{
    // bindfs goes into the background once the mirror is up, so RunProgram returns while it keeps
    // serving, and status 0 means mounted. Options "ro" are passed as "allow_other,ro".
    const ProgramOutcome mounted = RunProgram(
        "/usr/bin/bindfs",
        {"-o", options.empty() ? "allow_other" : "allow_other," + options, source.string(),
         mirror.string()},
        "/");
    m_mounted = mounted.status == 0;
    // Set after a success as well, so it has a meaning only when Mounted() is false.
    m_why = "bindfs cannot mount here: " + mounted.err;
}

BindfsMirror::~BindfsMirror()
{
    // fusermount3 belongs to FUSE 3 and fusermount to FUSE 2; the second is tried when the first
    // is absent or fails.
    if (m_mounted && RunProgram("/usr/bin/fusermount3", {"-u", m_mirror.string()}, "/").status != 0) {
        RunProgram("/usr/bin/fusermount", {"-u", m_mirror.string()}, "/");
    }
}

void RecordingSink::SetMaximum(std::int64_t maximum)
{
    // Recorded before the refusal, so the call is in the list even when it throws.
    calls.push_back("max " + std::to_string(maximum));
    if (failOnMaximum) {
        throw Error("refused");
    }
}

void RecordingSink::SetPosition(std::int64_t position)
{
    calls.push_back("pos " + std::to_string(position));
    if (onFirstPosition) {
        // The callback is moved out and cleared before it runs, so a SetPosition made from inside
        // it does not call it again. The explicit null is needed because a moved-from
        // std::function may still hold something.
        std::function<void()> once = std::move(onFirstPosition);
        onFirstPosition = nullptr;
        once();
    }
}

std::vector<std::int64_t> RecordingSink::Positions() const
{
    std::vector<std::int64_t> positions;
    for (const std::string& call : calls) {
        // Matches at the start only; "pos 12" then gives 12 from its fifth character on.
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

// With 10 bytes, pieces of 4 and failAt 6, the reads give 4 bytes, then 2, then Failed.
ByteSource::ReadResult MemorySource::Read(char* buffer, std::size_t capacity)
{
    std::size_t limit = m_bytes.size();
    if (m_failAt >= 0) {
        // Tested before the end of the data, so failAt equal to the size gives Failed where End
        // would come. A larger failAt is never reached.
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
    // The inner minimum keeps the subtraction from wrapping around if the public `bytes` is
    // already over capacity. With capacity 10 and 8 bytes held, a write of 5 stores 2 and returns
    // false.
    const std::size_t room = m_capacity - std::min(m_capacity, bytes.size());
    bytes.append(more.substr(0, room));
    return more.size() <= room;
}

ByteSource::ReadResult ThrowingSource::Read(char* buffer, std::size_t capacity)
{
    // Throws before the base class moves its offset, so no bytes are lost and a later read carries
    // on from the same place. The count has then passed the chosen number, so it throws once.
    if (++m_reads == m_throwingRead) {
        throw std::bad_alloc();
    }
    return MemorySource::Read(buffer, capacity);
}

bool ThrowingSink::Write(std::string_view more)
{
    // Throws before anything of this piece is stored; the earlier pieces stay in `bytes`.
    if (++m_writes == m_throwingWrite) {
        throw std::bad_alloc();
    }
    return MemorySink::Write(more);
}

} // namespace vendrik::test
