/*
 * Holds the actions that several data windows have in common, as free functions that get the
 * window, grid or dataset they work on. Calls up to other windows go through the hooks of
 * windowopeners.h, which are tested before use. Rights are read from ProgramPermission at each
 * call. The last part keeps a register from window to services object: RegisterWindowServices
 * fills it, GetWindowServices reads it, and an entry leaves when its window is destroyed.
 */
#include "controls/shell/windowcommands.h"

#include "controls/buttons/win97button.h"
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/errorform.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/refreshbroadcast.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/windowopeners.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/screencursor.h"
#include "services/analysis/crosstab.h"
#include "services/analysis/csvexport.h"
#include "services/myapputils.h"
#include "services/rules.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

// ---------------------------------------------------------------------------------
// The database utility.

QString DatabaseUtilityParameters(int Page, const QString& Extra)
{
    // All four values are filled in by one arg() call, so a "%1" inside a folder name is not taken
    // for a placeholder. Page 2 with extra text "X" ends in /T 2 X.
    return QStringLiteral("/P \"%1\" /F \"%2\" /T %3 %4")
        .arg(StartupValues.ServerDir, StartupValues.SystemIniFile, QString::number(Page), Extra);
}

// The quotes in the parameter text keep a folder name with blanks together as one argument when
// splitCommand takes it apart. The blank left at the end by an empty Extra makes no argument.
void RunDatabaseUtility(int Page, const QString& Extra)
{
    const QString program = QDir(StartupValues.ProgramDir).filePath(QStringLiteral("VeskAdm"));
    // The arguments go to the program as they are: no shell reads the folder names.
    const QStringList arguments = QProcess::splitCommand(DatabaseUtilityParameters(Page, Extra));
    QProcess::startDetached(program, arguments, StartupValues.ServerDir);
}

// ---------------------------------------------------------------------------------
// Rights, questions and captions.

namespace {
// The search covers nested children too, and an object of that name that is no QAction is not
// found. Null means the caller skips the item.
QAction* Item(QObject* window, const char* name)
{
    return window ? window->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

int UserLevel()
{
    // Without a permission object the level is -1, which fails the "above 0" test and leaves the
    // administrative items disabled.
    return ProgramPermission ? ProgramPermission->Level() : -1;
}

bool UserMayEditRules()
{
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRules) != 0;
}
} // namespace

void EnableAdminMenus(QObject* Window, bool Enable)
{
    // Enable can only take away: with false both flags are false and the items are disabled or
    // hidden whatever the user's rights; with true the rights decide.
    const bool admin = Enable && UserLevel() > 0;
    const bool rules = Enable && UserMayEditRules();
    for (const char* name : {"DBUtility1", "BackupRem1"})
        if (QAction* item = Item(Window, name))
            item->setEnabled(admin);
    if (QAction* item = Item(Window, "DeleteAll1"))
        item->setVisible(rules);
    for (const char* name : {"CustomizeWorkRequest1", "ChangeAttachementPaths1"})
        if (QAction* item = Item(Window, name))
            item->setEnabled(rules);
}

// Builds the question before showing the box. For ObjectName "Report" and no file name, the title
// is "Save Report" and the text ends in "the changes to the Report?".
int AskSaveChanges(bool Ask, const QString& ObjectName, const QString& FileName, bool Quote)
{
    if (!Ask)
        return 0;
    QString text;
    if (!FileName.isEmpty()) {
        QString name = QFileInfo(FileName).fileName();
        if (Quote)
            name = QLatin1Char('\'') + name + QLatin1Char('\'');
        text = QStringLiteral("Do you want to save the changes you made to ") + name + QLatin1Char('?');
    } else {
        text = QStringLiteral("Do you want to save the changes to the ") + ObjectName + QLatin1Char('?');
    }
    return MessageBoxDlg(QStringLiteral("Save ") + ObjectName, text, mtConfirmation, mbYesNoCancel);
}

QString WorkRequestTitle(int ID)
{
    if (ID == 0)
        return QStringLiteral("New Work Request");
    return QStringLiteral("Work Request ") + QString::number(ID);
}

void SetUntitledCaption(QWidget* Window, TZorvSavedlg* Dialog, const QString& Title)
{
    if (Dialog) {
        // This is the working directory of the whole process at the time of the call, not a folder
        // remembered for the window.
        Dialog->InitialDir = QDir::currentPath();
        Dialog->FileName.clear();
    }
    if (!Window)
        return;
    Window->setWindowTitle(Title + QStringLiteral(" - ") + QStringLiteral("Untitled"));
    // Comes after the new title is set, so that the refresh finds the final caption.
    UpdateWindowMenu(Window);
}

void CloseIfVisible(QWidget* Window)
{
    // A hidden window is left alone and gets no close event.
    if (Window && Window->isVisible())
        Window->close();
}

void CloseAnalysisWindows()
{
    for (TWindowKind kind : {TWindowKind::Rules, TWindowKind::Lookup})
        for (QObject* window : WindowsOfKind(kind))
            CloseIfVisible(qobject_cast<QWidget*>(window));
    // List windows are crosstab windows; both, the reports and the charts go.
    for (TWindowKind kind : {TWindowKind::List, TWindowKind::Crosstab, TWindowKind::Report, TWindowKind::Chart}) {
        for (QObject* window : WindowsOfKind(kind)) {
            if (auto* widget = qobject_cast<QWidget*>(window))
                widget->close();
            // close() comes first so that a widget still gets its close event; the delete then
            // follows whatever close() returned, and also for an object that is no widget.
            delete window;
        }
    }
}

// ---------------------------------------------------------------------------------
// Buttons, images and status bars.

void SetEditButtons(TDataSet* DataSet, TWin97Button* NewButton, TWin97Button* EditButton, TWin97Button* Group)
{
    // A null dataset counts as inactive and so takes the path that releases the buttons.
    const TDataSetState state = DataSet ? DataSet->State() : dsInactive;
    TWin97Button* pressed = nullptr;
    if (state == dsInsert)
        pressed = NewButton ? NewButton : EditButton;
    else if (state == dsEdit)
        pressed = EditButton;
    if (state == dsInsert || state == dsEdit) {
        // With no button to press, the group stays as it was.
        if (!pressed)
            return;
        pressed->SetGroupIndex(1);
        pressed->SetAllowAllUp(true);
        pressed->SetDown(true);
        return;
    }
    if (!Group)
        return;
    // Pressing Group takes the down state from whichever button of the group holds it; releasing
    // it then leaves none down, which AllowAllUp permits. Releasing Group alone would not touch
    // New or Edit.
    Group->SetGroupIndex(1);
    Group->SetAllowAllUp(true);
    Group->SetDown(true);
    Group->SetDown(false);
}

void SetupCalendarButton(QWidget* Control)
{
    if (!Control)
        return;
    // The handlers hold a guarded pointer, which turns null when the control is destroyed, so a
    // late click does nothing.
    QPointer<QWidget> guard(Control);
    if (auto* speed = qobject_cast<TWin97Button*>(Control)) {
        speed->OnClick = [guard](TWin97Button*) {
            if (guard)
                ShowCalendarFor(guard);
        };
    } else if (auto* button = qobject_cast<QPushButton*>(Control)) {
        // Call this once for a push button: each connect adds another handler, while the
        // assignment to OnClick above replaces the earlier one.
        QObject::connect(button, &QPushButton::clicked, button, [guard] {
            if (guard)
                ShowCalendarFor(guard);
        });
    }
    Control->setToolTip(QStringLiteral("Show calendar"));
    Control->setStatusTip(QStringLiteral("Show calendar"));
    Control->setProperty("ShowHint", true);
}

int AddImageOnButtonFace(TImageList* Images, const QPixmap& Bitmap)
{
    if (!Images)
        return -1;
    // The new pixmap has undefined content until it is filled. Transparent parts of the bitmap
    // then show the button colour of the current palette; a later palette change does not reach
    // the stored image.
    QPixmap face(Bitmap.size());
    face.fill(QApplication::palette().color(QPalette::Button));
    QPainter painter(&face);
    painter.drawPixmap(0, 0, Bitmap);
    // Painting must end before the pixmap is handed on, as the painter still holds it until then.
    painter.end();
    return Images->Add(face);
}

void SetupStatusBar(TZorvStatus* StatusBar)
{
    if (!StatusBar)
        return;
    StatusBar->SetMode(0);
    QFont font = StatusBar->font();
    font.setPointSize(8);
    StatusBar->setFont(font);
    const int textHeight = QFontMetrics(font).boundingRect(QStringLiteral("W")).height() + 4;
    // The limit and the fallback differ: a text height of 14 gives 18 and is kept, while 13 gives
    // 17 and jumps to 22.
    StatusBar->setFixedHeight(textHeight >= 18 ? textHeight : 22);
    StatusBar->SetPanelWidth(StatusBar->GetInfoPanel(), 155);
    StatusBar->SetPanelWidth(StatusBar->GetModePanel(), 76);
}

void SetupStatusPanel(TVeskStatusPanel* Panel, TImageList* FilterImages, TImageList* SortImages)
{
    if (!Panel)
        return;
    TVeskStatusPanel::RecordSetNames = DefaultRecordSetNames();
    Panel->RecordCaption = QStringLiteral(" Record");
    Panel->RecordsCaption = QStringLiteral(" Records");
    Panel->SelectedCaption = QStringLiteral(" Selected");
    // The shared setup runs before the layout, and the picture panels get their width of 24 last,
    // so the layout cannot override it.
    SetupStatusBar(Panel);
    Panel->LayoutPanels();
    const QList<QPair<int, TImageList*>> images = {{1, FilterImages}, {2, SortImages}};
    for (const auto& [aux, list] : images) {
        const int panel = Panel->GetPanel(aux);
        if (!list || panel < 0)
            continue;
        Panel->SetPanelImages(aux, list);
        Panel->SetPanelWidth(panel, 24);
    }
}

void ToggleGridOption(QAction* Item, TFilterDBGrid* Grid, TFDBGridOption Option)
{
    if (!Grid)
        return;
    TFDBGridOptions options = Grid->Options();
    // The grid's own option decides, not the item's check mark, so an item that was out of step is
    // corrected here.
    const bool set = !options.testFlag(Option);
    options.setFlag(Option, set);
    Grid->SetOptions(options);
    if (Item) {
        // An action has to be checkable before a check mark can show.
        Item->setCheckable(true);
        Item->setChecked(set);
    }
}

// ---------------------------------------------------------------------------------
// Lookups and requests.

void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value)
{
    if (!ShowLookupEditorHook)
        return;
    // The button shows pressed while the window opens; released again however it ends.
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(Button);
    // The destructor also runs when the hook throws. It refers to the guarded pointer declared
    // before it, which therefore outlives it and is null if the button was destroyed meanwhile.
    // The busy cursor, declared later, ends before the button is released.
    struct Release
    {
        QPointer<QAbstractButton>& button;
        ~Release()
        {
            if (button)
                button->setDown(false);
        }
    } release{button};
    if (button)
        button->setDown(true);
    TBusyCursorScope busy;
    ShowLookupEditorHook(TableName, Button, Value);
}

void OpenRequestOfRecord(TDataSet* DataSet)
{
    // The field count is tested before Fields(0) is read; the first field must hold the request
    // ID.
    if (!DataSet || DataSet->FieldCount() == 0 || !ShowWorkRequestHook)
        return;
    ShowWorkRequestHook(DataSet->Fields(0)->AsString());
}

void OpenLookupOfField(TDataSet* DataSet, TField* Field)
{
    if (!DataSet || !Field)
        return;
    // The rules belong to the services object found for the dataset, so a dataset without one
    // opens nothing.
    TMyAppUtils* services = GetOwnerAppUtils(DataSet);
    if (!services || !services->Rules())
        return;
    const QString table = services->Rules()->GetLookupTable(Field->FieldName());
    if (table.isEmpty())
        return;
    ShowLookupEditor(table, nullptr, Field->AsString());
}

bool HasDueDateFields(TDataSet* DataSet)
{
    TFilterTable* table = dynamic_cast<TFilterTable*>(DataSet);
    // A query is judged by its filter table; a dataset that is itself a filter table is used
    // directly. Other datasets, and a query without a filter table, give false.
    if (auto* query = dynamic_cast<TFilterQuery*>(DataSet); query && !table)
        table = query->FilterTable;
    if (!table)
        return false;
    for (const QString& name : {fn_Due_Date, fn_Target_Date, fn_Days_LEFT, fn_OVERDUE}) {
        // Only IndexOfField's yes or no counts; the position it fills in is not used.
        int index = -1;
        if (table->Filters && table->Filters->IndexOfField(name, index))
            return true;
        if (table->Sorts.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Lists.

bool DeleteAllRequests(TMyAppUtils* Services, TFilterTable* Table)
{
    // Deleting every request of a list is for those who may edit the rules, whoever calls.
    if (!UserMayEditRules() || !Services || !Table)
        return false;
    const QString count = QString::number(Table->RecNum());
    if (MessageBoxDlg(QStringLiteral("Delete All Requests"),
                      QStringLiteral("You are about to permanently delete all the requests in this list.\r\r") + count
                          + QStringLiteral(" request(s) will be deleted.\r\r")
                          + QStringLiteral("Do you want to delete these requests?\r\r"),
                      mtConfirmation, mbYesNo)
        != mrYes)
        return false;
    // Any answer but Yes, to either question, ends here with nothing deleted.
    if (MessageBoxDlg(QStringLiteral("Final Delete Confirmation"),
                      QStringLiteral("You are about to permanently delete ") + count + QStringLiteral(" requests(s).\r\r")
                          + QStringLiteral("Do you want to delete these requests?\r\r"),
                      mtConfirmation, mbYesNo)
        != mrYes)
        return false;
    // The IDs are collected only after both confirmations, so they match the view as it is then.
    QVariantList ids;
    Table->GetViewIDs(ids);
    Services->DeleteWorkRequest(ids);
    return true;
}

bool SaveListAsFile(const QString& DefaultExt, TZorvSavedlg* Dialog, TFilterTable* Table)
{
    const int filter = Dialog->FilterIndex;
    // Filter numbers start at 1 and list positions at 0: filter 3 reads entry 2. A position
    // outside the list gives an empty extension instead of failing.
    QString extension = Dialog->FileExtensions.value(filter - 1);
    if (filter == 2)
        extension = QStringLiteral(".csv");
    else if (extension.isEmpty() && filter == 1)
        extension = DefaultExt;
    if (!extension.isEmpty() && !extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    // Under filter 2 "plan" becomes "plan.csv", "plan.CSV" stays, and "plan.txt" becomes
    // "plan.txt.csv". The name is changed in the dialog itself, so after false for filter 1 the
    // caller finds the completed name there.
    if (!extension.isEmpty() && !Dialog->FileName.endsWith(extension, Qt::CaseInsensitive))
        Dialog->FileName += extension;

    switch (filter) {
    case 1:
        return false;
    case 2:
        WriteTableCSV(Table, Dialog->FileName);
        return true;
    case 3:
    case 4:
    case 5:
        if (!ShowRecordDetailHook)
            throw Exception(QStringLiteral("The record detail view is not available"));
        // The empty record ID stands for all records. Filters 3 to 5 make the same call, differing
        // only in the file name, so its extension is all that carries the chosen format.
        ShowRecordDetailHook(Table, QString(), Dialog->FileName, 4, 0, nullptr, Table->TitleLines.join(QLatin1Char(' ')));
        return true;
    default:
        throw Exception(QStringLiteral("Unknown file format"));
    }
}

bool CreateCrosstab(TCrosstab* Crosstab)
{
    // BuildError is read only after a failed build; the caller still gets false after the dialog
    // and must not go on to show the crosstab.
    const bool built = Crosstab->Build();
    if (!built)
        ShowErrorDialog(QStringLiteral("Cannot Create Crosstab"), Crosstab->BuildError, 644);
    return built;
}

// ---------------------------------------------------------------------------------
// The services object of a window.

namespace {
// One line of the register. It owns neither object: both pointers turn null when their object is
// destroyed, so an entry never keeps a dangling address.
struct TServicesEntry
{
    QPointer<QObject> Window;
    QPointer<TMyAppUtils> Services;
    TServicesSource Source = TServicesSource::Own;
};

QHash<QObject*, TServicesEntry>& ServicesRegister()
{
    // Created at first use and shared by registering, lookup and the destroyed handler.
    static QHash<QObject*, TServicesEntry> entries;
    return entries;
}

// The result points into the register, so use it at once and do not keep it across a registration
// or removal.
const TServicesEntry* FindEntry(QObject* window)
{
    auto& entries = ServicesRegister();
    auto it = entries.find(window);
    // A window freed under the same address is not the registered one.
    if (it == entries.end() || !it->Window)
        return nullptr;
    return &*it;
}
} // namespace

void RegisterWindowServices(QObject* Window, TMyAppUtils* Services, TServicesSource Source)
{
    if (!Window)
        return;
    auto& entries = ServicesRegister();
    // Read before the insert, which would make it true. Registering a window again replaces its
    // entry, but must not connect a second destroyed handler.
    const bool known = entries.contains(Window);
    entries.insert(Window, {Window, Services, Source});
    // The captured pointer serves only as the key to remove; the window is already being destroyed
    // and is not accessed.
    if (!known)
        QObject::connect(Window, &QObject::destroyed, [Window] { ServicesRegister().remove(Window); });
}

TMyAppUtils* GetWindowServices(QObject* WindowOrDataSet)
{
    QObject* object = WindowOrDataSet;
    if (auto* dataSet = dynamic_cast<TDataSet*>(object))
        object = dataSet->Owner();
    const TServicesEntry* entry = object ? FindEntry(object) : nullptr;
    if (!entry)
        return nullptr;
    TMyAppUtils* services = entry->Services;
    if (entry->Source == TServicesSource::Main) {
        // Without a main window the search is for null, which is never registered, so the result
        // is null too.
        const TServicesEntry* main = FindEntry(FindWindowOfKind(TWindowKind::Main));
        services = main ? main->Services : nullptr;
    }
    if (services)
        services->CalculateAll = entry->Source == TServicesSource::Detail;
    return services;
}
