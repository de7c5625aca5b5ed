// A component that registers an engine callback and turns the engine's calls into its
// OnCallBack event: either the engine's general progress reports (progress() holds the
// last percentage; a handler may set AbortRequested to stop the operation) or the
// table-changed notice of one table.
#pragma once

#include "platform/db/enginecallback.h"

#include <QObject>
#include <QPointer>
#include <functional>

class TTable;

enum VeskCallBackType { CallProgress, CallTableChanged };

class TVeskCallBack : public QObject
{
    Q_OBJECT
public:
    explicit TVeskCallBack(QObject* owner = nullptr);
    ~TVeskCallBack() override;

    int progress = 0;
    std::function<void(TVeskCallBack* Sender)> OnCallBack;
    VeskCallBackType CallBackType = CallProgress;
    QPointer<TTable> Table;
    bool TableChangedFlag = false;
    bool AbortRequested = false;

    // Registers the callback; an engine error shows "Database Error". True when registered.
    bool RegisterCallback();
    // Ends a registered callback; true when no longer registered.
    bool RemoveCallback();
    bool Registered() const { return m_registered; }
    // On: registers when not registered yet; off: removes when registered. Repeating a
    // call changes nothing.
    void SetActive(bool On);

private:
    TEngineCallbackResult Called();

    TEngineProgress m_progress;
    bool m_registered = false;
};
