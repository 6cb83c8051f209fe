/*
 * Tells which headers of a short list a text may hold, by testing each position's next three bytes
 * against small tables. The list's fingerprints are spread over at most eight buckets, one bit
 * each, and the AND of three table entries gives the buckets whose fingerprints may begin there. A
 * scan turns those buckets into header indexes in a Hits and, for texts short enough, records the
 * places too. Cutting and appending then redo just the positions whose three bytes changed, while
 * finding and counting compare whole headers at the places. All of this relies on places being in
 * ascending order.
 */
#include "engine/search/NibbleBuckets.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace vendrik {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// Lists of at most this many headers, with at most this many different fingerprints, fit:
// more would fill the buckets until every bucket turns up everywhere.
constexpr std::size_t kMostHeaders = 64;
constexpr std::size_t kMostFingerprints = 24;
// One bit each in the std::uint8_t masks used throughout, so there cannot be more than eight.
constexpr std::size_t kBuckets = 8;
// The lookups below write out whole[0], whole[1] and whole[2] and the bound size - 2 by hand, so
// this value cannot change alone.
constexpr std::size_t kFingerprint = 3; // bytes

} // namespace

// Gives nullptr for a list that does not fit. Empty headers do not count towards the limits and
// get no bucket, so they are not reported.
std::unique_ptr<NibbleBuckets> NibbleBuckets::For(const HeaderList& headers, const Kernels& kernels)
{
    // Three bytes each, shared where that costs little.
    std::unordered_map<std::string_view, int> uses;
    // Views into the headers' own bytes: the constructor subtracts pointers to learn where in its
    // header each one begins. An empty view marks an empty header.
    std::vector<std::string_view> fingerprints(headers.size());
    std::size_t headerCount = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (!headers[i].empty()) {
            ++headerCount;
            // The callback rates a piece that an earlier header already took at -1 and a new one
            // at 0, so the choice depends on the order of the list.
            fingerprints[i] = ChooseFingerprint(headers[i], kFingerprint, [&](std::string_view piece) {
                return uses.contains(piece) ? -1 : 0;
            });
            ++uses[fingerprints[i]];
        }
    }
    // Refusing a list without any non-empty header also guarantees the constructor at least one
    // fingerprint, without which bucketOf would divide by zero.
    if (headerCount == 0 || headerCount > kMostHeaders || uses.size() > kMostFingerprints) {
        return nullptr;
    }
    return std::unique_ptr<NibbleBuckets>(new NibbleBuckets(headers, fingerprints, kernels));
}

NibbleBuckets::NibbleBuckets(const HeaderList& headers,
                             const std::vector<std::string_view>& fingerprints,
                             const Kernels& kernels)
    : m_kernels(&kernels)
    , m_members(headers.size())
{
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
    // Spreads the ranks evenly. With 10 fingerprints in 8 buckets, ranks 0 and 1 share bucket 0,
    // ranks 5 and 6 share bucket 4, and the others are alone. With 8 or fewer, each has its own
    // bucket.
    const auto bucketOf = [&](std::string_view fingerprint) {
        const auto rank = static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), fingerprint) - distinct.begin());
        return rank * buckets / distinct.size();
    };
    m_bucketWords.assign(buckets, {});
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
        if (fingerprints[i].empty()) {
            continue;
        }
        m_members[i].fingerprintAt = static_cast<std::size_t>(fingerprints[i].data() - headers[i].data());
        // Kept as a mask with a single bit, not as a number, so that it can be tested directly
        // against the buckets of a place.
        m_members[i].bucket = static_cast<std::uint8_t>(1u << bucketOf(fingerprints[i]));
        std::vector<Word>& words = m_bucketWords[bucketOf(fingerprints[i])];
        // Indexes come in ascending order, so looking at the last word is enough. Headers 3 and 70
        // in one bucket give word 0 with bit 3 and word 1 with bit 6.
        if (words.empty() || words.back().index != i / 64) {
            words.push_back({i / 64, 0});
        }
        words.back().bits |= std::uint64_t{1} << (i % 64);
    }
    for (const std::string_view fingerprint : distinct) {
        const auto bit = static_cast<std::uint8_t>(1u << bucketOf(fingerprint));
        for (std::size_t j = 0; j < kFingerprint; ++j) {
            if (j < fingerprint.size()) {
                const auto c = static_cast<unsigned char>(fingerprint[j]);
                // Low and high halves are recorded apart, so a bucket that holds 0x61 and 0x72 at
                // this position also lets 0x62 and 0x71 through. That can add false candidates but
                // cannot lose a true one.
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
    // Has to follow the loop above: the lookups by whole byte read m_nibbles.whole, which must
    // reflect every bit set there.
    m_nibbles.FillWhole();
}

// The union of the buckets over all positions in [from, to); called with a single position, it
// gives the buckets of that place.
std::uint8_t NibbleBuckets::BucketsAt(const unsigned char* text, std::size_t size, std::size_t from,
                                      std::size_t to) const
{
    const auto& whole = m_nibbles.whole;
    std::uint8_t found = 0;
    std::size_t p = from;
    // Positions with three bytes ahead of them. For size 5 these are 0 to 2, and 3 and 4 are left
    // to the loop below. The test of size keeps the subtraction from wrapping in texts of one byte
    // or none.
    for (const std::size_t inside = std::min(to, size > 2 ? size - 2 : 0); p < inside; ++p) {
        found |= whole[0][text[p]] & whole[1][text[p + 1]] & whole[2][text[p + 2]];
    }
    for (; p < to; ++p) { // the last two positions: no text beyond the end
        std::uint8_t here = 0xff;
        for (std::size_t j = 0; j < kFingerprint; ++j) {
            here &= p + j < size ? whole[j][text[p + j]] : m_nibbles.any[j];
        }
        found |= here;
    }
    return found;
}

// The same answer as BucketsAt() for one position, with a direct path for the usual case; Cut()
// asks it for the joint.
inline std::uint8_t NibbleBuckets::BucketsOfPlace(const unsigned char* text, std::size_t size,
                                                  std::size_t p) const
{
    const auto& whole = m_nibbles.whole;
    if (p + kFingerprint <= size) {
        return whole[0][text[p]] & whole[1][text[p + 1]] & whole[2][text[p + 2]];
    }
    std::uint8_t here = 0xff;
    for (std::size_t j = 0; j < kFingerprint; ++j) {
        here &= p + j < size ? whole[j][text[p + j]] : m_nibbles.any[j];
    }
    return here;
}

std::uint8_t NibbleBuckets::BucketsIn(const unsigned char* text, std::size_t size) const
{
    // One bit for each bucket in use: 3 buckets give 7, 8 give 255.
    const auto all = static_cast<std::uint8_t>((1u << m_bucketWords.size()) - 1);
    const std::size_t tail = size > 2 ? size - 2 : 0;
    // The last two positions need the rule for the end of the text, so BucketsAt() adds them; in a
    // text of up to two bytes that is the whole of it.
    return m_kernels->nibbleBuckets(m_nibbles, text, size, all) | BucketsAt(text, size, tail, size);
}

// The buckets at the position `back` bytes before the end, where `back` is 1 or 2. A text too
// short to have that position gives 0.
std::uint8_t NibbleBuckets::BucketsNearEnd(std::string_view text, std::size_t back) const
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

void NibbleBuckets::AddBuckets(std::uint8_t buckets, Hits& hits) const
{
    // Clears the lowest set bit each time, so 0b101 visits buckets 0 and 2. Every header of a
    // bucket is added, even when another one's fingerprint let it through.
    for (unsigned rest = buckets; rest != 0; rest &= rest - 1) {
        for (const Word& word : m_bucketWords[static_cast<std::size_t>(std::countr_zero(rest))]) {
            hits.AddWord(word.index, word.bits);
        }
    }
}

void NibbleBuckets::AddPlaces(std::size_t first, Hits& hits) const
{
    // Merging the masks first adds each bucket's headers once, however many places name it.
    std::uint8_t buckets = 0;
    for (std::size_t i = first; i < hits.m_places.size(); ++i) {
        buckets |= hits.m_places[i].buckets;
    }
    AddBuckets(buckets, hits);
}

// A place belongs to the range its first byte is in, while its other bytes may lie past `to`.
// Ranges that adjoin therefore neither miss nor repeat a place.
void NibbleBuckets::PlacesIn(std::string_view text, std::size_t from, std::size_t to,
                             std::vector<Place>& places) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Places whose three bytes lie in the text, then the last two, which see the end of it.
    const std::size_t inside = std::min(to, size > 2 ? size - 2 : 0);
    std::size_t p = from;
    if (p < inside) {
        m_kernels->nibblePlaces(m_nibbles, bytes, size, p, inside, places);
        p = inside;
    }
    for (; p < to; ++p) {
        if (const std::uint8_t buckets = BucketsAt(bytes, size, p, p + 1); buckets != 0) {
            places.push_back({static_cast<std::uint32_t>(p), buckets});
        }
    }
}

// Appends to the places in `hits` and leaves m_placesKept alone for a long text, so `hits` must
// come in cleared.
void NibbleBuckets::Scan(std::string_view text, Hits& hits) const
{
    if (text.size() <= Hits::kPlacesKept) {
        PlacesIn(text, 0, text.size(), hits.m_places);
        hits.m_placesKept = true;
        AddPlaces(0, hits);
    } else {
        AddBuckets(BucketsIn(reinterpret_cast<const unsigned char*>(text.data()), text.size()), hits);
    }
}

void NibbleBuckets::Scan(std::string_view text, const KnownPlaces& known, Hits& hits) const
{
    hits.m_places.reserve(known.places.size() + 2);
    for (const Place& place : known.places) {
        // From positions in the larger text to positions in this one: a place at 1005 with a shift
        // of 1000 becomes 5.
        hits.m_places.push_back({static_cast<std::uint32_t>(place.at - known.shift), place.buckets});
    }
    // The known places stop two short of the end, because in the larger text other bytes followed
    // there. Going from 2 down to 1 keeps the places in order.
    for (std::size_t back = std::min<std::size_t>(text.size(), 2); back > 0; --back) {
        if (const std::uint8_t buckets = BucketsNearEnd(text, back)) {
            hits.m_places.push_back({static_cast<std::uint32_t>(text.size() - back), buckets});
        }
    }
    hits.m_placesKept = true;
    AddPlaces(0, hits);
}

bool NibbleBuckets::NoneIn(std::string_view text, const KnownPlaces& known) const
{
    return known.places.empty() && BucketsNearEnd(text, 1) == 0 && BucketsNearEnd(text, 2) == 0;
}

// Positions from `at` on still see the same bytes as before the cut, so just the two before it are
// looked at again: for a cut at 10, those are 8 and 9. Headers already in the set stay there, even
// if the cut took their last place.
void NibbleBuckets::Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const
{
    // The places before `at` whose fingerprint bytes reached into what was removed.
    const std::size_t redo = at >= kFingerprint - 1 ? at - (kFingerprint - 1) : 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!hits.m_placesKept) {
        AddBuckets(BucketsAt(bytes, text.size(), redo, at), hits);
        return;
    }
    // The joint's places, at most two: a cut is made for every removal, and this is the whole
    // of what it looks at.
    Place fresh[kFingerprint - 1];
    std::size_t freshCount = 0;
    std::uint8_t buckets = 0;
    for (std::size_t p = redo; p < at; ++p) {
        if (const std::uint8_t here = BucketsOfPlace(bytes, text.size(), p); here != 0) {
            fresh[freshCount++] = {static_cast<std::uint32_t>(p), here};
            buckets |= here;
        }
    }
    // Places before `redo` stay; those up to the end of what was removed go, for the joint's;
    // the later ones move back with the text.
    std::vector<Place>& places = hits.m_places;
    const auto before = [](const Place& place, std::size_t at) { return place.at < at; };
    // With `at` 10 and `removed` 5, places 3, 9, 12 and 20 keep 3, drop 9 and 12, and move 20 to
    // 15. A fresh place at 8 then gives 3, 8, 15.
    const auto first = std::lower_bound(places.begin(), places.end(), redo, before);
    const auto last = std::lower_bound(first, places.end(), at + removed, before);
    for (auto place = last; place != places.end(); ++place) {
        place->at -= static_cast<std::uint32_t>(removed);
    }
    // An index, because the erase below invalidates `first` before the insertion needs the
    // position.
    const auto kept = first - places.begin();
    const auto dropped = static_cast<std::size_t>(last - first);
    // Writing over dropped places needs no insertion, so the later ones are shifted at most once
    // and the vector does not grow.
    if (freshCount <= dropped) {
        std::copy(fresh, fresh + freshCount, first);
        places.erase(first + static_cast<std::ptrdiff_t>(freshCount), last);
    } else {
        places.erase(first, last);
        places.insert(places.begin() + kept, fresh, fresh + freshCount);
    }
    AddBuckets(buckets, hits);
}

void NibbleBuckets::Append(std::string_view text, std::size_t from, Hits& hits) const
{
    // The last places before `from` saw the end of the text, which has moved on.
    const std::size_t redo = from >= kFingerprint - 1 ? from - (kFingerprint - 1) : 0;
    if (hits.m_placesKept && text.size() <= Hits::kPlacesKept) {
        std::vector<Place>& places = hits.m_places;
        // These positions are looked at again below; leaving their places in would list them twice
        // and break the order.
        while (!places.empty() && places.back().at >= redo) {
            places.pop_back();
        }
        const std::size_t first = places.size();
        PlacesIn(text, redo, text.size(), places);
        AddPlaces(first, hits);
        return;
    }
    // Once the text is too long, the places are given up and later cuts work with buckets alone.
    // The set itself keeps what it had.
    hits.m_places.clear();
    hits.m_placesKept = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The part handed over ends where the text ends, so the rule for the last two positions still
    // holds.
    AddBuckets(BucketsIn(bytes + redo, text.size() - redo), hits);
}

std::size_t NibbleBuckets::FirstCandidate(std::string_view text, std::size_t from) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t p = from;
    if (size > 2 && from < size - 2) {
        p = m_kernels->firstNibbleBucket(m_nibbles, bytes, size, from);
        // A result from size - 2 on means that the kernel found nothing among the full positions;
        // the loop below takes over from there.
        if (p < size - 2) {
            return p;
        }
    }
    for (; p < size; ++p) {
        if (BucketsAt(bytes, size, p, p + 1) != 0) {
            return p;
        }
    }
    return size;
}

// `place` is a cursor that the caller keeps between calls for one header. It stays on the place
// that matched, and places passed over are not revisited, so `from` must not decrease while the
// cursor is reused.
std::size_t NibbleBuckets::FindAtPlaces(std::string_view text, std::size_t index,
                                        std::string_view header, const Hits& hits,
                                        std::size_t from, std::size_t& place) const
{
    const std::vector<Place>& places = hits.m_places;
    const Member& member = m_members[index];
    const std::size_t m = header.size();
    for (; place < places.size(); ++place) {
        const Place& here = places[place];
        // A place nearer the start than the fingerprint's offset cannot belong to this header, and
        // the subtraction below would wrap.
        if ((here.buckets & member.bucket) == 0 || here.at < member.fingerprintAt) {
            continue;
        }
        const std::size_t start = here.at - member.fingerprintAt;
        if (start < from) {
            continue;
        }
        if (start + m > text.size()) {
            return kNotFound; // the places after this one begin later still
        }
        if (std::memcmp(text.data() + start, header.data(), m) == 0) {
            return start;
        }
    }
    return kNotFound;
}

bool NibbleBuckets::CountEach(std::string_view text, const Hits& hits,
                              const std::vector<std::string>& headers,
                              std::vector<std::size_t>& counts) const
{
    // The text's places a window at a time, each compared with the headers of its buckets;
    // `next` keeps each count to occurrences that do not overlap.
    std::vector<std::size_t> next(headers.size(), 0);
    // Resets just the headers in `hits`; the counts of the others must stay as they are.
    for (std::size_t i = hits.Next(0); i != kNotFound; i = hits.Next(i + 1)) {
        counts[i] = 0;
    }
    const auto countAt = [&](std::size_t i, std::size_t place) {
        if (place < m_members[i].fingerprintAt) {
            return;
        }
        const std::size_t start = place - m_members[i].fingerprintAt;
        const std::string& header = headers[i];
        // Places ascend, and so do a header's starts, which makes this count from the left. For
        // "aa" in "aaaa", start 0 counts, 1 is below next = 2, and 2 counts again: two in all.
        if (start >= next[i] && start + header.size() <= text.size() &&
            std::memcmp(text.data() + start, header.data(), header.size()) == 0) {
            ++counts[i];
            next[i] = start + header.size();
        }
    };
    constexpr std::size_t kWindow = 64 * 1024;
    std::vector<Place> places;
    // Windows bound the memory for places. An occurrence across a border still counts, since
    // PlacesIn() gets the whole text and `next` outlives the window.
    for (std::size_t from = 0; from < text.size(); from += kWindow) {
        places.clear();
        PlacesIn(text, from, std::min(text.size(), from + kWindow), places);
        for (const Place& place : places) {
            for (unsigned rest = place.buckets; rest != 0; rest &= rest - 1) {
                const auto bucket = static_cast<std::size_t>(std::countr_zero(rest));
                for (const Word& word : m_bucketWords[bucket]) {
                    // Masking with the set skips headers that the scan ruled out, whose counts
                    // were not reset above.
                    for (std::uint64_t bits = word.bits & hits.m_words[word.index]; bits != 0;
                         bits &= bits - 1) {
                        countAt(word.index * 64 + static_cast<std::size_t>(std::countr_zero(bits)),
                                place.at);
                    }
                }
            }
        }
    }
    return true;
}

} // namespace vendrik
