#include "engine/files/PathText.h"

#include "engine/base/Utf8.h"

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
    // A surrogate's three-byte form is read as that surrogate, so that a lone one comes back;
    // every other byte that starts no valid sequence gives U+FFFD for itself alone.
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char read = DecodeUtf8(utf8, i, Utf8Surrogates::Accepted);
        AppendUtf16(out, read.IsValid() ? read.codePoint : kReplacement);
        i += read.length;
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
