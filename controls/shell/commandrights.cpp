#include "controls/shell/commandrights.h"

#include "controls/shell/commandactions.h"

#include <QAction>
#include <QObject>
#include <QVariant>
#include <QString>

bool UserMayEditRules()
{
    return HasCommandRight(TCommandRight::EditRules);
}

QString MissingRightText(TCommandRight Right)
{
    switch (Right) {
    case TCommandRight::EditRules:
        return QStringLiteral("Only the System group may use it.");
    case TCommandRight::Administrator:
        return QStringLiteral("Only the Admin and System groups may use it.");
    case TCommandRight::LoggedIn:
        return QStringLiteral("Guests may not use it.");
    case TCommandRight::Anyone:
        break;
    }
    return QString();
}

void ShowRightOnItem(QAction* Item, TCommandRight Right)
{
    if (!Item)
        return;
    // A greyed item says why: its hint names the groups it needs. The item's own hint is
    // kept the first time, so the sentence is added once and goes again with the right.
    static const char* const OwnHint = "HintWithoutRight";
    if (!Item->property(OwnHint).isValid())
        Item->setProperty(OwnHint, Item->statusTip());
    QString hint = Item->property(OwnHint).toString();
    if (!HasCommandRight(Right)) {
        const QString why = MissingRightText(Right);
        hint = hint.isEmpty() ? why : hint + QStringLiteral(" - ") + why;
    }
    Item->setStatusTip(hint);
    Item->setToolTip(hint);
}

void EnableAdminMenus(QObject* Window, bool Enable)
{
    for (TCommandId id : {TCommandId::DatabaseUtility, TCommandId::BackupReminder, TCommandId::CustomizeWorkRequest,
                          TCommandId::ChangeAttachmentPaths})
        if (QAction* item = CommandAction(Window, id)) {
            item->setEnabled(Enable && HasCommandRight(CommandEntry(id).Right));
            ShowRightOnItem(item, CommandEntry(id).Right);
        }
    // Delete All of the list windows: shown only to those who may edit rules.
    if (QAction* item = CommandAction(Window, TCommandId::DeleteAll))
        item->setVisible(Enable && UserMayEditRules());
}
