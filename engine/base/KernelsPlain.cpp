// The plain twins of the vector kernels (Kernels.h), a byte at a time: what the vector kernels
// are held to, and what runs where the processor has no vector instructions or
// VENDRIK_PLAIN_KERNELS asks for them.
#include "engine/base/KernelVariants.h"

#include <algorithm>
#include <cstring>

namespace vendrik::kernels::plain {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

} // namespace

std::int64_t CountByte(const char* bytes, std::size_t count, char byte)
{
    std::int64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        found += bytes[i] == byte ? 1 : 0;
    }
    return found;
}

std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count)
{
    std::int64_t ends = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The operators | and & do not short-circuit, so bytes[i + 1] is read for every i,
        // whatever bytes[i] is; at the last i that is bytes[count]. In "a\r\n\rb" the first CR
        // adds nothing, its LF adds one and the second CR adds one: 2.
        ends += (bytes[i] == kLf) | ((bytes[i] == kCr) & (bytes[i + 1] != kLf));
    }
    return ends;
}

void MarkLineBytes(const char* bytes, std::size_t count, std::uint64_t* crs, std::uint64_t* lfs)
{
    // With a count of 70 two words are written, the second with bits 0 to 5 in use and the rest
    // zero; a count of 0 writes nothing.
    for (std::size_t word = 0; word * 64 < count; ++word) {
        std::uint64_t crBits = 0;
        std::uint64_t lfBits = 0;
        for (std::size_t i = word * 64; i < std::min(count, (word + 1) * 64); ++i) {
            crBits |= static_cast<std::uint64_t>(bytes[i] == kCr) << (i % 64);
            lfBits |= static_cast<std::uint64_t>(bytes[i] == kLf) << (i % 64);
        }
        // Assigned whole, not merged, so the caller need not clear the arrays first.
        crs[word] = crBits;
        lfs[word] = lfBits;
    }
}

const char* FindByteNear(const char* at, const char* end, char wanted)
{
    const void* found = std::memchr(at, wanted, static_cast<std::size_t>(end - at));
    // Turns memchr's null for no match into `end`, the answer FindTagStop() gives too.
    return found != nullptr ? static_cast<const char*>(found) : end;
}

const char* FindTagStop(const char* at, const char* end)
{
    while (at < end && *at != '>' && *at != '"' && *at != '\'') {
        ++at;
    }
    return at;
}

void MarkBytePairs(const unsigned char* text, std::size_t count, std::size_t one,
                   unsigned char oneByte, std::size_t two, unsigned char twoByte,
                   std::uint64_t* pairs)
{
    for (std::size_t word = 0; word * 64 < count; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t p = word * 64; p < std::min(count, (word + 1) * 64); ++p) {
            // With `one` 0 and `two` 2, place 65 sets bit 1 of word 1 when text[65] is oneByte and
            // text[67] is twoByte.
            bits |= static_cast<std::uint64_t>(text[p + one] == oneByte && text[p + two] == twoByte)
                    << (p % 64);
        }
        pairs[word] = bits;
    }
}

std::uint8_t NibbleBuckets(const NibbleTables& tables, const unsigned char* text, std::size_t size,
                           std::uint8_t all)
{
    // A piece at a time, so that a text in which every bucket turns up stops early.
    constexpr std::size_t kPiece = 256;
    // Sizes below 2 would wrap round in the subtraction, so texts of up to two bytes get no places
    // and the result is 0.
    const std::size_t inside = size > 2 ? size - 2 : 0;
    std::uint8_t found = 0;
    // A text of 600 bytes has 598 places, taken as 0 to 255, 256 to 511 and 512 to 597; `all` is
    // tested only between pieces.
    for (std::size_t from = 0; from < inside && (found & all) != all; from += kPiece) {
        for (std::size_t p = from; p < std::min(inside, from + kPiece); ++p) {
            found |= tables.BucketsAt(text, p);
        }
    }
    return found;
}

std::size_t FirstNibbleBucket(const NibbleTables& tables, const unsigned char* text,
                              std::size_t size, std::size_t from)
{
    // Unlike in NibbleBuckets() the subtraction is unguarded and relies on the caller for 2 <
    // size. When `from` is already size - 2 the loop does not run and that value comes back as
    // "none".
    const std::size_t inside = size - 2;
    std::size_t p = from;
    while (p < inside && tables.BucketsAt(text, p) == 0) {
        ++p;
    }
    return p;
}

void NibblePlaces(const NibbleTables& tables, const unsigned char* text, std::size_t,
                  std::size_t from, std::size_t end, std::vector<Place>& places)
{
    // The size goes unused here: only the caller's `end` keeps the reads inside the text.
    for (std::size_t p = from; p < end; ++p) {
        if (const std::uint8_t buckets = tables.BucketsAt(text, p); buckets != 0) {
            // Appends behind what `places` already holds; a place is stored in 32 bits, so it must
            // be below 2^32.
            places.push_back({static_cast<std::uint32_t>(p), buckets});
        }
    }
}

} // namespace vendrik::kernels::plain
