// The libFuzzer entry: every input goes through one check, chosen when the target is built
// (VENDRIK_FUZZ_CHECK), and a failed check aborts so that libFuzzer keeps the input.

#include "FuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string failure = vendrik::fuzz::VENDRIK_FUZZ_CHECK(input);
    if (!failure.empty()) {
        std::fprintf(stderr, "check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
