/*
 * Keeps one program-wide list of callbacks and runs those that match an engine event. Registering
 * edits the list, while the raising functions walk a copy, so a callback may register or remove
 * callbacks during a raise. An abort answer is remembered, but the remaining callbacks still run.
 */
#include "platform/db/enginecallback.h"

#include "platform/db/dataset.h"
#include "platform/db/dberrors.h"

#include <QList>

namespace {

struct Registration
{
    TEngineCallbackType type;
    TDataSet* table;
    void* clientData;
    TEngineProgress* progress;
    TEngineCallback callback;
};

QList<Registration>& Registrations()
{
    static QList<Registration> list;
    return list;
}

} // namespace

void RegisterEngineCallback(TEngineCallbackType type, TDataSet* table, void* clientData, TEngineProgress* progress,
                            TEngineCallback callback)
{
    // Tested before the list is touched, so a refused registration leaves the earlier one in
    // place. Removal needs no open table.
    if (type == cbTableChanged && callback && (!table || !table->Active()))
        throw EDatabaseError(QStringLiteral("Table is not open"));
    QList<Registration>& list = Registrations();
    // Type and clientData identify an entry; the table does not count. Going backwards keeps the
    // indexes still to be visited valid after removeAt.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        const Registration& r = list[i];
        if (r.type == type && r.clientData == clientData)
            list.removeAt(i);
    }
    if (callback)
        list.append({type, type == cbTableChanged ? table : nullptr, clientData, progress, std::move(callback)});
}

TEngineCallbackResult RaiseTableChanged(TDataSet* table)
{
    TEngineCallbackResult result = cbrContinue;
    const QList<Registration> list = Registrations();
    for (const Registration& r : list)
        if (r.type == cbTableChanged && r.table == table && r.callback(r.clientData) == cbrAbort)
            result = cbrAbort;
    return result;
}

TEngineCallbackResult RaiseGeneralProgress(int percentDone, const QString& message)
{
    TEngineCallbackResult result = cbrContinue;
    const QList<Registration> list = Registrations();
    for (const Registration& r : list) {
        if (r.type != cbGeneralProgress)
            continue;
        if (r.progress) {
            r.progress->PercentDone = percentDone;
            r.progress->Message = message.left(128);
        }
        if (r.callback(r.clientData) == cbrAbort)
            result = cbrAbort;
    }
    return result;
}
