// Commands that the data windows of Vesk share: starting the database utility, the
// administrative items by the user's rights, the save question, captions, the status bars
// of list windows, calendar buttons, the lookup editor, deleting all requests of a list,
// saving a list in another format, building a crosstab and finding the services object
// of a window.
//
// Menu items are QActions owned by the window and found by their object names (the
// component names: "DBUtility1", "DeleteAll1" ...); an item a window lacks is skipped.
#pragma once

// The grid's header uses its data source in inline code.
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"

#include <QString>
#include <QStringList>

class QAction;
class QObject;
class QPixmap;
class QWidget;
class TCrosstab;
class TDataSet;
class TField;
class TFilterTable;
class TImageList;
class TMyAppUtils;
class TVeskStatusPanel;
class TWin97Button;
class TZorvForm;
class TZorvSavedlg;
class TZorvStatus;

// ---------------------------------------------------------------------------------
// The database utility.

// The parameter text of a start of the utility:
//   /P "<server dir>" /F "<system INI>" /T <page> <extra>
// The blank before the extra text is written also when it is empty ("... /T 2 ").
QString DatabaseUtilityParameters(int Page, const QString& Extra);
// Starts "VeskAdm" from the program directory, detached, in the server directory, with
// the arguments of the parameter text (split as a command line; no shell). Whether it
// started is not checked. Installed as RunDatabaseUtilityHook at start-up.
void RunDatabaseUtility(int Page, const QString& Extra);

// ---------------------------------------------------------------------------------
// Rights, questions and captions.

// In the window: "DBUtility1" and "BackupRem1" enabled when Enable and the user's level is
// above 0 (User); "DeleteAll1" visible, "CustomizeWorkRequest1" and
// "ChangeAttachementPaths1" enabled, when Enable and the user has the right to edit rules.
void EnableAdminMenus(QObject* Window, bool Enable);
// Without Ask: 0, nothing shown. Else the box "Save <ObjectName>" (question, Yes/No/Cancel)
// with "Do you want to save the changes you made to <file>?" (the file name without its
// folder, in "'" when Quote) or, without a file name, "Do you want to save the changes to
// the <ObjectName>?"; returns mrYes, mrNo or mrCancel.
int AskSaveChanges(bool Ask, const QString& ObjectName, const QString& FileName, bool Quote);
// "Work Request <ID>", or "New Work Request" for ID 0.
QString WorkRequestTitle(int ID);
// The dialog's folder becomes the current directory and its file name is cleared; the
// window's caption becomes "<Title> - Untitled"; the Window menus are refreshed.
void SetUntitledCaption(QWidget* Window, TZorvSavedlg* Dialog, const QString& Title);
// Closes the window when it exists and is visible.
void CloseIfVisible(QWidget* Window);
// Closes the Rules Administration and lookup windows when visible, then frees every list,
// crosstab, report and chart window (before another user logs in).
void CloseAnalysisWindows();
// IsLogTable (the table named "Log", ignoring case) is in data/shell/appglobals.h.

// ---------------------------------------------------------------------------------
// Buttons, images and status bars.

// The dataset's state on the speed buttons of group 1: insert presses New (Edit when there
// is no New button), edit presses Edit; any other state presses and releases Group, which
// releases the whole group. Null buttons are skipped.
void SetEditButtons(TDataSet* DataSet, TWin97Button* NewButton, TWin97Button* EditButton, TWin97Button* Group);
// A speed button or push button opens the date picker for the control it is docked in;
// every control gets the hint "Show calendar".
void SetupCalendarButton(QWidget* Control);
// Adds the bitmap, drawn over the button-face colour, to the image list; its index.
int AddImageOnButtonFace(TImageList* Images, const QPixmap& Bitmap);
// Mode View, font size 8, height: the text height of "W" + 4 when that is at least 18,
// else 22; info panel 155 wide, mode panel 76.
void SetupStatusBar(TZorvStatus* StatusBar);
// The list status bar: the record-set names, the captions " Record", " Records" and
// " Selected", SetupStatusBar, the panel layout, and the filter images on auxiliary panel
// 1 and the sort images on panel 2 (24 wide each; null lists are skipped).
void SetupStatusPanel(TVeskStatusPanel* Panel, TImageList* FilterImages = nullptr, TImageList* SortImages = nullptr);
// Switches one grid option: set clears it and unchecks the item, clear sets and checks it.
void ToggleGridOption(QAction* Item, TFilterDBGrid* Grid, TFDBGridOption Option);

// ---------------------------------------------------------------------------------
// Lookups and requests.

// CanUseLookupTable is in data/shell/shellservices.h.
// The lookup window on the table, positioned at Value: wait cursor and Button (may be
// null) down while it works, both restored also when it fails. Nothing while the lookup
// window is not installed (ShowLookupEditorHook).
void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value);
// Opens the work request whose ID is the dataset's first field (ShowWorkRequestHook);
// the detail view's "open" callback.
void OpenRequestOfRecord(TDataSet* DataSet);
// The lookup editor on the field's lookup table (by the rules of the dataset's services
// object) at the field's value; nothing for a field without one.
void OpenLookupOfField(TDataSet* DataSet, TField* Field);
// True when the filters of the dataset (a filter table) use, or its sorts contain,
// "_Due_Date", the target date, "_Days_LEFT" or "_OVERDUE".
bool HasDueDateFields(TDataSet* DataSet);

// ---------------------------------------------------------------------------------
// Lists.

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
// Builds the crosstab; on failure "Cannot Create Crosstab" shows its reason (help 644).
bool CreateCrosstab(TCrosstab* Crosstab);

// ---------------------------------------------------------------------------------
// The services object of a window.

// How a window finds its services object.
enum class TServicesSource {
    Own,    // the services object registered with it (list, crosstab, report, chart, search,
            // work-request window)
    Detail, // its own, used by the detail view: the object calculates every field
    Main,   // the main window's (the start-up host)
};
// Registers the window's services object (Services ignored for Main). The entry goes
// with the window.
void RegisterWindowServices(QObject* Window, TMyAppUtils* Services, TServicesSource Source = TServicesSource::Own);
// The services object of a window or dataset: a dataset is replaced by its owner; then
// the registered object (the main window's for Main; the main window is the registered
// window of kind TWindowKind::Main). Null for anything else. Sets the object's
// CalculateAll exactly for a Detail window. Installed as GetOwnerAppUtilsHook.
TMyAppUtils* GetWindowServices(QObject* WindowOrDataSet);
