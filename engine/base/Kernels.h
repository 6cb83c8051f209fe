#pragma once

#include "engine/base/NibbleTables.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendrik {

// One kernel as chosen: the function, and the instructions it was written for.
template <typename Signature>
struct Kernel;

template <typename Result, typename... Arguments>
struct Kernel<Result(Arguments...)> {
    Result (*run)(Arguments...);
    const char* instructions; // "avx2", "sse2" or "plain"

    Result operator()(Arguments... arguments) const { return run(arguments...); }
};

// The engine's kernels: every loop that uses the processor's vector instructions, each with a
// plain twin, a byte at a time, that gives the same results (KernelsTest.cpp holds each to its
// twin). Each goes through a run of bytes in one call, never a byte a call, so that a call
// through the table costs nothing beside its work.
//
//   kernel               vector      plain twin               used by
//   countByte            SSE2        a byte at a time         CountByte()
//   countEditorLineEnds  AVX2, SSE2  a byte at a time         CountEditorLineEnds()
//   markLineBytes        SSE2        a byte at a time         ChunkIndex::Build()
//   findByteNear         SSE2        memchr() alone           the page guard (HiddenText)
//   findTagStop          SSE2        a byte at a time         the page guard (HiddenText)
//   markBytePairs        SSE2        a byte at a time         HeaderSearch::Find()
//   nibbleBuckets        AVX2        by whole bytes           NibbleBuckets::Scan(), Append()
//   firstNibbleBucket    AVX2        by whole bytes           NibbleBuckets::FirstCandidate()
//   nibblePlaces         AVX2        by whole bytes           NibbleBuckets::PlacesIn()
//
// The choice, made once in a process (ChosenKernels()): the most the processor runs, SSE2 on
// every x86-64 processor and AVX2 where __builtin_cpu_supports() says so, unless the
// environment variable VENDRIK_PLAIN_KERNELS forces the plain twins. The plain twins are in
// KernelsPlain.cpp, the vector kernels in KernelsSse2.cpp and KernelsAvx2.cpp.
struct Kernels {
    // How often `byte` occurs among the `count` bytes from `bytes`.
    Kernel<std::int64_t(const char* bytes, std::size_t count, char byte)> countByte;
    // The line ends a text editor sees among the `count` bytes from `bytes`: each LF, and each
    // CR that no LF follows. bytes[count] tells whether the last CR is followed by an LF, and
    // must be readable when count > 0.
    Kernel<std::int64_t(const char* bytes, std::size_t count)> countEditorLineEnds;
    // For each of the `count` bytes from `bytes`, a bit in `crs` when it is a CR and in `lfs`
    // when it is an LF: bit i % 64 of word i / 64, for the (count + 63) / 64 words written.
    Kernel<void(const char* bytes, std::size_t count, std::uint64_t* crs, std::uint64_t* lfs)>
        markLineBytes;
    // The first `wanted` byte in [at, end), or end; for a byte that is mostly near.
    Kernel<const char*(const char* at, const char* end, char wanted)> findByteNear;
    // The first byte in [at, end) that is ">", a double or a single quote, or end.
    Kernel<const char*(const char* at, const char* end)> findTagStop;
    // For each of the `count` places p from `text`, a bit in `pairs` when text[p + one] is
    // `oneByte` and text[p + two] is `twoByte`: bit p % 64 of word p / 64, for the
    // (count + 63) / 64 words written. Reads the bytes up to text[count - 1 + max(one, two)].
    Kernel<void(const unsigned char* text, std::size_t count, std::size_t one,
                unsigned char oneByte, std::size_t two, unsigned char twoByte,
                std::uint64_t* pairs)>
        markBytePairs;
    // The union of the buckets of `tables` at the places [0, size - 2) of `text`, where all
    // three bytes of a fingerprint lie in the text. `all` holds every bucket of the tables:
    // once the union holds it, it may stop.
    Kernel<std::uint8_t(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                        std::uint8_t all)>
        nibbleBuckets;
    // The first place in [from, size - 2) of `text` that is in some bucket of `tables`, all
    // three of its bytes in the text; size - 2 when there is none. Requires
    // 2 < size and from <= size - 2.
    Kernel<std::size_t(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                       std::size_t from)>
        firstNibbleBucket;
    // Adds, in order, the places in [from, end) of `text` that are in some bucket of `tables`,
    // with their buckets; end <= size - 2, so that all three bytes of each lie in the text.
    Kernel<void(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                std::size_t from, std::size_t end, std::vector<Place>& places)>
        nibblePlaces;
};

// The instructions that kernels may use, each level with those before it.
enum class Instructions { Plain, Sse2, Avx2 };

// The most the processor runs: checked once.
Instructions ProcessorInstructions();

// The kernels that use at most `instructions`: for each kernel, its variant for the most of
// them that it has (the plain twin for Instructions::Plain). Requires that the processor runs
// `instructions`.
const Kernels& KernelsFor(Instructions instructions);

// The kernels the engine uses, chosen at the first call: those for ProcessorInstructions(), or
// the plain twins when the environment variable VENDRIK_PLAIN_KERNELS is set to anything but
// "" and "0". Safe to call from several threads at once.
const Kernels& ChosenKernels();

// The kernels of `kernels` in one line: each one's name and instructions,
// "countByte=sse2 countEditorLineEnds=avx2 ...".
std::string Describe(const Kernels& kernels);

} // namespace vendrik
