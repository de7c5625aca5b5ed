// The menu items the main window and the list windows share: the list's look on Format,
// its crosstab, chart and reports and the searches on Tools, its view on Data. Each window
// adds its own items around them and answers for their commands (ICommandTarget).
#pragma once

#include "controls/shell/commandactions.h"

class QAction;
class QMenu;
class QWidget;

// The command's item of Window added to Menu; with the catalogue's hint, its status tip is
// the hint's long part (the part the status bar shows).
QAction* AddListItem(QWidget* Window, QMenu* Menu, TCommandId Id, TItemHint Hint, bool Checkable = false,
                     const QString& Caption = QString());

// Font, bold font and title; row and column lines, autosized columns, fit to width.
void AddListFormatItems(QWidget* Window, QMenu* Format, TItemHint Hint);
// Crosstab, chart, report and detail report of the list.
void AddListToolItems(QWidget* Window, QMenu* Tools, TItemHint Hint);
// After a separator: the request and knowledge-base searches, the project tree and the
// change history.
void AddSearchToolItems(QWidget* Window, QMenu* Tools, TItemHint Hint);
// Sort, filter, columns and records of the view.
void AddListDataItems(QWidget* Window, QMenu* Data, TItemHint Hint);
