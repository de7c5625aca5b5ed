// Moving a data window's DataSet between browsing, editing and inserting, with the status
// bar's mode and the window's active colour following; the cancel and delete questions;
// the busy states; and the Edit menu enabled from the focused edit control.
#pragma once

class QAction;
class QWidget;
class QSpeedButton;
class TZorvForm;

void BeginEditRecord(TZorvForm* window);
// True when a new record is being inserted afterwards.
bool BeginInsertRecord(TZorvForm* window);
// Posts an edited or inserted record; true when browsing afterwards. A failing post
// raises before the colour or mode change.
bool EndEditRecord(TZorvForm* window);
// Asks "Cancel changes to this record?" while editing or inserting; any answer but Yes
// ends the calling handler silently (the silent abort).
bool CancelEditRecord(TZorvForm* window);
void ConfirmDeleteRecord(TZorvForm* window);
// Busy: hourglass, mode Working, window disabled; not busy: the reverse. Never leaves the
// window disabled. Returns false.
bool SetBusyDisabled(TZorvForm* window, bool busy);
void SetBusyCursor(TZorvForm* window, bool busy);
void UpdateEditMenu(TZorvForm* window, bool editable);
// Edit controls (one-line, plain and rich text): can undo, has a selection, has text.
// Other controls: all false.
void GetEditState(const QWidget* control, bool& canUndo, bool& hasSelection, bool& hasText);
void RefocusLastControl(TZorvForm* window);
// The button becomes a child of the edit, flush with its right client edge, as high as
// its client area.
void DockButtonInEdit(QWidget* button, QWidget* edit);
