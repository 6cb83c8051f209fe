#include "engine/cleaning/BlockFilter.h"

#include "engine/base/CountByte.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vendrik {
namespace {

constexpr std::string_view kBlockMark = "...";
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;
constexpr std::size_t kNotFound = std::string_view::npos;

// The texts a BlockFilter looks for: each entry's START, then its END.
HeaderList StartsAndEnds(const std::vector<BlockEntry>& blocks)
{
    HeaderList texts;
    for (const BlockEntry& block : blocks) {
        texts.push_back(block.start);
        texts.push_back(block.end);
    }
    return texts;
}

HeaderList StartsOf(const std::vector<BlockEntry>& blocks)
{
    HeaderList starts;
    for (const BlockEntry& block : blocks) {
        starts.push_back(block.start);
    }
    return starts;
}

} // namespace

std::optional<BlockEntry> ParseBlockEntry(std::string_view header)
{
    const std::size_t mark = header.find(kBlockMark);
    if (mark == std::string_view::npos || mark == 0 ||
        mark + kBlockMark.size() == header.size()) {
        return std::nullopt;
    }
    return BlockEntry{std::string(header.substr(0, mark)),
                      std::string(header.substr(mark + kBlockMark.size()))};
}

SplitHeaderList SplitBlockEntries(const HeaderList& headers)
{
    SplitHeaderList split;
    split.lineHeaders = headers;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (std::optional<BlockEntry> block = ParseBlockEntry(headers[i])) {
            split.blocks.push_back(std::move(*block));
            split.blockIndex.push_back(i);
            split.lineHeaders[i].clear();
        }
    }
    return split;
}

BlockFilter::BlockFilter(ByteSource& input, std::vector<BlockEntry> blocks, LineEnds ends,
                         std::size_t chunkSize)
    : m_input(input)
    , m_blocks(std::move(blocks))
    , m_finder(StartsAndEnds(m_blocks))
    , m_stopAtByte26(ends.Byte26EndsTheInput())
    , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
    , m_held(m_finder)
    , m_nextStart(m_blocks.size(), kNone)
    , m_noStartBefore(m_blocks.size(), 0)
    , m_spans(m_blocks.size(), 0)
{
    std::size_t longestEnd = 0;
    for (const BlockEntry& block : m_blocks) {
        m_longestStart = std::max(m_longestStart, block.start.size());
        longestEnd = std::max(longestEnd, block.end.size());
    }
    m_room = std::max(m_longestStart, longestEnd);
    m_buffer.resize(m_room + m_chunkSize);
    // A file of more than one piece is read ahead, a pipe is not: a read past what the run
    // needs (a byte 26 ends it) could wait for input that never comes.
    m_readsAhead = m_input.Size() != kUnknownSize &&
                   m_input.Size() > static_cast<std::int64_t>(m_chunkSize);
    if (m_readsAhead) {
        m_ahead.resize(m_buffer.size());
    }
}

void BlockFilter::CountLinesTo(std::size_t until)
{
    // Called with `until` only moving forward, between refills. A CR ends a line unless an LF
    // follows it; a CR that is the last byte held waits for the next byte to decide. That byte
    // decides as soon as it is held, even when nothing is counted past it: m_line is then the
    // line of m_buffer[m_counted], as the mark of a segment that begins there must say.
    const auto* data = reinterpret_cast<const unsigned char*>(m_buffer.data());
    if (m_pendingCr && m_counted < m_len) {
        m_line += data[m_counted] != kLf;
        m_pendingCr = false;
    }
    if (until <= m_counted) {
        return;
    }
    std::int64_t ends = 0;
    if (m_counted + 1 < until) {
        ends += CountEditorLineEnds(m_buffer.data() + m_counted, until - 1 - m_counted);
    }
    const unsigned char last = data[until - 1];
    if (last == kLf) {
        ++ends;
    } else if (last == kCr) {
        if (until < m_len) {
            ends += data[until] != kLf;
        } else {
            m_pendingCr = true;
        }
    }
    m_line += ends;
    m_counted = until;
}

void BlockFilter::Refill()
{
    CountLinesTo(m_pos);
    const std::size_t kept = m_len - m_pos;
    std::fill(m_nextStart.begin(), m_nextStart.end(), kNone);
    std::fill(m_noStartBefore.begin(), m_noStartBefore.end(), 0);
    m_windowScanned = false;
    if (m_readsAhead) {
        RefillFromAhead(kept);
        return;
    }
    if (kept > 0 && m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
    }
    m_bufferInput += static_cast<std::int64_t>(m_pos);
    m_counted -= m_pos;
    m_pos = 0;
    m_len = kept;

    const std::int64_t size = m_input.Size();
    const std::int64_t left = size == kUnknownSize ? static_cast<std::int64_t>(m_chunkSize)
                                                   : size - m_inputRead;
    if (left <= 0) {
        m_inputEnded = true;
        return;
    }
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(m_chunkSize)));
    TakeRead(m_input.Read(m_buffer.data() + m_len, want), want);
}

void BlockFilter::ReadAhead()
{
    const std::int64_t left = m_input.Size() - m_inputRead;
    m_aheadWant = static_cast<std::size_t>(
        std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(m_chunkSize)));
    if (m_aheadWant == 0) {
        return;
    }
    m_reader.Run([this] {
        m_aheadResult = m_input.Read(m_ahead.data() + m_room, m_aheadWant);
    });
}

void BlockFilter::RefillFromAhead(std::size_t kept)
{
    if (m_aheadWant == 0) {
        ReadAhead(); // the first piece, or one after the input ended
    }
    if (m_aheadWant == 0) {
        m_inputEnded = true;
        return;
    }
    m_reader.Wait(); // what the read threw, it throws here, as a read in place would
    const std::size_t want = std::exchange(m_aheadWant, 0);
    // The unworked bytes go right before the new ones, and the buffers change places: the
    // bytes before them are never looked at again.
    const std::size_t front = m_room - kept;
    std::memcpy(m_ahead.data() + front, m_buffer.data() + m_pos, kept);
    m_bufferInput += static_cast<std::int64_t>(m_pos) - static_cast<std::int64_t>(front);
    m_counted = front;
    m_pos = front;
    m_len = m_room;
    m_buffer.swap(m_ahead);
    TakeRead(m_aheadResult, want);
    if (!m_inputEnded) {
        ReadAhead();
    }
}

void BlockFilter::TakeRead(const ReadResult& result, std::size_t want)
{
    if (result.status != ReadStatus::Ok || result.count == 0) {
        m_readFailed = result.status == ReadStatus::Failed;
        m_inputEnded = true;
        return;
    }
    const std::size_t count = std::min(result.count, want);
    m_inputRead += static_cast<std::int64_t>(count);
    if (m_stopAtByte26) {
        if (const void* stop = std::memchr(m_buffer.data() + m_len, kEndOfFile, count)) {
            const auto at =
                static_cast<std::size_t>(static_cast<const char*>(stop) - m_buffer.data());
            m_stopOffset = InputAt(at);
            m_len = at;
            m_inputEnded = true;
            return;
        }
    }
    m_len += count;
}

std::pair<std::size_t, std::size_t> BlockFilter::FindStart()
{
    const std::string_view held(m_buffer.data(), m_len);
    // The buffer is looked through a window at a time: what the prefilter finds in a window
    // tells which STARTs may begin there, and only those are looked for, so that a long list
    // costs about as much as a short one. A window is kept while the STARTs in it are worked
    // through.
    const std::size_t width = std::max<std::size_t>(kStartWindow, 2 * m_longestStart);
    for (bool onward = false;; onward = true) {
        if (!m_windowScanned || onward || m_pos >= m_windowEnd) {
            // The window begins where the last one ended, or later.
            const std::size_t from = m_windowScanned ? std::max(m_pos, m_windowEnd) : m_pos;
            m_windowScanned = true;
            m_windowStart = from;
            m_windowEnd = std::min(m_len, from + width);
            m_windowText = std::min(m_len, m_windowEnd + m_longestStart - 1);
            m_finder.Scan(held.substr(from, m_windowText - from), m_held);
        }
        // A START that begins in the window lies wholly in its text, and is among the hits.
        const std::string_view text = held.substr(0, m_windowText);
        std::size_t best = kNone;
        std::size_t bestEntry = kNone;
        for (std::size_t header = m_held.Next(0); header != std::string_view::npos;
             header = m_held.Next(header + 1)) {
            if (header % 2 != 0) {
                continue; // an END
            }
            const std::size_t i = header / 2;
            std::size_t& next = m_nextStart[i];
            std::size_t& noneBefore = m_noStartBefore[i];
            if (next == kNone || next < m_pos) {
                // None begins before the window, where the prefilter did not find it.
                const std::size_t from = std::max({m_pos, m_windowStart, noneBefore});
                if (from >= m_windowEnd) {
                    continue; // none of it here
                }
                const std::size_t found = m_finder.Find(text, header, from);
                if (found == std::string_view::npos) {
                    next = kNone;
                    noneBefore = m_windowText + 1 - std::min(m_windowText + 1,
                                                             m_blocks[i].start.size());
                    continue;
                }
                next = found;
            }
            if (next < m_windowEnd && (best == kNone || next < best)) {
                best = next;
                bestEntry = i;
            }
        }
        if (best != kNone || m_windowEnd == m_len) {
            return {best, bestEntry};
        }
    }
}

bool BlockFilter::Finished() const
{
    return m_inputEnded && m_pos == m_len && m_inside == kNone &&
           (m_stopOffset < 0 || m_stopDelivered);
}

ByteSource::ReadResult BlockFilter::Read(char* buffer, std::size_t capacity)
{
    std::size_t out = 0;
    std::vector<Segment> segments;
    std::vector<InputMark> marks;
    const auto deliver = [&](std::size_t from, std::size_t count) {
        const std::int64_t delivered = m_delivered + static_cast<std::int64_t>(out);
        const std::int64_t input = InputAt(from);
        if (segments.empty() ||
            segments.back().input + (delivered - segments.back().delivered) != input) {
            segments.push_back({delivered, input});
            CountLinesTo(from);
            marks.push_back({delivered, m_line});
        }
        std::memcpy(buffer + out, m_buffer.data() + from, count);
        out += count;
    };

    // Works on until the next byte to deliver is known, even with the buffer full: a span
    // right after the last byte delivered is removed now, so that the last byte of all is
    // known to be the last (see InputOffset()).
    for (;;) {
        if (m_inside == kNone) {
            // Bytes from `verified` on could still be the beginning of a START that the next
            // piece of input completes.
            std::size_t verified = m_len;
            if (!m_inputEnded) {
                verified = m_len >= m_longestStart ? m_len - m_longestStart + 1 : 0;
            }
            const auto [start, entry] = FindStart();
            const std::size_t safe = std::max(m_pos, std::min(start, verified));
            if (safe > m_pos) {
                if (out == capacity) {
                    break;
                }
                const std::size_t count = std::min(safe - m_pos, capacity - out);
                deliver(m_pos, count);
                m_pos += count;
                continue;
            }
            if (entry != kNone && start < verified) {
                CountLinesTo(start);
                m_inside = entry;
                m_spanLine = m_line;
                m_spanOffset = InputAt(start);
                ++m_spans[entry];
                m_pos = start + m_blocks[entry].start.size();
                continue;
            }
        } else {
            const std::string& end = m_blocks[m_inside].end;
            const std::size_t found =
                m_finder.Find(std::string_view(m_buffer.data(), m_len), 2 * m_inside + 1, m_pos);
            if (found != std::string_view::npos) {
                m_pos = found + end.size();
                m_inside = kNone;
                continue;
            }
            if (m_inputEnded) {
                m_runaway = BlockRunaway{m_inside, m_spanLine, m_spanOffset};
                m_pos = m_len;
                m_inside = kNone;
                continue;
            }
            // Only the last bytes can be the beginning of the END: the rest of the span goes.
            m_pos = std::max(m_pos, m_len - std::min(m_len, end.size() - 1));
        }
        if (m_inputEnded) {
            break; // everything held is worked through
        }
        Refill();
    }

    if (out < capacity && m_inputEnded && m_pos == m_len && m_stopOffset >= 0 &&
        !m_stopDelivered) {
        // The byte 26 follows the last byte held; a CR right before it ends a line.
        CountLinesTo(m_len);
        segments.push_back({m_delivered + static_cast<std::int64_t>(out), m_stopOffset});
        marks.push_back({m_delivered + static_cast<std::int64_t>(out), m_line + m_pendingCr});
        buffer[out++] = kEndOfFile;
        m_stopDelivered = true;
    }
    if (out > 0) {
        m_delivered += static_cast<std::int64_t>(out);
        // The input is read through once the last byte there is is reached: once this read
        // delivered it, the rest is known to go.
        const bool last = Finished();
        m_latest.Assign(std::move(segments), std::move(marks), last ? m_delivered - 1 : -1,
                        last ? (m_stopOffset >= 0 ? m_stopOffset + 1 : m_inputRead) - 1 : -1);
        return {ReadStatus::Ok, out};
    }
    return {m_readFailed ? ReadStatus::Failed : ReadStatus::End, 0};
}

StartCounter::StartCounter(ByteSink* sink, const std::vector<BlockEntry>& blocks)
    : m_sink(sink)
    , m_starts(StartsOf(blocks))
    , m_finder(m_starts)
    , m_present(m_finder)
    , m_counts(blocks.size(), 0)
    , m_freeFrom(blocks.size(), 0)
{
    for (const std::string& start : m_starts) {
        m_longest = std::max(m_longest, start.size());
    }
}

bool StartCounter::Write(std::string_view bytes)
{
    // m_text holds up to m_longest - 1 bytes written before, where an occurrence may begin.
    const std::int64_t textStart = m_written - static_cast<std::int64_t>(m_text.size());
    m_text.append(bytes);
    // A window at a time, as the filter looks for STARTs: only those that the prefilter finds
    // in a window are looked for in it.
    const std::size_t width = std::max<std::size_t>(kWindow, 2 * m_longest);
    for (std::size_t from = 0; from < m_text.size(); from += width) {
        const std::size_t until = std::min(m_text.size(), from + width); // where they begin
        const std::string_view text =
            std::string_view(m_text).substr(0, std::min(m_text.size(), until + m_longest - 1));
        m_finder.Scan(text.substr(from), m_present);
        for (std::size_t i = m_present.Next(0); i != std::string_view::npos;
             i = m_present.Next(i + 1)) {
            const std::size_t length = m_starts[i].size();
            auto at = static_cast<std::size_t>(
                std::max<std::int64_t>(m_freeFrom[i] - textStart, static_cast<std::int64_t>(from)));
            while (at < until && (at = m_finder.Find(text, i, at)) != kNotFound && at < until) {
                ++m_counts[i];
                at += length;
                m_freeFrom[i] = textStart + static_cast<std::int64_t>(at);
            }
        }
    }
    m_written += static_cast<std::int64_t>(bytes.size());
    const std::size_t keep = std::min(m_text.size(), m_longest - 1);
    m_text.erase(0, m_text.size() - keep);
    return m_sink == nullptr || m_sink->Write(bytes);
}

bool StartCounter::Close()
{
    return m_sink == nullptr || m_sink->Close();
}

} // namespace vendrik
