#include "engine/cleaning/PassChain.h"

#include "engine/base/CountByte.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vendrik {
namespace {

// Cleaners kept for reuse beyond those that wait: a line is under way in two at a time.
constexpr std::size_t kSpareCleaners = 4;
// From this length on, a line is cleaned in the buffer of the pass before rather than copied:
// a shorter one costs less to copy than a buffer of its own costs the pass that gives it up.
constexpr std::size_t kTakenOverFrom = 64 * 1024;

} // namespace

PassChain::PassChain(const HeaderSearch& search, const CleaningOptions& options,
                     CleaningReport* report, LineWriter& writer)
    : m_search(search)
    , m_ends(options.keepLineEnds)
    , m_countLeft(options.countLeft)
    , m_passesAfterFirst(static_cast<std::size_t>(std::max(options.passLimit, 2) - 1))
    , m_report(report)
    , m_writer(writer)
    , m_hits(search)
{
}

PassChain::~PassChain() = default;

void PassChain::Take(const TextLine& line, bool changed, bool showsNoHeader,
                     LineCleaner* firstPass)
{
    Deliver(line, 0, changed, showsNoHeader, nullptr, firstPass);
}

void PassChain::TakeSettled(std::string_view bytes, std::size_t deepest,
                            std::int64_t outputLines, bool countedAfterCr, bool endsInCr)
{
    m_writer.WriteLines(bytes);
    m_started = std::max(m_started, deepest);
    if (m_firstLeft != 0) {
        return;
    }
    // The first line was counted after a line of the chain that ran ahead; the run's own line
    // before it is what counts: an empty line ended by LF joins a lone CR before it.
    if (m_ends.LoneLfEndsALine() && !bytes.empty() && bytes.front() == '\n') {
        outputLines += (countedAfterCr ? 1 : 0) - (m_lastEndedInCr ? 1 : 0);
    }
    m_outputLine += outputLines;
    m_lastEndedInCr = endsInCr;
}

void PassChain::Finish()
{
    // A pass's input has ended once every pass below it has finished; passes that start
    // waiting on the way are above the one finished, and reached by the same loop.
    for (std::size_t index = 0;; ++index) {
        const auto waiting = m_waiting.lower_bound(index);
        if (waiting == m_waiting.end()) {
            break;
        }
        index = waiting->first;
        std::unique_ptr<LineCleaner> pass = std::move(waiting->second);
        m_waiting.erase(waiting);
        pass->Finish();
        const TextLine line = pass->Result();
        const bool changed = pass->Changed();
        const bool showsNoHeader = pass->ShowsNoHeader();
        Deliver(line, index + 1, changed, showsNoHeader, std::move(pass));
    }
    if (m_report == nullptr) {
        return;
    }
    m_report->passes = Passes();
    if (m_firstLeft != 0) {
        m_report->passLimit = PassLimitReached{Passes(), m_firstLeft, m_linesLeft};
    }
}

std::unique_ptr<LineCleaner> PassChain::TakeCleaner()
{
    if (m_spare.empty()) {
        auto cleaner = std::make_unique<LineCleaner>(m_search, m_ends, m_report, &m_pool);
        cleaner->LogRemovals(m_removalLog);
        return cleaner;
    }
    std::unique_ptr<LineCleaner> cleaner = std::move(m_spare.back());
    m_spare.pop_back();
    return cleaner;
}

void PassChain::Retire(std::unique_ptr<LineCleaner> cleaner)
{
    if (cleaner == nullptr) {
        return;
    }
    cleaner->ReleaseBuffer();
    if (m_spare.size() < kSpareCleaners) {
        m_spare.push_back(std::move(cleaner));
    }
}

void PassChain::Deliver(TextLine line, std::size_t level, bool changed, bool showsNoHeader,
                        std::unique_ptr<LineCleaner> holder, LineCleaner* firstPass)
{
    // Iterative rather than recursive: a chain can be many passes long.
    for (;;) {
        std::size_t index = level; // the pass that takes the line next, as an index
        if (!changed) {
            // Nothing in the line for a pass to remove: only a pass that reads ahead needs it.
            const auto waiting = m_waiting.lower_bound(index);
            if (waiting == m_waiting.end()) {
                break;
            }
            index = waiting->first;
        } else if (index == m_passesAfterFirst) {
            break; // the last pass allowed changed it
        } else if (index == m_started) {
            ++m_started;
        }
        m_deepest = std::max(m_deepest, index + 1);
        std::unique_ptr<LineCleaner> pass;
        LineCleaner::Step step;
        bool tookBuffer = false;
        if (const auto waiting = m_waiting.find(index); waiting != m_waiting.end()) {
            pass = std::move(waiting->second);
            m_waiting.erase(waiting);
            step = pass->Feed(line);
        } else if (changed && showsNoHeader) {
            // The pass would find nothing to remove: it is counted as made, and the line goes
            // on as it came, as from a pass that left it unchanged.
            changed = false;
            level = index + 1;
            continue;
        } else {
            pass = TakeCleaner();
            // The line is cleaned in the buffer it lies in, when that is one of a pass's.
            LineCleaner* const lineHolder = holder != nullptr ? holder.get() : firstPass;
            ByteBuffer bytes;
            if (lineHolder != nullptr && line.bytes.size() >= kTakenOverFrom &&
                lineHolder->TakeBuffer(line.bytes, bytes)) {
                step = pass->Start(line, std::move(bytes));
                tookBuffer = true;
            } else {
                step = pass->Start(line);
            }
        }
        firstPass = nullptr;
        if (step == LineCleaner::Step::NeedsLine) {
            // The line was read ahead: the pass keeps what it needs of it.
            m_waiting.emplace(index, std::move(pass));
            Retire(std::move(holder));
            return;
        }
        changed = pass->Changed();
        if (changed || tookBuffer) {
            // The line is now in the pass's buffer.
            if (changed) {
                showsNoHeader = pass->ShowsNoHeader();
            }
            Retire(std::move(holder));
            holder = std::move(pass);
            line = holder->Result();
        } else {
            // The result is the line as it came, in the holder's buffer.
            Retire(std::move(pass));
        }
        level = index + 1;
    }
    Write(line, changed);
    Retire(std::move(holder));
}

void PassChain::Write(const TextLine& line, bool last)
{
    m_writer.WriteLine(line.bytes, line.end);
    if (last) {
        ++m_limitWrites;
        // The next pass would change the line exactly when a header occurs in it.
        m_search.Scan(line.bytes, m_hits);
        bool left = false;
        for (std::size_t i = m_hits.Next(0); i != std::string_view::npos; i = m_hits.Next(i + 1)) {
            if (m_search.Find(line.bytes, i, m_hits) != std::string_view::npos) {
                left = true;
                break;
            }
        }
        if (left) {
            ++m_linesLeft;
            if (m_firstLeft == 0) {
                m_firstLeft = m_outputLine;
            }
            if (m_countLeft && m_report != nullptr) {
                m_counts.resize(m_search.Size());
                m_search.CountEach(line.bytes, m_hits, m_counts);
                for (std::size_t i = m_hits.Next(0); i != std::string_view::npos;
                     i = m_hits.Next(i + 1)) {
                    m_report->headers[i].left += static_cast<std::int64_t>(m_counts[i]);
                }
            }
        }
    }
    if (m_firstLeft != 0) {
        return;
    }
    // As text editors count: an LF in a line of the classic run is a line end to them, and an
    // empty line ended by LF after a lone CR makes one CR LF with it.
    if (m_ends.LinesHoldEditorLineEnds()) {
        m_outputLine += CountByte(line.bytes, '\n');
    }
    if (!line.end.empty() && !(m_lastEndedInCr && line.bytes.empty() && line.end == "\n")) {
        ++m_outputLine;
    }
    m_lastEndedInCr = line.end == "\r";
}

} // namespace vendrik
