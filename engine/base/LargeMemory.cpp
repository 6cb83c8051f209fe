#include "engine/base/LargeMemory.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vendrik {

void AdviseLargeMemory(void* memory, std::size_t size)
{
#if !defined(_WIN32) && defined(MADV_HUGEPAGE)
    // madvise() wants a page-aligned start. The advice covers the whole page that holds the
    // start, so that the mapping stays one piece that a reallocation can still grow in place.
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t from = start / pageSize * pageSize;
    (void)madvise(reinterpret_cast<void*>(from), start + size - from, MADV_HUGEPAGE);
#else
    // Large pages on Windows need a privilege that users do not hold; the advice is not taken.
    (void)memory;
    (void)size;
#endif
}

} // namespace vendrik
