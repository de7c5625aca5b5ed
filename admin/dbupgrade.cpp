/*
 * Converts an older database in place, one table step after another. Run chains the steps with &&
 * through RunStep, which turns a raised Exception into false, so the first failure ends the chain.
 * The steps look at the target database through the session named in SessionName. Two of them
 * restructure a table with TTableRebuilder, whose callbacks decide the new columns and fill in
 * values while records are copied; the others create what is missing. The public flags tell the
 * caller afterwards which tables or fields are new.
 */
#include "admin/dbupgrade.h"

#include "data/datasetroutines.h"
#include "data/generalroutines.h"
#include "data/schema/tablecreate.h"
#include "platform/core/formatting.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablerebuild.h"
#include "data/shared/revisions.h"
#include "data/shell/messagebox.h"
#include "data/shell/trace.h"
#include "platform/core/exception.h"
#include "platform/db/fielddefs.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/knowbase.h"
#include "services/timerecords.h"

namespace {

// The presence of this column marks a revisions table in the old layout. The rebuild replaces it
// with two others, so the same test fails on the next run.
const QString OldRevisionColumn = QStringLiteral("Revision_");

} // namespace

// The comparisons are strict: level 7 gives BelowLevel8 and BelowLevel11 true and the other three
// false, and level 11 gives all five false.
TUpgradePlan TUpgradePlan::ForLevel(int Level)
{
    TUpgradePlan p;
    p.Level = Level;
    p.BelowLevel4 = Level < 4;
    p.BelowLevel6 = Level < 6;
    p.BelowLevel7 = Level < 7;
    p.BelowLevel8 = Level < 8;
    p.BelowLevel11 = Level < 11;
    return p;
}

// The name of the session current at construction is kept, not the session itself. The steps look
// it up again by that name, so it must still be registered when they run.
TDatabaseUpgrade::TDatabaseUpgrade(const QString& DatabaseName, const TUpgradePlan& Plan)
    : TargetDatabase(DatabaseName), SessionName(Session().SessionName()), Plan(Plan)
{
}

// An Exception is caught here and becomes false; an exception of another type passes through to
// the caller of Run.
bool TDatabaseUpgrade::RunStep(const QString& Name, void (TDatabaseUpgrade::*Step)())
{
    try {
        if (BeforeStep)
            BeforeStep(Name);
        (this->*Step)();
        return true;
    } catch (const Exception& e) {
        // The conversion stops here; the user learns which step failed and why, and the
        // trace keeps it for whoever looks into it later.
        FailedStep = Name;
        FailureReason = e.Message();
        WriteTrace(QStringLiteral("Upgrade Database"), QStringLiteral("%1 failed: %2").arg(Name, FailureReason));
        MessageBoxDlg(QStringLiteral("Cannot Upgrade"),
                      QStringLiteral("The database could not be upgraded because of the following error:\r")
                          + Name + QStringLiteral(": ") + FailureReason
                          + QStringLiteral("\r\rThe tables converted so far are kept; run the upgrade again to finish it."),
                      mtError, mbOK);
        return false;
    }
}

bool TDatabaseUpgrade::Run()
{
    // A second Run on the same object must not show the failure of the first one.
    FailedStep.clear();
    FailureReason.clear();
    // The requests rebuild is the one step tied to the level. At level 11 or above its bracket is
    // true without calling RunStep, and the chain goes on to the revisions table.
    return RunStep(QStringLiteral("Create revisions table"), &TDatabaseUpgrade::CreateRevisionsTableStep)
           && (!Plan.BelowLevel11 || RunStep(QStringLiteral("Rebuild requests table"), &TDatabaseUpgrade::RebuildLogStep))
           && RunStep(QStringLiteral("Rebuild revisions table"), &TDatabaseUpgrade::RebuildRevisionsStep)
           && RunStep(QStringLiteral("Create knowledge base tables"), &TDatabaseUpgrade::CreateKnowledgeTablesStep)
           && RunStep(QStringLiteral("Create contact table"), &TDatabaseUpgrade::CreateContactTableStep);
}

// Runs before RebuildRevisionsStep, which reads the columns of this table and so needs it to
// exist.
void TDatabaseUpgrade::CreateRevisionsTableStep()
{
    TSession& session = *FindSession(SessionName);
    if (TableExists(session, TargetDatabase, tnRevTable))
        return;
    if (!CreateRevisionsTable(TargetDatabase, SessionName))
        throw Exception(QStringLiteral("Cannot create the table ") + tnRevTable);
}

void TDatabaseUpgrade::RebuildRevisionsStep()
{
    TTable table;
    table.SetDatabaseName(TargetDatabase);
    table.SetSessionName(SessionName);
    table.SetTableName(tnRevTable);
    // Update reads the columns of the stored table into FieldDefs; the Find below depends on it.
    table.FieldDefs().Update();
    // Done already (a new table, or an earlier run got this far).
    if (!table.FieldDefs().Find(OldRevisionColumn))
        return;
    // The program's shared revisions object lets go of its own handle on the table before the
    // table is replaced.
    if (ZorvRevisions())
        ZorvRevisions()->CloseTable();

    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &table;
    rebuilder.CreateField = [](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        if (Src->Name.compare(OldRevisionColumn, Qt::CaseInsensitive) != 0)
            return;
        // One old column becomes two new ones in its place, so fno goes up twice, once per column
        // added. For the other source columns the callback returns with Def untouched.
        Def = Dest->FieldDefs().Add(fnRevision_ID_, ftString, 20);
        ++fno;
        Dest->FieldDefs().Add(fnUpdated_, ftDateTime);
        ++fno;
    };
    rebuilder.OnCopyRecord = [](TDataSet* Old, TDataSet* New) {
        TField* number = Old->FindField(OldRevisionColumn);
        TField* id = New->FindField(fnRevision_ID_);
        // An ID is worked out just for records that have an old number and no ID yet; a null
        // number leaves the new column empty.
        if (number && id && !number->IsNull() && id->AsString().isEmpty())
            id->SetAsString(RevisionIdOf(number->AsFloat()));
    };
    if (!rebuilder.Rebuild())
        throw Exception(QStringLiteral("The table %1 was not rebuilt").arg(tnRevTable));
}

// An empty table is made anew in the current layout: nothing is lost, and a table left
// half made by an interrupted run is replaced.
void TDatabaseUpgrade::RecreateEmptyTable(const QString& Name, bool (*Create)(const QString&, const QString&))
{
    // The table is deleted without a look at its contents, so a caller must have found it missing
    // or empty first.
    TSession& session = *FindSession(SessionName);
    if (TableExists(session, TargetDatabase, Name)) {
        TTable table;
        table.SetDatabaseName(TargetDatabase);
        table.SetSessionName(SessionName);
        table.SetTableName(Name);
        table.DeleteTable();
    }
    if (!Create(TargetDatabase, SessionName))
        throw Exception(QStringLiteral("Cannot create the table ") + Name);
}

void TDatabaseUpgrade::CreateKnowledgeTablesStep()
{
    TSession& session = *FindSession(SessionName);
    // An empty table counts as missing. The emptiness test runs second because it needs a table
    // that exists.
    if (!TableExists(session, TargetDatabase, tnKnowBase) || IsTableEmpty(session, TargetDatabase, tnKnowBase)) {
        KnowledgeBaseNew = true;
        RecreateEmptyTable(tnKnowBase, &CreateKnowBaseTable);
    }
    if (!TableExists(session, TargetDatabase, tnKnowType) || IsTableEmpty(session, TargetDatabase, tnKnowType))
        RecreateEmptyTable(tnKnowType, &CreateKnowTypeTable);
    if (!TableExists(session, TargetDatabase, tnLogTime)) {
        KnowledgeBaseNew = true;
        TZorvTimeRecorder recorder(nullptr, QString(), TargetDatabase, tnLogTime);
        // The existence test is repeated after the recorder is constructed, so CreateTimeTable is
        // called just when the table is still absent at that moment.
        if (!TableExists(session, TargetDatabase, tnLogTime) && !recorder.CreateTimeTable())
            throw Exception(QStringLiteral("Cannot create the table ") + tnLogTime);
    }
}

void TDatabaseUpgrade::CreateContactTableStep()
{
    TSession& session = *FindSession(SessionName);
    if (TableExists(session, TargetDatabase, tnContact))
        return;
    if (!CreateContactTable(TargetDatabase, SessionName))
        throw Exception(QStringLiteral("Cannot create the table ") + tnContact);
}

// ------------------------------------------------------------------------- requests

namespace {

// The requests rebuild creates and compares its columns in this spelling, so old and new names
// meet in one form.
QString Col(const QString& Name)
{
    return ToSQLNameOf(Name);
}

} // namespace

void TDatabaseUpgrade::RebuildLogStep()
{
    TTable table;
    table.SetDatabaseName(TargetDatabase);
    table.SetSessionName(SessionName);
    table.SetTableName(tnLog);
    table.FieldDefs().Update();
    // Done already: the last field this step adds is there.
    if (table.FieldDefs().Find(Col(fnClosed_)) && table.FieldDefs().Find(Col(fn_Target_Date)))
        return;
    const TFieldDefs& old = table.FieldDefs();
    // Asks about the columns of the source table, not of the one being built.
    auto missing = [&old](const QString& Name) { return !old.Find(Name); };

    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &table;
    rebuilder.CreateField = [&rebuilder](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        const QString name = Col(Src->Name);
        // A renamed column is noted as "old=new", so that its data can be matched to the column
        // with the other name.
        if (name != Src->Name)
            rebuilder.FieldNameMap << Src->Name + QLatin1Char('=') + name;
        TFieldType type = Src->DataType;
        int size = Src->Size;
        // Booleans become small integers, and a counter column becomes a plain integer, so that it
        // takes the copied numbers as they are.
        if (type == ftBoolean)
            type = ftSmallint;
        else if (type == ftAutoInc)
            type = ftInteger;
        // Text widths move up to two steps: 12 becomes 40 and 60 becomes 80, while 40, 80 and
        // anything under 10 stay. The priority column is left out because it has its own rule,
        // from 2 to 10.
        if (type == ftString && name.compare(Col(fn_PRIORITY), Qt::CaseInsensitive) != 0) {
            if (size >= 10 && size <= 39)
                size = 40;
            else if (size >= 41 && size <= 79)
                size = 80;
        }
        if (name.compare(Col(fn_PRIORITY), Qt::CaseInsensitive) == 0 && type == ftString && size == 2)
            size = 10;
        // Runs after the general widening, which would leave a title of 5 or 40 as it is; here
        // both become 80.
        if (name.compare(Col(fn_Title), Qt::CaseInsensitive) == 0 && size < 80)
            size = 80;
        Def = Dest->FieldDefs().Add(name, type, size, Src->Required);
        ++fno;
    };
    // New columns are placed by anchor: when the named column has just been created, its additions
    // follow it. The anchors are the target, check comment, company and close date columns.
    rebuilder.AfterCreateField = [this, missing](TTable* New, TFieldDef* Def, int& fno) {
        // Returns true when the column was really added. A column that the old table has, or that
        // was already added to the new one, is refused, so no name appears twice.
        auto add = [&](const QString& Name, TFieldType Type, int Size = 0) {
            if (!missing(Name) || New->FieldDefs().Find(Name))
                return false;
            New->FieldDefs().Add(Name, Type, Size, false);
            ++fno;
            return true;
        };
        const QString name = Def->Name;
        if (name.compare(Col(fn_Target), Qt::CaseInsensitive) == 0 && missing(QStringLiteral("_Target_Date")))
            add(Col(fn_Target_Date), ftDate);
        if (name.compare(Col(fn_Check_Cmt), Qt::CaseInsensitive) == 0) {
            if (add(fnKnowledge_Base_, ftString, 40))
                KnowledgeFieldAdded = true;
            add(Col(fn_Email), ftString, 80);
            for (int n = 1; n <= 5; ++n) {
                const QString memo = QStringLiteral("Memo%1_").arg(n);
                // The memo column stands for its group of three. When it is missing, the author
                // and date columns go through add as well, which skips one that is already there.
                if (!missing(memo))
                    continue;
                add(memo, ftMemo, 20);
                add(QStringLiteral("Memo%1_Author_").arg(n), ftString, 40);
                add(QStringLiteral("Memo%1_Date_").arg(n), ftDateTime);
            }
        }
        if (name.compare(QLatin1String("Company_"), Qt::CaseInsensitive) == 0 && add(fnContact_, ftString, 40))
            ContactAdded = true;
        if (name.compare(Col(fn_CLOSE_DATE), Qt::CaseInsensitive) == 0)
            add(fnClosed_, ftSmallint);
    };
    // The indexes are defined on the new table before it is created, so that they are made along
    // with it.
    rebuilder.BeforeCreateTable = [](TDataSet*, TDataSet* Dest) { SetLogIndexDefs(static_cast<TTable*>(Dest)); };
    rebuilder.OnCopyRecord = [](TDataSet*, TDataSet* New) {
        TField* target = New->FindField(Col(fn_Target));
        TField* targetDate = New->FindField(Col(fn_Target_Date));
        try {
            if (target && targetDate) {
                // Works on the new record, where the copied text already stands. Text that reads
                // as a date fills the date column; other text stays as it is and the date column
                // is emptied.
                const QString text = target->AsString().trimmed();
                if (IsDateText(text)) {
                    const TDateTime d = StrToDateTime(text);
                    targetDate->SetAsDateTime(d);
                    // The text is written back from the converted value, so that both columns show
                    // the same date in the program's format.
                    target->SetAsString(DateTimeToStr(d));
                } else {
                    targetDate->Clear();
                }
            }
        } catch (const Exception& e) {
            // A target text that reads as a date but does not convert keeps its text.
            WriteTrace(QStringLiteral("Upgrade Database"), e.Message());
            if (targetDate)
                targetDate->Clear();
        }
        if (TField* closed = New->FindField(fnClosed_)) {
            TField* closeDate = New->FindField(Col(fn_CLOSE_DATE));
            // The flag is derived from the close date: 1 when there is one, 0 when it is null or
            // the table has no such column.
            closed->SetAsInteger(closeDate && !closeDate->IsNull() ? 1 : 0);
        }
    };
    if (!rebuilder.Rebuild())
        throw Exception(QStringLiteral("The table %1 was not rebuilt").arg(tnLog));
}
