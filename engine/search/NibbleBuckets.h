#pragma once

#include "engine/base/Kernels.h"
#include "engine/search/Prefilter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

// The prefilter of a short header list: each header's fingerprint is a piece of up to three of
// its bytes, and the fingerprints fall into up to eight buckets, neighbours in byte order
// together. For each of a fingerprint's three bytes, two tables of 16 bytes say which buckets
// allow each low and each high half of a byte, so that a vector instruction looks up 32 bytes
// of text at once (the nibble kernels of Kernels.h, whose plain twins look up a byte at a time
// and find the same). It can also say where in a text each bucket's fingerprints may begin:
// the places, which let the matcher compare there alone.
class NibbleBuckets final : public Prefilter {
public:
    // The buckets for `headers`, looked up with `kernels`; nullptr when the list is too long or
    // its fingerprints too many to share eight buckets, or when no header has a byte.
    static std::unique_ptr<NibbleBuckets> For(const HeaderList& headers, const Kernels& kernels);

    void Scan(std::string_view text, Hits& hits) const override;
    void Cut(std::string_view text, std::size_t at, std::size_t removed, Hits& hits) const override;
    void Append(std::string_view text, std::size_t from, Hits& hits) const override;
    std::size_t FirstCandidate(std::string_view text, std::size_t from) const override;

    bool UsesPlaces() const override { return true; }
    bool TellsByPlaces() const override { return true; }
    void PlacesIn(std::string_view text, std::size_t from, std::size_t to,
                  std::vector<Place>& places) const override;
    void Scan(std::string_view text, const KnownPlaces& known, Hits& hits) const override;
    bool NoneIn(std::string_view text, const KnownPlaces& known) const override;
    std::size_t FindAtPlaces(std::string_view text, std::size_t index, std::string_view header,
                             const Hits& hits, std::size_t from, std::size_t& place) const override;
    bool CountEach(std::string_view text, const Hits& hits, const std::vector<std::string>& headers,
                   std::vector<std::size_t>& counts) const override;

private:
    NibbleBuckets(const HeaderList& headers, const std::vector<std::string_view>& fingerprints,
                  const Kernels& kernels);

    // The buckets found at the places [from, to) of `text`.
    std::uint8_t BucketsAt(const unsigned char* text, std::size_t size, std::size_t from,
                           std::size_t to) const;
    // The buckets found at the place `p` of `text`.
    std::uint8_t BucketsOfPlace(const unsigned char* text, std::size_t size, std::size_t p) const;
    // The buckets found anywhere in `text`.
    std::uint8_t BucketsIn(const unsigned char* text, std::size_t size) const;
    // The buckets at the place `back` (1 or 2) bytes before the end of `text`.
    std::uint8_t BucketsNearEnd(std::string_view text, std::size_t back) const;
    void AddBuckets(std::uint8_t buckets, Hits& hits) const;
    // Adds the buckets of the places kept from the one numbered `first` on.
    void AddPlaces(std::size_t first, Hits& hits) const;

    NibbleTables m_nibbles = {};
    const Kernels* m_kernels;

    // The headers of each bucket, as words of the set that Hits keeps.
    struct Word {
        std::size_t index;
        std::uint64_t bits;
    };
    std::vector<std::vector<Word>> m_bucketWords;
    // For each header: where its fingerprint begins in it, and the bit of its bucket (0 for
    // an empty header).
    struct Member {
        std::size_t fingerprintAt = 0;
        std::uint8_t bucket = 0;
    };
    std::vector<Member> m_members;
};

} // namespace vendrik
