/*
 * Moves rows one at a time from a source dataset into a table through the table's own edit
 * methods. Execute first opens both sides, then pairs their fields, then finds the source fields
 * that supply the destination's key, and only then loops over the source. On a local destination
 * with no transaction open it runs its own transactions in chunks; otherwise it leaves
 * transactions to the caller. Both the normal and the failing way out enable the controls again
 * and close a destination that was closed at the start.
 */
#include "platform/db/batchmove.h"

#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/table.h"

#include <QPair>

TBatchMove::TBatchMove(QObject* owner)
    : QObject(owner)
{
}

void TBatchMove::Execute()
{
    m_moved = m_keyViol = m_problem = m_changed = 0;
    if (!Source || !Destination)
        DatabaseError(QStringLiteral("Batch move needs a source and a destination"));
    // Remembered before anything opens the table, so a destination the caller had open stays open.
    const bool closeDest = !Destination->Active();
    if (!Source->Active())
        Source->Open();
    if (Mode == batCopy) {
        if (Destination->Active())
            Destination->EmptyTable();
        else
            Destination->EmptyTable();
    }
    if (!Destination->Active())
        Destination->Open();

    QList<QPair<TField*, TField*>> map;   // destination, source
    if (Mappings.isEmpty()) {
        for (int i = 0; i < Destination->FieldCount(); ++i) {
            TField* d = Destination->Fields(i);
            if (d->FieldKind() != fkData)
                continue;
            if (TField* s = Source->FindField(d->FieldName()))
                map.append(qMakePair(d, s));
        }
    } else {
        for (const QString& line : Mappings) {
            const int eq = line.indexOf(QLatin1Char('='));
            // A line without '=' names the same field on both sides: "Name" fills Name from Name,
            // while "A = B" fills A from B, the blanks being trimmed.
            const QString dn = (eq < 0 ? line : line.left(eq)).trimmed();
            const QString sn = (eq < 0 ? line : line.mid(eq + 1)).trimmed();
            map.append(qMakePair(Destination->FieldByName(dn), Source->FieldByName(sn)));
        }
    }
    // The key values have to follow the order of the index fields, because FindKey gets them as a
    // plain list. A key field without a source field stops the move before any row is read.
    QList<TField*> keySources;
    if (Mode == batUpdate || Mode == batAppendUpdate || Mode == batDelete) {
        for (int i = 0; i < Destination->IndexFieldCount(); ++i) {
            TField* d = Destination->IndexFields(i);
            TField* s = nullptr;
            for (const auto& m : map) {
                if (m.first == d)
                    s = m.second;
            }
            if (!s)
                DatabaseError(QStringLiteral("Batch move: no source field for key field '%1'").arg(d ? d->FieldName() : QString()));
            keySources.append(s);
        }
    }

    TDatabase* db = Destination->Database();
    const bool ownTransaction = !db->IsSQLBased() && !db->InTransaction();
    // With CommitCount 0, a local append of 2500 rows commits after rows 1000 and 2000 and once
    // more after the loop for the last 500.
    const int chunk = CommitCount > 0 ? CommitCount : 1000;
    int inChunk = 0;
    Source->DisableControls();
    Destination->DisableControls();
    auto finish = [&] {
        Source->EnableControls();
        Destination->EnableControls();
    };
    try {
        if (ownTransaction)
            db->StartTransaction();
        for (Source->First(); !Source->Eof(); Source->Next()) {
            // Rows skipped for want of a match are in none of these counts, so they do not use up
            // RecordCount.
            if (RecordCount > 0 && m_moved + m_keyViol + m_problem >= RecordCount)
                break;
            bool found = false;
            if (!keySources.isEmpty()) {
                QVariantList key;
                for (TField* s : keySources)
                    key.append(s->Value());
                // In the append and copy modes keySources is empty, so found stays false and each
                // row is appended.
                found = Destination->FindKey(key);
            }
            try {
                if (Mode == batDelete) {
                    if (found) {
                        Destination->Delete();
                        ++m_moved;
                    }
                    continue;
                }
                if (Mode == batUpdate && !found)
                    continue;
                if (found)
                    Destination->Edit();
                else
                    Destination->Append();
                for (const auto& m : map) {
                    // A read-only field would refuse the copied value, so the mark is lifted for
                    // the assignment and put back whether it succeeds or throws.
                    const bool wasReadOnly = m.first->ReadOnly();
                    m.first->SetReadOnly(false);
                    try {
                        m.first->SetValue(m.second->Value());
                    } catch (...) {
                        m.first->SetReadOnly(wasReadOnly);
                        throw;
                    }
                    m.first->SetReadOnly(wasReadOnly);
                }
                Destination->Post();
                ++m_moved;
                if (found)
                    ++m_changed;
            } catch (EDBEngineError& e) {
                Destination->Cancel();
                if (e.ErrorCode() == DBIERR_KEYVIOL) {
                    ++m_keyViol;
                    if (AbortOnKeyViol)
                        throw;
                } else {
                    ++m_problem;
                    if (AbortOnProblem)
                        throw;
                }
            } catch (EDatabaseError&) {
                Destination->Cancel();
                ++m_problem;
                if (AbortOnProblem)
                    throw;
            }
            if (ownTransaction && ++inChunk >= chunk) {
                db->Commit();
                db->StartTransaction();
                inChunk = 0;
            }
        }
        if (ownTransaction)
            db->Commit();
    } catch (...) {
        // Only the chunk in progress is undone; chunks committed earlier stay. The check is needed
        // because an error can arise between a commit and the start of the next transaction.
        if (ownTransaction && db->InTransaction())
            db->Rollback();
        finish();
        if (closeDest)
            Destination->Close();
        throw;
    }
    finish();
    if (closeDest)
        Destination->Close();
}
