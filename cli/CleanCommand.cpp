#include "cli/CleanCommand.h"

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"
#include "cli/Quoting.h"
#include "cli/RunReport.h"
#include "engine/CleaningRun.h"
#include "engine/Version.h"
#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
#include "engine/files/PathText.h"
#include "headers/HeaderText.h"
#include "headers/StartDir.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

namespace vendrik {
namespace {

const char* const kProgramName = "vendrik-clean";
// "-" as an input, a header file or an output: standard input or standard output.
const char* const kStandardStreamName = "-";

// In one piece: standard error writes each piece at once, and a line written in one piece is
// not torn apart by another program's lines on the same terminal.
void ReportError(std::ostream& err, const std::string& message)
{
    err << (std::string(kProgramName) + ": " + message + '\n') << std::flush;
}

void ReportError(std::ostream& err, const Error& error)
{
    ReportError(err, DescribeForTerminal(error));
}

// The files this command must not write: its inputs and the header file as they were when it
// started, and the outputs it has written. The run itself refuses only its own input; writing
// over another input, the header file or an output just made would silently destroy a file the
// user still wants. Each file is looked up once, so that many inputs stay cheap.
class ProtectedFiles {
public:
    void Add(const std::string& path, const std::string& reason)
    {
        if (const std::optional<FileIdentity> identity = IdentifyFile(path)) {
            m_reasons.emplace(*identity, reason); // the first reason given for a file stays
        }
    }

    // Why `output` must not be written, or "" when it may be.
    std::string RefusalOf(const std::string& output) const
    {
        return RefusalOf(IdentifyFile(output));
    }
    // The same for the file of `identity` (nothing: no file there).
    std::string RefusalOf(const std::optional<FileIdentity>& identity) const
    {
        if (!identity) {
            return "";
        }
        const auto found = m_reasons.find(*identity);
        return found == m_reasons.end() ? "" : found->second;
    }

private:
    std::map<FileIdentity, std::string> m_reasons;
};

// Cleans `input` into `output` (its output left in `pending`, when given, to be put in place
// later). Returns the run's report, or nothing, with the error reported to `err`, when the run
// failed.
std::optional<CleaningReport> RunOne(const std::string& input, const std::string& output,
                                     const HeaderList& headers, const CommandLine& commandLine,
                                     std::ostream& err, bool drawProgress,
                                     PendingOutput* pending = nullptr)
{
    // What is left in the output is counted only for a report that shows it.
    CleaningOptions options = commandLine.options;
    options.countLeft = commandLine.report;
    const StandardStreams standard{input == kStandardStreamName, output == kStandardStreamName};
    try {
        if (drawProgress) {
            ProgressBar bar(err, QuoteFileName(input));
            return RunCleaning(input, output, headers, bar, options, standard, pending);
        }
        NullProgressSink none;
        return RunCleaning(input, output, headers, none, options, standard, pending);
    } catch (const Error& error) {
        ReportError(err, error);
    } catch (const std::bad_alloc&) {
        ReportError(err, Error(Error::Kind::OutOfMemory, input));
    }
    return std::nullopt;
}

// What a run that succeeded has to say: a value that ran to the end of the input is warned
// about, and so is a part of the output that nothing closes; with --report the run's report
// goes to `out`.
void ReportRun(const std::string& input, const std::string& output, const CleaningReport& report,
               const CommandLine& commandLine, std::ostream& out, std::ostream& err)
{
    for (const RunawayValue& runaway : report.runaways) {
        ReportError(err, "warning: " + RunawayWarning(QuoteFileName(input), runaway));
    }
    if (report.hidden) {
        // The cure is the recommended list in both modes; a run that had them all has nothing
        // to advise (its input leaves the part open already).
        const bool advise = !(commandLine.recommended && commandLine.options.keepLineEnds &&
                              commandLine.options.repeat);
        ReportError(err, "warning: " + HiddenPartWarning(QuoteFileName(output), *report.hidden,
                                                         advise));
    }
    if (!report.folderSyncFailure.empty()) {
        ReportError(err, "warning: " + FolderSyncWarning(QuoteFileName(output),
                                                         report.folderSyncFailure));
    }
    if (report.passLimit) {
        ReportError(err, "warning: " + PassLimitWarning(QuoteFileName(output), *report.passLimit));
    }
    if (commandLine.report) {
        // Standard output holds the page: the report goes beside the messages instead.
        const bool toStandardOutput = output == kStandardStreamName;
        (toStandardOutput ? err : out) << ReportTable(input, output, report) << std::flush;
    }
}

// Cleans `input` into `output`, and says what came of it; false, with the error reported, when
// that failed.
bool CleanOne(const std::string& input, const std::string& output, const HeaderList& headers,
              const CommandLine& commandLine, std::ostream& out, std::ostream& err,
              bool drawProgress)
{
    const std::optional<CleaningReport> report =
        RunOne(input, output, headers, commandLine, err, drawProgress);
    if (!report) {
        return false;
    }
    ReportRun(input, output, *report, commandLine, out, err);
    return true;
}

// One input of a run that cleans several files at once, with what its cleaning printed.
struct Job {
    std::string input;
    std::string output;
    std::string refusal;   // why its output is refused before the run starts; "" when it is not
    bool deferred = false; // its output may be an earlier input's: decided and cleaned in turn
    // Filled in by the worker that cleaned it: the run's report, or its error in `errText`,
    // and the output, to be put in place with those of the jobs around it.
    bool done = false;
    std::optional<CleaningReport> report;
    PendingOutput pending;
    bool outOfMemory = false; // even its messages could not be kept
    std::string errText;
};

// Names under which `output` may be the output of another input: the file that is there now,
// and its path made absolute with every link and "." or ".." on the way resolved, in lower case
// (a file system may not tell "A.htm" from "a.htm"; where it does, two such outputs are only
// cleaned in turn, which changes nothing but the time).
// `folders` keeps the folders resolved so far, for the outputs after it: the outputs of -d are
// all in one.
using ResolvedFolders = std::map<std::filesystem::path, std::filesystem::path>;

// std::filesystem::weakly_canonical(path), which resolves every folder on the way, link by
// link: a name in a folder resolved before that is no link is that folder and the name.
std::filesystem::path WeaklyCanonical(const std::filesystem::path& path, ResolvedFolders& folders,
                                      std::error_code& error)
{
    const std::filesystem::path folder = path.parent_path();
    const std::filesystem::path name = path.filename();
    if (!folder.empty() && !name.empty() && name != "." && name != "..") {
        std::error_code statusError;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, statusError))) {
            auto found = folders.find(folder);
            if (found == folders.end()) {
                std::error_code folderError;
                std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, folderError);
                if (!folderError) {
                    found = folders.emplace(folder, std::move(resolved)).first;
                }
            }
            if (found != folders.end()) {
                error.clear();
                return found->second / name;
            }
        }
    }
    return std::filesystem::weakly_canonical(path, error);
}

// `identity` is that of the file there now, if any (IdentifyFile(output)).
std::vector<std::string> OutputKeys(const std::string& output,
                                    const std::optional<FileIdentity>& identity,
                                    ResolvedFolders& folders)
{
    std::vector<std::string> keys;
    if (identity) {
        keys.push_back("file " + std::to_string(identity->device) + " " +
                       std::to_string(identity->inode));
    }
    // Where a link named as the output leads, whether or not anything is there yet: a link to
    // the file that an earlier input of the command is about to write is that file.
    const std::filesystem::path path = PathFromUtf8(OutputTarget(output));
    std::error_code error;
    std::filesystem::path resolved = WeaklyCanonical(path, folders, error);
    if (error) {
        resolved = std::filesystem::absolute(path, error);
        resolved = error ? path.lexically_normal() : resolved.lexically_normal();
    }
#ifdef _WIN32
    std::wstring name = resolved.wstring();
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    }
    keys.push_back("path " + Utf8FromPath(name));
#else
    std::string name = Utf8FromPath(resolved);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    keys.push_back("path " + name);
#endif
    return keys;
}

// The inputs in order, each with its output and whether that output is refused. What the
// command's own outputs add to the refused files depends on how the earlier files fared; an
// input whose output may be one of those is marked deferred, to be decided when its turn comes.
std::vector<Job> PlanJobs(const CommandLine& commandLine, const ProtectedFiles& protectedFiles)
{
    std::vector<Job> jobs;
    std::set<std::string> outputsSoFar;
    ResolvedFolders folders;
    for (const std::string& input : commandLine.inputs) {
        Job job;
        job.input = input;
        job.output = OutputFor(commandLine, input);
        const std::optional<FileIdentity> identity = IdentifyFile(job.output);
        job.refusal = protectedFiles.RefusalOf(identity);
        if (job.refusal.empty()) {
            for (const std::string& key : OutputKeys(job.output, identity, folders)) {
                job.deferred = !outputsSoFar.insert(key).second || job.deferred;
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Cleans the inputs as RunCleanCommand's loop does, `threads` of them at a time, and prints what
// each printed in the order of the inputs, as soon as it and those before it are done. Returns
// whether any failed.
bool CleanAtOnce(const CommandLine& commandLine, const HeaderList& headers,
                 ProtectedFiles& protectedFiles, unsigned threads, std::ostream& out,
                 std::ostream& err)
{
    std::vector<Job> jobs = PlanJobs(commandLine, protectedFiles);
    std::vector<Job*> queue;
    for (Job& job : jobs) {
        if (job.refusal.empty() && !job.deferred) {
            queue.push_back(&job);
        }
    }

    // The files share the cores between them: none is also cleaned ahead on threads of its own.
    CommandLine oneThreadEach = commandLine;
    oneThreadEach.options.cleaningThreads = 0;

    // Outputs are put in place a batch at a time (see PlaceOutputs()): the file system is
    // flushed once for a batch, not once for each file. Workers run ahead of the placing by at
    // most kMostPending files, each holding its new output open until then.
    constexpr std::size_t kBatch = 64;
    constexpr std::size_t kMostPending = 2 * kBatch;
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable room;
    std::size_t placed = 0; // the jobs of the queue whose outputs are placed, under `mutex`
    bool inline_ = false;   // the jobs run in this thread, before the loop below: none waits
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < queue.size(); i = next++) {
            if (!inline_) {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return i < placed + kMostPending; });
            }
            Job& job = *queue[i];
            std::optional<CleaningReport> report;
            bool outOfMemory = false;
            std::string errText;
            try {
                std::ostringstream jobErr;
                report = RunOne(job.input, job.output, headers, oneThreadEach, jobErr, false,
                                inline_ ? nullptr : &job.pending);
                errText = std::move(jobErr).str();
            } catch (...) { // only a failed allocation gets here; no thread may let it out
                outOfMemory = true;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                job.report = std::move(report);
                job.outOfMemory = outOfMemory;
                job.errText = std::move(errText);
                job.done = true;
            }
            finished.notify_all();
        }
    };

    // Joined however the printing below ends, so that no thread outlives the run.
    struct Workers {
        std::vector<std::thread> threads;
        std::function<void()> release;
        ~Workers()
        {
            if (release) {
                release();
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
    } workers;
    workers.release = [&] {
        // Nothing waits for room once the loop below has ended, however it ended.
        {
            const std::lock_guard<std::mutex> lock(mutex);
            placed = queue.size();
        }
        room.notify_all();
    };
    const std::size_t wanted = std::min<std::size_t>(threads, queue.size());
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            workers.threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones there are share the work
        }
    }
    if (workers.threads.empty()) {
        inline_ = true;
        work();
    }

    bool anyFailed = false;
    std::vector<Job*> batch;
    // Puts the batch's outputs in place, then says for each, in the loop's order, what came of
    // it: the messages of a file come before its report.
    const auto placeBatch = [&] {
        std::vector<PendingOutput*> outputs;
        for (Job* job : batch) {
            if (job->report && !inline_) {
                outputs.push_back(&job->pending);
            }
        }
        PlaceOutputs(outputs);
        for (Job* job : batch) {
            err << job->errText << std::flush;
            if (job->outOfMemory) {
                ReportError(err, Error(Error::Kind::OutOfMemory, job->input));
            }
            bool cleaned = false;
            if (job->report && job->pending.Failure()) {
                ReportError(err, *job->pending.Failure());
            } else if (job->report) {
                if (!inline_) {
                    job->report->folderSyncFailure = job->pending.SyncWarning();
                }
                ReportRun(job->input, job->output, *job->report, commandLine, out, err);
                cleaned = true;
            }
            job->report.reset();
            job->errText.clear();
            if (cleaned) {
                protectedFiles.Add(job->output, "written already by this command");
            } else {
                anyFailed = true;
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            placed += batch.size();
        }
        room.notify_all();
        batch.clear();
    };
    for (Job& job : jobs) {
        if (!job.refusal.empty() || job.deferred) {
            placeBatch(); // every file before it is done and accounted for
        }
        if (!job.refusal.empty()) {
            ReportError(err, Error(Error::Kind::CannotCreate, job.output, job.refusal));
            anyFailed = true;
        } else if (job.deferred) {
            // The loop's own rule applies.
            const std::string refusal = protectedFiles.RefusalOf(job.output);
            bool cleaned = false;
            if (!refusal.empty()) {
                ReportError(err, Error(Error::Kind::CannotCreate, job.output, refusal));
            } else {
                cleaned = CleanOne(job.input, job.output, headers, commandLine, out, err, false);
            }
            if (cleaned) {
                protectedFiles.Add(job.output, "written already by this command");
            } else {
                anyFailed = true;
            }
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&job] { return job.done; });
            lock.unlock();
            batch.push_back(&job);
            if (batch.size() == kBatch) {
                placeBatch();
            }
        }
    }
    placeBatch();
    return anyFailed;
}

// Writes `text` to `out`; false, with the error reported, when it could not be written.
bool Print(std::ostream& out, std::ostream& err, const std::string& text)
{
    errno = 0;
    out << text << std::flush;
    if (out) {
        return true;
    }
    const int reason = errno;
    ReportError(err, Error::Describe(Error::Kind::WriteFailed, "",
                                     reason != 0 ? std::strerror(reason) : ""));
    return false;
}

} // namespace

std::string DescribeForTerminal(const Error& error)
{
    if (error.GetKind() == Error::Kind::Message) {
        return error.what();
    }
    // The window's text, with the file name quoted for a terminal; a line of its own on
    // standard error must say which of many files it is about.
    const std::string file = QuoteFileName(error.File());
    const std::string text = Error::DescribeFully(error.GetKind(), file, error.Reason());
    return Error::NamesFile(error.GetKind()) ? text : file + ": " + text;
}

HeaderList LoadHeaders(const std::optional<std::string>& headersFile)
{
    try {
        if (headersFile == kStandardStreamName) {
            return HeaderListFromText(ReadWholeStandardInput(kHeaderFileCapacity, *headersFile));
        }
        // A FIFO named on the command line is read to its end: the user set up its writer. One
        // that merely lies in the current folder under the default name may have no writer at
        // all (anyone can plant one in a shared folder), and waiting for it would hang every
        // run there; it is refused like any other default header file that cannot be read.
        const std::string path = headersFile.value_or(kSettingsFileName);
        const std::optional<std::string> text = ReadWholeFile(
            path, kHeaderFileCapacity, headersFile ? PipeUse::ReadToTheEnd : PipeUse::Refuse);
        if (text) {
            return HeaderListFromText(*text);
        }
        if (headersFile) {
            std::error_code ignored;
            const bool folder = std::filesystem::is_directory(path, ignored);
            throw Error(Error::Kind::CannotOpen, path, std::strerror(folder ? EISDIR : ENOENT));
        }
        return DefaultHeaders();
    } catch (const Error& error) {
        if (error.GetKind() != Error::Kind::TooLarge) {
            throw;
        }
        // The window's words ("Text exceeds memo capacity") speak of its editor, which the
        // command line has not: say what the limit is and what to do.
        throw Error(QuoteFileName(error.File()) + ": a header list may hold at most " +
                    std::to_string(kHeaderFileCapacity >> 20) + " MiB (" +
                    std::to_string(kHeaderFileCapacity) +
                    " bytes), and this one holds more: keep fewer or shorter headers in it");
    } catch (const std::bad_alloc&) {
        throw Error(Error::Kind::OutOfMemory, headersFile.value_or(kSettingsFileName));
    }
}

int RunCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool drawProgress)
{
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
        ReportError(err, parsed.error);
        err << UsageText() << std::flush;
        return kExitUsage;
    }
    const CommandLine& commandLine = parsed.commandLine;
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return Print(out, err, HelpText()) ? kExitOk : kExitFileFailed;
    case CommandLine::Action::Version:
        return Print(out, err, std::string(kProgramName) + " " + kVersion + "\n")
                   ? kExitOk
                   : kExitFileFailed;
    case CommandLine::Action::Clean:
        break;
    }

    HeaderList headers;
    if (commandLine.recommended) {
        headers = RecommendedHeaders();
    } else {
        try {
            headers = LoadHeaders(commandLine.headersFile);
        } catch (const Error& error) {
            ReportError(err, error);
            return kExitFileFailed;
        }
    }

    ProtectedFiles protectedFiles;
    for (const std::string& input : commandLine.inputs) {
        if (input != kStandardStreamName) {
            protectedFiles.Add(input, "it is an input");
        }
    }
    if (!commandLine.recommended && commandLine.headersFile != kStandardStreamName) {
        protectedFiles.Add(commandLine.headersFile.value_or(kSettingsFileName),
                           "it is the header file");
    }

    const unsigned jobs = JobsFor(commandLine);
    if (jobs > 1 && commandLine.inputs.size() > 1) {
        return CleanAtOnce(commandLine, headers, protectedFiles, jobs, out, err) ? kExitFileFailed
                                                                                 : kExitOk;
    }
    bool anyFailed = false;
    for (const std::string& input : commandLine.inputs) {
        const std::string output = OutputFor(commandLine, input);
        const std::string refusal =
            output == kStandardStreamName ? "" : protectedFiles.RefusalOf(output);
        if (!refusal.empty()) {
            ReportError(err, Error(Error::Kind::CannotCreate, output, refusal));
            anyFailed = true;
        } else if (CleanOne(input, output, headers, commandLine, out, err, drawProgress)) {
            protectedFiles.Add(output, "written already by this command");
        } else {
            anyFailed = true;
        }
    }
    return anyFailed ? kExitFileFailed : kExitOk;
}

} // namespace vendrik
