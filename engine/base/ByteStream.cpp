#include "engine/base/ByteStream.h"

#include <algorithm>

namespace vendrik {

void ReadOrigins::Assign(std::vector<Segment> segments, std::vector<InputMark> marks,
                         std::int64_t lastDelivered, std::int64_t lastInput)
{
    m_segments = std::move(segments);
    m_marks = std::move(marks);
    m_lastDelivered = lastDelivered;
    m_lastInput = lastInput;
    m_hint = 0;
}

std::int64_t ReadOrigins::InputOffset(std::int64_t offset) const
{
    if (m_segments.empty() || offset < m_segments.front().delivered) {
        return offset; // not asked for: a byte of an earlier read
    }
    if (offset < m_segments[m_hint].delivered) {
        m_hint = 0;
    }
    while (m_hint + 1 < m_segments.size() && m_segments[m_hint + 1].delivered <= offset) {
        ++m_hint;
    }
    const Segment& segment = m_segments[m_hint];
    const std::int64_t input = segment.input + (offset - segment.delivered);
    // Reaching the last byte there is means having read the input through, a span removed
    // after that byte included.
    if (offset == m_lastDelivered) {
        return std::max(input, m_lastInput);
    }
    return input;
}

} // namespace vendrik
