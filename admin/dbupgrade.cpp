#include "admin/dbupgrade.h"

#include "data/datasetroutines.h"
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

const QString OldRevisionColumn = QStringLiteral("Revision_");

} // namespace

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

TDatabaseUpgrade::TDatabaseUpgrade(const QString& DatabaseName, const TUpgradePlan& Plan)
    : TargetDatabase(DatabaseName), SessionName(Session().SessionName()), Plan(Plan)
{
}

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
    FailedStep.clear();
    FailureReason.clear();
    return RunStep(QStringLiteral("Create revisions table"), &TDatabaseUpgrade::CreateRevisionsTableStep)
           && RunStep(QStringLiteral("Rebuild revisions table"), &TDatabaseUpgrade::RebuildRevisionsStep)
           && RunStep(QStringLiteral("Create knowledge base tables"), &TDatabaseUpgrade::CreateKnowledgeTablesStep)
           && RunStep(QStringLiteral("Create contact table"), &TDatabaseUpgrade::CreateContactTableStep);
}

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
    table.FieldDefs().Update();
    // Done already (a new table, or an earlier run got this far).
    if (!table.FieldDefs().Find(OldRevisionColumn))
        return;
    if (ZorvRevisions())
        ZorvRevisions()->CloseTable();

    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &table;
    rebuilder.CreateField = [](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        if (Src->Name.compare(OldRevisionColumn, Qt::CaseInsensitive) != 0)
            return;
        Def = Dest->FieldDefs().Add(fnRevision_ID_, ftString, 20);
        ++fno;
        Dest->FieldDefs().Add(fnUpdated_, ftDateTime);
        ++fno;
    };
    rebuilder.OnCopyRecord = [](TDataSet* Old, TDataSet* New) {
        TField* number = Old->FindField(OldRevisionColumn);
        TField* id = New->FindField(fnRevision_ID_);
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
    if (!TableExists(session, TargetDatabase, tnKnowBase) || IsTableEmpty(session, TargetDatabase, tnKnowBase)) {
        KnowledgeBaseNew = true;
        RecreateEmptyTable(tnKnowBase, &CreateKnowBaseTable);
    }
    if (!TableExists(session, TargetDatabase, tnKnowType) || IsTableEmpty(session, TargetDatabase, tnKnowType))
        RecreateEmptyTable(tnKnowType, &CreateKnowTypeTable);
    if (!TableExists(session, TargetDatabase, tnLogTime)) {
        KnowledgeBaseNew = true;
        TZorvTimeRecorder recorder(nullptr, QString(), TargetDatabase, tnLogTime);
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
