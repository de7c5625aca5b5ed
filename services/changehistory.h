// The change-history writer: one row in the change table for every save of a work request
// and every post or delete of one of its relation or time rows.
//
// The row's change text is INI text that the change-history view reads back:
//   [Log.Edits]                 one line per changed field, in field order:
//   Status_.1=Open              the old value (left out when it was empty)
//   Status_.2=Closed            the new value (left out when the field is now empty)
//   Person_=USER1               a key field that did not change: its value
//   [Log.Description_]          per changed memo field, an excerpt of the change:
//   Inf=0,0,16,3,4,2,,          start flag, end flag, lengths of the text before, of the
//   quick brown fox old new...  removed and of the inserted part, excerpt line count, and
//                               the two pass-through texts; then the excerpt lines.
// Values are the value texts of GetFieldValueText; dates are day numbers written with "."
// whatever the desktop's decimal separator, so every desktop reads them back alike.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TDataSet;
class TField;
class TTable;
class TZorvUniqueID;

class TZorvChangeHistory : public QObject
{
public:
    // Creates the key-field list (Person_, Start_Time_, End_Time_, Comment_id_) and the
    // owned ID generator.
    explicit TZorvChangeHistory(QObject* Owner = nullptr);
    ~TZorvChangeHistory() override;

    // The change table; not owned. Callers point the ID generator at it (SetChangeTable
    // does both).
    TTable* TabChange = nullptr;
    // The user written into each row; callers set it before each write.
    QString LoginId;
    // name=True lines: fields listed with their value even when unchanged. Looked up
    // ignoring letter case.
    QStringList KeyFields;

    // Sets TabChange and points the ID generator at it with the key field _Change_ID.
    void SetChangeTable(TTable* Table);
    TZorvUniqueID* IDGenerator() const { return m_uniqueID; }
    // True after the last write posted its row; false after it was cancelled or failed.
    bool Posted() const { return m_posted; }

    // Opens TabChange when it is closed. Raises Exception when no change table is set.
    void OpenChangeTable();

    // The value text of a field as the writer compares it: numbers (smallint, integer,
    // word, float) empty when null and "0" for zero, else the field's text; booleans
    // "1"/"0"; dates and times empty for 0, else the day number with "." as decimal
    // separator; anything else the field's text.
    static QString GetFieldValueText(const TField* Field);

    // Writes one change row for request ID: the lines of every field of DataSet whose
    // value text differs from its entry in OrigValues (name=value lines; null: none), key
    // lines, and memo excerpts (see the file comment). Deleted: the record is gone, so
    // only old values are listed. TextA and TextB pass through into the "Inf=" lines.
    // Caption names the sections ("Log", "LogRel", "LogTime"). A save that changed
    // nothing the writer records (no line at all) leaves no row: an empty row would only
    // stand in the history as a change without information; Posted() is then false.
    // When building the lines or posting fails, the new row is cancelled (a transaction
    // this call started is rolled back), Posted() is false and the error propagates; the
    // change table is closed in every case.
    void WriteChangedRecord(int ID, const QStringList* OrigValues, bool Deleted,
                            const QString& TextA, const QString& TextB,
                            const QString& Caption, TDataSet* DataSet);

    // The lines of a change text without writing them (what WriteChangedRecord stores).
    QStringList BuildChangeLines(const QStringList* OrigValues, bool Deleted,
                                 const QString& TextA, const QString& TextB,
                                 const QString& Caption, TDataSet* DataSet) const;

private:
    bool IsKeyField(const QString& FieldName) const;

    TZorvUniqueID* m_uniqueID = nullptr;
    bool m_posted = false;
};

// The excerpt section lines of a changed memo: the "Inf=" line, then the excerpt of
// NewText around the change (a few words before and after, the removed text directly
// followed by the inserted text). TextA and TextB are the pass-through texts.
QStringList BuildMemoExcerpt(const QString& NewText, const QString& OldText,
                             const QString& TextA, const QString& TextB);
