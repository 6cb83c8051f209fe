// The kernels for the processor's SSE2 instructions (Kernels.h), sixteen bytes a step, which
// every x86-64 processor runs; each ends with its plain twin for the bytes short of a step.
#include "engine/base/KernelVariants.h"

#ifdef VENDRIK_HAVE_SSE2

#include <emmintrin.h>

namespace vendrik::kernels::sse2 {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The sums of the byte lanes of `lanes`, each of which counted at most 255.
std::int64_t SumOfLanes(__m128i lanes)
{
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

} // namespace

std::int64_t CountByte(const char* bytes, std::size_t count, char byte)
{
    // Each compare adds 1 (as -1 subtracted) to a byte lane; the lanes are summed before any
    // can pass 255.
    std::int64_t found = 0;
    std::size_t i = 0;
    const __m128i wanted = _mm_set1_epi8(byte);
    while (count - i >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && count - i >= 16; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(here, wanted));
        }
        found += SumOfLanes(lanes);
    }
    return found + plain::CountByte(bytes + i, count - i, byte);
}

std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count)
{
    // Sixteen bytes and the sixteen after each of them at a time; as in CountByte(), each end
    // adds 1 to a byte lane, and the lanes are summed before any can pass 255.
    std::int64_t ends = 0;
    std::size_t i = 0;
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    while (count - i >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && count - i >= 16; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
            const __m128i feeds = _mm_cmpeq_epi8(here, lf);
            const __m128i lone =
                _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr));
            lanes = _mm_sub_epi8(lanes, _mm_or_si128(feeds, lone));
        }
        ends += SumOfLanes(lanes);
    }
    return ends + plain::CountEditorLineEnds(bytes + i, count - i);
}

void MarkLineBytes(const char* bytes, std::size_t count, std::uint64_t* crs, std::uint64_t* lfs)
{
    // Whole words of 64 bytes, four steps each; the plain code marks the last part.
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    std::size_t word = 0;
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
    plain::MarkLineBytes(bytes + word * 64, count - word * 64, crs + word, lfs + word);
}

const char* FindByteNear(const char* at, const char* end, char wanted)
{
    // The byte after a short gap of text, as the "<" after the text between two tags and the
    // quote that ends a short value are: the first sixteen bytes are looked at here before
    // memchr() is called.
    if (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted)));
        if (found != 0) {
            return at + __builtin_ctz(static_cast<unsigned>(found));
        }
        at += 16;
    }
    return plain::FindByteNear(at, end, wanted);
}

const char* FindTagStop(const char* at, const char* end)
{
    // The tags of an office page run to hundreds of bytes.
    const __m128i angles = _mm_set1_epi8('>');
    const __m128i doubles = _mm_set1_epi8('"');
    const __m128i singles = _mm_set1_epi8('\'');
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, angles),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, doubles),
                                      _mm_cmpeq_epi8(bytes, singles))));
        if (found != 0) {
            return at + __builtin_ctz(static_cast<unsigned>(found));
        }
        at += 16;
    }
    return plain::FindTagStop(at, end);
}

void MarkBytePairs(const unsigned char* text, std::size_t count, std::size_t one,
                   unsigned char oneByte, std::size_t two, unsigned char twoByte,
                   std::uint64_t* pairs)
{
    // Whole words of 64 places, four steps each, the loads reaching at most to
    // text[count - 1 + max(one, two)]; the plain code marks the last part.
    const __m128i oneBytes = _mm_set1_epi8(static_cast<char>(oneByte));
    const __m128i twoBytes = _mm_set1_epi8(static_cast<char>(twoByte));
    std::size_t word = 0;
    for (; (word + 1) * 64 <= count; ++word) {
        std::uint64_t bits = 0;
        for (int part = 0; part < 4; ++part) {
            const unsigned char* const at = text + word * 64 + part * 16;
            const __m128i atOne = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + one));
            const __m128i atTwo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + two));
            bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(
                        _mm_and_si128(_mm_cmpeq_epi8(atOne, oneBytes),
                                      _mm_cmpeq_epi8(atTwo, twoBytes)))))
                    << (part * 16);
        }
        pairs[word] = bits;
    }
    plain::MarkBytePairs(text + word * 64, count - word * 64, one, oneByte, two, twoByte,
                         pairs + word);
}

} // namespace vendrik::kernels::sse2

#endif
