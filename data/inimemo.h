// INI text kept in a file or in a memo field of a dataset row.
#pragma once

#include "platform/core/datetime.h"
#include "platform/core/exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

class TField;

// Raised by the readers of INI text when the text contradicts itself: a count or a
// section promises more than the text holds, or a value is beyond what the program could
// have written. Reason() is the short reason ("part of it is missing"), which a window
// puts after the name of the kind of file it read.
class EDamagedIni : public Exception
{
public:
    explicit EDamagedIni(const QString& reason)
        : Exception(QStringLiteral("The text is damaged: ") + reason + QLatin1Char('.')), m_reason(reason) {}
    const QString& Reason() const { return m_reason; }

private:
    QString m_reason;
};

// The one reader and writer of INI text in the system, with two back ends chosen at
// creation:
//  - file back end (a non-empty file name): an INI file on disk. Reads parse the whole
//    file held in memory; every write is a read-modify-write of the file on disk done
//    under an exclusive lock across processes (a sidecar lock file "<file>.lck") and
//    replaces the file atomically (temporary file + rename), so several programs can
//    write one shared file and a reader never sees half a file. Another program's
//    change is seen after Refresh() (or after this object's own next write).
//  - memo back end (an empty file name): the text of MemoField in the current row of
//    its dataset, or, with TextOnly, a text held only in Lines. Writes change Lines
//    only; Save() puts the text into the field.
//
// The text format, in files and memo fields alike:
//  - lines end with CR LF in memo text (every line, the last included); reading accepts
//    CR, LF or CR LF;
//  - "[name]..." is a section header (text after the first "]" ignored); a line that
//    starts with "[" but has no "]" names no section yet still ends the one above;
//  - "key=value" splits at the first "="; nothing is trimmed;
//  - empty lines and lines starting with a space are ignored by every section listing;
//  - a value in single quotes reads without them ("'" alone reads as empty); a value
//    written in single quotes is stored in one more pair, so it reads back as written;
//  - section names compare upper-cased, keys ignoring ASCII case; the first section of a
//    name and the first line of a key win;
//  - names the format cannot hold are refused by the writes with an Exception that says
//    why: a section name with "]", a key with "=" or starting with "[" or a blank;
//  - booleans are "-1"/"0" in memo text and "1"/"0" in files; floats use ".";
//  - a text list is the key "Lines" holding the count n and keys "0".."n-1";
//  - a new section is appended after one empty line (none when the text is empty).
// A value, key or section name written with line breaks in it has each CR, LF or CR LF
// replaced by one space, so it can never start new lines (or sections) of its own.
//
// Reads return the caller's default for a missing section or key; they never fail on
// missing data. Used on the GUI thread only.
class TIniMemo
{
public:
    // FileName not empty: the file back end on that file (the file need not exist yet).
    // Empty: the memo back end; the owner then sets MemoField, or sets TextOnly and fills
    // Lines. The text is loaded at the first read.
    explicit TIniMemo(const QString& FileName = QString());
    virtual ~TIniMemo();

    TIniMemo(const TIniMemo&) = delete;
    TIniMemo& operator=(const TIniMemo&) = delete;

    // The INI file; empty for the memo back end.
    const QString& FileName() const { return m_fileName; }
    bool IsFileBackEnd() const { return !m_fileName.isEmpty(); }

    // Memo back end: Lines := the text of MemoField (after refreshing the row when its
    // dataset is a table being browsed), blank lines tidied, sections indexed.
    // Throws Exception("Memo field is not assigned.") without a field (Lines unchanged).
    // Derived classes that keep the text elsewhere override it; the reload at the first
    // read calls it. Does nothing for the file back end.
    virtual void Load();
    // Memo back end: tidies the blank lines of Lines and stores the text into MemoField.
    // Throws Exception("Memo field is not assigned.") without a field, and an Exception
    // when the field's dataset is not in edit or insert state (the text would be lost).
    // Posting the row is the caller's business. Does nothing for the file back end.
    virtual void Save();

    // File back end: the next read loads the file again, so changes written by other
    // programs are seen. Callers that poll shared keys call it before reading.
    // Memo back end: nothing.
    void Refresh();

    // File back end: gathers the writes of one file in memory and writes them at once.
    // After BeginGather the writes change Lines only (booleans still "1"/"0", as in
    // files), starting from an empty text when FromEmpty, else from the file as it is;
    // reads see the gathered text. CommitGathered puts the whole text in place in one
    // atomic replace (a temporary file in the file's folder renamed over it) and raises
    // Exception("Unable to write to <file>") when it cannot, leaving the file as it was;
    // DiscardGathered drops the text. Both end the gathering. Nothing for the memo back end.
    void BeginGather(bool FromEmpty);
    void CommitGathered();
    void DiscardGathered();
    bool Gathering() const { return m_gathering; }

    // Line number of the section's header line, or -1. Reloads first when stale.
    int FindSection(const QString& Section);

    // The value with enclosing single quotes removed; Default when section or key is
    // missing. A key present with an empty value reads as the empty text.
    QString ReadString(const QString& Section, const QString& Key, const QString& Default);
    // The value as a decimal integer; Default when missing, empty or no integer.
    int ReadInteger(const QString& Section, const QString& Key, int Default);
    // ReadInteger with Default as 1/0; true when the result is not 0 ("-1", "1", "7" are
    // true; a word such as "True" gives Default).
    bool ReadBool(const QString& Section, const QString& Key, bool Default);
    // The value converted by TextToDateOrNumber with time allowed; Default when missing;
    // 0 for a text that is neither number nor date.
    TDateTime ReadDateTime(const QString& Section, const QString& Key, TDateTime Default);
    // Text := the key's raw text (Default when missing) re-formatted by ReformatDateText
    // with the short date format, a blank and the long time format: a date-time number (as
    // WriteFloat stores it) or a date becomes that moment in the program's format; a zero
    // value or any other text stays as read.
    void ReadDateTimeText(const QString& Section, const QString& Key, QString& Text, const QString& Default);
    // The text with its decimal separator made the program's one.
    QString ReadNumberText(const QString& Section, const QString& Key, const QString& Default);
    // List := the section's key lines as their keys (quotes removed) and every other
    // non-ignored line whole, in text order. Empty for a missing section.
    void ReadSection(const QString& Section, QStringList& List);
    // List := every non-ignored line of the section unchanged.
    void ReadSectionLines(const QString& Section, QStringList& List);
    // List := the text list stored by WriteLines: "Lines" = n, then keys "0".."n-1"; a
    // missing numbered key gives an empty line. n is capped at SectionKeyCount, so a
    // damaged count never reads more entries than the section holds.
    void ReadLines(const QString& Section, QStringList& List);
    // The number of lines a section holds below its header (the lines ReadSectionLines
    // lists), 0 for a missing section. Readers of a stored count cap it with this.
    int SectionKeyCount(const QString& Section);
    // The number of section headers in the text.
    int SectionCount();
    // File back end: true when the file was cut in the middle of its last line (a copy
    // or a save that stopped half way): the text does not end with a line break and its
    // last line is no whole line of the format (neither a section header with its "]" nor
    // a "key=" line), or the file holds a NUL byte (a file whose tail the system filled
    // with zeros). A last line that is whole but has no line break, as an editor or a
    // script may leave it, is no cut. False for the memo back end and while gathering.
    bool EndsMidLine();
    // Values := every key of the section with its value, read in one pass: the key in
    // upper case (ASCII letters only, as keys compare) mapped to the value without its
    // enclosing quotes; the first line of a key wins. Readers of many keys of one
    // section look them up here instead of searching the section once per key.
    void ReadSectionValues(const QString& Section, QHash<QString, QString>& Values);
    // Erases every copy of the section and, when Values holds any, appends it anew with
    // one "key=value" line per pair in the given order, in one pass (in a file, in one
    // write). Names and values are checked and stored as the single writes store them.
    void WriteSectionValues(const QString& Section, const QList<std::pair<QString, QString>>& Values);
    // The text WriteBool stores for Value: "1"/"0" in a file, "-1"/"0" in memo text.
    QString BoolText(bool Value) const;
    // Key in the form the maps of ReadSectionValues use.
    static QString KeyOf(const QString& Key);

    // Writes. File back end: straight to the file (see the class comment), then stale.
    // Memo back end: Lines only (reloading first when stale); Save() stores them.
    // A file that cannot be written raises Exception("Unable to write to <file>").
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Key, int Value);
    // "1"/"0" in a file, "-1"/"0" in memo text.
    void WriteBool(const QString& Section, const QString& Key, bool Value);
    // FloatToStr text with "," replaced by ".".
    void WriteFloat(const QString& Section, const QString& Key, double Value);
    // The text with every "," replaced by ".".
    void WriteNumberText(const QString& Section, const QString& Key, const QString& Text);
    // Drops trailing blanks and line breaks from Text, erases the section and, when any
    // line is left, appends it anew with "Lines" = count and one key per line ("0", "1",
    // ...), in time linear in the count. In a file the whole section is replaced in one
    // write.
    void WriteLines(const QString& Section, const QString& Text);
    // Removes the section's header and its lines up to the next line starting with "[",
    // for every copy of the section the text holds. A missing section is no error.
    void EraseSection(const QString& Section);

    // Memo back end: the field whose text is read and written; not owned.
    TField* MemoField = nullptr;
    // The text, one entry per line. Callers may fill it directly (TextOnly).
    QStringList Lines;
    // Memo back end without a field: the text lives only in Lines; a reload keeps it.
    bool TextOnly = false;

protected:
    // Rebuilds the section index from Lines.
    void RebuildSectionIndex();

private:
    struct Private;

    void EnsureLoaded();
    // Reads the file into Lines; false, with Lines kept, when the file is the one they were
    // read from last.
    bool ReloadFile();
    void WriteValue(const QString& Section, const QString& Key, const QString& Value);

    bool WritesToFile() const { return IsFileBackEnd() && !m_gathering; }

    QString m_fileName;
    std::unique_ptr<Private> d;
    bool m_stale = true;
    bool m_gathering = false;
};
