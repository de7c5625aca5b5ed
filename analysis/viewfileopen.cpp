/*
 * Opens a saved view in a new window, from a given path or from one picked in the open dialog. The
 * dialog routine hands its path to the path routine, which asks ViewFileKindOf for the kind and
 * has the matching window load the file. A load that reports failure ends in null, while an
 * Exception raised on the way reaches the dialog routine, which shows it.
 */
#include "analysis/viewfileopen.h"

#include "analysis/chartwindow.h"
#include "analysis/crosstabform.h"
#include "analysis/listviewform.h"
#include "analysis/reportwindow.h"
#include "analysis/viewfiles.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/runtimemenus.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QPointer>

QWidget* OpenViewFilePath(const QString& Path)
{
    QWidget* window = nullptr;
    switch (ViewFileKindOf(Path)) {
    case vfReport:
        // The report window takes the file as it is; nothing else of this routine applies.
        return OpenReportFileWindow(Path);
    case vfChart:
        window = OpenChartFileWindow(Path);
        if (!window)
            return nullptr;
        break;
    case vfCrosstab: {
        TCrossTabForm* form = CreateCrossTabForm();
        if (!form->LoadViewFile(Path)) {
            form->close();
            return nullptr;
        }
        window = form;
        break;
    }
    default: {
        TListViewForm* form = CreateListViewForm();
        // The form may be destroyed while a failing load unwinds; the guard then turns null, so
        // the handler does not close a dangling pointer before it passes the exception on.
        QPointer<TListViewForm> guard(form);
        try {
            if (!form->LoadViewFile(Path)) {
                form->close();
                return nullptr;
            }
        } catch (...) {
            if (guard)
                guard->close();
            throw;
        }
        window = form;
        break;
    }
    }
    UpdateWindowMenu(window);
    return window;
}

void OpenViewFile(QWidget* Button, int Kind)
{
    auto* pressed = qobject_cast<TSpeedBtn*>(Button);
    if (pressed)
        pressed->SetDown(true);
    // The kind's own filter comes first, so the dialog starts on it.
    QStringList parts = ViewFileFilter.split(QLatin1Char('|'));
    const int kind = std::clamp(Kind, 0, 3);
    // The filter text splits into pairs of label and pattern, so kind k sits at parts 2k and 2k +
    // 1. Kind 2 takes parts 4 and 5, the charts, and the loop then adds kinds 0, 1 and 3.
    QStringList ordered = {parts[kind * 2], parts[kind * 2 + 1]};
    for (int i = 0; i < 4; ++i)
        if (i != kind)
            ordered << parts[i * 2] << parts[i * 2 + 1];
    const QString path = PromptOpenFileName(QApplication::activeWindow(), QStringLiteral("Open"), QString(),
                                            TZorvSavedlg::QtFilter(ordered.join(QLatin1Char('|'))));
    if (pressed)
        pressed->SetDown(false);
    if (path.isEmpty())
        return;
    try {
        OpenViewFilePath(path);
    } catch (const Exception& e) {
        // "Unable to read table information: ..." of a list file.
        HandleApplicationException(e);
    }
}
