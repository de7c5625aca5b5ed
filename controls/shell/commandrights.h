// The administrative commands of a data window by the user's rights.
#pragma once

#include "controls/buttons/commandcatalog.h"

#include <QString>

class QAction;
class QObject;

// In the window: the Database Utility and Backup Reminder items ("DBUtility1",
// "BackupRem1") enabled when Enable and the user's level is above 0 (User); "DeleteAll1"
// visible, Customize Work Request and Change Attachment Paths ("CustomizeWorkRequest1",
// "ChangeAttachementPaths1") enabled, when Enable and the user has the right to edit rules
// (the rights of the command catalogue).
void EnableAdminMenus(QObject* Window, bool Enable);
// Whether the logged-in user has the right to edit rules (false before a login).
bool UserMayEditRules();
// The sentence that says which groups may use a command of the right; empty for Anyone.
QString MissingRightText(TCommandRight Right);
// The item's status tip and tool tip: the command's hint, followed by that sentence while
// the user lacks the right.
void ShowRightOnItem(QAction* Item, TCommandRight Right);
