#include "controls/shell/commandrights.h"

#include "controls/shell/commandactions.h"

#include <QAction>
#include <QObject>

bool UserMayEditRules()
{
    return HasCommandRight(TCommandRight::EditRules);
}

void EnableAdminMenus(QObject* Window, bool Enable)
{
    for (TCommandId id : {TCommandId::DatabaseUtility, TCommandId::BackupReminder, TCommandId::CustomizeWorkRequest,
                          TCommandId::ChangeAttachmentPaths})
        if (QAction* item = CommandAction(Window, id))
            item->setEnabled(Enable && HasCommandRight(CommandEntry(id).Right));
    // Delete All of the list windows: shown only to those who may edit rules.
    if (QAction* item = Window ? Window->findChild<QAction*>(QStringLiteral("DeleteAll1")) : nullptr)
        item->setVisible(Enable && UserMayEditRules());
}
