#include "engine/page/WebArchive.h"

#include <algorithm>

namespace vendrik {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A character of a header field's name (RFC 5322: printable ASCII but the colon).
bool IsNameByte(char byte)
{
    return byte > ' ' && byte < 127 && byte != ':';
}

// Reads a text line by line, lines ending in CR LF, LF or a lone CR; the last line counts only
// when it is ended or the text is whole.
class Lines {
public:
    Lines(std::string_view text, bool whole) : m_text(text), m_whole(whole) {}

    // The next line without its line end, or false when no complete line is left.
    bool Next(std::string_view& line)
    {
        if (m_text.empty()) {
            return false;
        }
        std::size_t end = m_text.find_first_of("\r\n");
        std::size_t next = end + 1;
        if (end == std::string_view::npos) {
            if (!m_whole) {
                return false;
            }
            end = next = m_text.size();
        } else if (m_text[end] == '\r') {
            if (end + 1 == m_text.size() && !m_whole) {
                return false; // a CR LF, perhaps, cut between its two bytes
            }
            if (end + 1 < m_text.size() && m_text[end + 1] == '\n') {
                next = end + 2;
            }
        }
        line = m_text.substr(0, end);
        m_text.remove_prefix(next);
        return true;
    }

private:
    std::string_view m_text;
    bool m_whole;
};

// What one block of header lines says.
struct HeaderBlock {
    bool ended = false;       // an empty line (or the end of a whole text) closed it
    bool wellFormed = true;   // every line is a header line or continues one
    bool mimeVersion = false; // it holds MIME-Version
    bool html = false;        // Content-Type: text/html
    bool quotedPrintable = false;
    std::string boundary;     // Content-Type: multipart/...; boundary=...: what starts its parts

    bool QuotedPrintableHtml() const { return wellFormed && html && quotedPrintable; }
};

// The value of the parameter `name` in a header value ("multipart/related; boundary=..."),
// quoted or not; empty when there is none.
std::string ParameterOf(std::string_view value, std::string_view name)
{
    for (std::size_t semicolon = value.find(';'); semicolon != std::string_view::npos;
         semicolon = value.find(';', semicolon + 1)) {
        const std::string_view rest = value.substr(semicolon + 1);
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos ||
            !EqualsIgnoringCase(Trimmed(rest.substr(0, equals)), name)) {
            continue;
        }
        std::string_view parameter = Trimmed(rest.substr(equals + 1));
        if (parameter.starts_with('"')) {
            parameter.remove_prefix(1);
            return std::string(parameter.substr(0, parameter.find('"')));
        }
        return std::string(Trimmed(parameter.substr(0, parameter.find(';'))));
    }
    return {};
}

// Takes in one header field, its folded lines joined.
void Note(HeaderBlock& block, std::string_view name, std::string_view value)
{
    value = Trimmed(value);
    if (EqualsIgnoringCase(name, "MIME-Version")) {
        block.mimeVersion = true;
    } else if (EqualsIgnoringCase(name, "Content-Type")) {
        // "text/html", perhaps followed by parameters ("; charset=...").
        const std::string_view type = Trimmed(value.substr(0, value.find(';')));
        block.html = EqualsIgnoringCase(type, "text/html");
        if (type.size() > 10 && EqualsIgnoringCase(type.substr(0, 10), "multipart/")) {
            block.boundary = ParameterOf(value, "boundary");
        }
    } else if (EqualsIgnoringCase(name, "Content-Transfer-Encoding")) {
        block.quotedPrintable = EqualsIgnoringCase(value, "quoted-printable");
    }
}

// Reads header lines up to the empty line that ends them, a field folded over several lines
// taken whole. Stops at the first line that is none, and then says so.
HeaderBlock ReadHeaderBlock(Lines& lines)
{
    HeaderBlock block;
    std::string_view line;
    std::string_view name; // of the field being read; its value so far in `value`
    std::string value;
    bool any = false;
    while (lines.Next(line)) {
        if (line.empty()) {
            if (any) {
                Note(block, name, value);
            }
            block.ended = true;
            return block;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (!any) {
                block.wellFormed = false;
                return block;
            }
            value += ' ';
            value += Trimmed(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         IsNameByte)) {
            block.wellFormed = false;
            return block;
        }
        if (any) {
            Note(block, name, value);
        }
        any = true;
        name = line.substr(0, colon);
        value = std::string(line.substr(colon + 1));
    }
    // The text ran out first: a whole text ends the block there.
    block.ended = false;
    return block;
}

} // namespace

const char* const kQuotedPrintableArchiveReason =
    "it is a web archive whose HTML is quoted-printable encoded (style=3D\"...\"), which literal "
    "headers cannot clean; save the page as a web page (.htm) and clean that";

StartVerdict JudgeStart(std::string_view start, bool whole)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (start.starts_with(kByteOrderMark)) {
        start.remove_prefix(kByteOrderMark.size());
    }
    // Blank lines before the headers, as a copy of a mail may begin.
    std::string_view blank = start;
    while (!blank.empty() && (blank.front() == '\r' || blank.front() == '\n')) {
        blank.remove_prefix(1);
    }
    if (blank.empty() && !whole) {
        return StartVerdict::Undecided;
    }
    Lines lines(blank, whole);
    const HeaderBlock top = ReadHeaderBlock(lines);
    if (!top.wellFormed || (top.ended && !top.mimeVersion)) {
        return StartVerdict::Page; // most pages are told here, by their first line
    }
    if (!top.ended) {
        return whole ? StartVerdict::Page : StartVerdict::Undecided;
    }
    if (top.QuotedPrintableHtml()) {
        return StartVerdict::QuotedPrintableArchive;
    }
    // A multipart archive: each part begins after a line of "--" and the boundary its headers
    // name, with headers of its own. Without a boundary the body is text, whatever it holds.
    if (top.boundary.empty()) {
        return StartVerdict::Page;
    }
    const std::string delimiter = "--" + top.boundary;
    std::string_view line;
    while (lines.Next(line)) {
        if (Trimmed(line) != delimiter) {
            continue;
        }
        const HeaderBlock part = ReadHeaderBlock(lines);
        if (part.ended && part.QuotedPrintableHtml()) {
            return StartVerdict::QuotedPrintableArchive;
        }
        if (!part.ended && part.wellFormed) {
            break; // the part's headers go on past what is there
        }
    }
    return whole ? StartVerdict::Page : StartVerdict::Undecided;
}

ByteSource::ReadResult ArchiveSniffer::Read(char* buffer, std::size_t capacity)
{
    if (m_verdict == StartVerdict::QuotedPrintableArchive) {
        return {ReadStatus::End, 0};
    }
    const ReadResult result = m_source.Read(buffer, capacity);
    if (m_verdict != StartVerdict::Undecided) {
        return result;
    }
    const std::size_t before = m_start.size();
    if (result.status == ReadStatus::Ok) {
        m_start.append(buffer, std::min(result.count, kArchiveSniffSize - before));
    }
    const bool whole = result.status != ReadStatus::Ok || m_start.size() == kArchiveSniffSize;
    // The verdict can change only where the first line ends or a header block does (at an
    // empty line): judging just there keeps many small reads from judging the same bytes
    // again and again.
    const std::string_view added =
        std::string_view(m_start).substr(before >= 2 ? before - 2 : 0);
    const bool firstLineEnded =
        m_judgedAt == 0 && m_start.find_first_of("\r\n") != std::string::npos;
    if (whole || firstLineEnded || added.find("\n\n") != std::string_view::npos ||
        added.find("\n\r\n") != std::string_view::npos ||
        added.find("\r\r") != std::string_view::npos) {
        m_judgedAt = m_start.size();
        m_verdict = JudgeStart(m_start, whole);
    }
    if (m_verdict != StartVerdict::Undecided) {
        m_start = {};
    }
    return result;
}

StartVerdict ArchiveSniffer::Verdict() const
{
    if (m_verdict != StartVerdict::Undecided) {
        return m_verdict;
    }
    return JudgeStart(m_start, true);
}

} // namespace vendrik
