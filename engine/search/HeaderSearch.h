#pragma once

#include "engine/base/Kernels.h"
#include "engine/search/HeaderList.h"
#include "engine/search/Hits.h"

#include <bit>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

class Prefilter;

// Finds the headers of a list in text, quickly for lists of any length.
//
// Its promise: a header that Scan() does not report for a text does not occur in that text.
// Scan() is a cheap filter and may also report headers that do not occur; Find() then tells
// for sure. Headers are named by their index in the list; an empty header never occurs.
//
// Two stages, kept apart: a prefilter (Prefilter.h) tells which headers a text may hold, by
// each header's fingerprint, a piece of up to four of its bytes chosen to be rare in office
// HTML; the matcher here then finds a header for sure, in time linear in the text. For a text
// that changes, as a line does while it is cleaned, Cut() and Append() keep what Scan() found
// up to date at the cost of looking at the joints only.
//
// In cache lines of its own: every cleaning thread reads it for every line, and a run keeps it
// beside objects that its own thread writes all the time.
class alignas(64) HeaderSearch {
public:
    using Hits = vendrik::Hits;
    using Place = vendrik::Place;
    using KnownPlaces = vendrik::KnownPlaces;

    // Prepares `headers`, to be looked for with the kernels the engine chose (ChosenKernels()).
    explicit HeaderSearch(const HeaderList& headers);
    // Prepares `headers`. `vectorised`: with the kernels of the most the processor runs,
    // whatever the engine chose (false gives their plain twins, which report the same
    // headers); for tests that hold the one to the other.
    HeaderSearch(const HeaderList& headers, bool vectorised);
    HeaderSearch(HeaderSearch&&) noexcept;
    HeaderSearch& operator=(HeaderSearch&&) noexcept;
    ~HeaderSearch();

    // The number of entries in the list, empty ones included.
    std::size_t Size() const { return m_texts.size(); }
    // The header at `index` (< Size()).
    const std::string& Header(std::size_t index) const { return m_texts[index]; }
    // The largest length of a header.
    std::size_t LongestHeader() const { return m_longest; }

    // Makes `hits` describe `text`: every header that occurs in it, and maybe others. For a
    // short list and a text of up to kPlacesKept bytes, `hits` also keeps the places of the
    // fingerprints in the text, which lets Find() and Count() with `hits` look there alone. In
    // a text of kConfirmedFrom bytes or more, where the prefilter lets many headers through,
    // those that do not occur are dropped, so that each header costs a search of the text
    // only where it is there.
    void Scan(std::string_view text, Hits& hits) const;
    // Whether texts are looked at by places (short lists, not empty): only then does PlacesIn()
    // find any, and the Scan() below need them.
    bool UsesPlaces() const { return m_usesPlaces; }
    // Whether NoneIn() tells the texts that hold no header: short lists, and those that can
    // match nothing (empty, or of empty headers), in which no text holds one.
    bool TellsByPlaces() const { return m_tellsByPlaces; }
    // Adds, in order, the places in [from, to) of `text` where a fingerprint may begin. Safe to
    // call from several threads at once.
    void PlacesIn(std::string_view text, std::size_t from, std::size_t to,
                  std::vector<Place>& places) const;
    // Scan() for a text whose places are known.
    void Scan(std::string_view text, const KnownPlaces& known, Hits& hits) const;
    // True when no header can occur in a text whose places are known.
    bool NoneIn(std::string_view text, const KnownPlaces& known) const;
    // Whether a header may occur in `line`: false only where none does. `known`: the places of
    // its fingerprints, where the reader found them (nullptr where it did not); they answer
    // for a short list, and the prefilter looks through the line itself otherwise. The one
    // question the reading and the cleaning ask of a line before they clean it.
    bool MayHold(std::string_view line, const KnownPlaces* known) const;

    // Follows a change to the text that `hits` describes: `removed` bytes at `at` were taken
    // out of it, and `text` is what is left.
    void Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const;
    // Follows a change to the text that `hits` describes: bytes were added to its end, and
    // `text` is the whole text now, the new bytes from `from` on.
    void Append(std::string_view text, std::size_t from, Hits& hits) const;

    // The first position p >= `from` at which the fingerprint of some header begins in `text`
    // (or maybe begins); text.size() when there is none. No header occurs inside
    // text[from, p): all of that text can be passed over at once.
    std::size_t FirstCandidate(std::string_view text, std::size_t from = 0) const;

    // The position of the first occurrence of header `index` in `text` that begins at or after
    // `from`; npos when there is none or the header is empty. Takes time linear in the lengths
    // of the text and the header, whatever they hold.
    std::size_t Find(std::string_view text, std::size_t index, std::size_t from = 0) const;

    // The number of occurrences of header `index` in `text` that do not overlap, taken from
    // the left: each one is looked for after the end of the one before. 0 for an empty header.
    std::size_t Count(std::string_view text, std::size_t index) const;

    // Find() and Count() for the text that `hits` describes.
    std::size_t Find(std::string_view text, std::size_t index, const Hits& hits,
                     std::size_t from = 0) const;
    std::size_t Count(std::string_view text, std::size_t index, const Hits& hits) const;
    // Count() for each header in `hits`, into counts[index] (`counts` has Size() entries; the
    // others are left as they are). A long text is gone through once for all of them.
    void CountEach(std::string_view text, const Hits& hits, std::vector<std::size_t>& counts) const;

    // The longest text whose places Scan() keeps.
    static constexpr std::size_t kPlacesKept = Hits::kPlacesKept;
    // The shortest text in which Scan() drops the headers that do not occur.
    static constexpr std::size_t kConfirmedFrom = 16 * 1024;

private:
    // What the linear search knows of a header.
    struct Prepared {
        std::size_t anchor = 0; // the byte looked for first: the rarest one
        // The critical factorisation for the linear search: text[0, split) and text[split, ...)
        // with the period of the right part, and whether the whole header has that period.
        std::size_t split = 0;
        std::size_t period = 1;
        bool periodic = false;
    };

    // Removes from `hits` the headers that do not occur in `text`, when there are many of them
    // with few lengths: in time linear in the text for each length.
    void DropAbsent(std::string_view text, Hits& hits) const;
    std::size_t FindLinear(std::string_view text, std::size_t index, std::size_t from) const;
    // Find() from place `at` on, for a text in which the header's rarest byte is common: by
    // that byte and another one at once. `from` and `compared` are those of the Find() that
    // hands over, which keep its budget of comparisons.
    std::size_t FindByPairs(std::string_view text, std::size_t index, std::size_t at,
                            std::size_t from, std::size_t compared) const;

    HeaderSearch(const HeaderList& headers, const Kernels& kernels);

    std::vector<std::string> m_texts;
    std::vector<Prepared> m_prepared;
    const Kernels* m_kernels;
    std::size_t m_longest = 0;
    std::unique_ptr<Prefilter> m_prefilter;
    // The prefilter's answers, asked for every line.
    bool m_usesPlaces = false;
    bool m_tellsByPlaces = false;
};

} // namespace vendrik
