#include "engine/search/HeaderSearch.h"

#include "engine/search/ByteRarity.h"
#include "engine/search/HashedSlots.h"
#include "engine/search/NibbleBuckets.h"
#include "engine/search/Prefilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vendrik {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// The prefilter of a list without a byte to look for: no text holds any of its headers.
class NothingToFind final : public Prefilter {
public:
    void Scan(std::string_view, Hits&) const override {}
    void Cut(std::string_view, std::size_t, std::size_t, Hits&) const override {}
    void Append(std::string_view, std::size_t, Hits&) const override {}
    std::size_t FirstCandidate(std::string_view text, std::size_t) const override { return text.size(); }
    bool TellsByPlaces() const override { return true; }
    bool NoneIn(std::string_view, const KnownPlaces&) const override { return true; }
};

// The prefilter for `headers`: nibble buckets where they fit, else hashed slots; one that
// finds nothing when every header is empty.
std::unique_ptr<Prefilter> ChoosePrefilter(const HeaderList& headers, const Kernels& kernels)
{
    if (std::all_of(headers.begin(), headers.end(), [](const std::string& header) { return header.empty(); })) {
        return std::make_unique<NothingToFind>();
    }
    if (std::unique_ptr<NibbleBuckets> buckets = NibbleBuckets::For(headers, kernels)) {
        return buckets;
    }
    return std::make_unique<HashedSlots>(headers);
}

// Whether `compared` bytes compared in vain for a header of `length` bytes, with `passed` bytes
// of the text gone through, are past the budget after which the search goes on in linear time:
// text that nearly holds the header everywhere would cost its length times the header's.
bool OverBudget(std::size_t compared, std::size_t passed, std::size_t length)
{
    return compared > 4 * passed + 4 * length + 256;
}

// Crochemore and Perrin's maximal suffix of `x` for the byte order (`reversed`: the opposite
// order). Returns the start of the suffix minus one (-1 for the whole of `x`) and its period.
std::ptrdiff_t MaximalSuffix(const unsigned char* x, std::ptrdiff_t m, bool reversed,
                             std::ptrdiff_t& period)
{
    std::ptrdiff_t start = -1;
    std::ptrdiff_t j = 0;
    std::ptrdiff_t k = 1;
    period = 1;
    while (j + k < m) {
        const unsigned char a = x[j + k];
        const unsigned char b = x[start + k];
        if (reversed ? a > b : a < b) {
            j += k;
            k = 1;
            period = j - start;
        } else if (a == b) {
            if (k != period) {
                ++k;
            } else {
                j += period;
                k = 1;
            }
        } else {
            start = j;
            j = start + 1;
            k = period = 1;
        }
    }
    return start;
}

} // namespace

HeaderSearch::HeaderSearch(const HeaderList& headers)
    : HeaderSearch(headers, ChosenKernels())
{
}

HeaderSearch::HeaderSearch(const HeaderList& headers, bool vectorised)
    : HeaderSearch(headers,
                   KernelsFor(vectorised ? ProcessorInstructions() : Instructions::Plain))
{
}

HeaderSearch::HeaderSearch(const HeaderList& headers, const Kernels& kernels)
    : m_texts(headers)
    , m_prepared(headers.size())
    , m_kernels(&kernels)
    , m_prefilter(ChoosePrefilter(headers, kernels))
    , m_usesPlaces(m_prefilter->UsesPlaces())
    , m_tellsByPlaces(m_prefilter->TellsByPlaces())
{
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        const std::string& text = m_texts[i];
        m_longest = std::max(m_longest, text.size());
        if (text.empty()) {
            continue;
        }
        Prepared& header = m_prepared[i];
        header.anchor = RarestByte(text);
        const auto* x = reinterpret_cast<const unsigned char*>(text.data());
        const auto m = static_cast<std::ptrdiff_t>(text.size());
        std::ptrdiff_t period = 1;
        std::ptrdiff_t reversedPeriod = 1;
        const std::ptrdiff_t forward = MaximalSuffix(x, m, false, period);
        const std::ptrdiff_t backward = MaximalSuffix(x, m, true, reversedPeriod);
        const std::ptrdiff_t last = std::max(forward, backward); // end of the left part
        header.split = static_cast<std::size_t>(last + 1);
        header.period = static_cast<std::size_t>(forward > backward ? period : reversedPeriod);
        header.periodic = std::memcmp(x, x + header.period, header.split) == 0;
    }
}

HeaderSearch::HeaderSearch(HeaderSearch&&) noexcept = default;
HeaderSearch& HeaderSearch::operator=(HeaderSearch&&) noexcept = default;
HeaderSearch::~HeaderSearch() = default;

void HeaderSearch::PlacesIn(std::string_view text, std::size_t from, std::size_t to,
                            std::vector<Place>& places) const
{
    m_prefilter->PlacesIn(text, from, to, places);
}

void HeaderSearch::Scan(std::string_view text, Hits& hits) const
{
    hits.Clear();
    m_prefilter->Scan(text, hits);
    if (text.size() >= kConfirmedFrom) {
        DropAbsent(text, hits);
    }
}

void HeaderSearch::DropAbsent(std::string_view text, Hits& hits) const
{
    // Only where the prefilter let many through: each would cost a search of the whole text.
    constexpr std::size_t kFewHits = 32;
    constexpr std::size_t kMostLengths = 24;
    std::vector<std::size_t> found;
    for (std::size_t i = hits.Next(0); i != kNotFound; i = hits.Next(i + 1)) {
        found.push_back(i);
    }
    if (found.size() < kFewHits) {
        return;
    }
    std::vector<std::size_t> lengths;
    for (const std::size_t i : found) {
        lengths.push_back(m_texts[i].size());
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    if (lengths.size() > kMostLengths) {
        return;
    }
    // One rolling hash over the text for each length, looked up in a table of the hits of
    // that length; a hash that matches is compared byte by byte.
    constexpr std::uint64_t kBase = 0x100000001B3;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<bool> occurs(found.size(), false);
    for (const std::size_t length : lengths) {
        if (length > text.size()) {
            continue;
        }
        std::uint64_t top = 1; // kBase to the power length - 1
        for (std::size_t k = 1; k < length; ++k) {
            top *= kBase;
        }
        const auto hashOf = [&](const unsigned char* from) {
            std::uint64_t hash = 0;
            for (std::size_t k = 0; k < length; ++k) {
                hash = hash * kBase + from[k];
            }
            return hash;
        };
        struct Slot {
            std::uint64_t hash;
            std::size_t hit; // into `found`, + 1; 0: empty
        };
        std::size_t count = 0;
        for (const std::size_t i : found) {
            count += m_texts[i].size() == length;
        }
        const std::size_t mask = std::bit_ceil(2 * count) - 1;
        std::vector<Slot> table(mask + 1, Slot{0, 0});
        for (std::size_t h = 0; h < found.size(); ++h) {
            const std::string& header = m_texts[found[h]];
            if (header.size() != length) {
                continue;
            }
            const std::uint64_t hash =
                hashOf(reinterpret_cast<const unsigned char*>(header.data()));
            std::size_t slot = static_cast<std::size_t>(hash) & mask;
            while (table[slot].hit != 0) {
                slot = (slot + 1) & mask;
            }
            table[slot] = {hash, h + 1};
        }
        std::uint64_t hash = hashOf(bytes);
        for (std::size_t at = 0;; ++at) {
            for (std::size_t slot = static_cast<std::size_t>(hash) & mask; table[slot].hit != 0;
                 slot = (slot + 1) & mask) {
                const std::size_t h = table[slot].hit - 1;
                if (table[slot].hash == hash && !occurs[h] &&
                    std::memcmp(bytes + at, m_texts[found[h]].data(), length) == 0) {
                    occurs[h] = true;
                }
            }
            if (at + length >= text.size()) {
                break;
            }
            hash = (hash - bytes[at] * top) * kBase + bytes[at + length];
        }
    }
    for (std::size_t h = 0; h < found.size(); ++h) {
        if (!occurs[h]) {
            hits.Remove(found[h]);
        }
    }
}

void HeaderSearch::Scan(std::string_view text, const KnownPlaces& known, Hits& hits) const
{
    hits.Clear();
    if (UsesPlaces()) {
        m_prefilter->Scan(text, known, hits);
    } else {
        m_prefilter->Scan(text, hits);
    }
}

bool HeaderSearch::NoneIn(std::string_view text, const KnownPlaces& known) const
{
    return m_prefilter->NoneIn(text, known);
}

void HeaderSearch::Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const
{
    m_prefilter->Cut(text, at, removed, hits);
}

void HeaderSearch::Append(std::string_view text, std::size_t from, Hits& hits) const
{
    m_prefilter->Append(text, from, hits);
}

bool HeaderSearch::MayHold(std::string_view line, const KnownPlaces* known) const
{
    if (known != nullptr && m_tellsByPlaces) {
        return !m_prefilter->NoneIn(line, *known);
    }
    return m_prefilter->FirstCandidate(line, 0) < line.size();
}

std::size_t HeaderSearch::FirstCandidate(std::string_view text, std::size_t from) const
{
    return m_prefilter->FirstCandidate(text, from);
}

std::size_t HeaderSearch::Find(std::string_view text, std::size_t index, std::size_t from) const
{
    const std::string& header = m_texts[index];
    const std::size_t m = header.size();
    if (m == 0 || from > text.size() || m > text.size() - from) {
        return kNotFound;
    }
    const char* const begin = text.data();
    if (m == 1) {
        const void* hit = std::memchr(begin + from, header[0], text.size() - from);
        return hit == nullptr ? kNotFound : static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
    }
    const char key = header[m_prepared[index].anchor];
    const char first = header.front();
    const char last = header.back();
    const char* next = begin + from + m_prepared[index].anchor;
    const char* const end = begin + (text.size() - m) + m_prepared[index].anchor + 1; // past the last place
    std::size_t compared = 0;
    std::size_t hits = 0;
    while (next < end) {
        const auto* hit = static_cast<const char*>(std::memchr(next, key, static_cast<std::size_t>(end - next)));
        if (hit == nullptr) {
            return kNotFound;
        }
        const char* const start = hit - m_prepared[index].anchor;
        const auto passed = static_cast<std::size_t>(hit - (begin + from));
        // The first and last bytes sort out most false hits before a call to memcmp.
        if (start[0] == first && start[m - 1] == last) {
            if (std::memcmp(start, header.data(), m) == 0) {
                return static_cast<std::size_t>(start - begin);
            }
            compared += m;
            if (OverBudget(compared, passed, m)) {
                return FindLinear(text, index, static_cast<std::size_t>(start - begin) + 1);
            }
        }
        // A text in which even the rarest byte of the header is common, as "y" is in the
        // "style=" of an office page for "<style": memchr() stops too often, and two bytes
        // looked for at once (sixteen places at a time, by the markBytePairs kernel) do better.
        if (++hits >= 16 && passed < 256 * hits) {
            return FindByPairs(text, index, static_cast<std::size_t>(start - begin) + 1, from,
                               compared);
        }
        next = hit + 1;
    }
    return kNotFound;
}

std::size_t HeaderSearch::FindByPairs(std::string_view text, std::size_t index, std::size_t at,
                                      std::size_t from, std::size_t compared) const
{
    const std::string& header = m_texts[index];
    const Prepared& prepared = m_prepared[index];
    const std::size_t m = header.size();
    const std::size_t last = text.size() - m; // the last place a header can begin
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The rarest byte, and the first one (or the last, where the rarest is the first).
    const std::size_t one = prepared.anchor;
    const std::size_t two = one != 0 ? 0 : m - 1;
    // A place that holds both is compared whole, and counted towards the budget as in Find().
    const auto candidate = [&](std::size_t place, std::size_t& found) {
        if (std::memcmp(bytes + place, header.data(), m) == 0) {
            found = place;
            return true;
        }
        compared += m;
        if (OverBudget(compared, place + one - from, m)) {
            found = FindLinear(text, index, place + 1);
            return true;
        }
        return false;
    };
    // The places that hold both, marked a window at a time, from 64 places to kMostPlaces as
    // the search goes on: the kernel reads at most to last + m - 1, the end of the text.
    constexpr std::size_t kMostPlaces = 4096;
    std::uint64_t pairs[kMostPlaces / 64];
    const auto markBytePairs = m_kernels->markBytePairs;
    const auto oneByte = static_cast<unsigned char>(header[one]);
    const auto twoByte = static_cast<unsigned char>(header[two]);
    std::size_t found = kNotFound;
    for (std::size_t window = 64; at <= last;
         at += window, window = std::min(2 * window, kMostPlaces)) {
        const std::size_t count = std::min(window, last + 1 - at);
        markBytePairs(bytes + at, count, one, oneByte, two, twoByte, pairs);
        for (std::size_t word = 0; word * 64 < count; ++word) {
            for (std::uint64_t bits = pairs[word]; bits != 0; bits &= bits - 1) {
                const std::size_t bit = static_cast<std::size_t>(std::countr_zero(bits));
                if (candidate(at + word * 64 + bit, found)) {
                    return found;
                }
            }
        }
    }
    return kNotFound;
}

std::size_t HeaderSearch::Count(std::string_view text, std::size_t index) const
{
    const std::size_t length = m_texts[index].size();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = Find(text, index, at)) != kNotFound; at += length) {
        ++count;
    }
    return count;
}

std::size_t HeaderSearch::Find(std::string_view text, std::size_t index, const Hits& hits,
                               std::size_t from) const
{
    const std::string& header = m_texts[index];
    if (!hits.m_placesKept || header.empty()) {
        return Find(text, index, from);
    }
    std::size_t place = 0;
    return m_prefilter->FindAtPlaces(text, index, header, hits, from, place);
}

std::size_t HeaderSearch::Count(std::string_view text, std::size_t index, const Hits& hits) const
{
    const std::string& header = m_texts[index];
    if (!hits.m_placesKept || header.empty()) {
        return Count(text, index);
    }
    std::size_t count = 0;
    std::size_t place = 0;
    for (std::size_t at = 0;
         (at = m_prefilter->FindAtPlaces(text, index, header, hits, at, place)) != kNotFound;
         at += header.size(), ++place) {
        ++count;
    }
    return count;
}

void HeaderSearch::CountEach(std::string_view text, const Hits& hits,
                             std::vector<std::size_t>& counts) const
{
    if (!hits.m_placesKept && m_prefilter->CountEach(text, hits, m_texts, counts)) {
        return;
    }
    for (std::size_t i = hits.Next(0); i != kNotFound; i = hits.Next(i + 1)) {
        counts[i] = Count(text, i, hits);
    }
}

// The two-way search of Crochemore and Perrin: the right part of the header is compared from
// left to right, then the left part from right to left, and the shifts after a mismatch never
// let a byte of the text be compared more than a fixed number of times.
std::size_t HeaderSearch::FindLinear(std::string_view text, std::size_t index,
                                     std::size_t from) const
{
    const Prepared& header = m_prepared[index];
    const auto* x = reinterpret_cast<const unsigned char*>(m_texts[index].data());
    const auto* y = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t m = m_texts[index].size();
    const std::size_t n = text.size();
    const std::size_t split = header.split;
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
                j += i - split + 1;
                known = 0;
                continue;
            }
            std::size_t k = split;
            while (k > known && x[k - 1] == y[k - 1 + j]) {
                --k;
            }
            if (k <= known) {
                return j;
            }
            j += header.period;
            known = m - header.period;
        }
        return kNotFound;
    }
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

Hits::Hits(const HeaderSearch& search)
{
    const std::size_t words = (search.Size() + 63) / 64;
    const std::size_t used = (words + 63) / 64;
    m_bits.resize((words + used + 7) / 8, CacheLine{});
    auto* const bits = reinterpret_cast<std::uint64_t*>(m_bits.data());
    m_words = std::span(bits, words);
    m_used = std::span(bits + words, used);
}

void Hits::Clear()
{
    for (std::size_t u = 0; u < m_used.size(); ++u) {
        for (std::uint64_t bits = m_used[u]; bits != 0; bits &= bits - 1) {
            m_words[u * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = 0;
        }
        m_used[u] = 0;
    }
    m_places.clear();
    m_placesKept = false;
    if (++m_clearing == 0) { // after four thousand million clearings, the marks start over
        std::fill(m_groupSeen.begin(), m_groupSeen.end(), 0);
        m_clearing = 1;
    }
}

std::size_t Hits::NextFromWord(std::size_t word) const
{
    // The next word that may hold any, by the summary.
    for (std::size_t u = word >> 6; u < m_used.size(); ++u) {
        std::uint64_t bits = m_used[u];
        if (u == word >> 6) {
            bits &= ~std::uint64_t{0} << (word & 63);
        }
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t w = u * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (m_words[w] != 0) {
                return w * 64 + static_cast<std::size_t>(std::countr_zero(m_words[w]));
            }
        }
    }
    return kNotFound;
}

} // namespace vendrik
