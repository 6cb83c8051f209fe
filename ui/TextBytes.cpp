#include "ui/TextBytes.h"

#include "engine/files/PathText.h"

namespace vendrik {

namespace {

constexpr char32_t kFirstRawCharacter = kRawByteBase + 0x80;
constexpr char32_t kLastRawCharacter = kRawByteBase + 0xFF;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `bytes` and its code point, or 0 when
// the first byte does not start one. The ranges of the second byte rule out overlong forms,
// surrogates and values past U+10FFFF.
std::size_t DecodeOne(std::string_view bytes, char32_t& codePoint)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = at(0);
    if (first < 0x80) {
        codePoint = first;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        codePoint = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        codePoint = first & 0x0F;
        if (first == 0xE0) {
            low = 0xA0;
        } else if (first == 0xED) {
            high = 0x9F;
        }
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        codePoint = first & 0x07;
        if (first == 0xF0) {
            low = 0x90;
        } else if (first == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(at(i))) {
            return 0;
        }
        codePoint = (codePoint << 6) | (at(i) & 0x3F);
    }
    return length;
}

} // namespace

QString BytesToText(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeOne(bytes.substr(i), codePoint);
        // A real U+F780..U+F7FF in the bytes would read back as one raw byte, so its bytes are
        // kept one by one instead.
        if (length == 0 || (codePoint >= kFirstRawCharacter && codePoint <= kLastRawCharacter)) {
            const std::size_t raw = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < raw; ++k) {
                const auto byte = static_cast<unsigned char>(bytes[i + k]);
                text += QChar(static_cast<char16_t>(kRawByteBase + byte));
            }
            i += raw;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            text += QChar(QChar::highSurrogate(codePoint));
            text += QChar(QChar::lowSurrogate(codePoint));
        } else {
            text += QChar(static_cast<char16_t>(codePoint));
        }
        i += length;
    }
    return text;
}

std::string TextToBytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit >= kFirstRawCharacter && unit <= kLastRawCharacter) {
            bytes += static_cast<char>(unit - kRawByteBase);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   text.at(i + 1).isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            bytes += '?';
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

} // namespace vendrik
