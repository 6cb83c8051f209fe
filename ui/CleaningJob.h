#pragma once

#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"
#include "engine/search/HeaderList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vendrik {

class OutputPlan;
class ProgressSink;

// One input of a job and where its cleaned text goes.
struct PlannedFile {
    QString input;   // absolute path
    QString output;  // absolute path; empty when the file is refused
    QString refusal; // why the file is not cleaned (then `output` is empty)
    // Its output may be that of a file before it, by names that a folder which ignores case
    // takes for one: whether it is refused is decided at its turn (BatchPlan::RefusalNow()).
    bool decidedAtItsTurn = false;
    // Refused because its output would be one of the inputs (itself included).
    bool outputIsAnInput = false;
};

// Where the window's inputs go, given the "Cleaned file" field and the start folder: the
// engine's OutputPlan, with the paths in the window's form and the reasons in its words.
// - One input goes to `outputField` itself, a relative name taken from `startDir`.
// - Several go into the folder of `outputField` (the start folder for a bare name), each under
//   its own file name. An input whose output would be one of the inputs (itself included), or the
//   output of an input before it, is refused with the reason; the others go on.
// - An output that is the settings file of `startDir` (the header list's file) is refused, in
//   vendrik-clean's words.
// `inputs` are absolute paths, in the order they are to be cleaned. Files are told apart by
// their identity, whatever path, link or case of letters reaches them.
class BatchPlan
{
public:
    BatchPlan(const QStringList& inputs, const QString& outputField, const QString& startDir);
    BatchPlan(BatchPlan&& other) noexcept;
    BatchPlan& operator=(BatchPlan&& other) noexcept;
    ~BatchPlan();

    // Every input with its output or its refusal, in the order of the inputs.
    const QList<PlannedFile>& Files() const { return m_files; }
    // At the turn of the file at `index`, for one decidedAtItsTurn: why its output must not be
    // written now, in vendrik-clean's words as the error box shows them ("Cannot create file
    // C:\clean\page.htm: written already by this command."), when it turned out to be the
    // output of a file cleaned before it. Empty when it may be written.
    QString RefusalNow(int index) const;
    // The output of the file at `index` has been written.
    void MarkWritten(int index);
    // The file at `index` is not to be cleaned, for `reason`.
    void Skip(int index, const QString& reason);

private:
    std::unique_ptr<OutputPlan> m_outputs;
    QList<PlannedFile> m_files;
};

// The files of BatchPlan(inputs, outputField, startDir).
QList<PlannedFile> PlanOutputs(const QStringList& inputs, const QString& outputField,
                               const QString& startDir);

// The absolute path that the "Cleaned file" field names: relative names are taken from
// `startDir`. Empty for an empty field.
QString OutputPathOf(const QString& outputField, const QString& startDir);

// What became of one file of a job.
struct FileResult {
    enum class Outcome {
        NotDone, // the job was stopped before the file's turn came, or during its run
        Cleaned, // the output holds the cleaned text
        Failed,  // the run failed: `reason` says why; the old output is as it was
        Refused, // not cleaned, for `reason`
        // Cleaned, but a browser would show other text of the result than of the input, and the
        // user chose not to put it in place: the old output is as it was.
        Withheld,
    };

    QString input;
    QString output;
    Outcome outcome = Outcome::NotDone;
    QString reason;         // for Failed and Refused: the message, as the error box shows it
    CleaningReport report;  // for Cleaned: what the run removed and left
};

// Cleans planned files one after another on a thread of its own, so that the window goes on
// answering during a run of any length. Signals reach objects of the window's thread queued.
// A file whose output is decided at its turn is refused then when that output was written
// before it. Stop() gives up the file being cleaned (its old output stays as it was, and
// nothing is left beside it) and every file after it.
//
// Every run compares the text a browser shows of its output with that of its input. With
// HoldChangedText(), a cleaned file whose text differs is not put in place at once: the job
// sends TextDiffers() and waits for Answer() (or Stop()) before it puts it there or throws it
// away.
class CleaningJob : public QObject
{
    Q_OBJECT

public:
    CleaningJob(BatchPlan plan, HeaderList headers, CleaningOptions options,
                QObject* parent = nullptr);
    // Stops the job and waits for its thread.
    ~CleaningJob() override;

    // Cleaned files whose text differs wait for Answer() before they take their old output's
    // place. Call before Start().
    void HoldChangedText() { m_holdChangedText = true; }

    // Starts the thread; call once.
    void Start();

    // After TextDiffers(): put the file's output in place (`keep`), or throw it away, leaving the
    // old output as it was. Stop() throws it away too.
    void Answer(bool keep);
    // Asks the job to stop as soon as the current file's run notices (within a line or a chunk).
    // Safe from any thread; Finished() still comes.
    void Stop();
    bool StopRequested() const { return m_stop.load(); }

    int FileCount() const { return static_cast<int>(m_results.size()); }
    // Every file's result, in the planned order. Complete once Finished() has come.
    const std::vector<FileResult>& Results() const { return m_results; }

signals:
    // The file at `index` (0-based) of `count` is about to be cleaned.
    void FileStarted(int index, int count);
    // The current file's run: its position and maximum in 128-byte blocks, sent when the whole
    // percentage changes.
    void Progress(qint64 position, qint64 maximum);
    // The file at `index` is cleaned, and a browser would show other text of its output than of
    // its input (its report says where): the job waits for Answer(). Results()[index].report
    // may be read until then.
    void TextDiffers(int index);
    // The job is over: all files were done, or it was stopped.
    void Finished();

private:
    void Work();
    // Cleans the file of `result`, putting its output in place unless the user chooses not to.
    void Clean(int index, FileResult& result, ProgressSink& progress);
    // Waits for Answer() or Stop(): whether to keep the output.
    bool WaitForAnswer();

    BatchPlan m_plan;
    HeaderList m_headers;
    CleaningOptions m_options;
    std::vector<FileResult> m_results;
    std::atomic<bool> m_stop{false};
    bool m_holdChangedText = false;
    std::mutex m_answerMutex;
    std::condition_variable m_answered;
    std::optional<bool> m_answer; // under m_answerMutex
    std::thread m_thread;
};

} // namespace vendrik
