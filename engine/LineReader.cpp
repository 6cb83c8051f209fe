#include "engine/LineReader.h"

#include "engine/CountByte.h"

#include <algorithm>
#include <cstring>

namespace vendrik {
namespace {

constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;

bool MarkAfter(std::int64_t offset, const InputMark& mark)
{
    return offset < mark.offset;
}

} // namespace

LineReader::LineReader(ByteSource* source, std::size_t chunkSize, bool keepLineEnds,
                       const HeaderSearch* search)
    : m_source(source)
    , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
    , m_keepLineEnds(keepLineEnds)
    , m_slots(3)
    , m_size(source != nullptr ? source->Size() : -1)
    , m_search(search != nullptr && search->UsesPlaces() ? search : nullptr)
    , m_runSearch(search != nullptr && search->TellsByPlaces() ? search : nullptr)
{
    m_workers.push_back(std::make_unique<WorkerThread>());
    m_readTurns = std::make_unique<std::condition_variable[]>(1);
}

LineReader::~LineReader()
{
    // The chunks still being read ahead are not wanted any more.
    std::lock_guard lock(m_readMutex);
    m_readStopped = true;
}

void LineReader::CleanAhead(std::vector<std::unique_ptr<Precleaner>> precleaners,
                            std::size_t chunkSize)
{
    // Handing chunks to threads pays only for an input of many of them.
    constexpr std::int64_t kChunksWorthIt = 4;
    chunkSize = std::clamp<std::size_t>(chunkSize, 1, m_chunkSize);
    if (m_chunk >= 0 || precleaners.size() < 2 || m_size == ByteSource::kUnknownSize ||
        m_size < kChunksWorthIt * static_cast<std::int64_t>(chunkSize)) {
        return;
    }
    m_chunkSize = chunkSize;
    m_pipelined = true;
    m_precleaners = std::move(precleaners);
    m_workers.clear();
    for (std::size_t i = 0; i < m_precleaners.size(); ++i) {
        m_workers.push_back(std::make_unique<WorkerThread>());
    }
    m_readTurns = std::make_unique<std::condition_variable[]>(m_workers.size());
    // The current chunk, the one before it, and one being read ahead for each worker.
    m_slots.resize(m_precleaners.size() + 2);
}

void LineReader::KeepOrigins(Slot& slot)
{
    // A source that leaves bytes out answers for its latest read alone (see
    // ByteSource::InputMarks()): what it says is kept with the chunk, read ahead or not.
    slot.marked = m_source->KeepReadOrigins(slot.origins) && !slot.origins.Marks().empty();
}

void LineReader::Index(Slot& slot, std::size_t count)
{
    slot.index.Build({slot.bytes.data(), count}, m_keepLineEnds, m_search);
}

void LineReader::ReadAhead(std::int64_t chunk)
{
    WorkerOf(chunk).Run([this, chunk] {
        Slot& slot = SlotOf(chunk);
        slot.precleanedValid = false;
        {
            std::unique_lock lock(m_readMutex);
            ReadTurnOf(chunk).wait(lock, [&] { return m_turn == chunk; });
            slot.want = 0;
            slot.result = {ByteSource::ReadStatus::End, 0};
            try {
                if (!m_readStopped) {
                    slot.want = WantAt(m_readOffset);
                    if (slot.want > 0) {
                        if (slot.bytes.size() < slot.want) {
                            slot.bytes.resize(slot.want);
                        }
                        slot.result = m_source->Read(slot.bytes.data(), slot.want);
                    }
                    if (slot.result.status == ByteSource::ReadStatus::Ok) {
                        m_readOffset += static_cast<std::int64_t>(std::min(slot.result.count, slot.want));
                        KeepOrigins(slot);
                    } else {
                        m_readStopped = true;
                    }
                }
            } catch (...) {
                // The chunks after this one read nothing; what was thrown reaches the reader
                // when it waits for this chunk.
                m_readStopped = true;
                ++m_turn;
                lock.unlock();
                ReadTurnOf(chunk + 1).notify_one();
                throw;
            }
            ++m_turn;
        }
        ReadTurnOf(chunk + 1).notify_one();
        if (slot.result.status != ByteSource::ReadStatus::Ok) {
            return;
        }
        // The worker also goes through the chunk it read, for its index, and cleans it ahead.
        const std::size_t count = std::min(slot.result.count, slot.want);
        Index(slot, count);
        if (m_pipelined) {
            const std::size_t worker = static_cast<std::size_t>(chunk) % m_workers.size();
            m_precleaners[worker]->Clean({slot.bytes.data(), count}, slot.index, chunk == 0,
                                         slot.precleaned);
            slot.precleanedValid = true;
        }
    });
}

std::size_t LineReader::WantAt(std::int64_t offset) const
{
    if (m_size == ByteSource::kUnknownSize) {
        return m_chunkSize; // read on until the source says End
    }
    const std::int64_t left = m_size - offset;
    return left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(m_chunkSize)));
}

bool LineReader::Fill()
{
    if (m_exhausted) {
        return false;
    }
    const std::int64_t nextOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
    const std::int64_t next = m_chunk + 1;
    // Cleaning ahead, the first chunks are read ahead too.
    if (m_pipelined && m_ahead == 0 && next == 0) {
        for (; m_ahead < static_cast<int>(m_workers.size()); ++m_ahead) {
            ReadAhead(next + m_ahead);
        }
    }
    // Read into the slot after the current one, so that the line handed out last stays where
    // it is.
    Slot& slot = SlotOf(next);
    std::size_t want = 0;
    ByteSource::ReadResult result{ByteSource::ReadStatus::End, 0};
    try {
        if (m_ahead > 0) {
            --m_ahead;
            WorkerOf(next).Wait();
            want = slot.want;
            result = slot.result;
        } else {
            want = WantAt(nextOffset);
            if (want == 0) {
                m_exhausted = true;
                return false;
            }
            if (slot.bytes.size() < want) {
                slot.bytes.resize(want);
            }
            slot.precleanedValid = false;
            result = m_source->Read(slot.bytes.data(), want);
            std::lock_guard lock(m_readMutex); // no chunk is being read ahead now
            m_turn = next + 1;
            if (result.status == ByteSource::ReadStatus::Ok) {
                m_readOffset = nextOffset + static_cast<std::int64_t>(std::min(result.count, want));
                Index(slot, std::min(result.count, want));
                KeepOrigins(slot);
            }
        }
    } catch (...) {
        // The read failed by an exception, here or on the worker: the input ends here as after
        // a read error, never as at its end, should the reader be asked again.
        m_readFailed = true;
        m_exhausted = true;
        throw;
    }
    if (result.status != ByteSource::ReadStatus::Ok || result.count == 0) {
        m_readFailed = result.status == ByteSource::ReadStatus::Failed;
        m_exhausted = true;
        return false;
    }
    m_chunk = next;
    m_current = static_cast<std::size_t>(next) % m_slots.size();
    m_marked = slot.marked;
    m_markAt = 0; // the source's marks are those of this read now
    m_bufferOffset = nextOffset;
    m_begin = 0;
    m_end = std::min(result.count, want);
    m_placesFrom = 0;
    m_precleanedAt = 0;
    // The input ends at its first byte 26: nothing after it is ever looked at.
    if (!m_keepLineEnds) {
        if (const void* stop = std::memchr(slot.bytes.data(), kEndOfFile, m_end)) {
            m_end = static_cast<std::size_t>(static_cast<const char*>(stop) - slot.bytes.data());
            m_stopOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
            m_exhausted = true;
        }
    }
    // The next chunks are read on the workers while this one is cleaned. Reading one only
    // fetches it: a block counts as read when a byte of it is looked at, as before. Handing a
    // read to another thread costs a few microseconds, so small reads are made as needed.
    if (!m_exhausted && (m_pipelined || m_end >= kReadAheadFrom) &&
        WantAt(m_bufferOffset + static_cast<std::int64_t>(m_end)) > 0) {
        for (; m_ahead < static_cast<int>(m_workers.size()); ++m_ahead) {
            ReadAhead(m_chunk + 1 + m_ahead);
        }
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
    m_origins.clear();
    const std::string_view line = ReadBytesOfLine();
    if (!m_origins.empty()) {
        m_lineNumber = m_origins.front().line;
        return line;
    }
    m_lineNumber = m_nextLineNumber;
    m_nextLineNumber += 1 + m_lineFeeds;
    ++m_linesRead;
    return line;
}

std::int64_t LineReader::InputLineOf(std::int64_t offset)
{
    const std::span<const InputMark> marks = m_slots[m_current].origins.Marks();
    const auto mark = marks.begin() + static_cast<std::ptrdiff_t>(LastMarkAt(marks, offset));
    if (m_knownOffset < mark->offset || m_knownOffset > offset) {
        m_knownOffset = mark->offset;
        m_knownLine = mark->line;
    }
    // Line ends between the known place and `offset`, as text editors count them.
    const char* data = Data() + (m_knownOffset - m_bufferOffset);
    const std::int64_t ends =
        CountEditorLineEnds(data, static_cast<std::size_t>(offset - m_knownOffset));
    m_knownLine += ends;
    m_knownOffset = offset;
    return m_knownLine;
}

std::size_t LineReader::LastMarkAt(std::span<const InputMark> marks, std::int64_t offset)
{
    // Lines are read in order, so the answer is mostly the last one or a little after it.
    if (m_markAt >= marks.size() || marks[m_markAt].offset > offset) {
        const auto after = std::upper_bound(marks.begin(), marks.end(), offset, MarkAfter);
        // The marks begin at the first byte of the current buffer.
        m_markAt = static_cast<std::size_t>(after - marks.begin()) - 1;
        return m_markAt;
    }
    while (m_markAt + 1 < marks.size() && marks[m_markAt + 1].offset <= offset) {
        ++m_markAt;
    }
    return m_markAt;
}

void LineReader::NoteMarkedOrigins(std::int64_t from, std::int64_t to, std::size_t at)
{
    const std::span<const InputMark> marks = m_slots[m_current].origins.Marks();
    if (marks.empty() || (from == to && at > 0)) {
        return;
    }
    m_origins.push_back({at, InputLineOf(from)});
    auto mark = marks.begin() + static_cast<std::ptrdiff_t>(LastMarkAt(marks, from)) + 1;
    for (; mark != marks.end() && mark->offset < to; ++mark) {
        m_origins.push_back({at + static_cast<std::size_t>(mark->offset - from), mark->line});
    }
}

std::string_view LineReader::ReadBytesOfLine()
{
    m_lineEnd = {};
    if (m_source == nullptr) {
        return {};
    }
    bool spanning = false; // the line so far is in m_line rather than in a buffer
    m_lineFeeds = 0;
    // Without kept line ends, the LFs inside the line count for the line numbers; the chunk's
    // index has them, so a line of a gigabyte is not gone through again to count them.
    const auto countFeeds = [&](std::size_t length) {
        if (!m_keepLineEnds && CurrentIndex().HasLoneFeeds()) {
            m_lineFeeds += CurrentIndex().FeedsIn(m_begin, m_begin + length);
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
            NoteOrigins(m_bufferOffset + static_cast<std::int64_t>(m_begin),
                        m_bufferOffset + static_cast<std::int64_t>(m_end), m_line.Size());
            m_line.Append({from, m_end - m_begin});
            spanning = true;
            m_begin = m_end;
            continue;
        }
        const auto length = static_cast<std::size_t>(stop - from);
        countFeeds(length);
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin + length));
        NoteOrigins(m_bufferOffset + static_cast<std::int64_t>(m_begin),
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
    const std::span<const HeaderSearch::Place> places = CurrentIndex().Places();
    while (m_placesFrom < places.size() && places[m_placesFrom].at < m_lineStart) {
        ++m_placesFrom;
    }
    // The places whose fingerprint bytes all lie in the line; the last two the scan sees to.
    const std::size_t inside = m_lineStart + (m_lineLength > 2 ? m_lineLength - 2 : 0);
    std::size_t end = m_placesFrom;
    while (end < places.size() && places[end].at < inside) {
        ++end;
    }
    return HeaderSearch::KnownPlaces{places.subspan(m_placesFrom, end - m_placesFrom),
                                     m_lineStart};
}

LineReader::Lines LineReader::TakeCleanLines(std::vector<std::int64_t>& positions)
{
    Lines lines;
    if (m_runSearch == nullptr || m_source == nullptr || m_begin >= m_end ||
        !CurrentIndex().PlacesKept()) {
        return lines;
    }
    const char* const data = Data();
    const ChunkIndex& index = CurrentIndex();
    const std::span<const HeaderSearch::Place> places = index.Places();
    std::size_t placesFrom = m_placesFrom;
    std::size_t at = m_begin;
    std::int64_t feeds = 0;
    std::int64_t lastLineAfter = 0;
    for (;;) {
        const std::size_t end = index.NextLineEnd(at, m_end);
        if (end == m_end) {
            break; // the line goes on in the next chunk, or ends the input
        }
        std::size_t next = end + 1;
        std::string_view lineEnd = "\n";
        if (data[end] == '\r') {
            if (next == m_end) {
                break; // whether an LF follows is for the next chunk to tell
            }
            if (data[next] == kLf) {
                ++next;
                lineEnd = "\r\n";
            } else if (!m_keepLineEnds) {
                break;
            } else {
                lineEnd = "\r";
            }
        }
        // The places whose fingerprint bytes all lie in the line, as LinePlaces() gives them,
        // and then the last two bytes of the line, as NoneIn() looks at them.
        while (placesFrom < places.size() && places[placesFrom].at < at) {
            ++placesFrom;
        }
        const std::size_t length = end - at;
        const std::size_t inside = at + (length > 2 ? length - 2 : 0);
        if (placesFrom < places.size() && places[placesFrom].at < inside) {
            break;
        }
        if (!m_runSearch->NoneIn({data + at, length}, {})) {
            break;
        }
        // ReadLine() looks at the byte after a CR, for an LF; an LF that ends a line is the
        // last byte it looks at.
        Look(m_bufferOffset + static_cast<std::int64_t>(lineEnd == "\n" ? end : end + 1));
        positions.push_back(BlockPosition());
        lastLineAfter = lines.count + feeds; // editor line ends before this line
        if (!m_keepLineEnds && index.HasLoneFeeds()) {
            feeds += index.FeedsIn(at, end);
        }
        ++lines.count;
        lines.lastEnd = lineEnd;
        at = next;
    }
    if (lines.count == 0) {
        return lines;
    }
    lines.bytes = {data + m_begin, at - m_begin};
    lines.editorLineEnds = lines.count + feeds;
    m_begin = at;
    m_placesFrom = placesFrom;
    m_lineEnd = lines.lastEnd;
    m_origins.clear();
    m_line.Clear();
    m_lineInBuffer = false;
    m_lineInChunk = false;
    // Behind a source with input marks, lines are numbered from the marks as they are read;
    // the others are counted here.
    if (!m_marked) {
        m_lineNumber = m_nextLineNumber + lastLineAfter;
        m_nextLineNumber += lines.editorLineEnds;
        m_linesRead += lines.count;
    }
    return lines;
}

LineReader::Precleaned LineReader::TakePrecleaned(std::vector<std::int64_t>& positions)
{
    Precleaned taken;
    const Slot& slot = m_slots[m_current];
    if (!slot.precleanedValid || m_begin >= m_end) {
        return taken;
    }
    const PrecleanedChunk& chunk = slot.precleaned;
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
    m_origins.clear();
    m_line.Clear();
    m_lineInBuffer = false;
    m_lineInChunk = false;
    // Behind a source with input marks, lines are numbered from the marks as they are read.
    if (!m_marked) {
        m_lineNumber = m_nextLineNumber; // no line of its own: the next one is numbered on
        m_nextLineNumber += editorLineEnds;
        m_linesRead += taken.lines;
    }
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
    const Slot& slot = m_slots[m_current];
    const std::int64_t input = slot.marked ? slot.origins.InputOffset(m_looked) : m_looked;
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
