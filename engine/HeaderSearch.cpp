/*
 * Looks for many fixed byte strings, the headers, in a text in one pass. The constructor copies
 * the headers and picks a short, rare piece of each as its fingerprint; a short list goes into at
 * most eight buckets tested through nibble tables, a long one into a hashed table of slots. Scan
 * notes in the caller's Hits which headers may occur, and Cut and Append bring that Hits up to
 * date after an edit without a full scan. Hits names candidates only: Find, Count and CountEach
 * compare the bytes themselves. For shorter texts Hits also keeps the places found, in rising
 * order, which the later steps rely on.
 */
#include "engine/HeaderSearch.h"

#include "engine/ByteRarity.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "engine/NibbleBucketsAvx2.h"

namespace vendrik {

namespace {

// The same value as npos, so it can never be a valid position or header index; the loops over
// Hits::Next end on it too.
constexpr std::size_t kNotFound = std::string_view::npos;

// Lists of at most this many headers, with at most this many different fingerprints, are looked
// for in buckets: more would fill the buckets until every bucket turns up everywhere.
constexpr std::size_t kMostBucketedHeaders = 64;
constexpr std::size_t kMostBucketedFingerprints = 24;
// One bit of a std::uint8_t stands for each bucket, so this cannot grow past eight without
// widening the masks and tables.
constexpr std::size_t kBuckets = 8;
constexpr std::size_t kBucketFingerprint = 3; // bytes
// Four bytes fill the 32-bit key that Pack makes; a longer piece would not fit in it.
constexpr std::size_t kSlotFingerprint = 4;

// The piece of `length` bytes (or the whole header, when shorter) that is least likely to turn
// up, with `extra` as a score added to each piece's commonness.
template <typename Extra>
std::string_view ChooseFingerprint(std::string_view header, std::size_t length, Extra extra)
{
    // A header shorter than `length` is taken whole, so a fingerprint can have fewer bytes than
    // asked for, and the tables built later have to cope with that.
    length = std::min(length, header.size());
    std::string_view best;
    int bestScore = 0;
    for (std::size_t i = 0; i + length <= header.size(); ++i) {
        const std::string_view piece = header.substr(i, length);
        const int score = Commonness(piece) + extra(piece);
        // The strict comparison keeps the earliest piece among equal scores. An empty `best` means
        // that no piece has been scored yet, so bestScore needs no special starting value.
        if (best.empty() || score < bestScore) {
            best = piece;
            bestScore = score;
        }
    }
    return best;
}

// Up to four bytes as one number, the first in the lowest byte. Spelled out, so that compilers
// read the bytes with one load.
std::uint32_t Pack(const unsigned char* bytes, std::size_t length)
{
    // The cast to 32 bits comes before the shift, so a byte of 0x80 or more can move into the top
    // eight bits without touching a sign bit.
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

// Multiplicative hashing: the product wraps modulo 2^32 and its top `bits` bits are the slot, so
// 10 bits give 0 to 1023. Each length has its own multiplier, which sends equal keys of different
// lengths to different slots in general. `bits` must be from 1 to 32, as a shift by 32 is
// undefined.
std::uint32_t Slot(std::uint32_t key, std::size_t length, unsigned bits)
{
    static constexpr std::uint32_t kMultipliers[5] = {0, 0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du,
                                                      0x27D4EB2Fu};
    return (key * kMultipliers[length]) >> (32 - bits);
}

// Crochemore and Perrin's maximal suffix of `x` for the byte order (`reversed`: the opposite
// order). Returns the start of the suffix minus one (-1 for the whole of `x`) and its period.
std::ptrdiff_t MaximalSuffix(const unsigned char* x, std::ptrdiff_t m, bool reversed,
                             std::ptrdiff_t& period)
{
    // The candidate suffix begins at start + 1 and its challenger at j + 1; k counts the byte
    // compared in both. Starting at -1 makes the whole of `x` the first candidate.
    std::ptrdiff_t start = -1;
    std::ptrdiff_t j = 0;
    std::ptrdiff_t k = 1;
    period = 1;
    while (j + k < m) {
        const unsigned char a = x[j + k];
        const unsigned char b = x[start + k];
        // The challenger loses here. Everything up to j + k now belongs to one period of the
        // candidate, so the period grows to j - start.
        if (reversed ? a > b : a < b) {
            j += k;
            k = 1;
            period = j - start;
        } else if (a == b) {
            // Equal bytes: after a full period the challenger moves on by that period, otherwise
            // only the next byte is compared.
            if (k != period) {
                ++k;
            } else {
                j += period;
                k = 1;
            }
        } else {
            // The challenger wins and becomes the candidate, and the period has to be learnt
            // afresh from 1.
            start = j;
            j = start + 1;
            k = period = 1;
        }
    }
    return start;
}


} // namespace

// Works in two stages: first each header gets what Find needs (anchor, split, period), then the
// list as a whole gets fingerprints and either buckets or slots. Headers keep their index from the
// list, and empty ones stay in it without a fingerprint, so Scan does not report them.
HeaderSearch::HeaderSearch(const HeaderList& headers, bool vectorised)
{
#ifdef VENDRIK_HAVE_AVX2
    m_vectorised = vectorised && avx2::HasAvx2();
#else
    (void)vectorised;
#endif
    m_headers.reserve(headers.size());
    for (const std::string& text : headers) {
        Prepared header;
        header.text = text;
        m_longest = std::max(m_longest, text.size());
        if (!text.empty()) {
            header.anchor = RarestByte(text);
            const auto* x = reinterpret_cast<const unsigned char*>(text.data());
            const auto m = static_cast<std::ptrdiff_t>(text.size());
            std::ptrdiff_t period = 1;
            std::ptrdiff_t reversedPeriod = 1;
            const std::ptrdiff_t forward = MaximalSuffix(x, m, false, period);
            const std::ptrdiff_t backward = MaximalSuffix(x, m, true, reversedPeriod);
            const std::ptrdiff_t last = std::max(forward, backward); // end of the left part
            // The larger of the two starts gives the critical split of the two-way search. For
            // "abab" the byte order gives 0 and the opposite order -1, so split is 1 and the
            // period is 2.
            header.split = static_cast<std::size_t>(last + 1);
            header.period = static_cast<std::size_t>(forward > backward ? period : reversedPeriod);
            // The period so far belongs to the right part alone. It is the period of the whole
            // header only if the left part repeats it too: in "abab" the first byte equals the
            // third, so it does. In "aaab" split is 3 and the period 1, but "aaa" differs from
            // "aab", so FindLinear takes its other branch. The read stays inside the header
            // because the period is no longer than the right part.
            header.periodic =
                std::memcmp(x, x + header.period, header.split) == 0;
        }
        m_headers.push_back(std::move(header));
    }

    // Fingerprints for buckets first: three bytes, shared where that costs little.
    std::unordered_map<std::string_view, int> uses;
    // These views point into the strings held by m_headers, so m_headers must be complete before
    // this and must not be resized or reordered while they are in use.
    std::vector<std::string_view> fingerprints(m_headers.size());
    std::size_t headerCount = 0;
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        if (!m_headers[i].text.empty()) {
            ++headerCount;
            fingerprints[i] = ChooseFingerprint(m_headers[i].text, kBucketFingerprint,
                                                [&](std::string_view piece) {
                                                    // A piece already chosen for an earlier header
                                                    // scores one point better, enough to settle ties and
                                                    // near ties towards sharing. Fewer different
                                                    // fingerprints mean fewer false hits per bucket.
                                                    return uses.contains(piece) ? -1 : 0;
                                                });
            ++uses[fingerprints[i]];
        }
    }
    const auto noteWhere = [&] {
        for (std::size_t i = 0; i < m_headers.size(); ++i) {
            // The distance between the view and the start of its own header. Later a place found
            // in the text minus this offset gives the position where the header would begin.
            m_headers[i].fingerprintAt =
                fingerprints[i].empty() ? 0 : static_cast<std::size_t>(fingerprints[i].data() - m_headers[i].text.data());
        }
    };
    // Both limits count headers with text only. A list with none of those also comes here and ends
    // up with no buckets at all, which the searching methods test for.
    if (headerCount <= kMostBucketedHeaders && uses.size() <= kMostBucketedFingerprints) {
        noteWhere();
        PrepareBuckets(fingerprints);
        return;
    }
    // A long list: four bytes each. A piece that many headers share, such as the start they
    // have in common, turns up wherever any of them nearly occurs; the piece that sets a header
    // apart is the better fingerprint.
    std::unordered_map<std::string_view, int> sharing;
    for (const Prepared& header : m_headers) {
        std::vector<std::string_view> pieces;
        for (std::size_t i = 0; i + std::min(kSlotFingerprint, header.text.size()) <= header.text.size(); ++i) {
            pieces.push_back(std::string_view(header.text).substr(i, kSlotFingerprint));
        }
        // Sorting and removing repeats counts each piece once per header, so `sharing` tells how
        // many headers hold it and not how often it occurs.
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        for (const std::string_view piece : pieces) {
            ++sharing[piece];
        }
    }
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        if (!m_headers[i].text.empty()) {
            fingerprints[i] = ChooseFingerprint(m_headers[i].text, kSlotFingerprint,
                                                [&](std::string_view piece) {
                                                    // The lookup always succeeds: the loop above cut
                                                    // every header into pieces of this same length and
                                                    // entered them all.
                                                    const auto found = sharing.find(piece);
                                                    const auto count = static_cast<unsigned>(found->second);
                                                    // Four points for each doubling of the number of
                                                    // headers that share the piece: 1 header adds 0, 2
                                                    // or 3 add 4, and 4 to 7 add 8.
                                                    return 4 * (std::bit_width(count) - 1);
                                                });
        }
    }
    noteWhere();
    PrepareSlots(fingerprints);
}

// Fills the tables so that a text position passes for a bucket whenever one of its fingerprints
// begins there. False passes are allowed and sorted out later by comparing, but a real fingerprint
// must never be missed.
void HeaderSearch::PrepareBuckets(const std::vector<std::string_view>& fingerprints)
{
    m_bucketed = true;
    std::vector<std::string_view> distinct;
    for (const std::string_view fingerprint : fingerprints) {
        if (!fingerprint.empty()) {
            distinct.push_back(fingerprint);
        }
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    // Neighbours in byte order share their first bytes: they go into the same bucket.
    const std::size_t buckets = std::min(kBuckets, distinct.size());
    const auto bucketOf = [&](std::string_view fingerprint) {
        const auto rank = static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), fingerprint) - distinct.begin());
        // Spreads the ranks evenly over the buckets. With 24 fingerprints and 8 buckets, ranks 0
        // to 2 go to bucket 0 and rank 23 to 23 * 8 / 24 = 7. An empty `distinct` would divide by
        // zero, but then there is no fingerprint to call this with.
        return rank * buckets / distinct.size();
    };
    m_bucketWords.assign(buckets, {});
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
        if (fingerprints[i].empty()) {
            continue;
        }
        m_headers[i].bucket = static_cast<std::uint8_t>(1u << bucketOf(fingerprints[i]));
        std::vector<Word>& words = m_bucketWords[bucketOf(fingerprints[i])];
        // A bucket holds its headers as 64-bit words and only those words that have a member.
        // Since i rises, a word already begun for i / 64 can only be the last one.
        if (words.empty() || words.back().index != i / 64) {
            words.push_back({i / 64, 0});
        }
        words.back().bits |= std::uint64_t{1} << (i % 64);
    }
    for (const std::string_view fingerprint : distinct) {
        const auto bit = static_cast<std::uint8_t>(1u << bucketOf(fingerprint));
        for (std::size_t j = 0; j < kBucketFingerprint; ++j) {
            if (j < fingerprint.size()) {
                const auto c = static_cast<unsigned char>(fingerprint[j]);
                // A byte passes for a bucket when both of its nibbles do, and the halves of
                // different fingerprints mix: a bucket with 'a' (0x61) and 'r' (0x72) in the same
                // position also lets through 'b' (0x62) and 'q' (0x71).
                m_nibbles.low[j][c & 15] |= bit;
                m_nibbles.high[j][c >> 4] |= bit;
                continue;
            }
            // A shorter fingerprint allows any byte here, and also the end of the text.
            m_nibbles.any[j] |= bit;
            for (std::size_t n = 0; n < 16; ++n) {
                m_nibbles.low[j][n] |= bit;
                m_nibbles.high[j][n] |= bit;
            }
        }
    }
    for (std::size_t j = 0; j < kBucketFingerprint; ++j) {
        for (std::size_t c = 0; c < 256; ++c) {
            // Both nibble lookups merged into one table indexed by the byte, for the loops that go
            // a byte at a time.
            m_nibbles.whole[j][c] = m_nibbles.low[j][c & 15] & m_nibbles.high[j][c >> 4];
        }
    }
}

// Builds two levels of lists, each stored as one flat array with an array of starts: a slot leads
// to the groups hashed there, and a group, which is one distinct fingerprint, leads to its
// headers.
void HeaderSearch::PrepareSlots(const std::vector<std::string_view>& fingerprints)
{
    m_bucketed = false;
    std::unordered_map<std::string_view, std::uint32_t> groupOf;
    std::vector<std::uint32_t> headerGroup(fingerprints.size());
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
        const std::string_view fingerprint = fingerprints[i];
        if (fingerprint.empty()) {
            continue;
        }
        // The number offered is the one the next new group would get. For a fingerprint seen
        // before, emplace changes nothing and `found` gives the existing group.
        const auto [found, added] = groupOf.emplace(fingerprint, static_cast<std::uint32_t>(m_groups.size()));
        if (added) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(fingerprint.data());
            m_groups.push_back({Pack(bytes, fingerprint.size()), static_cast<std::uint32_t>(fingerprint.size())});
            m_lengthUsed[fingerprint.size()] = true;
        }
        headerGroup[i] = found->second;
    }
    // Headers by group, in list order within each.
    m_groupStart.assign(m_groups.size() + 1, 0);
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
        if (!fingerprints[i].empty()) {
            // Counts go one entry to the right, so that the running sum below turns them into
            // starts: groups of 2, 1 and 3 headers give 0, 2, 3, 6. Group g then owns the entries
            // from m_groupStart[g] up to, but not including, m_groupStart[g + 1].
            ++m_groupStart[headerGroup[i] + 1];
        }
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        m_groupStart[g + 1] += m_groupStart[g];
    }
    m_groupHeaders.resize(m_groupStart.back());
    // A moving copy of the starts: each header goes to its group's next free entry, while
    // m_groupStart itself stays as it is.
    std::vector<std::uint32_t> next(m_groupStart.begin(), m_groupStart.end() - 1);
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
        if (!fingerprints[i].empty()) {
            m_groupHeaders[next[headerGroup[i]]++] = static_cast<std::uint32_t>(i);
        }
    }

    // About eight slots per group keep most pieces of a text off the used ones.
    m_slotBits = 10;
    // 200 groups ask for 1600 slots and get 2^11 = 2048. At 2^22 the table stops growing, and more
    // groups then simply share slots.
    while (m_slotBits < 22 && (std::size_t{1} << m_slotBits) < 8 * m_groups.size()) {
        ++m_slotBits;
    }
    const std::size_t slots = std::size_t{1} << m_slotBits;
    // One bit per slot, tested before m_slotStart is read, so that the common case of an unused
    // slot touches little memory. The division is exact because there are at least 1024 slots.
    m_slotUsed.assign(slots / 64, 0);
    m_slotStart.assign(slots + 1, 0);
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

// Gives the union of the buckets that pass at any position in [from, to); `to` may be at most
// `size`. It does not say where each one passed.
std::uint8_t HeaderSearch::BucketsAt(const unsigned char* text, std::size_t size, std::size_t from,
                                     std::size_t to) const
{
    const auto& whole = m_nibbles.whole;
    std::uint8_t found = 0;
    std::size_t p = from;
    // Here p + 2 lies in the text, so three lookups suffice. The test on `size` keeps the
    // subtraction from wrapping for texts of fewer than two bytes.
    for (const std::size_t inside = std::min(to, size > 2 ? size - 2 : 0); p < inside; ++p) {
        found |= whole[0][text[p]] & whole[1][text[p + 1]] & whole[2][text[p + 2]];
    }
    for (; p < to; ++p) { // the last two positions: no text beyond the end
        std::uint8_t here = 0xff;
        for (std::size_t j = 0; j < kBucketFingerprint; ++j) {
            // Past the end only buckets with a fingerprint too short to reach this byte may pass.
            // This is how a one-byte fingerprint is still found at the very last position.
            here &= p + j < size ? whole[j][text[p + j]] : m_nibbles.any[j];
        }
        found |= here;
    }
    return found;
}

std::uint8_t HeaderSearch::BucketsIn(const unsigned char* text, std::size_t size) const
{
    // One bit for each bucket in use: 3 buckets give 0b111, and 8 give 0xff after the cast.
    const auto all = static_cast<std::uint8_t>((1u << m_bucketWords.size()) - 1);
#ifdef VENDRIK_HAVE_AVX2
    if (m_vectorised) {
        const std::size_t tail = size > 2 ? size - 2 : 0;
        return avx2::Buckets(m_nibbles.low, m_nibbles.high, text, size, all) |
               BucketsAt(text, size, tail, size);
    }
#endif
    std::uint8_t found = 0;
    // Once every bucket has been seen the rest of the text can add nothing. Testing that between
    // blocks of 256 positions keeps the inner loop free of it.
    for (std::size_t from = 0; from < size && (found & all) != all; from += 256) {
        found |= BucketsAt(text, size, from, std::min(size, from + 256));
    }
    return found;
}

void HeaderSearch::AddBuckets(std::uint8_t buckets, Hits& hits) const
{
    // Takes the set bits from the lowest up, clearing one each round: 0b101 adds bucket 0 and then
    // bucket 2.
    for (unsigned rest = buckets; rest != 0; rest &= rest - 1) {
        for (const Word& word : m_bucketWords[static_cast<std::size_t>(std::countr_zero(rest))]) {
            hits.AddWord(word.index, word.bits);
        }
    }
}

template <std::size_t Length>
void HeaderSearch::AddSlotsOf(const unsigned char* text, std::size_t from, std::size_t to,
                              Hits& hits) const
{
    const unsigned bits = m_slotBits;
    const std::uint64_t* const used = m_slotUsed.data();
    for (std::size_t p = from; p < to; ++p) {
        const std::uint32_t key = Pack(text + p, Length);
        const std::uint32_t slot = Slot(key, Length, bits);
        if (((used[slot / 64] >> (slot % 64)) & 1) == 0) {
            continue;
        }
        for (std::uint32_t s = m_slotStart[slot]; s < m_slotStart[slot + 1]; ++s) {
            const std::uint32_t g = m_slotGroups[s];
            // Different keys can share a slot, so the key is compared in full. The length matters
            // as well: "ab" and "ab" followed by a zero byte pack to the same number.
            if (m_groups[g].key != key || m_groups[g].length != Length ||
                hits.m_groupSeen[g] == hits.m_clearing) {
                continue;
            }
            // Marks the group with the number of the current clearing, so its headers are added
            // once however often the fingerprint turns up. Hits::Clear invalidates all marks by
            // moving that number on.
            hits.m_groupSeen[g] = hits.m_clearing;
            for (std::uint32_t i = m_groupStart[g]; i < m_groupStart[g + 1]; ++i) {
                hits.Add(m_groupHeaders[i]);
            }
        }
    }
}

void HeaderSearch::AddSlotsIn(const unsigned char* text, std::size_t size, std::size_t from,
                              std::size_t to, Hits& hits) const
{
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

// Appends, in rising order, each position in [from, to) where a bucket passes. `text` must be the
// whole text even for a small range, because the fingerprint bytes are read beyond `to` and the
// end of the text counts.
void HeaderSearch::PlacesIn(std::string_view text, std::size_t from, std::size_t to,
                            std::vector<Place>& places) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Places whose three bytes lie in the text, then the last two, which see the end of it.
    const std::size_t inside = std::min(to, size > 2 ? size - 2 : 0);
    std::size_t p = from;
#ifdef VENDRIK_HAVE_AVX2
    if (m_vectorised && p + 16 <= inside) {
        avx2::Places(m_nibbles.low, m_nibbles.high, bytes, size, p, inside, places);
        p = inside;
    }
#endif
    const auto& whole = m_nibbles.whole;
    for (; p < inside; ++p) {
        const std::uint8_t buckets = whole[0][bytes[p]] & whole[1][bytes[p + 1]] & whole[2][bytes[p + 2]];
        if (buckets != 0) {
            places.push_back({static_cast<std::uint32_t>(p), buckets});
        }
    }
    for (; p < to; ++p) {
        if (const std::uint8_t buckets = BucketsAt(bytes, size, p, p + 1); buckets != 0) {
            places.push_back({static_cast<std::uint32_t>(p), buckets});
        }
    }
}

// Merges the buckets of all places from index `first` on before adding them, so each bucket's
// headers are added once and not once per place.
void HeaderSearch::AddPlaces(std::size_t first, Hits& hits) const
{
    std::uint8_t buckets = 0;
    for (std::size_t i = first; i < hits.m_places.size(); ++i) {
        buckets |= hits.m_places[i].buckets;
    }
    AddBuckets(buckets, hits);
}

// Three ways by size: a long list goes through the slots, a text of up to kPlacesKept bytes keeps
// its places for Find, Count and Cut, and a longer text yields only its buckets.
void HeaderSearch::Scan(std::string_view text, Hits& hits) const
{
    hits.Clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!m_bucketed) {
        AddSlotsIn(bytes, text.size(), 0, text.size(), hits);
    } else if (m_bucketWords.empty()) {
        return;
    } else if (text.size() <= kPlacesKept) {
        PlacesIn(text, 0, text.size(), hits.m_places);
        hits.m_placesKept = true;
        AddPlaces(0, hits);
    } else {
        AddBuckets(BucketsIn(bytes, text.size()), hits);
    }
}

// Gives what BucketsAt would at text.size() - back, without the loops. `back` must be 1 or 2, the
// only distances at which a three-byte fingerprint can reach past the end.
std::uint8_t HeaderSearch::BucketsNearEnd(std::string_view text, std::size_t back) const
{
    if (text.size() < back) {
        return 0;
    }
    // A fingerprint byte past the end of the text allows only the buckets of shorter ones.
    const auto* at = reinterpret_cast<const unsigned char*>(text.data()) + (text.size() - back);
    const auto& whole = m_nibbles.whole;
    const std::uint8_t* any = m_nibbles.any;
    return back == 1 ? whole[0][at[0]] & any[1] & any[2]
                     : whole[0][at[0]] & whole[1][at[1]] & any[2];
}

// Takes over places found earlier, perhaps in a larger text in which this one begins at
// known.shift, instead of reading the text again. They must be in rising order and cover the
// positions whose three bytes lie inside `text`; the last two depend on where this text ends and
// are worked out here.
void HeaderSearch::Scan(std::string_view text, const KnownPlaces& known, Hits& hits) const
{
    if (!UsesPlaces()) {
        Scan(text, hits);
        return;
    }
    hits.Clear();
    hits.m_places.reserve(known.places.size() + 2);
    for (const Place& place : known.places) {
        hits.m_places.push_back({static_cast<std::uint32_t>(place.at - known.shift), place.buckets});
    }
    // Two from the end comes before one from the end, so that the list stays in rising order for
    // the binary searches in Cut.
    for (std::size_t back = std::min<std::size_t>(text.size(), 2); back > 0; --back) {
        if (const std::uint8_t buckets = BucketsNearEnd(text, back)) {
            hits.m_places.push_back({static_cast<std::uint32_t>(text.size() - back), buckets});
        }
    }
    hits.m_placesKept = true;
    AddPlaces(0, hits);
}

// True means that no header can occur. False only means that a scan is needed, so it is also the
// answer when places say nothing.
bool HeaderSearch::NoneIn(std::string_view text, const KnownPlaces& known) const
{
    if (!m_bucketed) {
        return false; // a long list is not looked for by places
    }
    if (m_bucketWords.empty()) {
        return true; // nothing to look for
    }
    if (!known.places.empty()) {
        return false;
    }
    return BucketsNearEnd(text, 1) == 0 && BucketsNearEnd(text, 2) == 0;
}

// `text` is the text after `removed` bytes were taken out at `at`. Headers are only ever added to
// Hits here: one whose occurrence was cut away stays as a candidate, and the comparison in Find or
// Count turns it down.
void HeaderSearch::Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!m_bucketed) {
        // New pieces are those that hold text[at - 1] and text[at], joined now.
        AddSlotsIn(bytes, text.size(), at >= kSlotFingerprint - 1 ? at - (kSlotFingerprint - 1) : 0, at, hits);
        return;
    }
    if (m_bucketWords.empty()) {
        return;
    }
    // The places before `at` whose fingerprint bytes reached into what was removed.
    const std::size_t redo = at >= kBucketFingerprint - 1 ? at - (kBucketFingerprint - 1) : 0;
    if (!hits.m_placesKept) {
        AddBuckets(BucketsAt(bytes, text.size(), redo, at), hits);
        return;
    }
    // Places before `redo` stay; those up to the end of what was removed go; the later ones
    // move back with the text.
    std::vector<Place>& places = hits.m_places;
    const auto before = [](const Place& place, std::size_t at) { return place.at < at; };
    // With at = 10 and removed = 5, redo is 8: places 0 to 7 stay, 8 to 14 are dropped, and a
    // place at 15 becomes 10. Both binary searches need the places in rising order.
    const auto first = std::lower_bound(places.begin(), places.end(), redo, before);
    const auto last = std::lower_bound(first, places.end(), at + removed, before);
    for (auto place = last; place != places.end(); ++place) {
        place->at -= static_cast<std::uint32_t>(removed);
    }
    std::vector<Place>& fresh = hits.m_fresh;
    fresh.clear();
    PlacesIn(text, redo, at, fresh);
    const auto kept = static_cast<std::size_t>(first - places.begin());
    const std::size_t dropped = static_cast<std::size_t>(last - first);
    // Writing the fresh places over dropped ones moves the tail of the list once. Only when there
    // are more fresh places than dropped ones does it take an erase and an insert.
    if (fresh.size() <= dropped) {
        std::copy(fresh.begin(), fresh.end(), first);
        places.erase(first + static_cast<std::ptrdiff_t>(fresh.size()), last);
    } else {
        places.erase(first, last);
        // The position is rebuilt from the index because erase has invalidated `first`.
        places.insert(places.begin() + static_cast<std::ptrdiff_t>(kept), fresh.begin(), fresh.end());
    }
    // Only the fresh places can bring new buckets; those of the places that stayed were added when
    // they were found.
    std::uint8_t buckets = 0;
    for (const Place& place : fresh) {
        buckets |= place.buckets;
    }
    AddBuckets(buckets, hits);
}

// `text` is the whole text after growing, and `from` is its length before. As in Cut, headers are
// only added, and the search restarts far enough back to catch a fingerprint that straddles the
// join.
void HeaderSearch::Append(std::string_view text, std::size_t from, Hits& hits) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!m_bucketed) {
        AddSlotsIn(bytes, text.size(), from >= kSlotFingerprint - 1 ? from - (kSlotFingerprint - 1) : 0, text.size(), hits);
        return;
    }
    if (m_bucketWords.empty()) {
        return;
    }
    // The last places before `from` saw the end of the text, which has moved on.
    const std::size_t redo = from >= kBucketFingerprint - 1 ? from - (kBucketFingerprint - 1) : 0;
    if (hits.m_placesKept && text.size() <= kPlacesKept) {
        std::vector<Place>& places = hits.m_places;
        // Places from `redo` on may have passed only because the text ended there. They are
        // removed and looked for again, which also keeps them from being listed twice.
        while (!places.empty() && places.back().at >= redo) {
            places.pop_back();
        }
        const std::size_t first = places.size();
        PlacesIn(text, redo, text.size(), places);
        AddPlaces(first, hits);
        return;
    }
    // Too long for places now, or they were not kept before. A partial list would make Find miss
    // occurrences, so it is emptied and the flag turned off, which sends Find and Count back to
    // searching the text.
    hits.m_places.clear();
    hits.m_placesKept = false;
    // The part passed on ends where the text ends, so the rule for bytes past the end still holds
    // for it.
    AddBuckets(BucketsIn(bytes + redo, text.size() - redo), hits);
}

// Asks whether any fingerprint begins exactly at p. It tries each length in use, skipping those
// that would run past the end of the text.
bool HeaderSearch::GroupAt(const unsigned char* text, std::size_t size, std::size_t p) const
{
    for (std::size_t length = 1; length <= kSlotFingerprint; ++length) {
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

// The first position at or after `from` where a fingerprint may begin, or the size of the text if
// there is none. A fingerprint can lie inside its header, so the header itself may begin up to
// fingerprintAt bytes earlier.
std::size_t HeaderSearch::FirstCandidate(std::string_view text, std::size_t from) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    if (!m_bucketed) {
        for (std::size_t p = from; p < size; ++p) {
            if (GroupAt(bytes, size, p)) {
                return p;
            }
        }
        return size;
    }
    if (m_bucketWords.empty()) {
        return size;
    }
    std::size_t p = from;
#ifdef VENDRIK_HAVE_AVX2
    // The size test comes first, so size - 2 cannot wrap. A result below size - 2 is final;
    // otherwise the loop below goes on from there and checks the last positions with the rule for
    // the end of the text.
    if (m_vectorised && size >= 34 && from < size - 2) {
        p = avx2::FirstBucket(m_nibbles.low, m_nibbles.high, bytes, size, from);
        if (p < size - 2) {
            return p;
        }
    }
#endif
    for (; p < size; ++p) {
        if (BucketsAt(bytes, size, p, p + 1) != 0) {
            return p;
        }
    }
    return size;
}

std::size_t HeaderSearch::Find(std::string_view text, std::size_t index, std::size_t from) const
{
    const Prepared& header = m_headers[index];
    const std::size_t m = header.text.size();
    // The order matters: `from` is checked before it is subtracted, and subtracting avoids the
    // overflow that from + m could have. An empty header is never found, which also keeps Count
    // from looping for ever.
    if (m == 0 || from > text.size() || m > text.size() - from) {
        return kNotFound;
    }
    const char* const begin = text.data();
    if (m == 1) {
        const void* hit = std::memchr(begin + from, header.text[0], text.size() - from);
        return hit == nullptr ? kNotFound : static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
    }
    const char key = header.text[header.anchor];
    const char first = header.text.front();
    const char last = header.text.back();
    // The search runs over positions of the anchor byte, not of the header's start. In a text of
    // 100 bytes, a header of 10 with its anchor at 4 can begin at 90 at the latest, so `end` is
    // 95.
    const char* next = begin + from + header.anchor;
    const char* const end = begin + (text.size() - m) + header.anchor + 1; // past the last place
    std::size_t compared = 0;
    while (next < end) {
        const auto* hit = static_cast<const char*>(std::memchr(next, key, static_cast<std::size_t>(end - next)));
        if (hit == nullptr) {
            return kNotFound;
        }
        const char* const start = hit - header.anchor;
        // The first and last bytes sort out most false hits before a call to memcmp.
        if (start[0] == first && start[m - 1] == last) {
            if (std::memcmp(start, header.text.data(), m) == 0) {
                return static_cast<std::size_t>(start - begin);
            }
            // Text that nearly holds the header everywhere would cost its length times the
            // header's: past a budget in proportion to the text passed, go on in linear time.
            compared += m;
            const auto passed = static_cast<std::size_t>(hit - (begin + from));
            // `compared` charges the full length for each memcmp, even one that stops early. For a
            // header of 100 bytes with its anchor at 0 and a false hit at every byte, the seventh
            // makes 700 against 4 * 6 + 400 + 256 = 680, and the linear search takes over one byte
            // after the place just refused.
            if (compared > 4 * passed + 4 * m + 256) {
                return FindLinear(text, header, static_cast<std::size_t>(start - begin) + 1);
            }
        }
        next = hit + 1;
    }
    return kNotFound;
}

// Counts occurrences that do not overlap, from the left: "aa" occurs twice in "aaaa" but once in
// "aaa".
std::size_t HeaderSearch::Count(std::string_view text, std::size_t index) const
{
    const std::size_t length = m_headers[index].text.size();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = Find(text, index, at)) != kNotFound; at += length) {
        ++count;
    }
    return count;
}

// Compares the header only at the places of its own bucket. That misses nothing, because wherever
// the header occurs its fingerprint made a place. `place` is the caller's cursor: it stays on the
// place of a match, so the caller must step past it before asking again.
std::size_t HeaderSearch::FindAtPlaces(std::string_view text, const Prepared& header,
                                       const Hits& hits, std::size_t from,
                                       std::size_t& place) const
{
    const std::vector<Place>& places = hits.m_places;
    const std::size_t m = header.text.size();
    for (; place < places.size(); ++place) {
        const Place& here = places[place];
        // A place nearer to the start of the text than the fingerprint is to the start of its
        // header would put the header before the text, and the subtraction below would wrap.
        if ((here.buckets & header.bucket) == 0 || here.at < header.fingerprintAt) {
            continue;
        }
        const std::size_t start = here.at - header.fingerprintAt;
        if (start < from) {
            continue;
        }
        if (start + m > text.size()) {
            return kNotFound; // the places after this one begin later still
        }
        if (std::memcmp(text.data() + start, header.text.data(), m) == 0) {
            return start;
        }
    }
    return kNotFound;
}

std::size_t HeaderSearch::Find(std::string_view text, std::size_t index, const Hits& hits,
                               std::size_t from) const
{
    const Prepared& header = m_headers[index];
    if (!hits.m_placesKept || header.text.empty()) {
        return Find(text, index, from);
    }
    std::size_t place = 0;
    return FindAtPlaces(text, header, hits, from, place);
}

std::size_t HeaderSearch::Count(std::string_view text, std::size_t index, const Hits& hits) const
{
    const Prepared& header = m_headers[index];
    if (!hits.m_placesKept || header.text.empty()) {
        return Count(text, index);
    }
    std::size_t count = 0;
    std::size_t place = 0;
    // One cursor serves the whole count, so the list of places is walked once. Moving `at` by the
    // header's length skips the places of overlapping occurrences.
    for (std::size_t at = 0; (at = FindAtPlaces(text, header, hits, at, place)) != kNotFound;
         at += header.text.size(), ++place) {
        ++count;
    }
    return count;
}

// Writes counts only for the headers noted in `hits` and leaves the other entries alone, so
// `counts` needs an entry for every header and starting values from the caller.
void HeaderSearch::CountEach(std::string_view text, const Hits& hits,
                             std::vector<std::size_t>& counts) const
{
    if (!m_bucketed || hits.m_placesKept) {
        for (std::size_t i = hits.Next(0); i != kNotFound; i = hits.Next(i + 1)) {
            counts[i] = Count(text, i, hits);
        }
        return;
    }
    // A long text: its places a window at a time, each compared with the headers of its
    // buckets; `next` keeps each count to occurrences that do not overlap.
    std::vector<std::size_t> next(m_headers.size(), 0);
    for (std::size_t i = hits.Next(0); i != kNotFound; i = hits.Next(i + 1)) {
        counts[i] = 0;
    }
    const auto countAt = [&](std::size_t i, std::size_t place) {
        const Prepared& header = m_headers[i];
        if (place < header.fingerprintAt) {
            return;
        }
        const std::size_t start = place - header.fingerprintAt;
        const std::size_t length = header.text.size();
        // Places come in rising order, so taking the first match at or after next[i] gives the
        // same count as searching from the left.
        if (start >= next[i] && start + length <= text.size() &&
            std::memcmp(text.data() + start, header.text.data(), length) == 0) {
            ++counts[i];
            next[i] = start + length;
        }
    };
    constexpr std::size_t kWindow = 64 * 1024;
    std::vector<Place> places;
    for (std::size_t from = 0; from < text.size(); from += kWindow) {
        places.clear();
        // The whole text is passed with a range, so a fingerprint that crosses from one window
        // into the next is still seen, and exactly once. The windows keep the list of places
        // small.
        PlacesIn(text, from, std::min(text.size(), from + kWindow), places);
        for (const Place& place : places) {
            for (unsigned rest = place.buckets; rest != 0; rest &= rest - 1) {
                const auto bucket = static_cast<std::size_t>(std::countr_zero(rest));
                for (const Word& word : m_bucketWords[bucket]) {
                    // Only headers that are both in this bucket and in `hits` are compared; the
                    // others have no count to fill in.
                    for (std::uint64_t bits = word.bits & hits.m_words[word.index]; bits != 0;
                         bits &= bits - 1) {
                        countAt(word.index * 64 + static_cast<std::size_t>(std::countr_zero(bits)),
                                place.at);
                    }
                }
            }
        }
    }
}

// The two-way search of Crochemore and Perrin: the right part of the header is compared from
// left to right, then the left part from right to left, and the shifts after a mismatch never
// let a byte of the text be compared more than a fixed number of times.
std::size_t HeaderSearch::FindLinear(std::string_view text, const Prepared& header,
                                     std::size_t from) const
{
    const auto* x = reinterpret_cast<const unsigned char*>(header.text.data());
    const auto* y = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t m = header.text.size();
    const std::size_t n = text.size();
    const std::size_t split = header.split;
    // Without this, n - m would wrap and the loops would read past the end of the text.
    if (m > n) {
        return kNotFound;
    }
    if (header.periodic) {
        // The header repeats with its period: after a match of the right part, the bytes of the
        // left part known to match already (`known`) are not compared again.
        std::size_t known = 0;
        for (std::size_t j = from; j <= n - m;) {
            std::size_t i = std::max(split, known);
            while (i < m && x[i] == y[i + j]) {
                ++i;
            }
            if (i < m) {
                // The right part failed at i, and because the header is split at a critical
                // position, no shift smaller than i - split + 1 can match.
                j += i - split + 1;
                known = 0;
                continue;
            }
            std::size_t k = split;
            while (k > known && x[k - 1] == y[k - 1 + j]) {
                --k;
            }
            // Header "abab" (split 1, period 2) in "bbabab": at 0 the right part matches but the
            // first byte does not, so j becomes 2 and `known` 2. There only the last two bytes are
            // compared, k = 1 is within the known part, and 2 is returned.
            if (k <= known) {
                return j;
            }
            j += header.period;
            known = m - header.period;
        }
        return kNotFound;
    }
    // A header that does not repeat allows a fixed shift once its right part has matched: one more
    // than the longer part. "aaab" with split 3 moves by 4. Nothing has to be remembered between
    // places.
    const std::size_t shift = std::max(split, m - split) + 1;
    for (std::size_t j = from; j <= n - m;) {
        std::size_t i = split;
        while (i < m && x[i] == y[i + j]) {
            ++i;
        }
        if (i < m) {
            j += i - split + 1;
            continue;
        }
        std::size_t k = split;
        while (k > 0 && x[k - 1] == y[k - 1 + j]) {
            --k;
        }
        if (k == 0) {
            return j;
        }
        j += shift;
    }
    return kNotFound;
}

// Sized for one HeaderSearch: a bit per header in m_words, and a bit per word in the summary
// m_used, so 65 headers take two words and one summary word. It must not be used with a search
// that has more headers or groups. m_used reads m_words, which therefore has to be declared first.
HeaderSearch::Hits::Hits(const HeaderSearch& search)
    : m_words((search.Size() + 63) / 64, 0)
    , m_used((m_words.size() + 63) / 64, 0)
    , m_groupSeen(search.m_groups.size(), 0)
{
}

void HeaderSearch::Hits::Clear()
{
    // Resets only the words that the summary marks, so clearing costs little when few headers were
    // found. Whatever sets a bit in m_words must therefore mark the word in m_used too.
    for (std::size_t u = 0; u < m_used.size(); ++u) {
        for (std::uint64_t bits = m_used[u]; bits != 0; bits &= bits - 1) {
            m_words[u * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = 0;
        }
        m_used[u] = 0;
    }
    m_places.clear();
    m_placesKept = false;
    // Moving the number on makes every mark in m_groupSeen stale without touching the array. Zero
    // is skipped because it is the value of a group that was never seen.
    if (++m_clearing == 0) { // after four thousand million clearings, the marks start over
        std::fill(m_groupSeen.begin(), m_groupSeen.end(), 0);
        m_clearing = 1;
    }
}

// Gives the index of the first header noted in `word` or a later word, or kNotFound.
std::size_t HeaderSearch::Hits::NextFromWord(std::size_t word) const
{
    // The next word that may hold any, by the summary.
    for (std::size_t u = word >> 6; u < m_used.size(); ++u) {
        std::uint64_t bits = m_used[u];
        if (u == word >> 6) {
            // Drops the words before the starting one, in the first summary word only: for word
            // 70, u is 1 and the bits below 6 are cleared.
            bits &= ~std::uint64_t{0} << (word & 63);
        }
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t w = u * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            // A marked word can be empty, so the mark alone is not enough, and countr_zero of an
            // empty word would give 64 and name a header of the next word.
            if (m_words[w] != 0) {
                return w * 64 + static_cast<std::size_t>(std::countr_zero(m_words[w]));
            }
        }
    }
    return kNotFound;
}

} // namespace vendrik
