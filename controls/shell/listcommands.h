// Commands of the list, crosstab, report and chart windows: deleting every request of a
// list, saving a list in another format, whether a view reads due dates, building a
// crosstab, and switching a grid option from its menu item.
#pragma once

// The grid's options are a flag type of the grid's header, whose inline code uses its data
// source.
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"

#include <QString>

class QAction;
class TCrosstab;
class TDataSet;
class TFilterTable;
class TMyAppUtils;
class TZorvSavedlg;

// Deletes every request of the table's view after two questions ("Delete All Requests",
// then "Final Delete Confirmation"), through the services object. Refused (false, nothing
// asked) unless the user has the right to edit rules; false when the user says No.
bool DeleteAllRequests(TMyAppUtils* Services, TFilterTable* Table);
// Saves the table in the format of the dialog's chosen filter (after the dialog ran):
// the filter's extension (Dialog->FileExtensions, DefaultExt for filter 1 without one) is
// appended to the chosen name unless it already ends with it (ignoring case).
//  1 list file: false; the caller writes the list view file.
//  2 CSV: the extension ".csv" is enforced and WriteTableCSV writes the table.
//  3-5 text, RTF, HTML: the record detail view saves every record (mode 4) with the view's
//    title; raises Exception when the detail view is not installed.
// Any other filter raises "Unknown file format". True after a save.
bool SaveListAsFile(const QString& DefaultExt, TZorvSavedlg* Dialog, TFilterTable* Table);
// True when the filters of the dataset (a filter table) use, or its sorts contain,
// "_Due_Date", the target date, "_Days_LEFT" or "_OVERDUE".
bool HasDueDateFields(TDataSet* DataSet);
// Builds the crosstab; on failure "Cannot Create Crosstab" shows its reason (help 644).
bool CreateCrosstab(TCrosstab* Crosstab);
// Switches one grid option: set clears it and unchecks the item, clear sets and checks it.
void ToggleGridOption(QAction* Item, TFilterDBGrid* Grid, TFDBGridOption Option);
