// Opening the window that belongs to a record or a field: the work request of a list's
// record, the lookup editor on a table or on a field's lookup table.
#pragma once

#include <QString>

class QWidget;
class TDataSet;
class TField;

// CanUseLookupTable is in data/shell/shellservices.h.
// The lookup window on the table, positioned at Value: wait cursor and Button (may be
// null) down while it works, both restored also when it fails. Nothing while the program's
// windows are not set (ProgramWindows()).
void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value);
// Opens the work request whose ID is the dataset's first field (ProgramWindows());
// the detail view's "open" callback.
void OpenRequestOfRecord(TDataSet* DataSet);
