/*
 * Checks a table through the database engine, records the complaints in an error table and
 * rebuilds the table on request. SetTableName comes first: the directory, the bare table name and
 * the database are all derived from the stored file name, and Verify and Rebuild refuse an empty
 * one. Both register a progress callback that feeds the status dialogs, and a local guard object
 * takes it away again however they end. Engine errors leave as ETUtilityError with the failing
 * step added, while EAbort passes unchanged.
 */
#include "dbutil/tutility.h"

#include "data/trace.h"
#include "dbutil/statusdialogs.h"
#include "platform/db/dberrors.h"
#include "platform/db/enginecallback.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// "name.ext" -> "name.DB", the directory kept.
QString WithDbExtension(const QString& Name)
{
    // An empty name stays empty, so a caller can still tell "not set" from a real name.
    if (Name.isEmpty())
        return Name;
    // Only the last extension is exchanged: "BadTable/a.b.db" becomes "BadTable/a.b.DB".
    const QFileInfo info(Name);
    const QString dir = Name.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') : QString();
    return dir + info.completeBaseName() + QStringLiteral(".DB");
}

// A name with a directory must name an existing one.
QString CheckedName(const QString& Name)
{
    const QString name = WithDbExtension(Name);
    if (name.contains(QLatin1Char('/')) && !QFileInfo(QFileInfo(name).path()).isDir())
        throw ETUtilityError(QStringLiteral("Invalid directory path"));
    return name;
}

ETUtilityError Wrapped(const Exception& Error, const char* EntryPoint)
{
    // The step goes on a second line, as in "<message>", then "Trying TUVerifyTable".
    return ETUtilityError(Error.Message() + QStringLiteral("\r\n") + QStringLiteral("Trying") + QLatin1Char(' ')
                          + QLatin1String(EntryPoint));
}

} // namespace

QString SideTablesFile(const QString& Directory)
{
    return QDir(Directory).filePath(QLatin1String(LocalDatabaseFileName));
}

TTUtility::TTUtility(QObject* owner) : QObject(owner) {}

TTUtility::~TTUtility() = default;

void TTUtility::SetTableName(const QString& Name)
{
    // Stored before the check because Directory, BareTableName and TableDatabase all read this
    // member.
    m_tableName = Name;
    if (Name.isEmpty())
        return;
    const QString directory = Directory();
    const QString bare = BareTableName();
    bool found = false;
    // The engine is asked only when the directory holds a database file; otherwise the table
    // counts as not found.
    if (QFileInfo::exists(SideTablesFile(directory))) {
        try {
            found = TableDatabase()->TableExists(bare);
        } catch (const Exception& e) {
            // A file the engine cannot read holds no table it could find: the verify of
            // the job's own tables reports damage, a name given here is simply not found.
            TraceIgnored(QStringLiteral("TUtility"), e);
            found = false;
        }
    }
    if (!found) {
        // Cleared before the throw, so a later Verify or Rebuild refuses to run instead of working
        // on a name that failed the check.
        m_tableName.clear();
        throw ETUtilityError(QStringLiteral("Table not found."));
    }
}

QString TTUtility::Directory() const
{
    return QFileInfo(m_tableName).path();
}

QString TTUtility::BareTableName() const
{
    return QFileInfo(m_tableName).completeBaseName();
}

TDatabase* TTUtility::TableDatabase() const
{
    // The database the program already has on the directory, else one made for it.
    const QString directory = QDir(Directory()).absolutePath();
    TSession& session = Session();
    // The program's own (named) database comes before one the session made for the name.
    for (const bool temporary : {false, true}) {
        // Both sides are compared as absolute paths, so a relative and an absolute spelling of one
        // directory match. SQL server connections are passed over.
        for (int i = 0; i < session.DatabaseCount(); ++i) {
            TDatabase* database = session.Databases(i);
            if (database->Temporary() == temporary && !database->IsSQLBased()
                && QDir(database->Directory()).absolutePath() == directory) {
                // The database found may be known to the session but still closed, so it is opened
                // before it is handed out.
                database->Open();
                return database;
            }
        }
    }
    return session.OpenDatabase(directory);
}

QString TTUtility::InTableDirectory(const QString& Name) const
{
    // A slash marks a name that already carries its directory. For table "/data/Orders.db",
    // "KEYVIOL.DB" becomes "/data/KEYVIOL.DB".
    return Name.contains(QLatin1Char('/')) ? Name : Directory() + QLatin1Char('/') + Name;
}

void TTUtility::SettErrTableName(const QString& Name)
{
    m_errTable = CheckedName(Name.isEmpty() ? QStringLiteral("__TUERR.DB") : Name);
}

QString TTUtility::tBkUpTableName() const
{
    // For table "/data/Orders.db": a name with a directory is returned as it is, the bare name
    // "Old.DB" gives "/data/Old_.DB", and no name gives "/data/Orders_.DB".
    if (!m_bkUpTable.isEmpty()) {
        if (m_bkUpTable.contains(QLatin1Char('/')))
            return m_bkUpTable;
        const QFileInfo info(m_bkUpTable);
        return Directory() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_.DB");
    }
    if (m_tableName.isEmpty())
        return QString();
    return Directory() + QLatin1Char('/') + BareTableName() + QStringLiteral("_.DB");
}

void TTUtility::SettBkUpTableName(const QString& Name)
{
    // Unlike the other side tables an empty name gets no default here; tBkUpTableName then derives
    // one from the table.
    m_bkUpTable = CheckedName(Name);
}

void TTUtility::SettKeyVTableName(const QString& Name)
{
    m_keyVTable = CheckedName(Name.isEmpty() ? QStringLiteral("KEYVIOL.DB") : Name);
}

void TTUtility::SettProbTableName(const QString& Name)
{
    m_probTable = CheckedName(Name.isEmpty() ? QStringLiteral("PROBLEMS.DB") : Name);
}

void TTUtility::SetCBVerifyDialog(TVerifyDlg* Dialog)
{
    m_verifyDlg = Dialog;
    // Attaching a dialog turns the callbacks on, but passing null does not turn them off.
    if (Dialog)
        CBActive = true;
}

void TTUtility::SetCBRebuildDialog(TRebuildDlg* Dialog)
{
    m_rebuildDlg = Dialog;
    if (Dialog)
        CBActive = true;
}

QString TTUtility::SideTableOf(const QString& Name)
{
    return QFileInfo(Name).completeBaseName();
}

QString TTUtility::SideFile() const
{
    // The key-violation table's directory decides the file for both side tables of a rebuild, so
    // the problem table's own directory is not consulted.
    return SideTablesFile(QFileInfo(InTableDirectory(m_keyVTable)).path());
}

void TTUtility::Verify()
{
    if (m_tableName.isEmpty())
        throw ETUtilityError(QStringLiteral("Invalid TUVerify parameters"));
    // The callback holds a reference to this local, so it must stay alive until the guard below
    // has removed the callback.
    TEngineProgress progress;
    if (CBActive) {
        RegisterEngineCallback(cbGeneralProgress, nullptr, this, &progress, [this, &progress](void*) {
            const int colon = progress.Message.indexOf(QLatin1Char(':'));
            // When the percentage is not positive, the number after the colon counts: "Records:
            // 42" gives 42. Without a colon the search returns -1 and the whole text is parsed;
            // text that is no number gives 0. The dialog gets the remainder by 101, which keeps 0
            // to 100 unchanged and turns 150 into 49.
            const int value = progress.PercentDone > 0 ? progress.PercentDone : progress.Message.mid(colon + 1).trimmed().toInt();
            // Phase 6 is the integrity of the table as a whole.
            if (m_verifyDlg)
                m_verifyDlg->ReportProgress(value % 101, progress.Message, 6, 0, 0);
            if (OnInfoVerify)
                OnInfoVerify(value, progress.Message, 6, 0, 0);
            // Lets the status window repaint while the engine is busy; other pending events are
            // handled here too, in the middle of the verify.
            QCoreApplication::processEvents();
            return cbrContinue;
        });
        if (m_verifyDlg)
            m_verifyDlg->Open();
    }
    // Closes the dialog and replaces the callback with an empty one on return and on a throw
    // alike. Being declared after progress, it is destroyed before it.
    struct TEnd
    {
        TTUtility* Self;
        bool Active;
        ~TEnd()
        {
            if (Self->m_verifyDlg)
                Self->m_verifyDlg->Close();
            if (Active)
                RegisterEngineCallback(cbGeneralProgress, nullptr, Self, nullptr, TEngineCallback());
        }
    } end{this, CBActive};
    VerifyStatus = 0;
    VerifyProblems.clear();
    try {
        VerifyStatus = TableDatabase()->VerifyTableStatus(BareTableName(), VerifyProblems);
    } catch (const EAbort&) {
        // Caught ahead of the general handler so that an abort is not turned into an error with a
        // message.
        throw;
    } catch (const Exception& e) {
        throw Wrapped(e, "TUVerifyTable");
    }
    if (m_verifyDlg)
        m_verifyDlg->SetStatusText(VerifyStatus == 0 ? QStringLiteral("Table Ok") : QStringLiteral("Table requires rebuild."));
    // Also runs for a sound table, so the error table then exists without rows from an earlier
    // verify.
    WriteErrorTable();
}

void TTUtility::WriteErrorTable()
{
    // The findings of the verify: "Error Code", "Error Level", "Error Message".
    const QString name = InTableDirectory(m_errTable);
    const QString directory = QFileInfo(name).path();
    TTable errors;
    errors.SetDatabaseName(directory);
    errors.SetTableName(SideTableOf(name));
    // A table left by an earlier verify is dropped, so the rows describe the last run only.
    if (errors.Database()->TableExists(errors.TableName()))
        errors.DeleteTable();
    errors.FieldDefs().Add(QStringLiteral("Error Code"), ftSmallint);
    errors.FieldDefs().Add(QStringLiteral("Error Level"), ftSmallint);
    errors.FieldDefs().Add(QStringLiteral("Error Message"), ftString, 150);
    errors.CreateTable();
    const QString sql = QStringLiteral("INSERT INTO \"%1\" VALUES (?, ?, ?)").arg(errors.TableName());
    // The text is cut to the 150 characters of its field. A problem found with status 2 is stored
    // with code 2 and level 1; from status 3 on the level is 3.
    for (const QString& problem : std::as_const(VerifyProblems))
        errors.Database()->Execute(sql, {VerifyStatus, VerifyStatus >= 3 ? 3 : 1, problem.left(150)});
}

TTableStructure TTUtility::GetTableStructure()
{
    TTableStructure structure;
    structure.TableName = BareTableName();
    structure.Pack = Pack;
    try {
        TTable table;
        table.SetDatabaseName(Directory());
        table.SetTableName(BareTableName());
        // Loads the field definitions from the table itself; the loop below depends on it.
        table.FieldDefs().Update();
        for (int i = 0; i < table.FieldDefs().Count(); ++i)
            structure.FieldNames << table.FieldDefs()[i]->Name;
    } catch (const Exception& e) {
        throw Wrapped(e, "TUFillCRTblDesc");
    }
    return structure;
}

void TTUtility::Rebuild(const TTableStructure& Structure)
{
    if (Structure.TableName.isEmpty())
        throw ETUtilityError(QStringLiteral("Invalid table description pointer parameter"));
    if (m_tableName.isEmpty())
        throw ETUtilityError(QStringLiteral("Invalid TURebuild parameters"));
    TEngineProgress progress;
    if (CBActive) {
        RegisterEngineCallback(cbGeneralProgress, nullptr, this, &progress, [this, &progress](void*) {
            const int colon = progress.Message.indexOf(QLatin1Char(':'));
            // The number goes to OnInfoRebuild only; the dialog gets the message with -1 in place
            // of a value.
            const int value = progress.Message.mid(colon + 1).trimmed().toInt();
            if (m_rebuildDlg)
                m_rebuildDlg->ReportProgress(-1, progress.Message);
            if (OnInfoRebuild)
                OnInfoRebuild(value, progress.Message);
            QCoreApplication::processEvents();
            return cbrContinue;
        });
        if (m_rebuildDlg)
            m_rebuildDlg->Open();
    }
    // Same guard as in Verify: it also covers the throws of the copy step below.
    struct TEnd
    {
        TTUtility* Self;
        bool Active;
        ~TEnd()
        {
            if (Self->m_rebuildDlg)
                Self->m_rebuildDlg->Close();
            if (Active)
                RegisterEngineCallback(cbGeneralProgress, nullptr, Self, nullptr, TEngineCallback());
        }
    } end{this, CBActive};
    TDatabase* database = TableDatabase();
    // The damaged file is kept whole under the backup table's name before anything changes.
    const QString copy = InTableDirectory(tBkUpTableName());
    // QFile::copy does not overwrite, so a copy from an earlier repair has to go first.
    QFile::remove(copy);
    // What is copied is the whole database file, not just the one table. If that fails, the throw
    // comes before the engine has changed anything.
    if (!QFile::copy(database->DatabaseFile(), copy))
        throw ETUtilityError(QStringLiteral("Cannot copy the damaged database to ") + copy + QStringLiteral("\r\nTrying TURebuildTable"));
    try {
        // Both side tables are passed by their names inside the one side file.
        LastRebuild = database->RebuildTable(Structure.TableName, SideFile(), SideTableOf(m_keyVTable), SideTableOf(m_probTable));
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Wrapped(e, "TURebuildTable");
    }
    if (m_rebuildDlg)
        m_rebuildDlg->ReportProgress(-1, QStringLiteral("REBUILD COMPLETED SUCCESSFULLY"));
}
