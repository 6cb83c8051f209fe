#pragma once

#include <string_view>

namespace vendrik {

// What a line end is, in the two ways a run splits and writes its text (see
// CleaningOptions::keepLineEnds); every part of a run asks this value rather than the mode.
//
// Classic: a CR ends a line, and an LF right after it belongs to that line end; an LF alone is
// a byte of its line (a text editor still sees a line end in it); the input ends at its first
// byte 26; every line is written with CR LF.
// Kept: CR LF, a lone CR and a lone LF each end a line; a byte 26 is a byte like any other;
// each line is written with the line end of the last input line read for it.
class LineEnds {
public:
    constexpr explicit LineEnds(bool kept) : m_kept(kept) {}
    static constexpr LineEnds Classic() { return LineEnds(false); }
    static constexpr LineEnds Kept() { return LineEnds(true); }

    constexpr bool AreKept() const { return m_kept; }
    // Whether an LF that follows no CR ends a line; when not, it is a byte of the line.
    constexpr bool LoneLfEndsALine() const { return m_kept; }
    // Whether the input ends at its first byte 26.
    constexpr bool Byte26EndsTheInput() const { return !m_kept; }
    // The line end written after a line whose last input line ended in `read` ("" for a last
    // line without one).
    constexpr std::string_view Written(std::string_view read) const
    {
        return m_kept ? read : std::string_view("\r\n");
    }
    // Whether a text editor sees line ends inside a line, in its LFs.
    constexpr bool LinesHoldEditorLineEnds() const { return !m_kept; }

private:
    bool m_kept;
};

} // namespace vendrik
