#pragma once

#include "engine/base/NibbleTables.h" // Place

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vendrik {

class HeaderSearch;
class HashedSlots;
class NibbleBuckets;

// What HeaderSearch::Scan() found in a text: a set of header indexes, cleared in time proportional to what it
// holds, and what the prefilter keeps of the text to follow its changes.
class Hits {
public:
    // The longest text whose places a set keeps.
    static constexpr std::size_t kPlacesKept = 64 * 1024;

    // A set for the headers of `search`, empty.
    explicit Hits(const HeaderSearch& search);
    Hits(const Hits&) = delete;
    Hits& operator=(const Hits&) = delete;
    Hits(Hits&&) noexcept = default;
    Hits& operator=(Hits&&) noexcept = default;

    void Clear();
    void Add(std::size_t index) { AddWord(index >> 6, std::uint64_t{1} << (index & 63)); }
    void Remove(std::size_t index) { m_words[index >> 6] &= ~(std::uint64_t{1} << (index & 63)); }
    bool Contains(std::size_t index) const
    {
        return (m_words[index >> 6] >> (index & 63)) & 1;
    }
    // True when the places of the fingerprints in the text are kept and there are none: then
    // no header occurs in it.
    bool ShowsNoPlace() const { return m_placesKept && m_places.empty(); }
    // The smallest index in the set that is at least `from`; npos when there is none.
    std::size_t Next(std::size_t from) const
    {
        const std::size_t word = from >> 6;
        if (word < m_words.size()) {
            const std::uint64_t here = m_words[word] & (~std::uint64_t{0} << (from & 63));
            if (here != 0) {
                return word * 64 + static_cast<std::size_t>(std::countr_zero(here));
            }
        }
        return word + 1 < m_words.size() ? NextFromWord(word + 1) : std::string_view::npos;
    }

private:
    friend class HeaderSearch;
    friend class NibbleBuckets;
    friend class HashedSlots;

    // Next() from the start of word `word` on.
    std::size_t NextFromWord(std::size_t word) const;
    // Adds the indexes 64 * word + b for each bit b set in `bits`.
    void AddWord(std::size_t word, std::uint64_t bits)
    {
        m_words[word] |= bits;
        m_used[word >> 6] |= std::uint64_t{1} << (word & 63);
    }

    // The set's words, then a bit for each of them, in lines of the processor's cache of their
    // own: threads that clean side by side each write their own set all the time.
    struct alignas(64) CacheLine {
        std::uint64_t words[8];
    };
    std::vector<CacheLine> m_bits;
    std::span<std::uint64_t> m_words;
    std::span<std::uint64_t> m_used; // bit w: m_words[w] may be non-zero
    // Nibble buckets: every place in the text where a fingerprint may begin, in order, when
    // m_placesKept.
    std::vector<Place> m_places;
    bool m_placesKept = false;
    // Hashed slots: the clearing in which each group's headers were last added.
    std::vector<std::uint32_t> m_groupSeen;
    std::uint32_t m_clearing = 1;
};

// The places of a text that were found in a larger text, in which it begins at `shift`:
// all of those in [shift, shift + size - 2), where all bytes of a fingerprint lie in it.
struct KnownPlaces {
    std::span<const Place> places;
    std::size_t shift = 0;
};

} // namespace vendrik
