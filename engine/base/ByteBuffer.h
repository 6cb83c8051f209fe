#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vendrik {

// Bytes in one piece of memory that grows by reallocation. A line of any length then takes
// about its own size: a growing std::string holds the old and the new copy at the moment it
// grows, and on most systems a large reallocation moves no bytes at all.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    const char* Data() const { return m_memory + m_begin; }
    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    std::string_view View() const { return {Data(), m_size}; }

    // Keeps the memory for the next use.
    void Clear()
    {
        m_begin = 0;
        m_size = 0;
    }
    // `bytes` may lie in the buffer itself. Throws std::bad_alloc when memory runs out.
    void Assign(std::string_view bytes);
    void Append(std::string_view bytes)
    {
        // Most appends are a few bytes that fit: one copy, inline (memmove, since the bytes
        // may lie in the buffer itself, which stays where it is).
        if (!bytes.empty() && m_begin + m_size + bytes.size() <= m_capacity) {
            std::memmove(m_memory + m_begin + m_size, bytes.data(), bytes.size());
            m_size += bytes.size();
            return;
        }
        AppendGrowing(bytes);
    }
    // Removes `count` bytes from `at` (at + count <= Size()), moving the shorter side: the
    // bytes before `at` may move. Takes time in proportion to the bytes moved.
    void Erase(std::size_t at, std::size_t count);

    friend void swap(ByteBuffer& a, ByteBuffer& b) noexcept;

private:
    // From this capacity on, the memory is held in large pages where the system has them.
    static constexpr std::size_t kLargeCapacity = 4 * 1024 * 1024;

    char* Begin() { return m_memory + m_begin; }
    // Makes room for at least `size` bytes; keeps what the buffer holds.
    void Reserve(std::size_t size);
    // Append() where the buffer may have to grow first.
    void AppendGrowing(std::string_view bytes);

    char* m_memory = nullptr;
    std::size_t m_begin = 0; // the bytes are m_memory[m_begin, m_begin + m_size)
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace vendrik
