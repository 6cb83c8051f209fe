#include "engine/reading/ChunkSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace vendrik {

namespace {

constexpr char kEndOfFile = 26;

// Tells the processor that this thread waits in a loop, which lets the other thread of its
// core run.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

ChunkSource::ChunkSource(ByteSource& source, std::size_t chunkSize, LineEnds ends,
                         const HeaderSearch* search)
    : m_source(source)
    , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
    , m_ends(ends)
    , m_search(search) // the index finds places only for a search that uses them
    , m_size(source.Size())
    , m_slots(3)
{
    m_workers.push_back(std::make_unique<WorkerThread>());
    m_readTurns = std::make_unique<std::condition_variable[]>(1);
}

ChunkSource::~ChunkSource()
{
    // The chunks still being read ahead are not wanted any more.
    std::lock_guard lock(m_readMutex);
    m_readStopped = true;
}

void ChunkSource::CleanAhead(std::vector<std::unique_ptr<ChunkCleaner>> precleaners,
                             std::size_t chunkSize)
{
    // Handing chunks to threads pays only for an input of many of them.
    constexpr std::int64_t kChunksWorthIt = 4;
    chunkSize = std::clamp<std::size_t>(chunkSize, 1, m_chunkSize);
    if (m_number >= 0 || precleaners.size() < 2 || m_size == ByteSource::kUnknownSize ||
        m_size < kChunksWorthIt * static_cast<std::int64_t>(chunkSize)) {
        return;
    }
    m_chunkSize = chunkSize;
    m_pipelined = true;
    m_precleaners = std::move(precleaners);
    m_workers.clear();
    for (std::size_t i = 0; i < m_precleaners.size(); ++i) {
        m_workers.push_back(std::make_unique<WorkerThread>());
    }
    m_readTurns = std::make_unique<std::condition_variable[]>(m_workers.size());
    // The chunk handed out last, the one before it, and one being read ahead for each worker.
    m_slots.resize(m_precleaners.size() + 2);
}

bool ChunkSource::WatchChunks(ChunkWatcher* watcher)
{
    if (!m_pipelined || m_number >= 0) {
        return false;
    }
    m_watcher = watcher;
    return true;
}

std::size_t ChunkSource::WantAt(std::int64_t offset) const
{
    if (m_size == ByteSource::kUnknownSize) {
        return m_chunkSize; // read on until the source says End
    }
    const std::int64_t left = m_size - offset;
    return left <= 0 ? 0
                     : static_cast<std::size_t>(
                           std::min<std::int64_t>(left, static_cast<std::int64_t>(m_chunkSize)));
}

void ChunkSource::ReadInto(Chunk& chunk, std::int64_t offset)
{
    chunk.want = WantAt(offset);
    chunk.result = {ByteSource::ReadStatus::End, 0};
    chunk.count = 0;
    if (chunk.want == 0) {
        return;
    }
    if (chunk.bytes.size() < chunk.want) {
        chunk.bytes.resize(chunk.want);
    }
    chunk.result = m_source.Read(chunk.bytes.data(), chunk.want);
    if (chunk.result.status == ByteSource::ReadStatus::Ok) {
        chunk.count = std::min(chunk.result.count, chunk.want);
        KeepOrigins(chunk);
    }
}

void ChunkSource::Index(Chunk& chunk, std::size_t count)
{
    chunk.index.Build({chunk.bytes.data(), count}, m_ends, m_search);
    chunk.stop = count;
    if (m_ends.Byte26EndsTheInput()) {
        if (const void* stop = std::memchr(chunk.bytes.data(), kEndOfFile, count)) {
            chunk.stop = static_cast<std::size_t>(static_cast<const char*>(stop) - chunk.bytes.data());
        }
    }
}

void ChunkSource::KeepOrigins(Chunk& chunk)
{
    // A source that leaves bytes out answers for its latest read alone (see
    // ByteSource::InputMarks()): what it says is kept with the chunk, read ahead or not.
    chunk.marked = m_source.KeepReadOrigins(chunk.origins) && !chunk.origins.Marks().empty();
}

void ChunkSource::AwaitTurn(std::int64_t number) const
{
    // About the time that a read of a chunk takes, on the slowest sources that are read ahead
    // (the block pass); a longer one is waited for asleep.
    constexpr auto kLongest = std::chrono::microseconds(200);
    const auto until = std::chrono::steady_clock::now() + kLongest;
    for (int look = 1; m_turnNow.load(std::memory_order_acquire) < number; ++look) {
        CpuRelax();
        if (look % 64 == 0 && std::chrono::steady_clock::now() > until) {
            return;
        }
    }
}

void ChunkSource::ReadAhead(std::int64_t number)
{
    WorkerOf(number).Run([this, number] {
        Chunk& chunk = SlotOf(number);
        chunk.precleanedValid = false;
        std::unique_lock lock(m_readMutex);
        ReadTurnOf(number).wait(lock, [&] { return m_turn + 1 >= number; });
        if (m_turn != number) {
            lock.unlock();
            AwaitTurn(number);
            lock.lock();
            ReadTurnOf(number).wait(lock, [&] { return m_turn == number; });
        }
        // The turn is this worker's until it passes it on: the read goes on without the lock,
        // and the worker whose turn comes next waits for it awake from now on.
        const bool stopped = m_readStopped;
        const std::int64_t offset = m_readOffset;
        lock.unlock();
        ReadTurnOf(number + 1).notify_one();
        chunk.want = 0;
        chunk.result = {ByteSource::ReadStatus::End, 0};
        std::exception_ptr failure;
        try {
            if (!stopped) {
                ReadInto(chunk, offset);
            }
        } catch (...) {
            // The chunks after this one read nothing; what was thrown reaches the reader when
            // it waits for this chunk.
            failure = std::current_exception();
        }
        lock.lock();
        if (!stopped) {
            if (failure == nullptr && chunk.result.status == ByteSource::ReadStatus::Ok) {
                m_readOffset += static_cast<std::int64_t>(chunk.count);
            } else {
                m_readStopped = true;
            }
        }
        m_turnNow.store(++m_turn, std::memory_order_release);
        lock.unlock();
        ReadTurnOf(number + 1).notify_one();
        const bool read = failure == nullptr && chunk.result.status == ByteSource::ReadStatus::Ok;
        if (!read) {
            if (m_watcher != nullptr) {
                m_watcher->WatchChunk(number, {}, false); // every number is told
            }
            if (failure != nullptr) {
                std::rethrow_exception(failure);
            }
            return;
        }
        // The worker also goes through the chunk it read, for its index, shows it to the
        // watcher, and cleans it ahead.
        try {
            Index(chunk, chunk.count);
        } catch (...) {
            if (m_watcher != nullptr) {
                m_watcher->WatchChunk(number, {}, false);
            }
            throw;
        }
        if (m_watcher != nullptr) {
            m_watcher->WatchChunk(number, {chunk.bytes.data(), chunk.stop},
                                  chunk.stop < chunk.count);
        }
        if (m_pipelined) {
            const std::size_t worker = static_cast<std::size_t>(number) % m_workers.size();
            m_precleaners[worker]->Clean({chunk.bytes.data(), chunk.stop}, chunk.index,
                                         number == 0, chunk.precleaned);
            chunk.precleanedValid = true;
        }
    });
}

ChunkSource::Chunk* ChunkSource::Next(std::int64_t offset, bool& failed)
{
    failed = false;
    const std::int64_t next = m_number + 1;
    // Cleaning ahead, the first chunks are read ahead too.
    if (m_pipelined && m_ahead == 0 && next == 0) {
        for (; m_ahead < static_cast<int>(m_workers.size()); ++m_ahead) {
            ReadAhead(next + m_ahead);
        }
    }
    // The slot after the last one handed out, so that the chunks handed out stay as they are.
    Chunk& chunk = SlotOf(next);
    if (m_ahead > 0) {
        --m_ahead;
        WorkerOf(next).Wait();
    } else {
        chunk.precleanedValid = false;
        ReadInto(chunk, offset);
        if (chunk.want == 0) {
            return nullptr;
        }
        std::lock_guard lock(m_readMutex); // no chunk is being read ahead now
        m_turn = next + 1;
        m_turnNow.store(m_turn, std::memory_order_release);
        if (chunk.result.status == ByteSource::ReadStatus::Ok) {
            m_readOffset = offset + static_cast<std::int64_t>(chunk.count);
            Index(chunk, chunk.count);
        }
    }
    if (chunk.result.status != ByteSource::ReadStatus::Ok || chunk.result.count == 0) {
        failed = chunk.result.status == ByteSource::ReadStatus::Failed;
        return nullptr;
    }
    m_number = next;
    return &chunk;
}

void ChunkSource::ReadAheadFrom(std::int64_t nextOffset, bool worth)
{
    if ((!m_pipelined && !worth) || WantAt(nextOffset) == 0) {
        return;
    }
    for (; m_ahead < static_cast<int>(m_workers.size()); ++m_ahead) {
        ReadAhead(m_number + 1 + m_ahead);
    }
}

} // namespace vendrik
