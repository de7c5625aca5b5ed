// Routines that reach into the system's controls and into views of datasets: the field
// behind a data control, switching a control between editable and read-only with its
// colour, bit masks in integer fields, copying formatted text, counting records,
// restricting a lookup table to its active or inactive rows, and field captions.
#pragma once

#include "platform/ui/colors.h"

#include <QString>

class QTextEdit;
class QWidget;
class TDataSet;
class TField;
class TTable;
class TZorvTableCache;

// The field of a data control (any TDataAwareControl): its link's field, else the field of
// that name in its data source's dataset. Null for labels and other controls.
TField* GetControlField(const QWidget* control);
// Sets the background of an edit, memo, combo, list, grid, outline or rich edit, unless
// it takes its parent's colour (WA_SetPalette not set and "ParentColor" property true).
void SetControlColor(QWidget* control, TColor color);
// Read-only state: data controls and edits their read-only flag; check boxes, item views
// and rich edits "not enabled"; false for others.
bool IsControlReadOnly(const QWidget* control);
// Edits, memos, rich edits and data controls: read-only; check boxes, labels, item views,
// radio buttons: enabled is the opposite (radio buttons and check lists grey their text);
// string grids: editing switched off/on.
void SetControlReadOnly(QWidget* control, bool readOnly);
// Window colour when editable, button face otherwise; then SetControlReadOnly.
void SetControlEditable(QWidget* control, bool editable);

// The width taken inside an edit by its own visible children other than Docked (an
// up-down at its right edge, say), leaving out the line edit's own parts and windows: a
// button docked in the edit sits left of them.
int DockedChildrenWidth(const QWidget* control, const QWidget* docked);

// Copies the formatted text of one rich text box into another (a copy of its document).
void CopyRichText(QTextEdit* destination, const QTextEdit* source);

// Records of a dataset: a TFilterTable's view count, a TTable's record count; for a
// TQuery with a value, the count of rows of table whose field equals value (the value is
// bound as a parameter, never pasted into the statement); 0 otherwise.
int CountDataSetRecords(TDataSet* dataSet, const QString& tableName, const QString& fieldName,
                        const QString& value);
// Puts the table on the inactive-key index and, when it has the "_Inactive" field,
// restricts it to rows whose flag equals inactiveValue (and, on the shared lookup table,
// to the cache's lookup).
void SetActiveRange(TTable* table, TZorvTableCache* tableCache, int inactiveValue);
// Every field's display label := its caption, with controls disabled. Returns true.
bool SetDisplayLabels(TDataSet* dataSet);
