// The administrative commands of a data window by the user's rights.
#pragma once

class QObject;

// In the window: "DBUtility1" and "BackupRem1" enabled when Enable and the user's level is
// above 0 (User); "DeleteAll1" visible, "CustomizeWorkRequest1" and
// "ChangeAttachementPaths1" enabled, when Enable and the user has the right to edit rules.
void EnableAdminMenus(QObject* Window, bool Enable);
// Whether the logged-in user has the right to edit rules (false before a login).
bool UserMayEditRules();
