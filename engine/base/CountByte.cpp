#include "engine/base/CountByte.h"

#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "engine/base/Avx2.h"
#ifdef VENDRIK_HAVE_AVX2
#include <immintrin.h>
#endif

namespace vendrik {

#ifdef VENDRIK_HAVE_AVX2
namespace {

// The line ends among the 32 bytes at `at`, one bit each, with the bytes after them.
__attribute__((target("avx2"), always_inline)) inline unsigned EditorLineEndsIn32(const char* at)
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

// CountEditorLineEnds() for `count` bytes, at least 32, 32 at a time; the last step ends with
// the text, and only its bytes not counted yet count. The page guard and the block pass count
// the line ends of every byte they see.
__attribute__((target("avx2,popcnt"))) std::int64_t EditorLineEndsAvx2(const char* bytes,
                                                                        std::size_t count)
{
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

} // namespace
#endif

std::int64_t CountByte(std::string_view text, char byte)
{
    if (text.empty()) {
        return 0;
    }
    // Most lines hold none: one memchr says so.
    const void* first = std::memchr(text.data(), byte, text.size());
    if (first == nullptr) {
        return 0;
    }
    const char* at = static_cast<const char*>(first);
    const char* const end = text.data() + text.size();
    std::int64_t count = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Each compare adds 1 (as -1 subtracted) to a byte lane; the lanes are summed before any
    // can pass 255.
    const __m128i wanted = _mm_set1_epi8(byte);
    while (end - at >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - at >= 16; ++round, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, wanted));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; at < end; ++at) {
        count += *at == byte ? 1 : 0;
    }
    return count;
}

std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count)
{
    constexpr char kCr = '\r';
    constexpr char kLf = '\n';
    std::size_t i = 0;
    std::int64_t ends = 0;
#ifdef VENDRIK_HAVE_AVX2
    if (count >= 32 && avx2::HasAvx2()) {
        return EditorLineEndsAvx2(bytes, count);
    }
#endif
#if defined(__SSE2__) && defined(__x86_64__)
    // Sixteen bytes and the sixteen after each of them at a time; as in CountByte(), each end
    // adds 1 to a byte lane, and the lanes are summed before any can pass 255.
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    while (count - i >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && count - i >= 16; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
            const __m128i feeds = _mm_cmpeq_epi8(here, lf);
            const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr));
            lanes = _mm_sub_epi8(lanes, _mm_or_si128(feeds, lone));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        ends += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < count; ++i) {
        ends += (bytes[i] == kLf) | ((bytes[i] == kCr) & (bytes[i + 1] != kLf));
    }
    return ends;
}

} // namespace vendrik
