#include "engine/search/NibbleBucketsAvx2.h"

#ifdef VENDRIK_HAVE_AVX2

#include <bit>
#include <cstring>
#include <immintrin.h>

namespace vendrik::avx2 {

namespace {

#define VENDRIK_AVX2 __attribute__((target("avx2"), always_inline)) inline

VENDRIK_AVX2 std::uint8_t OrOfBytes(__m256i v)
{
    __m128i x = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_or_si128(x, _mm_srli_si128(x, 8));
    std::uint64_t bytes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
    bytes |= bytes >> 32;
    bytes |= bytes >> 16;
    bytes |= bytes >> 8;
    return static_cast<std::uint8_t>(bytes);
}

VENDRIK_AVX2 __m256i Table(const std::uint8_t* bytes)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// The buckets that fingerprint byte `j` allows at 32 positions, with the tables of byte j.
VENDRIK_AVX2 __m256i BucketsOfByte(const unsigned char* from, __m256i low, __m256i high)
{
    const __m256i lowHalf = _mm256_set1_epi8(0x0f);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    return _mm256_and_si256(
        _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, lowHalf)),
        _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowHalf)));
}

struct Avx2Tables {
    __m256i low[3];
    __m256i high[3];
};

VENDRIK_AVX2 Avx2Tables TablesOf(const std::uint8_t low[3][16], const std::uint8_t high[3][16])
{
    return {{Table(low[0]), Table(low[1]), Table(low[2])},
            {Table(high[0]), Table(high[1]), Table(high[2])}};
}

// The buckets at the 32 positions from `at`: fingerprint byte j against text byte at + j.
VENDRIK_AVX2 __m256i BucketsAt32(const Avx2Tables& t, const unsigned char* at)
{
    return _mm256_and_si256(_mm256_and_si256(BucketsOfByte(at, t.low[0], t.high[0]),
                                             BucketsOfByte(at + 1, t.low[1], t.high[1])),
                            BucketsOfByte(at + 2, t.low[2], t.high[2]));
}

} // namespace

// The union of the buckets at positions [0, size - 2) of `text`, where all three fingerprint
// bytes lie in the text; stops early once it holds `all`.
__attribute__((target("avx2"))) std::uint8_t Buckets(const std::uint8_t low[3][16],
                                                         const std::uint8_t high[3][16],
                                                         const unsigned char* text,
                                                         std::size_t size, std::uint8_t all)
{
    const Avx2Tables tables = TablesOf(low, high);
    if (size < 34) {
        // Too short for whole loads: a copy, of which only the lanes with three real bytes count.
        alignas(32) unsigned char copy[64] = {};
        if (size > 0) {
            std::memcpy(copy, text, size);
        }
        const std::size_t count = size > 2 ? size - 2 : 0;
        const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                               29, 30, 31);
        const __m256i valid = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(count)), lanes);
        return OrOfBytes(_mm256_and_si256(BucketsAt32(tables, copy), valid));
    }
    __m256i found = _mm256_setzero_si256();
    std::size_t at = 0;
    for (unsigned round = 1; at + 34 <= size; at += 32, ++round) {
        found = _mm256_or_si256(found, BucketsAt32(tables, text + at));
        if (round % 64 == 0 && (OrOfBytes(found) & all) == all) {
            return all;
        }
    }
    if (at < size - 2) {
        // The last positions, in one load that ends with the text; positions seen twice do no harm.
        found = _mm256_or_si256(found, BucketsAt32(tables, text + size - 34));
    }
    return OrOfBytes(found);
}

// The first position in [from, size - 2) where some bucket's fingerprint may begin, all three
// of its bytes in the text; size - 2 when there is none. Requires size >= 34.
__attribute__((target("avx2"))) std::size_t FirstBucket(const std::uint8_t low[3][16],
                                                            const std::uint8_t high[3][16],
                                                            const unsigned char* text,
                                                            std::size_t size, std::size_t from)
{
    const Avx2Tables tables = TablesOf(low, high);
    const std::size_t last = size - 34; // the last block that fits
    for (std::size_t at = from; at < size - 2; at += 32) {
        const std::size_t block = std::min(at, last);
        const __m256i empty = _mm256_cmpeq_epi8(BucketsAt32(tables, text + block), _mm256_setzero_si256());
        // Lanes before `at`, seen already in the last block, do not count.
        const std::uint32_t lanes = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(empty)) &
                                    (~std::uint32_t{0} << (at - block));
        if (lanes != 0) {
            return block + static_cast<std::size_t>(std::countr_zero(lanes));
        }
    }
    return size - 2;
}

// Adds the places in [from, end) where a bucket's fingerprint may begin, for end <= size - 2:
// places whose three bytes all lie in the text.
__attribute__((target("avx2"))) void Places(const std::uint8_t low[3][16],
                                                const std::uint8_t high[3][16],
                                                const unsigned char* text, std::size_t size,
                                                std::size_t from, std::size_t end,
                                                std::vector<Place>& places)
{
    const Avx2Tables tables = TablesOf(low, high);
    alignas(32) unsigned char copy[64];
    alignas(32) std::uint8_t lanes[32];
    places.reserve(places.size() + (end - from));
    for (std::size_t at = from; at < end;) {
        // The 32 places from `base`, of which those in [at, end) count.
        std::size_t base = at;
        __m256i found;
        if (at + 34 <= size) {
            found = BucketsAt32(tables, text + at);
        } else if (size >= 34) {
            base = size - 34; // one load that ends with the text
            found = BucketsAt32(tables, text + base);
        } else {
            // Too short for whole loads: a copy, of which only the places with three real
            // bytes count.
            std::memcpy(copy, text + at, size - at);
            std::memset(copy + (size - at), 0, 34 - (size - at));
            found = BucketsAt32(tables, copy);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), found);
        std::uint32_t mask = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(found, _mm256_setzero_si256())));
        mask &= ~std::uint32_t{0} << (at - base);
        const std::size_t stop = std::min(end, base + 32);
        if (stop - base < 32) {
            mask &= (std::uint32_t{1} << (stop - base)) - 1;
        }
        for (; mask != 0; mask &= mask - 1) {
            const auto lane = static_cast<std::size_t>(std::countr_zero(mask));
            places.push_back({static_cast<std::uint32_t>(base + lane), lanes[lane]});
        }
        at = base + 32;
    }
}

} // namespace vendrik::avx2

#endif
