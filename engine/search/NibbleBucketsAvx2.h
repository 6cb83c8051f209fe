#pragma once

#include "engine/base/Avx2.h"
#include "engine/search/Hits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The nibble-bucket prefilter of a short header list (NibbleBuckets.h), in kernels for the
// processor's AVX2 instructions, chosen at run time where it has them. Their twin is the plain
// code in NibbleBuckets.cpp, a byte at a time: both find the same, and the tests hold the one to
// the other (HeaderSearch's `vectorised` off). `low` and `high` are, for each of a fingerprint's
// three bytes, the buckets that allow each low and high half of a byte.
#ifdef VENDRIK_HAVE_AVX2

namespace vendrik::avx2 {

// The union of the buckets at positions [0, size - 2) of `text`, where all three fingerprint
// bytes lie in the text; stops early once it holds `all`.
std::uint8_t Buckets(const std::uint8_t low[3][16], const std::uint8_t high[3][16],
                     const unsigned char* text, std::size_t size, std::uint8_t all);

// The first position in [from, size - 2) where some bucket's fingerprint may begin, all three
// of its bytes in the text; size - 2 when there is none. Requires size >= 34.
std::size_t FirstBucket(const std::uint8_t low[3][16], const std::uint8_t high[3][16],
                        const unsigned char* text, std::size_t size, std::size_t from);

// Adds the places in [from, end) where a bucket's fingerprint may begin, for end <= size - 2:
// places whose three bytes all lie in the text.
void Places(const std::uint8_t low[3][16], const std::uint8_t high[3][16],
            const unsigned char* text, std::size_t size, std::size_t from, std::size_t end,
            std::vector<Place>& places);

} // namespace vendrik::avx2

#endif
