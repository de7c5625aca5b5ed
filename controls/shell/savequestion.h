// The question a window asks before it drops unsaved changes.
#pragma once

#include <QString>

// Without Ask: 0, nothing shown. Else the box "Save <ObjectName>" (question, Yes/No/Cancel)
// with "Do you want to save the changes you made to <file>?" (the file name without its
// folder, in "'" when Quote) or, without a file name, "Do you want to save the changes to
// the <ObjectName>?"; returns mrYes, mrNo or mrCancel.
int AskSaveChanges(bool Ask, const QString& ObjectName, const QString& FileName, bool Quote);
