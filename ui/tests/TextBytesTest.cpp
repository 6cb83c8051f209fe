/*
 * Checks the conversion between byte strings and text in both directions, and the reading of a
 * page in the charset it declares. Bytes that are not valid UTF-8 appear in the text as characters
 * counted from kRawByteBase, so BytesToText followed by TextToBytes must lose nothing. Qt Test
 * runs the slots whose names end in _data first, to fill a table, and then calls the slot of the
 * same name without that ending once per row. Two further slots use no table and loop over
 * generated bytes and code points instead.
 */
#include "ui/TextBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace vendrik {

namespace {

// Builds the expected text for bytes shown raw: Raw({0xE9}) is the single character kRawByteBase +
// 0xE9. The rows pass it only bytes from 0x80 up, since ASCII bytes are expected as themselves.
QString Raw(std::initializer_list<unsigned char> bytes)
{
    QString text;
    for (const unsigned char byte : bytes) {
        text += QChar(static_cast<char16_t>(kRawByteBase + byte));
    }
    return text;
}

// Copies by length, so a zero byte inside the array does not cut the string short.
std::string AsBytes(const QByteArray& bytes)
{
    return bytes.toStdString();
}

} // namespace

class TextBytesTest : public QObject {
    Q_OBJECT

private slots:
    void bytesShownAndGivenBack_data();
    void bytesShownAndGivenBack();
    void textToBytes_data();
    void textToBytes();
    void everyShortByteStringComesBack();
    void validUtf8ShownAsQtDecodesIt();
    void pageTextIsReadInItsCharset_data();
    void pageTextIsReadInItsCharset();
    void declaredCharsetIsFound_data();
    void declaredCharsetIsFound();
};

void TextBytesTest::pageTextIsReadInItsCharset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text");

    // One byte per letter here: 0xCF is П in windows-1251, while the same bytes read as UTF-8
    // would be invalid.
    QTest::newRow("windows-1251") << QByteArray("\xcf\xf0\xe8\xec\xe5\xf0") << "windows-1251"
                                  << QString::fromUtf8("Пример");
    QTest::newRow("windows-1252") << QByteArray("caf\xe9") << "Windows-1252"
                                  << QString::fromUtf8("café");
    // 0xD0 opens a two-byte character whose second byte never comes. An unfinished character at
    // the very end is dropped, and the rest is still read as UTF-8.
    QTest::newRow("UTF-8 cut inside a character")
        << QByteArray("Пр\xd0") << "utf-8" << QString::fromUtf8("Пр");
    QTest::newRow("none: bytes as they are") << QByteArray("caf\xe9") << ""
                                             << "caf" + Raw({0xe9});
    QTest::newRow("unknown: bytes as they are") << QByteArray("caf\xe9") << "x-nonsense"
                                                << "caf" + Raw({0xe9});
    // Here 0xE9 would open a three-byte character but '!' follows, so the fault is inside the text
    // and not a cut at its end. The bytes are then shown as with no charset.
    QTest::newRow("invalid for its charset: bytes as they are")
        << QByteArray("caf\xe9!") << "utf-8" << "caf" + Raw({0xe9}) + "!";
}

void TextBytesTest::pageTextIsReadInItsCharset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QFETCH(QString, text);
    QCOMPARE(PageText(AsBytes(bytes), charset), text);
}

void TextBytesTest::declaredCharsetIsFound_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("charset");

    QTest::newRow("http-equiv")
        << QByteArray("<html><head>\r\n<meta http-equiv=Content-Type content=\"text/html; "
                      "charset=windows-1251\">\r\n")
        << "windows-1251";
    QTest::newRow("meta charset") << QByteArray("<meta charset='utf-8'><p>x") << "utf-8";
    // The word charset= counts only inside a meta tag, so page text that mentions it must give an
    // empty result.
    QTest::newRow("in the text, not a meta") << QByteArray("<p>charset=koi8-r</p>") << "";
    QTest::newRow("none") << QByteArray("<p>x</p>") << "";
}

void TextBytesTest::declaredCharsetIsFound()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, charset);
    QTemporaryDir dir;
    QFile file(dir.filePath("page.htm"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(page);
    // Closing writes out what QFile still buffers; without it DeclaredCharset could open the page
    // before its bytes are there.
    file.close();
    QCOMPARE(DeclaredCharset(file.fileName()), charset);
    // A file that cannot be opened gives the same empty answer as a page without a charset.
    QCOMPARE(DeclaredCharset(dir.filePath("missing.htm")), QString());
}

// Valid UTF-8 is expected as its characters, and each byte that belongs to no valid sequence as
// one raw character. The \xD0\x9F row, for example, gives 0x10 * 64 + 0x1F = U+041F.
void TextBytesTest::bytesShownAndGivenBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("class=\"") << QStringLiteral("class=\"");
    QTest::newRow("control bytes kept") << QByteArray("\x1A\t\x7F") << QStringLiteral("\x1A\t\x7F");
    QTest::newRow("two-byte utf8")
        << QByteArray("\xD0\x9F\xC2\xA0") << QStringLiteral("\u041F\u00A0");
    QTest::newRow("three-byte utf8") << QByteArray("\xE2\x80\xA8") << QStringLiteral("\u2028");
    QTest::newRow("four-byte utf8") << QByteArray("\xF0\x9F\x98\x80")
                                    << QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("code-page byte between letters")
        << QByteArray("\xE9t\xE9") << Raw({0xE9}) + QLatin1Char('t') + Raw({0xE9});
    QTest::newRow("stray continuation byte") << QByteArray("\x80") << Raw({0x80});
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // \x82 escape.
    QTest::newRow("cut-off sequence before ascii") << QByteArray("\xE2\x82" "a")
                                                   << Raw({0xE2, 0x82}) + QLatin1Char('a');
    QTest::newRow("cut-off sequence at the end") << QByteArray("a\xF0\x9F\x98")
                                                 << QLatin1Char('a') + Raw({0xF0, 0x9F, 0x98});
    // Decoded loosely, these two bytes would give U+0000, and writing that back would yield one
    // byte instead of two.
    QTest::newRow("overlong two-byte NUL") << QByteArray("\xC0\x80", 2) << Raw({0xC0, 0x80});
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << Raw({0xE0, 0x80, 0xAF});
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << Raw({0xED, 0xA0, 0x80});
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                   << Raw({0xF4, 0x90, 0x80, 0x80});
    QTest::newRow("bytes never in utf8") << QByteArray("\xFE\xFF") << Raw({0xFE, 0xFF});
    // These bytes encode U+F780, which lies in the raw range. Shown as that one character, they
    // would come back as the single byte 0x80, so they are shown as three raw characters.
    QTest::newRow("raw-byte character in the bytes kept as bytes")
        << QByteArray("\xEF\x9E\x80") << Raw({0xEF, 0x9E, 0x80});
    QTest::newRow("private use below the raw range is text")
        << QByteArray("\xEF\x9D\xBF") << QString(QChar(0xF77F));
}

void TextBytesTest::bytesShownAndGivenBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(BytesToText(AsBytes(bytes)), text);
    QCOMPARE(QByteArray::fromStdString(TextToBytes(text)), bytes);
}

// Holds text that cannot go in the round-trip table, such as a lone surrogate: it has no UTF-8
// form and becomes '?', which does not lead back to it. The last two rows fix the edges of the raw
// range, where a character must still take three bytes.
void TextBytesTest::textToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + QLatin1Char('a')
                                         << QByteArray("?a");
    QTest::newRow("lone low surrogate at the end") << QLatin1Char('a') + QString(QChar(0xDC00))
                                                   << QByteArray("a?");
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"\U00010348", 1)
                                    << QByteArray("\xF0\x90\x8D\x88");
    QTest::newRow("last character before the raw range") << QString(QChar(0xF77F))
                                                         << QByteArray("\xEF\x9D\xBF");
    QTest::newRow("first character after the raw range") << QString(QChar(0xF800))
                                                         << QByteArray("\xEF\xA0\x80");
}

void TextBytesTest::textToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(TextToBytes(text)), bytes);
}

void TextBytesTest::everyShortByteStringComesBack()
{
    // Every string of one or two bytes, and a fixed sample of longer ones built from the bytes
    // that matter to UTF-8, must come back byte for byte.
    for (int first = 0; first < 256; ++first) {
        // A second value of -1 stands for the string of one byte, which makes 256 * 257 = 65792
        // strings in all.
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) {
                bytes += static_cast<char>(second);
            }
            if (TextToBytes(BytesToText(bytes)) != bytes) {
                QFAIL(qPrintable(QStringLiteral("lost: %1 %2").arg(first).arg(second)));
            }
        }
    }
    // 0xEF followed by 0x9D or 0x9E falls on either side of the start of the raw range, as in the
    // table rows EF 9D BF and EF 9E 80.
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                         0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4,
                                         0xF5, 0xFF, 0x9E, 0x9D};
    std::mt19937 random(4);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(interesting) - 1);
    for (int round = 0; round < 200000; ++round) {
        std::string bytes(5, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(interesting[pick(random)]);
        }
        if (TextToBytes(BytesToText(bytes)) != bytes) {
            // Printed as hex, because the bytes may include zeros and others that cannot be shown.
            QFAIL(qPrintable(QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' '))));
        }
    }
}

void TextBytesTest::validUtf8ShownAsQtDecodesIt()
{
    // Every code point outside the raw range, encoded by Qt, must be shown as that character.
    for (char32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
        // Surrogates have no UTF-8 encoding, and characters in the raw range are deliberately
        // shown as three raw bytes, so neither can match Qt's decoding.
        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            (codePoint >= kRawByteBase + 0x80 && codePoint <= kRawByteBase + 0xFF)) {
            continue;
        }
        const QString expected = QString::fromUcs4(&codePoint, 1);
        const QByteArray utf8 = expected.toUtf8();
        if (BytesToText(utf8.toStdString()) != expected) {
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(static_cast<uint>(codePoint), 0, 16)));
        }
    }
}

} // namespace vendrik

// Creates a QCoreApplication only, so the tests need no display. The .moc file has to be included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(vendrik::TextBytesTest)
#include "TextBytesTest.moc"
