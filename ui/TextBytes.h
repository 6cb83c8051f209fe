#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vendrik {

// Bytes are shown as their UTF-8 text; a byte that cannot be shown so is kept as the
// private-use character kRawByteBase + byte (U+F780..U+F7FF). These characters are the only ones
// whose bytes are not their UTF-8 encoding.
inline constexpr char16_t kRawByteBase = 0xF700;

// The text that `bytes` show. Every valid UTF-8 sequence becomes its character, except those
// encoding U+F780..U+F7FF, whose bytes are kept one by one like every byte that is not part of
// valid UTF-8 (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF,
// cut-off sequences). Never fails, and TextToBytes(BytesToText(b)) == b for all bytes b.
QString BytesToText(std::string_view bytes);

// The bytes of `text`: each U+F780..U+F7FF character gives back its one byte, every other
// character its UTF-8 encoding. A lone surrogate, which no byte sequence produces, gives "?".
std::string TextToBytes(const QString& text);

// The charset that the page at `path` declares in its first 4 KiB (<meta charset=...> or
// content="text/html; charset=..."), as written there; empty when it declares none or cannot be
// read.
QString DeclaredCharset(const QString& path);

// What `bytes`, a few bytes of a page's text, show in the page's `charset`: a multi-byte
// character cut off at their end is left out. Without a charset that the system can decode,
// BytesToText(bytes).
QString PageText(std::string_view bytes, const QString& charset);

} // namespace vendrik
