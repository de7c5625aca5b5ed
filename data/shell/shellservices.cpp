#include "data/shell/shellservices.h"

#include "data/shell/appglobals.h"
#include "data/datasetroutines.h"
#include "data/filter/filtertable.h"
#include "data/shared/lookupcache.h"
#include "data/messagebox.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/hostservices.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString AttachFolder;
TIniMemo* SystemIniMemo = nullptr;
QStringList* DefaultColumnList = nullptr;
QString DefaultTabSettingsFile;
TChangeTableFieldNames ChangeTableFieldNames;
TZorvPermission* ProgramPermission = nullptr;
TFilterTable* ChangePollTable = nullptr;
TStartupValues StartupValues;
TVeskUserOptions* ProgramUserOptions = nullptr;


namespace {

// Set by the first handled open failure of any table; the lock clean-up runs once per
// program run.
bool g_openRetried = false;
// Set once the user has been told that the database needs repair or is damaged: the
// program is closing, and the tables it still opens on the way are not put to the user
// one by one.
bool g_damageReported = false;

bool IsTerminating()
{
    if (TerminatingHook)
        return TerminatingHook();
    return QCoreApplication::closingDown();
}

QString TableNameOf(TDataSet* Table)
{
    auto* table = dynamic_cast<TTable*>(Table);
    return table ? table->TableName() : Table->Name();
}

QString DatabaseNameOf(TDataSet* Table)
{
    auto* table = dynamic_cast<TTable*>(Table);
    return table ? table->DatabaseName() : QString();
}

void SetDisplayLabelsOf(TDataSet* Table)
{
    Table->DisableControls();
    for (int i = 0; i < Table->FieldCount(); ++i)
        Table->Fields(i)->SetDisplayLabel(GetFieldCaption(Table->Fields(i)));
    Table->EnableControls();
}

void OpenDataSet(TDataSet* Table)
{
    if (auto* filterTable = dynamic_cast<TFilterTable*>(Table))
        filterTable->SetActive(true);
    else
        Table->Open();
}

// What stands here for deleting the lock control files: the registrations of programs
// that no longer run are removed from the lock areas of the table's directory and of the
// network control directory. Live registrations and database files are never touched.
void RemoveStaleLockFiles(TTable* table)
{
    QString directory;
    // A clean-up that fails leaves the open to fail again, which then reports itself:
    // the failures here are only traced.
    try {
        directory = table->Database()->Directory();
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Attempt Delete"), e);
    }
    TSession* session = table->Session();
    if (!directory.isEmpty()) {
        WriteTrace(QStringLiteral("Attempt Delete"), directory);
        try {
            session->RemoveStaleLocks(directory);
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Attempt Delete"), e);
        }
    }
    if (session && !session->NetFileDir().isEmpty()) {
        WriteTrace(QStringLiteral("Attempt Delete"), session->NetFileDir());
        try {
            session->RemoveStaleLocks(session->NetFileDir());
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Attempt Delete"), e);
        }
    }
}

} // namespace

void ResetOpenRetryFlag()
{
    g_openRetried = false;
    g_damageReported = false;
}

bool CheckTableIndexes(TDataSet* Table)
{
    if (IsSQL)
        return true;
    auto* table = dynamic_cast<TTable*>(Table);
    if (!table)
        return true;
    if (g_damageReported)
        return false;
    // 0 sound; 1 and 2 damage a rebuild repairs (the rows still read); 3 rows that
    // cannot be read or a file that is damaged as a whole, which no repair brings back.
    int status = 2;
    QStringList problems;
    QString file;
    try {
        file = table->Database()->DatabaseFile();
        status = table->Database()->VerifyTableStatus(table->TableName(), problems);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Index Database Error"), e);
        if (EngineErrorCode(e) == DBIERR_FILECORRUPT) {
            // The engine cannot even start on the file (its header or schema is damaged,
            // or it was cut short): damage of the file as a whole.
            status = 3;
            problems << e.Message();
        } else {
            // A table the check cannot read for another reason is put to the user as
            // needing repair.
            status = 2;
        }
    }
    if (status == 0)
        return true;
    if (file.isEmpty())
        file = QDir(DatabaseNameOf(Table)).filePath(QLatin1String(LocalDatabaseFileName));
    g_damageReported = true;
    if (status >= 3)
        ReportDamagedDatabase(file, problems.isEmpty() ? QString() : problems.last());
    else
        AskRepairDatabase(table->TableName(), QString());
    return false;
}

void ReportDamagedDatabase(const QString& File, const QString& Problem)
{
    QString text = QStringLiteral("The database file is damaged:\r\n") + QDir::toNativeSeparators(File);
    if (!Problem.isEmpty())
        text += QStringLiteral("\r\n\r\n") + Problem;
    WriteTrace(QStringLiteral("Database Error"), text);
    MessageBoxDlg(QStringLiteral("Cannot Open Database"),
                  text + QStringLiteral("\r\n\r\nIt cannot be repaired: replace it with a backup copy. To keep what "
                                        "still reads from it, back it up first with VeskAdm, the database utility."),
                  mtError, mbOK);
    QCoreApplication::quit();
}

void AskRepairDatabase(const QString& TableName, const QString& Message)
{
    const QString text = TableName.isEmpty()
        ? Message
        : QStringLiteral("Table indexes are out of date:: \r\n") + TableName;
    WriteTrace(QStringLiteral("Index Database Error"), text);
    const int answer = MessageBoxDlg(QStringLiteral("Cannot Open Database"),
                                     text + QStringLiteral("\r\n\r\nWould you like to repair the errors?"),
                                     mtError, mbYesNo);
    IProgramHost* host = HostServices();
    if (answer == mrYes && host && host->CanRunDatabaseUtility())
        host->RunDatabaseUtility(2, QStringLiteral("/Repair"));
    QCoreApplication::quit();
}

bool OpenTableWithRepair(TDataSet* Table)
{
    if (!Table)
        return false;
    bool ok = true;
    bool retry = true;
    do {
        ok = true;
        retry = true;
        if (Table->Active())
            return true;
        auto* table = dynamic_cast<TTable*>(Table);
        if (table && IsOracle())
            table->SetTableName(table->TableName().toUpper());
        const QString where = DatabaseNameOf(Table) + QStringLiteral("->") + TableNameOf(Table);
        if (TraceWindow())
            WriteTrace(QStringLiteral("Open Start"), where);
        try {
            if (table) {
                table->SetDatabaseName(DataDatabaseName);
                table->SetTableType(ttParadox);
            }
            RecreateFields(*Table);
            if (IProgramHost* host = HostServices())
                host->ShowOpenStatus(QStringLiteral("Opening ") + QFileInfo(TableNameOf(Table)).completeBaseName());
            OpenDataSet(Table);
            ClearRequiredFlags(*Table);
            SetDisplayLabelsOf(Table);
            if (TraceWindow())
                WriteTrace(QStringLiteral("Open Done"), DatabaseNameOf(Table) + QStringLiteral("->") + TableNameOf(Table));
        } catch (const EDatabaseError& e) {
            ok = false;
            retry = false;
            int code = EngineErrorCode(e);
            // A local table the engine finds damaged while opening is put to the user as
            // needing repair, as an out-of-date index is.
            if (code == DBIERR_FILECORRUPT && !IsSQL)
                code = DBIERR_INDEXOUTOFDATE;
            const QString target = DatabaseNameOf(Table) + QStringLiteral("->") + TableNameOf(Table);
            if (code == DBIERR_INDEXOUTOFDATE && !IsSQL) {
                const bool usable = CheckTableIndexes(Table);
                g_openRetried = true;
                if (!usable)
                    return false;
            }
            if (code >= 11265 && code <= 11270 && !g_openRetried && table) {
                WriteTrace(QStringLiteral("Database Error"), target + e.Message());
                RemoveStaleLockFiles(table);
                g_openRetried = true;
                retry = true;
                continue;
            }
            if (!IsTerminating()) {
                WriteTrace(QStringLiteral("Database Error"),
                           QString::number(code, 16) + QLatin1Char(' ') + target + e.Message());
                if (code != 15879 && code != 15880)
                    MessageBoxDlg(QStringLiteral("Cannot Open Database"),
                                  QStringLiteral("Cannot open Table.\r\r") + e.Message(), mtError, mbOK);
            }
            throw;
        } catch (const Exception& e) {
            if (TraceWindow())
                WriteTrace(QStringLiteral("Cannot Open Database"),
                           DatabaseNameOf(Table) + QStringLiteral("->") + TableNameOf(Table) + e.Message());
            throw;
        }
    } while (!ok && retry);
    return ok;
}

bool CanUseLookupTable(const QString& LookupName)
{
    try {
        if (!ProgramPermission)
            return false;
        TZorvLookupCache* cache = ZorvLookupCache();
        if (!cache) {
            // The program's cache is made on the data database once that is open.
            if (TDatabase* database = Session().FindDatabase(DataDatabaseName))
                cache = CreateLookupCache(QCoreApplication::instance(), database, QString(), ChangePollTable,
                                          SystemIniMemo);
        }
        if (!cache)
            return false;
        return ProgramPermission->Level() >= cache->GetTableCache(LookupName)->Level();
    } catch (const Exception& e) {
        // Access that cannot be decided is not granted.
        TraceIgnored(QStringLiteral("Lookup Access"), e);
        return false;
    }
}

void SetComponentHint(QObject* Window, const QString& Name, const QString& Hint, int)
{
    if (!Window)
        return;
    QObject* component = Window->findChild<QObject*>(Name);
    // Actions and widgets both carry the two texts as properties.
    if (component) {
        component->setProperty("statusTip", Hint);
        component->setProperty("toolTip", Hint);
    }
}

QAction* HookMenuItem(QObject*, QObject* Window, const QString& Name, const std::function<void()>& Handler,
                      const QString& Hint)
{
    if (!Window)
        return nullptr;
    auto* action = Window->findChild<QAction*>(Name);
    if (!action)
        return nullptr;
    action->setStatusTip(Hint);
    action->setToolTip(Hint);
    if (Handler)
        QObject::connect(action, &QAction::triggered, action, [Handler]() { Handler(); });
    return action;
}
