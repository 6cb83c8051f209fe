#include "engine/reading/ChunkIndex.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrik {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// For each of the `count` bytes from `bytes`, a bit in `crs` when it is a CR and in `lfs` when
// it is an LF, 64 bytes to a word, from the word `word` on.
void MarkPlain(const char* bytes, std::size_t count, std::size_t word, std::uint64_t* crs,
               std::uint64_t* lfs)
{
    for (; word * 64 < count; ++word) {
        std::uint64_t crBits = 0;
        std::uint64_t lfBits = 0;
        for (std::size_t i = word * 64; i < std::min(count, (word + 1) * 64); ++i) {
            crBits |= static_cast<std::uint64_t>(bytes[i] == kCr) << (i % 64);
            lfBits |= static_cast<std::uint64_t>(bytes[i] == kLf) << (i % 64);
        }
        crs[word] = crBits;
        lfs[word] = lfBits;
    }
}

// MarkPlain() sixteen bytes a step, for the whole words; the plain code does the last part.
void MarkVectorised(const char* bytes, std::size_t count, std::uint64_t* crs, std::uint64_t* lfs)
{
    std::size_t word = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    for (; (word + 1) * 64 <= count; ++word) {
        std::uint64_t crBits = 0;
        std::uint64_t lfBits = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i sixteen =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + word * 64 + part * 16));
            crBits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                          _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, cr))))
                      << (part * 16);
            lfBits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                          _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lf))))
                      << (part * 16);
        }
        crs[word] = crBits;
        lfs[word] = lfBits;
    }
#endif
    MarkPlain(bytes, count, word, crs, lfs);
}

} // namespace

void ChunkIndex::Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search,
                       bool vectorised)
{
    const std::size_t count = bytes.size();
    // One word more than the bytes need, so that NextLineEnd() may look at the word of `to`.
    const std::size_t words = count / 64 + 1;
    m_ends.assign(words, 0);
    m_feeds.assign(words, 0);
    if (vectorised) {
        MarkVectorised(bytes.data(), count, m_ends.data(), m_feeds.data());
    } else {
        MarkPlain(bytes.data(), count, 0, m_ends.data(), m_feeds.data());
    }
    // An LF is lone unless the byte before it is a CR, told before the line ends take the LFs
    // in where they end lines.
    std::uint64_t crCarry = 0;
    std::uint64_t lone = 0;
    const bool lfEndsLines = ends.LoneLfEndsALine();
    for (std::size_t word = 0; word < words; ++word) {
        const std::uint64_t crs = m_ends[word];
        lone |= m_feeds[word] & ~((crs << 1) | crCarry);
        crCarry = crs >> 63;
        if (lfEndsLines) {
            m_ends[word] = crs | m_feeds[word];
        }
    }
    m_loneFeeds = lone != 0;
    m_places.clear();
    m_placesKept = true;
    if (search != nullptr && search->UsesPlaces()) {
        // A piece at a time, so that a chunk of places everywhere gives up before it holds
        // many times its own size in them.
        constexpr std::size_t kPiece = 8 * 1024;
        const std::size_t most = count / kMostPlacesPer + 64;
        const std::size_t end = count > 2 ? count - 2 : 0;
        for (std::size_t from = 0; from < end; from += kPiece) {
            search->PlacesIn(bytes, from, std::min(end, from + kPiece), m_places);
            if (m_places.size() > most) {
                std::vector<HeaderSearch::Place>().swap(m_places);
                m_placesKept = false;
                break;
            }
        }
    }
}

std::int64_t ChunkIndex::FeedsIn(std::size_t from, std::size_t to) const
{
    std::int64_t count = 0;
    while (from < to) {
        const std::size_t word = from / 64;
        const std::size_t end = std::min(to, (word + 1) * 64);
        std::uint64_t mask = m_feeds[word] >> (from % 64);
        if (end - from < 64) {
            mask &= (std::uint64_t{1} << (end - from)) - 1;
        }
        if (mask != 0) { // most lines hold no LF
            count += std::popcount(mask);
        }
        from = end;
    }
    return count;
}

} // namespace vendrik
