#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrik {

// What the nibble-bucket prefilter (search/NibbleBuckets.h) looks a text up in: for each of
// the three bytes of a fingerprint, which of up to eight buckets allow each low and each high
// half of a text byte (a vector instruction looks up 32 halves at once), the same by whole
// bytes (the plain code looks up one byte at a time), and the buckets whose fingerprints are
// shorter than that byte (which allow any byte there, and the end of the text).
struct NibbleTables {
    static constexpr std::size_t kBytes = 3;

    std::uint8_t low[kBytes][16];
    std::uint8_t high[kBytes][16];
    std::uint8_t whole[kBytes][256];
    std::uint8_t any[kBytes];

    // Fills `whole` from `low` and `high`: a byte allows the buckets that both its halves do.
    void FillWhole()
    {
        for (std::size_t j = 0; j < kBytes; ++j) {
            for (std::size_t c = 0; c < 256; ++c) {
                whole[j][c] = low[j][c & 15] & high[j][c >> 4];
            }
        }
    }
    // The buckets at the place `p` of `text`, whose three bytes lie in the text.
    std::uint8_t BucketsAt(const unsigned char* text, std::size_t p) const
    {
        return whole[0][text[p]] & whole[1][text[p + 1]] & whole[2][text[p + 2]];
    }
};

// A place in a text where a fingerprint of the nibble buckets may begin, and which buckets.
struct Place {
    std::uint32_t at;
    std::uint8_t buckets;

    bool operator==(const Place&) const = default;
};

} // namespace vendrik
