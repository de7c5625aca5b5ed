// The menu items the main window and the list windows share: the list's look on Format,
// its crosstab, chart and reports and the searches on Tools, its view on Data. Each window
// adds its own items around them; commands, rights and enabling find the items by name.
#pragma once

class QMenu;
class TMenuBarBuilder;

// Font, bold font and title; row and column lines, autosized columns, fit to width.
void AddListFormatItems(TMenuBarBuilder& Builder, QMenu* Format);
// Crosstab, chart, report and detail report of the list.
void AddListToolItems(TMenuBarBuilder& Builder, QMenu* Tools);
// After a separator: the request and knowledge-base searches, the project tree and the
// change history.
void AddSearchToolItems(TMenuBarBuilder& Builder, QMenu* Tools);
// Sort, filter, columns and records of the view.
void AddListDataItems(TMenuBarBuilder& Builder, QMenu* Data);
