/*
 * Runs a window that shows a read-only copy of a table of requests in a grid. OpenList copies and
 * opens another table, ShowCellRecords shows what is already in TabSource, and ReadViewFile and
 * OpenShownTable serve a list read from a file. The commands on a single request take its ID from
 * the grid through CurrentRowID. Changes made elsewhere arrive in two ways:
 * RecordsChangedElsewhere reapplies the whole view, while ApplyChangedRecords works only the
 * changed records into it.
 */
#include "analysis/listviewform.h"

#include "analysis/crosstabform.h"
#include "analysis/datapropform.h"
#include "analysis/scopesteps.h"
#include "analysis/viewfiles.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/peopletable.h"
#include "controls/shell/programwindows.h"
#include "controls/shell/recordopeners.h"
#include "controls/window/formlayout.h"
#include "controls/window/titleframe.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/myapputils.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

TListViewForm::TListViewForm(QWidget* Owner) : TViewGridForm(vfList, QSize(760, 420), Owner)
{
    setObjectName(QStringLiteral("ListViewForm"));
    RegisterWindow(this, TWindowKind::List);
    Create();
}

TListViewForm* CreateListViewForm()
{
    TWaitCursor wait;
    return new TListViewForm;
}

void TListViewForm::SetUpKind()
{
    // Both commands lose their button and their menu item, so neither way of reaching them is left
    // in this window.
    RemoveButton(TCommandId::List);
    RemoveButton(TCommandId::DataTable);
    RemoveItem(TCommandId::DataTable);
    RemoveItem(TCommandId::List);
    // TabChange has this window as its parent and is opened for reading only. TabSource is given
    // the same field name that TabChange is indexed on.
    TabChange = new TTable(this);
    TabChange->setObjectName(QStringLiteral("TabChange"));
    TabChange->SetDatabaseName(DataDatabaseName);
    TabChange->SetTableName(tnLogChg);
    TabChange->SetIndexFieldNames(fn_Change_ID);
    TabChange->SetReadOnly(true);
    TabSource->ChangeTable = TabChange;
    TabSource->ChangeFieldName = fn_Change_ID;
    TabSource->IniOptions = 0;
    Grid->SetSqueezeColumns(true);
    Grid->SetMinimumHeaderHeight(22);
    SaveDialog->Title = QStringLiteral("Save List");
    SaveDialog->DefaultExt = QStringLiteral("zvl");
    SaveDialog->Filter = QStringLiteral(
        "Lists (*.zvl)|*.zvl|CSV (Comma Separated Values) Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|RTF Files "
        "(*.rtf)|*.rtf|HTML Files (*.htm;*.html)|*.htm;*.html");
    // One extension for each entry of Filter, in the same order; the HTML entry has two patterns
    // but only .htm here.
    SaveDialog->FileExtensions = {QStringLiteral(".zvl"), QStringLiteral(".csv"), QStringLiteral(".txt"),
                                  QStringLiteral(".rtf"), QStringLiteral(".htm")};
}

void TListViewForm::ConnectKindCommands()
{
    // A click on a row makes the change history and the project tree that are showing
    // follow its request.
    Grid->OnClick = [this](QObject*) {
        // CurrentRowID would give an empty ID for a closed table anyway; leaving here skips both
        // calls at once. They pass false, where the menu commands pass true, because a click
        // should only update what is showing. The change history also needs this window to be the
        // active one.
        if (!TabSource->Active())
            return;
        const QString id = CurrentRowID();
        if (!id.isEmpty() && ProgramWindows() && isActiveWindow())
            ProgramWindows()->OpenChangeHistory(id, false);
        if (!id.isEmpty() && ProgramWindows())
            ProgramWindows()->ShowProjectTree(id, false);
    };
    // The grid menu names the current row's request.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        // For request 1234 the items read "Open 1234...", "View Detail 1234..." and "Print
        // 1234..."; without a current row they read "Open..." and so on. The states are updated
        // here too, because CommandEnabled depends on the same row.
        const QString id = CurrentRowID();
        const QString suffix = id.isEmpty() ? QStringLiteral("...") : QLatin1Char(' ') + id + QStringLiteral("...");
        CommandAction(this, TCommandId::PopupOpen)->setText(QStringLiteral("Open") + suffix);
        CommandAction(this, TCommandId::PopupViewDetail)->setText(QStringLiteral("View Detail") + suffix);
        CommandAction(this, TCommandId::PopupPrint)->setText(QStringLiteral("Print") + suffix);
        UpdateCommandStates(this, {TCommandId::PopupOpen, TCommandId::PopupViewDetail, TCommandId::PopupPrint});
    });
}

// True means that the command belongs to this window, not that something happened: without program
// windows or without a current row the search and history cases do nothing and still return true.
// Other commands go to the base class.
bool TListViewForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::Reload:
        // The cache is emptied before the view is read again, so that the new rows do not meet old
        // entries. A closed table is not reapplied, but the grid is still redrawn.
        Services()->ClearTargetDateCache();
        if (TabSource->Active())
            TabSource->Reapply();
        DisplayGrid();
        return true;
    case TCommandId::Crosstab:
        OpenCrosstab();
        return true;
    case TCommandId::Search:
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowSearchDialog();
        return true;
    case TCommandId::SearchKnowledgeBase:
        if (IProgramWindows* windows = ProgramWindows())
            windows->OpenKnowledgeSearch(QString());
        return true;
    case TCommandId::ProjectTree:
        ShowProjectTree();
        return true;
    case TCommandId::ChangeHistory:
        if (const QString id = CurrentRowID(); !id.isEmpty() && ProgramWindows())
            ProgramWindows()->OpenChangeHistory(id, true);
        return true;
    default:
        return TViewGridForm::RunCommand(Id);
    }
}

std::optional<bool> TListViewForm::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    // The grid menu's commands on the current row's request.
    case TCommandId::PopupOpen:
    case TCommandId::PopupViewDetail:
    case TCommandId::PopupPrint:
        // CurrentRowID uses both pointers without a check, so they are tested first.
        return Grid && TabSource && !CurrentRowID().isEmpty();
    default:
        return TViewGridForm::CommandEnabled(Id);
    }
}

void TListViewForm::OpenCrosstab()
{
    if (TCrossTabForm* form = CreateCrossTabForm())
        form->ShowCrosstab(TabSource, Button(TCommandId::Crosstab));
}

void TListViewForm::ShowProjectTree()
{
    bool ok = false;
    // Without a current row, or with an ID that is not a number, the tree opens at 1. This differs
    // from a click on a row, which leaves the tree alone when there is no ID.
    const int id = CurrentRowID().toInt(&ok);
    if (IProgramWindows* windows = ProgramWindows())
        windows->ShowProjectTree(QString::number(ok ? id : 1), true);
}

void TListViewForm::showEvent(QShowEvent* Event)
{
    // An empty OverDueFieldName marks the first showing, so the three names are set once, before
    // the base class handles the event.
    if (Grid->OverDueFieldName.isEmpty()) {
        Grid->OverDueFieldName = fn_OVERDUE;
        Grid->DiscussFieldName = fn_Discuss;
        Grid->FlagFieldName = fn_Flag;
    }
    TViewGridForm::showEvent(Event);
}

TFDBGridOptions TListViewForm::KindGridOptions() const
{
    return RowSelect | GridUseMarker;
}

QString TListViewForm::CurrentRowID() const
{
    // The ID is the text of column 0 in the current row, so the commands rely on the ID being the
    // first column. A closed table or a grid without rows gives an empty string, which the callers
    // take as "no request".
    if (!TabSource->Active() || Grid->FilledRows() == 0)
        return QString();
    return Grid->GetCellText(0, Grid->CurrentRow()).trimmed();
}

TField* TListViewForm::HeaderMenuField(TField* Column) const
{
    if (!Column)
        return nullptr;
    // A field of another data set gives null, just as no field does.
    return Column->DataSet() == TabSource ? Column : nullptr;
}

// ------------------------------------------------------------------------------- records

void TListViewForm::OpenCommand()
{
    const QString id = CurrentRowID();
    // The ID is opened as a work request only when IsLogTable accepts the table; otherwise the
    // command does nothing.
    if (id.isEmpty() || !ProgramWindows() || !IsLogTable(TabSource))
        return;
    ProgramWindows()->ShowWorkRequest(id);
}

void TListViewForm::DetailCommand()
{
    ShowRecordDetail(0, false);
}

void TListViewForm::ShowRecordDetail(int Mode, bool All)
{
    if (!ProgramWindows())
        return;
    if (!TabSource->Active())
        return;
    // For all records the ID stays empty on purpose; for a single one an empty ID means there is
    // no row to show.
    const QString id = All ? QString() : CurrentRowID();
    if (!All && id.isEmpty())
        return;
    // For all records the title is the list's title lines joined by spaces. For one it is the ID,
    // two spaces and the title looked up by the numeric ID, such as "17  Printer offline".
    QString title = All ? TabSource->TitleLines.join(QLatin1Char(' '))
                        : id + QStringLiteral("  ") + TabSource->Lookup(fn_ID, id.toInt(), fn_Title).toString();
    // OpenRequestOfRecord is handed over only for a single record; for all records there is no
    // such callback.
    ProgramWindows()->ShowRecordDetail(TabSource, id, QString(), Mode, 1,
                         All ? nullptr : std::function<void(TDataSet*)>(OpenRequestOfRecord), title);
}

// ------------------------------------------------------------------------------- filling

bool TListViewForm::OpenList(TFilterTable* Table, const QString& Title, TSpeedBtn* Pressed)
{
    // m_filling refuses a second call that arrives while the first is still at work, since both
    // would refill the same TabSource and grid. The button is released here because the cleanup
    // below is not yet set up.
    if (m_filling || !Table) {
        QApplication::beep();
        if (Pressed)
            Pressed->SetDown(false);
        return false;
    }
    m_filling = true;
    // Runs on each way out from here on, so a table that cannot be opened does not leave the
    // window marked as filling or the button held down. Pressed must therefore outlive this call.
    TFinally done{[this, Pressed] {
        m_filling = false;
        if (Pressed)
            Pressed->SetDown(false);
        SetButtons();
    }};
    if (Pressed)
        Pressed->SetDown(true);
    // The grid lets go of its data before TabSource is closed and copied over, and gets it back
    // only when columns and layout are ready; otherwise it could draw from a table in between.
    Grid->SetDatasource(nullptr);
    Grid->ClearGrid();
    // A new list does not inherit the file name of the one shown before it.
    SaveDialog->FileName.clear();
    OpenFileName.clear();
    TitlePanel->hide();
    Grid->hide();
    ShowFormOnScreen(this);
    Grid->AutoRefresh = true;
    TabSource->Close();
    TabSource->CopyFrom(Table);
    TabSource->SetReadOnly(true);
    TabSource->SetTitle(Title);
    const QString category = QStringLiteral("ListView");
    WriteTrace(category, QStringLiteral("Before Open Table"));
    if (!OpenTableWithRepair(TabSource))
        return false;
    WriteTrace(category, QStringLiteral("Table Opened"));
    if (!FromFile)
        ApplyUserColumns(TabSource);
    // An open Table has fields whose layout can be taken over; with a closed one the program's
    // layout is used.
    if (Table->Active())
        CopyFieldLayout(TabSource, Table, true);
    else
        TakeProgramLayout(TabSource);
    WriteTrace(category, QStringLiteral("Field Attributes Assigned"));
    DataCross->SetDataSet(TabSource);
    Grid->SetDatasource(DataCross);
    WriteTrace(category, QStringLiteral("Set Datasource"));
    Grid->show();
    TitlePanel->show();
    WriteTrace(category, QStringLiteral("Activate Form"));
    // Cleared after the title, columns and layout are set, so that filling the window does not
    // itself count as a changed view.
    TabSource->SetViewChanged(false);
    DisplayGrid();
    Grid->SetFocus();
    WriteTrace(category, QStringLiteral("Grid Refreshed"));
    return true;
}

// The caller must have put the records in TabSource already: unlike OpenList, this neither copies
// nor opens a table.
void TListViewForm::ShowCellRecords(const QString& Title)
{
    SaveDialog->FileName.clear();
    OpenFileName.clear();
    TitlePanel->setCaption(Title);
    TabSource->SetTitle(Title);
    SetButtons();
    Services()->ClearTargetDateCache();
    TabSource->SetReadOnly(true);
    // Only the filter conditions decide here; sorts alone leave the flag false.
    TabSource->SetSortOrFilter(TabSource->Filters->Count() > 0);
    DataCross->SetDataSet(TabSource);
    DisplayGrid();
    ApplyUserColumns(TabSource);
    TakeProgramLayout(TabSource);
    Grid->SetDatasource(DataCross);
    TabSource->SetViewChanged(false);
    DisplayGrid();
}

bool TListViewForm::OpenShownTable()
{
    // An open table is left as it is, so calling this again does not lay the columns out anew.
    if (TabSource->Active())
        return true;
    if (!OpenTableWithRepair(TabSource))
        return false;
    // The file's column list is applied after the table is open and before the layout is taken. An
    // empty list leaves the columns alone. The call works on a copy, not on FieldList itself.
    if (FromFile && !TabSource->FieldList.isEmpty()) {
        QStringList fields = TabSource->FieldList;
        ApplyColumnList(fields, TabSource, QString());
    }
    TakeProgramLayout(TabSource);
    return true;
}

bool TListViewForm::ReadViewFile(TIniMemo& Ini, const QString& Path)
{
    // A file cut short would open as another list: without its filter, its sorts or its
    // columns, whichever sections were lost.
    if (Ini.EndsMidLine()) {
        MessageBoxDlg(QStringLiteral("Cannot Open File"),
                      QStringLiteral("The list file is damaged: it ends in the middle of a line, so part of it "
                                     "is missing. \r\r")
                          + Path,
                      mtError, mbOK);
        return false;
    }
    FromFile = true;
    try {
        TabSource->LoadFromIni(&Ini, QString(), ChangePollTable, TFilterTable::vlmFieldList);
    } catch (const EDamagedIni& e) {
        // Cut at a line's end, or a value no save writes: as damaged as a cut line.
        FromFile = false;
        // The load may stop half way, so FromFile and IniOptions are both put back before the
        // message. IniOptions ends at 0 after a good load too, the value SetUpKind gave it.
        TabSource->IniOptions = 0;
        MessageBoxDlg(QStringLiteral("Cannot Open File"),
                      QStringLiteral("The list file is damaged: ") + e.Reason() + QStringLiteral(". \r\r") + Path,
                      mtError, mbOK);
        return false;
    }
    TabSource->IniOptions = 0;
    return true;
}

// ------------------------------------------------------------------------------- refresh

bool TListViewForm::RefreshMessage(int Code)
{
    // A hidden window does not take the short way; the base class gets the code then.
    if (Code == rcRecordsChangedElsewhere && isVisible()) {
        ApplyChangedRecords();
        return true;
    }
    return TViewGridForm::RefreshMessage(Code);
}

void TListViewForm::RefreshView()
{
    TakeProgramLayout(TabSource);
    DisplayGrid();
}

void TListViewForm::ViewChangedElsewhere()
{
    // The present column widths are stored before the grid is displayed again.
    SaveColumnWidths(TabSource, QStringLiteral("List:DefaultColumns"));
    DisplayGrid();
}

void TListViewForm::RecordsChangedElsewhere(int)
{
    // The list's Data Properties window waits while the view is read again, as it does
    // while the grid is filled.
    if (TDataPropForm* form = DataPropForm())
        form->DisableFor(this);
    // The window is looked up again rather than kept from above, since it may have been closed or
    // opened while the view was read.
    TFinally done{[this] {
        if (TDataPropForm* form = DataPropForm())
            form->EnableFor(this);
    }};
    if (TabSource->Active())
        TabSource->Reapply();
    SaveColumnWidths(TabSource, QStringLiteral("List:DefaultColumns"));
    DisplayGrid();
}

void TListViewForm::ApplyChangedRecords()
{
    // A disabled window skips the update, and m_applyingChanges stops a second message from
    // entering while the first is being applied.
    if (!isEnabled() || m_applyingChanges)
        return;
    m_applyingChanges = true;
    TFinally done{[this] { m_applyingChanges = false; }};
    if (!TabSource->Active())
        return;
    bool changed = false;
    if (ChangedRecords && !ChangedRecords->isEmpty()) {
        TWaitCursor wait;
        Grid->setEnabled(false);
        // Ends with this block, so the grid takes input again before RefreshPage below.
        TFinally enable{[this] { Grid->setEnabled(true); }};
        changed = TabSource->ApplyChangedRecords(*ChangedRecords);
        TabSource->Refresh();
    }
    // A list without sorts and filters is refreshed even when no record changed; a sorted or
    // filtered one only when ApplyChangedRecords reported a change. The load time moves only with
    // a refresh.
    const bool plain = TabSource->Sorts.isEmpty() && TabSource->Filters->Count() == 0;
    const bool newer = plain && ChangePollTable && TabSource->LastChange != 0;
    if (changed || newer || plain) {
        Grid->RefreshPage();
        m_gridLoadTime = QDateTime::currentDateTime();
    }
}
