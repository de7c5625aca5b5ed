/*
 * Builds and runs SQL over a list of tables that share a key column, where position matters: the
 * first entry is the master and the rest are children. GetConfirmText runs CountRecords, which
 * stores a count in each table's info, and then lists the children from those counts. DeleteRecord
 * does not use the counts, so it can be called without asking first.
 */
#include "services/recorddeleter.h"

#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"

TZorvRecordDeleter::TZorvRecordDeleter(QObject* Owner, TDatabase* Database, const QString& KeyField)
    : QObject(Owner), m_database(Database), m_keyField(KeyField)
{
}

void TZorvRecordDeleter::AddTable(const QString& TableName, const QString& Caption, unsigned char Flags)
{
    // The deleter is the info's QObject owner and frees it; the vector holds plain pointers.
    auto* info = new TZorvRecordTableInfo(this);
    info->TableName = IsOracle() ? TableName.toUpper() : TableName;
    info->Caption = Caption;
    info->Flags = Flags;
    m_tables.push_back(info);
}

int TZorvRecordDeleter::CountRecords(int KeyValue)
{
    if (!m_database->Connected())
        m_database->Open();
    int total = 0;
    for (TZorvRecordTableInfo* info : m_tables) {
        // Reset before the flag test, so a table that is not counted shows 0 and not a stale
        // number.
        info->Count = 0;
        if (!(info->Flags & rdfCount))
            continue;
        TQuery q;
        q.SetSessionName(m_database->SessionName());
        q.SetDatabaseName(m_database->DatabaseName());
        q.SetSQLText(QStringLiteral("Select count(") + m_keyField + QStringLiteral(") from ") + info->TableName
                     + QStringLiteral(" where ") + m_keyField + QStringLiteral(" = :KEYVALUE"));
        q.ParamByName(QStringLiteral("KEYVALUE"))->SetAsInteger(KeyValue);
        q.Open();
        if (!q.IsEmpty())
            info->Count = q.Fields(0)->AsInteger();
        // A counted master adds to the total, though GetConfirmText lists no line for it.
        total += info->Count;
    }
    return total;
}

QString TZorvRecordDeleter::GetConfirmText(int KeyValue, const QString& Description)
{
    const QString blanks(6, QLatin1Char(' '));
    QString text = QStringLiteral("Are you sure you want to delete:\r\r") + Description + blanks
                   + QStringLiteral("\r\rThis operation can NOT be undone!\r");
    if (CountRecords(KeyValue) > 0) {
        text += QStringLiteral("\rYou will be deleting:\r");
        for (size_t i = 1; i < m_tables.size(); ++i)
            if (m_tables[i]->Count > 0)
                text += blanks + QString::number(m_tables[i]->Count) + QStringLiteral("  ") + m_tables[i]->Caption
                        + QStringLiteral("\r");
    }
    return text + QStringLiteral("\r");
}

void TZorvRecordDeleter::DeleteRecord(int KeyValue)
{
    if (m_tables.empty())
        return;
    if (!m_database->Connected())
        m_database->Open();
    // Only a transaction started here is committed or rolled back here; one that was already open
    // is left to its holder.
    const bool own = !m_database->InTransaction();
    if (own)
        m_database->StartTransaction();
    auto deleteFrom = [&](const TZorvRecordTableInfo* info) {
        m_database->Execute(QStringLiteral("Delete from ") + info->TableName + QStringLiteral(" where ") + m_keyField
                                + QStringLiteral(" = ?"),
                            {KeyValue});
    };
    try {
        // Children go first and the master last, so no child row is left pointing at a deleted
        // master in between. The master is deleted whatever its flags say.
        for (size_t i = 1; i < m_tables.size(); ++i)
            if (!(m_tables[i]->Flags & rdfNoDelete))
                deleteFrom(m_tables[i]);
        deleteFrom(m_tables.front());
    } catch (const Exception&) {
        if (own && m_database->InTransaction()) {
            try {
                m_database->Rollback();
            } catch (const Exception& rollback) {
                // The first error is the one the caller must see.
                TraceIgnored(QStringLiteral("Delete Record: Rollback failed"), rollback);
            }
        }
        throw;
    }
    if (own)
        m_database->Commit();
}
