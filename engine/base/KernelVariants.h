#pragma once

// The variants of the kernels (Kernels.h), for Kernels.cpp, which puts them in their tables,
// and for the files that make them. Each does what its entry in Kernels says.
#include "engine/base/NibbleTables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// SSE2 is in every x86-64 processor: its kernels are built wherever the compiler targets one.
#if defined(__SSE2__) && defined(__x86_64__)
#define VENDRIK_HAVE_SSE2 1
#endif
// AVX2 kernels are built where the compiler targets them function by function, and chosen at
// run time where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define VENDRIK_HAVE_AVX2 1
#endif

namespace vendrik::kernels {

namespace plain {
std::int64_t CountByte(const char* bytes, std::size_t count, char byte);
std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count);
void MarkLineBytes(const char* bytes, std::size_t count, std::uint64_t* crs, std::uint64_t* lfs);
const char* FindByteNear(const char* at, const char* end, char wanted);
const char* FindTagStop(const char* at, const char* end);
void MarkBytePairs(const unsigned char* text, std::size_t count, std::size_t one,
                   unsigned char oneByte, std::size_t two, unsigned char twoByte,
                   std::uint64_t* pairs);
std::uint8_t NibbleBuckets(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                           std::uint8_t all);
std::size_t FirstNibbleBucket(const NibbleTables& tables, const unsigned char* text,
                              std::size_t size, std::size_t from);
void NibblePlaces(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                  std::size_t from, std::size_t end, std::vector<Place>& places);
} // namespace plain

#ifdef VENDRIK_HAVE_SSE2
namespace sse2 {
std::int64_t CountByte(const char* bytes, std::size_t count, char byte);
std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count);
void MarkLineBytes(const char* bytes, std::size_t count, std::uint64_t* crs, std::uint64_t* lfs);
const char* FindByteNear(const char* at, const char* end, char wanted);
const char* FindTagStop(const char* at, const char* end);
void MarkBytePairs(const unsigned char* text, std::size_t count, std::size_t one,
                   unsigned char oneByte, std::size_t two, unsigned char twoByte,
                   std::uint64_t* pairs);
} // namespace sse2
#endif

#ifdef VENDRIK_HAVE_AVX2
namespace avx2 {
// Whether the processor runs these.
bool Runs();
std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count);
std::uint8_t NibbleBuckets(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                           std::uint8_t all);
std::size_t FirstNibbleBucket(const NibbleTables& tables, const unsigned char* text,
                              std::size_t size, std::size_t from);
void NibblePlaces(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                  std::size_t from, std::size_t end, std::vector<Place>& places);
} // namespace avx2
#endif

} // namespace vendrik::kernels
