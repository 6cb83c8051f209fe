/*
 * Builds one constant table of functions for each instruction level and picks the one the process
 * uses. Each table fills its gaps from the level below: the AVX2 table replaces four entries of
 * the SSE2 one, which borrows the three nibble kernels from the plain one. A level that is not
 * built is a copy of the table below it, so KernelsFor() has an answer for each level on any
 * build.
 */
#include "engine/base/Kernels.h"

#include "engine/base/KernelVariants.h"

#include <cstdlib>
#include <string_view>

namespace vendrik {

namespace {

// Function and label come from the same token, so the instructions Describe() prints are those of
// the namespace the function was taken from.
#define VENDRIK_KERNEL(name, level) {&kernels::level::name, #level}

// The entries are positional: their order must be that of the members of Kernels.
constexpr Kernels kPlain = {
    VENDRIK_KERNEL(CountByte, plain),
    VENDRIK_KERNEL(CountEditorLineEnds, plain),
    VENDRIK_KERNEL(MarkLineBytes, plain),
    VENDRIK_KERNEL(FindByteNear, plain),
    VENDRIK_KERNEL(FindTagStop, plain),
    VENDRIK_KERNEL(MarkBytePairs, plain),
    VENDRIK_KERNEL(NibbleBuckets, plain),
    VENDRIK_KERNEL(FirstNibbleBucket, plain),
    VENDRIK_KERNEL(NibblePlaces, plain),
};

// Each level takes the kernels of its own instructions, and the level before's for the others.
#ifdef VENDRIK_HAVE_SSE2
constexpr Kernels kSse2 = {
    VENDRIK_KERNEL(CountByte, sse2),
    VENDRIK_KERNEL(CountEditorLineEnds, sse2),
    VENDRIK_KERNEL(MarkLineBytes, sse2),
    VENDRIK_KERNEL(FindByteNear, sse2),
    VENDRIK_KERNEL(FindTagStop, sse2),
    VENDRIK_KERNEL(MarkBytePairs, sse2),
    kPlain.nibbleBuckets,
    kPlain.firstNibbleBucket,
    kPlain.nibblePlaces,
};
#else
constexpr Kernels kSse2 = kPlain;
#endif

#ifdef VENDRIK_HAVE_AVX2
constexpr Kernels kAvx2 = {
    kSse2.countByte,
    VENDRIK_KERNEL(CountEditorLineEnds, avx2),
    kSse2.markLineBytes,
    kSse2.findByteNear,
    kSse2.findTagStop,
    kSse2.markBytePairs,
    VENDRIK_KERNEL(NibbleBuckets, avx2),
    VENDRIK_KERNEL(FirstNibbleBucket, avx2),
    VENDRIK_KERNEL(NibblePlaces, avx2),
};
#else
constexpr Kernels kAvx2 = kSse2;
#endif

#undef VENDRIK_KERNEL

// Whether the environment asks for the plain twins.
bool PlainKernelsAsked()
{
    const char* value = std::getenv("VENDRIK_PLAIN_KERNELS");
    // The null test comes first because a string_view must not be made from a null pointer.
    return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

} // namespace

Instructions ProcessorInstructions()
{
#ifdef VENDRIK_HAVE_AVX2
    if (kernels::avx2::Runs()) {
        return Instructions::Avx2;
    }
#endif
#ifdef VENDRIK_HAVE_SSE2
    // Needs no check at run time, unlike AVX2 above: the compiler already targets SSE2 for the
    // whole program.
    return Instructions::Sse2;
#else
    return Instructions::Plain;
#endif
}

const Kernels& KernelsFor(Instructions instructions)
{
    switch (instructions) {
    case Instructions::Avx2:
        return kAvx2;
    case Instructions::Sse2:
        return kSse2;
    case Instructions::Plain:
        break;
    }
    return kPlain;
}

const Kernels& ChosenKernels()
{
    // A local static is initialised once, even when several threads arrive together; a change to
    // the environment variable after that has no effect.
    static const Kernels& chosen =
        KernelsFor(PlainKernelsAsked() ? Instructions::Plain : ProcessorInstructions());
    return chosen;
}

std::string Describe(const Kernels& kernels)
{
    std::string line;
    const auto add = [&](std::string_view name, const char* instructions) {
        // The line is empty only before the first name, so no space leads or trails.
        line.append(line.empty() ? "" : " ").append(name).append("=").append(instructions);
    };
    add("countByte", kernels.countByte.instructions);
    add("countEditorLineEnds", kernels.countEditorLineEnds.instructions);
    add("markLineBytes", kernels.markLineBytes.instructions);
    add("findByteNear", kernels.findByteNear.instructions);
    add("findTagStop", kernels.findTagStop.instructions);
    add("markBytePairs", kernels.markBytePairs.instructions);
    add("nibbleBuckets", kernels.nibbleBuckets.instructions);
    add("firstNibbleBucket", kernels.firstNibbleBucket.instructions);
    add("nibblePlaces", kernels.nibblePlaces.instructions);
    return line;
}

} // namespace vendrik
