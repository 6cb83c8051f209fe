#pragma once

#include <cstdint>
#include <string_view>

namespace vendrik {

// Is shown the input's chunks as the workers of a chunk source read them ahead (see
// ChunkSource::WatchChunks()), each on the worker that read it, once its read turn is passed:
// several at once and in any order, each with its number. The reading side owns this
// interface, and the text check implements it, so that reading knows nothing of pages.
class ChunkWatcher {
public:
    virtual ~ChunkWatcher() = default;

    // Chunk `number` (from 0, every number once, in any order on any thread): its bytes up to
    // where the input ends in it (its first byte 26, where that ends the input), `endsInput`
    // then; empty where nothing was read. The bytes are the worker's only during the call.
    virtual void WatchChunk(std::int64_t number, std::string_view bytes, bool endsInput) = 0;
};

} // namespace vendrik
