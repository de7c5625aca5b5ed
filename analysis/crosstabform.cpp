/*
 * Tabulates the records of TabSource, the window's own copy of a view, into the result table of a
 * TCrosstab and binds the grid to it through DataCross. ShowCrosstab takes the copy and opens it,
 * then ComputeCrosstab settles title, entry reader and visible fields, builds the result and
 * displays it; a refresh enters at ComputeCrosstab and works on the copy already held. The cell
 * commands go the other way: BuildCellList turns the current grid cell into a filtered record
 * table that feeds a list window or the detail view. m_filling and m_computing stop a second run
 * from starting inside the first, and TFinally blocks put flags and buttons back on early returns
 * and exceptions alike.
 */
#include "analysis/crosstabform.h"

#include "analysis/celldrill.h"
#include "analysis/listviewform.h"
#include "analysis/scopesteps.h"
#include "analysis/viewfiles.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/programwindows.h"
#include "controls/window/formlayout.h"
#include "controls/window/recordstates.h"
#include "controls/window/titleframe.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/ui/application.h"
#include "services/analysis/crosstab.h"
#include "services/myapputils.h"
#include "services/workcalcfields.h"
#include "services/requestformfields.h"
#include "services/workranges.h"

#include <QAction>
#include <QApplication>
#include <QDir>

TCrossTabForm::TCrossTabForm(QWidget* Owner) : TViewGridForm(vfCrosstab, QSize(520, 420), Owner)
{
    setObjectName(QStringLiteral("CrossTabForm"));
    RegisterWindow(this, TWindowKind::Crosstab);
    Create();
}

TCrossTabForm::~TCrossTabForm()
{
    // The grid lets go first, because FreeTempTable deletes the crosstab that the grid has been
    // bound to.
    ReleaseGrid();
    FreeTempTable();
}

TCrossTabForm* CreateCrossTabForm()
{
    TWaitCursor wait;
    return new TCrossTabForm;
}

// The crosstab goes with its result table: it is dropped through the engine (inside the
// result directory's database), then any file left of that base name.
void TCrossTabForm::FreeTempTable()
{
    // The pointer is cleared after the delete, so a second call finds nothing to do.
    if (!Crosstab)
        return;
    // Name and directory are copied out before the delete, since both are read from the crosstab
    // itself. An empty name means there is no table whose files could be left over.
    const QString name = Crosstab->TableName();
    const QString path = name.isEmpty() ? QString() : QDir(Crosstab->DatabaseName()).filePath(name);
    delete Crosstab;
    Crosstab = nullptr;
    if (!path.isEmpty())
        DeleteTableFiles(path);
}

TFilterTable* TCrossTabForm::CurrentTable() const
{
    return Crosstab;
}

// Sets the starting definition, owners down the side against priorities across the top, and then
// trims the commands of the general grid window to those that suit a result table.
void TCrossTabForm::SetUpKind()
{
    Crosstab = new TCrosstab(this);
    Crosstab->setObjectName(QStringLiteral("Crosstab"));
    Crosstab->BlankString = QStringLiteral("Blank");
    Crosstab->SetSourceDataSet(TabSource);
    Crosstab->SetColumnFieldName(fn_PRIORITY);
    Crosstab->RowFieldName = fn_OWNER;
    // The lookup goes through Services() at the time of the call, so it uses whatever services the
    // window has then.
    Crosstab->FindTableCache = [this](const QString& Table, const QString& Field) {
        return Services()->FindFieldLookup(Table, Field);
    };
    Crosstab->OnSortorFilter = [this](QObject*) { SetButtons(); };
    // The table is just described here; ShowCrosstab opens it the first time a crosstab asks for
    // all columns.
    LookupTable = new TFilterTable(this);
    LookupTable->SetTableName(tnPriority);
    LookupTable->SetDatabaseName(DataDatabaseName);
    using C = TCommandId;
    // New, Open and Crosstab lose their buttons here, but their menu items are hidden below rather
    // than removed. Project tree and Search lose both button and item.
    for (TCommandId id : {C::NewRequest, C::OpenRequest, C::Crosstab, C::ProjectTree, C::Search})
        RemoveButton(id);
    for (TCommandId id : {C::Reload, C::PrintRequest, C::Search, C::SearchKnowledgeBase, C::DeleteAll, C::ProjectTree,
                          C::ChangeHistory, C::PopupPrint})
        RemoveItem(id);
    for (TCommandId id : {C::NewRequest, C::OpenRequest, C::Crosstab})
        HideItem(id);
    CommandAction(this, C::PopupOpen)->setText(QStringLiteral("List..."));
    Grid->SqueezeFirstColumn = true;
    SetCrosstabViewIniOptions(Crosstab);
    SaveDialog->Title = QStringLiteral("Save Crosstab");
    SaveDialog->DefaultExt = QStringLiteral("zvx");
    SaveDialog->Filter = QStringLiteral(
        "Crosstabs (*.zvx)|*.zvx|CSV (Comma Separated Values) Files (*.csv)|*.csv|HTML Files (*.htm;*.html)|*.htm;*.html");
    // The extensions follow the order of the Filter entries, one for each. The HTML entry matches
    // both *.htm and *.html, but has the single extension .htm here.
    SaveDialog->FileExtensions = {QStringLiteral(".zvx"), QStringLiteral(".csv"), QStringLiteral(".htm")};
}

bool TCrossTabForm::CanSave() const
{
    // The null test covers the time when there is no crosstab: before SetUpKind has run and after
    // FreeTempTable.
    return TViewGridForm::CanSave() || (Crosstab && TabSource->ViewChanged());
}

TField* TCrossTabForm::HeaderMenuField(TField* Column) const
{
    if (!Column)
        return nullptr;
    if (Column->DataSet() != Crosstab || !TabSource->Active())
        return nullptr;
    // Column 0 holds the row labels. With the starting definition, its menu works on the owner
    // field of TabSource, while a column headed by one priority works on the priority field. The
    // fields returned belong to the source, not to the result table, so that a change made through
    // them acts on the records being counted.
    if (Column->Index() == 0)
        return TabSource->FindField(Crosstab->RowFieldName);
    if (Column->FieldName() == Crosstab->TotalsColumn)
        return nullptr;
    return TabSource->FindField(Crosstab->ColumnFieldName());
}

// ------------------------------------------------------------------------------- commands

void TCrossTabForm::OpenCommand()
{
    // The list window is created before it is known whether the cell has anything to list;
    // OpenCellList closes it again when it does not.
    if (TListViewForm* list = CreateListViewForm())
        OpenCellList(list);
}

void TCrossTabForm::DetailCommand()
{
    ViewCellDetail();
}

void TCrossTabForm::ShowRecordDetail(int Mode, bool All)
{
    // A call for less than the whole table does nothing in this window.
    if (!ProgramWindows() || !All)
        return;
    if (Mode == 2) {
        // A crosstab is mailed as its own table.
        ProgramWindows()->ShowRecordDetail(Crosstab, QString(), QStringLiteral("Default.htm"), Mode, 1, nullptr, Crosstab->GetTitle());
        return;
    }
    // The detail report of a crosstab lists its source's records.
    TFilterTable copy;
    // The report runs on a local copy, so opening it and applying the user's columns leave
    // TabSource, and with it the crosstab on screen, as they are.
    copy.CopyFrom(TabSource);
    copy.SetSortOrFilter(TabSource->SortOrFilter());
    if (!OpenTableWithRepair(&copy))
        return;
    ApplyUserColumns(&copy);
    ProgramWindows()->ShowRecordDetail(&copy, QString(), QString(), Mode, 1, nullptr, Crosstab->GetTitle());
}

// ------------------------------------------------------------------------------- cells

QString TCrossTabForm::BuildCellList(TFilterTable* Target)
{
    // Describes the cell by what the grid shows: its column, the label in column 0 of the same row
    // and its own text. The target is filtered from these, so the grid must still show the
    // crosstab that is being asked about.
    TCrosstabCell cell;
    cell.Column = Grid->CurrentCol();
    cell.ColumnCount = Grid->ColCount();
    const int row = Grid->CurrentRow();
    cell.RowLabel = Grid->GetCellText(0, row);
    cell.CellText = Grid->GetCellText(cell.Column, row);
    // A minimum or maximum cell also hands over its stored value, with the grid's own field
    // formatting passed along for the search; for the other summary types StoredValue keeps its
    // default.
    if (Crosstab->SummaryType == xtMin || Crosstab->SummaryType == xtMax)
        cell.StoredValue = StoredCellValue(Crosstab, cell.Column, cell.RowLabel,
                                           [this](TField* Field) { return Grid->FormatFieldText(Field); });
    // The leading :: is needed: without it the name finds this method, whose single parameter does
    // not fit the call.
    return ::BuildCellList(Crosstab, cell, Target);
}

void TCrossTabForm::OpenCellList(TListViewForm* ListWindow)
{
    if (!ListWindow)
        return;
    // Nothing can be listed while this window is disabled, the crosstab is closed or the grid has
    // no rows. The beep is kept for the disabled case, which means that another command is still
    // at work.
    if (!isEnabled() || !Crosstab->Active() || Grid->FilledRows() == 0) {
        if (!isEnabled())
            QApplication::beep();
        ListWindow->close();
        return;
    }
    TSpeedBtn* pressed = Button(TCommandId::List);
    // Disabled while the list is built, so that the current cell cannot be changed and a second
    // call is turned away by the test above.
    setEnabled(false);
    pressed->SetDown(true);
    TFinally done{[this, pressed] {
        pressed->SetDown(false);
        setEnabled(true);
    }};
    ListWindow->Grid->ClearGrid();
    ShowFormOnScreen(ListWindow);
    QString title;
    try {
        title = BuildCellList(ListWindow->TabSource);
    } catch (const Exception& e) {
        // A label that does not read as its field's kind: the program-wide handler shows
        // it, the button and the window are restored on the way out.
        ListWindow->close();
        HandleApplicationException(e);
        return;
    }
    ListWindow->ShowCellRecords(title);
}

void TCrossTabForm::ViewCellDetail()
{
    if (!Crosstab->Active() || Grid->FilledRows() == 0 || !ProgramWindows())
        return;
    TSpeedBtn* pressed = Button(TCommandId::Detail);
    pressed->SetDown(true);
    TWaitCursor wait;
    TFinally done{[pressed] { pressed->SetDown(false); }};
    // The table is a local, so it goes when this method returns, ahead of the window that is its
    // parent.
    TFilterTable cells(this);
    QString title;
    try {
        title = BuildCellList(&cells);
    } catch (const Exception& e) {
        HandleApplicationException(e);
        return;
    }
    // Filtering is switched on just when BuildCellList has left conditions in the table.
    cells.SetSortOrFilter(cells.Filters->Count() > 0);
    if (!OpenTableWithRepair(&cells))
        return;
    TakeProgramLayout(&cells);
    ApplyUserColumns(&cells);
    ProgramWindows()->ShowRecordDetail(&cells, QString(), QString(), 0, 1, nullptr, title);
}

// ------------------------------------------------------------------------------- computing

bool TCrossTabForm::ShowCrosstab(TFilterTable* Table, TSpeedBtn* Pressed)
{
    // A call that arrives during another one is refused with a beep, and the caller's button is
    // let up here because the guard below has not been set up yet.
    if (m_filling || !Table) {
        QApplication::beep();
        if (Pressed)
            Pressed->SetDown(false);
        return false;
    }
    m_filling = true;
    TFinally done{[this, Pressed] {
        m_filling = false;
        if (Pressed)
            Pressed->SetDown(false);
    }};
    // The lookup table is opened before the window is touched: if that fails, the method leaves
    // with the former crosstab still on screen.
    if (Crosstab->Options() & MakeAllColumns) {
        try {
            if (!LookupTable->Active())
                LookupTable->Open();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Crosstab"), e);
            return false;
        }
    }
    // The grid is unbound before the tables behind it are closed and refilled.
    Grid->SetDatasource(nullptr);
    Grid->ClearGrid();
    TitlePanel->setCaption(QString());
    ShowFormOnScreen(this);
    raise();
    // The new crosstab has not come from a file, so the names of the last one saved or opened are
    // forgotten.
    SaveDialog->FileName.clear();
    OpenFileName.clear();
    Crosstab->Close();
    TabSource->Close();
    TabSource->CopyFrom(Table);
    TabSource->Sorts.clear();
    TabSource->SetSortOrFilter(false);
    if (!OpenTableWithRepair(TabSource))
        return false;
    Crosstab->Sorts.clear();
    // Column names of an earlier result would not fit the new records or definition.
    Crosstab->ColumnNames.clear();
    const bool built = ComputeCrosstab();
    // The flags are cleared after computing, so that changes made on the way do not count as the
    // user's in CanSave.
    TabSource->SetViewChanged(false);
    Crosstab->SetViewChanged(false);
    SetButtons();
    Grid->SetFocus();
    return built;
}

bool TCrossTabForm::ComputeCrosstab()
{
    // Two tests for one rule: neither a running computation nor a Refresh button that is already
    // down may be joined by another run.
    if (m_computing || Button(TCommandId::Refresh)->Down())
        return false;
    m_computing = true;
    TSpeedBtn* refresh = Button(TCommandId::Refresh);
    refresh->SetDown(true);
    // m_computing is released last, so nothing set off by the steps before it can start another
    // computation.
    TFinally done{[this, refresh] {
        RefreshDataProperties();
        refresh->SetDown(false);
        setEnabled(true);
        SetBusyDisabled(this, false);
        m_computing = false;
    }};
    // A title typed by the user stays; otherwise it is taken afresh from the program's layout.
    if (!Crosstab->TitleSetByUser) {
        TakeProgramLayout(TabSource);
        RefreshDataProperties();
    }
    Crosstab->SetTitleSuffix(QStringLiteral("Crosstab"));
    SetBusyDisabled(this, true);
    Crosstab->Close();
    // The result table needs a directory before it can be built; with none set, it goes to the
    // session's private one.
    if (Crosstab->DatabaseName().isEmpty())
        Crosstab->SetDatabaseName(Session().PrivateDir());
    Crosstab->SetSourceDataSet(TabSource);
    TMyAppUtils* services = Services();
    // Only a crosstab on the work date or person counts time records; any other reads each
    // request once, and only the fields its rows, columns, values and filter use.
    QString rowName = Crosstab->RowFieldName, columnName = Crosstab->ColumnFieldName();
    MapLegacyFieldName(rowName);
    MapLegacyFieldName(columnName);
    if (!IsTimeRecordCrosstab(rowName, columnName)) {
        // Cleared and not just left alone, because an earlier run on a date or person field may
        // have set it.
        Crosstab->GetRecordEntries = nullptr;
    } else {
        // The services pointer is captured by value, since the callback stays with the crosstab
        // after this method has returned.
        Crosstab->GetRecordEntries = [services](void*, TField* Column, TField* Row, TField* Summary,
                                                std::vector<QVariantList>& Entries) {
            QList<QVariantList> cells;
            if (!services->GetTimeEntries(Column->FieldName(), Row->FieldName(), cells,
                                          Summary ? Summary->FieldName() : QString()))
                return false;
            Entries.assign(cells.begin(), cells.end());
            // The lists end with one unassigned entry.
            for (QVariantList& list : Entries)
                if (!list.isEmpty() && !list.last().isValid())
                    list.removeLast();
            return true;
        };
    }
    // The three fields are made visible even if the user hid them as columns, so that the build
    // finds them. The summary field name may be empty, and a name may be unknown to the source;
    // both are passed over.
    for (const QString& name : {Crosstab->RowFieldName, Crosstab->ColumnFieldName(), Crosstab->SummaryFieldName})
        if (TField* f = name.isEmpty() ? nullptr : TabSource->FindField(name))
            f->SetVisible(true);
    if (isMinimized())
        showNormal();
    if (!isVisible())
        show();
    if (!CreateCrosstab(Crosstab))
        return false;
    DataCross->SetDataSet(Crosstab);
    // The display fills the grid's first page: the grid is bound without filling one first.
    const bool autoRefresh = Grid->AutoRefresh;
    Grid->AutoRefresh = false;
    Grid->SetDatasource(DataCross);
    Grid->AutoRefresh = autoRefresh;
    TitlePanel->setCaption(Crosstab->GetTitle());
    show();
    DisplayGrid();
    return true;
}

// An empty crosstab keeps room for its title and bars.
int TCrossTabForm::LeastWidth() const
{
    return !Crosstab->Active() || Crosstab->RecordCount() == 0 ? 400 : 0;
}

// The rows shown whole, as far as the screen allows.
void TCrossTabForm::FitRows(const QRect& Area, const QWidget* CellArea)
{
    // The window grows by the rows that the cell area cannot show, plus 10. At height 420, with
    // 680 of rows and a cell area of 300, that is 420 + 680 - 300 + 10 = 810, cut to 768 on a
    // screen area of that height. Few rows shrink it, but not below 160 unless the area itself is
    // lower.
    const int rows = Grid->GetFullHeight() - Grid->HeaderPanel()->height();
    const int height = std::min(Area.height(), std::max(160, this->height() + rows - CellArea->height() + 10));
    if (height != this->height())
        resize(this->width(), height);
}

void TCrossTabForm::GridDisplayed()
{
    Grid->FirstPage();
}

// ------------------------------------------------------------------------------- refresh and files

void TCrossTabForm::RefreshView()
{
    if (TabSource->Active())
        ComputeCrosstab();
}

void TCrossTabForm::ViewChangedElsewhere()
{
    // The column names are reloaded here, where RecordsChangedElsewhere clears them: a changed
    // view keeps its set of columns, changed records may call for others.
    Crosstab->LoadColumnNames();
    RefreshClick();
}

void TCrossTabForm::RecordsChangedElsewhere(int Code)
{
    // A new sort order needs no counting: the result is reapplied and the page redrawn.
    if (Code == rcSortChanged) {
        if (Crosstab->Active())
            Crosstab->Reapply();
        Grid->RefreshPage();
    } else {
        Crosstab->ColumnNames.clear();
        RefreshClick();
    }
}

void TCrossTabForm::TakeRulesLayout()
{
    TViewGridForm::TakeRulesLayout();
    // Set after the inherited step, so that the suffix goes onto the title just taken over.
    Crosstab->SetTitleSuffix(QStringLiteral("Crosstab"));
}

bool TCrossTabForm::ReadViewFile(TIniMemo& Ini, const QString& Path)
{
    Crosstab->Close();
    if (Crosstab->DatabaseName().isEmpty())
        Crosstab->SetDatabaseName(Session().PrivateDir());
    if (!isVisible())
        ShowFormOnScreen(this);
    bool loaded = false;
    // An exception while reading is traced and then treated like a damaged file: loaded stays
    // false and the message below names the path.
    try {
        // A file cut short is damaged, whatever its remaining sections would read as.
        if (!Ini.EndsMidLine())
            loaded = Crosstab->LoadFromIni(&Ini, ChangePollTable);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Crosstab"), e);
    }
    if (!loaded) {
        MessageBoxDlg(QStringLiteral("Cannot Open File"), QStringLiteral("Corrupt Crosstab File. \r\r\r") + Path, mtError,
                      mbOK);
        return false;
    }
    // Applied after loading, so that these options hold over what the file has set.
    SetCrosstabViewIniOptions(Crosstab);
    DataCross->SetDataSet(Crosstab);
    Grid->SetDatasource(DataCross);
    return true;
}
