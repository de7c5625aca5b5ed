/*
 * Compares, for each settings name, the revision id this desktop last accepted with the id stored
 * in the revisions table. A check finds the name's item, reads the stored id again if the item is
 * due, and compares the two ids; MarkCurrent then accepts the id that was read. A write makes an
 * id from the clock and stores it through queries or through a table object, depending on IsSQL.
 * The items are shared by both paths, so a write also decides what the next check answers.
 */
#include "data/shared/revisions.h"

#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/trace.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QMutexLocker>
#include <cmath>
#include <cstdio>

namespace {

// Not owned: whoever creates the tracker keeps it alive, and its destructor clears this pointer.
TZorvRevisions* g_revisions = nullptr;

} // namespace

// Prints the value with up to 18 significant digits and keeps the digits alone, so a locale's
// decimal comma drops out just as a point does. 45000.75 gives "4500075".
QString RevisionIdOf(TDateTime value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.18Lg", static_cast<long double>(value));
    QString digits;
    for (const char* p = buffer; *p; ++p) {
        // Digits of an exponent are not part of the number's own digits, so reading stops here.
        if (*p == 'e' || *p == 'E')
            break;
        if (*p >= '0' && *p <= '9')
            digits.append(QLatin1Char(*p));
    }
    // Only the significant digits count: 0.25 gives "25".
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits.left(18);
}

TZorvRevisions* ZorvRevisions()
{
    return g_revisions;
}

void SetZorvRevisions(TZorvRevisions* Revisions)
{
    g_revisions = Revisions;
}

TZorvRevisions::TZorvRevisions(QObject* owner) : QObject(owner), TableName(tnRevTable) {}

TZorvRevisions::~TZorvRevisions()
{
    // Another tracker may have been registered since; its registration must survive this one's
    // end.
    if (g_revisions == this)
        g_revisions = nullptr;
}

TDateTime TZorvRevisions::NowValue() const
{
    return Clock ? Clock() : Now();
}

// Asking for an unknown name creates its item. The new item's accepted id is "-1", so its first
// check is due and reads the table.
TZorvRevisionItem& TZorvRevisions::Item(const QString& Name)
{
    const QString name = Name.toLower();
    auto it = m_items.find(name);
    if (it == m_items.end()) {
        TZorvRevisionItem item;
        item.Name = name;
        it = m_items.insert(name, item);
    }
    return it.value();
}

bool TZorvRevisions::IsDue(const TZorvRevisionItem& item) const
{
    if (item.CachedID == QLatin1String("-1"))
        return true;
    const double elapsed = NowValue() - item.LastCheck;
    // If the clock was set back, waiting for it to catch up could keep an old id in use for a long
    // time, so a negative difference counts as due.
    if (elapsed < 0 || item.AlwaysReload)
        return true;
    if (elapsed >= 1)
        return true;
    // Elapsed time is a fraction of a day. Rounding to milliseconds first keeps floating-point
    // error from turning 61 seconds into 60; the division then drops the rest, so 60.4 seconds
    // counts as 60 and is not yet due.
    const qint64 msecs = qint64(std::llround(elapsed * MSecsPerDay));
    return msecs / 1000 > RevisionCheckSeconds;
}

bool TZorvRevisions::IsCheckDue(const QString& Name)
{
    return IsDue(Item(Name));
}

bool TZorvRevisions::IsUpToDate(const QString& Name)
{
    return CheckUpToDate(Name, false);
}

bool TZorvRevisions::CheckUpToDate(const QString& Name, bool Force)
{
    QMutexLocker locker(&m_lock);
    TZorvRevisionItem& item = Item(Name);
    if (Force || IsDue(item)) {
        // If this read raises, StoredID and LastCheck both keep their old values, so a failed read
        // does not count as a check.
        item.StoredID = ReadStoredRevision(item.Name);
        item.LastCheck = NowValue();
    }
    // A name without a row reads as an empty id. That differs from "-1", so the first answer is
    // false; after MarkCurrent both ids are empty and the answer is true until a row appears.
    return item.CachedID == item.StoredID;
}

void TZorvRevisions::MarkCurrent(const QString& Name)
{
    QMutexLocker locker(&m_lock);
    TZorvRevisionItem& item = Item(Name);
    // Takes the id from the last check without reading again. A change stored while the caller was
    // reloading therefore still shows up as a different id at a later check that reads the table.
    item.CachedID = item.StoredID;
}

void TZorvRevisions::Refresh(const QString& Name)
{
    QMutexLocker locker(&m_lock);
    TZorvRevisionItem& item = Item(Name);
    item.StoredID = ReadStoredRevision(item.Name);
    item.LastCheck = NowValue();
    item.CachedID = item.StoredID;
}

void TZorvRevisions::SetAlwaysReload(const QString& Name, bool Flag)
{
    Item(Name).AlwaysReload = Flag;
}

QString TZorvRevisions::GetCachedRevision(const QString& Name)
{
    return Item(Name).CachedID;
}

TTable* TZorvRevisions::LocalTable()
{
    if (!m_table)
        m_table = std::make_unique<TTable>();
    // Set on each call because the three names are public and may have changed since the table
    // object was created.
    m_table->SetDatabaseName(DatabaseName);
    m_table->SetSessionName(SessionName);
    m_table->SetTableName(TableName);
    return m_table.get();
}

void TZorvRevisions::CloseTable()
{
    if (m_table && m_table->Active())
        m_table->Close();
}

QString TZorvRevisions::ReadStoredSQL(const QString& Name, const QString& Default)
{
    TQuery query;
    query.SetDatabaseName(DatabaseName);
    query.SetSessionName(SessionName);
    // The name is bound, never pasted into the statement: a name with a quote in it
    // would otherwise break (or change) the statement.
    query.SetSQLText(QStringLiteral("Select ") + fnRevision_ID_ + QStringLiteral(" FROM ") + TableName
                     + QStringLiteral(" WHERE ") + fnName_ + QStringLiteral(" = :name"));
    query.ParamByName(QStringLiteral("name"))->SetAsString(Name);
    query.Open();
    // Default lets a caller tell a missing row from a row whose id is empty; WriteStoredSQL passes
    // "-1" for this.
    if (query.IsEmpty())
        return Default;
    return query.Fields(0)->AsString();
}

QString TZorvRevisions::ReadStoredRevision(const QString& Name)
{
    QString id;
    if (IsSQL) {
        try {
            id = ReadStoredSQL(Name, QString());
        } catch (const Exception& e) {
            // No revision read is no revision known: the caller reloads its copy, the
            // safe side.
            TraceIgnored(QStringLiteral("Read Revision"), e);
            id.clear();
        }
    } else {
        TTable* table = LocalTable();
        if (table->Active()) {
            // The table object stays open between checks, so it is refreshed to see rows that
            // others have written meanwhile.
            table->Refresh();
        } else {
            if (!table->Exists())
                return QString();
            table->Open();
        }
        if (table->FindKey({Name})) {
            TField* field = table->FindField(fnRevision_ID_);
            id = field ? field->AsString() : QString();
        }
    }
    WriteTrace(QStringLiteral("Read Revision"), Name + QStringLiteral(": ") + id);
    return id;
}

// Reads first to choose the statement: a missing row goes straight to the insert, while a found
// row or a failed read tries the update. If the update changes no row, the insert follows.
void TZorvRevisions::WriteStoredSQL(const QString& Name, const QString& Id, TDateTime Stamp)
{
    QString existing;
    try {
        existing = ReadStoredSQL(Name, QStringLiteral("-1"));
    } catch (const Exception& e) {
        // Unknown: try the update first; the insert follows when it changed no row.
        TraceIgnored(QStringLiteral("Update Revtable"), e);
        existing.clear();
    }
    // Info_ is not among the columns set, so a text kept in the same row survives a new revision
    // id.
    const QString update = QStringLiteral("Update ") + TableName + QStringLiteral(" \rSet ") + fnName_
        + QStringLiteral(" = :name, \r") + fnRevision_ID_ + QStringLiteral(" = :revisionid, \r") + fnUpdated_
        + QStringLiteral(" = :updated \rWhere ") + fnName_ + QStringLiteral(" = :name");
    // The values go in by position, so their order must match the column order in
    // CreateRevisionsTable.
    const QString insert = QStringLiteral("INSERT INTO ") + TableName
        + QStringLiteral(" \rVALUES (:name, :revisionid, :updated, :info)\r");

    auto run = [&](const QString& sql, bool inserting) {
        WriteTrace(QStringLiteral("Update Revtable: "), sql);
        TQuery query;
        query.SetDatabaseName(DatabaseName);
        query.SetSessionName(SessionName);
        query.SetSQLText(sql);
        query.ParamByName(QStringLiteral("name"))->SetAsString(Name);
        query.ParamByName(QStringLiteral("revisionid"))->SetAsString(Id);
        query.ParamByName(QStringLiteral("updated"))->SetAsDateTime(Stamp);
        // Only the insert statement has an :info parameter to bind.
        if (inserting)
            query.ParamByName(QStringLiteral("info"))->SetAsMemo(QString());
        query.ExecSQL();
        return query.RowsAffected();
    };

    if (existing != QLatin1String("-1")) {
        // A row exists, or the read failed: an update that finds no row must not pass
        // for a stored revision.
        if (run(update, false) > 0)
            return;
    }
    run(insert, true);
}

bool TZorvRevisions::WriteStoredLocal(const QString& Name, const QString& Id, TDateTime Stamp)
{
    TTable* table = LocalTable();
    if (!table->Active()) {
        if (!table->Exists())
            return false;
        table->Open();
    }
    try {
        if (table->FindKey({Name})) {
            table->Edit();
        } else {
            table->Insert();
            table->Fields(0)->SetAsString(Name);
        }
        // Only the id and the date are written to an existing row; its Info_ text stays as it is.
        table->FieldByName(fnRevision_ID_)->SetAsString(Id);
        table->FieldByName(fnUpdated_)->SetAsDateTime(Stamp);
        table->Post();
    } catch (const Exception&) {
        // This table object is reused by later calls, so a half-written row must not stay pending
        // in it.
        if (table->State() == dsEdit || table->State() == dsInsert)
            table->Cancel();
        throw;
    }
    table->Close();
    table->Open();
    return true;
}

bool TZorvRevisions::NewRevision(const QString& Name, bool MarkCurrent)
{
    const TDateTime stamp = NowValue();
    const QString id = RevisionIdOf(stamp);
    QMutexLocker locker(&m_lock);
    TZorvRevisionItem& item = Item(Name);
    // Set before the write, so that every failure below leaves the name due for a reload.
    item.CachedID = QStringLiteral("-1");
    QString failure;
    try {
        if (IsSQL) {
            WriteStoredSQL(item.Name, id, stamp);
        } else if (!WriteStoredLocal(item.Name, id, stamp)) {
            failure = QStringLiteral("The table %1 does not exist.").arg(TableName);
        }
    } catch (const Exception& e) {
        failure = e.Message();
    }
    if (!failure.isEmpty()) {
        // Were the write passed over in silence, every other desktop would keep its old
        // copy for good; this desktop keeps "-1" so that it at least reloads its own.
        WriteTrace(QStringLiteral("Update Revtable Error"), item.Name + QStringLiteral(": ") + failure);
        // Runs while the lock is held. The mutex is recursive, so the handler may call the tracker
        // again from the same thread.
        if (OnWriteError)
            OnWriteError(item.Name, failure);
        return false;
    }
    // The parameter hides the method of the same name. Both ids are set, so the next check finds
    // them equal even if it does not read the table; LastCheck is left alone.
    if (MarkCurrent) {
        item.CachedID = id;
        item.StoredID = id;
    }
    return true;
}

bool CreateRevisionsTable(const QString& DatabaseName, const QString& SessionName)
{
    try {
        TTable table;
        table.SetDatabaseName(DatabaseName);
        table.SetSessionName(SessionName);
        table.SetTableName(tnRevTable);
        // Other code addresses these columns by position: Fields(0) and Fields(1) in the memo
        // class, and the insert of WriteStoredSQL. Keep this order. Ids have at most 18 digits and
        // so fit the 20 characters, while a "file$section" key has to fit in 40.
        table.FieldDefs().Add(fnName_, ftString, 40);
        table.FieldDefs().Add(fnRevision_ID_, ftString, 20);
        table.FieldDefs().Add(fnUpdated_, ftDateTime);
        table.FieldDefs().Add(fnInfo_, ftMemo, 1);
        table.IndexDefs().Clear();
        table.IndexDefs().Add(QString(), fnName_, ixPrimary | ixUnique);
        if (table.Database()->IsSQLBased()) {
            TQuery query;
            query.SetDatabaseName(DatabaseName);
            query.SetSessionName(SessionName);
            TTableCreate creator;
            creator.Query = &query;
            creator.CreateTable(&table, tnRevTable, false, false, QString(), tnRevTable);
            creator.CreateIndexes(&table, tnRevTable, false, QString());
        } else {
            table.CreateTable();
        }
        return true;
    } catch (const Exception& e) {
        // The caller reports the missing table in its own words.
        TraceIgnored(QStringLiteral("Create Revtable"), e);
        return false;
    }
}

TZorvRevisionInfo::TZorvRevisionInfo(QObject* owner) : QObject(owner) {}

// "Customers" gives "customers$form" and "customers$rules", in the lower case the tracker uses for
// its names. The stamp is reset because ids noted for the former name say nothing about the new
// one.
void TZorvRevisionInfo::SetName(const QString& Name)
{
    BaseName = Name.toLower();
    FormRevisionName = BaseName + QStringLiteral("$form");
    RulesRevisionName = BaseName + QStringLiteral("$rules");
    Stamp = QStringLiteral("-1");
}
