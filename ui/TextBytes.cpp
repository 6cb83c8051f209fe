#include "ui/TextBytes.h"

#include "engine/base/Utf8.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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

QString DeclaredCharset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    static const QRegularExpression declared(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match =
        declared.match(QString::fromLatin1(file.read(4096)));
    return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

#ifdef Q_OS_WIN
// Windows' own decoding of `bytes` in the code page that `charset` names ("windows-1251",
// "cp1252"...), for the charsets that Qt knows only with ICU; nothing when there is none or the
// bytes are not valid in it.
std::optional<QString> InCodePage(std::string_view bytes, const QString& charset)
{
    static const QRegularExpression codePage(QStringLiteral("^(?:windows-|cp-?)(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = codePage.match(charset);
    if (!match.hasMatch() || bytes.empty() || bytes.size() > 1 << 20) {
        return std::nullopt;
    }
    const UINT page = match.captured(1).toUInt();
    const int size = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}
#endif

} // namespace

QString PageText(std::string_view bytes, const QString& charset)
{
#ifdef Q_OS_WIN
    if (!charset.isEmpty() && !QStringDecoder(charset.toLatin1().constData()).isValid()) {
        if (std::optional<QString> text = InCodePage(bytes, charset)) {
            return *text;
        }
    }
#endif
    if (!charset.isEmpty()) {
        // Stateful: a sequence cut off at the end waits for bytes that never come.
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(QByteArrayView(bytes.data(),
                                                         static_cast<qsizetype>(bytes.size())));
            if (!decoder.hasError()) {
                return text;
            }
        }
    }
    return BytesToText(bytes);
}

} // namespace vendrik
