// Engine callbacks: components register a function that the dataset layer calls on engine
// events: the table-changed notice of one open table (another program changed it) and the
// general progress reports of long engine operations (copying, packing). A callback answers
// whether the operation goes on. Registering a callback of a type again replaces it;
// registering an empty function removes it.
#pragma once

#include <QString>
#include <functional>

class TDataSet;

enum TEngineCallbackType { cbTableChanged = 18, cbGeneralProgress = 23 };
enum TEngineCallbackResult { cbrContinue = 1, cbrAbort = 2 };

// What a progress report carries: a percentage (below 1 when the engine reports a count in
// the message instead, as "Records copied: 40") and a message of up to 128 characters.
struct TEngineProgress
{
    int PercentDone = 0;
    QString Message;
};

using TEngineCallback = std::function<TEngineCallbackResult(void* clientData)>;

// Registers the callback of a type. cbTableChanged needs an open table (EDatabaseError
// "Table is not open" otherwise); cbGeneralProgress is engine-wide and ignores table.
// progress receives each report before the progress callback runs.
void RegisterEngineCallback(TEngineCallbackType type, TDataSet* table, void* clientData,
                            TEngineProgress* progress, TEngineCallback callback);

// Raised by the engine (and by tests standing in for it): calls the callbacks registered
// for the table's changes / for progress and returns their answer (continue without one).
TEngineCallbackResult RaiseTableChanged(TDataSet* table);
TEngineCallbackResult RaiseGeneralProgress(int percentDone, const QString& message);
