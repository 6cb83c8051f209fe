#pragma once

#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"

#include <QCoreApplication>
#include <QString>

namespace vendrik {

// What the main window tells the user about a run, in the window's language.
class RunSummary
{
    Q_DECLARE_TR_FUNCTIONS(RunSummary)

public:
    // The captions of the two boxes that switch the cleaning modes.
    static QString KeepLineEndsCaption();
    static QString RepeatCaption();

    // One line for the status bar. First, when a browser hides part of the output, where
    // ("A browser hides the page from line 21. ", or for a comment that runs on over the start
    // of another "A browser hides lines 35 to 172 of the page. "). Then how many
    // occurrences were removed and how many are left; when some are left, it names the box, or
    // both, that would remove them: "Repeat" whenever it is off, "Keep line ends" when it is off
    // and the input has lines ended by LF alone. Values and blocks that ran to the end of the
    // input follow, counted, with their first lines ("; 1 value does not end (line 12)"), so
    // that they stay in sight once their message box is gone; last, when repeating stopped at
    // its pass limit with headers left, from which line ("; repeating stopped at 100 passes,
    // headers left from line 12").
    static QString Line(const CleaningReport& report, const CleaningOptions& options);
    // The per-header table (rich text, for a tool tip): each header of the list with its
    // removed and left counts, then the passes and the bytes in and out, then, when values ran
    // to the end of the input, a table of them: header, line and the end that never came, and
    // last Hidden() and PassLimit() as paragraphs.
    static QString Table(const CleaningReport& report, const CleaningOptions& options);
    // For a message box: one paragraph per value that ran to the end of the input, naming its
    // header, its line and the end that never came (a block entry's END as it stands). Empty
    // when there was none.
    static QString Runaways(const CleaningReport& report);
    // For a message box: what a browser does with a part of the output that it hides
    // (report.hidden), naming its kind and its line in the output (and, for a comment that runs
    // on over the start of another, the line where it ends), and how to clean the page
    // completely (the recommended list and both boxes), unless the run did so already. Empty
    // when a browser shows the whole output.
    // Without `withCure`, the sentence on the complete cleaning is left out.
    static QString Hidden(const CleaningReport& report, const CleaningOptions& options,
                          bool withCure = true);
    // For a message box: where a browser would first show other text of the output than of the
    // input (report.textDifference): less, more or other text, from which line of each, and
    // what each shows there, read in the page's `charset` (see PageText()). Empty when it
    // shows the same.
    static QString TextDifference(const CleaningReport& report, const QString& charset = {});
    // Whether cleaning the page of `report` again with the recommended list in both modes is
    // to be offered (see AdvisesCompleteCleaning()), judged by the list the run had, as the
    // report counts it.
    static bool AdvisesCompleteCleaning(const CleaningReport& report,
                                        const CleaningOptions& options);
    // For a message box: that the cleaned file is in place but its folder could not be flushed
    // to disk, with the system's reason. Empty when it was.
    static QString FolderSync(const CleaningReport& report);
    // For a message box: that repeating stopped at its pass limit (report.passLimit), the
    // first line of the output that still holds a garbage header and how many do, and that
    // cleaning the output again removes the rest. Empty when repeating did not stop short.
    static QString PassLimit(const CleaningReport& report);

    // "; 2 values do not end (lines 12, 40)" for the runaways of `report` that are blocks
    // (`blocks`) or values, naming the first three lines; empty when there is none.
    static QString RunawaysInBrief(const CleaningReport& report, bool blocks);

private:
    // "Removed 6, left 3" and the boxes that would remove the rest (see Line()).
    static QString RemovedAndLeft(const CleaningReport& report, const CleaningOptions& options);
    // `missing` as a sentence names it after "no": "double quote", "“>”", "“</style>”".
    static QString EndInSentence(const MissingEnd& missing);
    // `missing` as a table cell shows it (rich text).
    static QString EndInTable(const MissingEnd& missing);
    // "a comment (“<!--”)": the kind of part `kind` names, in a sentence.
    static QString HiddenKindInSentence(HiddenPart::Kind kind);
};

} // namespace vendrik
