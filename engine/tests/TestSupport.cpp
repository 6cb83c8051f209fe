/*
 * Lets tests run on real files in a throwaway directory or wholly in memory. The memory source
 * hands out its bytes in limited pieces and the memory sink has a limited capacity, so short
 * reads, failed reads and failed writes can be produced at a chosen byte. The recording sink keeps
 * progress calls in order as text.
 */
#include "TestSupport.h"

#include "engine/Error.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace vendrik::test {

TempDir::TempDir()
{
    std::random_device random;
    // create_directory returns false when the directory exists already, so another number is
    // drawn; other errors throw.
    for (;;) {
        m_path = std::filesystem::temp_directory_path() /
                 ("vendrik-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(m_path)) {
            break;
        }
    }
}

TempDir::~TempDir()
{
    // Removal needs the owner's rights back if a test took them from the directory. Errors are
    // dropped because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path)
{
    // Opening a FIFO or a device to read it could block or never end.
    if (!std::filesystem::is_regular_file(path)) {
        // A path that does not exist ends here too; the text below is for a regular file that
        // cannot be opened.
        return "<not a file>";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RecordingSink::SetMaximum(std::int64_t maximum)
{
    // Recorded before the throw, so a refused call still shows in the list.
    calls.push_back("max " + std::to_string(maximum));
    if (failOnMaximum) {
        throw Error("refused");
    }
}

void RecordingSink::SetPosition(std::int64_t position)
{
    calls.push_back("pos " + std::to_string(position));
}

std::vector<std::int64_t> RecordingSink::Positions() const
{
    std::vector<std::int64_t> positions;
    for (const std::string& call : calls) {
        if (call.rfind("pos ", 0) == 0) {
            positions.push_back(std::stoll(call.substr(4)));
        }
    }
    return positions;
}

MemorySource::MemorySource(std::string bytes, std::size_t piece, std::int64_t failAt)
    : m_bytes(std::move(bytes)), m_piece(piece), m_failAt(failAt)
{
}

ByteSource::ReadResult MemorySource::Read(char* buffer, std::size_t capacity)
{
    std::size_t limit = m_bytes.size();
    // A negative m_failAt means no failure. With 10 bytes, pieces of 4 and m_failAt 6, large
    // enough buffers get 4, then 2, then Failed; when it lies past the last byte, End comes
    // instead.
    if (m_failAt >= 0) {
        if (m_offset >= static_cast<std::size_t>(m_failAt)) {
            return {ReadStatus::Failed, 0};
        }
        limit = std::min(limit, static_cast<std::size_t>(m_failAt));
    }
    if (m_offset >= limit) {
        return {ReadStatus::End, 0};
    }
    const std::size_t count = std::min({capacity, m_piece, limit - m_offset});
    std::copy_n(m_bytes.data() + m_offset, count, buffer);
    m_offset += count;
    return {ReadStatus::Ok, count};
}

bool MemorySink::Write(std::string_view more)
{
    // The inner min keeps the subtraction from wrapping when bytes already holds more than the
    // capacity. What fits is stored even when the write is reported as failed.
    const std::size_t room = m_capacity - std::min(m_capacity, bytes.size());
    bytes.append(more.substr(0, room));
    return more.size() <= room;
}

} // namespace vendrik::test
