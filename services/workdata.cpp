/*
 * Turns posts and deletes in the child tables of a work request into change-history rows and tells
 * the affected windows. A snapshot of the row, taken after an edit starts or before a delete,
 * waits in the table's OrigValues; the handler that runs after the post or delete hands it to the
 * history writer, empties it and then refreshes the windows. HookChildTable must run on a table
 * before any of this happens. The login part can hold back one login record until
 * RecordPendingLogin is called, directly or by the hook on the database's next write.
 */
#include "services/workdata.h"

#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/recordlists.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/busyscope.h"
#include "platform/db/table.h"
#include "platform/db/database.h"
#include "platform/db/writeorder.h"
#include "services/changehistory.h"

#include <QFileInfo>
#include <utility>

TWorkData* WorkData = nullptr;

namespace {

TFilterTable* ChildTable(TDataSet* DataSet)
{
    return dynamic_cast<TFilterTable*>(DataSet);
}

// The row's values as the history writer compares them.
void KeepStartValues(TFilterTable* Table)
{
    // Switched on before OrigValues is dereferenced below; ClearStartValues tests the pointer
    // instead, as it may run on a table that keeps no values.
    if (!Table->UseOrigValues())
        Table->SetUseOrigValues(true);
    Table->OrigValues->clear();
    for (int i = 0; i < Table->FieldCount(); ++i)
        Table->OrigValues->append(Table->Fields(i)->FieldName() + QLatin1Char('=')
                                  + TZorvChangeHistory::GetFieldValueText(Table->Fields(i)));
}

void ClearStartValues(TFilterTable* Table)
{
    if (Table->OrigValues)
        Table->OrigValues->clear();
}

TChildTableHost* OpenRequestWindow()
{
    return dynamic_cast<TChildTableHost*>(FindWindowOfKind(TWindowKind::Request));
}

} // namespace

TWorkData::TWorkData(QObject* Owner) : QObject(Owner)
{
    TabChange = new TTable(this);
    TabChange->setObjectName(QStringLiteral("TabChange"));
    TabChange->SetTableName(tnLogChg);
    TabChange->SetTableType(ttParadox);
    SetKeyIndex(TabChange, IsSQL);
    TabChange->SetDatabaseName(DataDatabaseName);
    TabChange->AfterOpen = [](TDataSet*) { WriteTrace(QStringLiteral("WorkDataMod:"), QStringLiteral("After Open LogChg")); };
    ChangeHist = new TZorvChangeHistory(this);
    ChangeHist->SetChangeTable(TabChange);
    WorkData = this;
}

TWorkData::~TWorkData()
{
    // A login the session never showed a screen for stays unrecorded.
    if (m_loginPending && m_loginDatabase)
        SetBeforeNextWrite(*m_loginDatabase, nullptr);
    // A module created later has taken over the global pointer, so it is cleared only while it
    // still points here.
    if (WorkData == this)
        WorkData = nullptr;
}

void TWorkData::WriteChange(int RequestID, const QStringList* StartValues, int Kind, const QString& Label,
                            TDataSet* DataSet)
{
    // Taken afresh for each row, so a change of login after construction is followed.
    ChangeHist->LoginId = loginInformation.LoginID;
    ChangeHist->WriteChangedRecord(RequestID, StartValues, Kind == 1, QString(), QString(), Label, DataSet);
}

QString TWorkData::TableLabel(TFilterTable* Table)
{
    // The base name drops folder and extension: "LogCmt.db" becomes "logcmt", then "Logcmt". An
    // empty name stays empty, as it has no first letter to raise.
    QString label = QFileInfo(Table->TableName()).completeBaseName().toLower();
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

void TWorkData::AuxTabAfterEdit(TDataSet* DataSet)
{
    if (TFilterTable* table = ChildTable(DataSet))
        KeepStartValues(table);
}

void TWorkData::AuxTabSetChangedValues(TDataSet* DataSet)
{
    TFilterTable* table = ChildTable(DataSet);
    if (!table)
        return;
    KeepStartValues(table);
    // After the delete the row can no longer be read, so AuxTabAfterDelete takes the request ID
    // from the tag: a first field of 42 gives a history row for request 42.
    table->SetTag(table->FieldCount() > 0 ? table->Fields(0)->AsInteger() : 0);
}

void TWorkData::AuxTabAfterPost(TDataSet* DataSet)
{
    TFilterTable* table = ChildTable(DataSet);
    if (!table)
        return;
    table->ClearCountCache();
    table->Changed = true;
    // The start values belong to this one row: they are dropped once its history row is
    // written (or failed), so the next row posted is never compared with them.
    try {
        WriteChange(table->Fields(0)->AsInteger(), table->OrigValues.get(), 0, TableLabel(table), table);
    } catch (...) {
        ClearStartValues(table);
        throw;
    }
    ClearStartValues(table);
    TellWindows(table, false);
}

void TWorkData::AuxTabAfterDelete(TDataSet* DataSet)
{
    TFilterTable* table = ChildTable(DataSet);
    if (!table)
        return;
    table->ClearCountCache();
    table->Changed = true;
    // Done before the history write, so the notes summary is updated even when that write throws;
    // TellWindows is then not reached.
    if (TChildTableHost* requestWindow = OpenRequestWindow())
        requestWindow->UpdateNotesSummary();
    try {
        WriteChange(table->Tag(), table->OrigValues.get(), 1, TableLabel(table), table);
    } catch (...) {
        ClearStartValues(table);
        throw;
    }
    ClearStartValues(table);
    TellWindows(table, true);
}

// An open request window is told alone; the list windows get the broadcast only when there is
// none.
void TWorkData::TellWindows(TFilterTable* Table, bool Deleted)
{
    if (TChildTableHost* requestWindow = OpenRequestWindow()) {
        if (Deleted)
            requestWindow->RefreshDisplay();
        else
            requestWindow->ChildTablePosted(Table);
        return;
    }
    BroadcastToListWindows(nullptr, rcRecordsChangedElsewhere);
}

void TWorkData::AuxTabNewRecord(TDataSet* DataSet)
{
    if (TFilterTable* table = ChildTable(DataSet)) {
        // Values left by an edit that was cancelled must not be compared with the new row, which
        // therefore posts with an empty list.
        ClearStartValues(table);
        table->ClearCountCache();
    }
}

// Replaces handlers already set on these five events. The lambdas hold this module's pointer, so
// it must outlive the table's use of them.
void TWorkData::HookChildTable(TFilterTable* Table)
{
    Table->SetUseOrigValues(true);
    // After the edit read the row again under its lock: the start values are the row as
    // stored, so the history row names this edit's changes only.
    Table->AfterEdit = [this](TDataSet* d) { AuxTabAfterEdit(d); };
    Table->BeforeDelete = [this](TDataSet* d) { AuxTabSetChangedValues(d); };
    Table->AfterPost = [this](TDataSet* d) { AuxTabAfterPost(d); };
    Table->AfterDelete = [this](TDataSet* d) { AuxTabAfterDelete(d); };
    Table->OnNewRecord = [this](TDataSet* d) { AuxTabNewRecord(d); };
}

void TWorkData::ZeroNullFields(TDataSet* DataSet)
{
    ZeroNullNumericFields(DataSet);
}

void TWorkData::ListActiveUsers(QStringList& List)
{
    TBusyScope busy(nullptr, BusyWaitCursor);
    ListLoggedInUsers(ChangePollTable, List);
}

void TWorkData::RecordLogin()
{
    // A record that still waits goes first (a second login before the first screen).
    RecordPendingLogin();
    // The exchange uses up the deferral, so it covers one login only. Without a poll table or
    // database there is no write to hook, and the login is recorded at once.
    if (std::exchange(m_deferLogin, false) && ChangePollTable && ChangePollTable->Database()) {
        // Nothing of the session reaches the database before its login record: the next
        // write there writes it first.
        m_loginPending = true;
        m_loginDatabase = ChangePollTable->Database();
        SetBeforeNextWrite(*m_loginDatabase, [this] { RecordPendingLogin(); });
        return;
    }
    ::RecordLogin(loginInformation.NetUser, loginInformation.LoginID, m_currentPerson, ChangePollTable);
}

void TWorkData::DeferLoginRecord()
{
    m_deferLogin = true;
}

void TWorkData::RecordPendingLogin()
{
    // The flag falls and the hook goes before the record is written, because that write would
    // otherwise trigger the hook and enter here again.
    if (!std::exchange(m_loginPending, false))
        return;
    if (m_loginDatabase)
        SetBeforeNextWrite(*m_loginDatabase, nullptr);
    m_loginDatabase = nullptr;
    ::RecordLogin(loginInformation.NetUser, loginInformation.LoginID, m_currentPerson, ChangePollTable);
}
