// Maintenance of a local database file: pack (VACUUM), verify, the rebuild that sets
// rejected rows aside, and the online backup. Each reports to the engine's progress
// callback while it runs, and a callback that answers abort stops it with nothing changed.
#include "platform/db/sqlite/sqlitedriver.h"

#include "platform/core/exception.h"
#include "platform/db/dbtrace.h"
#include "platform/db/enginecallback.h"
#include "platform/db/lockarea.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// While it lives, the engine calls the progress callback every few thousand steps of the
// statement running on the connection; an abort answer interrupts the statement.
class TProgressScope
{
public:
    // The engine keeps one progress handler per connection, so a scope replaces the handler that
    // was set before it, and its destructor leaves none. The scope must not outlive the statements
    // it watches by much: the engine holds a pointer to it until the destructor runs.
    TProgressScope(sqlite3* db, const QString& label) : m_db(db), m_label(label)
    {
        if (m_db)
            sqlite3_progress_handler(m_db, 20000, &TProgressScope::Tick, this);
    }
    ~TProgressScope()
    {
        if (m_db)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    // Not copyable: the engine holds the address of this object, and the destructor of a copy
    // would switch the handler off while the first one is still in use.
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
    // Tells an abort by the user from a real engine failure; both reach the caller as a failed
    // statement, so the catch blocks ask here before they pass an error on.
    bool Cancelled() const { return m_cancelled; }

private:
    // Runs inside the engine, once per 20000 steps of its virtual machine. The total is unknown,
    // so the percentage is 0 and the text carries the number of ticks: 3 means about 60,000 steps,
    // not 3 pages or records. A nonzero return interrupts the statement, and the flag stays set
    // once an abort was answered.
    static int Tick(void* self)
    {
        auto* scope = static_cast<TProgressScope*>(self);
        ++scope->m_ticks;
        if (RaiseGeneralProgress(0, scope->m_label + QStringLiteral(": ") + QString::number(scope->m_ticks)) == cbrAbort)
            scope->m_cancelled = true;
        return scope->m_cancelled ? 1 : 0;
    }
    sqlite3* m_db;
    QString m_label;
    int m_ticks = 0;
    bool m_cancelled = false;
};

// A connection of our own to a file (the copy being written, the rebuilt image).
struct TOwnConnection
{
    // Whoever closes the connection early sets this to null, so that the destructor does not close
    // it a second time.
    sqlite3* Db = nullptr;
    ~TOwnConnection()
    {
        if (Db)
            sqlite3_close_v2(Db);
    }
};

// Flushes a finished file to the disk before it takes the place of another.
void SyncFile(const QString& file)
{
    // A read-only descriptor is enough: fsync writes out the file's pending data whichever
    // descriptor wrote it.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Quotes an identifier for SQL by doubling the quotes inside it: a"b becomes "a""b". The copy is
// needed because replace changes the string it is called on.
QString QuoteName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

// Compacts the whole database file, not just the table of info, which serves for the check of
// other users. The kept statements go first, because VACUUM refuses to run while a statement is
// active on the same connection. ForgetStatements also drops the cached handle, which Handle then
// looks up again.
void TSqliteDriver::Pack(const TTableInfo& info)
{
    CheckNoOtherUsers(info);
    m_impl.Statements.clear();
    ForgetStatements();
    TProgressScope progress(Handle(), QStringLiteral("Pages compacted"));
    try {
        m_impl.ExecDirect(QStringLiteral("VACUUM"));
    } catch (const Exception&) {
        // An interrupted VACUUM leaves the file as it was.
        if (progress.Cancelled())
            throw EAbort();
        throw;
    }
}

// Returns the complaints of the engine's check, one per line. A sound table gives the single row
// "ok", which is filtered out, so an empty list means nothing was found.
QStringList TSqliteDriver::Verify(const TTableInfo& info)
{
    QStringList problems;
    QSqlQuery q(m_impl.Db());
    // Engines older than the per-table check take the whole-file check.
    if (!q.exec(QStringLiteral("PRAGMA integrity_check(%1)").arg(info.Quoted))) {
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
            throw m_impl.Error(q.lastError(), info.Name);
    }
    while (m_impl.Next(q, info.Name)) {
        const QString line = q.value(0).toString();
        if (line.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
            problems.append(line);
    }
    return problems;
}

// Grades the table: 0 for no complaint, 1 when each complaint is about an index, 2 when at least
// one concerns something else, 3 when the rows cannot be read to the end. Complaints are appended
// to the caller's list and the grade looks at the whole list, so it has to come in empty.
int TSqliteDriver::VerifyStatus(const TTableInfo& info, QStringList& problems)
{
    TProgressScope progress(Handle(), QStringLiteral("Records checked"));
    // The check lists what it finds and may end with the engine's corruption error: that
    // is one more complaint; whether the rows still read decides below.
    try {
        QSqlQuery check(m_impl.Db());
        if (!check.exec(QStringLiteral("PRAGMA integrity_check(%1)").arg(info.Quoted)))
            throw m_impl.Error(check.lastError(), info.Name);
        while (m_impl.Next(check, info.Name)) {
            const QString line = check.value(0).toString();
            if (line.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                problems.append(line);
        }
    } catch (const EDBEngineError& e) {
        // Asked first, because an interrupted statement arrives as an engine error too and must
        // not be taken for a finding about the table.
        if (progress.Cancelled())
            throw EAbort();
        // Errors other than corruption, a locked file for example, say nothing about the state of
        // the table and go to the caller.
        if (e.ErrorCode() != DBIERR_FILECORRUPT)
            throw;
        problems << e.Message();
    }
    // Whatever the complaints, the rows must still read without the indexes: a rebuild
    // takes them from the table itself.
    try {
        QSqlQuery rows(m_impl.Db());
        rows.setForwardOnly(true);
        // NOT INDEXED keeps the engine from answering out of an index that covers the columns,
        // which would leave the table's own pages unread.
        if (!rows.exec(QStringLiteral("SELECT * FROM %1 NOT INDEXED").arg(info.Quoted)))
            throw m_impl.Error(rows.lastError(), info.Name);
        while (m_impl.Next(rows, info.Name)) {
        }
    } catch (const EDBEngineError& e) {
        if (progress.Cancelled())
            throw EAbort();
        if (e.ErrorCode() != DBIERR_FILECORRUPT)
            throw;
        problems << e.Message();
        return 3;
    }
    if (problems.isEmpty())
        return 0;
    static const QRegularExpression indexOnly(
        QStringLiteral("missing from index|wrong # of entries in index|non-unique entry in"));
    // One line that is not about an index settles the grade. "row 12 missing from index A" alone
    // gives 1; together with "NULL value in T.C" it gives 2.
    for (const QString& line : std::as_const(problems))
        if (!indexOnly.match(line).hasMatch())
            return 2;
    return 1;
}

// Builds a complete new database in a scratch file beside the main one, then copies it over the
// main database in one piece. The other tables are copied whole; the table of info goes row by
// row, and a row the new table refuses lands in one of the two side tables. The main database is
// only read until the final copy, so a failure before that leaves it as it was. The result counts
// the rows kept and the rows set aside.
TDatabase::TRebuildResult TSqliteDriver::RebuildWithSideTables(TDatabase& db, const TTableInfo& info,
                                                                const QString& sideFile, const QString& keyViolTable,
                                                                const QString& problemTable)
{
    Q_UNUSED(db);
    CheckNoOtherUsers(info);
    m_impl.Statements.clear();
    m_impl.ForgetAll();
    ForgetStatements();
    sqlite3* mainDb = Handle();
    if (!mainDb)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported.\nTable: %1").arg(info.Name));
    const QString mainFile = QDir(m_impl.Directory).filePath(QLatin1String(LocalDatabaseFileName));
    const QString imageFile = mainFile + QStringLiteral(".rebuild");
    // An image left by an interrupted run would already hold the tables, and creating them again
    // would fail.
    QFile::remove(imageFile);

    TOwnConnection image;
    // Builds the error before closing anything, since the message text belongs to the connection.
    // The mask keeps the primary result code: 2067 (a unique constraint) becomes 19 (a
    // constraint). The failing connection may be the main one; the one closed here is the image's.
    const auto fail = [&](sqlite3* on, int rc, const QString& what) {
        EDBEngineError e = EngineError(on, rc & 0xff, what, info.Name);
        sqlite3_close_v2(image.Db);
        image.Db = nullptr;
        QFile::remove(imageFile);
        throw e;
    };
    const auto exec = [&](const QString& sql) {
        const int rc = sqlite3_exec(image.Db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(image.Db, rc, sql);
    };
    int rc = sqlite3_open_v2(QFile::encodeName(imageFile).constData(), &image.Db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        fail(image.Db, rc, imageFile);
    // Lets the image's connection wait up to 15 seconds for a lock that another program holds on
    // an attached file.
    sqlite3_busy_timeout(image.Db, 15000);
    // The image is a scratch file until it is complete: no journal of its own.
    exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // The path is bound as a parameter, so quotes in a directory name need no escaping; the schema
    // name comes from the literals below. A successful ATTACH ends with SQLITE_DONE, which is
    // turned into SQLITE_OK to leave one value for success.
    const auto attach = [&](const QString& file, const char* name) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QByteArray("ATTACH ? AS ") + name;
        int r = sqlite3_prepare_v2(image.Db, sql.constData(), -1, &stmt, nullptr);
        if (r == SQLITE_OK) {
            const QByteArray path = QFile::encodeName(file);
            sqlite3_bind_text(stmt, 1, path.constData(), path.size(), SQLITE_TRANSIENT);
            r = sqlite3_step(stmt);
            sqlite3_finalize(stmt);
            if (r == SQLITE_DONE)
                r = SQLITE_OK;
        }
        if (r != SQLITE_OK)
            fail(image.Db, r, file);
    };
    attach(mainFile, "src");
    // The engine creates a missing database file but not the directories above it.
    QDir().mkpath(QFileInfo(sideFile).absolutePath());
    attach(sideFile, "side");

    // The database's own objects, in the order they were made.
    struct TObject
    {
        QString Type, Name, Sql;
    };
    QList<TObject> objects;
    {
        sqlite3_stmt* stmt = nullptr;
        // Indexes the engine makes for UNIQUE and PRIMARY KEY have no SQL text; they come back
        // with their CREATE TABLE. Names starting with sqlite_ are reserved for the engine, which
        // refuses to create them from SQL.
        rc = sqlite3_prepare_v2(image.Db,
                                "SELECT type, name, sql FROM src.sqlite_master WHERE sql IS NOT NULL "
                                "AND substr(name, 1, 7) <> 'sqlite_' ORDER BY rowid",
                                -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(image.Db, rc, info.Name);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            objects.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)))});
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail(image.Db, rc, info.Name);
    }

    // The side tables: the table's columns and declared types, no key, no constraint.
    QStringList columns;
    // The rows are later inserted by position, so the field definitions must stand in the order in
    // which SELECT * returns the table's columns.
    for (int i = 0; i < info.FieldDefs.Count(); ++i)
        columns << QuoteName(info.FieldDefs[i]->Name) + QLatin1Char(' ') + DeclaredTypeOf(*info.FieldDefs[i]);
    for (const QString& side : {keyViolTable, problemTable}) {
        // Rows set aside by an earlier rebuild into the same side file must not mix with those of
        // this one.
        exec(QStringLiteral("DROP TABLE IF EXISTS side.%1").arg(QuoteName(side)));
        exec(QStringLiteral("CREATE TABLE side.%1 (%2)").arg(QuoteName(side), columns.join(QStringLiteral(", "))));
    }

    // One transaction around the copy: the source's read lock is held from the first read to the
    // COMMIT, so the tables are all copied from the same state of the database.
    exec(QStringLiteral("BEGIN"));
    // Tables and their indexes first: the rebuilt table's unique indexes then refuse the
    // rows that break them, one by one.
    for (const TObject& o : objects)
        if (o.Type == QLatin1String("table"))
            exec(o.Sql);
    // The stored SQL names no schema, so the objects are created in main, the image, and not in
    // the attached source.
    for (const TObject& o : objects)
        if (o.Type == QLatin1String("index"))
            exec(o.Sql);

    TDatabase::TRebuildResult result;
    TProgressScope progress(image.Db, QStringLiteral("Records copied"));
    for (const TObject& o : objects) {
        if (o.Type != QLatin1String("table"))
            continue;
        const QString name = QuoteName(o.Name);
        // SQLite compares table names without regard to case. For the tables other than the one
        // being rebuilt nothing is set aside: a refused row ends the whole rebuild.
        if (o.Name.compare(info.Name, Qt::CaseInsensitive) != 0) {
            const int r = sqlite3_exec(image.Db,
                                       QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(name).toUtf8().constData(),
                                       nullptr, nullptr, nullptr);
            if (r != SQLITE_OK) {
                if (progress.Cancelled()) {
                    sqlite3_close_v2(image.Db);
                    image.Db = nullptr;
                    QFile::remove(imageFile);
                    throw EAbort();
                }
                fail(image.Db, r, o.Name);
            }
            continue;
        }
        // The table itself, row by row, read without its indexes.
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* keyViol = nullptr;
        sqlite3_stmt* problem = nullptr;
        const int n = info.FieldDefs.Count();
        // One placeholder per field: three fields give "?,?,?".
        const QString marks = QStringList(QList<QString>(n, QStringLiteral("?"))).join(QLatin1Char(','));
        const auto prepare = [&](const QString& sql, sqlite3_stmt** stmt) {
            return sqlite3_prepare_v2(image.Db, sql.toUtf8().constData(), -1, stmt, nullptr);
        };
        // Finalizing a null statement does nothing, so this also serves when only some of the four
        // were prepared.
        const auto finalize = [&] {
            for (sqlite3_stmt* s : {read, insert, keyViol, problem})
                sqlite3_finalize(s);
        };
        rc = prepare(QStringLiteral("SELECT * FROM src.%1 NOT INDEXED").arg(name), &read);
        if (rc == SQLITE_OK)
            rc = prepare(QStringLiteral("INSERT INTO main.%1 VALUES (%2)").arg(name, marks), &insert);
        if (rc == SQLITE_OK)
            rc = prepare(QStringLiteral("INSERT INTO side.%1 VALUES (%2)").arg(QuoteName(keyViolTable), marks), &keyViol);
        if (rc == SQLITE_OK)
            rc = prepare(QStringLiteral("INSERT INTO side.%1 VALUES (%2)").arg(QuoteName(problemTable), marks), &problem);
        if (rc != SQLITE_OK) {
            finalize();
            fail(image.Db, rc, o.Name);
        }
        int copied = 0;
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            // Hands over the engine's own values, so integers, texts and blobs arrive without a
            // detour through Qt types.
            for (int c = 0; c < n; ++c)
                sqlite3_bind_value(insert, c + 1, sqlite3_column_value(read, c));
            int put = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (put != SQLITE_DONE) {
                // The reset reports the error of the failed step again, so the extended code can
                // still be read here. It tells a duplicate key from the other broken constraints,
                // which share one primary code.
                const int extended = sqlite3_extended_errcode(image.Db);
                // With two rows of the same unique key, the one read first stays in the table and
                // the second counts as a key violation.
                const bool key = extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE
                    || extended == SQLITE_CONSTRAINT_ROWID;
                // Other refusals are about the row itself: a NULL in a NOT NULL column, a failed
                // CHECK, a text in an INTEGER PRIMARY KEY, a value too large. Anything else, such
                // as a full disk, would hit the next row as well and ends the rebuild.
                const bool refused = (put & 0xff) == SQLITE_CONSTRAINT || (put & 0xff) == SQLITE_MISMATCH
                    || (put & 0xff) == SQLITE_TOOBIG;
                if (!key && !refused) {
                    finalize();
                    fail(image.Db, put, o.Name);
                }
                sqlite3_stmt* aside = key ? keyViol : problem;
                for (int c = 0; c < n; ++c)
                    sqlite3_bind_value(aside, c + 1, sqlite3_column_value(read, c));
                put = sqlite3_step(aside);
                sqlite3_reset(aside);
                if (put != SQLITE_DONE) {
                    finalize();
                    fail(image.Db, put, keyViolTable);
                }
                // Each row read is counted once: 1000 rows with 3 duplicate keys and 1 forbidden
                // NULL give Rows 996, KeyViolations 3 and Problems 1.
                ++(key ? result.KeyViolations : result.Problems);
            } else {
                ++result.Rows;
            }
            // Counts the rows read, those set aside included, and asks the callback at row 500,
            // 1000 and so on.
            if (++copied % 500 == 0
                && RaiseGeneralProgress(0, QStringLiteral("Records copied: %1").arg(copied)) == cbrAbort) {
                finalize();
                sqlite3_close_v2(image.Db);
                image.Db = nullptr;
                QFile::remove(imageFile);
                throw EAbort();
            }
        }
        finalize();
        // The loop also ends on a read error. Anything but SQLITE_DONE means rows were left
        // unread, and such an image must not replace the database.
        if (rc != SQLITE_DONE)
            fail(image.Db, rc, o.Name);
    }
    // Counters of AUTOINCREMENT tables go on where they stood.
    bool hasSequence = false;
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(image.Db, "SELECT 1 FROM src.sqlite_master WHERE name = 'sqlite_sequence'", -1, &stmt,
                               nullptr)
            == SQLITE_OK)
            hasSequence = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
    }
    if (hasSequence) {
        // The inserts above have already written counters of their own, which would stand beside
        // the copied ones. With a highest key of 40 and an old counter of 55, the next record gets
        // 56 and not 41.
        exec(QStringLiteral("DELETE FROM main.sqlite_sequence"));
        exec(QStringLiteral("INSERT INTO main.sqlite_sequence SELECT * FROM src.sqlite_sequence"));
    }
    // Triggers and views come last: a trigger made earlier would fire for each copied row.
    for (const TObject& o : objects)
        if (o.Type != QLatin1String("table") && o.Type != QLatin1String("index"))
            exec(o.Sql);
    exec(QStringLiteral("COMMIT"));
    // A database cannot be detached inside a transaction, so this has to follow the COMMIT.
    exec(QStringLiteral("DETACH src"));
    exec(QStringLiteral("DETACH side"));

    // The image replaces the database's content through this connection's own journal:
    // all of it or, when anything fails, nothing.
    sqlite3_backup* copy = sqlite3_backup_init(mainDb, "main", image.Db, "main");
    // The engine leaves the error of a failed backup_init in the destination connection, here the
    // main one.
    if (!copy)
        fail(mainDb, sqlite3_errcode(mainDb), info.Name);
    QDeadlineTimer deadline(60000);
    // A step of -1 copies all pages at once. While another program holds a lock the step is tried
    // again every 10 ms for up to 60 seconds; after that the busy code falls through to the
    // failure below.
    while ((rc = sqlite3_backup_step(copy, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (deadline.hasExpired())
            break;
        QThread::msleep(10);
    }
    // Has to run whatever the outcome: it ends the write transaction on the main database and
    // rolls an incomplete copy back.
    const int finished = sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        fail(mainDb, rc, info.Name);
    if (finished != SQLITE_OK)
        fail(mainDb, finished, info.Name);
    sqlite3_close_v2(image.Db);
    image.Db = nullptr;
    QFile::remove(imageFile);
    // The database now has new content, so the remembered version goes back to its initial value,
    // and what was cached since the first ForgetAll is dropped too.
    m_schemaVersion = -1;
    m_impl.ForgetAll();
    return result;
}

// Copies the open database page by page into a ".part" file and renames it when it is complete, so
// an existing file of the target name stays untouched until then. Returns true when the copy is in
// place and false when the callback aborted; errors are thrown.
bool TSqliteDriver::Backup(const QString& file, int stepPages)
{
    sqlite3* source = Handle();
    if (!source)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported.\n%1").arg(file));
    const QString temp = file + QStringLiteral(".part");
    QFile::remove(temp);
    TOwnConnection dest;
    const auto fail = [&](sqlite3* on, int rc, const QString& what) {
        EDBEngineError e = EngineError(on, rc & 0xff, what, file);
        sqlite3_close_v2(dest.Db);
        dest.Db = nullptr;
        QFile::remove(temp);
        throw e;
    };
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &dest.Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc != SQLITE_OK)
        fail(dest.Db, rc, temp);
    // The copy is a scratch file until it is complete; it is flushed once at the end.
    sqlite3_exec(dest.Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(dest.Db, "main", source, "main");
    if (!backup)
        fail(dest.Db, sqlite3_errcode(dest.Db), temp);

    // A step that finds another program writing waits and tries again; a write by another
    // program between two steps starts the copy over. After a few restarts the rest goes
    // in one step, which holds the read lock to the end: writers wait for it.
    constexpr int MaxRestarts = 3;
    int restarts = 0;
    int copied = 0;
    bool cancelled = false;
    // Forever stands for "not waiting". The limit of 60 seconds starts with the first busy step
    // and is lifted by the next step that succeeds, so it bounds one spell of waiting and not the
    // whole backup.
    QDeadlineTimer busy(QDeadlineTimer::Forever);
    for (;;) {
        // The step is at least one page: 0 would copy nothing and the loop would not advance, and
        // a negative number would copy everything at once.
        rc = sqlite3_backup_step(backup, restarts >= MaxRestarts ? -1 : qMax(1, stepPages));
        if (rc == SQLITE_DONE)
            break;
        const int total = sqlite3_backup_pagecount(backup);
        const int now = total - sqlite3_backup_remaining(backup);
        // With 10,000 pages and 2,500 remaining, 7,500 are done, which gives 75. The 64-bit
        // product matters above 21,474,836 pages, where the count times 100 no longer fits an int.
        // The total may be 0 when the first step was already refused.
        const int percent = total > 0 ? int(qint64(now) * 100 / total) : 0;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (busy.isForever())
                busy.setRemainingTime(60000);
            if (busy.hasExpired())
                break;
            if (RaiseGeneralProgress(qMax(1, percent), QStringLiteral("Waiting")) == cbrAbort) {
                cancelled = true;
                break;
            }
            QThread::msleep(5);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        busy = QDeadlineTimer(QDeadlineTimer::Forever);
        // The engine does not report a restart; it shows when the count fails to grow. With steps
        // of 100 pages, 300 copied and then 100 means the copy began again.
        if (copied > 0 && now <= copied)
            ++restarts;
        copied = now;
        if (RaiseGeneralProgress(qMax(1, percent), QStringLiteral("Pages copied: %1").arg(now)) == cbrAbort) {
            cancelled = true;
            break;
        }
    }
    // Releases the source's locks and must come before the destination is closed, on an abort as
    // well.
    const int finished = sqlite3_backup_finish(backup);
    if (cancelled) {
        sqlite3_close_v2(dest.Db);
        dest.Db = nullptr;
        QFile::remove(temp);
        return false;
    }
    // A busy or locked result comes from the lock on the source, so its connection supplies the
    // message; for other codes the destination does.
    if (rc != SQLITE_DONE)
        fail(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? source : dest.Db, rc, file);
    if (finished != SQLITE_OK)
        fail(dest.Db, finished, file);
    rc = sqlite3_close_v2(dest.Db);
    dest.Db = nullptr;
    if (rc != SQLITE_OK) {
        QFile::remove(temp);
        throw EDBEngineError(DBIERR_DISKFULL, QStringLiteral("Cannot write the copy.\n%1").arg(file));
    }
    // The order matters: close, flush, then rename. Renamed before the flush, the final name could
    // point to incomplete data after a power failure.
    SyncFile(temp);
    // The temporary file lies in the target's directory, so the rename stays within one file
    // system and replaces an older copy in a single step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temp);
        throw EDBEngineError(DBIERR_OPENFAILED, QStringLiteral("Unable to open database.\nCannot replace %1").arg(file));
    }
    return true;
}
