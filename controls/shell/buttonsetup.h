// Small set-ups of a data window's buttons: the edit group showing the record's state,
// the calendar buttons of date controls, and pictures drawn over the button face.
#pragma once

class QPixmap;
class QWidget;
class TDataSet;
class TImageList;
class TWin97Button;

// The dataset's state on the speed buttons of group 1: insert presses New (Edit when there
// is no New button), edit presses Edit; any other state presses and releases Group, which
// releases the whole group. Null buttons are skipped.
void SetEditButtons(TDataSet* DataSet, TWin97Button* NewButton, TWin97Button* EditButton, TWin97Button* Group);
// A calendar button of date controls: a click opens the date picker for the control the
// button is docked in (its parent while it shows); the hint "Show calendar", shown.
void SetupCalendarButton(QWidget* Control);
// Adds the bitmap, drawn over the button-face colour, to the image list; its index.
int AddImageOnButtonFace(TImageList* Images, const QPixmap& Bitmap);
