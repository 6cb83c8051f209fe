#include "ui/TextBytes.h"

#include "engine/base/Utf8.h"

namespace vendrik {

namespace {

constexpr char32_t kFirstRawCharacter = kRawByteBase + 0x80;
constexpr char32_t kLastRawCharacter = kRawByteBase + 0xFF;

} // namespace

QString BytesToText(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A byte that starts no valid sequence (a cut-off one included) is kept as it is.
        const Utf8Char read = DecodeUtf8(bytes, i);
        const char32_t codePoint = read.codePoint;
        const std::size_t length = read.length;
        // A real U+F780..U+F7FF in the bytes would read back as one raw byte, so its bytes are
        // kept one by one instead.
        if (!read.IsValid() ||
            (codePoint >= kFirstRawCharacter && codePoint <= kLastRawCharacter)) {
            for (std::size_t k = 0; k < length; ++k) {
                const auto byte = static_cast<unsigned char>(bytes[i + k]);
                text += QChar(static_cast<char16_t>(kRawByteBase + byte));
            }
            i += length;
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
