/*
 * Keeps a growing run of bytes in one block from realloc, which the destructor frees. Append has
 * Reserve make room first, and that may move the block and end pointers into it. A move hands the
 * block over and leaves the source empty but usable.
 */
#include "engine/ByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace vendrik {

ByteBuffer::~ByteBuffer()
{
    std::free(m_data);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    // The old block ends up in `taken` and is freed with it; a self-move gets its bytes back.
    ByteBuffer taken(std::move(other));
    swap(*this, taken);
    return *this;
}

void swap(ByteBuffer& a, ByteBuffer& b) noexcept
{
    std::swap(a.m_data, b.m_data);
    std::swap(a.m_size, b.m_size);
    std::swap(a.m_capacity, b.m_capacity);
}

void ByteBuffer::Reserve(std::size_t size)
{
    if (size <= m_capacity) {
        return;
    }
    // Doubling keeps repeated appends cheap: from 64, a need of 65 gives 128, one of 1000 gives
    // 1000.
    const std::size_t capacity = std::max({size, 2 * m_capacity, std::size_t{64}});
    void* grown = std::realloc(m_data, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    m_data = static_cast<char*>(grown);
    m_capacity = capacity;
}

void ByteBuffer::Assign(std::string_view bytes)
{
    m_size = 0;
    Append(bytes);
}

void ByteBuffer::Append(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    // Bytes of the buffer itself are found again after it has moved.
    const std::less<const char*> before;
    // Measured against the capacity, since Assign has already set the size to 0.
    const bool inside = m_data != nullptr && !before(bytes.data(), m_data) &&
                        before(bytes.data(), m_data + m_capacity);
    const std::size_t offset = inside ? static_cast<std::size_t>(bytes.data() - m_data) : 0;
    Reserve(m_size + bytes.size());
    const char* from = inside ? m_data + offset : bytes.data();
    std::memmove(m_data + m_size, from, bytes.size());
    m_size += bytes.size();
}

void ByteBuffer::Erase(std::size_t at, std::size_t count)
{
    if (count == 0) {
        return;
    }
    // Needs at + count <= m_size: with size 10, at 2 and count 3, 5 bytes move down.
    std::memmove(m_data + at, m_data + at + count, m_size - at - count);
    m_size -= count;
}

} // namespace vendrik
