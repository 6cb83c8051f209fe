#include "ui/HeaderMemo.h"

#include "engine/base/Error.h"
#include "headers/HeaderText.h"
#include "ui/ErrorBox.h"
#include "ui/ErrorText.h"
#include "ui/TextBytes.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <string>

namespace vendrik {

namespace {

constexpr int kWidth = 185;
constexpr int kHeight = 162;
const char* const kInitialText = "style=\"\nclass=\"\n<span\n</span\n<o:p\n</o:p";

// Characters that the editor's document turns into block breaks when it takes them in. Shown as
// their bytes, they stay inside their line and are saved back unchanged.
constexpr char16_t kBlockBreakingCharacters[] = {0x2029, 0xFDD0, 0xFDD1};

bool BreaksLine(QChar character)
{
    if (character == QLatin1Char('\n') || character == QLatin1Char('\r')) {
        return true;
    }
    for (const char16_t breaking : kBlockBreakingCharacters) {
        if (character == QChar(breaking)) {
            return true;
        }
    }
    return false;
}

// The bytes that `text`, typed, pasted or selected in the editor, makes of the saved list: each
// line break it makes (CR LF, CR, LF and the block-breaking characters) is saved as CR LF.
std::size_t SavedLength(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::size_t breaks = 0;
    for (QChar& character : text) {
        if (BreaksLine(character)) {
            character = QLatin1Char('\n');
            ++breaks;
        }
    }
    return TextToBytes(text).size() + breaks;
}

// The longest start of `text` that makes at most `room` bytes of the saved list. Neither a
// surrogate pair nor a CR LF is split.
QString CutToRoom(const QString& text, std::size_t room)
{
    QString fitting;
    std::size_t used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar here = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        const bool pair = (here.isHighSurrogate() && next.isLowSurrogate()) ||
                          (here == QLatin1Char('\r') && next == QLatin1Char('\n'));
        const QString piece = text.mid(i, pair ? 2 : 1);
        const std::size_t length = SavedLength(piece);
        if (used + length > room) {
            break;
        }
        fitting += piece;
        used += length;
        i += piece.size();
    }
    return fitting;
}

// Where a paste is cut: after a line break, or after a line separator, which starts a new
// header as well.
bool EndsPastedLine(QChar character)
{
    return BreaksLine(character) || character == QChar::LineSeparator;
}

struct PasteCut {
    QString taken;    // the whole lines that fit
    int leftOut = 0;  // the lines of the paste not taken
};

// The longest run of whole lines from the start of `text` that makes at most `room` bytes of the
// saved list; a line is whole with its line break. A cut inside a line would make a header of
// part of it, and a stray "<" there would then take whole tags out of every line cleaned.
PasteCut WholeLinesToRoom(const QString& text, std::size_t room)
{
    PasteCut cut;
    std::size_t used = 0;
    bool full = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!EndsPastedLine(text.at(i))) {
            continue;
        }
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        const QString line = text.mid(start, i + 1 - start);
        start = i + 1;
        const std::size_t length = SavedLength(line);
        if (full || used + length > room) {
            full = true;
            ++cut.leftOut;
            continue;
        }
        cut.taken += line;
        used += length;
    }
    if (start < text.size()) {
        // The last line, without a line break, is whole only when the whole paste is taken,
        // which the caller has found it is not.
        ++cut.leftOut;
    }
    return cut;
}

// The text a key press would put into the editor: a line break for Enter, the key's text for
// a printable key without Ctrl (Ctrl with Alt is AltGr, which types), else nothing.
QString TypedText(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        return QStringLiteral("\n");
    }
    const QString text = event.text();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
    if (text.isEmpty() || control || text.at(0).category() == QChar::Other_Control) {
        return QString();
    }
    return text;
}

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
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setPlainText(QString::fromLatin1(kInitialText));
}

void HeaderMemo::LoadHeaderList()
{
    document()->setModified(false);
    std::string bytes;
    try {
        bytes = m_file.Load();
    } catch (const Error& error) {
        const QString file = QFileInfo(BytesToText(m_file.Path())).fileName();
        const QString why = error.GetKind() == Error::Kind::TooLarge
                                ? tr("it holds more than %1 KiB").arg(kCapacity / 1024)
                                : error.Reason().empty() ? ErrorText(error)
                                                         : BytesToText(error.Reason());
        // The text stays as it was: at the first load, the initial lines.
        m_loadProblem = toPlainText() == QLatin1String(kInitialText)
                            ? tr("%1 not loaded, built-in list shown (%2)").arg(file, why)
                            : tr("%1 not loaded, list from before shown (%2)").arg(file, why);
        const QString kept = tr("The file is left as it was. If you change the list, the file "
                                "is copied to %1 before the new list is saved.")
                                 .arg(BytesToText(m_file.BackupPath()));
        throw Error(TextToBytes(ErrorSentence(ErrorText(error)) + QLatin1Char(' ') + kept));
    }
    m_loadProblem.clear();
    setPlainText(EditorTextFromBytes(bytes));
}

QString HeaderMemo::LoadProblem() const
{
    return m_file.LoadFailed() ? m_loadProblem : QString();
}

HeaderListFile::SaveOutcome HeaderMemo::SaveHeaderList(bool replaceChanged)
{
    return m_file.Save(TextToBytes(SavedText()), document()->isModified(), replaceChanged);
}

void HeaderMemo::UseRecommendedList()
{
    ReplaceWithList(RecommendedHeaders());
}

void HeaderMemo::UseClassicList()
{
    ReplaceWithList(DefaultHeaders());
}

QString HeaderMemo::ListText(const HeaderList& headers)
{
    QString text;
    for (const std::string& header : headers) {
        text += BytesToText(header) + QLatin1Char('\n');
    }
    return text;
}

void HeaderMemo::ReplaceWithList(const HeaderList& headers)
{
    const QString text = ListText(headers);
    // Through a cursor, not setPlainText(), which would forget what undo could bring back.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    // The list is shown from its top, where the block entries of the recommended list stand.
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
}

void HeaderMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    QAction* recommended = menu->addAction(tr("Replace with the recommended list"));
    recommended->setObjectName(QStringLiteral("UseRecommendedList"));
    connect(recommended, &QAction::triggered, this, &HeaderMemo::UseRecommendedList);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

std::string HeaderMemo::BackupPath()
{
    return HeaderListFile().BackupPath();
}

std::size_t HeaderMemo::SavedSize() const
{
    return TextToBytes(SavedText()).size();
}

QString HeaderMemo::SavedText() const
{
    // Block by block: toPlainText() would turn U+00A0 into a space and U+2028 into a line end.
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            text += QStringLiteral("\r\n");
        }
        text += block.text();
    }
    return text;
}

std::size_t HeaderMemo::RoomForInput() const
{
    const std::size_t size = SavedSize();
    const std::size_t replaced = std::min(size, SavedLength(textCursor().selectedText()));
    const std::size_t kept = size - replaced;
    return kept >= kCapacity ? 0 : kCapacity - kept;
}

void HeaderMemo::ExplainRefusedInput(int leftOutLines)
{
    QString text;
    if (leftOutLines == 0) {
        text = tr("The header list is full: it holds at most %1 KiB, so that it can always be "
                  "loaded again.");
    } else if (leftOutLines == 1) {
        text = tr("The header list is full: it holds at most %1 KiB, so that it can always be "
                  "loaded again. One line of the paste was left out.");
    } else {
        text = tr("The header list is full: it holds at most %1 KiB, so that it can always be "
                  "loaded again. %n lines of the paste were left out.",
                  nullptr, leftOutLines);
    }
    const QPoint place = viewport()->mapToGlobal(cursorRect().bottomLeft());
    QToolTip::showText(place, text.arg(kCapacity / 1024), this);
}

HeaderList HeaderMemo::DisplayedHeaders()
{
    DeliverPendingResize();
    if (!isVisible()) {
        PlaceScrollBarAsShown();
    }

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

bool HeaderMemo::event(QEvent* event)
{
    if (event->type() != QEvent::Paint) {
        return QPlainTextEdit::event(event);
    }
    // The viewport paints the text; this paint is the frame around it.
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_FrameLineEdit, &option, &painter, this);
    return true;
}

void HeaderMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    update();
}

void HeaderMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    update();
}

void HeaderMemo::keyPressEvent(QKeyEvent* event)
{
    const QString typed = TypedText(*event);
    if (!typed.isEmpty() && SavedLength(typed) > RoomForInput()) {
        ExplainRefusedInput();
        event->accept();
        return;
    }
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

void HeaderMemo::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    const std::size_t room = RoomForInput();
    if (SavedLength(commit) <= room) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent fitting(event->preeditString(), event->attributes());
    fitting.setCommitString(CutToRoom(commit, room), event->replacementStart(),
                            event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&fitting);
    ExplainRefusedInput();
}

void HeaderMemo::insertFromMimeData(const QMimeData* source)
{
    // The editor takes plain text only, so the text is all that a paste or drop inserts.
    const QString text = source->text();
    const std::size_t room = RoomForInput();
    if (SavedLength(text) <= room) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const PasteCut cut = WholeLinesToRoom(text, room);
    if (!cut.taken.isEmpty()) {
        QMimeData fitting;
        fitting.setText(cut.taken);
        QPlainTextEdit::insertFromMimeData(&fitting);
    }
    ExplainRefusedInput(cut.leftOut);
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

void HeaderMemo::PlaceScrollBarAsShown()
{
    // An editor that is not shown sets its scroll bar by the number of lines alone (any second
    // line shows it), since it does not measure their height; a shown editor shows the bar only
    // when the lines do not fit, and then lays them out again at the narrower width. Here the
    // lines are measured without the bar, and the bar is placed as a show would place it. The
    // editor's own range comes back with its next change; every call places the bar again.
    QScrollBar* bar = verticalScrollBar();
    const auto placeBar = [this, bar](int maximum) {
        bar->setRange(0, maximum);
        // The scroll area places the bar and the viewport when it is resized.
        QResizeEvent event(size(), size());
        QCoreApplication::sendEvent(this, &event);
        DeliverPendingResize();
    };
    placeBar(0);
    QAbstractTextDocumentLayout* documentLayout = document()->documentLayout();
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        height += documentLayout->blockBoundingRect(block).height();
    }
    // The height a shown editor compares the lines with.
    const qreal visible = viewport()->height() - document()->documentMargin() - 1;
    if (height > visible) {
        placeBar(1);
    }
}

} // namespace vendrik
