/*
 * Clears away windows in two ways: rules and lookup windows are only asked to close, the data
 * windows are also freed.
 */
#include "controls/shell/windowclosing.h"

#include "data/shell/refreshbroadcast.h"

#include <QWidget>

void CloseIfVisible(QWidget* Window)
{
    if (Window && Window->isVisible())
        Window->close();
}

void CloseAnalysisWindows()
{
    for (TWindowKind kind : {TWindowKind::Rules, TWindowKind::Lookup})
        for (QObject* window : WindowsOfKind(kind))
            CloseIfVisible(qobject_cast<QWidget*>(window));
    // List windows are crosstab windows; both, the reports and the charts go.
    for (TWindowKind kind : {TWindowKind::List, TWindowKind::Crosstab, TWindowKind::Report, TWindowKind::Chart}) {
        for (QObject* window : WindowsOfKind(kind)) {
            if (auto* widget = qobject_cast<QWidget*>(window))
                widget->close();
            // The result of close() is not looked at: the window goes even if it declined to
            // close.
            delete window;
        }
    }
}
