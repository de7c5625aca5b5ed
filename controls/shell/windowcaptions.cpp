/*
 * Words window captions and resets a save dialog along with the caption, so that a new document
 * does not inherit the last one's file name. Dialog and window are independent: either may be
 * null.
 */
#include "controls/shell/windowcaptions.h"

#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/runtimemenus.h"

#include <QDir>
#include <QWidget>

QString WorkRequestTitle(int ID)
{
    if (ID == 0)
        return QStringLiteral("New Work Request");
    return QStringLiteral("Work Request ") + QString::number(ID);
}

void SetUntitledCaption(QWidget* Window, TZorvSavedlg* Dialog, const QString& Title)
{
    if (Dialog) {
        Dialog->InitialDir = QDir::currentPath();
        Dialog->FileName.clear();
    }
    if (!Window)
        return;
    Window->setWindowTitle(Title + QStringLiteral(" - ") + QStringLiteral("Untitled"));
    UpdateWindowMenu(Window);
}
