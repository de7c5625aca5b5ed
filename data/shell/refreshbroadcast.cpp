/*
 * Keeps a register of open windows with their kinds and sends refresh codes to those that a change
 * concerns. Windows enter through RegisterWindow and need not sign off, because entries of
 * destroyed windows are dropped by Prune before the register is searched by kind. The two
 * broadcast functions choose their receivers from it and leave out the sender, or the window that
 * owns the changed table.
 */
#include "data/shell/refreshbroadcast.h"

#include "platform/db/dataset.h"
#include "platform/db/table.h"
#include "platform/ui/refreshevent.h"

#include <QObject>
#include <QPointer>

namespace {

struct TRegisteredWindow
{
    // Turns null by itself when the window is destroyed; the register does not own the window.
    QPointer<QObject> Window;
    TWindowKind Kind;
};

QList<TRegisteredWindow>& Register()
{
    static QList<TRegisteredWindow> windows;
    return windows;
}

// Drops the entries of windows already destroyed.
void Prune()
{
    Register().removeIf([](const TRegisteredWindow& entry) { return entry.Window.isNull(); });
}

bool IsKind(QObject* Window, std::initializer_list<TWindowKind> Kinds)
{
    for (const TRegisteredWindow& entry : Register())
        if (entry.Window == Window) {
            for (TWindowKind kind : Kinds)
                if (entry.Kind == kind)
                    return true;
            return false;
        }
    return false;
}

// The registered window a dataset belongs to: its owner, or the nearest registered
// window above the owner.
QObject* OwnerWindowOf(TDataSet* Table)
{
    // Climbs from the owner through its parents, so a dataset on a data module or panel inside a
    // window still leads to that window. If none is registered, the direct owner is returned.
    for (QObject* object = Table ? Table->Owner() : nullptr; object; object = object->parent())
        for (const TRegisteredWindow& entry : Register())
            if (entry.Window == object)
                return object;
    return Table ? Table->Owner() : nullptr;
}

QString TableNameOf(TDataSet* Table)
{
    // A TTable is known by its database table name; other datasets have only their component name.
    if (auto* table = dynamic_cast<TTable*>(Table))
        return table->TableName();
    return Table ? Table->Name() : QString();
}

} // namespace

void RegisterWindow(QObject* Window, TWindowKind Kind)
{
    if (!Window)
        return;
    Prune();
    for (TRegisteredWindow& entry : Register())
        if (entry.Window == Window) {
            // A second registration changes the kind but keeps the place, which matters because
            // FindWindowOfKind returns the earliest match.
            entry.Kind = Kind;
            return;
        }
    Register().append({Window, Kind});
}

QList<QObject*> WindowsOfKind(TWindowKind Kind)
{
    Prune();
    QList<QObject*> windows;
    for (const TRegisteredWindow& entry : Register())
        if (entry.Kind == Kind)
            windows << entry.Window.data();
    return windows;
}

QObject* FindWindowOfKind(TWindowKind Kind)
{
    const QList<QObject*> windows = WindowsOfKind(Kind);
    return windows.isEmpty() ? nullptr : windows.first();
}

void BroadcastToListWindows(QObject* Sender, int Code, long Param)
{
    QObject* mainWindow = FindWindowOfKind(TWindowKind::Main);
    if (mainWindow && mainWindow != Sender)
        SendRefresh(mainWindow, Code, Param);
    // A handler may open or close windows: the list is taken once, and each window is
    // checked to be still open before it is sent to.
    QList<QPointer<QObject>> lists;
    for (QObject* window : WindowsOfKind(TWindowKind::List))
        lists << window;
    for (const QPointer<QObject>& window : lists)
        if (window && window != Sender)
            SendRefresh(window, Code, Param);
}

void BroadcastTableChange(TDataSet* Table, int Code)
{
    if (!Table)
        return;
    const bool isLog = TableNameOf(Table).compare(QStringLiteral("Log"), Qt::CaseInsensitive) == 0;
    QObject* owner = OwnerWindowOf(Table);
    // The first request window hears of a Log change before all others, unless the change came
    // from it.
    if (isLog)
        if (QObject* requestWindow = FindWindowOfKind(TWindowKind::Request); requestWindow && requestWindow != owner)
            SendRefresh(requestWindow, Code);
    // Needed again here because the refresh just sent may have led to windows being closed.
    Prune();
    QList<QPointer<QObject>> targets;
    for (const TRegisteredWindow& entry : Register()) {
        if (entry.Window == owner)
            continue;
        const bool wanted = isLog ? IsKind(entry.Window, {TWindowKind::Main, TWindowKind::Report,
                                                          TWindowKind::List, TWindowKind::Chart})
                                  : IsKind(entry.Window, {TWindowKind::Lookup, TWindowKind::Report});
        if (wanted)
            targets << entry.Window;
    }
    // Sending waits until the walk is over, since a handler that registers a window would alter
    // the list being walked.
    for (const QPointer<QObject>& window : targets)
        if (window)
            SendRefresh(window, Code);
}
