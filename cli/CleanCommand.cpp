#include "cli/CleanCommand.h"

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"
#include "cli/Quoting.h"
#include "cli/RunReport.h"
#include "engine/CleaningRun.h"
#include "engine/Version.h"
#include "engine/base/Error.h"
#include "engine/files/FileLayer.h"
#include "engine/files/OutputPlan.h"
#include "headers/HeaderText.h"
#include "headers/StartDir.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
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
               const HeaderList& headers, const CommandLine& commandLine, std::ostream& out,
               std::ostream& err)
{
    for (const RunawayValue& runaway : report.runaways) {
        ReportError(err, "warning: " + RunawayWarning(QuoteFileName(input), runaway));
    }
    if (report.hidden) {
        // The cure is the recommended list in both modes; a run that had them all has nothing
        // to advise (its input leaves the part open already).
        const bool advise = AdvisesCompleteCleaning(headers, commandLine.options);
        ReportError(err, "warning: " + HiddenPartWarning(QuoteFileName(output), *report.hidden,
                                                         advise));
    }
    // Where a part is left open, the warning above says more: which part, and to where.
    if (report.textDifference && !report.hidden) {
        const bool advise = AdvisesCompleteCleaning(headers, commandLine.options);
        ReportError(err, "warning: " + TextDifferenceWarning(QuoteFileName(output),
                                                             *report.textDifference, advise));
    }
    if (report.textUnchecked) {
        ReportError(err, "warning: " + QuoteFileName(input) + ":" +
                             std::to_string(*report.textUnchecked) +
                             ": the text a browser shows was not compared from here on: the "
                             "input's ran more than 16 MiB ahead of the output's");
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
    ReportRun(input, output, *report, headers, commandLine, out, err);
    return true;
}

// One input of a run that cleans several files at once, with what its cleaning printed.
struct Job {
    std::size_t index = 0; // in the plan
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

// The inputs in order, each with its output and whether that output is refused. What the
// command's own outputs add to the refused files depends on how the earlier files fared; an
// input whose output may be one of those is marked deferred, to be decided when its turn comes.
std::vector<Job> PlanJobs(const OutputPlan& plan)
{
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < plan.Outputs().size(); ++i) {
        const PlannedOutput& planned = plan.Outputs()[i];
        Job job;
        job.index = i;
        job.input = planned.input;
        job.output = planned.output;
        job.refusal = planned.refusal.Text();
        job.deferred = planned.earlier.has_value();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Cleans the inputs as RunCleanCommand's loop does, `threads` of them at a time, and prints what
// each printed in the order of the inputs, as soon as it and those before it are done. Returns
// whether any failed.
bool CleanAtOnce(const CommandLine& commandLine, const HeaderList& headers, OutputPlan& plan,
                 unsigned threads, std::ostream& out, std::ostream& err)
{
    std::vector<Job> jobs = PlanJobs(plan);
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
                ReportRun(job->input, job->output, *job->report, headers, commandLine, out, err);
                cleaned = true;
            }
            job->report.reset();
            job->errText.clear();
            if (cleaned) {
                plan.MarkWritten(job->index);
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
            const std::string refusal = plan.RefusalNow(job.index).Text();
            bool cleaned = false;
            if (!refusal.empty()) {
                ReportError(err, Error(Error::Kind::CannotCreate, job.output, refusal));
            } else {
                cleaned = CleanOne(job.input, job.output, headers, commandLine, out, err, false);
            }
            if (cleaned) {
                plan.MarkWritten(job.index);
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

    // The header file is one that was read: not with --recommended, nor from standard input.
    std::optional<std::string> headerFile;
    if (!commandLine.recommended) {
        headerFile = commandLine.headersFile.value_or(kSettingsFileName);
    }
    OutputPlan plan(commandLine.inputs, NamingOf(commandLine), headerFile, kStandardStreamName);

    const unsigned jobs = JobsFor(commandLine);
    if (jobs > 1 && commandLine.inputs.size() > 1) {
        return CleanAtOnce(commandLine, headers, plan, jobs, out, err) ? kExitFileFailed : kExitOk;
    }
    bool anyFailed = false;
    for (std::size_t i = 0; i < plan.Outputs().size(); ++i) {
        const PlannedOutput& planned = plan.Outputs()[i];
        const std::string refusal = plan.RefusalNow(i).Text();
        if (!refusal.empty()) {
            ReportError(err, Error(Error::Kind::CannotCreate, planned.output, refusal));
            anyFailed = true;
        } else if (CleanOne(planned.input, planned.output, headers, commandLine, out, err,
                            drawProgress)) {
            plan.MarkWritten(i);
        } else {
            anyFailed = true;
        }
    }
    return anyFailed ? kExitFileFailed : kExitOk;
}

} // namespace vendrik
