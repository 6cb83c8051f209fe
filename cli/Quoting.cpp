#include "cli/Quoting.h"

#include <cstdint>

namespace vendrik {
namespace {

// The length of the printable UTF-8 character at the start of `text`, or 0 when the bytes there
// are a control character, a C1 control or no well-formed UTF-8.
std::size_t PrintableLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        if (lead == 0xc2) {
            low = 0xa0; // U+0080 to U+009F are the C1 controls
        }
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) {
            return 0;
        }
    }
    return length;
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
