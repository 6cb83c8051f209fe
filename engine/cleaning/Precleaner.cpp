#include "engine/cleaning/Precleaner.h"

#include "engine/cleaning/LineSink.h"
#include "engine/cleaning/PassChain.h"
#include "engine/reading/LineEnds.h"


namespace vendrik {

// Where the passes after the first write: the output of the chunk being cleaned, or nowhere
// when what they still hold of the chunk before is let go.
class Precleaner::OutputBuffer final : public ByteSink {
public:
    void WriteInto(ByteBuffer* buffer) { m_buffer = buffer; }
    bool Write(std::string_view bytes) override
    {
        if (m_buffer != nullptr) {
            m_buffer->Append(bytes);
        }
        return true;
    }
    bool Close() override { return true; }

private:
    ByteBuffer* m_buffer = nullptr;
};

namespace {

// The one pass of a chunk cleaned ahead without repeating: its lines go into the chunk's
// output as they are, and what is left in a changed line into its counts.
class ChunkOutput final : public LineSink {
public:
    ChunkOutput(PrecleanedChunk& into, bool countLeft) : m_into(into), m_countLeft(countLeft) {}

    void Take(const TextLine& line, bool changed, bool /*showsNoHeader*/,
              LineCleaner* firstPass) override
    {
        m_into.output.Append(line.bytes);
        m_into.output.Append(line.end);
        if (changed && m_countLeft && firstPass != nullptr) {
            firstPass->CountLeft(m_into.left);
        }
    }
    void TakeSettled(std::string_view bytes, std::size_t, std::int64_t, bool, bool) override
    {
        m_into.output.Append(bytes);
    }

private:
    PrecleanedChunk& m_into;
    bool m_countLeft;
};

} // namespace

Precleaner::Precleaner(const HeaderSearch& search, const CleaningOptions& options)
    : m_search(search)
    , m_options(options)
    , m_cleaner(search, LineEnds(options.keepLineEnds), nullptr, nullptr)
{
    if (m_options.repeat) {
        m_output = std::make_unique<OutputBuffer>();
        m_writer = std::make_unique<LineWriter>(m_output.get());
    }
}

Precleaner::~Precleaner() = default;

void Precleaner::Clean(std::string_view chunk, const ChunkIndex& index, bool startsALine,
                       PrecleanedChunk& into)
{
    into.Clear();
    const LineEnds ends(m_options.keepLineEnds);
    ChunkIndex::WholeLine line{};
    std::size_t at = 0;
    if (!startsALine) {
        if (!index.WholeLineAt(chunk, 0, line)) {
            return;
        }
        at = line.next;
    }
    into.firstStart = static_cast<std::uint32_t>(at);
    m_cleaner.LogRemovals(&into.removals);
    // Repeating: a chain of passes of its own for each chunk, as the run's is where no pass
    // holds a line back. What the writer still holds of the chunk before is let go.
    std::unique_ptr<LineSink> sink;
    PassChain* chain = nullptr;
    if (m_options.repeat) {
        m_output->WriteInto(nullptr);
        m_writer->Flush();
        m_output->WriteInto(&into.output);
        auto passes = std::make_unique<PassChain>(m_search, m_options, nullptr, *m_writer);
        passes->LogRemovals(&into.removals);
        chain = passes.get();
        sink = std::move(passes);
    } else {
        sink = std::make_unique<ChunkOutput>(into, m_options.countLeft);
    }
    // Line numbers only serve warnings about values that run to the end of the input, which
    // cleaning ahead never reaches.
    static const LineOrigin kNoOrigin{0, 0};
    const std::span<const LineOrigin> origins(&kNoOrigin, 1);
    const bool countFeeds = ends.LinesHoldEditorLineEnds() && index.HasLoneFeeds();
    const auto editorLineEnds = [&](const ChunkIndex::WholeLine& whole) {
        return 1 + (countFeeds ? index.FeedsIn(whole.start, whole.end) : 0);
    };
    std::size_t placesFrom = 0;
    while (index.WholeLineAt(chunk, at, line)) {
        const std::string_view bytes = chunk.substr(line.start, line.end - line.start);
        PrecleanedLine done{};
        done.lines = 1;
        done.editorLineEnds = static_cast<std::uint32_t>(editorLineEnds(line));
        done.peek = static_cast<std::uint32_t>(line.Peek());
        std::size_t next = line.next;

        // The places whose fingerprint bytes all lie in the line, as the reader gives them.
        const HeaderSearch::KnownPlaces known =
            index.PlacesOfLine(line.start, bytes.size(), placesFrom);
        const HeaderSearch::KnownPlaces* const places = index.PlacesKept() ? &known : nullptr;
        const bool mayHoldHeader = m_search.MayHold(bytes, places);
        TextLine cleaned{bytes, line.lineEnd, origins};
        bool changed = false;
        if (mayHoldHeader) {
            LineCleaner::Step step = m_cleaner.Start(cleaned, places);
            bool whole = true;
            while (step == LineCleaner::Step::NeedsLine) {
                ChunkIndex::WholeLine more{};
                if (!index.WholeLineAt(chunk, next, more)) {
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
            changed = m_cleaner.Changed();
            done.askedEnd = m_cleaner.AskedEnd();
        }
        cleaned.end = ends.Written(cleaned.end);
        sink->Take(cleaned, changed, changed && m_cleaner.ShowsNoHeader(),
                   mayHoldHeader ? &m_cleaner : nullptr);
        done.idle = sink->Idle();
        if (chain != nullptr) {
            if (chain->ReachedLimit()) {
                break; // what is left is counted by the run's output line numbers
            }
            if (done.idle) {
                // Where no pass holds a line back, what the chain wrote is the chunk's up to here.
                m_writer->Flush();
                done.deepest = static_cast<std::uint32_t>(chain->TakeDeepest());
                done.outputLine = static_cast<std::uint32_t>(chain->OutputLine());
                done.endsInCr = chain->LastEndedInCr();
            }
        }
        done.inputEnd = static_cast<std::uint32_t>(next);
        done.outputEnd = static_cast<std::uint32_t>(into.output.Size());
        done.removalsEnd = static_cast<std::uint32_t>(into.removals.size());
        done.leftEnd = static_cast<std::uint32_t>(into.left.size());
        into.lines.push_back(done);
        at = next;
    }
    m_cleaner.LogRemovals(nullptr);
}

} // namespace vendrik
