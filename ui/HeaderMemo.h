#pragma once

#include "engine/search/HeaderList.h"
#include "headers/HeaderListFile.h"

#include <QPlainTextEdit>

#include <cstddef>

namespace vendrik {

// The editor of the garbage-header list (`Memo1` of the main window): 185 x 162 pixels, word
// wrap at its width (long words are broken anywhere), a vertical scroll bar when the list does
// not fit (the recommended list has 14 entries, the editor shows 12), no horizontal one, Tab
// moves the focus on. Before the first load it holds six lines: style=", class=", <span, </span,
// <o:p, </o:p. The settings file is the start directory's "Vendrik.ini" (CaptureStartDir() must
// have run); when it is loaded and saved, and what is kept after a failed load, is the
// HeaderListFile's business: this editor gives it the text as bytes and says whether the user
// edited it.
//
// The text never grows past what a load takes back: typing and input-method text stop at
// kCapacity bytes as saved; a paste or drop that does not fit takes the whole lines that fit
// from its start, or nothing, so that no part of a line becomes a header. A tool tip tells the
// user why, and how many lines of a paste were left out.
//
// The context menu holds the editor's usual items and one more, which replaces the text with
// the recommended list (see UseRecommendedList()).
class HeaderMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    // The most bytes the settings file may hold, as saved (line breaks as CR LF): 64 KiB.
    static constexpr std::size_t kCapacity = HeaderListFile::kCapacity;
    // The longest header read out of one displayed line, in characters; the rest is cut.
    static constexpr int kMaxHeaderLength = 4096;

    // An editor named "Memo1" holding the six initial lines.
    explicit HeaderMemo(QWidget* parent = nullptr);

    // Replaces the whole text with the settings file's bytes up to their first NUL, each line
    // end (CR LF, lone CR, lone LF) becoming a line break. Without a settings file (or with a
    // folder of that name) the text becomes the twelve default headers, each followed by a line
    // break. Bytes that are not UTF-8 are shown as private-use characters and saved back as they
    // were. Throws Error("Cannot open file <path>: <reason>") when the file cannot be read and
    // Error("Text exceeds memo capacity") when it would save as more than kCapacity bytes, in the
    // window's language (ErrorText()), each followed by a sentence saying that the file is kept
    // and where a changed list puts it; the text is then left as it was, and LoadProblem() says
    // so until a load or save succeeds.
    void LoadHeaderList();

    // Writes the whole text to the settings file, changed or not: line breaks as CR LF, nothing
    // where a line merely wraps, no line end added after the last line. Does nothing before the
    // first LoadHeaderList(), nor after a failed load (or one cut at a NUL) while the text is
    // unedited since; after such a load, the old file's bytes are first copied to BackupPath().
    // A file that another program changed since the load is left alone while the text is
    // unedited; with the text edited, nothing is written and ChangedMeanwhile tells the caller
    // to ask the user, then to call again with `replaceChanged`, which copies the file to
    // BackupPath() and replaces it (see HeaderListFile::Save()). Throws
    // Error("Cannot create file <path>") or Error("Stream write error: <reason>") as ReplaceWholeFile() does, for the
    // backup or the settings file, the old file then being left whole; Error("Cannot open file
    // <path>") when the file to keep cannot be read; Error("Text exceeds memo capacity"), writing
    // nothing, when the text would save as more than kCapacity bytes.
    HeaderListFile::SaveOutcome SaveHeaderList(bool replaceChanged = false);

    // After a load that failed, until a load succeeds or a save writes the file: one short
    // sentence naming the settings file (by its name), why it was not loaded (the system's
    // reason, or that it is too large), and which list the editor shows instead: the built-in
    // one while it holds the initial lines, else the one it showed before.
    // Empty otherwise.
    QString LoadProblem() const;

    // Where SaveHeaderList() keeps a settings file that could not be loaded: "Vendrik.ini.bak"
    // beside it.
    static std::string BackupPath();

    // The number of bytes SaveHeaderList() would write now.
    std::size_t SavedSize() const;

    // The header list as displayed: one entry per displayed line, in order, so a header that
    // wraps gives two or more entries; a line separator (U+2028) also starts a new entry. Spaces
    // are kept, an empty line elsewhere is an empty header, the last line is dropped when empty,
    // and an empty editor gives no entries. Each entry is cut to kMaxHeaderLength characters and
    // given as its bytes. The lines are laid out at the width they are shown at, narrowed by the
    // scroll bar when the list needs it; an editor that was never shown is laid out at its own
    // size, as it would show.
    HeaderList DisplayedHeaders();

    // Replaces the whole text with the recommended header list, each header followed by a line
    // break, as one edit: one undo brings the old text back.
    void UseRecommendedList();
    // The same with the twelve default headers, the list a first start shows.
    void UseClassicList();
    // The editor's text holding `headers`, each followed by a line break.
    static QString ListText(const HeaderList& headers);

protected:
    // The frame is drawn as the style draws a line edit's, like those of the fields beside the
    // editor, and like theirs it shows when the editor has the focus.
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Shift+Enter makes a line break like Enter, not a line separator inside the line. A key
    // whose text does not fit under kCapacity is refused.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // Pasted and dropped text that does not fit under kCapacity is cut to its whole lines that
    // fit.
    void insertFromMimeData(const QMimeData* source) override;
    // The standard menu, then an item named "UseRecommendedList" for UseRecommendedList().
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString SavedText() const;
    // How many bytes, as saved, input may put in place of the selection.
    std::size_t RoomForInput() const;
    // Shows near the cursor why input was refused; `leftOutLines` of a paste were left out.
    void ExplainRefusedInput(int leftOutLines = 0);
    void ReplaceWithList(const HeaderList& headers);
    void DeliverPendingResize();
    // Shows or hides the vertical scroll bar of an editor that is not shown as showing it would.
    void PlaceScrollBarAsShown();

    HeaderListFile m_file;
    QString m_loadProblem; // see LoadProblem(), while m_file.LoadFailed()
};

} // namespace vendrik
