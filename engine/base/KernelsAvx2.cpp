// The kernels for the processor's AVX2 instructions (Kernels.h), 32 bytes a step: built where
// the compiler targets them function by function, and chosen at run time where the processor
// has them.
#include "engine/base/KernelVariants.h"

#ifdef VENDRIK_HAVE_AVX2

#include <algorithm>
#include <bit>
#include <cstring>
#include <immintrin.h>

namespace vendrik::kernels::avx2 {

namespace {

#define VENDRIK_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The line ends among the 32 bytes at `at`, one bit each, with the bytes after them.
VENDRIK_AVX2 unsigned EditorLineEndsIn32(const char* at)
{
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i lone =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(after, lf), _mm256_cmpeq_epi8(here, cr));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(here, lf), lone)));
}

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

VENDRIK_AVX2 Avx2Tables TablesOf(const NibbleTables& tables)
{
    return {{Table(tables.low[0]), Table(tables.low[1]), Table(tables.low[2])},
            {Table(tables.high[0]), Table(tables.high[1]), Table(tables.high[2])}};
}

// The buckets at the 32 positions from `at`: fingerprint byte j against text byte at + j.
VENDRIK_AVX2 __m256i BucketsAt32(const Avx2Tables& t, const unsigned char* at)
{
    return _mm256_and_si256(_mm256_and_si256(BucketsOfByte(at, t.low[0], t.high[0]),
                                             BucketsOfByte(at + 1, t.low[1], t.high[1])),
                            BucketsOfByte(at + 2, t.low[2], t.high[2]));
}

} // namespace

bool Runs()
{
    static const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return runs;
}

// 32 bytes a step; the last step ends with the text, and only its bytes not counted yet count.
// Fewer than 32 bytes take the SSE2 kernel. The page guard and the block pass count the line
// ends of every byte they see.
__attribute__((target("avx2,popcnt"))) std::int64_t CountEditorLineEnds(const char* bytes,
                                                                         std::size_t count)
{
    if (count < 32) {
#ifdef VENDRIK_HAVE_SSE2
        return sse2::CountEditorLineEnds(bytes, count);
#else
        return plain::CountEditorLineEnds(bytes, count);
#endif
    }
    std::int64_t ends = 0;
    std::size_t i = 0;
    for (; count - i >= 32; i += 32) {
        ends += __builtin_popcount(EditorLineEndsIn32(bytes + i));
    }
    if (i < count) {
        const std::size_t last = count - 32;
        ends += __builtin_popcount(EditorLineEndsIn32(bytes + last) >> (i - last));
    }
    return ends;
}

__attribute__((target("avx2"))) std::uint8_t NibbleBuckets(const NibbleTables& nibbles,
                                                           const unsigned char* text,
                                                           std::size_t size, std::uint8_t all)
{
    const Avx2Tables tables = TablesOf(nibbles);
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

// Texts shorter than one whole load take the plain twin.
__attribute__((target("avx2"))) std::size_t FirstNibbleBucket(const NibbleTables& nibbles,
                                                              const unsigned char* text,
                                                              std::size_t size, std::size_t from)
{
    if (size < 34) {
        return plain::FirstNibbleBucket(nibbles, text, size, from);
    }
    const Avx2Tables tables = TablesOf(nibbles);
    const std::size_t last = size - 34; // the last block that fits
    for (std::size_t at = from; at < size - 2; at += 32) {
        const std::size_t block = std::min(at, last);
        const __m256i empty =
            _mm256_cmpeq_epi8(BucketsAt32(tables, text + block), _mm256_setzero_si256());
        // Lanes before `at`, seen already in the last block, do not count.
        const std::uint32_t lanes = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(empty)) &
                                    (~std::uint32_t{0} << (at - block));
        if (lanes != 0) {
            return block + static_cast<std::size_t>(std::countr_zero(lanes));
        }
    }
    return size - 2;
}

// Fewer than sixteen places take the plain twin.
__attribute__((target("avx2"))) void NibblePlaces(const NibbleTables& nibbles,
                                                  const unsigned char* text, std::size_t size,
                                                  std::size_t from, std::size_t end,
                                                  std::vector<Place>& places)
{
    if (end < from + 16) {
        plain::NibblePlaces(nibbles, text, size, from, end, places);
        return;
    }
    const Avx2Tables tables = TablesOf(nibbles);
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

} // namespace vendrik::kernels::avx2

#endif
