/*
 * Picks the prefilter for a header list by trying the most special kind first: one that finds
 * nothing, then nibble buckets, then hashed slots.
 */
#include "engine/search/Prefilter.h"

#include "engine/search/HashedSlots.h"
#include "engine/search/NibbleBuckets.h"

#include <algorithm>

namespace vendrik {

namespace {

// The prefilter of a list without a byte to look for: no text holds any of its headers.
class NothingToFind final : public Prefilter {
public:
    void Scan(std::string_view, Hits&) const override {}
    void Cut(std::string_view, std::size_t, std::size_t, Hits&) const override {}
    void Append(std::string_view, std::size_t, Hits&) const override {}
    std::size_t FirstCandidate(std::string_view text, std::size_t) const override { return text.size(); }
    // UsesPlaces() stays false here, so NoneIn() answers without looking at the places it is
    // given.
    bool TellsByPlaces() const override { return true; }
    bool NoneIn(std::string_view, const KnownPlaces&) const override { return true; }
};

} // namespace

std::unique_ptr<Prefilter> Prefilter::For(const HeaderList& headers, bool vectorised)
{
    // An empty list passes this test too. It comes first because NibbleBuckets::For() also gives
    // nullptr when no header has a byte, and such a list would fall through to HashedSlots.
    if (std::all_of(headers.begin(), headers.end(), [](const std::string& header) { return header.empty(); })) {
        return std::make_unique<NothingToFind>();
    }
    if (std::unique_ptr<NibbleBuckets> buckets = NibbleBuckets::For(headers, vectorised)) {
        return buckets;
    }
    return std::make_unique<HashedSlots>(headers);
}

} // namespace vendrik
