// The revisions table: how each desktop learns that another desktop changed a shared
// settings object (INI text kept in the database, field rules, form layouts, lookup tables
// and their properties).
//
// Every shared object has a lower-case settings name; the row of that name in RevTable
// holds its current revision id. A writer stores a new id after each change; a reader asks
// IsUpToDate before using its in-memory copy, reloads when the answer is false, then calls
// MarkCurrent to accept the id it read. Stored ids are re-read at most once a minute per
// name, so asking on every use costs no database read inside that minute.
//
// Reader: if (!Revisions->IsUpToDate(name)) { reload(); Revisions->MarkCurrent(name); }
// Writer: save(); Revisions->NewRevision(name, ownCopyIsCurrent);
#pragma once

#include "platform/core/datetime.h"

#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <functional>
#include <memory>

class TTable;

// Seconds after which a name's stored id is read again.
constexpr int RevisionCheckSeconds = 60;

// The revision id of a date-time value: its significant decimal digits (at most 18),
// without sign, decimal point or exponent; 1.5 gives "15". Ids are compared for equality
// only.
QString RevisionIdOf(TDateTime value);

// What this desktop knows of one settings name.
struct TZorvRevisionItem
{
    QString Name;                       // lower case
    QString CachedID = QStringLiteral("-1"); // the id last accepted; "-1": never accepted
    QString StoredID;                   // the id last read from RevTable
    TDateTime LastCheck = 0;            // when StoredID was read
    bool AlwaysReload = false;          // every check reads the stored id
};

// The revisions tracker of one desktop. On a local database (IsSQL false) it reads and
// writes RevTable through a table object, on an SQL server through queries with bound
// parameters. Names are lower-cased by every operation. One mutex guards the checks and
// the writes; all callers normally run on the GUI thread.
class TZorvRevisions : public QObject
{
    Q_OBJECT
public:
    explicit TZorvRevisions(QObject* owner = nullptr);
    ~TZorvRevisions() override;

    // Where RevTable lives. TableName defaults to the schema's revisions table name.
    QString DatabaseName;
    QString SessionName;
    QString TableName;
    // True for an SQL server (queries), false for the local database (a table object).
    bool IsSQL = false;
    // The clock the checks and ids read; empty: the program clock Now(). Two trackers with
    // their own clocks stand for two desktops in one process.
    std::function<TDateTime()> Clock;
    // Told when a new id could not be stored (after the trace), with the settings name and
    // the engine's message. The shell shows it to the user.
    std::function<void(const QString& Name, const QString& Message)> OnWriteError;

    // CheckUpToDate without forcing.
    bool IsUpToDate(const QString& Name);
    // When the name is due for a check (see IsCheckDue) or Force is set, reads the stored
    // id and notes the time. True when the accepted id equals the stored id. On the local
    // database an error opening or searching RevTable is raised to the caller.
    bool CheckUpToDate(const QString& Name, bool Force);
    // True when the next check reads the stored id: never accepted, the clock went back,
    // always-reload set, a whole day or more elapsed, or more than RevisionCheckSeconds
    // whole seconds (exactly 60 is not due, 61 is).
    bool IsCheckDue(const QString& Name);
    // Accepts the id read last.
    void MarkCurrent(const QString& Name);
    // Reads the stored id now and accepts it.
    void Refresh(const QString& Name);
    // Stores a new id (RevisionIdOf the clock) for the name, inserting its row when
    // missing. The accepted id becomes "-1" first, so this desktop reloads the object at
    // its next check; with MarkCurrent true and a successful write the new id is accepted
    // instead. A failed write is traced ("Update Revtable Error"), passed to OnWriteError,
    // never accepted, and returns false; nothing is raised. A missing local RevTable writes
    // nothing and returns false as well.
    bool NewRevision(const QString& Name, bool MarkCurrent);
    void SetAlwaysReload(const QString& Name, bool Flag);
    QString GetCachedRevision(const QString& Name);
    // The id stored for a lower-case name; empty when there is no row (or, on an SQL
    // server, when the read failed). Traces "Read Revision" with "name: id" (not when the
    // local table does not exist).
    QString ReadStoredRevision(const QString& Name);
    // Closes the local table object (the database upgrade restructures tables).
    void CloseTable();

    // The item of a name, created when missing (for inspection and tests).
    TZorvRevisionItem& Item(const QString& Name);

private:
    TDateTime NowValue() const;
    bool IsDue(const TZorvRevisionItem& item) const;
    QString ReadStoredSQL(const QString& Name, const QString& Default);
    void WriteStoredSQL(const QString& Name, const QString& Id, TDateTime Stamp);
    bool WriteStoredLocal(const QString& Name, const QString& Id, TDateTime Stamp);
    TTable* LocalTable();

    QMap<QString, TZorvRevisionItem> m_items;
    QRecursiveMutex m_lock;
    std::unique_ptr<TTable> m_table;
};

// The program-wide tracker (created at start-up), or null.
TZorvRevisions* ZorvRevisions();
void SetZorvRevisions(TZorvRevisions* Revisions);

// Creates RevTable (Name_ string 40, Revision_ID_ string 20, Updated_ date-time, Info_
// memo; primary unique index on Name_) in the database. True on success, false when
// anything raised.
bool CreateRevisionsTable(const QString& DatabaseName, const QString& SessionName);

// Which revisions a copy of a table's form layouts and rules was built from.
class TZorvRevisionInfo : public QObject
{
    Q_OBJECT
public:
    explicit TZorvRevisionInfo(QObject* owner = nullptr);
    // Sets the base name (lower-cased), "<base>$form", "<base>$rules" and resets the
    // stamp to "-1".
    void SetName(const QString& Name);

    QString BaseName;
    QString FormRevisionName;
    QString RulesRevisionName;
    // The cached rules id followed by the cached form id the copy was built from; "-1"
    // until set.
    QString Stamp = QStringLiteral("-1");
};
