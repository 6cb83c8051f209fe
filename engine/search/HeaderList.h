#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrik {

// The garbage headers in the order they are applied. Each is a literal byte string; an empty
// entry never matches, and a repeated entry is applied once per listing.
using HeaderList = std::vector<std::string>;

// How often one header (by its place in the list) occurs somewhere.
struct HeaderCount {
    std::uint32_t header;
    std::int64_t count;
};

} // namespace vendrik
