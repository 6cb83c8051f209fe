#include "engine/base/Utf8.h"

namespace vendrik {
namespace {

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length that `lead` announces by its leading one bits, at most four; 0 for a continuation
// byte, which announces none.
std::size_t AnnouncedLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC0) {
        return 0;
    }
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

Utf8Char DecodeUtf8(std::string_view bytes, std::size_t position, Utf8Surrogates surrogates)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[position + i]); };
    constexpr Utf8Char kInvalid{Utf8Char::Kind::Invalid, 0, 1};
    const unsigned char lead = at(0);
    const std::size_t length = AnnouncedLength(lead);
    if (length == 1) {
        return {Utf8Char::Kind::Valid, lead, 1};
    }
    if (length == 0) {
        return kInvalid;
    }
    // The form first: continuation bytes up to the announced length, or up to the end.
    const std::size_t left = bytes.size() - position;
    for (std::size_t i = 1; i < length; ++i) {
        if (i == left) {
            return {Utf8Char::Kind::Truncated, 0, 1};
        }
        if (!IsContinuation(at(i))) {
            return kInvalid;
        }
    }
    // Then the value. The leads that are never valid, and the ranges of the second byte after
    // the leads where some values are, rule out overlong forms, surrogates and values past
    // U+10FFFF; the bytes after the second can be any continuation byte.
    if (lead < 0xC2 || lead > 0xF4) {
        return kInvalid;
    }
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0) {
        low = 0xA0;
    } else if (lead == 0xED && surrogates == Utf8Surrogates::Rejected) {
        high = 0x9F;
    } else if (lead == 0xF0) {
        low = 0x90;
    } else if (lead == 0xF4) {
        high = 0x8F;
    }
    if (at(1) < low || at(1) > high) {
        return kInvalid;
    }
    // The lead's bits after its length bits, then six bits from each continuation byte.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << 6) | (at(i) & 0x3F);
    }
    return {Utf8Char::Kind::Valid, codePoint, length};
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace vendrik
