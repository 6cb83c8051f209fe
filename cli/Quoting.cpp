#include "cli/Quoting.h"

#include "engine/base/Utf8.h"

#include <cstdint>

namespace vendrik {
namespace {

// The length of the printable UTF-8 character at the start of `text`, or 0 when the bytes there
// are a control character (C0, DEL or C1) or no valid UTF-8.
std::size_t PrintableLength(std::string_view text)
{
    const Utf8Char read = DecodeUtf8(text, 0);
    const char32_t c = read.codePoint;
    if (!read.IsValid() || c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        return 0;
    }
    return read.length;
}

// Whether a printable ASCII character at `position` of `name` needs the name quoted.
bool NeedsQuotes(char c, std::size_t position, std::size_t size)
{
#ifdef _WIN32
    // Every Windows path has them: the folder separator, and the colon after a drive letter.
    if (c == '\\' || (c == ':' && position == 1)) {
        return false;
    }
#endif
    switch (c) {
    case ' ': case '!': case '"': case '$': case '&': case '\'': case '(': case ')': case '*':
    case ':': case ';': case '<': case '=': case '>': case '?': case '[': case '\\': case '^':
    case '`': case '|':
        return true;
    case '#': case '~':
        return position == 0;
    case '{': case '}':
        return size == 1;
    default:
        return false;
    }
}

void AppendEscaped(std::string& out, std::uint8_t byte)
{
    switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
}

// `text` inside single quotes, a single quote in it written as '\''.
void AppendSingleQuoted(std::string& out, std::string_view text)
{
    out += '\'';
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
}

} // namespace

std::string QuoteFileName(std::string_view name)
{
    if (name.empty()) {
        return "''";
    }
    bool quotes = false;
    bool escapes = false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableLength(name.substr(i));
        if (length == 0) {
            escapes = true;
            ++i;
            continue;
        }
        quotes = quotes || (length == 1 && NeedsQuotes(name[i], i, name.size()));
        i += length;
    }
    if (!quotes && !escapes) {
        return std::string(name);
    }
    if (!escapes) {
        if (name.find('\'') != std::string_view::npos &&
            name.find_first_of("\"$`\\!") == std::string_view::npos) {
            std::string out(1, '"');
            out.append(name);
            out += '"';
            return out;
        }
        std::string out;
        AppendSingleQuoted(out, name);
        return out;
    }
    // Printable runs in single quotes, the rest in $'...' pieces, side by side.
    std::string out;
    std::size_t i = 0;
    if (PrintableLength(name) == 0) {
        out += "''";
    }
    while (i < name.size()) {
        std::size_t end = i;
        while (end < name.size()) {
            const std::size_t length = PrintableLength(name.substr(end));
            if (length == 0) {
                break;
            }
            end += length;
        }
        if (end > i) {
            AppendSingleQuoted(out, name.substr(i, end - i));
            i = end;
            continue;
        }
        out += "$'";
        while (i < name.size() && PrintableLength(name.substr(i)) == 0) {
            AppendEscaped(out, static_cast<std::uint8_t>(name[i]));
            ++i;
        }
        out += '\'';
    }
    return out;
}

} // namespace vendrik
