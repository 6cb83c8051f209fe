#pragma once

#include <cstddef>

namespace vendrik {

// Tells the system that `size` bytes at `memory`, a buffer of many megabytes that is about to
// be filled, are best held in large pages: where the system offers them, filling and writing a
// line of a gigabyte then costs a few hundred page faults instead of a quarter of a million.
// Only advice; nothing changes where the system has no such pages.
void AdviseLargeMemory(void* memory, std::size_t size);

} // namespace vendrik
