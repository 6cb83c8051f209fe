#pragma once

#include "engine/search/Prefilter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vendrik {

// The prefilter of a long header list, in time that does not grow with the list: each
// header's fingerprint is a piece of up to four of its bytes, the one that sets it apart from
// the others; headers that share a fingerprint form a group. Every piece of a text is hashed
// to a slot; a bit per slot tells whether any group is there, and only then are the slot's
// groups compared with the piece.
class HashedSlots final : public Prefilter {
public:
    // Prepares the non-empty headers of `headers`.
    explicit HashedSlots(const HeaderList& headers);

    void Scan(std::string_view text, Hits& hits) const override;
    void Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const override;
    void Append(std::string_view text, std::size_t from, Hits& hits) const override;
    std::size_t FirstCandidate(std::string_view text, std::size_t from) const override;

private:
    // Adds the groups of the pieces that begin in [from, to) and end in the text.
    void AddSlotsIn(const unsigned char* text, std::size_t size, std::size_t from, std::size_t to,
                    Hits& hits) const;
    template <std::size_t Length>
    void AddSlotsOf(const unsigned char* text, std::size_t from, std::size_t to, Hits& hits) const;
    // Whether a group's fingerprint begins at `p`.
    bool GroupAt(const unsigned char* text, std::size_t size, std::size_t p) const;

    // The headers of group g are m_groupHeaders[m_groupStart[g] .. m_groupStart[g + 1]]; the
    // groups of slot s are m_slotGroups[m_slotStart[s] .. m_slotStart[s + 1]].
    struct Group {
        std::uint32_t key; // the fingerprint's bytes, the first in the lowest byte
        std::uint32_t length;
    };
    unsigned m_slotBits = 0;
    std::vector<std::uint64_t> m_slotUsed;
    std::vector<std::uint32_t> m_slotStart;
    std::vector<std::uint32_t> m_slotGroups;
    std::vector<Group> m_groups;
    std::vector<std::uint32_t> m_groupStart;
    std::vector<std::uint32_t> m_groupHeaders;
    bool m_lengthUsed[5] = {}; // fingerprints of 1 to 4 bytes
};

} // namespace vendrik
