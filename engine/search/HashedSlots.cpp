/*
 * Finds the headers a text may hold by hashing its short pieces and looking them up among the
 * headers' fingerprints. The constructor picks the fingerprints, groups the headers that share
 * one, and lays groups and slots out as flat arrays with start offsets. Scan, Cut and Append
 * differ in the range of starting places they hand to AddSlotsIn, which runs AddSlotsOf once per
 * fingerprint length in use. A hit means that the fingerprint occurs, not that the whole header
 * does.
 */
#include "engine/search/HashedSlots.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>

namespace vendrik {

namespace {

// At most four, since Pack() fills a 32-bit key; kMultipliers and m_lengthUsed are sized for
// lengths up to it.
constexpr std::size_t kFingerprint = 4; // bytes

// Up to four bytes as one number, the first in the lowest byte. Spelled out, so that compilers
// read the bytes with one load.
std::uint32_t Pack(const unsigned char* bytes, std::size_t length)
{
    // Widened to unsigned before the shift, so that a byte of 0x80 or more can move up 24 bits.
    // "ab" (0x61, 0x62) packs to 0x6261.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(bytes[i]) << (8 * i); };
    switch (length) {
    case 4:
        return byte(0) | byte(1) | byte(2) | byte(3);
    case 3:
        return byte(0) | byte(1) | byte(2);
    case 2:
        return byte(0) | byte(1);
    case 1:
        return byte(0);
    default:
        return 0;
    }
}

// Multiplies modulo 2^32 and keeps the top `bits` bits. `bits` must not be 0, as a shift by 32 is
// undefined; the constructor keeps it between 10 and 22.
std::uint32_t Slot(std::uint32_t key, std::size_t length, unsigned bits)
{
    static constexpr std::uint32_t kMultipliers[5] = {0, 0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du,
                                                      0x27D4EB2Fu};
    return (key * kMultipliers[length]) >> (32 - bits);
}

} // namespace

HashedSlots::HashedSlots(const HeaderList& headers)
{
    // A piece that many headers share, such as the start they have in common, turns up wherever
    // any of them nearly occurs; the piece that sets a header apart is the better fingerprint.
    std::unordered_map<std::string_view, int> sharing;
    for (const std::string& header : headers) {
        std::vector<std::string_view> pieces;
        // "abcde" gives "abcd" and "bcde"; a header shorter than four bytes gives itself whole. An
        // empty one gives an empty piece, which is counted but not used below.
        for (std::size_t i = 0; i + std::min(kFingerprint, header.size()) <= header.size(); ++i) {
            pieces.push_back(std::string_view(header).substr(i, kFingerprint));
        }
        // Drops repeats within a header, so that `sharing` counts headers and not occurrences:
        // "aaaaa" adds one to "aaaa", not two.
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        for (const std::string_view piece : pieces) {
            ++sharing[piece];
        }
    }
    std::unordered_map<std::string_view, std::uint32_t> groupOf;
    std::vector<std::uint32_t> headerGroup(headers.size());
    // Needed beside headerGroup, where 0 is a real group and cannot mark an empty header.
    std::vector<bool> grouped(headers.size(), false);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i].empty()) {
            continue;
        }
        const std::string_view fingerprint =
            ChooseFingerprint(headers[i], kFingerprint, [&](std::string_view piece) {
                // The lookup is not checked, so only pieces counted above may be asked for. The
                // result is 0 for a piece of one header, 4 for two or three, 8 for four to seven.
                const auto count = static_cast<unsigned>(sharing.find(piece)->second);
                return 4 * (std::bit_width(count) - 1);
            });
        const auto [found, added] = groupOf.emplace(fingerprint, static_cast<std::uint32_t>(m_groups.size()));
        if (added) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(fingerprint.data());
            m_groups.push_back({Pack(bytes, fingerprint.size()), static_cast<std::uint32_t>(fingerprint.size())});
            m_lengthUsed[fingerprint.size()] = true;
        }
        headerGroup[i] = found->second;
        grouped[i] = true;
    }
    // Headers by group, in list order within each.
    m_groupStart.assign(m_groups.size() + 1, 0);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (grouped[i]) {
            // Counted one place up, so that the running sum below turns sizes into starts: groups
            // of 2, 1 and 3 headers end as 0, 2, 3, 6.
            ++m_groupStart[headerGroup[i] + 1];
        }
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        m_groupStart[g + 1] += m_groupStart[g];
    }
    m_groupHeaders.resize(m_groupStart.back());
    // A copy of the starts that moves on as each group fills, leaving m_groupStart intact.
    std::vector<std::uint32_t> next(m_groupStart.begin(), m_groupStart.end() - 1);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (grouped[i]) {
            m_groupHeaders[next[headerGroup[i]]++] = static_cast<std::uint32_t>(i);
        }
    }

    // About eight slots per group keep most pieces of a text off the used ones.
    m_slotBits = 10;
    // 100 groups want 800 slots and stay at 1024; 200 want 1600 and get 2048. Above 2^19 groups
    // the limit of 22 bits leaves fewer than eight each.
    while (m_slotBits < 22 && (std::size_t{1} << m_slotBits) < 8 * m_groups.size()) {
        ++m_slotBits;
    }
    const std::size_t slots = std::size_t{1} << m_slotBits;
    m_slotUsed.assign(slots / 64, 0);
    m_slotStart.assign(slots + 1, 0);
    // Depends on the final m_slotBits; lookups must hash with the same value or they would miss
    // the groups.
    const auto slotOf = [&](const Group& group) { return Slot(group.key, group.length, m_slotBits); };
    for (const Group& group : m_groups) {
        const std::uint32_t slot = slotOf(group);
        m_slotUsed[slot / 64] |= std::uint64_t{1} << (slot % 64);
        ++m_slotStart[slot + 1];
    }
    for (std::size_t s = 0; s < slots; ++s) {
        m_slotStart[s + 1] += m_slotStart[s];
    }
    m_slotGroups.resize(m_groups.size());
    next.assign(m_slotStart.begin(), m_slotStart.end() - 1);
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        m_slotGroups[next[slotOf(m_groups[g])]++] = static_cast<std::uint32_t>(g);
    }
}

// Does no bounds check: `to` must leave Length bytes to read at each place before it, which
// AddSlotsIn sees to.
template <std::size_t Length>
void HashedSlots::AddSlotsOf(const unsigned char* text, std::size_t from, std::size_t to,
                             Hits& hits) const
{
    const unsigned bits = m_slotBits;
    const std::uint64_t* const used = m_slotUsed.data();
    std::uint32_t* const seen = hits.m_groupSeen.data();
    const std::uint32_t clearing = hits.m_clearing;
    for (std::size_t p = from; p < to; ++p) {
        const std::uint32_t key = Pack(text + p, Length);
        const std::uint32_t slot = Slot(key, Length, bits);
        if (((used[slot / 64] >> (slot % 64)) & 1) == 0) {
            continue;
        }
        for (std::uint32_t s = m_slotStart[slot]; s < m_slotStart[slot + 1]; ++s) {
            const std::uint32_t g = m_slotGroups[s];
            // Different pieces can hash to one slot, and pieces of different lengths can pack to
            // one key when zero bytes are involved, so both key and length must match.
            if (m_groups[g].key != key || m_groups[g].length != Length || seen[g] == clearing) {
                continue;
            }
            seen[g] = clearing;
            for (std::uint32_t i = m_groupStart[g]; i < m_groupStart[g + 1]; ++i) {
                hits.Add(m_groupHeaders[i]);
            }
        }
    }
}

void HashedSlots::AddSlotsIn(const unsigned char* text, std::size_t size, std::size_t from,
                             std::size_t to, Hits& hits) const
{
    // A group turned up again and again costs a comparison each time, by the clearing in which
    // its headers were last added.
    if (hits.m_groupSeen.size() < m_groups.size()) {
        // New marks are 0, which Hits::Clear() never leaves in m_clearing, so they read as not yet
        // seen. AddSlotsOf takes a raw pointer to the marks, so they must grow first.
        hits.m_groupSeen.resize(m_groups.size(), 0);
    }
    // The pieces of each length used that begin in [from, to) and end in the text.
    const auto end = [&](std::size_t length) { return std::min(to, size >= length ? size - length + 1 : 0); };
    if (m_lengthUsed[1]) {
        AddSlotsOf<1>(text, from, end(1), hits);
    }
    if (m_lengthUsed[2]) {
        AddSlotsOf<2>(text, from, end(2), hits);
    }
    if (m_lengthUsed[3]) {
        AddSlotsOf<3>(text, from, end(3), hits);
    }
    if (m_lengthUsed[4]) {
        AddSlotsOf<4>(text, from, end(4), hits);
    }
}

void HashedSlots::Scan(std::string_view text, Hits& hits) const
{
    AddSlotsIn(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0, text.size(), hits);
}

// Adds to `hits` and takes none away, so it relies on the pieces on either side of the joint
// having been added before. With `at` 10 the starts are 7, 8 and 9; with 0 there are none.
void HashedSlots::Cut(std::string_view text, std::size_t at, std::size_t, Hits& hits) const
{
    // New pieces are those that hold text[at - 1] and text[at], joined now.
    AddSlotsIn(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
               at >= kFingerprint - 1 ? at - (kFingerprint - 1) : 0, at, hits);
}

// Goes back three bytes because a piece that begins in the old text can end in the new: `from` 10
// starts at 7, `from` 2 at 0.
void HashedSlots::Append(std::string_view text, std::size_t from, Hits& hits) const
{
    AddSlotsIn(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
               from >= kFingerprint - 1 ? from - (kFingerprint - 1) : 0, text.size(), hits);
}

bool HashedSlots::GroupAt(const unsigned char* text, std::size_t size, std::size_t p) const
{
    for (std::size_t length = 1; length <= kFingerprint; ++length) {
        // The length test comes before Pack(), which would otherwise read past the end of the
        // text.
        if (!m_lengthUsed[length] || p + length > size) {
            continue;
        }
        const std::uint32_t key = Pack(text + p, length);
        const std::uint32_t slot = Slot(key, length, m_slotBits);
        if (((m_slotUsed[slot / 64] >> (slot % 64)) & 1) == 0) {
            continue;
        }
        for (std::uint32_t s = m_slotStart[slot]; s < m_slotStart[slot + 1]; ++s) {
            const Group& group = m_groups[m_slotGroups[s]];
            if (group.key == key && group.length == length) {
                return true;
            }
        }
    }
    return false;
}

// Returns where a fingerprint begins, which can lie inside its header, so the header itself may
// start earlier. text.size() means none was found, and HeaderSearch::MayHold() relies on that.
std::size_t HashedSlots::FirstCandidate(std::string_view text, std::size_t from) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t p = from; p < text.size(); ++p) {
        if (GroupAt(bytes, text.size(), p)) {
            return p;
        }
    }
    return text.size();
}

} // namespace vendrik
