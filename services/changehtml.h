// The change history of one work request as one HTML page: every change row the writer
// left for the request (its fields, notes, relations, attachments and time records),
// grouped by editor and minute, one table row per changed field with the new value and
// the old one struck through, memo edits as excerpts with the removed text struck through
// and the inserted text underlined.
#pragma once

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <tuple>

class TDataSet;
class TField;
class TTable;
struct TChangeText;
class TRules;
class TTable;

// Marks of the marked page: the column captions, a change row's label cell, its value cell
// and the end of a cell, a group header, struck and underlined text, a note reference, the
// Added, Cleared and Deleted words, a line break; the page's head, title, table and end.
enum TChangeMark {
    cmEnd = 0x1, cmBreak = 0x2, cmDeleted = 0x3, cmAdded = 0x4, cmCleared = 0x5, cmCellEnd = 0x6, cmValue = 0x7,
    cmLabel = 0x8, cmCaptions = 0x9, cmTableEnd = 0xB, cmHeaderEnd = 0xC, cmHeader = 0xE, cmTable = 0xF,
    cmTitleEnd = 0x10, cmTitle = 0x11, cmHeadEnd = 0x12, cmHead = 0x13, cmGreater = 0x14, cmLess = 0x15,
    cmStrikeEnd = 0x16, cmStrike = 0x17, cmUnderEnd = 0x18, cmUnder = 0x19, cmNoteEnd = 0x1A, cmNote = 0x1B
};
// The HTML of a mark; empty for a number that is no mark.
QString ChangeMarkHtml(int Mark);
// Text with every mark replaced by its HTML.
QString ChangeMarksToHtml(const QString& Text);

class TZorvChangeHTML : public QObject
{
public:
    explicit TZorvChangeHTML(QObject* Owner = nullptr);

    // The request and the folder (SQLite) or connection of the data database.
    QString ID;
    QString DatabaseName;
    // Filled by the build: the request's title, "New Work Request" when there is none.
    QString TitleName;
    // Without the html head and end.
    bool BodyOnly = false;
    // The page as the build wrote it before its marks became HTML: each mark is the one
    // character U+E000 + its number (ChangeMarkHtml); values never hold such characters.
    // The viewer lays the page out from it.
    QString MarkedPage;
    // The page as HTML lines, made from MarkedPage when asked for (copying the page as
    // HTML); empty when the request has no change rows.
    QString HTMLPage() const;
    QStringList HTMLLines() const;
    // Qt date and time formats of the page.
    QString LongDatefmt;
    QString ShortTimeFmt;
    // Labels of Log fields: the field rules, else the label table's display labels.
    TRules* Rules = nullptr;
    TDataSet* LabelTable = nullptr;

    // Builds the page for ID (empty when the request has no change rows).
    void BuildPage();
    // The same in steps: StartPage reads the title and the change rows of ID and starts an
    // empty page; each BuildMore adds the next rows to MarkedPage until about Blocks more
    // paragraphs (field rows and group headers) are on it, all of them with -1, and is true
    // once the page is whole. A row that fails throws, and the page keeps the rows before
    // it; EndPage then closes the page with what was built.
    void StartPage();
    bool BuildMore(int Blocks);
    void EndPage();
    bool PageDone() const { return m_pageDone; }
    // TitleName for ID alone.
    void ReadTitle();
    // The page of change texts given in order (editor, time as a day number, INI text),
    // for a request whose title is Title: the part of BuildPage after reading the rows.
    void BuildFromRows(const QList<std::tuple<QString, double, QString>>& Rows);
    // Starts a page of those rows, which BuildMore adds.
    void StartRows(QList<std::tuple<QString, double, QString>> Rows);

private:
    struct Change
    {
        QString field;
        QString oldValue;
        QString newValue;
        bool hasOld = false;
        bool hasNew = false;
        char kind = '2';
    };
    void BuildRow(const QString& Editor, double When, const QString& Info);
    void Header(const QString& Editor, double When);
    void FieldSection(const TChangeText& Text, const QString& Table, const QString& Editor, double When);
    void MemoExcerpt(const TChangeText& Text, const QString& Section, const QString& Alternative, const QString& Label,
                     const QString& Field, const QString& Editor, double When);
    QStringList TimeSummary(const QStringList& Lines) const;
    QString Label(const QString& Table, const QString& Field) const;
    QString FieldLabel(const QString& Table, const QString& Field) const;
    bool FlagField(const TField* Field);
    bool Hidden(const QString& Table, const QString& Field) const;
    QString FormatWhen(double When) const;
    QString NoteReference(const QString& Prefix, const QString& NewValue, const QString& OldValue) const;
    void WriteRow(const QString& Label, const QString& NewValue, const QString& OldValue, bool Log);

    // The rows of the page being built and the next one to add.
    QList<std::tuple<QString, double, QString>> m_rows;
    qsizetype m_nextRow = 0;
    bool m_pageDone = true;
    // The rows added by the current BuildMore, and the paragraphs they make.
    QString m_page;
    int m_blocks = 0;
    QString m_lastEditor;
    qint64 m_lastMinute = -1;
    bool m_first = true;
    bool m_rowWritten = false;
    QString m_noteLabel;
    QHash<int, int> m_noteNumbers;
    QStringList m_hidden;
    // The hidden fields as "table.field" in the schema's current form, made once a build.
    mutable QSet<QString> m_hiddenKeys;
    // Per page: the label of each field and whether a field is a flag (thousands of
    // changes name the same few fields).
    mutable QHash<QString, QString> m_labels;
    QHash<const TField*, bool> m_flagFields;
    // The desktop's formats, taken once a build.
    QLocale m_locale;
    QHash<QString, TTable*> m_tables;
};

// The page's tokens are characters of the private-use area: a value holding one of them is
// written as a character reference, so values never turn into markup.
QString EncodeChangeValue(const QString& Text);
