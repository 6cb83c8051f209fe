#include "engine/reading/LineReader.h"

#include <algorithm>

namespace vendrik {
namespace {

constexpr char kLf = '\n';

} // namespace

LineReader::LineReader(ByteSource* source, std::size_t chunkSize, LineEnds ends,
                       const HeaderSearch* search)
    : m_source(source)
    , m_ends(ends)
    , m_size(source != nullptr ? source->Size() : -1)
    , m_search(search != nullptr && search->UsesPlaces() ? search : nullptr)
    , m_runSearch(search != nullptr && search->TellsByPlaces() ? search : nullptr)
{
    if (source != nullptr) {
        m_chunks = std::make_unique<ChunkSource>(*source, chunkSize, ends, search);
    }
}

LineReader::~LineReader() = default;

void LineReader::CleanAhead(std::vector<std::unique_ptr<ChunkCleaner>> precleaners,
                            std::size_t chunkSize)
{
    if (m_chunks) {
        m_chunks->CleanAhead(std::move(precleaners), chunkSize);
    }
}

bool LineReader::Fill()
{
    if (m_exhausted || !m_chunks) {
        return false;
    }
    const std::int64_t nextOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
    ChunkSource::Chunk* chunk = nullptr;
    bool failed = false;
    try {
        chunk = m_chunks->Next(nextOffset, failed);
    } catch (...) {
        // The read failed by an exception, here or on a worker: the input ends here as after
        // a read error, never as at its end, should the reader be asked again.
        m_readFailed = true;
        m_exhausted = true;
        throw;
    }
    if (chunk == nullptr) {
        m_readFailed = failed;
        m_exhausted = true;
        return false;
    }
    m_chunk = chunk;
    m_marked = chunk->marked;
    m_lines.NewChunk(chunk->bytes.data(), nextOffset,
                     chunk->marked ? chunk->origins.Marks() : std::span<const InputMark>());
    m_bufferOffset = nextOffset;
    m_begin = 0;
    m_end = chunk->count;
    m_placesFrom = 0;
    m_precleanedAt = 0;
    // The input ends at its first byte 26: nothing after it is ever looked at.
    if (chunk->stop < m_end) {
        m_end = chunk->stop;
        m_stopOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
        m_exhausted = true;
    }
    // The next chunks are read on the workers while this one is cleaned. Reading one only
    // fetches it: a block counts as read when a byte of it is looked at, as before.
    if (!m_exhausted) {
        m_chunks->ReadAheadFrom(m_bufferOffset + static_cast<std::int64_t>(m_end),
                                m_end >= kReadAheadFrom);
    }
    return m_end > 0;
}

void LineReader::LookAtStop()
{
    if (m_stopOffset >= 0) {
        Look(m_stopOffset);
    }
}

bool LineReader::AtEndOfChunk()
{
    if (m_source == nullptr) {
        return true;
    }
    if (Fill()) {
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin));
        return false;
    }
    LookAtStop();
    return true;
}

const char* LineReader::FindLineEnd() const
{
    const std::size_t at = CurrentIndex().NextLineEnd(m_begin, m_end);
    return at < m_end ? Data() + at : nullptr;
}

std::string_view LineReader::ReadLine()
{
    m_lines.BeginLine();
    const std::string_view line = ReadBytesOfLine();
    m_lines.EndLine();
    return line;
}

std::string_view LineReader::ReadBytesOfLine()
{
    m_lineEnd = {};
    if (m_source == nullptr) {
        return {};
    }
    bool spanning = false; // the line so far is in m_line rather than in a buffer
    // Without kept line ends, the LFs inside the line count for the line numbers; the chunk's
    // index has them, so a line of a gigabyte is not gone through again to count them.
    const auto countFeeds = [&](std::size_t length) {
        if (m_ends.LinesHoldEditorLineEnds() && CurrentIndex().HasLoneFeeds()) {
            m_lines.AddLineFeeds(CurrentIndex().FeedsIn(m_begin, m_begin + length));
        }
    };
    m_line.Clear();
    m_lineInBuffer = false;
    m_lineInChunk = false;
    for (;;) {
        if (m_begin == m_end && !Fill()) {
            LookAtStop();
            m_lineInBuffer = spanning;
            return spanning ? m_line.View() : std::string_view();
        }
        const char* data = Data();
        const char* from = data + m_begin;
        const char* stop = FindLineEnd();
        if (stop == nullptr) {
            countFeeds(m_end - m_begin);
            Look(m_bufferOffset + static_cast<std::int64_t>(m_end) - 1);
            m_lines.NoteBytes(m_bufferOffset + static_cast<std::int64_t>(m_begin),
                        m_bufferOffset + static_cast<std::int64_t>(m_end), m_line.Size());
            m_line.Append({from, m_end - m_begin});
            spanning = true;
            m_begin = m_end;
            continue;
        }
        const auto length = static_cast<std::size_t>(stop - from);
        countFeeds(length);
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin + length));
        m_lines.NoteBytes(m_bufferOffset + static_cast<std::int64_t>(m_begin),
                    m_bufferOffset + static_cast<std::int64_t>(m_begin + length),
                    spanning ? m_line.Size() : 0);
        std::string_view line(from, length);
        if (spanning) {
            m_line.Append({from, length});
            line = m_line.View();
            m_lineInBuffer = true;
        } else {
            m_lineInChunk = true;
            m_lineStart = m_begin;
            m_lineLength = length;
        }
        m_begin += length + 1;
        if (*stop == kLf) {
            m_lineEnd = "\n";
            return line;
        }
        m_lineEnd = "\r";

        // An LF right after the CR belongs to the line end.
        if (m_begin == m_end) {
            if (!spanning) {
                // Two refills could come before the caller is done with the line.
                m_line.Assign(line);
                line = m_line.View();
                m_lineInBuffer = true;
                m_lineInChunk = false;
            }
            if (!Fill()) {
                LookAtStop();
                return line;
            }
        }
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin));
        if (Data()[m_begin] == kLf) {
            ++m_begin;
            m_lineEnd = "\r\n";
        }
        return line;
    }
}

std::optional<HeaderSearch::KnownPlaces> LineReader::LinePlaces()
{
    if (m_search == nullptr || !m_lineInChunk || !CurrentIndex().PlacesKept()) {
        return std::nullopt;
    }
    // Lines are read in order: the places before this one are passed for good.
    return CurrentIndex().PlacesOfLine(m_lineStart, m_lineLength, m_placesFrom);
}

LineReader::Lines LineReader::TakeCleanLines(std::vector<std::int64_t>& positions)
{
    Lines lines;
    if (m_runSearch == nullptr || m_source == nullptr || m_begin >= m_end ||
        !CurrentIndex().PlacesKept()) {
        return lines;
    }
    const char* const data = Data();
    const std::string_view chunk(data, m_end);
    const ChunkIndex& index = CurrentIndex();
    std::size_t placesFrom = m_placesFrom;
    std::size_t at = m_begin;
    std::int64_t feeds = 0;
    std::int64_t lastLineAfter = 0;
    ChunkIndex::WholeLine line{};
    // Up to a line that goes on in the next chunk or ends the input, or whose CR the next
    // chunk is to say whether an LF follows.
    while (index.WholeLineAt(chunk, at, line)) {
        if (line.lineEnd == "\r" && !m_ends.AreKept()) {
            break; // written as CR LF, not as it is
        }
        // As ReadLine() gives the line and the run tells whether a header may occur in it.
        const std::string_view bytes = chunk.substr(line.start, line.end - line.start);
        const HeaderSearch::KnownPlaces places =
            index.PlacesOfLine(line.start, bytes.size(), placesFrom);
        if (m_runSearch->MayHold(bytes, &places)) {
            break;
        }
        Look(m_bufferOffset + static_cast<std::int64_t>(line.Peek()));
        positions.push_back(BlockPosition());
        lastLineAfter = lines.count + feeds; // editor line ends before this line
        if (m_ends.LinesHoldEditorLineEnds() && index.HasLoneFeeds()) {
            feeds += index.FeedsIn(line.start, line.end);
        }
        ++lines.count;
        lines.lastEnd = line.lineEnd;
        at = line.next;
    }
    if (lines.count == 0) {
        return lines;
    }
    lines.bytes = {data + m_begin, at - m_begin};
    lines.editorLineEnds = lines.count + feeds;
    m_begin = at;
    m_placesFrom = placesFrom;
    m_lineEnd = lines.lastEnd;
    m_line.Clear();
    m_lineInBuffer = false;
    m_lineInChunk = false;
    m_lines.SkipLines(lines.count, lines.editorLineEnds, lastLineAfter);
    return lines;
}

LineReader::Precleaned LineReader::TakePrecleaned(std::vector<std::int64_t>& positions)
{
    Precleaned taken;
    if (m_chunk == nullptr || !m_chunk->precleanedValid || m_begin >= m_end) {
        return taken;
    }
    const PrecleanedChunk& chunk = m_chunk->precleaned;
    const auto startOf = [&](std::size_t i) -> std::size_t {
        return i == 0 ? chunk.firstStart : chunk.lines[i - 1].inputEnd;
    };
    // The run comes to the lines in order, so the one it wants is mostly the next one.
    while (m_precleanedAt < chunk.lines.size() && startOf(m_precleanedAt) < m_begin) {
        ++m_precleanedAt;
    }
    // Taken are the lines from one where nothing is held back (or the first) to the last such.
    const std::size_t first = m_precleanedAt;
    if (first == chunk.lines.size() || startOf(first) != m_begin ||
        (first > 0 && !chunk.lines[first - 1].idle)) {
        return taken;
    }
    std::size_t last = chunk.lines.size();
    for (std::size_t i = chunk.lines.size(); i-- > first;) {
        if (chunk.lines[i].idle) {
            last = i;
            break;
        }
    }
    if (last == chunk.lines.size()) {
        return taken;
    }
    std::int64_t editorLineEnds = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const PrecleanedLine& line = chunk.lines[i];
        taken.lines += line.lines;
        editorLineEnds += line.editorLineEnds;
        Look(m_bufferOffset + static_cast<std::int64_t>(line.peek));
        if (i == last) {
            taken.lastAskedEnd = line.askedEnd;
            break;
        }
        // Asking whether the input goes on looks at the next line's first byte.
        if (line.askedEnd) {
            Look(m_bufferOffset + static_cast<std::int64_t>(line.inputEnd));
        }
        positions.push_back(BlockPosition());
    }
    const PrecleanedLine* before = first == 0 ? nullptr : &chunk.lines[first - 1];
    const std::size_t outputFrom = before != nullptr ? before->outputEnd : 0;
    const std::size_t removalsFrom = before != nullptr ? before->removalsEnd : 0;
    const std::size_t leftFrom = before != nullptr ? before->leftEnd : 0;
    taken.bytes = chunk.output.View().substr(outputFrom, chunk.lines[last].outputEnd - outputFrom);
    taken.removals = std::span(chunk.removals).subspan(removalsFrom, chunk.lines[last].removalsEnd - removalsFrom);
    taken.left = std::span(chunk.left).subspan(leftFrom, chunk.lines[last].leftEnd - leftFrom);
    for (std::size_t i = first; i <= last; ++i) {
        taken.deepest = std::max<std::size_t>(taken.deepest, chunk.lines[i].deepest);
    }
    taken.outputLines = static_cast<std::int64_t>(chunk.lines[last].outputLine) -
                        (before != nullptr ? before->outputLine : 1);
    taken.takenAfterCr = before != nullptr && before->endsInCr;
    taken.endsInCr = chunk.lines[last].endsInCr;

    m_begin = chunk.lines[last].inputEnd;
    m_precleanedAt = last + 1;
    m_lineEnd = {};
    m_line.Clear();
    m_lineInBuffer = false;
    m_lineInChunk = false;
    m_lines.SkipLines(taken.lines, editorLineEnds);
    return taken;
}

bool LineReader::TakeLine(ByteBuffer& into)
{
    if (!m_lineInBuffer) {
        return false;
    }
    swap(m_line, into);
    m_line.Clear();
    m_lineInBuffer = false;
    return true;
}

std::int64_t LineReader::BlockPosition() const
{
    if (m_looked < 0 || m_source == nullptr) {
        return 0;
    }
    const std::int64_t block = static_cast<std::int64_t>(kBlockSize);
    const std::int64_t input =
        m_chunk != nullptr && m_chunk->marked ? m_chunk->origins.InputOffset(m_looked) : m_looked;
    const std::int64_t blocksLooked = input / block + 1;
    if (m_size == ByteSource::kUnknownSize) {
        return blocksLooked;
    }
    return std::min(blocksLooked * block, std::max<std::int64_t>(m_size, 0)) / block;
}

std::int64_t LineReader::BlockCount() const
{
    if (m_source == nullptr || m_size == ByteSource::kUnknownSize) {
        return -1;
    }
    return m_size / static_cast<std::int64_t>(kBlockSize);
}

} // namespace vendrik
