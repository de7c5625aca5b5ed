/*
 * Helpers that work on datasets, tables and fields passed in by the caller, plus two that look
 * into a database through a session. They keep no state between calls, so what matters is the
 * state of the dataset handed over, above all whether it is open.
 */
#include "data/datasetroutines.h"

#include "platform/db/dataset.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <memory>

bool IsDataSetEditing(const TDataSet* DataSet)
{
    return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

bool TableExists(TSession& Session, const QString& DatabaseName, const QString& TableName)
{
    QStringList names;
    Session.GetTableNames(DatabaseName, QString(), false, false, names);
    return names.contains(TableName, Qt::CaseInsensitive);
}

bool IsTableEmpty(TSession& Session, const QString& DatabaseName, const QString& TableName)
{
    // The unique_ptr frees the table when Open() throws. Session and database names are set before
    // the table name and Open(), so that the lookup runs in the caller's session.
    auto table = std::make_unique<TTable>();
    table->SetSessionName(Session.SessionName());
    table->SetDatabaseName(DatabaseName);
    table->SetTableName(TableName);
    table->Open();
    table->First();
    // Being at the end right after First() means there is no row, so nothing has to be counted.
    const bool empty = table->Eof();
    table->Close();
    return empty;
}

TIndexDef* FindPrimaryIndex(TTable& Table, const QString& NamePrefix)
{
    // The definitions are used as they are and not refreshed here; a caller that needs current
    // ones must update them first.
    TIndexDefs& defs = Table.IndexDefs();
    if (defs.Count() == 0)
        return nullptr;
    if (TIndexDef* primary = defs.Primary())
        return primary;
    for (int i = 0; i < defs.Count(); ++i) {
        if (defs[i]->Name.startsWith(NamePrefix, Qt::CaseInsensitive))
            return defs[i];
    }
    return defs[0];
}

void SetFieldOrder(const QStringList& Names, TDataSet& DataSet)
{
    for (int i = 0; i < Names.size(); ++i) {
        // A skipped name still uses up its number: for A, X, B with X unknown, A gets index 0 and
        // B gets 2.
        if (TField* field = DataSet.FindField(Names.at(i)))
            field->SetIndex(i);
    }
}

TField* EnsureField(TDataSet& DataSet, const QString& FieldName, TFieldType FieldType, int Size)
{
    // An existing field is returned untouched, even when its type or size differs from the
    // arguments.
    if (TField* field = DataSet.FindField(FieldName))
        return field;
    TField* field = DataSet.CreateField(FieldName, FieldType, Size, fkCalculated);
    field->SetVisible(false);
    field->SetAlignment(FieldType == ftString ? taLeftJustify : taRightJustify);
    return field;
}

void RecreateFields(TDataSet& DataSet)
{
    // Fields go first, then the definitions are cleared and read again, and the new fields are
    // built from them. Field pointers held from before are invalid afterwards.
    DataSet.DestroyFields();
    DataSet.FieldDefs().Clear();
    DataSet.FieldDefs().Update();
    DataSet.CreateFieldsFromDefs();
}

int GetBlobSize(const TField& Field)
{
    return int(Field.AsBytes().size());
}

void SplitNameValuePair(const QString& Text, QString& Name, QString& Value)
{
    // Only the first "=" splits: "a=b=c" gives "a" and "b=c", while "=x" gives an empty name, just
    // like text without "=". Nothing is trimmed.
    const qsizetype eq = Text.indexOf(QLatin1Char('='));
    if (eq < 0) {
        Name.clear();
        Value = Text;
        return;
    }
    Name = Text.left(eq);
    Value = Text.mid(eq + 1);
}

void ClearRequiredFlags(TDataSet& DataSet)
{
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        DataSet.Fields(i)->SetRequired(false);
}

bool IsMemoField(const TField& Field)
{
    return Field.DataType() == ftMemo || Field.DataType() == ftOraClob;
}

QString PrimaryIndexName(const QString& TableName)
{
    return QStringLiteral("IDX_0_") + TableName.toUpper();
}

bool IsIndexFieldNull(TTable& Table)
{
    for (int i = 0; i < Table.IndexFieldCount(); ++i) {
        const TField* field = Table.IndexFields(i);
        // One null key field is enough, also in an index over several fields.
        if (field && field->IsNull())
            return true;
    }
    return false;
}
