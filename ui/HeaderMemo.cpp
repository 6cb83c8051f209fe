#include "ui/HeaderMemo.h"

#include "engine/Error.h"
#include "headers/HeaderText.h"
#include "engine/FileLayer.h"
#include "headers/StartDir.h"
#include "ui/TextBytes.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <optional>
#include <string>

namespace vendrik {

namespace {

constexpr int kWidth = 185;
constexpr int kHeight = 162;
const char* const kInitialText = "style=\"\nclass=\"\n<span\n</span\n<o:p\n</o:p";

// Characters that the editor's document turns into block breaks when it takes them in. Shown as
// their bytes, they stay inside their line and are saved back unchanged.
constexpr char16_t kBlockBreakingCharacters[] = {0x2029, 0xFDD0, 0xFDD1};

QString EditorTextFromBytes(std::string_view bytes)
{
    QString text = BytesToText(bytes);
    for (const char16_t character : kBlockBreakingCharacters) {
        if (text.contains(QChar(character))) {
            QString raw;
            for (const char byte : TextToBytes(QString(QChar(character)))) {
                raw += QChar(kRawByteBase + static_cast<unsigned char>(byte));
            }
            text.replace(QChar(character), raw);
        }
    }
    // The bytes were normalized, so a CR only comes before an LF; the editor breaks at LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString CutToMaxLength(const QString& header, int maxCharacters)
{
    int characters = 0;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (characters == maxCharacters) {
            return header.left(i);
        }
        if (header.at(i).isHighSurrogate() && i + 1 < header.size() &&
            header.at(i + 1).isLowSurrogate()) {
            ++i;
        }
        ++characters;
    }
    return header;
}

} // namespace

HeaderMemo::HeaderMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    resize(kWidth, kHeight);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setPlainText(QString::fromLatin1(kInitialText));
}

void HeaderMemo::LoadHeaderList()
{
    m_loadAttempted = true;
    m_loadFailed = true;
    document()->setModified(false);
    const std::optional<std::string> bytes = ReadWholeFile(SettingsPath(), kCapacity);
    m_loadFailed = false;
    if (!bytes) {
        QString text;
        for (const std::string& header : DefaultHeaders()) {
            text += BytesToText(header) + QLatin1Char('\n');
        }
        setPlainText(text);
        return;
    }
    setPlainText(EditorTextFromBytes(NormalizeLineBreaks(*bytes)));
}

void HeaderMemo::SaveHeaderList()
{
    if (!m_loadAttempted || (m_loadFailed && !document()->isModified())) {
        return;
    }
    // Block by block: toPlainText() would turn U+00A0 into a space and U+2028 into a line end.
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            text += QStringLiteral("\r\n");
        }
        text += block.text();
    }
    ReplaceWholeFile(SettingsPath(), TextToBytes(text));
}

HeaderList HeaderMemo::DisplayedHeaders()
{
    DeliverPendingResize();

    QStringList lines;
    QAbstractTextDocumentLayout* documentLayout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Only blocks near the visible area are laid out as they are painted; asking for the
        // bounding rectangle lays out any other block at the editor's width.
        documentLayout->blockBoundingRect(block);
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        if (layout->lineCount() == 0) {
            lines += text;
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QString shown = text.mid(line.textStart(), line.textLength());
            // A line separator ends the displayed line it sits on, like a line break.
            if (shown.endsWith(QChar::LineSeparator)) {
                shown.chop(1);
            }
            lines += shown.split(QChar::LineSeparator);
        }
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }

    HeaderList headers;
    headers.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) {
        headers.push_back(TextToBytes(CutToMaxLength(line, kMaxHeaderLength)));
    }
    return headers;
}

void HeaderMemo::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void HeaderMemo::DeliverPendingResize()
{
    // A widget that was never shown keeps its resize pending until its first show, and the
    // editor learns the width to wrap at only from that event, delivered to the editor (which
    // places the viewport) and then to its viewport.
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
            QResizeEvent event(widget->size(), QSize());
            QCoreApplication::sendEvent(widget, &event);
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
    }
}

} // namespace vendrik
