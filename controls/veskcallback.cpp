/*
 * Registers one object with the database engine and turns the engine's calls into an event.
 * Registration passes a lambda that leads to Called; removal repeats the call with an empty
 * function. The kind is read from CallBackType each time, so it must not change while registered.
 */
#include "controls/veskcallback.h"

#include "data/messagebox.h"
#include "platform/db/dberrors.h"
#include "platform/db/table.h"

TVeskCallBack::TVeskCallBack(QObject* owner) : QObject(owner)
{
}

TVeskCallBack::~TVeskCallBack()
{
    if (!m_registered)
        return;
    // A callback must not outlive its component; removing it cannot fail.
    RegisterEngineCallback(CallBackType == CallTableChanged ? cbTableChanged : cbGeneralProgress, nullptr, this,
                           nullptr, {});
}

bool TVeskCallBack::RegisterCallback()
{
    try {
        if (CallBackType == CallTableChanged)
            RegisterEngineCallback(cbTableChanged, Table.data(), this, nullptr, [this](void*) { return Called(); });
        else
            RegisterEngineCallback(cbGeneralProgress, nullptr, this, &m_progress, [this](void*) { return Called(); });
        // Reached only when the engine raised no EDatabaseError, so a failed registration leaves
        // the flag false and SetActive(true) can try again.
        m_registered = true;
    } catch (const EDatabaseError& error) {
        MessageBoxDlg(QStringLiteral("Database Error"), error.Message(), mtError, mbOK);
    }
    return m_registered;
}

bool TVeskCallBack::RemoveCallback()
{
    if (!m_registered)
        return true;
    try {
        RegisterEngineCallback(CallBackType == CallTableChanged ? cbTableChanged : cbGeneralProgress, nullptr, this,
                               nullptr, {});
        m_registered = false;
    } catch (const EDatabaseError& error) {
        MessageBoxDlg(QStringLiteral("Database Error"), error.Message(), mtError, mbOK);
    }
    return !m_registered;
}

void TVeskCallBack::SetActive(bool On)
{
    if (On && !m_registered)
        RegisterCallback();
    else if (!On && m_registered)
        RemoveCallback();
}

TEngineCallbackResult TVeskCallBack::Called()
{
    if (CallBackType == CallTableChanged) {
        TableChangedFlag = true;
        if (OnCallBack)
            OnCallBack(this);
        return cbrContinue;
    }
    // Below one percent the figure comes from the message: "Records: 250" gives 250, which may
    // exceed 100, and a missing colon or a non-number gives 0.
    if (m_progress.PercentDone < 1) {
        const int colon = m_progress.Message.indexOf(QLatin1Char(':'));
        bool ok = false;
        const int value = colon < 0 ? 0 : m_progress.Message.mid(colon + 1).trimmed().toInt(&ok);
        progress = ok ? value : 0;
    } else {
        progress = m_progress.PercentDone;
    }
    if (OnCallBack)
        OnCallBack(this);
    else
        AbortRequested = false;
    if (AbortRequested) {
        // Cleared before returning, so one request aborts one operation and not the next one as
        // well.
        AbortRequested = false;
        return cbrAbort;
    }
    return cbrContinue;
}
