#pragma once

#include "engine/CleaningOptions.h"
#include "engine/CleaningReport.h"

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

    // One line for the status bar: how many occurrences were removed and how many are left. When
    // some are left, it names the box, or both, that would remove them: "Repeat" whenever it is
    // off, "Keep line ends" when it is off and the input has lines ended by LF alone.
    static QString Line(const CleaningReport& report, const CleaningOptions& options);
    // The per-header table (rich text, for a tool tip): each header of the list with its
    // removed and left counts, then the passes and the bytes in and out.
    static QString Table(const CleaningReport& report);
    // For a message box: one paragraph per value that ran to the end of the input, naming its
    // header, its line and the end that never came. Empty when there was none.
    static QString Runaways(const CleaningReport& report);
};

} // namespace vendrik
