#pragma once

#include "engine/HeaderList.h"

#include <string>
#include <string_view>

namespace vendrik::fuzz {

// The whole cleaning of an in-memory input, written as plainly as the rules read: whole
// strings, searches from the start, no buffers and no progress. The engine is checked against
// it, so it shares no code with the engine.
std::string ReferenceClean(std::string_view input, const HeaderList& headers);

// The input as a run with an empty header list writes it: cut at its first byte 26, split into
// lines at CR and CR LF, every line followed by CR LF.
std::string WithCrLfLineEnds(std::string_view input);

} // namespace vendrik::fuzz
