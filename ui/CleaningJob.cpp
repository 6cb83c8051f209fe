/*
 * Plans where cleaned texts go and cleans the files one after another on a worker thread.
 * BatchPlan takes each input's output from the engine's OutputPlan and words the clashes as
 * refusals; CleaningJob copies that plan into one result per file, so that one index names the
 * same file in plan, results and signals. Work() walks the results, asks the plan again at a
 * file's turn, runs the engine through Clean() and turns exceptions into outcomes. The other
 * thread talks back through an atomic stop flag and an answer guarded by a mutex.
 */
#include "ui/CleaningJob.h"

#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "engine/files/OutputPlan.h"
#include "engine/run/ProgressSink.h"
#include "headers/StartDir.h"
#include "ui/ErrorBox.h"
#include "ui/ErrorText.h"
#include "ui/TextBytes.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>
#include <limits>
#include <new>
#include <utility>

namespace vendrik {

namespace {

// A window's path as the engine takes it: in the system's own form, so that a message names the
// file as the user knows it.
std::string EnginePath(const QString& path)
{
    return TextToBytes(QDir::toNativeSeparators(path));
}

// An engine's path in the window's form.
QString WindowPath(const std::string& path)
{
    return QDir::fromNativeSeparators(BytesToText(path));
}

// Keeps order and count, since BatchPlan reads the engine's output number i as that of inputs[i].
std::vector<std::string> EnginePaths(const QStringList& paths)
{
    std::vector<std::string> converted;
    converted.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        converted.push_back(EnginePath(path));
    }
    return converted;
}

// One input to the field itself; several into its folder, or into the start folder when it is
// empty.
OutputNaming WindowNaming(const QStringList& inputs, const QString& outputField,
                          const QString& startDir)
{
    if (inputs.size() == 1) {
        return {OutputNaming::Rule::File, EnginePath(OutputPathOf(outputField, startDir))};
    }
    // OutputPathOf() gives an empty path for an empty field, so the start folder is named here
    // directly.
    if (outputField.isEmpty()) {
        return {OutputNaming::Rule::Folder, EnginePath(startDir)};
    }
    // The engine gets the whole path and uses its folder: with the start folder /home/me, the
    // field "clean/a.htm" becomes /home/me/clean/a.htm, and the files go into /home/me/clean.
    return {OutputNaming::Rule::FolderOfFile, EnginePath(OutputPathOf(outputField, startDir))};
}

// `refusal` of `output` as the error box shows it: in English vendrik-clean's words.
QString InCommandWords(const std::string& output, const OutputRefusal& refusal)
{
    QString reason;
    switch (refusal.reason) {
    case OutputRefusal::Reason::None:
        break;
    case OutputRefusal::Reason::Input:
        reason = QCoreApplication::translate("CleaningJob", "it is an input");
        break;
    case OutputRefusal::Reason::HeaderFile:
        reason = QCoreApplication::translate("CleaningJob", "it is the header file");
        break;
    case OutputRefusal::Reason::Written:
        reason = QCoreApplication::translate("CleaningJob", "written already by this command");
        break;
    }
    return ErrorSentence(ErrorText(Error::Kind::CannotCreate, BytesToText(output), reason));
}

// Thrown by the job's progress sink to end a run that was asked to stop. The run closes its
// files on the way out and leaves the old output as it was.
struct RunStopped {
};

// The progress sink of a run on the job's thread: it turns the run's steps into signals, one
// per whole percent, and ends the run when the job is stopped.
class SignallingSink final : public ProgressSink {
public:
    SignallingSink(CleaningJob& job, const std::atomic<bool>& stop) : m_job(job), m_stop(stop) {}

    void Show() override {}
    void Close() override {}

    void SetMaximum(std::int64_t maximum) override
    {
        // One sink serves all files of a job in turn, so the threshold goes back to 0 for each
        // run; SetPosition(0) then passes the comparison and reports the start of the new file.
        m_maximum = maximum;
        m_nextPercentAt = 0;
        SetPosition(0);
    }

    // Called after every line: between two whole percents it only compares.
    void SetPosition(std::int64_t position) override
    {
        // Tested before the percentage, so that a stop is noticed at each call and not just when a
        // percent is full. The exception leaves through the engine's run and is caught in Work().
        if (m_stop.load(std::memory_order_relaxed)) {
            throw RunStopped{};
        }
        if (position < m_nextPercentAt) {
            return;
        }
        emit m_job.Progress(position, m_maximum);
        // With a maximum of 250, position 0 is 0 % and the next threshold is (250 + 99) / 100 = 3;
        // position 3 is 1 %, and the next is (500 + 99) / 100 = 5. Adding 99 rounds up, as
        // position 2 would still be 0 %. A maximum of 0 counts as 100 %, which also avoids
        // dividing by zero; from 100 % on the threshold is out of reach and no more signals
        // follow.
        const std::int64_t percent = m_maximum > 0 ? position * 100 / m_maximum : 100;
        // The first position of the next whole percent.
        m_nextPercentAt = percent < 100 ? ((percent + 1) * m_maximum + 99) / 100
                                        : std::numeric_limits<std::int64_t>::max();
    }

private:
    CleaningJob& m_job;
    const std::atomic<bool>& m_stop;
    std::int64_t m_maximum = 0;
    std::int64_t m_nextPercentAt = 0;
};

} // namespace

QString OutputPathOf(const QString& outputField, const QString& startDir)
{
    // Keeps an empty field apart from a name: joined to the start folder, it would name that
    // folder itself.
    if (outputField.isEmpty()) {
        return QString();
    }
    // An absolute field is kept and a relative one joined, then "." and ".." are resolved:
    // "../out/a.htm" from /home/me gives /home/out/a.htm.
    return QDir::cleanPath(QDir(startDir).absoluteFilePath(outputField));
}

BatchPlan::BatchPlan(const QStringList& inputs, const QString& outputField,
                     const QString& startDir)
    : m_outputs(std::make_unique<OutputPlan>(
          EnginePaths(inputs), WindowNaming(inputs, outputField, startDir),
          EnginePath(QDir(startDir).filePath(QString::fromLatin1(kSettingsFileName)))))
{
    const std::vector<PlannedOutput>& outputs = m_outputs->Outputs();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const PlannedOutput& planned = outputs[static_cast<std::size_t>(i)];
        PlannedFile file{inputs[i], WindowPath(planned.output), QString()};
        switch (planned.refusal.reason) {
        case OutputRefusal::Reason::None:
        // Not refused in this switch: a clash with an earlier input is judged by `planned.earlier`
        // below.
        case OutputRefusal::Reason::Written:
            break;
        case OutputRefusal::Reason::Input:
            // Set for another input and for the file itself alike, but not for a single input,
            // which gets no refusal here.
            file.outputIsAnInput = inputs.size() > 1;
            if (planned.refusal.input != static_cast<std::size_t>(i)) {
                file.refusal =
                    QCoreApplication::translate("CleaningJob",
                                                "its output would be %1, one of the files to "
                                                "clean")
                        .arg(QDir::toNativeSeparators(
                            inputs[static_cast<qsizetype>(planned.refusal.input)]));
            } else if (inputs.size() > 1) {
                file.refusal = QCoreApplication::translate("CleaningJob",
                                                           "its output would be the file itself; "
                                                           "name another folder under “Cleaned "
                                                           "file”");
            }
            // One file named as its own output is refused by the run itself, in the system's
            // words.
            break;
        case OutputRefusal::Reason::HeaderFile:
            file.refusal = InCommandWords(planned.output, planned.refusal);
            break;
        }
        // A refusal found above goes first. A sure clash is refused now, naming the earlier input;
        // a possible one is left open until RefusalNow() is asked at the file's turn.
        if (file.refusal.isEmpty() && planned.earlier) {
            if (planned.surelyEarlier) {
                file.refusal =
                    QCoreApplication::translate("CleaningJob",
                                                "its output %1 is the output of %2, cleaned "
                                                "before it")
                        .arg(QDir::toNativeSeparators(file.output),
                             QDir::toNativeSeparators(
                                 inputs[static_cast<qsizetype>(*planned.earlier)]));
            } else {
                file.decidedAtItsTurn = true;
            }
        }
        // Cleared last, because the message above still needs the path.
        if (!file.refusal.isEmpty()) {
            file.output.clear();
        }
        m_files.append(file);
    }
}

// Defaulted here and not in the header, where OutputPlan is only declared: destroying the
// unique_ptr needs the complete type.
BatchPlan::BatchPlan(BatchPlan&& other) noexcept = default;
BatchPlan& BatchPlan::operator=(BatchPlan&& other) noexcept = default;
BatchPlan::~BatchPlan() = default;

QString BatchPlan::RefusalNow(int index) const
{
    // Files settled at planning time give an empty answer here, even refused ones; their reason is
    // in Files().
    if (!m_files.at(index).decidedAtItsTurn) {
        return QString();
    }
    const auto at = static_cast<std::size_t>(index);
    const OutputRefusal refusal = m_outputs->RefusalNow(at);
    return refusal ? InCommandWords(m_outputs->Outputs()[at].output, refusal) : QString();
}

void BatchPlan::MarkWritten(int index)
{
    m_outputs->MarkWritten(static_cast<std::size_t>(index));
}

// Has to come before the plan is handed to a CleaningJob, which copies the refusals in its
// constructor. Clearing `decidedAtItsTurn` keeps RefusalNow() from judging the file again.
void BatchPlan::Skip(int index, const QString& reason)
{
    PlannedFile& file = m_files[index];
    file.refusal = reason;
    file.output.clear();
    file.decidedAtItsTurn = false;
}

QList<PlannedFile> PlanOutputs(const QStringList& inputs, const QString& outputField,
                               const QString& startDir)
{
    // The list is copied into the return value before the temporary plan is destroyed.
    return BatchPlan(inputs, outputField, startDir).Files();
}

CleaningJob::CleaningJob(BatchPlan plan, HeaderList headers, CleaningOptions options,
                         QObject* parent)
    : QObject(parent)
    , m_plan(std::move(plan))
    , m_headers(std::move(headers))
    , m_options(options)
{
    // Makes one result per planned file, at the same index. Files that are not refused stay
    // NotDone, which is then already right for those a stop keeps from having their turn.
    m_results.reserve(static_cast<std::size_t>(m_plan.Files().size()));
    for (const PlannedFile& file : m_plan.Files()) {
        FileResult result;
        result.input = file.input;
        result.output = file.output;
        if (!file.refusal.isEmpty()) {
            result.outcome = FileResult::Outcome::Refused;
            result.reason = file.refusal;
        }
        m_results.push_back(std::move(result));
    }
}

CleaningJob::~CleaningJob()
{
    // Stop() also wakes a thread that waits for an answer; without it join() could block for good.
    // A job that was never started has nothing to join.
    Stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CleaningJob::Start()
{
    // Assigning to a std::thread that is still joinable ends the program, hence one call per job.
    m_thread = std::thread([this] { Work(); });
}

void CleaningJob::Stop()
{
    // The flag is set before the lock is taken. WaitForAnswer() tests it under the same mutex, so
    // the notification cannot fall between its test and its sleep and be lost.
    m_stop.store(true);
    const std::lock_guard lock(m_answerMutex);
    m_answered.notify_all();
}

void CleaningJob::Answer(bool keep)
{
    const std::lock_guard lock(m_answerMutex);
    // Kept until it is taken, so an answer that comes before the thread begins to wait still
    // counts. Give one answer per TextDiffers(): a spare one would settle the next file's
    // question.
    m_answer = keep;
    m_answered.notify_all();
}

bool CleaningJob::WaitForAnswer()
{
    std::unique_lock lock(m_answerMutex);
    m_answered.wait(lock, [this] { return m_answer.has_value() || m_stop.load(); });
    // A stop wins over an answer, and testing it first avoids reading an empty optional. The
    // exchange empties the answer, so that the next file waits for its own.
    return !m_stop.load() && *std::exchange(m_answer, std::nullopt);
}

void CleaningJob::Clean(int index, FileResult& result, ProgressSink& progress)
{
    // Without holding, the run puts the output in place itself and there is nothing to ask.
    if (!m_holdChangedText) {
        result.report = RunCleaning(EnginePath(result.input), EnginePath(result.output),
                                    m_headers, progress, m_options);
        result.outcome = FileResult::Outcome::Cleaned;
        return;
    }
    PendingOutput pending;
    result.report = RunCleaning(EnginePath(result.input), EnginePath(result.output), m_headers,
                                progress, m_options, {}, &pending);
    // Where the check had to stop, the guard still knows a part that hides the rest.
    if (result.report.textDifference || (result.report.hidden && result.report.textUnchecked)) {
        // The report is complete before the signal goes out and is left alone during the wait,
        // which lets the other thread read it meanwhile.
        emit TextDiffers(index);
        if (!WaitForAnswer()) {
            // Thrown away with `pending`: the old output stays.
            result.outcome = m_stop.load() ? FileResult::Outcome::NotDone
                                           : FileResult::Outcome::Withheld;
            return;
        }
    }
    PendingOutput* const outputs[] = {&pending};
    PlaceOutputs(outputs);
    // A failure to place the output is kept in `pending`; throwing it here lets Work() record it
    // like an error of the run itself.
    if (const std::optional<Error>& failure = pending.Failure()) {
        throw *failure;
    }
    result.report.folderSyncFailure = pending.SyncWarning();
    result.outcome = FileResult::Outcome::Cleaned;
}

void CleaningJob::Work()
{
    const int count = static_cast<int>(m_results.size());
    SignallingSink progress(*this, m_stop);
    // A failure ends one file, not the job: the loop goes on until the last file or a stop.
    for (int index = 0; index < count && !m_stop.load(); ++index) {
        FileResult& result = m_results[static_cast<std::size_t>(index)];
        if (result.outcome == FileResult::Outcome::Refused) {
            continue;
        }
        // Asked at the turn because the answer depends on what MarkWritten() has recorded so far.
        // Refused files send no FileStarted(): if the second of three is refused, the signals
        // carry the indexes 0 and 2, with a count of 3.
        if (const QString refusal = m_plan.RefusalNow(index); !refusal.isEmpty()) {
            result.outcome = FileResult::Outcome::Refused;
            result.reason = refusal;
            result.output.clear();
            continue;
        }
        emit FileStarted(index, count);
        try {
            Clean(index, result, progress);
            if (result.outcome == FileResult::Outcome::Cleaned) {
                // Withheld, failed and stopped files are not marked, as their output was not put
                // in place.
                m_plan.MarkWritten(index);
            }
        } catch (const RunStopped&) {
            result.outcome = FileResult::Outcome::NotDone;
        } catch (const Error& error) {
            result.outcome = FileResult::Outcome::Failed;
            result.reason = ErrorSentence(ErrorText(error));
        } catch (const std::bad_alloc&) {
            // Has to stand before the handler of std::exception, its base class, which would
            // otherwise take it.
            result.outcome = FileResult::Outcome::Failed;
            result.reason = ErrorSentence(ErrorText(Error::Kind::OutOfMemory, result.input, {}));
        } catch (const std::exception& error) {
            result.outcome = FileResult::Outcome::Failed;
            result.reason = BytesToText(WithFullStop(error.what()));
        }
    }
    emit Finished();
}

} // namespace vendrik
