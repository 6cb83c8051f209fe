#include "engine/Precleaner.h"

#include "engine/CountByte.h"

#include <algorithm>
#include <cstring>

namespace vendrik {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;

// A line that lies whole in a chunk, its line end included.
struct WholeLine {
    std::size_t start;
    std::size_t end;  // where its line end begins
    std::size_t next; // one past its line end
    std::string_view lineEnd;

    // The last byte reading the line looks at: the byte after a CR (for an LF), or the LF
    // that ends it.
    std::size_t Peek() const { return lineEnd == "\n" ? end : end + 1; }
};

// The whole line that begins at `at` in `chunk`, if its line end is in the chunk and, for a
// CR, the byte after it too (whether an LF belongs to the line end).
bool WholeLineAt(std::string_view chunk, const ChunkIndex& index, std::size_t at, WholeLine& line)
{
    const std::size_t end = index.NextLineEnd(at, chunk.size());
    if (end == chunk.size()) {
        return false;
    }
    line.start = at;
    line.end = end;
    if (chunk[end] != kCr) {
        line.next = end + 1;
        line.lineEnd = "\n";
        return true;
    }
    if (end + 1 == chunk.size()) {
        return false;
    }
    const bool crLf = chunk[end + 1] == kLf;
    line.next = end + (crLf ? 2 : 1);
    line.lineEnd = crLf ? "\r\n" : "\r";
    return true;
}

} // namespace

void PrecleanedChunk::Clear()
{
    firstStart = 0;
    lines.clear();
    output.Clear();
    removals.clear();
    left.clear();
}

Precleaner::Precleaner(const HeaderSearch& search, const CleaningOptions& options)
    : m_search(search)
    , m_keepLineEnds(options.keepLineEnds)
    , m_countLeft(options.countLeft)
    , m_repeat(options.repeat)
    , m_passesAfterFirst(static_cast<std::size_t>(std::max(options.passLimit, 2) - 1))
    , m_cleaner(search, options.keepLineEnds, nullptr, nullptr)
    , m_passes{LineCleaner(search, options.keepLineEnds, nullptr, nullptr),
               LineCleaner(search, options.keepLineEnds, nullptr, nullptr)}
{
}

bool Precleaner::RepeatPasses(TextLine& line, PrecleanedLine& done)
{
    // As PassChain delivers a line that a pass changed: to the next pass, until one changes
    // nothing; a change by the last pass allowed leaves what is left to the run to count.
    for (std::size_t pass = 0; done.changes > 0; ++pass) {
        LineCleaner& cleaner = m_passes[pass % 2];
        if (cleaner.Start(line) == LineCleaner::Step::NeedsLine) {
            return false;
        }
        if (!cleaner.Changed()) {
            return true;
        }
        ++done.changes;
        line = cleaner.Result();
        if (done.changes > m_passesAfterFirst) {
            return false;
        }
    }
    return true;
}

void Precleaner::Clean(std::string_view chunk, const ChunkIndex& index, bool startsALine,
                       PrecleanedChunk& into)
{
    into.Clear();
    if (!m_keepLineEnds) {
        if (const void* stop = std::memchr(chunk.data(), kEndOfFile, chunk.size())) {
            chunk = chunk.substr(0, static_cast<std::size_t>(static_cast<const char*>(stop) - chunk.data()));
        }
    }
    WholeLine line{};
    std::size_t at = 0;
    if (!startsALine) {
        if (!WholeLineAt(chunk, index, 0, line)) {
            return;
        }
        at = line.next;
    }
    into.firstStart = static_cast<std::uint32_t>(at);
    m_cleaner.LogRemovals(&into.removals);
    for (LineCleaner& pass : m_passes) {
        pass.LogRemovals(&into.removals);
    }
    // Line numbers only serve warnings about values that run to the end of the input, which
    // cleaning ahead never reaches.
    static const LineOrigin kNoOrigin{0, 0};
    const std::span<const LineOrigin> origins(&kNoOrigin, 1);
    const bool countFeeds = !m_keepLineEnds && index.HasLoneFeeds();
    const auto editorLineEnds = [&](const WholeLine& whole) {
        return 1 + (countFeeds ? index.FeedsIn(whole.start, whole.end) : 0);
    };
    const std::span<const HeaderSearch::Place> places = index.Places();
    std::size_t placesFrom = 0;
    while (WholeLineAt(chunk, index, at, line)) {
        const std::string_view bytes = chunk.substr(line.start, line.end - line.start);
        PrecleanedLine done{};
        done.settled = true;
        done.lines = 1;
        done.editorLineEnds = static_cast<std::uint32_t>(editorLineEnds(line));
        done.peek = static_cast<std::uint32_t>(line.Peek());
        std::size_t next = line.next;

        // The places whose fingerprint bytes all lie in the line, as the reader gives them.
        while (placesFrom < places.size() && places[placesFrom].at < line.start) {
            ++placesFrom;
        }
        const std::size_t inside = line.start + (bytes.size() > 2 ? bytes.size() - 2 : 0);
        std::size_t placesTo = placesFrom;
        while (placesTo < places.size() && places[placesTo].at < inside) {
            ++placesTo;
        }
        const HeaderSearch::KnownPlaces known{places.subspan(placesFrom, placesTo - placesFrom),
                                              line.start};
        const bool mayHoldHeader = m_search.UsesPlaces() ? !m_search.NoneIn(bytes, known)
                                   : m_search.TellsByPlaces()
                                       ? false
                                       : m_search.FirstCandidate(bytes) < bytes.size();
        TextLine cleaned{bytes, line.lineEnd, origins};
        if (mayHoldHeader) {
            LineCleaner::Step step =
                m_cleaner.Start(cleaned, m_search.UsesPlaces() ? &known : nullptr);
            bool whole = true;
            while (step == LineCleaner::Step::NeedsLine) {
                WholeLine more{};
                if (!WholeLineAt(chunk, index, next, more)) {
                    whole = false;
                    break;
                }
                ++done.lines;
                done.editorLineEnds += static_cast<std::uint32_t>(editorLineEnds(more));
                done.peek = static_cast<std::uint32_t>(more.Peek());
                next = more.next;
                step = m_cleaner.Feed({chunk.substr(more.start, more.end - more.start),
                                       more.lineEnd, origins});
            }
            if (!whole) {
                // The value runs past the chunk: this line and the rest are the run's. What it
                // logged lies past the last line's removalsEnd, and is never taken.
                break;
            }
            cleaned = m_cleaner.Result();
            done.askedEnd = m_cleaner.AskedEnd();
            if (m_repeat) {
                done.changes = m_cleaner.Changed() ? 1 : 0;
                if (!m_keepLineEnds) {
                    cleaned.end = "\r\n";
                }
                if (!RepeatPasses(cleaned, done)) {
                    // Left to the run, which takes lines cleaned ahead again once no pass of
                    // its own reads ahead: the lines after it are cleaned ahead as before.
                    done.settled = false;
                    done.changes = 0;
                    done.outputEnd = static_cast<std::uint32_t>(into.output.Size());
                    done.removalsEnd = into.lines.empty() ? 0 : into.lines.back().removalsEnd;
                    done.leftEnd = static_cast<std::uint32_t>(into.left.size());
                    done.inputEnd = static_cast<std::uint32_t>(next);
                    into.removals.resize(done.removalsEnd);
                    into.lines.push_back(done);
                    at = next;
                    continue;
                }
            } else if (m_cleaner.Changed() && m_countLeft) {
                m_cleaner.CountLeft(into.left);
            }
        }
        // As PassChain counts the output's lines: an LF in a classic line is one to an editor,
        // and an empty line ended by LF after a lone CR makes one CR LF with it.
        const std::string_view outputEnd = m_keepLineEnds ? cleaned.end : std::string_view("\r\n");
        done.emptyLineFeed = cleaned.bytes.empty() && outputEnd == "\n";
        done.endsInCr = outputEnd == "\r";
        done.outputLineEnds = static_cast<std::uint32_t>(
            (m_keepLineEnds ? 0 : CountByte(cleaned.bytes, '\n')) +
            (done.emptyLineFeed && !into.lines.empty() && into.lines.back().endsInCr ? 0 : 1));
        into.output.Append(cleaned.bytes);
        into.output.Append(outputEnd);
        done.inputEnd = static_cast<std::uint32_t>(next);
        done.outputEnd = static_cast<std::uint32_t>(into.output.Size());
        done.removalsEnd = static_cast<std::uint32_t>(into.removals.size());
        done.leftEnd = static_cast<std::uint32_t>(into.left.size());
        into.lines.push_back(done);
        at = next;
    }
    m_cleaner.LogRemovals(nullptr);
    for (LineCleaner& pass : m_passes) {
        pass.LogRemovals(nullptr);
    }
}

} // namespace vendrik
