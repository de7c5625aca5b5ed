// The main window's tabs: where a user's tab settings are stored (the shared default file,
// the user's People row, or a file of his own), loading, saving and editing them, and
// selecting a tab.
#include "app/main/timform.h"

#include "analysis/datapropform.h"

#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/newtabform.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/peopletable.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/zorvtabcontrol.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/replacefile.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "services/workranges.h"
#include "services/rules.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// The full path of a name, for comparing tab files.
QString ExpandName(const QString& Name)
{
    // An empty name stays empty, because absoluteFilePath would turn it into the current
    // directory; callers read empty as no file. A relative name is taken from the server directory
    // if one is set: with ServerDir "D:/srv", "x/../tabs.ini" becomes "D:/srv/tabs.ini".
    if (Name.isEmpty())
        return Name;
    QString path = Name;
    if (QFileInfo(path).isRelative() && !StartupValues.ServerDir.isEmpty())
        path = QDir(StartupValues.ServerDir).filePath(path);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool SameFile(const QString& A, const QString& B)
{
    return !A.isEmpty() && ExpandName(A).compare(ExpandName(B), Qt::CaseInsensitive) == 0;
}

} // namespace

QString TTimForm::DefaultTabFile() const
{
    return ExpandName(DefaultTabSettingsFile);
}

QString TTimForm::ProfileFile() const
{
    return ExpandName(loginInformation.ProfileName);
}

// Cuts the caption at the first " - ", strips one blank from each end and adds the program's
// title: " My Work - 12" becomes " My Work", then "My Work", then "My Work - " and the title.
QString TTimForm::TabWindowCaption(const QString& TabCaption)
{
    QString text = TabCaption;
    const int dash = text.indexOf(QStringLiteral(" - "));
    if (dash >= 0)
        text = text.left(dash);
    if (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text + QStringLiteral(" - ") + ApplicationTitle;
}

// Off puts an empty function in OnChange. Code that rebuilds the tabs or moves the tab index
// switches it off first, so that NoteBookChange does not start a SelectTab on a half-changed list.
// m_tabHandlers keeps the state, so a caller can put back what it found.
void TTimForm::InstallTabHandlers(bool On)
{
    m_tabHandlers = On;
    NoteBook->OnChange = On ? std::function<void(TZorvTabControl*)>([this](TZorvTabControl*) { NoteBookChange(); })
                            : std::function<void(TZorvTabControl*)>();
}

void TTimForm::RebuildTabControl()
{
    NoteBook->SyncTabs();
    NoteBook->updateGeometry();
}

// Must run before tables are deleted or replaced, so that grid, data source and status panel hold
// none of them. m_currentTable is left as it is: a caller that deletes its table must clear it
// too.
void TTimForm::DetachGrid()
{
    if (Grid) {
        Grid->FreeBookmarks();
        Grid->SetDatasource(nullptr);
    }
    if (MainDataSource)
        MainDataSource->SetDataSet(nullptr);
    if (StatusPanel)
        StatusPanel->SetTable(nullptr);
}

void TTimForm::AddMarkColumns()
{
    // The mark columns' header pictures, before every display of the header.
    TDataSet* data = Grid->Datasource() ? Grid->Datasource()->DataSet() : nullptr;
    if (!data)
        return;
    const std::pair<QLabel*, const QString*> marks[] = {
        {DiscussBtnImage, &fn_Discuss}, {ClockBtnImage, &fn_OVERDUE}, {FlagBtnImage, &fn_Flag}};
    for (const auto& [image, field] : marks)
        if (image && data->FindField(*field))
            Grid->AddImageColumnButton(image, *field);
}

// --------------------------------------------------------------------------- reloading

void TTimForm::ReloadTabs()
{
    if (m_started)
        BeginBusy();
    setUpdatesEnabled(false);
    Button(TCommandId::Refresh)->SetDown(true);
    m_refreshDown = true;
    const bool handlers = m_tabHandlers;
    InstallTabHandlers(false);
    DetachGrid();
    TabList->ClearTabs();
    // The stamps are keyed by table pointer. Entries of the old tabs must go, or a new table at
    // the same address would take over a stamp that is not its own.
    m_changeStamps.clear();
    RebuildTabControl();
    const QString defaultFile = DefaultTabFile();
    QString file;
    // Type 2 leaves the name empty, which LoadTabs takes as the user's private store. Type 3 uses
    // his own file, or the shared one if he has named none; other types use the shared one.
    switch (loginInformation.ProfileType) {
    case 2:
        break;
    case 3:
        file = loginInformation.ProfileName.isEmpty() ? defaultFile : ProfileFile();
        break;
    default:
        file = defaultFile;
        break;
    }
    bool loaded = false;
    try {
        loaded = LoadTabs(file);
        if (!loaded && file.compare(defaultFile, Qt::CaseInsensitive) != 0)
            loaded = LoadTabs(defaultFile);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Tabs"), e);
        loaded = false;
    }
    if (!loaded || TabList->Count() == 0) {
        TabList->ClearTabs();
        TFilterTable* t = TabList->AddTab(QStringLiteral("My Work"), 0);
        t->SetTitle(QStringLiteral("My Work"));
        RebuildTabControl();
        BuildTabHints();
    }
    for (int i = 0; i < TabList->Count(); ++i)
        if (TFilterTable* t = TabList->GetTable(i); t && t->Active())
            CopyFieldLayout(t, Log, false);
    InstallTabHandlers(handlers || m_started);
    if (m_started) {
        // The old pointers refer to cleared tabs. They go before SelectTab, which would otherwise
        // ask the previous table whether it is active and might close it.
        m_currentTable = nullptr;
        CurrentListTable = nullptr;
        setUpdatesEnabled(true);
        m_refreshDown = false;
        SelectTab(0);
        ApplyFitWidth();
        EndBusy();
    } else {
        setUpdatesEnabled(true);
    }
    Button(TCommandId::Refresh)->SetDown(false);
    m_refreshDown = false;
}

// Fills the tab list from FileName, or from the private store when the name is empty and the
// profile type is 2. Once loading has been tried, the result tells whether the list holds a tab,
// and tabs from the fallback file count too.
bool TTimForm::LoadTabs(const QString& FileName)
{
    TabList->SetPerTabColumns(!ProgramUserOptions || ProgramUserOptions->PrivateColumns);
    TFilterTable* people = SeekUserRow();
    QString file = FileName;
    const int type = loginInformation.ProfileType;
    QString memoText;
    if (file.isEmpty() && type == 2) {
        TField* info = people ? people->FindField(fn_Profile_Info) : nullptr;
        memoText = info ? info->AsString() : QString();
        if (!people && LoggedInWithoutPeopleRow)
            memoText = ReadAdminTabSettings();
        if (memoText.trimmed().isEmpty()) {
            // Nothing stored privately yet: start from a file, to be saved privately later.
            file = loginInformation.ProfileName.isEmpty() ? DefaultTabFile() : ProfileFile();
            TabSettingsChangedFlag = true;
        }
    }
    std::unique_ptr<TIniMemo> memo;
    // From here a file name wins. Type 2 reaches the text branch without one when private text was
    // found, or when neither file has a name; the text is then blank.
    if (!file.isEmpty() || type != 2) {
        if (file.isEmpty())
            return false;
        if (!QFileInfo::exists(file)) {
            MessageBoxDlg(QStringLiteral("Cannot Load Tab Settings"),
                          QStringLiteral("Cannot find tab settings file. \r\rCannot find: ") + file, mtWarning, mbOK);
            return false;
        }
        memo = std::make_unique<TIniMemo>(file);
    } else {
        memo = std::make_unique<TIniMemo>();
        memo->TextOnly = true;
        // The pair \r\n stands first in the pattern so that it counts as one break: "a\r\nb" gives
        // two lines, where \r tried first would give three.
        memo->Lines = memoText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    }
    Grid->FreeBookmarks();
    DetachGrid();
    bool loaded = false;
    try {
        loaded = TabList->LoadFromIniMemo(memo.get());
    } catch (const EDamagedIni& e) {
        MessageBoxDlg(QStringLiteral("Cannot Load Tab Settings"),
                      QStringLiteral("The tab settings are damaged: ") + e.Reason() + QStringLiteral(". \r\r")
                          + (file.isEmpty() ? QStringLiteral("Private tab settings") : file),
                      mtWarning, mbOK);
    }
    if (!loaded) {
        const QString defaultFile = DefaultTabFile();
        if (QFileInfo::exists(defaultFile)) {
            TIniMemo fallback(defaultFile);
            try {
                TabList->LoadFromIniMemo(&fallback);
            } catch (const EDamagedIni& e) {
                // Said once for the file asked for; a damaged default leaves no tabs.
                TraceIgnored(QStringLiteral("Tab Settings"), e);
            }
        }
    }
    RebuildTabControl();
    BuildTabHints();
    for (int i = 0; i < TabList->Count(); ++i)
        if (TFilterTable* t = TabList->GetTable(i); t && t->FieldCount() > 0)
            CopyFieldLayout(t, Log, false);
    return TabList->Count() > 0;
}

// ------------------------------------------------------------------------------ saving

bool TTimForm::TabSettingsChanged() const
{
    return TabSettingsChangedFlag || TabList->IsModified();
}

// An empty FileName means the user's own store, chosen by the profile type; a given name writes
// that file and leaves the type alone. With ClearFlag false the settings stay marked as changed,
// as suits a copy written elsewhere. True is returned only after the text is stored.
bool TTimForm::SaveTabSettings(const QString& FileName, bool ClearFlag)
{
    if (UserLevel() < 0)
        return false;
    QString file = FileName;
    bool useMemo = false;
    if (file.isEmpty()) {
        switch (loginInformation.ProfileType) {
        case 3:
            file = ProfileFile();
            if (file.isEmpty())
                return false;
            break;
        default:
            // A type other than 3 becomes private here. The change stays in loginInformation and,
            // below, goes into the user's row, so a later ReloadTabs reads the private text.
            loginInformation.ProfileType = 2;
            useMemo = true;
            break;
        }
    }
    try {
        // The tab list writes into a text of its own first; the store gets it whole.
        TIniMemo text;
        text.TextOnly = true;
        TabList->SaveToIniMemo(&text);
        // Trailing empty lines are cut and one line break is added, so that saving what was loaded
        // does not grow the text: the lines "a", "b", "", "" are stored as "a\r\nb\r\n", which
        // LoadTabs splits into "a", "b", "".
        while (!text.Lines.isEmpty() && text.Lines.last().isEmpty())
            text.Lines.removeLast();
        const QString content = text.Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (!useMemo) {
            // A failed write keeps the old tabs.
            ReplaceFileContents(file, content.toUtf8());
        } else {
            TFilterTable* people = SeekUserRow();
            if (!people && LoggedInWithoutPeopleRow) {
                // The built-in ADMIN has no row: his tabs go to their own file, never into
                // the row of whoever People stands on.
                WriteAdminTabSettings(content);
            } else if (!people) {
                MessageBoxDlg(QStringLiteral("Cannot Save Tab Settings"),
                              QStringLiteral("The user is not found: ") + loginInformation.LoginID + QStringLiteral("."),
                              mtError, mbOK);
                return false;
            } else {
                people->Edit();
                try {
                    people->FieldByName(fn_Profile_Info)->SetAsString(content);
                    // The type occupies the low four bits and the other bits must survive: a
                    // stored 0x23 with type 2 gives 0x20, then 0x22.
                    if (TField* typeField = people->FindField(fn_Profile_Type))
                        typeField->SetAsInteger((typeField->AsInteger() & ~0xF) | (loginInformation.ProfileType & 0xF));
                    people->Post();
                } catch (...) {
                    // The row must not stay in edit state after a failure. State is tested because
                    // Post may already have left it; the rethrow takes the error to the message
                    // below.
                    if (people->State() == dsEdit || people->State() == dsInsert)
                        people->Cancel();
                    throw;
                }
            }
        }
    } catch (const Exception& e) {
        MessageBoxDlg(QStringLiteral("Cannot Save Tab Settings"),
                      QStringLiteral("Cannot save tab settings to file: \r") + (file.isEmpty() ? SaveTabsDialog->FileName : file)
                          + QStringLiteral("\r\r") + e.Message(),
                      mtError, mbOK);
        return false;
    }
    if (ClearFlag) {
        TabSettingsChangedFlag = false;
        TabList->ClearModified();
    }
    UpdateTabCommands();
    return true;
}

void TTimForm::SaveTabProfile()
{
    SaveTabSettings(QString(), true);
}

// Returns 0 when there is nothing to ask, otherwise the button pressed. LogInClick stops only on
// mrCancel, so 0 and No both let it go on.
int TTimForm::AskSaveTabSettings()
{
    if (!TabSettingsChanged() || UserLevel() < 0)
        return 0;
    const QString defaultFile = DefaultTabFile();
    const bool profileIsDefault = loginInformation.ProfileName.isEmpty() || SameFile(loginInformation.ProfileName, defaultFile);
    // A user of type 1 on the shared file is not asked to save there. If his People table is open
    // and has the profile field, he is moved to type 2, gets the plain question, and Yes saves
    // privately. Without that field the type stays 1 and the next test returns 0.
    if (profileIsDefault && loginInformation.ProfileType == 1) {
        TFilterTable* people = loginInformation.People;
        if (people && people->Active() && people->FindField(fn_Profile_Info))
            loginInformation.ProfileType = 2;
    }
    if (loginInformation.ProfileType != 2 && profileIsDefault)
        return 0;
    QString text;
    if (loginInformation.ProfileType != 2 && !loginInformation.ProfileName.isEmpty())
        text = QStringLiteral("Save tab settings changes to ") + QFileInfo(loginInformation.ProfileName).fileName()
            + QStringLiteral("?") + QStringLiteral("\r\r") + QStringLiteral("File: ") + ProfileFile() + QStringLiteral("  ");
    else
        text = QStringLiteral("Save tab settings changes?");
    const int answer = MessageBoxDlg(QStringLiteral("Confirm Save Tab Settings"), text, mtConfirmation, mbYesNoCancel);
    if (answer == mrYes)
        SaveTabSettings(QString(), true);
    return answer;
}

// Always skips only the test for changes; the user option, the user level and the kind of store
// still decide. With no options loaded, saving counts as switched on.
void TTimForm::AutoSaveTabs(bool Always)
{
    if (ProgramUserOptions && !ProgramUserOptions->AutoSaveTabs)
        return;
    if (!Always && !TabSettingsChanged())
        return;
    if (UserLevel() < 0)
        return;
    // Only the user's own store is written without asking: never the shared file.
    if (loginInformation.ProfileType != 2 && loginInformation.ProfileType != 3)
        return;
    if (loginInformation.ProfileType == 3 && loginInformation.ProfileName.isEmpty())
        return;
    try {
        SaveTabSettings(QString(), true);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Tabs"), e);
    }
}

// ---------------------------------------------------------------------------- commands

void TTimForm::UpdateTabCommands()
{
    using C = TCommandId;
    UpdateCommandStates(this, {C::SaveTabSettings, C::SaveTabSettingsFile, C::NewTab, C::PopupNewTab, C::ReloadTabs,
                               C::ModifyTab, C::PopupModifyTab, C::DeleteTab, C::PopupDeleteTab});
}

void TTimForm::NewTabClick()
{
    TNewTabForm dialog(this);
    dialog.setWindowTitle(QStringLiteral("New Tab Properties"));
    dialog.SetTabLabel(QString());
    dialog.SetDescription(QString());
    dialog.setProperty("HelpContext", 48);
    EditTab(&dialog, -1);
    BuildTabHints();
    AutoSaveTabs(true);
}

void TTimForm::ModifyTabClick()
{
    const int index = NoteBook->TabIndex();
    if (index < 0)
        return;
    TNewTabForm dialog(this);
    const QString label = TabList->TabName(index);
    dialog.SetTabLabel(label);
    dialog.setWindowTitle(QStringLiteral("Modify Tab Properties - ") + label);
    dialog.SetDescription(m_currentTable ? m_currentTable->GetTitle() : QString());
    dialog.setProperty("HelpContext", 79);
    EditTab(&dialog, index);
    BuildTabHints();
    AutoSaveTabs(true);
}

void TTimForm::DeleteTabClick()
{
    const int index = NoteBook->TabIndex();
    // The last tab cannot be deleted, so SelectTab below has one to go to.
    if (index < 0 || TabList->Count() <= 1)
        return;
    TNewTabForm dialog(this);
    dialog.setProperty("HelpContext", 98);
    TFilterTable* table = TabList->GetTable(index);
    const int answer = dialog.ExecuteDelete(TabList->TabName(index), table ? table->GetTitle() : QString());
    if (answer != QDialog::Accepted && answer != mrOk)
        return;
    // The order matters: first nothing may show or point to the table, then its stamp and the tab
    // itself go. The change handler is off meanwhile, and the tab control is rebuilt before
    // SelectTab uses its index.
    DetachGrid();
    m_currentTable = nullptr;
    CurrentListTable = Log;
    TabSettingsChangedFlag = true;
    InstallTabHandlers(false);
    m_changeStamps.remove(table);
    TabList->DeleteTab(index);
    RebuildTabControl();
    InstallTabHandlers(true);
    // The right neighbour moves into the freed place and is selected; at the end the left one is.
    // Of three tabs, deleting 0 selects 0, while deleting 2 leaves a count of 2 and selects 1.
    int next = index;
    if (next >= TabList->Count())
        next = TabList->Count() - 1;
    if (next < 0)
        next = 0;
    SelectTab(next);
    BuildTabHints();
    AutoSaveTabs(true);
}

// Adds a tab when Index is negative, otherwise replaces the tab at Index. In both cases a new tab
// is added and filled first; the old one is deleted only afterwards, since its table can be the
// source of the copy.
void TTimForm::EditTab(TNewTabForm* Dialog, int Index)
{
    if (TitlePanel->CaptionEditor() && TitlePanel->CaptionEditor()->isVisible())
        TitlePanel->EndCaptionEdit();
    m_editingTab = true;
    struct TEnd
    {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } endEdit{m_editingTab};
    QStringList recordSets;
    try {
        LoadDefaultRecordSets(Log, &recordSets);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Record Sets"), e);
    }
    QStringList others;
    for (int i = 0; i < TabList->Count(); ++i)
        if (i != Index)
            others << TabList->TabName(i);
    const int kind = Index >= 0 && m_currentTable ? GetWorkIndexKind(m_currentTable) : 4;
    const int answer = Dialog->ExecuteEdit(recordSets, others, kind, Index, 0);
    if (answer != QDialog::Accepted && answer != mrOk)
        return;
    BeginBusy();
    struct TBusyEnd
    {
        TTimForm* Form;
        ~TBusyEnd() { Form->EndBusy(); }
    } busyEnd{this};
    TabSettingsChangedFlag = true;
    int position = Dialog->GetPositionIndex();
    if (position < 0)
        position = TabList->Count();
    // The old tab is still in the list, so a place at or after it shifts by one. Replacing B in A,
    // B, C at place 1: the new tab N goes in at 2, giving A, B, N, C, and after B is deleted N
    // stands at 1.
    if (Index >= 0 && position >= Index)
        ++position;
    InstallTabHandlers(false);
    TFilterTable* source = Index >= 0 ? TabList->GetTable(Index) : nullptr;
    TFilterTable* tab = TabList->AddTab(Dialog->GetTabLabel(), position);
    try {
        switch (Dialog->Source()) {
        case TNewTabForm::srcCurrentTab:
            if (m_currentTable)
                tab->CopyFrom(m_currentTable);
            break;
        case TNewTabForm::srcListFile: {
            TIniMemo view(Dialog->GetListPath());
            tab->LoadFromIni(&view, QStringLiteral("View"), Log, 0);
            break;
        }
        default:
            if (source) {
                tab->CopyFrom(source);
            } else {
                // A new tab starts as a copy of Log, then loses the filters and sorting that came
                // with it before the chosen record set is applied; in the other order, filters set
                // by SetRecordSet would be cleared again.
                tab->CopyFrom(Log);
                tab->Filters->Clear();
                tab->SortFields.clear();
                tab->SetSortOrFilter(false);
                tab->SetTableName(tnLog);
                SetRecordSet(tab, Dialog->GetRecordSetIndex(), loginInformation.LoginID);
            }
            break;
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Tabs"), e);
    }
    if (tab->TableName().isEmpty())
        tab->SetTableName(tnLog);
    DetachGrid();
    m_currentTable = nullptr;
    CurrentListTable = Log;
    if (Index >= 0) {
        m_changeStamps.remove(source);
        TabList->DeleteTab(Index);
    }
    const int newIndex = TabList->GetTable(position) == tab ? position : int(std::max(0, position - 1));
    tab->SetTitle(Dialog->GetDescription());
    TitlePanel->setCaption(Dialog->GetDescription());
    RebuildTabControl();
    InstallTabHandlers(true);
    int found = newIndex;
    for (int i = 0; i < TabList->Count(); ++i)
        if (TabList->GetTable(i) == tab)
            found = i;
    SelectTab(found);
    if (tab->FieldCount() > 0)
        CopyFieldLayout(tab, Log, false);
    if (tab->GetTitle().isEmpty())
        TitlePanel->ToggleCaptionEdit();
    ApplyFitWidth();
}

// ---------------------------------------------------------------------------- selecting

void TTimForm::SelectTab(int Index)
{
    // An index outside the list is ignored, so callers may ask for tab 0 of an empty list.
    if (Index < 0 || Index >= TabList->Count())
        return;
    if (m_rules && Log->Active() && !m_rules->IsUpToDate())
        m_rules->LoadRules(Log, nullptr);
    if (m_started)
        BeginBusy();
    // Busy keeps m_started as it was on entry, so EndBusy is called exactly when BeginBusy was.
    struct TEnd
    {
        TTimForm* Form;
        bool Busy;
        ~TEnd()
        {
            if (Busy)
                Form->EndBusy();
        }
    } end{this, m_started};
    TFilterTable* table = TabList->GetTable(Index);
    // Title and caption.
    const QString title = table->TitleLines.isEmpty() ? table->GetTitle().section(QLatin1Char('\n'), 0, 0)
                                                      : table->TitleLines.first();
    if (TitlePanel->caption() != title)
        TitlePanel->setCaption(title);
    const QString caption = TabWindowCaption(NoteBook->GetTabCaption(Index).isEmpty() ? TabList->TabName(Index)
                                                                                      : NoteBook->GetTabCaption(Index));
    if (windowTitle() != caption)
        setWindowTitle(caption);
    // The hints carry the views' titles, which may have changed since they were built.
    BuildTabHints();
    DetachGrid();
    TFilterTable* previous = m_currentTable;
    // On SQL the table being left is closed, and opened again when its tab returns. Log is spared,
    // because layouts and rules are read from it, and so is a table that is selected again.
    if (IsSQL && previous && previous != Log && previous != table && previous->Active())
        previous->Close();
    // Set before the table is opened: if opening fails, the grid stays detached but the tab is
    // current, and UpdateCommands has a table to work with.
    m_currentTable = table;
    CurrentListTable = table;
    StatusPanel->SetTable(table);
    try {
        if (table->Active()) {
            table->Refresh();
        } else if (table->Dormant()) {
            table->SetDormant(false);
        } else {
            if (table->TableName().isEmpty())
                table->SetTableName(tnLog);
            if (!OpenTableWithRepair(table)) {
                UpdateCommands();
                return;
            }
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Tabs"), e);
        UpdateCommands();
        return;
    }
    TabList->SelectTab(Index);
    CopyFieldLayout(table, Log, false);
    // Moving the index with the handler on could call NoteBookChange and select the same tab a
    // second time.
    if (NoteBook->TabIndex() != Index) {
        const bool handlers = m_tabHandlers;
        InstallTabHandlers(false);
        NoteBook->SetTabIndex(Index);
        InstallTabHandlers(handlers);
    }
    MainDataSource->SetDataSet(table);
    if (TabList->PerTabColumns())
        Grid->ResetColumnWidths();
    Grid->SetDatasource(MainDataSource);
    m_gridLoadTime = QDateTime::currentDateTime();
    StatusPanel->SetRecordSetIndex(FindRecordSetIndex(table));
    UpdateCommands();
}

void TTimForm::NoteBookChange()
{
    const int index = NoteBook->TabIndex();
    // ApplyChangedRecords holds m_tabSwitching while it updates the tabs, and this method holds it
    // during SelectTab, so a change in that time only beeps. Changes made during EditTab are let
    // through by m_editingTab.
    if (!m_editingTab && (!isEnabled() || m_tabSwitching)) {
        QApplication::beep();
        return;
    }
    if (TitlePanel->CaptionEditor() && TitlePanel->CaptionEditor()->isVisible())
        TitlePanel->EndCaptionEdit();
    m_tabSwitching = true;
    struct TEnd
    {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{m_tabSwitching};
    SelectTab(index);
}

void TTimForm::TitleChanged()
{
    TFilterTable* table = m_currentTable;
    if (!table)
        return;
    const QString text = TitlePanel->caption();
    // An unchanged title must not mark the settings as changed, or the AutoSaveTabs below could
    // write them for nothing.
    if (table->GetTitle() != text) {
        table->SetTitle(text);
        table->TitleChanged = true;
        TabSettingsChangedFlag = true;
    }
    BuildTabHints();
    AutoSaveTabs(false);
    UpdateTabCommands();
}

void TTimForm::BuildTabHints()
{
    QStringList hints;
    // Each tab adds one entry, an empty one if need be, so that positions in the list stay equal
    // to tab indexes. With LongHints a tab "My Work" titled "Open items" gives "My Work|Open
    // items".
    for (int i = 0; i < TabList->Count(); ++i) {
        TFilterTable* t = TabList->GetTable(i);
        const QString title = t ? t->GetTitle() : QString();
        hints << (LongHints ? TabList->TabName(i) + QStringLiteral("|") + title : title);
    }
    NoteBook->SetTabHints(hints);
}

void TTimForm::ShowTabDataProperties(int Index, int Page)
{
    if (m_updating || Index < 0 || Index >= TabList->Count())
        return;
    TFilterTable* table = TabList->GetTable(Index);
    if (!table)
        return;
    // Cut at the first " -", so "My Work - 12" is passed on as "My Work".
    const QString name = TabList->TabName(Index).section(QStringLiteral(" -"), 0, 0);
    ShowDataProperties(this, name, table, dpFixedFirstColumn | 2, Page, TabList->DefaultColumns(), nullptr);
}
