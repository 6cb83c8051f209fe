#pragma once

#include "engine/base/ByteStream.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vendrik {

// What the first bytes of an input say it is.
enum class StartVerdict {
    Page,                   // anything that is not the archive below: cleaned as it is
    QuotedPrintableArchive, // a MIME web archive whose HTML is quoted-printable encoded
    Undecided,              // more bytes are needed
};

// How many of an input's first bytes are looked at to tell a web archive.
constexpr std::size_t kArchiveSniffSize = 64 * 1024;

// Judges `start`, the first bytes of an input; `whole` says that no more will come (the input
// ended, or kArchiveSniffSize bytes are there). A quoted-printable web archive (.mht) begins,
// after an optional UTF-8 byte order mark, with a block of header lines ("Name: value",
// continued by lines that begin with a space or a tab) that holds MIME-Version and ends at an
// empty line; either that block or the header block of a part (the lines after a line that
// begins with "--", up to an empty line) holds both "Content-Type: text/html" and
// "Content-Transfer-Encoding: quoted-printable". Names and values ignore ASCII case; lines end
// at LF or CR LF. A page whose first line is no header line is told at once.
StartVerdict JudgeStart(std::string_view start, bool whole);

// Why a run refuses a quoted-printable web archive, as Error's reason.
extern const char* const kQuotedPrintableArchiveReason;

// A source that passes `source` on and judges its first bytes as they pass. Once they show a
// quoted-printable web archive, it ends: Read() says End, and a run over it stops early. Reading
// may happen on another thread; ask Verdict() once reading is over.
class ArchiveSniffer final : public ByteSource {
public:
    // `source` must outlive the sniffer.
    explicit ArchiveSniffer(ByteSource& source) : m_source(source) {}

    std::int64_t Size() const override { return m_source.Size(); }
    ReadResult Read(char* buffer, std::size_t capacity) override;
    std::int64_t InputOffset(std::int64_t offset) const override
    {
        return m_source.InputOffset(offset);
    }
    std::span<const InputMark> InputMarks() const override { return m_source.InputMarks(); }

    // Page or QuotedPrintableArchive, from the bytes read so far (all of them when fewer than
    // kArchiveSniffSize were read).
    StartVerdict Verdict() const;

private:
    ByteSource& m_source;
    std::string m_start; // the first bytes, while undecided
    StartVerdict m_verdict = StartVerdict::Undecided;
    std::size_t m_judgedAt = 0; // m_start's size when last judged (0: never)
};

} // namespace vendrik
