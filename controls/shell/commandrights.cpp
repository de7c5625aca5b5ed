#include "controls/shell/commandrights.h"

#include "data/shell/permission.h"
#include "data/shell/shellservices.h"

#include <QAction>
#include <QObject>

namespace {
QAction* Item(QObject* window, const char* name)
{
    return window ? window->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

int UserLevel()
{
    return ProgramPermission ? ProgramPermission->Level() : -1;
}
} // namespace

bool UserMayEditRules()
{
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRules) != 0;
}

void EnableAdminMenus(QObject* Window, bool Enable)
{
    const bool admin = Enable && UserLevel() > 0;
    const bool rules = Enable && UserMayEditRules();
    for (const char* name : {"DBUtility1", "BackupRem1"})
        if (QAction* item = Item(Window, name))
            item->setEnabled(admin);
    if (QAction* item = Item(Window, "DeleteAll1"))
        item->setVisible(rules);
    for (const char* name : {"CustomizeWorkRequest1", "ChangeAttachementPaths1"})
        if (QAction* item = Item(Window, name))
            item->setEnabled(rules);
}
