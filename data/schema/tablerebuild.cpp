/*
 * Rebuilds a table by creating a second one from its definitions, copying the rows across and
 * putting the copy in the old one's place. Rebuild drives the whole run: it lets the caller's
 * hooks adjust the new structure, creates the table through TTableCreate on SQL databases or
 * through the table object otherwise, then calls CopyRow and PostRow for each row. The tables and
 * names of one run travel to the helpers in State, while the loss counters are members that Report
 * reads at the end. The order matters for recovery: until the names are swapped a failure is
 * undone, and the old copy is deleted only after the new table has its indexes.
 */
#include "data/schema/tablerebuild.h"

#include "data/datasetroutines.h"
#include "data/messagebox.h"
#include "data/schema/tablecreate.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/field.h"
#include "platform/db/fielddefs.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <algorithm>
#include <QRegularExpression>

namespace {

const QString traceCategory = QStringLiteral("Table rebuild");
// Longest memo text an MSSQL row takes through the engine (32 K minus 1).
constexpr int maxSQLMemoLength = 32767;

// Labels a row in messages and trace lines by its first field. A missing data set, one without
// fields or an unreadable value gives an empty text, so callers need no check of their own.
QString firstFieldText(TDataSet* dataSet)
{
    if (!dataSet || dataSet->FieldCount() == 0)
        return QString();
    try {
        return dataSet->Fields(0)->AsString();
    } catch (const Exception& e) {
        // Only names the row in trace lines: a damaged key must not stop the rescue.
        TraceIgnored(traceCategory, e);
        return QString();
    }
}

QString errorText(const Exception& e)
{
    return e.Message();
}

// The column set of an index, upper-cased and sorted: two indexes on the same columns
// serve the same uniqueness whatever their names.
QString columnSet(const TIndexDef& index)
{
    // Blanks are trimmed before sorting, as a leading one would change the order: "Name; id"
    // becomes "ID;NAME", the same as for "ID;Name".
    QStringList columns = index.Fields.toUpper().split(QChar(';'), Qt::SkipEmptyParts);
    for (QString& column : columns)
        column = column.trimmed();
    columns.sort();
    return columns.join(QChar(';'));
}

// Every unique index of the old table whose columns the new table still has must exist
// on the new table, as the database reports it: a repair that lost one would let
// duplicate keys in while reporting success. Raises naming the first one missing.
void checkUniqueIndexes(const TIndexDefs& oldIndexes, TTable* table, const QString& tableName)
{
    // A separate table object reads the definitions from the database, so the result does not
    // depend on what the passed table holds in memory, and that table keeps its state.
    TTable probe;
    probe.SetSessionName(table->SessionName());
    probe.SetDatabaseName(table->DatabaseName());
    probe.SetTableName(table->TableName());
    probe.FieldDefs().Update();
    probe.IndexDefs().Update();
    QStringList present;
    for (int i = 0; i < probe.IndexDefs().Count(); ++i)
        if (probe.IndexDefs()[i]->Options & (ixUnique | ixPrimary))
            present << columnSet(*probe.IndexDefs()[i]);
    // A primary index counts as unique on both sides, so an old primary key may be matched by a
    // plain unique index on the same columns.
    for (int i = 0; i < oldIndexes.Count(); ++i) {
        const TIndexDef* index = oldIndexes[i];
        if (!(index->Options & (ixUnique | ixPrimary)))
            continue;
        // Fields are looked up under their old names. An index with a column the new table does
        // not have under that name is not demanded.
        const QStringList fields = index->Fields.split(QChar(';'), Qt::SkipEmptyParts);
        const bool kept = std::all_of(fields.begin(), fields.end(), [&](const QString& f) {
            return probe.FieldDefs().IndexOf(f.trimmed()) >= 0;
        });
        if (kept && !present.contains(columnSet(*index)))
            throw Exception(QStringLiteral("The rebuild of ") + tableName +
                            QStringLiteral(" could not make its unique index on ") + index->Fields +
                            QStringLiteral("; the table was not replaced."));
    }
}

// Puts generated table names into upper case on Oracle, and leaves them as they are on other
// databases and for file tables.
QString oracleName(const QString& name)
{
    return DriverType == DriverOracle && IsSQL ? name.toUpper() : name;
}

} // namespace

QString RebuildTableName(const QString& TableName, const QString& Prefix)
{
    // Cuts the name at the first dot, so an extension is lost, and keeps eight characters
    // including the prefix: "Customer.db" with "X" gives "XCustome".
    const QString base = TableName.section(QChar('.'), 0, 0);
    return (Prefix + base).left(8);
}

// The values of one Rebuild call. The two table pointers are borrowed: one is the caller's table,
// the other belongs to the rebuilder.
struct TTableRebuilder::State {
    // The original name, kept here because the old table is renamed on the way and needs it back
    // after a failure.
    QString tableName;
    QString newName;
    QString oldName; // the old table's name while it is replaced
    // Name of the new primary-key constraint. The same value must go to CreateTable and
    // CreateIndexes; it is empty when the database is not SQL.
    QString keyName;
    bool hasBlob = false;
    bool sql = false;
    TTable* oldTable = nullptr;
    TTable* newTable = nullptr;
};

TTableRebuilder::TTableRebuilder() : newTable_(std::make_unique<TTable>())
{
    // Runs when a row is appended, before CopyRow fills it. Number fields that have no source in
    // the old table therefore keep the zero, while copied values can still replace it.
    newTable_->AfterInsert = [this](TDataSet* dataSet) { ZeroNullNumbers(dataSet); };
}

// Defaulted here, where the owned table, query and table creator are complete types, as their
// smart pointers need for deletion.
TTableRebuilder::~TTableRebuilder() = default;

// Answers from the field definitions of the table being rebuilt, and is false while no table is
// set.
bool TTableRebuilder::HasField(const QString& Name) const
{
    return RebuildTable && RebuildTable->FieldDefs().IndexOf(Name) >= 0;
}

void TTableRebuilder::SetStatus(const QString& Text)
{
    if (StatusLabel)
        StatusLabel->setProperty("text", Text);
}

// Translates an old field name into the new one through "old=new" lines. With "Perm=User_Perm",
// "PERM" gives "User_Perm"; the first matching line wins, and a name without a line stays as it
// is. Rebuild clears the map at its start, so entries have to be added by the hooks that run
// during the rebuild.
QString TTableRebuilder::MappedName(const QString& Name) const
{
    for (const QString& line : FieldNameMap) {
        const int at = int(line.indexOf(QChar('=')));
        if (at > 0 && line.left(at).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(at + 1);
    }
    return Name;
}

// Gives the new table a constraint name that differs from the old one, since both tables exist
// side by side during the copy. The number in the old name is raised by one: "IDX_0_CUSTOMER"
// leads to "IDX_1_CUSTOMER".
QString TTableRebuilder::NextPrimaryKeyName(TTable* Table)
{
    if (!IsSQL || !Table)
        return QString();
    QString name = Table->TableName();
    if (TIndexDef* primary = FindPrimaryIndex(*Table, QStringLiteral("IDX_")))
        name = primary->Name;
    int number = KeyNameNumber;
    const int at = int(name.indexOf(QStringLiteral("IDX_"), 0, Qt::CaseInsensitive));
    if (at >= 0) {
        // The number stands between "IDX_" and the next "_": in "IDX_12_ORDERS" start is 4 and end
        // is 6, so "12" becomes 13. In "IDX_ORDERS" no "_" follows, "ORDERS" is not a number, and
        // KeyNameNumber is used instead.
        const int start = at + 4;
        const int end = int(name.indexOf(QChar('_'), start));
        bool ok = false;
        const int old = name.mid(start, end < 0 ? -1 : end - start).toInt(&ok);
        number = ok && old >= 0 ? old + 1 : KeyNameNumber;
    }
    return (QStringLiteral("IDX_") + QString::number(number) + QChar('_') + Table->TableName())
        .toUpper();
}

void TTableRebuilder::ZeroNullNumbers(TDataSet* DataSet)
{
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        if (field->Calculated() || !field->IsNull())
            continue;
        // A small integer is zeroed whether it is required or not, a BCD field only when it is
        // required. Null values of other types stay null.
        if (field->DataType() == ftSmallint ||
            (field->DataType() == ftBCD && field->Required()))
            field->SetAsInteger(0);
    }
}

// Asks before deleting, and returns false when the user declines; both callers then raise and end
// the rebuild. A failing deletion raises from here.
bool TTableRebuilder::DropLeftover(TTable& Table, const QString& Name)
{
    const QString text = QStringLiteral("The table ") + Name +
                         QStringLiteral(" was left by an earlier rebuild and may hold the "
                                        "only copy of some rows.\r\rDo you want to delete it "
                                        "and continue?");
    if (MessageBoxDlg(QStringLiteral("Delete Table"), text, mtConfirmation, mbYesNo) != mrYes)
        return false;
    WriteTrace(traceCategory, QStringLiteral("Delete leftover: ") + Name);
    // Table lends only its session and database. The deletion runs on an object of its own, so the
    // caller's table keeps its name and settings.
    TTable leftover;
    leftover.SetSessionName(Table.SessionName());
    leftover.SetDatabaseName(Table.DatabaseName());
    leftover.SetTableName(Name);
    leftover.DeleteTable();
    return true;
}

// Offers to leave out the row that could not be posted. False means the user wants to stop, and
// PostRow, which calls this inside its exception handlers, then raises the current error again.
bool TTableRebuilder::AskSkipRecord(State& st, const QString& Message)
{
    // The text is built before Cancel, because cancelling discards the pending row and with it the
    // first field that names it.
    const QString text = st.tableName + QStringLiteral(": ") + firstFieldText(st.newTable) +
                         QStringLiteral("\r\r") + Message + QStringLiteral("\r\r") +
                         QStringLiteral("Do you want to continue without this record?");
    if (MessageBoxDlg(QStringLiteral("Cannot Post Record"), text, mtError, mbYesNo) != mrYes)
        return false;
    st.newTable->Cancel();
    // Rebuild compares this counter before and after PostRow to tell a skipped row from a stored
    // one.
    ++SkippedRecords;
    WriteTrace(traceCategory, QStringLiteral("Record skipped: ") + text);
    return true;
}

// Shortens every overlong memo of the pending row and returns true if it changed one, which tells
// PostRow that a second attempt is worthwhile. Databases other than MSSQL return false at once.
bool TTableRebuilder::TruncateLongMemos(State& st)
{
    if (!IsSQL || DriverType != DriverMSSQL)
        return false;
    bool cut = false;
    for (int i = 0; i < st.newTable->FieldCount(); ++i) {
        TField* field = st.newTable->Fields(i);
        if (!IsMemoField(*field))
            continue;
        const QString text = field->AsString();
        if (text.size() <= maxSQLMemoLength)
            continue;
        WriteTrace(QStringLiteral("Field Too Large"),
                   QStringLiteral("Record ") + firstFieldText(st.newTable) +
                       QStringLiteral(": truncating field to <32k, Field: ") +
                       field->FieldName());
        // A memo of 40000 characters keeps its first 32767; one of exactly 32767 is not touched.
        field->SetAsString(text.left(maxSQLMemoLength));
        ++TruncatedValues;
        cut = true;
    }
    return cut;
}

// Stores the pending row in up to two attempts, the second only after a memo was shortened. It
// returns normally for a stored row and for one the user chose to skip; it raises when the user
// wants to stop.
void TTableRebuilder::PostRow(State& st)
{
    TTable* table = st.newTable;
    // Without a pending edit or insert there is nothing to post, which makes the extra call after
    // the copy loop harmless.
    if (table->State() != dsEdit && table->State() != dsInsert)
        return;
    // Every row that cannot be stored is put to the user, blob tables included: a row
    // is never dropped without a word.
    try {
        table->Post();
        return;
    } catch (const Exception& first) {
        QString message = errorText(first);
        if (TruncateLongMemos(st)) {
            try {
                table->Post();
                return;
            } catch (const Exception& second) {
                // The second error replaces the first in the question, as it describes the row in
                // its shortened form.
                message = errorText(second);
                if (!AskSkipRecord(st, message))
                    throw;
                return;
            }
        }
        if (!AskSkipRecord(st, message))
            throw;
    }
}

// Copies one row field by field into the appended row of the new table. Most errors on a value are
// traced and counted in LostValues instead of raised, so one damaged field does not cost the whole
// row.
void TTableRebuilder::CopyRow(State& st)
{
    TTable* src = st.oldTable;
    TTable* dst = st.newTable;
    for (int i = 0; i < src->FieldCount(); ++i) {
        TField* field = src->Fields(i);
        if (field->Calculated() || field->Lookup())
            continue;
        // The target is null when the new table has no field of the mapped name; each branch below
        // tests for this before writing.
        TField* target = dst->FindField(MappedName(field->FieldName()));
        const QString key = firstFieldText(src);

        // On SQL databases an empty binary field is written as an empty string and does not take
        // the general value path below.
        if (st.sql && field->IsBlob() && !IsMemoField(*field) && field->IsNull()) {
            if (target)
                target->SetAsString(QString());
            continue;
        }

        if (IsMemoField(*field)) {
            QString text;
            bool isNull = false;
            try {
                // Both reads share one try block, so a failure in either leads to the separate
                // query below.
                isNull = field->IsNull();
                text = field->AsString();
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("TableRebuild Cannot Read Field: ") + key, e);
                // Read the memo again on its own, the row picked by its bound key.
                try {
                    TQuery reread;
                    reread.SetSessionName(src->SessionName());
                    reread.SetDatabaseName(src->DatabaseName());
                    // The table still has its original name here, because the renaming comes after
                    // the copy. The key goes in as a parameter taken from the field, so it needs
                    // no quoting or conversion to text.
                    reread.SetSQLText(QStringLiteral("Select ") + field->FieldName() +
                                      QStringLiteral(" from ") + st.tableName +
                                      QStringLiteral(" where ") + src->Fields(0)->FieldName() +
                                      QStringLiteral(" = :key"));
                    reread.ParamByName(QStringLiteral("key"))->AssignField(src->Fields(0));
                    reread.Open();
                    // IsEmpty is tested first, so the field is not asked for a value when the
                    // query found no row; that case is treated as a null memo.
                    isNull = reread.IsEmpty() || reread.Fields(0)->IsNull();
                    text = isNull ? QString() : reread.Fields(0)->AsString();
                } catch (const Exception& again) {
                    TraceIgnored(QStringLiteral("TableRebuild Cannot Read Field: ") + key, again);
                    ++LostValues;
                    continue;
                }
            }
            // A null memo leaves the target as the append made it, and a memo without a target
            // field is dropped without being counted.
            if (isNull || !target)
                continue;
            try {
                target->SetAsString(text);
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("TableRebuild Cannot write Field: ") + key, e);
                ++LostValues;
            }
            continue;
        }

        QVariant value;
        try {
            value = field->Value();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("TableRebuild Cannot Read Field: ") + key, e);
            ++LostValues;
            continue;
        }
        if (!target)
            continue;
        try {
            target->SetValue(value);
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("TableRebuild Cannot write Field: ") + key, e);
            ++LostValues;
        }
    }
}

// Stays silent when all three counters are zero. Rebuild calls it only after success, so a failed
// run shows its error instead.
void TTableRebuilder::Report(const QString& TableName)
{
    if (SkippedRecords == 0 && LostValues == 0 && TruncatedValues == 0)
        return;
    const QString text =
        TableName + QStringLiteral(" was rebuilt with losses:\r") +
        QString::number(SkippedRecords) + QStringLiteral(" record(s) left out,\r") +
        QString::number(LostValues) + QStringLiteral(" field value(s) not copied,\r") +
        QString::number(TruncatedValues) + QStringLiteral(" memo(s) shortened to fit.\r\r") +
        QStringLiteral("The trace lists each one.");
    WriteTrace(traceCategory, text);
    MessageBoxDlg(QStringLiteral("Table Rebuild"), text, mtWarning, mbOK);
}

// Returns true or raises. The caller's table object is used throughout: on success it ends up on
// the new table, with its former open state restored and its former index too, if that can still
// be opened.
bool TTableRebuilder::Rebuild()
{
    if (!RebuildTable)
        throw Exception(QStringLiteral("No table to rebuild"));

    State st;
    st.oldTable = RebuildTable;
    st.newTable = newTable_.get();
    st.sql = IsSQL;
    // The counters are members that outlive the call, so they are reset for a second rebuild with
    // the same object.
    SkippedRecords = 0;
    LostValues = 0;
    TruncatedValues = 0;
    CopiedRecords = 0;

    // 1.
    FieldNameMap.clear();
    TTable* old = RebuildTable;
    TTable* fresh = newTable_.get();
    st.tableName = old->TableName();
    // Open state and index name are noted before the table is closed, and restored in step 17 on
    // success and failure alike.
    const bool wasOpen = old->Active();
    const QString indexName = old->IndexName();
    old->Close();

    // These flags tell the failure handler how far the run came. With createdNew but not swapped,
    // the new table is deleted; with renamedOld but not swapped, the old one gets its name back.
    // Once swapped is set neither is done, as the new table then holds the rows.
    bool createdNew = false;
    bool renamedOld = false;
    bool swapped = false;
    bool sameDatabase = true;
    bool succeeded = false;
    std::exception_ptr failure;
    // An own copy of the old index definitions, needed for the check after the swap, when the old
    // table object already stands for the new table.
    TIndexDefs oldIndexes;
    try {
        // 2.
        SetStatus(QStringLiteral("Getting Exclusive Access..."));
        fresh->SetTableType(old->TableType());
        // Exclusive access is set while the table is closed and takes effect with the Open that
        // follows.
        old->SetExclusive(true);
        old->Open();
        // An active range would hide rows from the copy loop, and those rows would be missing from
        // the new table.
        if (old->RangeActive())
            old->CancelRange();
        old->IndexDefs().Update();
        oldIndexes.Assign(old->IndexDefs());
        // Query and creator are made on the first SQL rebuild and kept for later ones. The creator
        // holds only a plain pointer to the query, so both must live equally long.
        if (st.sql && !creator_) {
            query_ = std::make_unique<TQuery>();
            creator_ = std::make_unique<TTableCreate>();
            creator_->Query = query_.get();
        }

        // 3.
        SetStatus(QStringLiteral("Creating New Table..."));
        st.newName = oracleName(RebuildTableName(st.tableName, QStringLiteral("X")));
        WriteTrace(traceCategory, QStringLiteral("Rebuild: ") + st.newName);
        if (ProgressBar) {
            ProgressBar->setProperty("minimum", 0);
            // A negative record count is raised to zero, so the bar does not get a maximum below
            // its minimum.
            ProgressBar->setProperty("maximum", std::max(0, old->RecordCount()));
            ProgressBar->setProperty("value", 0);
            ProgressBar->setProperty("visible", true);
            QCoreApplication::processEvents();
        }

        // 4.
        fresh->Close();
        // The new table object is reused between runs, so its name, index, fields and definitions
        // are all set afresh before anything is added.
        fresh->SetSessionName(old->SessionName());
        fresh->SetDatabaseName(old->DatabaseName());
        fresh->SetTableName(st.newName);
        fresh->SetExclusive(true);
        fresh->SetIndexName(QString());
        fresh->DestroyFields();
        fresh->FieldDefs().Clear();
        fresh->IndexDefs().Clear();

        // 5.
        int fno = 1;
        const TFieldDefs& oldDefs = old->FieldDefs();
        for (int i = 0; i < oldDefs.Count(); ++i) {
            TFieldDef* src = oldDefs[i];
            if (IsBlobType(src->DataType))
                st.hasBlob = true;
            TFieldDef* def = nullptr;
            // The hook may supply its own definition in def. If it leaves def null, the field is
            // taken over with its old name, size and required flag, so null does not mean that the
            // field is dropped.
            if (CreateField)
                CreateField(def, src, old, fresh, fno);
            if (!def) {
                TFieldType type = src->DataType;
                if (DriverType == DriverOracle && st.sql)
                    type = ZorvTables().GetTableFieldType(st.tableName, type, src->Name);
                def = fresh->FieldDefs().Add(src->Name, type, src->Size, src->Required);
                ++fno;
            }
            if (AfterCreateField)
                AfterCreateField(fresh, def, fno);
        }

        // 6.
        fresh->IndexDefs().Assign(old->IndexDefs());
        // The last chance to change fields and indexes before creation. The hook may also point
        // the new table to another database, which is why the databases are compared only
        // afterwards.
        if (BeforeCreateTable)
            BeforeCreateTable(old, fresh);

        // 7.
        sameDatabase =
            fresh->DatabaseName().compare(old->DatabaseName(), Qt::CaseInsensitive) == 0;
        // In another database the original name does not clash with the old table, so the new one
        // gets it at once and no renaming is needed later.
        if (!sameDatabase)
            fresh->SetTableName(st.tableName);

        // 8. A table of the new name left by an earlier run is not ours to drop.
        if (fresh->Exists() && !DropLeftover(*fresh, fresh->TableName()))
            throw Exception(QStringLiteral("The rebuild of ") + st.tableName +
                            QStringLiteral(" was cancelled: the table ") + fresh->TableName() +
                            QStringLiteral(" already exists."));
        if (st.sql) {
            query_->Close();
            query_->SetSessionName(fresh->SessionName());
            query_->SetDatabaseName(fresh->DatabaseName());
            st.keyName = NextPrimaryKeyName(old);
            // The primary key is created inside the table, so duplicate keys show up while rows
            // are posted. The definitions are not refreshed first, as there is no table yet to
            // read them from.
            creator_->CreateTable(fresh, fresh->TableName(), false, true, st.keyName,
                                  st.tableName);
        } else {
            fresh->CreateTable();
        }
        // Set only after the creation succeeded, so the failure handler does not delete a table
        // that this run did not make.
        createdNew = true;
        if (!st.sql)
            checkUniqueIndexes(old->IndexDefs(), fresh, st.tableName);

        // 9.
        fresh->FieldDefs().Clear();
        // Clearing the definitions makes the table read its structure from the database when it
        // opens, instead of relying on what was requested.
        fresh->IndexDefs().Clear();
        fresh->Open();
        old->First();

        // 10.
        SetStatus(QStringLiteral("Copying ") + st.tableName + QStringLiteral(" Table..."));
        TDatabase* newDatabase = fresh->Database();
        int handled = 0;
        // A transaction the caller holds (the whole rebuild in one) is the caller's to end;
        // only the per-row transactions started here are committed here.
        bool ownTransaction = false;
        while (!old->Eof()) {
            if (st.sql && UseTransactions() && !newDatabase->InTransaction()) {
                newDatabase->StartTransaction();
                ownTransaction = true;
            }
            // The order matters: Append sets the zeros, CopyRow overwrites them, and the hook then
            // sees the filled row while it can still be changed. PostRow comes last.
            fresh->Append();
            CopyRow(st);
            if (OnCopyRecord)
                OnCopyRecord(old, fresh);
            // PostRow returns normally for a skipped row too, so only a change of the counter
            // shows that the row was not copied.
            const int skippedBefore = SkippedRecords;
            PostRow(st);
            if (SkippedRecords == skippedBefore)
                ++CopiedRecords;
            if (ownTransaction && newDatabase->InTransaction()) {
                newDatabase->Commit();
                ownTransaction = false;
            }
            old->Next();
            if (ProgressBar)
                ProgressBar->setProperty("value", ++handled);
        }

        // 11.
        PostRow(st);
        if (ownTransaction && newDatabase->InTransaction())
            newDatabase->Commit();

        // 12.
        SetStatus(QStringLiteral("Renaming Tables..."));
        old->Close();
        fresh->Close();
        st.oldName = oracleName(RebuildTableName(st.tableName, QStringLiteral("O")));
        if (sameDatabase) {
            TTable probe;
            probe.SetSessionName(old->SessionName());
            probe.SetDatabaseName(old->DatabaseName());
            probe.SetTableName(st.oldName);
            if (probe.Exists() && !DropLeftover(probe, st.oldName))
                throw Exception(QStringLiteral("The rebuild of ") + st.tableName +
                                QStringLiteral(" was cancelled: the table ") + st.oldName +
                                QStringLiteral(" already exists."));
            // The old table must give up its name before the new one can take it. If the second
            // renaming fails, renamedOld is set and swapped is not, and the handler reverses the
            // first.
            old->RenameTable(st.oldName);
            renamedOld = true;
            fresh->RenameTable(st.tableName);
        }
        swapped = true;

        // 13.
        const QString newDatabaseName = fresh->DatabaseName();
        // From here on the caller's table object stands for the new table, in whichever database
        // that was created.
        old->SetTableName(st.tableName);
        old->SetDatabaseName(newDatabaseName);

        // 14. The indexes come first: the old copy goes only once the new table is whole.
        if (st.sql) {
            SetStatus(QStringLiteral("Creating Indexes for ") + st.tableName);
            query_->Close();
            if (creator_->PrefixesIndexNames()) {
                // Index names are unique per database there: free the names the old copy
                // may still hold (its rows are not touched).
                for (const TIndexDesc& index : creator_->Indexes()) {
                    // The primary key was already made with the table, so its index must not be
                    // dropped here.
                    if (index.Options & ixPrimary)
                        continue;
                    ExecSQLIgnoreErrors(query_.get(), QStringLiteral("DROP INDEX ") +
                                                          creator_->IndexNameOf(st.tableName, index));
                }
            }
            // Uses the index descriptions left in the creator by CreateTable. The primary key is
            // skipped because it already exists.
            creator_->CreateIndexes(old, st.tableName, true, st.keyName);
            checkUniqueIndexes(oldIndexes, old, st.tableName);
        }
        // When the new table lies in another database, the old one is left there untouched.
        if (sameDatabase) {
            TTable oldCopy;
            oldCopy.SetSessionName(old->SessionName());
            oldCopy.SetDatabaseName(newDatabaseName);
            oldCopy.SetTableName(st.oldName);
            try {
                oldCopy.DeleteTable();
            } catch (const Exception& e) {
                // The new table is whole; the old copy only takes room, and the trace
                // names it for the administrator.
                TraceIgnored(traceCategory + QStringLiteral(": Cannot delete ") + st.oldName, e);
            }
        }

        // 15.
        old->SetExclusive(false);
        // Field objects and definitions still describe the old structure, so they are dropped and
        // read again from the new table.
        old->DestroyFields();
        old->FieldDefs().Clear();
        old->IndexDefs().Clear();
        old->FieldDefs().Update();

        // 16.
        WriteTrace(traceCategory, QStringLiteral("Rebuild Complete: ") + st.tableName);
        // Opening the table is part of the rebuild: success is recorded only when this works.
        old->Open();
        SetStatus(QStringLiteral("Upgrade Complete"));
        succeeded = true;
    } catch (const Exception&) {
        // The error is kept rather than raised at once, so that step 17 can restore the caller's
        // table first.
        failure = std::current_exception();
        // 17 on failure: put the old table back as it was.
        try {
            old->Close();
            fresh->Close();
            if (renamedOld && !swapped) {
                old->SetTableName(st.oldName);
                old->RenameTable(st.tableName);
                old->SetTableName(st.tableName);
            }
            // The new table still has its temporary name here, or its final one in the other
            // database, so the name is taken from the table object.
            if (createdNew && !swapped) {
                TTable partial;
                partial.SetSessionName(fresh->SessionName());
                partial.SetDatabaseName(fresh->DatabaseName());
                partial.SetTableName(fresh->TableName());
                partial.DeleteTable();
            }
        } catch (const Exception& e) {
            // The failure that got us here is the one to report; this one is traced.
            TraceIgnored(traceCategory + QStringLiteral(": Cannot restore ") + st.tableName, e);
        }
    }

    // 17.
    try {
        old->Close();
        fresh->Close();
        old->SetExclusive(false);
        old->SetTableName(st.tableName);
        old->SetIndexName(indexName);
        if (wasOpen) {
            try {
                old->Open();
            } catch (const EDBEngineError&) {
                // The new structure may have lost the index the table was ordered by.
                if (indexName.isEmpty())
                    throw;
                // A second attempt without an index opens the table in its default order. It is
                // made only if an index name was set, as otherwise it would repeat the same call.
                old->SetIndexName(QString());
                old->Open();
            }
        }
    } catch (const Exception& e) {
        // After a successful rebuild a table that cannot be reopened is the only error, so it is
        // raised.
        if (succeeded)
            throw;
        // The rebuild's own failure is raised below; reopening is traced.
        TraceIgnored(traceCategory, e);
    }
    if (ProgressBar)
        ProgressBar->setProperty("visible", false);

    if (failure)
        std::rethrow_exception(failure);
    Report(st.tableName);
    return true;
}
