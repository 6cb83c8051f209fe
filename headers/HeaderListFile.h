#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vendrik {

// When the header list is read from and written to its file ("Vendrik.ini" in the start
// directory), and what is kept when that file cannot be loaded. The list goes in and out as the
// file's bytes, line breaks as CR LF; the editor that shows it converts them to its text.
//
// A close that comes before the first load must not overwrite the file with a list the editor
// was never given, so Save() does nothing until Load() has been called once. Nor may a save after
// a failed load (a file locked for a moment, too large a file) lose the user's list, which the
// editor never showed: Save() then writes only an edited list, and first copies the old file to
// BackupPath() beside it. The same holds for a file with a NUL byte, of which the editor shows
// only what comes before it. Nor may a save lose what another program wrote to the file while
// the list was shown: an unedited list then leaves the file alone, and an edited one is written
// only when the caller says so, after asking the user.
class HeaderListFile {
public:
    // The most bytes the file may hold, as saved: 64 KiB, thousands of headers. Laying out a
    // line without break opportunities takes time that grows with the square of its length (some
    // 2.5 s for 64 KiB), so a larger file made of one unbroken word could freeze the window when
    // it is shown and at every keystroke.
    static constexpr std::size_t kCapacity = std::size_t{64} * 1024;

    // The settings file, SettingsPath() as it is at each load and save (CaptureStartDir() must
    // have run by the first of them).
    HeaderListFile() = default;
    // The file at `path`.
    explicit HeaderListFile(std::string path);

    // The file's bytes up to their first NUL, each line end (CR LF, lone CR, lone LF) made a
    // CR LF. Without a file (or with a folder of that name) the twelve default headers, each
    // followed by CR LF. Throws Error(CannotOpen, Path(), reason) when the file cannot be read and
    // Error(TooLarge, Path()) when it holds more than kCapacity bytes once its line ends are CR
    // LF; LoadFailed() is then true until a save succeeds.
    std::string Load();

    enum class SaveOutcome {
        Saved,
        LeftAlone,        // nothing to save over: before the first load, or a file kept
        ChangedMeanwhile, // another program changed the file since the load, and `edited`:
                          // nothing written; ask the user, then Save() with `replaceChanged`
    };

    // Writes `bytes` as the whole file. Does nothing before the first Load(), nor after a failed
    // load or one cut at a NUL unless `edited` (the list was changed since that load), nor when
    // another program changed the file since the load: unedited, the file is left alone; edited,
    // it is replaced only with `replaceChanged`. Before a file the editor did not show whole is
    // replaced (after a failed load, one cut at a NUL, one changed since), its bytes are copied
    // to BackupPath(), and without that copy nothing is written.
    // Throws Error(TooLarge, Path()), writing nothing, when `bytes` is longer than kCapacity;
    // Error(CannotOpen, Path()) when the file there cannot be read; Error(CannotCreate, ...) or
    // Error(WriteFailed, ...) as ReplaceWholeFile() does, for the backup or the file, the old file
    // then left whole. A failed save may be tried again.
    SaveOutcome Save(std::string_view bytes, bool edited, bool replaceChanged = false);

    // The file read and written.
    std::string Path() const;
    // Where Save() keeps a file that could not be loaded: Path() + ".bak".
    std::string BackupPath() const;
    // True from a failed Load() until the next successful Save() or Load().
    bool LoadFailed() const { return m_loadFailed; }

    // The twelve default headers, each followed by CR LF: what Load() gives without a file.
    static std::string DefaultsText();

private:
    std::optional<std::string> m_path; // none: the settings file
    bool m_loadAttempted = false;
    bool m_loadFailed = false;
    bool m_loadedInPart = false;             // the file held a NUL: shown up to it alone
    std::optional<std::string> m_fileAsKnown; // its bytes at the last load or save; none: no file
};

} // namespace vendrik
