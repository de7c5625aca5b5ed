/*
 * Holds the program's commands in one constant table and answers questions about them: by
 * identifier, by key, by the object name of a menu item, and by the right a user needs. The
 * identifier's number is the position in the table, so CommandEntry indexes directly, while the
 * two text lookups go through hashes built once from the same entries. FindCommandItem goes the
 * other way and finds a command's QAction in a window. The icon functions at the end turn a key or
 * identifier into a theme icon name and leave the drawing to ThemeIcon and ThemeGlyphs.
 */
#include "controls/buttons/commandcatalog.h"

#include "controls/buttons/commandicons.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"

#include <QAction>
#include <QHash>
#include <QPainter>

namespace {

using G = TMenuGroup;
using R = TCommandRight;
using K = QKeyCombination;
// Marks a command without a shortcut. A default QKeyCombination holds Qt::Key_unknown and not
// zero, so code that reads the table must compare with that value; a test for zero would take each
// such entry for one with a shortcut.
constexpr K None{};

// Each command's picture is named by the standard icon name of its purpose where the
// freedesktop naming has one, else by the name the fallback theme gives that picture.
// The order is the order of the identifiers.
const TCommandEntry CommandTable[] = {
    // Records and files.
    {TCommandId::NewRequest, "new", "NewWorkRequest1", "&New Work Request...", K(Qt::CTRL | Qt::Key_N), "document-new",
     "New Work Request|Creates a new Work Request", 0, G::File, R::Anyone},
    {TCommandId::OpenRequest, "open-request", "OpenWorkRequest1", "Open &Work Request...", K(Qt::CTRL | Qt::Key_W),
     "view-form", "Open Work Request|Opens the current Work Request", 0, G::File, R::Anyone},
    {TCommandId::EditRecord, "edit", "Edit2", "&Edit", K(Qt::Key_F9), "document-edit", "", 0, G::File, R::Anyone},
    {TCommandId::OpenFile, "open", "Open1", "&Open...", K(Qt::CTRL | Qt::Key_O), "document-open",
     "Open File|Opens a List, Crosstab, Chart, or Report file", 0, G::File, R::Anyone},
    {TCommandId::SaveRecord, "save", "Save1", "&Save", K(Qt::Key_F2), "document-save", "", 0, G::File, R::Anyone},
    {TCommandId::SaveListAs, "save-as", "SaveAs1", "&Save As...", K(Qt::CTRL | Qt::Key_S), "document-save-as",
     "Save List As|Save to a List, CSV (Comma delimited), or HTML file", 0, G::File, R::Anyone},
    {TCommandId::CancelEdit, "cancel", "Cancel1", "C&ancel", K(Qt::Key_Escape), "dialog-cancel", "", 0, G::File, R::Anyone},
    {TCommandId::DeleteRecord, "delete", "Delete1", "Dele&te", None, "edit-delete", "", 0, G::File, R::EditRules},
    {TCommandId::Print, "print", "Print1", "&Print", K(Qt::CTRL | Qt::Key_P), "document-print", "", 0, G::File, R::Anyone},
    {TCommandId::Mail, "mail", "ToMailRecipient1", "&Mail Recipient", None, "mail-send", "", 0, G::File, R::Anyone},
    {TCommandId::Send, "send", "Send1", "Sen&d...", None, "mail-send",
     "Mail Document|Sends this information to mail recipient(s)", 0, G::File, R::Anyone},
    {TCommandId::Attach, "attach", "", "Attach", None, "mail-attachment", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::Detail, "detail", "ViewDetail1", "&View Detail...", K(Qt::CTRL | Qt::Key_D), "view-list-details",
     "Open Detail|Shows the Work Request detail information", 0, G::File, R::Anyone},
    {TCommandId::Refresh, "refresh", "Refresh1", "&Refresh", K(Qt::Key_F5), "view-refresh",
     "Refresh|Refreshes the current view", 0, G::View, R::Anyone},
    {TCommandId::Properties, "properties", "", "Props", None, "document-properties", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::Clear, "clear", "", "Clear", None, "edit-clear", "", 0, G::ToolBar, R::Anyone},
    // Editing and finding.
    {TCommandId::Undo, "undo", "Undo1", "&Undo", K(Qt::CTRL | Qt::Key_Z), "", "", 0, G::Edit, R::Anyone},
    {TCommandId::Cut, "cut", "Cut1", "Cu&t", K(Qt::CTRL | Qt::Key_X), "edit-cut", "", 0, G::Edit, R::Anyone},
    {TCommandId::Copy, "copy", "Copy1", "&Copy", K(Qt::CTRL | Qt::Key_C), "edit-copy", "", 0, G::Edit, R::Anyone},
    {TCommandId::Paste, "paste", "Paste1", "&Paste", K(Qt::CTRL | Qt::Key_V), "edit-paste", "", 0, G::Edit, R::Anyone},
    {TCommandId::SelectAll, "select-all", "SelectAll1", "Select &All", K(Qt::CTRL | Qt::Key_A), "", "", 0, G::Edit,
     R::Anyone},
    {TCommandId::Search, "search", "SearchWorkRequests1", "&Search Work Requests...", None, "system-search",
     "Search|Searches for work requests or knowledge base articles", 0, G::Tools, R::Anyone},
    {TCommandId::Find, "find", "Find1", "&Find...", K(Qt::CTRL | Qt::Key_F), "edit-find", "", 0, G::Edit, R::Anyone},
    {TCommandId::FindNext, "find-next", "FindNext1", "Find &Next", K(Qt::Key_F3), "go-down-search", "", 0, G::Edit,
     R::Anyone},
    {TCommandId::FindPrior, "find-prior", "FindPrior1", "Find Pr&ior", K(Qt::Key_F4), "go-up-search", "", 0, G::Edit,
     R::Anyone},
    // Moving through records and pages.
    {TCommandId::First, "first", "First1", "&First", None, "go-first", "", 0, G::Record, R::Anyone},
    {TCommandId::PriorPage, "prior-page", "", "Prior Record Set", None, "arrow-left-double",
     "Prior Record Set|Displays prior set of records", 0, G::ToolBar, R::Anyone},
    {TCommandId::Prior, "prior", "Prior1", "&Prior", K(Qt::Key_PageUp), "go-previous", "", 0, G::Record, R::Anyone},
    {TCommandId::Next, "next", "Next1", "&Next", K(Qt::Key_PageDown), "go-next", "", 0, G::Record, R::Anyone},
    {TCommandId::NextPage, "next-page", "", "Next Record Set", None, "arrow-right-double",
     "Next Record Set|Displays the next set of records", 0, G::ToolBar, R::Anyone},
    {TCommandId::Last, "last", "Last1", "&Last", None, "go-last", "", 0, G::Record, R::Anyone},
    // The view of a list.
    {TCommandId::Sort, "sort", "Sort1", "&Sort...", None, "view-sort-ascending",
     "Sort|Modifies the order of the items by sorting", 0, G::Tools, R::Anyone},
    {TCommandId::Filter, "filter", "Filter1", "&Filter...", None, "view-filter",
     "Filter|Modifies the number of items by filtering", 0, G::Tools, R::Anyone},
    {TCommandId::Columns, "columns", "Columns1", "&Columns...", None, "object-columns",
     "Columns|Modifies the set of columns and their positions", 0, G::Tools, R::Anyone},
    {TCommandId::Records, "records", "Records1", "&Records...", None, "view-list-text",
     "Records|Selects the initial set of items before filters are applied", 0, G::Tools, R::Anyone},
    {TCommandId::Table, "table", "", "Table", None, "insert-table", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::Autosize, "autosize", "AutosizeColumns1", "&Autosize Columns", None, "zoom-fit-width",
     "Autosize Columns|Sets autosize or standard column widths", 0, G::View, R::Anyone},
    {TCommandId::CellList, "cell-list", "", "Cell List", None, "view-financial-list", "", 0, G::ToolBar, R::Anyone},
    // The main window and the list windows.
    {TCommandId::SaveTabSettingsFile, "save-tab-settings-file", "SaveTabSettings2", "Save &Tab Settings", None, "",
     "Saves the current tabs settings", 0, G::File, R::Anyone},
    {TCommandId::DeleteAll, "delete-all", "DeleteAll1", "Delete &All", None, "",
     "Deletes All Record|Deletes all the records in the current list", 0, G::File, R::EditRules},
    {TCommandId::PrintRequest, "print-request", "PrintWorkRequest1", "P&rint Work Request", None, "",
     "Print|Prints the Work Request", 0, G::File, R::Anyone},
    {TCommandId::PrintReport, "print-report", "PrintDefaultReport1", "&Print Default Report", K(Qt::CTRL | Qt::Key_P), "document-print",
     "Print|Prints a Report of the current view", 0, G::File, R::Anyone},
    {TCommandId::LogIn, "log-in", "LogIn1", "&Log In...", K(Qt::CTRL | Qt::Key_L), "", "Log in as another user", 0, G::File,
     R::Anyone},
    {TCommandId::Exit, "exit-program", "Exit1", "E&xit", K(Qt::ALT | Qt::Key_F4), "", "Exits this application", 0, G::File,
     R::Anyone},
    {TCommandId::Reload, "reload", "Reload1", "Reloa&d", None, "",
     "Reload|Rereads all data and refreshes the current view", 0, G::View, R::Anyone},
    {TCommandId::SetTitle, "set-title", "SetTitle1", "&Set Title", None, "", "Changes the title text of the view", 0,
     G::View, R::Anyone},
    {TCommandId::RowLines, "row-lines", "RowLines1", "&Row Lines", None, "", "Shows or hides the horizontal lines", 0,
     G::View, R::Anyone},
    {TCommandId::ColumnLines, "column-lines", "ColumnLines1", "&Column Lines", None, "",
     "Shows or hides the vertical lines", 0, G::View, R::Anyone},
    {TCommandId::FitWidth, "fit-width", "FitWidth1", "Fit &Width", None, "",
     "Enables or disables automatic window sizing", 0, G::View, R::Anyone},
    {TCommandId::NewTab, "new-tab", "NewTab1", "&New Tab...", None, "", "Adds a new tab to the window", 0, G::View,
     R::Anyone},
    {TCommandId::ModifyTab, "modify-tab", "ModifyTab1", "&Modify Tab...", None, "", "Changes the tab name or description",
     0, G::View, R::Anyone},
    {TCommandId::DeleteTab, "delete-tab", "DeleteTab1", "&Delete Tab...", None, "", "Deletes the tab", 0, G::View,
     R::Anyone},
    {TCommandId::ReloadTabs, "reload-tabs", "ReloadTabs1", "Re&load Tabs", None, "", "Resets the tabs settings", 0,
     G::View, R::Anyone},
    {TCommandId::SaveTabSettings, "save-tab-settings", "SaveTabSettings1", "Sa&ve Tab Settings", None, "",
     "Saves the current tabs settings", 0, G::View, R::Anyone},
    {TCommandId::TabDisplay, "tab-display", "TabDisplay1", "&Tab Display...", None, "",
     "Changes the position and style of the tabs", 0, G::View, R::Anyone},
    {TCommandId::NewRequestWindow, "new-request-window", "NewWorkRequestWindow1", "New &Work Request Window...", None, "",
     "", 0, G::Tools, R::Anyone},
    {TCommandId::SearchKnowledgeBase, "search-knowledge-base", "SearchKnowledgeBase1", "Search &Knowledge Base...", None,
     "", "Search|Searches for knowledge base articles", 0, G::Tools, R::Anyone},
    // The pop-up menu of the main window's list.
    {TCommandId::PopupOpenRequest, "popup-open-request", "Details1", "Open...", None, "", "Opens the current Work Request",
     0, G::File, R::Anyone},
    {TCommandId::PopupViewDetail, "popup-view-detail", "PopViewDetail1", "View Detail...", None, "",
     "Open Detail|Shows the Work Request detail information", 0, G::File, R::Anyone},
    {TCommandId::PopupPrint, "popup-print", "PopPrint1", "Print...", None, "", "Print|Prints the Work Request", 0,
     G::File, R::Anyone},
    {TCommandId::PopupDetailReport, "popup-detail-report", "PopDetailReport1", "Detail &Report...", None, "", "", 0,
     G::Tools, R::Anyone},
    {TCommandId::DataProperties, "data-properties", "DataProperties1", "Data Properties...", None, "", "", 0, G::Tools,
     R::Anyone},
    {TCommandId::PopupNewTab, "popup-new-tab", "PopNewTab1", "&New Tab...", None, "", "Adds a new tab to the window", 0,
     G::View, R::Anyone},
    {TCommandId::PopupModifyTab, "popup-modify-tab", "PopModifyTab1", "&Modify Tab...", None, "",
     "Changes the tab name or description", 0, G::View, R::Anyone},
    {TCommandId::PopupDeleteTab, "popup-delete-tab", "PopDeleteTab1", "&Delete Tab...", None, "", "Deletes the tab", 0,
     G::View, R::Anyone},
    {TCommandId::PopupTabDisplay, "popup-tab-display", "PopTabDisplay1", "&Tab Display...", None, "",
     "Changes the position and style of the tabs", 0, G::View, R::Anyone},
    {TCommandId::PopupFont, "popup-font", "PopFont1", "&Font...", None, "", "Changes appearence of the characters", 0,
     G::View, R::Anyone},
    {TCommandId::PopupBoldFont, "popup-bold-font", "PopBoldFont1", "&Bold Font", None, "",
     "Sets bold or regular characters", 0, G::View, R::Anyone},
    {TCommandId::PopupFitWidth, "popup-fit-width", "PopFitWidth1", "Fit &Width", None, "",
     "Enables or disables automatic window sizing", 0, G::View, R::Anyone},
    // The list and crosstab windows' own.
    {TCommandId::DataTable, "data-table", "Table1", "&Table...", None, "insert-table", "", 0, G::Tools, R::Anyone},
    {TCommandId::PopupOpen, "popup-open", "PopOpen1", "Open...", None, "", "", 0, G::File, R::Anyone},
    // Analysis windows.
    {TCommandId::List, "list", "List1", "&List...", None, "view-list-details",
     "Open List|Opens a List using the current tab", 0, G::Tools, R::Anyone},
    {TCommandId::Crosstab, "crosstab", "Crosstab1", "&Crosstab...", None, "table",
     "Open Crosstab|Calculates summary data for trend analysis", 0, G::Tools, R::Anyone},
    {TCommandId::Chart, "chart", "Chart1", "Char&t...", None, "office-chart-bar",
     "Open Chart|Charts summary data for trend analysis", 0, G::Tools, R::Anyone},
    {TCommandId::Report, "report", "Report1", "&Report...", None, "office-report",
     "Open Report|Open a Report from the current view", 0, G::Tools, R::Anyone},
    {TCommandId::ProjectTree, "project-tree", "ProjectTree1", "&Project Tree...", None, "view-list-tree",
     "Open Project Tree|Opens tree view of related work requests", 0, G::Tools, R::Anyone},
    {TCommandId::ByRows, "by-rows", "", "By Rows", None, "view-split-top-bottom", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::ByColumns, "by-columns", "", "By Cols", None, "view-split-left-right", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::ValueLabels, "value-labels", "", "Labels", None, "tag", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::Legend, "legend", "", "Legend", None, "format-list-unordered", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::Zoom100, "zoom-100", "", "100%", None, "zoom-original", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::ZoomFit, "zoom-fit", "", "Fit", None, "zoom-fit-page", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::JustifyLeft, "justify-left", "", "Left", None, "format-justify-left", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::JustifyCenter, "justify-center", "", "Center", None, "format-justify-center", "", 0, G::ToolBar,
     R::Anyone},
    {TCommandId::Portrait, "portrait", "", "Portrait", None, "text-x-generic", "", 0, G::ToolBar, R::Anyone},
    {TCommandId::Landscape, "landscape", "", "Landscape", None, "object-rotate-left", "", 0, G::ToolBar, R::Anyone},
    // A request's own tools.
    {TCommandId::Discuss, "discuss", "Discuss1", "&Discuss...", None, "dialog-messages", "", 0, G::Tools, R::Anyone},
    {TCommandId::Flags, "flag", "Flags1", "&Flags...", None, "flag", "", 0, G::Tools, R::Anyone},
    {TCommandId::ChangeHistory, "history", "ChangeHistory1", "Change &History...", None, "view-history",
     "Open History|Shows the history of edits made to the work request", 0, G::Tools, R::Anyone},
    // The request window.
    {TCommandId::NewPeer, "new-peer", "NewPeer1", "New P&eer ", K(Qt::SHIFT | Qt::Key_Insert), "", "", 0, G::File,
     R::Anyone},
    {TCommandId::NewChild, "new-child", "NewChild1", "New &Child", K(Qt::SHIFT | Qt::ALT | Qt::Key_Insert), "", "", 0,
     G::File, R::Anyone},
    {TCommandId::NewParent, "new-parent", "NewParent1", "New &Parent ", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::DuplicateRequest, "duplicate", "DuplicateWorkRequest1", "&Duplicate Work Request", None, "", "", 0,
     G::File, R::Anyone},
    {TCommandId::DuplicateAsPeer, "duplicate-as-peer", "DuplicateAsPeer1", "Duplicate as &Peer",
     K(Qt::CTRL | Qt::Key_Insert), "", "", 0, G::File, R::Anyone},
    {TCommandId::DuplicateAsChild, "duplicate-as-child", "DuplicateAsChild1", "Duplicate as &Child",
     K(Qt::ALT | Qt::Key_Insert), "", "", 0, G::File, R::Anyone},
    {TCommandId::DuplicateAsParent, "duplicate-as-parent", "DuplicateAsParent1", "Duplicate as &Parent", None, "", "",
     0, G::File, R::Anyone},
    {TCommandId::SendToApplication, "send-to-application", "ToApplication1", "&Application", None, "", "", 0, G::File,
     R::Anyone},
    {TCommandId::SendToClipboard, "send-to-clipboard", "ToClipboard1", "&Clipboard", None, "", "", 0, G::File,
     R::Anyone},
    {TCommandId::SendToFile, "send-to-file", "ToFile1", "&File", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::Replace, "replace", "Replace1", "&Replace...", K(Qt::CTRL | Qt::Key_H), "", "", 0, G::Edit, R::Anyone},
    {TCommandId::Zoom100Percent, "zoom-100-percent", "N100Percent1", "&100%", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::Zoom125Percent, "zoom-125-percent", "N125Percent1", "1&25%", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::Zoom150Percent, "zoom-150-percent", "N150Percent1", "1&50%", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::Zoom175Percent, "zoom-175-percent", "N175Percent1", "1&75%", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::Goto, "goto", "Goto1", "&Goto", K(Qt::CTRL | Qt::Key_G), "", "", 0, G::Record, R::Anyone},
    {TCommandId::UsageNotes, "usage-notes", "UsageNotes1", "Usage &Notes...", None, "", "", 0, G::Help, R::Anyone},
    // The Help menu.
    {TCommandId::HelpContents, "help-contents", "HelpContents1", "Zorvane Vesk Help &Contents...", None, "",
     "Shows Help Contents", 441, G::Help, R::Anyone},
    {TCommandId::HelpSearch, "help-search", "HelpSearch1", "&Search for Help on...", None, "",
     "Seaches help for a keyword", 445, G::Help, R::Anyone},
    {TCommandId::WelcomeScreen, "welcome-screen", "WelcomeScreen1", "W&elcome Screen...", None, "",
     "Opens the Welcome Screen", 810, G::Help, R::Anyone},
    {TCommandId::ReadMe, "read-me", "ReadMe1", "Zorvane Vesk &ReadMe...", None, "", "Shows the ReadMe file", 4, G::Help,
     R::Anyone},
    {TCommandId::SystemInformation, "system-information", "SystemInfo1", "System &Information...", None, "",
     "Displays program information", 41, G::Help, R::Anyone},
    {TCommandId::WebPage, "web-page", "WebPage1", "Zorvane &Web Page...", None, "",
     "Opens the Zorvane web page with your browser", 503, G::Help, R::Anyone},
    {TCommandId::About, "about", "About1", "&About...", None, "", "Displays program information", 506, G::Help, R::Anyone},
    // The Tools menu's Options.
    {TCommandId::Options, "options", "OptionsMenu1", "&Options...", None, "", "Change user options settings", 779,
     G::Tools, R::LoggedIn},
    // Administration.
    {TCommandId::People, "people", "People1", "&People...", None, "system-users", "Set Up People|Set up user registrations",
     282, G::Admin, R::Anyone},
    {TCommandId::LookupTables, "lookup-tables", "", "Tables", None, "view-calendar-list",
     "Set Up Table|Set the values in a Lookup Table", 0, G::ToolBar, R::Anyone},
    {TCommandId::Rules, "rules", "Rules1", "R&ules...", None, "configure",
     "Set Up Field Rules|Modifies the database field attributes and permissions", 131, G::Admin, R::Anyone},
    {TCommandId::BackupReminder, "backup-reminder", "BackupRem1", "&Backup Reminder...", None, "",
     "Sets the database backup reminder interval", 667, G::Admin, R::Administrator},
    {TCommandId::DatabaseUtility, "database-utility", "DBUtility1", "&Database Utility...", None, "",
     "Opens the Database Utility for database maintenance and shutdown", 295, G::Admin, R::Administrator},
    {TCommandId::CustomizeWorkRequest, "customize-work-request", "CustomizeWorkRequest1", "&Customize Work Request...",
     None, "", "Adds, removes, or changes the position of fields on the work request form", 550, G::Admin, R::EditRules},
    {TCommandId::ChangeAttachmentPaths, "change-attachment-paths", "ChangeAttachementPaths1",
     "Change &Attachment Paths...", None, "", "Changes the paths used for attachments linked to work requests", 875,
     G::Admin, R::EditRules},
    // The item is made without a name; the window that adds it binds it.
    {TCommandId::TableProperties, "table-properties", "", "&Table Properties...", None, "document-properties",
     "Changes the Lookup Table access permission", 387, G::Admin, R::Anyone},
    // The Window menu.
    {TCommandId::MinimizeAll, "minimize-all", "MinimizeAll1", "&Minimize All", None, "", "Minimizes all windows", 160,
     G::Window, R::Anyone},
    // The lookup window. (New, Bold Font: the rules window's too.)
    {TCommandId::NewRecord, "new-record", "New1", "&New", K(Qt::Key_Insert), "document-new", "", 0, G::File,
     R::Anyone},
    {TCommandId::ViewAllDetail, "view-all-detail", "ViewAllDetail1", "View All Deta&il...", None, "", "", 0, G::File,
     R::Anyone},
    {TCommandId::DetailReport, "detail-report", "DetailReport1", "&Detail Report...", None, "", "", 0, G::File,
     R::Anyone},
    {TCommandId::SendView, "send-view", "SendView1", "Sen&d...", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::ExitWindow, "exit", "ExitItem", "&Close", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::IndexBar, "index-bar", "IndexBar1", "&Index Bar", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::ShowInactive, "show-inactive", "ShowInactive1", "Show In&active", None, "", "", 0, G::View,
     R::Anyone},
    {TCommandId::SelectTable, "select-table", "SelectTable1", "Select Table...", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::Font, "font", "Font1", "Font...", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::BoldFont, "bold-font", "BoldFont1", "&Bold Font", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::LookupUsageNotes, "lookup-usage-notes", "Notes1", "Usage &Notes...", None, "", "", 0, G::Help,
     R::Anyone},
    // The rules window.
    {TCommandId::RulesTableProperties, "rules-table-properties", "TableProp1", "&Table Properties...", None, "document-properties", "",
     0, G::File, R::Anyone},
    {TCommandId::CloseWindow, "close", "Close1", "&Close", None, "", "", 0, G::File, R::Anyone},
    // The report and chart windows. Their items have no names; the windows give Save, Print and
    // Refresh hints of their own and the desktop's standard keys.
    {TCommandId::ViewOpen, "view-open", "", "&Open...", None, "",
     "Open File|Opens a List, Crosstab, Chart, or Report file", 0, G::File, R::Anyone},
    {TCommandId::ViewSave, "view-save", "", "&Save...", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::ViewSaveAs, "view-save-as", "", "Save &As...", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::ViewPrint, "view-print", "", "&Print", None, "", "", 0, G::File, R::Anyone},
    {TCommandId::ViewClose, "view-close", "", "&Close", None, "", "Close|Closes this window", 0, G::File, R::Anyone},
    {TCommandId::ViewRefresh, "view-refresh", "", "&Refresh", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::ViewFilter, "view-filter", "", "&Filter...", None, "",
     "Filter|Modifies the number of items by filtering", 0, G::Tools, R::Anyone},
    {TCommandId::ViewRecords, "view-records", "", "&Records...", None, "",
     "Records|Selects the initial set of items before filters are applied", 0, G::Tools, R::Anyone},
    // The report window.
    {TCommandId::SendReport, "send-report", "", "Sen&d...", None, "",
     "Mail Document|Sends this information to mail recipient(s)", 0, G::File, R::Anyone},
    {TCommandId::ReportToolBar, "report-tool-bar", "", "&Toolbar", None, "", "", 0, G::View, R::Anyone},
    {TCommandId::PageStatusBar, "page-status-bar", "", "&Page Status Bar", None, "",
     "Shows or hides the page information bar", 0, G::View, R::Anyone},
    {TCommandId::DefaultFormat, "default-format", "", "&Default Format", None, "",
     "Resets the page format options to the default", 0, G::View, R::Anyone},
    {TCommandId::ViewChart, "view-chart", "", "Char&t...", None, "",
     "Open Chart|Charts summary data for trend analysis", 0, G::Tools, R::Anyone},
    {TCommandId::ViewSort, "view-sort", "", "&Sort...", None, "", "Sort|Modifies the order of the items by sorting", 0,
     G::Tools, R::Anyone},
    {TCommandId::ViewColumns, "view-columns", "", "&Columns...", None, "",
     "Columns|Modifies the set of columns and their positions", 0, G::Tools, R::Anyone},
    {TCommandId::FirstPage, "first-page", "", "&First", None, "", "First Page|Displays the first page", 0, G::Record,
     R::Anyone},
    {TCommandId::PriorReportPage, "prior-report-page", "", "&Prior", None, "", "Prior Page|Displays the prior page", 0,
     G::Record, R::Anyone},
    {TCommandId::NextReportPage, "next-report-page", "", "&Next", None, "", "Next Page|Displays the next page", 0,
     G::Record, R::Anyone},
    {TCommandId::LastPage, "last-page", "", "&Last", None, "", "Last Page|Displays the last page", 0, G::Record,
     R::Anyone},
    // The chart window.
    {TCommandId::CopyBitmap, "copy-bitmap", "", "Copy &Bitmap", None, "", "Copies the chart as a bitmap", 0, G::Edit,
     R::Anyone},
    {TCommandId::CopySvg, "copy-svg", "", "Copy &SVG", None, "", "Copies the chart as a scalable picture", 0, G::Edit,
     R::Anyone},
    // The change history window.
    {TCommandId::CopyHtml, "copy-html", "CopyHTML1", "Copy HTML", None, "", "", 0, G::Edit, R::Anyone},
};

// Converted to int so that it compares with identifier numbers without mixing signed and unsigned
// values.
constexpr int CommandCount = int(sizeof(CommandTable) / sizeof(CommandTable[0]));
// Catches an entry that was forgotten or added twice: if CopyHtml has the number n, the table must
// have n + 1 entries. It relies on CopyHtml being the last identifier, so a command added after it
// has to be named here instead. Two swapped entries keep the count right and pass; the assertion
// in CommandEntry checks the order.
static_assert(CommandCount == int(TCommandId::CopyHtml) + 1, "one entry per command, in the order of the identifiers");

// Both maps point into CommandTable, which lives as long as the program, so the pointers stay
// valid and nobody has to free them. Key and object name are separate name spaces: the same
// command is "save" in one and "Save1" in the other.
struct TIndex
{
    // Covers the whole table. The key is not always the identifier in other spelling: Flags has
    // the key "flag", ChangeHistory has "history", and Exit has "exit-program" while "exit"
    // belongs to ExitWindow.
    QHash<QString, const TCommandEntry*> ByKey;
    // Covers just the entries that have an object name, so it can be smaller than ByKey.
    QHash<QString, const TCommandEntry*> ByObjectName;
};

// Builds the maps at the first lookup and hands out the same object afterwards. C++ guarantees
// that a local static is initialized once even if several threads arrive together, and later calls
// just read it, so no lock is needed.
const TIndex& Index()
{
    // The lambda is called on the spot; this lets the index be filled in a loop and still be const
    // from then on.
    static const TIndex index = [] {
        TIndex i;
        for (const TCommandEntry& e : CommandTable) {
            // QHash::insert replaces an existing value, so of two entries with the same key the
            // later one would win silently and the earlier could no longer be found by key. A new
            // entry therefore needs a key of its own.
            i.ByKey.insert(QLatin1String(e.Key), &e);
            // Entries without a name would otherwise share one slot under the empty string, and
            // looking up an unnamed item would return whichever of them came last.
            if (*e.ObjectName)
                i.ByObjectName.insert(QLatin1String(e.ObjectName), &e);
        }
        return i;
    }();
    return index;
}

} // namespace

// Gets the entry by position, without a search: EditRecord is the third identifier, number 2, and
// gives CommandTable[2]. The reference stays valid for the life of the program, so callers may
// keep it or its address.
const TCommandEntry& CommandEntry(TCommandId Id)
{
    const int i = int(Id);
    // Checks the range first, so the table is not read outside its bounds by the comparison that
    // follows. The comparison finds entries out of order. Q_ASSERT is compiled out when
    // QT_NO_DEBUG is defined, so the caller has to pass a real identifier; a number cast from a
    // stored value needs its own check beforehand.
    Q_ASSERT(i >= 0 && i < CommandCount && CommandTable[i].Id == Id);
    return CommandTable[i];
}

// Gives the identifiers in table order, without regard to rights or menu groups. A caller that
// wants just what the current user may do has to filter the result with HasCommandRight.
QList<TCommandId> AllCommands()
{
    QList<TCommandId> ids;
    // The final length is known, so the list allocates its memory once.
    ids.reserve(CommandCount);
    for (const TCommandEntry& e : CommandTable)
        ids << e.Id;
    return ids;
}

// Returns null for an unknown key, so the result has to be tested before use. The comparison is
// case-sensitive: "save" finds the entry, "Save" does not.
const TCommandEntry* FindCommandByKey(const QString& Key)
{
    // QHash::value returns a default-constructed value for a missing key, which for a pointer is
    // null.
    return Index().ByKey.value(Key);
}

// Looks in two steps: first for an action whose CommandItemProperty holds the identifier's number,
// then for one with the command's object name. An item without a name can thus be found once it
// carries the property, and an item known by name needs no property. Returns null if neither step
// finds one. The action still belongs to its parent, so the caller must not delete it on the
// strength of this call.
QAction* FindCommandItem(const QObject* Window, TCommandId Id)
{
    if (!Window)
        return nullptr;
    // The search goes through the whole tree below Window, so actions inside menus and child
    // widgets count too. It goes by ownership: an action merely added to a widget with addAction,
    // but owned by an object outside this tree, is not found.
    const QList<QAction*> actions = Window->findChildren<QAction*>();
    // The validity test is needed because a missing property yields an invalid QVariant, whose
    // toInt is 0, and 0 is the number of NewRequest. Without it a search for that command would
    // return the first action without the property. If several actions carry the same number, the
    // first one in the tree wins.
    for (QAction* action : actions)
        if (const QVariant command = action->property(CommandItemProperty); command.isValid() && command.toInt() == int(Id))
            return action;
    // Reached when no action carried the number. For SaveRecord this now looks for an action named
    // "Save1".
    const char* name = CommandEntry(Id).ObjectName;
    // Searching for an empty name could return some unrelated action, so a command without an
    // object name is found by its property or not at all.
    return *name ? Window->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

// Leads from a menu item back to its command: "Edit2" gives the entry with the key "edit". Returns
// null for a name the table does not have, and for an empty one, since Index leaves unnamed
// entries out.
const TCommandEntry* FindCommandByObjectName(const QString& ObjectName)
{
    return Index().ByObjectName.value(ObjectName);
}

// Tells whether the current user has a right; it changes nothing, so hiding or refusing a command
// is up to the caller. ProgramPermission is read anew at each call, so an answer should not be
// kept across a change of user. While that pointer is null, Anyone is the one right granted.
bool HasCommandRight(TCommandRight Right)
{
    // The rights are not steps of one scale: two cases look at the level and one at a rights bit,
    // so none of them can be derived from another by comparing enum values. A new right needs a
    // case of its own here, or it ends in the refusal below.
    switch (Right) {
    case TCommandRight::Anyone:
        return true;
    case TCommandRight::LoggedIn:
        // Level 0 already counts as logged in; a negative level, such as -1, does not.
        return ProgramPermission && ProgramPermission->Level() >= 0;
    case TCommandRight::Administrator:
        // Strictly above 0: a user of level 0 passes LoggedIn but fails here, and one of level 1
        // passes both.
        return ProgramPermission && ProgramPermission->Level() > 0;
    case TCommandRight::EditRules:
        // The level plays no part: a user of level 1 without the RightEditRules bit is refused,
        // and one of level 0 with the bit is accepted. DeleteRecord and CustomizeWorkRequest are
        // among the commands that ask for this right.
        return ProgramPermission && (ProgramPermission->Rights() & RightEditRules) != 0;
    }
    // Reached by a value that matches no case, for example a number cast to the enum; such a right
    // is refused.
    return false;
}

// ---------------------------------------------------------------------------------

QString CommandIconName(const QString& Key)
{
    // The lookup can fail, as the key is free text from the caller; the pointer is therefore
    // tested before IconName is read.
    const TCommandEntry* e = FindCommandByKey(Key);
    // An unknown key and a command without a picture both give an empty string, so a caller that
    // must tell them apart has to ask FindCommandByKey. For a known one, "save" gives
    // "document-save".
    return e ? QLatin1String(e->IconName) : QString();
}

// Lists the keys of the commands that have a picture, in table order. It lists commands and not
// distinct pictures: "mail" and "send" both appear although they share the icon name "mail-send".
QStringList IconCommands()
{
    QStringList keys;
    // Tests the first character, which is the terminating zero in an empty name; this needs
    // IconName to be a string and not a null pointer.
    for (const TCommandEntry& e : CommandTable)
        if (*e.IconName)
            keys << QLatin1String(e.Key);
    return keys;
}

// Goes from key to icon name to icon. An unknown key is not reported here: ThemeIcon is then
// called with an empty name.
QIcon CommandIcon(const QString& Key)
{
    return ThemeIcon(CommandIconName(Key));
}

// Skips the key lookup and reads the entry by position, so the identifier must be valid as
// CommandEntry demands. For the same command it asks for the same picture as the overload above:
// SaveRecord and "save" both lead to "document-save".
QIcon CommandIcon(TCommandId Id)
{
    return ThemeIcon(QLatin1String(CommandEntry(Id).IconName));
}

// Resolves the key as CommandIcon does, but gets a pixmap for code that draws glyphs itself. Count
// is passed by reference to ThemeGlyphs and is not set here, so the caller needs a variable for it
// and should read it after the call. Size is handed on unchanged, without a range check.
QPixmap CommandGlyphs(const QString& Key, int& Count, int Size)
{
    return ThemeGlyphs(CommandIconName(Key), Count, Size);
}
