#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vendrik {

// Where delivered bytes came from, for a source that leaves bytes of its own input out: from
// delivered offset `offset` on, the bytes lie together in the input, the first of them on input
// line `line` (lines counted as text editors count them: CR LF, a lone CR and a lone LF each
// end one).
struct InputMark {
    std::int64_t offset;
    std::int64_t line;
};

// What a source that leaves bytes of its own input out said of one of its reads (see
// ByteSource::InputOffset() and InputMarks()), kept so that it can still be asked once the
// source has read on.
class ReadOrigins {
public:
    // From delivered offset `delivered` on, the bytes lie together in the input from `input`.
    struct Segment {
        std::int64_t delivered;
        std::int64_t input;
    };

    // The read's segments and marks, in order, the first at its first byte; and, when the
    // read delivered the source's last byte of all, that byte's offset and the input offset
    // that reaching it stands for at least (-1: not the last).
    void Assign(std::vector<Segment> segments, std::vector<InputMark> marks,
                std::int64_t lastDelivered, std::int64_t lastInput);
    void Clear() { Assign({}, {}, -1, -1); }

    // ByteSource::InputOffset() for a byte of the read; `offset` itself for any other.
    std::int64_t InputOffset(std::int64_t offset) const;
    std::span<const InputMark> Marks() const { return m_marks; }

private:
    std::vector<Segment> m_segments;
    std::vector<InputMark> m_marks;
    std::int64_t m_lastDelivered = -1;
    std::int64_t m_lastInput = -1;
    mutable std::size_t m_hint = 0; // progress asks for ever later offsets
};

// Raw bytes coming in: a file opened for reading, or an in-memory fake in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    enum class ReadStatus { Ok, End, Failed };
    struct ReadResult {
        ReadStatus status;
        std::size_t count; // bytes stored in the buffer; > 0 exactly when status is Ok
    };

    // Size() of a source whose size is not known beforehand (a pipe): it is read to its End.
    static constexpr std::int64_t kUnknownSize = -1;

    // The number of bytes the source held when it was opened. Nothing past it is ever read.
    // kUnknownSize when that cannot be known.
    virtual std::int64_t Size() const = 0;
    // Stores up to `capacity` (> 0) of the next bytes at `buffer`. May return fewer than
    // asked for; End once every byte has been delivered, Failed on a read error.
    virtual ReadResult Read(char* buffer, std::size_t capacity) = 0;
    // For progress through a source that leaves bytes of its own input out: how far into that
    // input one has read on reaching the byte delivered at `offset`, as an offset in it. Asked
    // only for bytes of the latest Read() that delivered any. A source that delivers its input
    // as it is returns `offset`.
    virtual std::int64_t InputOffset(std::int64_t offset) const { return offset; }
    // For line numbers through such a source: the marks of the latest Read() that delivered
    // bytes, by offset, the first at that Read's first byte. Empty for a source that delivers
    // its input as it is, whose lines a reader can count itself.
    virtual std::span<const InputMark> InputMarks() const { return {}; }
    // For a reader that reads ahead: copies what InputOffset() and InputMarks() tell of the
    // latest Read() into `into`, and returns true; false, leaving it, for a source that
    // delivers its input as it is.
    virtual bool KeepReadOrigins(ReadOrigins& into) const { return (void)into, false; }
};

// Raw bytes going out: a file opened for writing, or an in-memory fake in tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Writes all of `bytes`. Returns false when they could not all be written.
    virtual bool Write(std::string_view bytes) = 0;
    // Makes the written bytes durable as far as closing a file does, and releases the sink.
    // Returns false on a failure. Writing after Close() is not allowed.
    virtual bool Close() = 0;
};

// What is shown every byte that goes to a sink, in order, beside it (see LineWriter).
class ByteWatcher {
public:
    virtual ~ByteWatcher() = default;

    // Reads the next bytes.
    virtual void Watch(std::string_view bytes) = 0;

    // A watcher that can read the end of a buffer ahead of its front says where: the size of
    // the front; bytes.size(), the default, for none. Asked while the watcher reads nothing.
    virtual std::size_t SplitAt(std::string_view bytes) { return bytes.size(); }
    // Reads `back`, the end of a buffer, as far as it can without the front, at once with the
    // Watch() of the front, on another thread.
    virtual void WatchAhead(std::string_view /*back*/) {}
    // After both: goes on from what WatchAhead() read of `back`, or reads it again.
    virtual void Join(std::string_view back) { Watch(back); }
};

} // namespace vendrik
