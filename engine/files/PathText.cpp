#include "engine/files/PathText.h"

#include <cstdint>
#include <type_traits>

namespace vendrik {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf16(std::wstring& out, char32_t code)
{
    if (code < 0x10000) {
        out += static_cast<wchar_t>(code);
    } else {
        code -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (code >> 10));
        out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    }
}

// Decodes the sequence at `utf8[i]`, advancing `i` past it. A lone surrogate's three-byte form
// is accepted; an overlong form, a truncated sequence or a stray continuation byte gives
// U+FFFD for its first byte only.
char32_t DecodeAt(std::string_view utf8, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    }
    if (length == 0 || i + length > utf8.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += length;
    return code;
}

// A path's own string: UTF-8 bytes where names are bytes, UTF-16 on Windows.
[[maybe_unused]] std::string Utf8FromNative(const std::string& native)
{
    return native;
}

[[maybe_unused]] std::string Utf8FromNative(const std::wstring& native)
{
    return Utf8FromUtf16(native);
}

} // namespace

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Utf8FromUtf16(std::wstring_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(utf16[i]));
        if (IsHighSurrogate(unit) && i + 1 < utf16.size()) {
            const auto next =
                static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(utf16[i + 1]));
            if (IsLowSurrogate(next)) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate is written as if it were a character of its own.
        AppendUtf8(out, unit);
    }
    return out;
}

std::wstring Utf16FromUtf8(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        AppendUtf16(out, DecodeAt(utf8, i));
    }
    return out;
}

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        return std::filesystem::path(Utf16FromUtf8(utf8));
    } else {
        return std::filesystem::path(std::string(utf8));
    }
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    return Utf8FromNative(path.native());
}

} // namespace vendrik
