// TDatabase: one database the program works with: a local database in a directory (an
// embedded SQLite file) or an SQL server reached through ODBC.
#pragma once

#include "platform/db/dbtypes.h"

#include <QObject>
#include <QStringList>
#include <memory>

class TRowReader;
class TRowWriter;
class TSession;
class TTable;
class QSqlDatabase;

// The kind of server behind a database. Local is the embedded engine; the others are
// reached through ODBC and tell the layer which SQL forms the server takes.
enum class TDatabaseKind { Local, SQLite, PostgreSQL, MSSQL, Oracle, MySQL, OtherODBC };

// A database. DatabaseName is the name tables and queries use to find it in its session.
//
// Local (DriverName "STANDARD" or "PARADOX", or empty with a Directory): the tables of the
// directory live in one SQLite file in it (LocalDatabaseFileName), opened with a rollback
// journal and a busy time-out, which hold on a network share; several processes may use
// it at once (see TTable for locks). The session's private directory (a writable one) is
// the exception: its scratch tables live in an unnamed database of the connection's own,
// empty when it opens and gone when it closes, never in a file there.
//
// ODBC (any other DriverName, or an "ODBC CONNECT STRING" parameter): Params holds
// "NAME=value" lines. "ODBC CONNECT STRING" (or "CONNECT STRING") is used as it stands;
// otherwise a connection string is made of "SERVER NAME" (the data source name, DSN),
// "USER NAME" (UID), "PASSWORD" (PWD) and "DATABASE NAME" (DATABASE). The password is
// never traced or shown.
//
// Open failures raise EDBEngineError (DBIERR_OPENFAILED; DBIERR_CANTLOADLIBRARY when the
// ODBC driver is missing).
class TDatabase : public QObject
{
public:
    explicit TDatabase(QObject* owner = nullptr);
    ~TDatabase() override;

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name);
    QString AliasName() const { return m_aliasName; }
    QString DriverName() const { return m_driverName; }
    void SetDriverName(const QString& name);
    QStringList& Params() { return m_params; }
    const QStringList& Params() const { return m_params; }
    // The value of a "NAME=value" parameter (name ignoring case), "" when absent.
    QString ParamValue(const QString& name) const;
    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name);
    TSession* Session() const;
    // The directory of a local database. For a local database without a Directory the
    // PATH parameter, or the DatabaseName when it names a directory, is used.
    QString Directory() const;
    void SetDirectory(const QString& directory);
    // Path of the SQLite file of a local database (empty for ODBC).
    QString DatabaseFile() const;
    void SetLoginPrompt(bool value) { m_loginPrompt = value; }
    void SetKeepConnection(bool value) { m_keepConnection = value; }
    void SetTransIsolation(TTransIsolation value) { m_transIsolation = value; }
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool value) { m_exclusive = value; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    // True for a database made by the session for a directory name (not by the program).
    bool Temporary() const { return m_temporary; }
    void SetTemporary(bool value) { m_temporary = value; }

    // Connects (creating the SQLite file and the lock area of a local database when
    // missing). Connecting a connected database does nothing.
    void Open();
    // Closes the connection; tables and queries open on it are closed first (an edit in
    // progress is cancelled, their locks released).
    void Close();
    bool Connected() const;
    // True while the connection to a server is known to be lost (an error of a use said
    // so) and has not been opened again: the next use opens it again and raises the
    // lost-connection error (IsConnectionLost) when the server cannot be reached yet.
    bool ConnectionLost() const;

    // True for a database reached through ODBC (the "SQL" path of the program).
    bool IsSQLBased() const;
    TDatabaseKind Kind() const;

    // Transactions: one at a time per database. StartTransaction while one is active
    // raises EDatabaseError; Commit and Rollback without one raise EDatabaseError.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Names of the tables (without the layer's own bookkeeping tables), sorted ignoring case.
    void GetTableNames(QStringList& list, bool systemTables = false);
    bool TableExists(const QString& tableName);
    // Runs one statement that returns no rows; returns the rows affected. Values bound to
    // "?" placeholders in order. Raises EDBEngineError.
    int Execute(const QString& sql, const QVariantList& values = QVariantList());

    // Engine maintenance of local tables (ODBC: raise DBIERR_NOTSUPPORTED except Verify,
    // which reports nothing). Pack and the two rebuilds need a table no other user holds
    // (DBIERR_FILEBUSY otherwise); Verify reads only and may run while others work.
    // Compacts the database file (free pages returned to the file system); the progress
    // callback is called on the way and may cancel (EAbort, nothing changed).
    void PackTable(const QString& tableName);
    // Checks the table and its indexes; returns the problems found (empty: sound).
    QStringList VerifyTable(const QString& tableName);
    // Rebuilds the table's indexes from its rows.
    void RebuildIndexes(const QString& tableName);
    // Copies the table's rows into a fresh table of the same structure and swaps it in
    // (repairs damage that VerifyTable reports); returns the number of rows kept.
    int RebuildTable(const QString& tableName);

    // What a rebuild with side tables did: rows kept, rows set aside for breaking a key,
    // rows set aside because the fresh table refused them otherwise.
    struct TRebuildResult
    {
        int Rows = 0;
        int KeyViolations = 0;
        int Problems = 0;
    };
    // Rebuilds the table from the rows that still read, also when pages of its indexes
    // are damaged: the database is written afresh into a temporary file beside it (the
    // table row by row, the others as they are, every index made again) and that image
    // then replaces the database's content in one transaction. Rows the fresh table
    // refuses for a key go to KeyViolTable, rows it refuses otherwise to ProblemTable;
    // both are made anew (the table's columns, no key) in the SQLite file SideFile, never
    // in this database. Needs a table no other user holds (DBIERR_FILEBUSY); the progress
    // callback sees "Records copied: n" and may cancel (EAbort, nothing changed). Raises
    // EDBEngineError when the rows cannot be read (DBIERR_FILECORRUPT).
    TRebuildResult RebuildTable(const QString& tableName, const QString& SideFile, const QString& KeyViolTable,
                                const QString& ProblemTable);
    // A verdict on the table: 0 sound; 1 the engine complains about its indexes only;
    // 2 other complaints while every row of the table still reads (a damaged index page);
    // 3 rows cannot be read, or the file is damaged or no database (SQLITE_CORRUPT,
    // SQLITE_NOTADB). Problems receives the engine's complaints (the error's text for 3).
    // Reads only; the progress callback is called on the way.
    int VerifyTableStatus(const QString& tableName, QStringList& Problems);
    // Copies the whole database file into File with the engine's online backup: a
    // consistent image taken while other programs read and write. The copy goes in steps;
    // after each the progress callback gets the percentage and may cancel. When other
    // programs' writes keep restarting it, the rest is copied in one last step, during
    // which their saves wait (their busy time-out) rather than fail. The image is written
    // into a temporary file beside File that replaces File only when complete: false when
    // cancelled (File untouched). Raises EDBEngineError (DBIERR_NOTSUPPORTED for ODBC).
    bool BackupTo(const QString& File, int StepPages = 1024);

    // The rows of a SELECT read straight from the engine (see TRowReader), with values bound
    // to "?" placeholders in order; null when the database offers no such reader (ODBC but
    // PostgreSQL).
    // Raises EDBEngineError for a statement that cannot be prepared. Raises when not
    // connected.
    std::unique_ptr<TRowReader> OpenRowReader(const QString& sql, const QVariantList& values = QVariantList(),
                                              const QString& context = QString());
    // Around a read of every row of a table (a list view's scan): the database may read
    // such a scan differently while the scope lives; nothing changes in what it reads.
    class TLargeScanScope
    {
    public:
        explicit TLargeScanScope(TDatabase& db);
        ~TLargeScanScope();
        TLargeScanScope(const TLargeScanScope&) = delete;
        TLargeScanScope& operator=(const TLargeScanScope&) = delete;

    private:
        TDatabase& m_db;
        bool m_begun = false;
    };

    // A writer of rows into the table's columns straight to the engine (see TRowWriter);
    // null when the database offers none (ODBC). Needs an active transaction. With
    // DeferIndexes the table's secondary indexes are dropped now and created again by
    // TRowWriter::Finish: a large load into a table then costs one sort per index instead
    // of a scattered insert per row, and the indexes come back as they were declared (a
    // rollback of the transaction restores them too). The primary key stays and keeps
    // its check. Raises EDBEngineError for a missing table or unknown columns.
    std::unique_ptr<TRowWriter> OpenRowWriter(const QString& tableName, const QStringList& columns,
                                              bool DeferIndexes = false, const QString& context = QString());

    // A number that changes whenever another connection (another program) has committed a
    // change to a local database since the last call's value; compare two readings to learn
    // whether others wrote. 0 for ODBC databases. Raises when not connected.
    qint64 DataVersion();

    // The Qt connection (for the layer's own classes). Raises when not connected.
    QSqlDatabase Connection() const;
    // Internal state shared with the layer's classes.
    struct Impl;
    Impl* Internal() const { return m_impl.get(); }

private:
    void EnsureConnected();
    QString m_databaseName;
    QString m_aliasName;
    QString m_driverName;
    QStringList m_params;
    QString m_sessionName;
    QString m_directory;
    bool m_loginPrompt = false;
    bool m_keepConnection = true;
    TTransIsolation m_transIsolation = tiReadCommitted;
    bool m_exclusive = false;
    bool m_readOnly = false;
    bool m_temporary = false;
    bool m_inTransaction = false;
    std::unique_ptr<Impl> m_impl;
};

// File name of the SQLite file that holds a local database's tables, in its directory.
extern const char* const LocalDatabaseFileName;
// Name of the folder of a directory that holds the lock files of sessions and tables.
extern const char* const LockAreaFolderName;
