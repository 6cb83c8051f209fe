#pragma once

#include <string>
#include <vector>

namespace vendrik {

// The garbage headers in the order they are applied. Each is a literal byte string; an empty
// entry never matches, and a repeated entry is applied once per listing.
using HeaderList = std::vector<std::string>;

} // namespace vendrik
