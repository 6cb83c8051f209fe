/*
 * Builds the zeroed rows of a run's report, sums their tallies, and reduces a runaway value to the
 * one end it waited for.
 */
#include "engine/run/CleaningReport.h"

namespace vendrik {

MissingEnd MissingEndOf(const RunawayValue& runaway)
{
    if (!runaway.end.empty()) {
        return {MissingEnd::Kind::BlockEnd, runaway.end};
    }
    switch (runaway.terminator) {
    case Terminator::DoubleQuote:
        return {MissingEnd::Kind::Quote, "\""};
    case Terminator::SingleQuote:
        return {MissingEnd::Kind::SingleQuote, "'"};
    case Terminator::Space:
        return {MissingEnd::Kind::Space, " "};
    // Both leave the switch for the return below it, which also gives a result for a value that no
    // case names.
    case Terminator::Angle:
    case Terminator::None:
        break;
    }
    return {MissingEnd::Kind::Angle, ">"};
}

CleaningReport CleaningReport::For(const HeaderList& headers)
{
    CleaningReport report;
    report.headers.reserve(headers.size());
    for (const std::string& header : headers) {
        // Empty and repeated headers are not skipped, so row i belongs to headers[i].
        report.headers.push_back({header, 0, 0});
    }
    return report;
}

std::int64_t CleaningReport::TotalRemoved() const
{
    std::int64_t total = 0;
    for (const HeaderTally& row : headers) {
        total += row.removed;
    }
    return total;
}

std::int64_t CleaningReport::TotalLeft() const
{
    std::int64_t total = 0;
    for (const HeaderTally& row : headers) {
        total += row.left;
    }
    return total;
}

} // namespace vendrik
