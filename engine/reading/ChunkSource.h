#pragma once

#include "engine/base/ByteStream.h"
#include "engine/base/WorkerThread.h"
#include "engine/reading/ChunkCleaner.h"
#include "engine/reading/ChunkIndex.h"
#include "engine/reading/ChunkWatcher.h"
#include "engine/search/HeaderSearch.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vendrik {

// An input handed out a chunk at a time, for a LineReader. Chunks are read ahead on worker
// threads, one after the other in order, while the reader splits the one before into lines:
// by one worker, or, cleaning ahead, by one for each precleaner, which indexes and cleans the
// chunk it read there. The chunk handed out last and the one before it stay as they are until
// the next chunk is asked for.
class ChunkSource {
public:
    // A chunk and what is known of it. Each in cache lines of its own: the workers fill
    // theirs at once.
    struct alignas(64) Chunk {
        std::vector<char> bytes; // the chunk is the first `count`
        std::size_t count = 0;
        // The bytes before the input's end: `count`, or, where a byte 26 ends the input (the
        // classic split), the first of them. Found when the chunk is indexed.
        std::size_t stop = 0;
        alignas(64) ChunkIndex index;
        // Cleaned ahead, where that was asked for (see ChunkCleaner).
        alignas(64) PrecleanedChunk precleaned;
        bool precleanedValid = false;
        // Behind a source with input marks: what it said of the read.
        ReadOrigins origins;
        bool marked = false;
        // Read ahead: what was asked for and what came.
        std::size_t want = 0;
        ByteSource::ReadResult result{ByteSource::ReadStatus::End, 0};
    };

    // Reads `source` (which must outlive it) in chunks of `chunkSize` bytes, each indexed with
    // the line ends of `ends` and the places of `search` (see ChunkIndex).
    ChunkSource(ByteSource& source, std::size_t chunkSize, LineEnds ends,
                const HeaderSearch* search);
    ~ChunkSource();

    ChunkSource(const ChunkSource&) = delete;
    ChunkSource& operator=(const ChunkSource&) = delete;

    // Reads ahead on a thread for each of `precleaners` (which must be used by nothing else),
    // in chunks of `chunkSize` bytes when that is less, each cleaned ahead by its thread's
    // precleaner. Only an input of known size, several chunks long, is: for others nothing
    // changes. Before the first Next().
    void CleanAhead(std::vector<std::unique_ptr<ChunkCleaner>> precleaners, std::size_t chunkSize);

    // Shows `watcher` (which must outlive the source) every chunk that is read ahead, on its
    // worker (see ChunkWatcher). Only where cleaning ahead (after CleanAhead()), before the
    // first Next(): returns whether it is so, else nothing changes.
    bool WatchChunks(ChunkWatcher* watcher);
    // The chunks handed out by Next() so far.
    std::int64_t ChunksHandedOut() const { return m_number + 1; }

    // The next chunk, the one that begins at input offset `offset` (where the one before it
    // ended): read now, or waited for where it was read ahead. nullptr once the input has no
    // more, with `failed` set when a read failed. What the source throws, here or on a
    // worker, comes out of here.
    Chunk* Next(std::int64_t offset, bool& failed);
    // Has the chunks after the one handed out last, which ends at `nextOffset`, read ahead: as
    // many as there are workers, when cleaning ahead or when that chunk held `worth` bytes or
    // more (handing a read to a thread costs a few microseconds).
    void ReadAheadFrom(std::int64_t nextOffset, bool worth);

private:
    // How much to read at `offset`: a chunk, or what is left; 0 at the end.
    std::size_t WantAt(std::int64_t offset) const;
    // Reads the chunk at input offset `offset` into `chunk`: its want, result and count, and
    // what the source said of the read (nothing is read at the end: End).
    void ReadInto(Chunk& chunk, std::int64_t offset);
    // Goes through the first `count` bytes of `chunk` for its index.
    void Index(Chunk& chunk, std::size_t count);
    // Keeps what the source says of the read just made into `chunk`, if it leaves bytes out.
    void KeepOrigins(Chunk& chunk);
    // Has chunk `number` read, indexed and cleaned ahead on its worker, in its turn.
    void ReadAhead(std::int64_t number);
    // Waits awake, for a while, for the turn of chunk `number` to come.
    void AwaitTurn(std::int64_t number) const;

    Chunk& SlotOf(std::int64_t number)
    {
        return m_slots[static_cast<std::size_t>(number) % m_slots.size()];
    }
    WorkerThread& WorkerOf(std::int64_t number)
    {
        return *m_workers[static_cast<std::size_t>(number) % m_workers.size()];
    }
    std::condition_variable& ReadTurnOf(std::int64_t number)
    {
        return m_readTurns[static_cast<std::size_t>(number) % m_workers.size()];
    }

    ByteSource& m_source;
    std::size_t m_chunkSize;
    LineEnds m_ends;
    const HeaderSearch* m_search;
    std::int64_t m_size;
    // The slots take turns: the chunk handed out last, the one before it, and those being read
    // ahead, one for each worker.
    std::vector<Chunk> m_slots;
    std::int64_t m_number = -1; // of the chunk handed out last, the first being 0
    int m_ahead = 0;            // the chunks after it that are being read ahead
    bool m_pipelined = false;   // precleaners clean ahead, each on a worker of its own
    // Chunks read ahead are read one after the other, in order: the chunk whose turn it is,
    // the offset it is read at, and whether the input has ended (or the source is going).
    std::mutex m_readMutex;
    // One for each worker, so that a turn wakes only the worker whose turn it is.
    std::unique_ptr<std::condition_variable[]> m_readTurns;
    std::int64_t m_turn = 0;
    // m_turn, for the worker whose turn is next: it is woken as the turn before its own
    // begins, and waits for its own by looking at this, without sleeping, for a while, so that
    // a turn passes on at once however long a read takes (waking a thread takes longer than
    // the reads of many sources).
    std::atomic<std::int64_t> m_turnNow{0};
    std::int64_t m_readOffset = 0;
    bool m_readStopped = false;
    std::vector<std::unique_ptr<ChunkCleaner>> m_precleaners; // one for each worker
    ChunkWatcher* m_watcher = nullptr;
    // Last: they finish their reads before the slots go.
    std::vector<std::unique_ptr<WorkerThread>> m_workers;
};

} // namespace vendrik
