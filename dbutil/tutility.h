// TTUtility: the table utility the compact and repair job drives. It verifies one table of
// a local database and rebuilds it from its own structure; the verify writes its findings
// into an error table, the rebuild keeps a copy of the damaged database file and sets the
// rows the fresh table refuses aside in a key-violation and a problem table. The error,
// key-violation and problem tables live in one database file of their own in the backup
// table's directory ("BadTable"), never in the damaged database.
//
// A table is named by its file name as the job gives it: "<directory>/<table>.db", where
// the directory is a local database directory holding the table.
#pragma once

#include "platform/core/exception.h"
#include "platform/db/database.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TRebuildDlg;
class TVerifyDlg;

class ETUtilityError : public Exception
{
public:
    using Exception::Exception;
};

// The structure a rebuild uses: the table's own, as the engine reads it from the table.
struct TTableStructure
{
    QString TableName;
    QStringList FieldNames;
    bool Pack = false;
};

class TTUtility : public QObject
{
    Q_OBJECT
public:
    explicit TTUtility(QObject* owner = nullptr);
    ~TTUtility() override;

    // Report progress to the status windows and the events during verify and rebuild.
    bool CBActive = false;
    bool Pack = true;
    int Options = 0;

    QString TableName() const { return m_tableName; }
    // An empty name only resets the derived backup name. A name whose table does not
    // exist clears the name and raises "Table not found.".
    void SetTableName(const QString& Name);
    // Names of the side tables: each ends in ".DB"; a name without a directory lies in
    // the table's directory (the backup table's name then gets "_" appended).
    QString tErrTableName() const { return m_errTable; }
    void SettErrTableName(const QString& Name);
    QString tBkUpTableName() const;
    void SettBkUpTableName(const QString& Name);
    void SettKeyVTableName(const QString& Name);
    void SettProbTableName(const QString& Name);
    void SetCBVerifyDialog(TVerifyDlg* Dialog);
    void SetCBRebuildDialog(TRebuildDlg* Dialog);

    // The verify status of the last verify: 0 no errors, 1 and 2 errors a rebuild repairs,
    // 3 the rows cannot be read.
    int VerifyStatus = 0;
    // The engine's complaints of the last verify.
    QStringList VerifyProblems;
    // What the last rebuild did.
    TDatabase::TRebuildResult LastRebuild;

    // Verifies the table; its complaints go into the error table.
    void Verify();
    TTableStructure GetTableStructure();
    // Rebuilds the table with the structure: the damaged database file is copied to the
    // backup table's name first.
    void Rebuild(const TTableStructure& Structure);

    // The database file and table of the table's name, and the file of the side tables.
    QString Directory() const;
    QString BareTableName() const;
    QString SideFile() const;
    // The table name inside the side file of a side table's name ("_TUKeyV.DB" -> "_TUKeyV").
    static QString SideTableOf(const QString& Name);

    std::function<void(int Value, const QString& Text, int Phase, int IndexNumber, int IndexCount)> OnInfoVerify;
    std::function<void(int Value, const QString& Text)> OnInfoRebuild;

private:
    TDatabase* TableDatabase() const;
    QString InTableDirectory(const QString& Name) const;
    void WriteErrorTable();

    QString m_tableName;
    QString m_errTable = QStringLiteral("__TUERR.DB");
    QString m_bkUpTable;
    QString m_keyVTable = QStringLiteral("KEYVIOL.DB");
    QString m_probTable = QStringLiteral("PROBLEMS.DB");
    QPointer<TVerifyDlg> m_verifyDlg;
    QPointer<TRebuildDlg> m_rebuildDlg;
};

// The side tables' database file in a directory.
QString SideTablesFile(const QString& Directory);
