// The change history of one work request as one HTML page: every change row the writer
// left for the request (its fields, notes, relations, attachments and time records),
// grouped by editor and minute, one table row per changed field with the new value and
// the old one struck through, memo edits as excerpts with the removed text struck through
// and the inserted text underlined.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <tuple>

class TDataSet;
class TTable;
struct TChangeText;
class TRules;
class TTable;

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
    QStringList HTMLLines;
    // Qt date and time formats of the page.
    QString LongDatefmt;
    QString ShortTimeFmt;
    // Labels of Log fields: the field rules, else the label table's display labels.
    TRules* Rules = nullptr;
    TDataSet* LabelTable = nullptr;

    // Builds HTMLLines for ID (empty when the request has no change rows).
    void BuildPage();
    // The page of change texts given in order (editor, time as a day number, INI text),
    // for a request whose title is Title: the part of BuildPage after reading the rows.
    void BuildFromRows(const QList<std::tuple<QString, double, QString>>& Rows);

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
    void Header(const QString& Editor, double When);
    void FieldSection(const TChangeText& Text, const QString& Table, const QString& Editor, double When);
    void MemoExcerpt(const TChangeText& Text, const QString& Section, const QString& Alternative, const QString& Label,
                     const QString& Field, const QString& Editor, double When);
    QStringList TimeSummary(const QStringList& Lines) const;
    QString Label(const QString& Table, const QString& Field) const;
    bool Hidden(const QString& Table, const QString& Field) const;
    QString FormatWhen(double When) const;
    QString NoteReference(const QString& Prefix, const QString& NewValue, const QString& OldValue) const;
    void WriteRow(const QString& Label, const QString& NewValue, const QString& OldValue, bool Log);

    QString m_page;
    QString m_lastEditor;
    qint64 m_lastMinute = -1;
    bool m_first = true;
    bool m_rowWritten = false;
    QString m_noteLabel;
    QHash<int, int> m_noteNumbers;
    QStringList m_hidden;
    QHash<QString, TTable*> m_tables;
};

// The page's tokens are characters of the private-use area: a value holding one of them is
// written as a character reference, so values never turn into markup.
QString EncodeChangeValue(const QString& Text);
