#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vendrik {

// From `offset` on, the bytes of a line began on input line `line`.
struct LineOrigin {
    std::size_t offset;
    std::int64_t line;
};

// The input lines the bytes of one line came from. Reading ahead joins text of several input
// lines into one, and a later pass joins lines of the passes before it; a warning about a value
// must still name the line of the input where the user finds it. Lines are counted as text
// editors count them: CR LF, a lone CR and a lone LF each end one, so an LF inside a part
// moves the bytes after it on by one line.
class LineOrigins {
public:
    LineOrigins() : m_parts{{0, 0}} {}

    // The whole line began on `line`.
    void Reset(std::int64_t line)
    {
        m_parts.resize(1);
        m_parts.front() = {0, line};
        m_lineFeeds = LineFeeds::Unknown;
    }
    // Takes `parts` (at least one, the first at offset 0) as they stand.
    void Assign(std::span<const LineOrigin> parts)
    {
        m_parts.assign(parts.begin(), parts.end());
        m_lineFeeds = LineFeeds::Unknown;
    }
    // The parts, by offset; never empty, the first at offset 0.
    std::span<const LineOrigin> Parts() const { return m_parts; }

    // The input line of text[offset], where `text` is the line these origins describe.
    std::int64_t LineAt(std::string_view text, std::size_t offset) const
    {
        return LineIn(m_parts, text, offset);
    }
    // The input line of text[offset], for `text` described by `parts`.
    static std::int64_t LineIn(std::span<const LineOrigin> parts, std::string_view text,
                               std::size_t offset);

    // Follows the removal of text[at, until) from `text`, the line as it was before.
    void Remove(std::string_view text, std::size_t at, std::size_t until)
    {
        // Most lines come from one input line and hold no LF: their one part stays as it is.
        if (m_parts.size() == 1 && m_lineFeeds != LineFeeds::Some) {
            if (m_lineFeeds == LineFeeds::Unknown) {
                m_lineFeeds = HasLineFeed(text) ? LineFeeds::Some : LineFeeds::None;
            }
            if (m_lineFeeds == LineFeeds::None) {
                return;
            }
        }
        RemoveFromParts(text, at, until);
    }
    // Follows the appending of source[from..] at `offset`, the line's length, where `sourceParts`
    // describe `source`.
    void Append(std::size_t offset, std::string_view source,
                std::span<const LineOrigin> sourceParts, std::size_t from);

private:
    // Whether the line holds an LF, once known: removing text from a line without one never
    // moves a byte to another line.
    enum class LineFeeds : char { Unknown, None, Some };

    static bool HasLineFeed(std::string_view bytes);
    void RemoveFromParts(std::string_view text, std::size_t at, std::size_t until);

    std::vector<LineOrigin> m_parts;
    LineFeeds m_lineFeeds = LineFeeds::Unknown;
};

} // namespace vendrik
