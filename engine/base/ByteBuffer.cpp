/*
 * Keeps its bytes as a window, m_begin and m_size, inside one reallocated block. Erase() and
 * Assign() can drop front bytes by moving the window's start, and Reserve() wins that room back
 * before it grows the block. Views into the buffer itself are accepted, so the position of
 * incoming bytes is tested before anything moves.
 */
#include "engine/base/ByteBuffer.h"

#include "engine/base/LargeMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace vendrik {

ByteBuffer::~ByteBuffer()
{
    std::free(m_memory);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_memory(std::exchange(other.m_memory, nullptr))
    , m_begin(std::exchange(other.m_begin, 0))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    // Self-move keeps the contents: they go into `taken` and return with the swap.
    ByteBuffer taken(std::move(other));
    swap(*this, taken);
    return *this;
}

void swap(ByteBuffer& a, ByteBuffer& b) noexcept
{
    std::swap(a.m_memory, b.m_memory);
    std::swap(a.m_begin, b.m_begin);
    std::swap(a.m_size, b.m_size);
    std::swap(a.m_capacity, b.m_capacity);
}

void ByteBuffer::Reserve(std::size_t size)
{
    // With capacity 100, m_begin 30 and m_size 60, Reserve(80) needs 110, so the 60 bytes slide to
    // the front and 80 then fits.
    if (m_begin + size <= m_capacity) {
        return;
    }
    // Room freed at the front by Erase() is used first.
    if (m_begin > 0) {
        std::memmove(m_memory, m_memory + m_begin, m_size);
        m_begin = 0;
        if (size <= m_capacity) {
            return;
        }
    }
    // Doubling keeps many small appends from reallocating each time. A failed realloc leaves the
    // old block valid, so the contents survive the throw.
    const std::size_t capacity = std::max({size, 2 * m_capacity, std::size_t{64}});
    void* grown = std::realloc(m_memory, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    m_memory = static_cast<char*>(grown);
    m_capacity = capacity;
    if (capacity >= kLargeCapacity) {
        AdviseLargeMemory(m_memory, m_capacity);
    }
}

void ByteBuffer::Assign(std::string_view bytes)
{
    if (bytes.data() == Data()) {
        m_size = bytes.size(); // a front part of the buffer itself
        return;
    }
    // std::less orders unrelated pointers consistently, which the built-in < does not promise.
    const std::less<const char*> before;
    const bool inside = m_memory != nullptr && !before(bytes.data(), Data()) &&
                        before(bytes.data(), Data() + m_size);
    if (inside) {
        const auto from = static_cast<std::size_t>(bytes.data() - Data());
        // No byte moves: assigning the "cd" of "abcdef" adds 2 to m_begin and sets m_size to 2.
        m_begin += from;
        m_size = bytes.size();
        return;
    }
    m_size = 0;
    m_begin = 0;
    Append(bytes);
}

void ByteBuffer::AppendGrowing(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    // Bytes of the buffer itself are found again after it has moved.
    const std::less<const char*> before;
    const bool inside = m_memory != nullptr && !before(bytes.data(), Data()) &&
                        before(bytes.data(), Data() + m_size);
    const std::size_t offset = inside ? static_cast<std::size_t>(bytes.data() - Data()) : 0;
    Reserve(m_size + bytes.size());
    const char* from = inside ? Begin() + offset : bytes.data();
    std::memmove(Begin() + m_size, from, bytes.size());
    m_size += bytes.size();
}

void ByteBuffer::Erase(std::size_t at, std::size_t count)
{
    if (count == 0) {
        return;
    }
    // The shorter side moves: a cut near the start of a gigabyte line moves a few bytes.
    char* const data = Begin();
    const std::size_t after = m_size - at - count;
    // Of 10 bytes, erasing 3 at 2 leaves 5 after, so the 2 in front shift up; erasing 3 at 6
    // shifts the last one down.
    if (at < after) {
        std::memmove(data + count, data, at);
        m_begin += count;
    } else {
        std::memmove(data + at, data + at + count, after);
    }
    m_size -= count;
}

} // namespace vendrik
