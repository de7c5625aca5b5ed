/*
 * Records what a save or delete did to a record as one row of INI-like text in the change table.
 * WriteChangedRecord inserts the row and asks BuildChangeLines for the text, which compares the
 * caller's original name=value texts with the current value text of each field; changed memos go
 * on to BuildMemoExcerpt, which cuts out the words around the change. No lines means no row.
 * SetChangeTable and LoginId have to be set before a write, and DataSet has to stand on the record
 * concerned while its fields are read.
 */
#include "services/changehistory.h"

#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/table.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// For these types BuildChangeLines takes 0 and empty as the same value. Float and currency are not
// among them, so there a step from empty to 0 is recorded as a change.
bool IsZeroEmptyKind(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftBCD;
}

// Types whose value goes on a single line. A type that is neither here nor in IsMemoKind is
// skipped in both passes and so leaves no trace in the change text.
bool IsFirstPassKind(TFieldType type)
{
    switch (type) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean:
    case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime:
        return true;
    default:
        return false;
    }
}

bool IsMemoKind(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob;
}

bool IsDateKind(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

QString TrimRight(const QString& text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return end == text.size() ? text : text.left(end);
}

// The value of the name=value line for Name (ignoring case), empty when there is none.
QString ValueOf(const QStringList* lines, const QString& name)
{
    if (!lines)
        return QString();
    const int n = name.size();
    for (const QString& line : *lines) {
        // The length test comes first because at(n) needs a character there. Asking for the =
        // right after the name keeps Status from matching a line for Status_. The first matching
        // line wins.
        if (line.size() > n && line.at(n) == QLatin1Char('=')
            && QStringView(line).left(n).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(n + 1);
    }
    return QString();
}

// Original values of detail tables are recorded with the desktop's decimal separator;
// the stored text always has ".", so compare and store a date in that one form.
QString PointDateText(const QString& text)
{
    // A text with a point is already in the stored form, and parsing it under a comma setting
    // could fail. With a comma as separator 45000,5 becomes 45000.5; a text that is no number is
    // returned unchanged.
    if (text.isEmpty() || text.contains(QLatin1Char('.')))
        return text;
    double value = 0;
    if (!TryStrToFloat(text, value))
        return text;
    return FloatToStrPoint(value);
}

// Number of lines of a text as a string list counts them: CR LF, LF or CR end a line,
// and a break at the very end starts no further line.
int LineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int count = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            ++count;
            // CR LF is one break, so its LF is stepped over and not counted again.
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            ++count;
        }
    }
    const QChar last = text.at(n - 1);
    if (last != QLatin1Char('\r') && last != QLatin1Char('\n'))
        ++count;
    return count;
}

QStringList SplitLines(const QString& text)
{
    if (text.isEmpty())
        return QStringList();
    // CR LF has to be the first alternative: with \r before it the pair would split twice and give
    // an extra empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // A closing break leaves an empty last part. Dropping it keeps the number of lines equal to
    // LineCount, whose result tells the reader how many excerpt lines to take.
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        lines.removeLast();
    return lines;
}

// The words before the change: scans T backwards from 1-based position p-1 until the
// Wanted-th blank. Returns the text after the stop up to position p.
QString WordsBefore(const QString& T, int p, int Wanted, int& Count, int& StartFlag)
{
    // Position p, the last shared character, is not tested, so a blank right before the change
    // does not count. In "the quick brown fox new" with p = 20, blanks are met at 16, 10 and 4;
    // with Wanted = 3 the scan stops at 4 and returns the 16 characters "quick brown fox ". Count
    // is then 4: three blanks plus one for the non-empty text.
    int i = p - 1;
    int blanks = 0;
    while (i >= 1) {
        if (T.at(i - 1) == QLatin1Char(' ')) {
            ++blanks;
            if (blanks >= Wanted)
                break;
        }
        --i;
    }
    StartFlag = i < 1 ? 1 : 0;
    // A change at the very start has p = 0, which makes i -1; mid needs 0 here and gives an empty
    // text.
    if (i < 0)
        i = 0;
    const QString before = T.mid(i, p - i);
    Count = blanks + (before.isEmpty() ? 0 : 1);
    return before;
}

// The words after the change: from the first character of the shared suffix (1-based
// Start, not tested itself) forwards until the Wanted-th blank or the end.
QString WordsAfter(const QString& T, int Start, int Wanted, int& Count, int& EndFlag)
{
    const int n = T.size();
    // For the suffix " dog runs far" and Wanted = 2 the leading blank is skipped, the ones after
    // dog and runs are counted, and the result is " dog runs" without the blank that stopped the
    // scan. With no shared suffix Start is n + 1, so the loop does not run and the text is empty.
    int i = Start + 1;
    int blanks = 0;
    while (i <= n && blanks < Wanted) {
        if (T.at(i - 1) == QLatin1Char(' ')) {
            ++blanks;
            if (blanks >= Wanted)
                break;
        }
        ++i;
    }
    if (i > n) {
        EndFlag = 1;
        const QString after = Start <= n ? T.mid(Start - 1) : QString();
        Count = blanks + (after.isEmpty() ? 0 : 1);
        return after;
    }
    EndFlag = 0;
    Count = blanks;
    return T.mid(Start - 1, i - Start);
}

} // namespace

QStringList BuildMemoExcerpt(const QString& NewText, const QString& OldText, const QString& TextA,
                             const QString& TextB)
{
    const QString& N = NewText;
    const QString& O = OldText;
    const int shorter = std::min(N.size(), O.size());
    int p = 0;
    while (p < shorter && N.at(p) == O.at(p))
        ++p;
    int s = 0;
    // The suffix may use only what the prefix left of the shorter text. From aa to aaa the prefix
    // takes 2, so s stays 0 and the inserted part is a; without the limit s would reach 2 and the
    // removed length would be negative.
    while (s < shorter - p && N.at(N.size() - 1 - s) == O.at(O.size() - 1 - s))
        ++s;
    const QString removed = O.mid(p, O.size() - p - s);
    const QString inserted = N.mid(p, N.size() - p - s);
    // The words around the change are the same in both texts, so either could supply them; the old
    // text is needed only when the new one is empty.
    const QString& T = N.isEmpty() ? O : N;

    int beforeCount = 0, startFlag = 0, afterCount = 0, endFlag = 0;
    QString before = WordsBefore(T, p, 3, beforeCount, startFlag);
    // The two sides share a budget of 6. What the first side did not use goes to the text after
    // the change, and if that runs out too, the text before is taken again with the rest: a change
    // at the very end gets up to 6 before it.
    const QString after = WordsAfter(T, T.size() - s + 1, 6 - beforeCount, afterCount, endFlag);
    if (beforeCount + afterCount < 6)
        before = WordsBefore(T, p, 6 - afterCount, beforeCount, startFlag);

    const QString excerpt = before + removed + inserted + after;
    const QString lineCount = QString::number(LineCount(excerpt));
    QString info;
    // The old text was empty. The lengths are left blank, and the page builder reads blanks as its
    // defaults, which marks the whole text as new.
    if (removed.isEmpty() && inserted.size() == N.size())
        info = QStringLiteral("Inf=-1,-1,,,,") + lineCount;
    else
        info = QStringLiteral("Inf=%1,%2,%3,%4,%5,%6")
                   .arg(startFlag)
                   .arg(endFlag)
                   .arg(before.size())
                   .arg(removed.size())
                   .arg(inserted.size())
                   .arg(lineCount);
    // TextB comes before TextA: the reader takes the seventh value as the note's ID and the eighth
    // as its number.
    info += QLatin1Char(',') + TextB + QLatin1Char(',') + TextA;
    QStringList lines{info};
    lines += SplitLines(excerpt);
    return lines;
}

TZorvChangeHistory::TZorvChangeHistory(QObject* Owner) : QObject(Owner)
{
    for (const char* name : {"Person_", "Start_Time_", "End_Time_", "Comment_id_"})
        KeyFields << QString::fromLatin1(name) + QStringLiteral("=True");
    m_uniqueID = new TZorvUniqueID(this);
}

TZorvChangeHistory::~TZorvChangeHistory() = default;

void TZorvChangeHistory::SetChangeTable(TTable* Table)
{
    TabChange = Table;
    m_uniqueID->SetDataset(Table);
    m_uniqueID->IDFieldName = fn_Change_ID;
    m_uniqueID->IndexFieldNames = fn_Change_ID;
}

void TZorvChangeHistory::OpenChangeTable()
{
    if (!TabChange)
        throw Exception(QStringLiteral("No change table is set for the change history"));
    if (!TabChange->Active())
        TabChange->Open();
}

QString TZorvChangeHistory::GetFieldValueText(const TField* Field)
{
    const TFieldType type = Field->DataType();
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat:
        if (Field->IsNull())
            return QString();
        if (Field->AsFloat() == 0)
            return QStringLiteral("0");
        return Field->AsString();
    case ftBoolean:
        return Field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    case ftDate: case ftTime: case ftDateTime: {
        const double value = Field->AsDateTime();
        return value == 0 ? QString() : FloatToStrPoint(value);
    }
    default:
        return Field->AsString();
    }
}

bool TZorvChangeHistory::IsKeyField(const QString& FieldName) const
{
    return ValueOf(&KeyFields, FieldName).compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

QStringList TZorvChangeHistory::BuildChangeLines(const QStringList* OrigValues, bool Deleted,
                                                 const QString& TextA, const QString& TextB,
                                                 const QString& Caption, TDataSet* DataSet) const
{
    QStringList lines;
    QStringList memoLines;
    const QString header = QLatin1Char('[') + Caption + QStringLiteral(".Edits]");
    // The header is added with the first line under it, so a result without lines stays empty, and
    // that is the sign for WriteChangedRecord to write no row. An unchanged key field is enough to
    // bring in the header.
    auto addHeader = [&] {
        if (lines.isEmpty())
            lines << header;
    };

    const int count = DataSet->FieldCount();
    for (int pass = 1; pass <= 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            TField* field = DataSet->Fields(i);
            if (field->Calculated())
                continue;
            const TFieldType type = field->DataType();
            if (pass == 1 ? !IsFirstPassKind(type) : !IsMemoKind(type))
                continue;
            const QString name = field->FieldName();
            QString oldText = TrimRight(ValueOf(OrigValues, name));
            QString newText = Deleted ? QString() : TrimRight(GetFieldValueText(field));
            if (IsDateKind(type))
                oldText = PointDateText(oldText);
            if (IsZeroEmptyKind(type)) {
                if (oldText.trimmed() == QLatin1String("0"))
                    oldText.clear();
                if (newText.trimmed() == QLatin1String("0"))
                    newText.clear();
            }
            const bool changed = oldText != newText;
            if (pass == 2) {
                if (changed) {
                    memoLines << QLatin1Char('[') + Caption + QLatin1Char('.') + name + QLatin1Char(']');
                    memoLines += BuildMemoExcerpt(newText, oldText, TextA, TextB);
                }
                continue;
            }
            // The stamp fields change on every save; listing them would say nothing. Names
            // compare ignoring case, as the database compares them (a server may report
            // them in lower case).
            const bool stamp = name.compare(fn_UPDATED, Qt::CaseInsensitive) == 0
                               || name.compare(fn_UPDATED_BY, Qt::CaseInsensitive) == 0;
            // A whole number going from 5 to 0 has its new text cleared above, but the field's own
            // text is not empty, so a .2 line with nothing after the = is written. A field that
            // became null gets no .2 line; the two cases stay apart.
            if (changed && !stamp) {
                addHeader();
                if (!oldText.isEmpty())
                    lines << name + QStringLiteral(".1=") + oldText;
                // A deleted record is gone: only its old values are listed.
                if (!Deleted && !field->AsString().isEmpty())
                    lines << name + QStringLiteral(".2=") + newText;
            } else if (IsKeyField(name)) {
                addHeader();
                lines << name + QLatin1Char('=') + oldText;
            }
        }
    }
    return lines + memoLines;
}

void TZorvChangeHistory::WriteChangedRecord(int ID, const QStringList* OrigValues, bool Deleted,
                                            const QString& TextA, const QString& TextB,
                                            const QString& Caption, TDataSet* DataSet)
{
    const QString category = QStringLiteral("WriteChangedRecord: ") + RegistryTableName(DataSet);
    const QString idText = QString::number(ID);
    m_posted = false;
    // Stands before the try block: if there is no change table, the error leaves before a row or a
    // transaction exists.
    OpenChangeTable();
    TDatabase* database = nullptr;
    bool ownTransaction = false;
    try {
        WriteTrace(category, idText);
        TabChange->Insert();
        database = TabChange->Database();
        // If the caller already has a transaction open, the row joins it, and commit or rollback
        // stays with the caller.
        if (UseTransactions() && !database->InTransaction()) {
            database->StartTransaction();
            ownTransaction = true;
        }
        TabChange->FieldByName(fn_ID)->SetAsInteger(ID);
        TField* updated = DataSet->FindField(fn_UPDATED);
        // The row takes the record's own stamp where it has one, so both show the same time; a
        // deleted record has no new stamp, so the current time is used.
        TabChange->FieldByName(fn_UPDATED)->SetAsDateTime(
            updated && !Deleted ? updated->AsDateTime() : Now());
        TabChange->FieldByName(fn_UPDATED_BY)->SetAsString(LoginId);

        QStringList lines;
        try {
            lines = BuildChangeLines(OrigValues, Deleted, TextA, TextB, Caption, DataSet);
        } catch (const Exception& e) {
            WriteTrace(category, QStringLiteral("Exception: ") + e.Message());
            throw;
        }
        QString text;
        text.reserve(lines.size() * 2 + 64);
        const QString changedCategory = QStringLiteral("Changed ") + idText;
        for (const QString& line : lines) {
            text += line;
            text += QStringLiteral("\r\n");
            WriteTrace(changedCategory, line);
        }
        TabChange->FieldByName(fn_Change_Info)->SetAsString(text);
        if (lines.isEmpty()) {
            TabChange->Cancel();
            if (ownTransaction)
                database->Rollback();
            TabChange->Close();
            return;
        }
        WriteTrace(category, QStringLiteral("Before Post"));
        TabChange->Post();
        WriteTrace(category, QStringLiteral("Posted ChangeID=") + TabChange->Fields(1)->AsString());
        // If the commit below raises, the handler sets this back to false.
        m_posted = true;
        if (ownTransaction) {
            ownTransaction = false;
            database->Commit();
        }
    } catch (const Exception&) {
        // Nothing half-filled may stay behind: the new row goes, and with it whatever
        // this call's transaction holds.
        m_posted = false;
        try {
            // After a successful Post the row is no longer in insert state and there is nothing to
            // cancel; a rollback then has to remove it.
            if (TabChange->State() == dsInsert)
                TabChange->Cancel();
            if (ownTransaction && database->InTransaction())
                database->Rollback();
            TabChange->Close();
        } catch (const Exception& cleanup) {
            // The first error is the one the caller must see; this one is only traced.
            TraceIgnored(category, cleanup);
        }
        // Outside the inner handler this raises the first exception again, not the one from the
        // cleanup.
        throw;
    }
    TabChange->Close();
}
