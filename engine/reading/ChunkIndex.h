#pragma once

#include "engine/base/Kernels.h"
#include "engine/reading/LineEnds.h"
#include "engine/search/HeaderSearch.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vendrik {

// What a chunk of input holds, found in one pass over it when it comes in, so that the lines
// of the chunk are split, numbered and told apart (with a header or without) without going
// through their bytes again: which bytes end a line, which are LFs, and where the fingerprints
// of a header search may begin.
//
// Built on the reading thread while the chunk before is cleaned; read-only afterwards.
class ChunkIndex {
public:
    // Goes through `bytes` (at most 4 GiB), whose lines end as `ends` says, marking the line
    // bytes with the kernels the engine chose (ChosenKernels()). With `search` (nullptr or one
    // that UsesPlaces()), the places of its fingerprints are found, those whose bytes all lie
    // in the chunk.
    void Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search);
    // Build() that marks the line bytes with the kernels of the most the processor runs,
    // whatever the engine chose, or with their plain twins (`vectorised` false), which mark the
    // same; the places are found as `search` was told. For tests that hold the one to the other.
    void Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search, bool vectorised);

    // The first byte in [from, to) that ends a line; `to` when there is none. Requires
    // to <= the size built for.
    std::size_t NextLineEnd(std::size_t from, std::size_t to) const
    {
        std::size_t word = from / 64;
        std::uint64_t bits = m_ends[word] & (~std::uint64_t{0} << (from % 64));
        const std::size_t lastWord = (to + 63) / 64;
        for (;;) {
            if (bits != 0) {
                const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                return at < to ? at : to;
            }
            if (++word >= lastWord) {
                return to;
            }
            bits = m_ends[word];
        }
    }
    // A line that lies whole in the chunk, its line end included.
    struct WholeLine {
        std::size_t start;
        std::size_t end;  // where its line end begins
        std::size_t next; // one past its line end
        std::string_view lineEnd; // "\r\n", "\r" or "\n"

        // The last byte reading the line looks at: the byte after a CR (for an LF), or the
        // LF that ends it.
        std::size_t Peek() const { return lineEnd == "\n" ? end : end + 1; }
    };
    // The line that begins at `at` in `chunk` (the bytes built for, or the first of them), when
    // its line end lies in `chunk` and, for a CR, the byte after it too, which tells whether an
    // LF belongs to the line end.
    bool WholeLineAt(std::string_view chunk, std::size_t at, WholeLine& line) const
    {
        const std::size_t end = NextLineEnd(at, chunk.size());
        if (end == chunk.size()) {
            return false;
        }
        line.start = at;
        line.end = end;
        if (chunk[end] != '\r') {
            line.next = end + 1;
            line.lineEnd = "\n";
            return true;
        }
        if (end + 1 == chunk.size()) {
            return false;
        }
        const bool crLf = chunk[end + 1] == '\n';
        line.next = end + (crLf ? 2 : 1);
        line.lineEnd = crLf ? "\r\n" : "\r";
        return true;
    }
    // The places whose fingerprint bytes all lie in the line of `length` bytes at `start`, as
    // HeaderSearch::Scan() takes them (the last two bytes it looks at itself). `from` is a
    // place to look from, for lines taken in order: it is moved past the places before the
    // line.
    HeaderSearch::KnownPlaces PlacesOfLine(std::size_t start, std::size_t length,
                                           std::size_t& from) const
    {
        while (from < m_places.size() && m_places[from].at < start) {
            ++from;
        }
        const std::size_t inside = start + (length > 2 ? length - 2 : 0);
        std::size_t to = from;
        while (to < m_places.size() && m_places[to].at < inside) {
            ++to;
        }
        return {std::span(m_places).subspan(from, to - from), start};
    }
    // The number of LFs in [from, to).
    std::int64_t FeedsIn(std::size_t from, std::size_t to) const;
    // Whether some LF of the chunk does not follow a CR (or is its first byte): only then can
    // a line split at CRs alone hold one.
    bool HasLoneFeeds() const { return m_loneFeeds; }
    // The places of the fingerprints, in order of their offset in the chunk, when kept: a
    // chunk where they turn up at more than one byte in kMostPlacesPer keeps none (nor the
    // memory for them), and its lines are looked through whole instead.
    std::span<const HeaderSearch::Place> Places() const { return m_places; }
    bool PlacesKept() const { return m_placesKept; }
    static constexpr std::size_t kMostPlacesPer = 4;

    bool operator==(const ChunkIndex&) const = default;

private:
    void Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search,
               const Kernels& kernels);

    // Bit i of word i / 64: byte i ends a line; byte i is an LF.
    std::vector<std::uint64_t> m_ends;
    std::vector<std::uint64_t> m_feeds;
    std::vector<HeaderSearch::Place> m_places;
    bool m_loneFeeds = false;
    bool m_placesKept = true;
};

} // namespace vendrik
