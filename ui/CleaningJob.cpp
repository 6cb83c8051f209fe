#include "ui/CleaningJob.h"

#include "engine/CleaningRun.h"
#include "engine/base/Error.h"
#include "engine/run/ProgressSink.h"
#include "ui/ErrorBox.h"
#include "ui/TextBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <exception>
#include <limits>
#include <new>

namespace vendrik {

namespace {

// The same file for any two spellings of its path: links and "..", as far as they exist.
QString Identity(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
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
        m_maximum = maximum;
        m_nextPercentAt = 0;
        SetPosition(0);
    }

    // Called after every line: between two whole percents it only compares.
    void SetPosition(std::int64_t position) override
    {
        if (m_stop.load(std::memory_order_relaxed)) {
            throw RunStopped{};
        }
        if (position < m_nextPercentAt) {
            return;
        }
        emit m_job.Progress(position, m_maximum);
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
    if (outputField.isEmpty()) {
        return QString();
    }
    return QDir::cleanPath(QDir(startDir).absoluteFilePath(outputField));
}

QList<PlannedFile> PlanOutputs(const QStringList& inputs, const QString& outputField,
                               const QString& startDir)
{
    QList<PlannedFile> planned;
    if (inputs.size() == 1) {
        // The run itself refuses an output that is its input, with the system's word for it.
        planned.append({inputs.constFirst(), OutputPathOf(outputField, startDir), QString()});
        return planned;
    }
    const QString folder =
        outputField.isEmpty()
            ? startDir
            : QFileInfo(OutputPathOf(outputField, startDir)).absolutePath();
    QHash<QString, QString> inputIdentities; // identity -> input path
    for (const QString& input : inputs) {
        inputIdentities.insert(Identity(input), input);
    }
    QHash<QString, QString> outputsTaken; // identity -> the input that writes it
    for (const QString& input : inputs) {
        PlannedFile file{input, QDir(folder).filePath(QFileInfo(input).fileName()), QString()};
        const QString identity = Identity(file.output);
        if (const auto same = inputIdentities.constFind(identity);
            same != inputIdentities.cend()) {
            file.refusal =
                same.value() == input
                    ? QCoreApplication::translate("CleaningJob",
                                                  "its output would be the file itself; name "
                                                  "another folder under “Cleaned file”")
                    : QCoreApplication::translate("CleaningJob",
                                                  "its output would be %1, one of the files to "
                                                  "clean")
                          .arg(QDir::toNativeSeparators(same.value()));
            file.output.clear();
        } else if (const auto earlier = outputsTaken.constFind(identity);
                   earlier != outputsTaken.cend()) {
            file.refusal = QCoreApplication::translate("CleaningJob",
                                                       "its output %1 is the output of %2, "
                                                       "cleaned before it")
                               .arg(QDir::toNativeSeparators(file.output),
                                    QDir::toNativeSeparators(earlier.value()));
            file.output.clear();
        } else {
            outputsTaken.insert(identity, input);
        }
        planned.append(file);
    }
    return planned;
}

CleaningJob::CleaningJob(QList<PlannedFile> files, HeaderList headers, CleaningOptions options,
                         QObject* parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_headers(std::move(headers))
    , m_options(options)
{
    m_results.reserve(static_cast<std::size_t>(m_files.size()));
    for (const PlannedFile& file : m_files) {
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
    Stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CleaningJob::Start()
{
    m_thread = std::thread([this] { Work(); });
}

void CleaningJob::Stop()
{
    m_stop.store(true);
}

void CleaningJob::Work()
{
    const int count = static_cast<int>(m_results.size());
    SignallingSink progress(*this, m_stop);
    for (int index = 0; index < count && !m_stop.load(); ++index) {
        FileResult& result = m_results[static_cast<std::size_t>(index)];
        if (result.outcome == FileResult::Outcome::Refused) {
            continue;
        }
        emit FileStarted(index, count);
        try {
            // In the system's own form, so that an error names the file as the user knows it.
            result.report = RunCleaning(TextToBytes(QDir::toNativeSeparators(result.input)),
                                        TextToBytes(QDir::toNativeSeparators(result.output)),
                                        m_headers, progress, m_options);
            result.outcome = FileResult::Outcome::Cleaned;
        } catch (const RunStopped&) {
            result.outcome = FileResult::Outcome::NotDone;
        } catch (const Error& error) {
            result.outcome = FileResult::Outcome::Failed;
            result.reason = BytesToText(WithFullStop(error.FullText()));
        } catch (const std::bad_alloc&) {
            result.outcome = FileResult::Outcome::Failed;
            result.reason = BytesToText(WithFullStop(
                Error(Error::Kind::OutOfMemory, TextToBytes(result.input)).FullText()));
        } catch (const std::exception& error) {
            result.outcome = FileResult::Outcome::Failed;
            result.reason = BytesToText(WithFullStop(error.what()));
        }
    }
    emit Finished();
}

} // namespace vendrik
