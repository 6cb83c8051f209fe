#include "engine/reading/LineOrigins.h"

#include "engine/base/CountByte.h"

#include <algorithm>
#include <cstring>

namespace vendrik {
namespace {

// The index of the part that holds byte `offset`.
std::size_t PartOf(std::span<const LineOrigin> parts, std::size_t offset)
{
    std::size_t k = parts.size() - 1;
    while (k > 0 && parts[k].offset > offset) {
        --k;
    }
    return k;
}

} // namespace

bool LineOrigins::HasLineFeed(std::string_view bytes)
{
    return std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
}

std::int64_t LineOrigins::LineIn(std::span<const LineOrigin> parts, std::string_view text,
                                 std::size_t offset)
{
    const LineOrigin& part = parts[PartOf(parts, offset)];
    const std::size_t end = std::min(offset, text.size());
    const std::size_t length = end > part.offset ? end - part.offset : 0;
    return part.line + CountByte(std::string_view(text.data() + part.offset, length), '\n');
}

void LineOrigins::RemoveFromParts(std::string_view text, std::size_t at, std::size_t until)
{
    if (until <= at) {
        return;
    }
    if (until >= text.size()) {
        // Nothing follows the removed text: the parts that began in it go (the first stays).
        while (m_parts.size() > 1 && m_parts.back().offset >= at) {
            m_parts.pop_back();
        }
        return;
    }
    // The byte at `until` moves to `at`. It needs a part of its own there when its part began
    // inside the removed text, or when an LF of its part goes with the removed text.
    const LineOrigin& holder = m_parts[PartOf(m_parts, until)];
    const std::size_t from = std::max(at, holder.offset);
    const bool newPart = holder.offset > at ||
                         std::memchr(text.data() + from, '\n', until - from) != nullptr;
    const std::int64_t lineThere = newPart ? LineAt(text, until) : 0;

    const std::size_t removed = until - at;
    std::size_t kept = 0;
    for (LineOrigin part : m_parts) {
        if (part.offset > at && part.offset <= until) {
            continue;
        }
        if (part.offset > until) {
            part.offset -= removed;
        }
        m_parts[kept++] = part;
    }
    m_parts.resize(kept);
    if (newPart) {
        const auto place = std::lower_bound(
            m_parts.begin(), m_parts.end(), at,
            [](const LineOrigin& part, std::size_t offset) { return part.offset < offset; });
        if (place != m_parts.end() && place->offset == at) {
            place->line = lineThere;
        } else {
            m_parts.insert(place, LineOrigin{at, lineThere});
        }
    }
}

void LineOrigins::Append(std::size_t offset, std::string_view source,
                         std::span<const LineOrigin> sourceParts, std::size_t from)
{
    if (from >= source.size()) {
        return;
    }
    m_lineFeeds = LineFeeds::Unknown;
    if (offset == 0) {
        m_parts.clear(); // the line was empty: its origin described no byte
    }
    m_parts.push_back({offset, LineIn(sourceParts, source, from)});
    for (const LineOrigin& part : sourceParts) {
        if (part.offset > from) {
            m_parts.push_back({offset + (part.offset - from), part.line});
        }
    }
}

} // namespace vendrik
