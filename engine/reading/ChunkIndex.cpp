#include "engine/reading/ChunkIndex.h"

#include <algorithm>
#include <bit>

namespace vendrik {

void ChunkIndex::Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search)
{
    Build(bytes, ends, search, ChosenKernels());
}

void ChunkIndex::Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search,
                       bool vectorised)
{
    Build(bytes, ends, search,
          KernelsFor(vectorised ? ProcessorInstructions() : Instructions::Plain));
}

void ChunkIndex::Build(std::string_view bytes, LineEnds ends, const HeaderSearch* search,
                       const Kernels& kernels)
{
    const std::size_t count = bytes.size();
    // One word more than the bytes need, so that NextLineEnd() may look at the word of `to`.
    const std::size_t words = count / 64 + 1;
    m_ends.assign(words, 0);
    m_feeds.assign(words, 0);
    kernels.markLineBytes(bytes.data(), count, m_ends.data(), m_feeds.data());
    // An LF is lone unless the byte before it is a CR, told before the line ends take the LFs
    // in where they end lines.
    std::uint64_t crCarry = 0;
    std::uint64_t lone = 0;
    const bool lfEndsLines = ends.LoneLfEndsALine();
    for (std::size_t word = 0; word < words; ++word) {
        const std::uint64_t crs = m_ends[word];
        lone |= m_feeds[word] & ~((crs << 1) | crCarry);
        crCarry = crs >> 63;
        if (lfEndsLines) {
            m_ends[word] = crs | m_feeds[word];
        }
    }
    m_loneFeeds = lone != 0;
    m_places.clear();
    m_placesKept = true;
    if (search != nullptr && search->UsesPlaces()) {
        // A piece at a time, so that a chunk of places everywhere gives up before it holds
        // many times its own size in them.
        constexpr std::size_t kPiece = 8 * 1024;
        const std::size_t most = count / kMostPlacesPer + 64;
        const std::size_t end = count > 2 ? count - 2 : 0;
        for (std::size_t from = 0; from < end; from += kPiece) {
            search->PlacesIn(bytes, from, std::min(end, from + kPiece), m_places);
            if (m_places.size() > most) {
                std::vector<HeaderSearch::Place>().swap(m_places);
                m_placesKept = false;
                break;
            }
        }
    }
}

std::int64_t ChunkIndex::FeedsIn(std::size_t from, std::size_t to) const
{
    std::int64_t count = 0;
    while (from < to) {
        const std::size_t word = from / 64;
        const std::size_t end = std::min(to, (word + 1) * 64);
        std::uint64_t mask = m_feeds[word] >> (from % 64);
        if (end - from < 64) {
            mask &= (std::uint64_t{1} << (end - from)) - 1;
        }
        if (mask != 0) { // most lines hold no LF
            count += std::popcount(mask);
        }
        from = end;
    }
    return count;
}

} // namespace vendrik
