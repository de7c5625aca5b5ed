// The program's commands in one table: each command's identifier, its menu item's object
// name (the component name tests and rights find it by), caption, shortcut, picture, hint,
// help context, menu group and the right it needs. Menus built from the table and tool
// buttons drawn from it show the same texts and pictures everywhere; a window whose menu
// gives a command a caption of its own passes that caption where it builds the item.
//
// The picture of a command is named by a freedesktop icon name; the user's icon theme gives
// it where it has the name, the program's fallback theme (controls/buttons/commandicons.h)
// everywhere else. The windows' tool buttons are made from identifiers
// (controls/shell/commandbuttons.h); the report and chart tool bars and a few single buttons
// name a command's picture by its key ("new", "save", "first" ...), the table's text name of
// the command.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QString>

class QAction;
class QObject;

enum class TCommandId {
    // Records and files.
    NewRequest,
    OpenRequest,
    EditRecord,
    OpenFile,
    SaveRecord,
    SaveListAs,
    CancelEdit,
    DeleteRecord,
    Print,
    Mail,
    Send,
    Attach,
    Detail,
    Refresh,
    Properties,
    Clear,
    // Editing and finding.
    Undo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Search,
    Find,
    FindNext,
    FindPrior,
    // Moving through records and pages.
    First,
    PriorPage,
    Prior,
    Next,
    NextPage,
    Last,
    // The view of a list.
    Sort,
    Filter,
    Columns,
    Records,
    Table,
    Autosize,
    CellList,
    // The main window and the list windows.
    SaveTabSettingsFile,
    DeleteAll,
    PrintRequest,
    PrintReport,
    LogIn,
    Exit,
    Reload,
    SetTitle,
    RowLines,
    ColumnLines,
    FitWidth,
    NewTab,
    ModifyTab,
    DeleteTab,
    ReloadTabs,
    SaveTabSettings,
    TabDisplay,
    NewRequestWindow,
    SearchKnowledgeBase,
    PopupOpenRequest,
    PopupViewDetail,
    PopupPrint,
    PopupDetailReport,
    DataProperties,
    PopupNewTab,
    PopupModifyTab,
    PopupDeleteTab,
    PopupTabDisplay,
    PopupFont,
    PopupBoldFont,
    PopupFitWidth,
    DataTable,
    PopupOpen,
    // Analysis windows.
    List,
    Crosstab,
    Chart,
    Report,
    ProjectTree,
    ByRows,
    ByColumns,
    ValueLabels,
    Legend,
    Zoom100,
    ZoomFit,
    JustifyLeft,
    JustifyCenter,
    Portrait,
    Landscape,
    // A request's own tools.
    Discuss,
    Flags,
    ChangeHistory,
    // The request window.
    NewPeer,
    NewChild,
    NewParent,
    DuplicateRequest,
    DuplicateAsPeer,
    DuplicateAsChild,
    DuplicateAsParent,
    SendToApplication,
    SendToClipboard,
    SendToFile,
    Replace,
    Zoom100Percent,
    Zoom125Percent,
    Zoom150Percent,
    Zoom175Percent,
    Goto,
    UsageNotes,
    // The Help menu.
    HelpContents,
    HelpSearch,
    WelcomeScreen,
    ReadMe,
    SystemInformation,
    WebPage,
    About,
    // The Tools menu's Options.
    Options,
    // Administration.
    People,
    LookupTables,
    Rules,
    BackupReminder,
    DatabaseUtility,
    CustomizeWorkRequest,
    ChangeAttachmentPaths,
    TableProperties,
    // The Window menu.
    MinimizeAll,
    // The lookup window.
    NewRecord,
    ViewAllDetail,
    DetailReport,
    SendView,
    ExitWindow,
    IndexBar,
    ShowInactive,
    SelectTable,
    Font,
    BoldFont,
    LookupUsageNotes,
    // The rules window.
    RulesTableProperties,
    CloseWindow,
    // The report and chart windows.
    ViewOpen,
    ViewSave,
    ViewSaveAs,
    ViewPrint,
    ViewClose,
    ViewRefresh,
    ViewFilter,
    ViewRecords,
    // The report window.
    SendReport,
    ReportToolBar,
    PageStatusBar,
    DefaultFormat,
    ViewChart,
    ViewSort,
    ViewColumns,
    FirstPage,
    PriorReportPage,
    NextReportPage,
    LastPage,
    // The chart window.
    CopyBitmap,
    CopySvg,
    // The change history window.
    CopyHtml,
};

// The menu a command's item stands in.
enum class TMenuGroup { File, Edit, View, Record, Tools, Admin, Window, Help, ToolBar };

// What a user needs for a command.
enum class TCommandRight {
    Anyone,        // also before a login
    LoggedIn,      // a user is logged in (level 0 or above)
    Administrator, // a level above User
    EditRules,     // the right to edit rules
};

struct TCommandEntry
{
    TCommandId Id;
    const char* Key;        // the command's text name, unique ("new", "about" ...)
    const char* ObjectName; // its menu item's object name; "" for a tool button's command only
    const char* Caption;    // the menu caption, or the button's for a tool button's command only
    QKeyCombination Shortcut;
    const char* IconName;   // freedesktop icon name; "" without a picture
    const char* Hint;       // "short|long" as the status bar and tool tips read it; may be ""
    int HelpContext;
    TMenuGroup Group;
    TCommandRight Right;
};

// The entry of a command.
const TCommandEntry& CommandEntry(TCommandId Id);
// Every command, in the order of the table.
QList<TCommandId> AllCommands();
// The command of a key or of a menu item's object name; null when the table has none.
const TCommandEntry* FindCommandByKey(const QString& Key);
const TCommandEntry* FindCommandByObjectName(const QString& ObjectName);

// The property of an action that carries its command (the command's identifier as int).
inline constexpr char CommandItemProperty[] = "VeskCommand";
// Window's menu item of the command: its child action that carries the command, else one
// the window built by hand under the command's object name; null when it has none.
QAction* FindCommandItem(const QObject* Window, TCommandId Id);

// Whether the logged-in user holds the right (ProgramPermission; no user before a login).
bool HasCommandRight(TCommandRight Right);

// ---------------------------------------------------------------------------------
// Pictures.

// The icon name of a command's key, empty for a key the table does not know.
QString CommandIconName(const QString& Key);
// Every key whose command has a picture.
QStringList IconCommands();
// The command's picture from the icon theme; a null icon when the command has none or no
// theme has it.
QIcon CommandIcon(const QString& Key);
QIcon CommandIcon(TCommandId Id);
// The command's picture for a tool button, Size pixels square at the screen's scale, as a
// strip: the picture, then the theme's disabled picture of it (Count 2). An empty pixmap
// (Count 1) when there is no picture.
QPixmap CommandGlyphs(const QString& Key, int& Count, int Size = 16);
