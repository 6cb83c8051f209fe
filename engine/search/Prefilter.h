#pragma once

#include "engine/search/ByteRarity.h"
#include "engine/search/HeaderList.h"
#include "engine/search/Hits.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace vendrik {

// The first stage of HeaderSearch: tells, quickly and without comparing whole headers, which
// headers a text may hold. A header it leaves out does not occur in the text; one it names may
// not occur either, and HeaderSearch's matcher then tells for sure.
//
// Each header is looked for by its fingerprint, a piece of a few of its bytes. There are two
// kinds: nibble buckets for short lists (NibbleBuckets.h), which can also say where in a text
// the fingerprints lie, and hashed slots for long ones (HashedSlots.h). HeaderSearch chooses.
//
// Aligned to lines of the processor's cache of their own: every thread that cleans reads a
// prefilter's tables all the time, and a neighbour written by another thread would make each
// of them fetch the line again.
class alignas(64) Prefilter {
public:
    virtual ~Prefilter() = default;

    // Adds to `hits`, which was cleared, every header that may occur in `text`.
    virtual void Scan(std::string_view text, Hits& hits) const = 0;
    // Follows a change to the text that `hits` describes: `removed` bytes at `at` were taken
    // out, and `text` is what is left. Adds the headers that the joint may have made.
    virtual void Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const = 0;
    // Follows bytes added to the end of the text that `hits` describes, from `from` on.
    virtual void Append(std::string_view text, std::size_t from, Hits& hits) const = 0;
    // The first position p >= `from` at which some fingerprint may begin in `text`;
    // text.size() when there is none.
    virtual std::size_t FirstCandidate(std::string_view text, std::size_t from) const = 0;

    // Whether texts are looked at by places: only then does PlacesIn() find any and the Scan()
    // with known places need them. No by default.
    virtual bool UsesPlaces() const { return false; }
    // Whether NoneIn() tells the texts that hold no header. No by default.
    virtual bool TellsByPlaces() const { return false; }
    // Adds, in order, the places in [from, to) of `text` where a fingerprint may begin. Safe to
    // call from several threads at once.
    virtual void PlacesIn(std::string_view, std::size_t, std::size_t, std::vector<Place>&) const {}
    // Scan() for a text whose places are known.
    virtual void Scan(std::string_view text, const KnownPlaces&, Hits& hits) const { Scan(text, hits); }
    // True only when no header can occur in a text whose places are known.
    virtual bool NoneIn(std::string_view, const KnownPlaces&) const { return false; }

    // For `hits` that keep the places of the fingerprints (only a prefilter that UsesPlaces()
    // keeps them): the first occurrence of header `index`, `header`, at or after `from`,
    // looked for from the place numbered `place` on, which is left at the place of the
    // occurrence; npos when there is none.
    virtual std::size_t FindAtPlaces(std::string_view, std::size_t /*index*/,
                                     std::string_view /*header*/, const Hits&,
                                     std::size_t /*from*/, std::size_t& /*place*/) const
    {
        return std::string_view::npos;
    }
    // Counts, into counts[index], the occurrences that do not overlap of each header in `hits`
    // in a long `text` whose places `hits` does not keep, going through the text once, where
    // the prefilter has a way to; false when it has none. `headers` holds every header's text.
    virtual bool CountEach(std::string_view, const Hits&, const std::vector<std::string>& /*headers*/,
                           std::vector<std::size_t>& /*counts*/) const
    {
        return false;
    }

protected:
    // The piece of `length` bytes of `header` (or the whole header, when shorter) that is least
    // likely to turn up, with `extra(piece)` as a score added to each piece's commonness.
    template <typename Extra>
    static std::string_view ChooseFingerprint(std::string_view header, std::size_t length, Extra extra)
    {
        length = std::min(length, header.size());
        std::string_view best;
        int bestScore = 0;
        for (std::size_t i = 0; i + length <= header.size(); ++i) {
            const std::string_view piece = header.substr(i, length);
            const int score = Commonness(piece) + extra(piece);
            if (best.empty() || score < bestScore) {
                best = piece;
                bestScore = score;
            }
        }
        return best;
    }
};

} // namespace vendrik
