/*
 * Finds, and optionally replaces, field values in the owner window's data. A search copies the
 * field's table settings into the private table TabSearch, walks it with one filter item, and
 * moves the owner's dataset only once a matching row has been accepted. Execute opens the dialog
 * for a control, SetField ties the lists and the replace rights to its field, and Search, FindNext
 * and FindPrior lead to RunSearch. ReplaceClick alternates the owner's Replace callback with
 * RunSearch. The field, direction, record set and last found row live in members, so a later find
 * can carry on without opening the dialog.
 */
#include "app/detail/searchdialog.h"

#include "controls/data/zorvcontrols.h"
#include "controls/shell/lookupcheck.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/dialogs/progressform.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/db/field.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "services/rules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Thrown from the seek's progress callback when the user cancels the search.
class TSearchCancel : public Exception
{
public:
    // A type of its own lets RunSearch catch the user's cancel alone, while real database errors
    // pass through.
    TSearchCancel() : Exception(QStringLiteral("Search Cancelled")) {}
};

// Longest string field that may be replaced: a field of size 40 is accepted, one of size 41 is
// refused in UpdateReplace.
constexpr int MaxReplaceSize = 40;

TRuleControlLink* LinkOf(QWidget* Control)
{
    // A cast across to the link interface, which is not a QWidget. It gives null for a null
    // control or one without the interface, so callers test the result.
    return dynamic_cast<TRuleControlLink*>(Control);
}

// Limits searching to these four control kinds. qobject_cast accepts null, so a null control
// simply gives false.
bool IsSearchControl(QWidget* Control)
{
    return qobject_cast<TVeskDBComboEdit*>(Control) || qobject_cast<TVeskDBEdit*>(Control)
           || qobject_cast<TVeskDBMemo*>(Control) || qobject_cast<TVeskDBCheckBox*>(Control);
}

// Joins the first two fields of the current row for the found message, for instance "57 Printer
// jam". A missing dataset, or one with fewer than two fields, gives an empty text.
QString RecordText(TDataSet* DataSet)
{
    if (!DataSet || DataSet->FieldCount() < 2)
        return QString();
    return DataSet->Fields(0)->AsString() + QLatin1Char(' ') + DataSet->Fields(1)->AsString();
}

} // namespace

TSearchDialog::TSearchDialog(const TSearchOwner& Owner, QWidget* Parent)
    : QDialog(Parent, Qt::Window), m_owner(Owner)
{
    setObjectName(QStringLiteral("SearchDialog"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    BuildControls();
    // A separate table does the walking, so the owner's dataset keeps its record while rows are
    // tested.
    TabSearch = new TFilterTable(this);
    TabSearch->setObjectName(QStringLiteral("TabSearch"));
    Progress = new TProgressForm(this);
    SearchTextCombo->setText(QString());
    m_forward = true;
    // -1 means no record set has been chosen yet; SetField replaces it with its default on the
    // first plain table.
    m_recordSet = -1;
    resize(600, sizeHint().height());
    NoteBook->setCurrentIndex(FindPage);
    // Called directly because the tab widget emits currentChanged only when the index really
    // changes.
    PageChanged();
}

TSearchDialog::~TSearchDialog() = default;

// Builds one set of controls for both tabs. They sit on a shared panel that PageChanged moves to
// the visible page, so the search text, options and buttons are the same objects on Find and
// Replace.
void TSearchDialog::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    NoteBook = new QTabWidget(this);
    NoteBook->setObjectName(QStringLiteral("NoteBook"));
    FindSheet = new QWidget;
    FindSheet->setObjectName(QStringLiteral("FindSheet"));
    ReplaceSheet = new QWidget;
    ReplaceSheet->setObjectName(QStringLiteral("ReplaceSheet"));
    NoteBook->addTab(FindSheet, QStringLiteral("  Find   "));
    NoteBook->addTab(ReplaceSheet, QStringLiteral("   Replace   "));
    new QVBoxLayout(FindSheet);
    new QVBoxLayout(ReplaceSheet);
    outer->addWidget(NoteBook);

    auto* shared = new QWidget;
    // PageChanged finds the panel by this name, so the two must stay the same.
    shared->setObjectName(QStringLiteral("SharedPanel"));
    auto* grid = new QGridLayout(shared);
    auto label = [shared](const char* Name, const QString& Text) {
        auto* l = new QLabel(Text, shared);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    FindLabel = label("FindLabel", QStringLiteral("F&ind What:"));
    SearchTextCombo = new TVeskLookupList(shared);
    SearchTextCombo->setObjectName(QStringLiteral("SearchTextCombo"));
    FindLabel->setBuddy(SearchTextCombo);
    ReplaceLabel = label("ReplaceLabel", QStringLiteral("Replace &With:"));
    ReplaceTextCombo = new TVeskLookupList(shared);
    ReplaceTextCombo->setObjectName(QStringLiteral("ReplaceTextCombo"));
    ReplaceLabel->setBuddy(ReplaceTextCombo);
    LookLabel = label("LookLabel", QStringLiteral("&Look In:"));
    SearchFldBox = new QComboBox(shared);
    SearchFldBox->setObjectName(QStringLiteral("SearchFldBox"));
    LookLabel->setBuddy(SearchFldBox);
    UseLabel = label("UseLabel", QStringLiteral("Use &Record Set:"));
    SearchDataSource = new QComboBox(shared);
    SearchDataSource->setObjectName(QStringLiteral("SearchDataSource"));
    UseLabel->setBuddy(SearchDataSource);
    SearchLabel = label("SearchLabel", QStringLiteral("&Search:"));
    SearchCombo = new QComboBox(shared);
    SearchCombo->setObjectName(QStringLiteral("SearchCombo"));
    SearchCombo->addItems({QStringLiteral("Next"), QStringLiteral("Prior"), QStringLiteral("All From First"),
                           QStringLiteral("All From Last")});
    SearchLabel->setBuddy(SearchCombo);
    MatchCaseBox = new QCheckBox(QStringLiteral(" Match &Case"), shared);
    MatchCaseBox->setObjectName(QStringLiteral("MatchCaseBox"));
    WholeWordBox = new QCheckBox(QStringLiteral(" Match Co&mplete String"), shared);
    WholeWordBox->setObjectName(QStringLiteral("WholeWordBox"));
    MatchNotEqualBox = new QCheckBox(QStringLiteral(" Match &Not Equal To"), shared);
    MatchNotEqualBox->setObjectName(QStringLiteral("MatchNotEqualBox"));
    RepMessage = new TZorvMemo(shared);
    RepMessage->setObjectName(QStringLiteral("RepMessage"));
    RepMessage->setReadOnly(true);
    RepMessage->setFocusPolicy(Qt::NoFocus);
    RepMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RepMessage->setFixedHeight(RepMessage->fontMetrics().lineSpacing() * 2 + 12);

    grid->addWidget(FindLabel, 0, 0);
    grid->addWidget(SearchTextCombo, 0, 1, 1, 3);
    grid->addWidget(ReplaceLabel, 1, 0);
    grid->addWidget(ReplaceTextCombo, 1, 1, 1, 3);
    grid->addWidget(LookLabel, 2, 0);
    grid->addWidget(SearchFldBox, 2, 1);
    grid->addWidget(SearchLabel, 2, 2);
    grid->addWidget(SearchCombo, 2, 3);
    grid->addWidget(UseLabel, 3, 0);
    grid->addWidget(SearchDataSource, 3, 1);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(MatchCaseBox);
    boxes->addWidget(WholeWordBox);
    boxes->addWidget(MatchNotEqualBox);
    grid->addLayout(boxes, 4, 1, 1, 3);
    grid->addWidget(RepMessage, 5, 0, 1, 4);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QVBoxLayout;
    auto button = [shared, buttons](const char* Name, const QString& Text) {
        auto* b = new QPushButton(Text, shared);
        b->setObjectName(QLatin1String(Name));
        // With auto default off, Enter keeps going to the Find button, even when another button
        // has the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    SearchNextButton = button("SearchNextButton", QStringLiteral("&Find"));
    SearchNextButton->setDefault(true);
    ReplaceButton = button("ReplaceButton", QStringLiteral("&Replace"));
    ReplaceAllButton = button("ReplaceAllButton", QStringLiteral("Replace &All"));
    CancelButton = button("CancelButton", QStringLiteral("Cancel"));
    HelpButton = button("HelpButton", QStringLiteral("Help"));
    ClearBtn = button("ClearBtn", QStringLiteral("Clear Find"));
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 4, 6, 1);
    FindSheet->layout()->addWidget(shared);

    connect(NoteBook, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    connect(SearchNextButton, &QPushButton::clicked, this, [this] {
        // The owner's hooks bracket the search. AfterSearch also runs when nothing was found, but
        // not when an exception leaves Search.
        RunGuarded([this] {
            if (m_owner.BeforeSearch)
                m_owner.BeforeSearch();
            Search();
            if (m_owner.AfterSearch)
                m_owner.AfterSearch();
        });
    });
    connect(ReplaceButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { ReplaceClick(false); }); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { ReplaceClick(true); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearClick(); });
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { ShowHelpContext(NoteBook->currentIndex() == ReplacePage ? 209 : 301); });
    connect(SearchCombo, &QComboBox::currentIndexChanged, this, [this] { DirectionChanged(); });
    // activated fires only on a user's choice, so LoadFieldList can refill the box without calling
    // FieldChosen and SetField again.
    connect(SearchFldBox, &QComboBox::activated, this, [this](int Index) { FieldChosen(Index); });
    connect(SearchDataSource, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Refilling or disabling the list also changes its index; only a choice made by the user
        // may overwrite m_recordSet.
        if (!m_filling && SearchDataSource->isEnabled())
            m_recordSet = Index;
    });
    // A new search text refreshes the replace state and puts the replace note back in place of the
    // last result.
    connect(SearchTextCombo, &QLineEdit::textChanged, this, [this] { UpdateReplace(); });
}

// ------------------------------------------------------------------------------ state

TSearchOptions TSearchDialog::Options() const
{
    TSearchOptions options;
    options.MatchCase = MatchCaseBox->isChecked();
    options.Complete = WholeWordBox->isChecked();
    options.NotEqual = MatchNotEqualBox->isChecked();
    return options;
}

bool TSearchDialog::MatchFieldValue(const QString& FieldText) const
{
    // The leading :: selects the free function; without it the method would look for an overload
    // in its own class.
    return ::MatchFieldValue(SearchTextCombo->text(), FieldText, Options());
}

// A detail search is one on a table linked to a master, such as rows that belong to a request. It
// changes the field list, the record sets, the walk and the way a hit is shown.
bool TSearchDialog::DetailSearch() const
{
    auto* table = m_field ? dynamic_cast<TTable*>(m_field->DataSet()) : nullptr;
    return table && table->MasterSource();
}

void TSearchDialog::PageChanged()
{
    QWidget* shared = findChild<QWidget*>(QStringLiteral("SharedPanel"));
    QWidget* page = NoteBook->currentWidget();
    // Adding the panel to the other page's layout gives it a new parent, and Qt hides a widget
    // that changes parent, so it must be shown again.
    if (shared && shared->parentWidget() != page) {
        page->layout()->addWidget(shared);
        shared->show();
    }
    const bool replace = NoteBook->currentIndex() == ReplacePage;
    for (QWidget* w : {static_cast<QWidget*>(ReplaceLabel), static_cast<QWidget*>(ReplaceTextCombo),
                       static_cast<QWidget*>(ReplaceButton), static_cast<QWidget*>(ReplaceAllButton)})
        w->setVisible(replace);
    const bool wasVisible = isVisible();
    // The window stays on top only on the Replace page. Changing a window flag hides the window,
    // so it is shown again if it was visible; the comparison avoids that flicker when nothing
    // changes.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != replace) {
        setWindowFlag(Qt::WindowStaysOnTopHint, replace);
        if (wasVisible)
            show();
    }
    UpdateCaption();
    UpdateReplace();
}

void TSearchDialog::UpdateCaption()
{
    QString caption = NoteBook->currentIndex() == ReplacePage ? QStringLiteral("Replace") : QStringLiteral("Find");
    if (m_field)
        caption += QStringLiteral(" - ") + m_field->DisplayLabel();
    setWindowTitle(caption);
}

// Works out whether the field may be replaced. The note doubles as the verdict: an empty note
// together with a field means yes. A missing edit right is reported before any limit of the field
// itself.
void TSearchDialog::UpdateReplace()
{
    m_replaceNote.clear();
    const bool rights = ProgramPermission && (ProgramPermission->Rights() & RightEditTables);
    if (!rights) {
        m_replaceNote = QStringLiteral("Cannot Replace:\r\nYou must be an Admin user to use the replace function");
    } else if (m_field) {
        const bool control = qobject_cast<TVeskDBEdit*>(m_control) || qobject_cast<TVeskDBComboEdit*>(m_control)
                             || qobject_cast<TVeskDBMemo*>(m_control);
        // The control must still be linked to the very field being searched, because the
        // replacement is handed to the owner with both.
        const bool bound = control && LinkOf(m_control) && LinkOf(m_control)->Field() == m_field;
        const bool memo = m_field->IsBlob();
        const bool longString = m_field->DataType() == ftString && m_field->Size() > MaxReplaceSize;
        // Calculated fields hold no stored value to replace; blobs, long strings and fields
        // without a bound edit control are refused as well.
        if (m_field->Calculated() || !bound || memo || longString)
            m_replaceNote = QStringLiteral("Note:\r\nCannot replace values in the '") + m_field->DisplayLabel()
                            + QStringLiteral("' field");
    }
    m_canReplace = m_field && m_replaceNote.isEmpty();
    ReplaceButton->setEnabled(m_canReplace);
    ReplaceTextCombo->setEnabled(m_canReplace);
    ReplaceAllButton->setEnabled(m_canReplace);
    // While a search runs the message box shows its result, so the note must not overwrite it.
    if (NoteBook->currentIndex() == ReplacePage && !m_searching)
        RepMessage->setPlainText(m_replaceNote);
}

void TSearchDialog::DirectionChanged()
{
    const int index = SearchCombo->currentIndex();
    // Indexes 1 (Prior) and 3 (All From Last) go backward, 0 (Next) and 2 (All From First) go
    // forward.
    m_forward = !(index == 1 || index == 3);
}

void TSearchDialog::UpdateHints()
{
    // The owner's buttons repeat the search without the dialog, so their tool tips carry the
    // current field, text and options. RunSearch also reuses them for its "Not Found" message.
    const QString label = m_field ? m_field->DisplayLabel() : QString();
    const TSearchOptions options = Options();
    if (m_owner.NextButton)
        m_owner.NextButton->setToolTip(SearchHint(true, label, SearchTextCombo->text(), options));
    if (m_owner.PriorButton)
        m_owner.PriorButton->setToolTip(SearchHint(false, label, SearchTextCombo->text(), options));
}

// ------------------------------------------------------------------------------ lists

void TSearchDialog::SetField(TField* Field, QWidget* Control)
{
    // Makes Field the search target and resets what belonged to the former one. The field must not
    // be null, as its dataset is read for the record sets. m_field is set first because
    // DetailSearch and both loaders depend on it.
    m_field = Field;
    m_control = Control;
    // The next Find Next or Find Prior opens the dialog again instead of repeating a search meant
    // for another field.
    m_armed = false;
    m_lastFoundID = 0;
    m_lastFoundKey.clear();
    LoadFieldList();
    LoadChoices();
    // Record sets: none for a detail search.
    m_filling = true;
    SearchDataSource->clear();
    if (DetailSearch()) {
        SearchDataSource->setEnabled(false);
    } else {
        QStringList sets;
        LoadDefaultRecordSets(m_field->DataSet(), &sets);
        SearchDataSource->addItems(sets);
        // The default is 4, the first value for which RunSearch applies no record set filter.
        if (m_recordSet < 0)
            m_recordSet = 4;
        // The index is held within the list. m_filling keeps the handler from storing this
        // programmatic choice, so m_recordSet changes only by the user's hand.
        SearchDataSource->setCurrentIndex(std::min(m_recordSet, int(SearchDataSource->count()) - 1));
        SearchDataSource->setEnabled(true);
    }
    m_filling = false;
    UpdateCaption();
    UpdateReplace();
}

void TSearchDialog::LoadFieldList()
{
    // m_fieldList runs parallel to the entries of SearchFldBox: entry 3 of the box is field 3 of
    // the list. Whatever is added to one must be added to the other, or FieldChosen picks the
    // wrong field.
    m_fieldList.clear();
    SearchFldBox->clear();
    if (!m_field)
        return;
    TDataSet* source = m_field->DataSet();
    // In a detail search the box offers the main dataset's fields; the detail fields come from the
    // two owner entries added below.
    if (DetailSearch())
        source = m_owner.MainDataSet;
    TFieldLabelList labels;
    if (source)
        LoadFieldLabels(source, nullptr, &labels, -2);
    for (const auto& entry : labels) {
        SearchFldBox->addItem(entry.first);
        m_fieldList.append(entry.second);
    }
    if (m_owner.NotesField) {
        SearchFldBox->addItem(QStringLiteral("Notes"));
        m_fieldList.append(m_owner.NotesField);
    }
    if (m_owner.NoteAuthorField) {
        SearchFldBox->addItem(QStringLiteral("Note Author"));
        m_fieldList.append(m_owner.NoteAuthorField);
    }
    // A field that is not in the list gives index -1, which leaves the box without a selection.
    SearchFldBox->setCurrentIndex(int(m_fieldList.indexOf(m_field)));
}

void TSearchDialog::LoadChoices()
{
    auto* combo = qobject_cast<TVeskDBComboEdit*>(m_control);
    TZorvTableCache* cache = combo ? combo->TableCache() : nullptr;
    // Kept and put back after the lists are set up again, so the search text survives a change of
    // field while the replacement does not.
    const QString text = SearchTextCombo->text();
    const bool marker = m_field && (m_field->DataType() == ftSmallint || m_field->DataType() == ftBoolean);
    for (TVeskLookupList* list : {SearchTextCombo, ReplaceTextCombo}) {
        // Smallint and boolean fields without a lookup cache offer yes or no. Other fields use the
        // history option, and a combo with a cache gets that cache as well.
        list->SetOptions(marker && !cache ? LookupOption(tloYesNo) : LookupOption(tloUseHistory));
        list->SetTableCache(cache);
    }
    SearchTextCombo->setText(text);
    ReplaceTextCombo->setText(QString());
    // Clear Find empties stored choices, so it is hidden when the choices come from a lookup
    // table's cache.
    ClearBtn->setVisible(!cache);
}

void TSearchDialog::FieldChosen(int Index)
{
    if (Index < 0 || Index >= m_fieldList.size())
        return;
    TField* field = m_fieldList.at(Index);
    // The owner may know no control for the field. The search still works then, but UpdateReplace
    // refuses to replace.
    QWidget* control = m_owner.ControlOf ? m_owner.ControlOf(field) : nullptr;
    SetField(field, control);
    ReplaceTextCombo->setText(QString());
    m_confirmEach = true;
}

// ------------------------------------------------------------------------------ commands

void TSearchDialog::Execute(QWidget* Control, bool Forward, QWidget* Pressed, int Page)
{
    // Opens the dialog only for a supported control linked to a field; anything else is silently
    // ignored.
    if (!IsSearchControl(Control) || !LinkOf(Control) || !LinkOf(Control)->Field())
        return;
    m_pressed = Pressed;
    // The same field and control keep their state, including the armed flag and the last found
    // row; SetField would clear both.
    if (LinkOf(Control)->Field() != m_field || Control != m_control)
        SetField(LinkOf(Control)->Field(), Control);
    NoteBook->setCurrentIndex(Page);
    // Repeated here, as DirectionChanged is below, because setting an index that is already
    // current emits no signal.
    PageChanged();
    SearchCombo->setCurrentIndex(Forward ? 0 : 1);
    DirectionChanged();
    show();
    raise();
    activateWindow();
    SearchTextCombo->setFocus();
    SearchTextCombo->selectAll();
}

// Repeats an armed search straight away, without showing the dialog. With nothing armed, or after
// SetField has disarmed it, the dialog opens for Control instead.
void TSearchDialog::FindNext(QWidget* Control, QWidget* Pressed)
{
    NoteBook->setCurrentIndex(FindPage);
    SearchCombo->setCurrentIndex(0);
    DirectionChanged();
    if (m_armed && m_field) {
        m_pressed = Pressed;
        Search();
    } else {
        Execute(Control, true, Pressed, FindPage);
    }
}

void TSearchDialog::FindPrior(QWidget* Control, QWidget* Pressed)
{
    NoteBook->setCurrentIndex(FindPage);
    SearchCombo->setCurrentIndex(1);
    DirectionChanged();
    if (m_armed && m_field) {
        m_pressed = Pressed;
        Search();
    } else {
        Execute(Control, false, Pressed, FindPage);
    }
}

void TSearchDialog::CancelClick()
{
    Release();
    // Closing with a text entered counts as preparing a search, so the next Find Next runs it even
    // if Find was never pressed.
    if (!SearchTextCombo->text().isEmpty() && m_field)
        m_armed = true;
    hide();
}

void TSearchDialog::ClearClick()
{
    SearchTextCombo->ClearChoices();
    ReplaceTextCombo->ClearChoices();
}

void TSearchDialog::closeEvent(QCloseEvent* Event)
{
    // The owner's button that started the search must not stay pressed after the window is gone.
    Release();
    m_replaceAll = false;
    QDialog::closeEvent(Event);
}

void TSearchDialog::Release()
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_pressed.data()))
        button->setDown(false);
}

// ------------------------------------------------------------------------------ search

bool TSearchDialog::Search()
{
    if (!m_field)
        return false;
    UpdateHints();
    // Armed before the walk, so a search without a match or one that was cancelled can still be
    // repeated.
    m_armed = true;
    return RunSearch();
}

bool TSearchDialog::RowCounts(int ID)
{
    // Without a set table each matching row counts. Otherwise the row's request must also be
    // present in the chosen record set or in the owner's view.
    return !m_setTable || m_setTable->FindKeyInView(QString::number(ID));
}

// Does one search: prepares the tables, picks the starting row, walks to the next accepted row,
// then moves the owner's dataset there or reports the failure. It returns true only for an
// accepted row.
bool TSearchDialog::RunSearch()
{
    // Refuses a second search while one is still running, since both would share TabSearch and the
    // progress form.
    if (m_searching)
        return false;
    m_searching = true;
    if (auto* button = qobject_cast<QAbstractButton*>(m_pressed.data()))
        button->setDown(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RepMessage->clear();
    TDataSet* dataSet = m_field->DataSet();
    auto* table = dynamic_cast<TTable*>(dataSet);
    const bool detail = DetailSearch();
    const QString fieldName = m_field->FieldName();
    bool found = false;
    m_cancelled = false;
    int foundID = 0;
    QVariant foundKey;
    bool disabled = false;
    bool cleaned = false;
    // Ends the walk: once, on the normal path or when an error passes through.
    const auto cleanup = [this, dataSet, &disabled, &cleaned] {
        // Runs twice on the normal path, once by the call after the walk and once from the
        // destructor of end; the flag makes the second call do nothing.
        if (cleaned)
            return;
        cleaned = true;
        Progress->StopProgress();
        TabSearch->OnSeekRecord = nullptr;
        TabSearch->Close();
        m_setTable.reset();
        if (disabled)
            dataSet->EnableControls();
    };
    struct TEnd
    {
        TSearchDialog* dialog;
        std::function<void()> cleanup;
        // Restores cursor, button and m_searching on each way out, including an exception. The
        // captured flags are declared before end, so they are still alive when this runs.
        ~TEnd()
        {
            cleanup();
            QApplication::restoreOverrideCursor();
            dialog->Release();
            dialog->m_searching = false;
        }
    } end{this, cleanup};

    // The field's table with one filter item on the field; no index: key order.
    TabSearch->Close();
    // The search table takes session, database and table name from the field's own table. A
    // dataset that is not a TTable falls back to tnLog in the data database.
    TabSearch->SetSessionName(table ? table->SessionName() : QString());
    TabSearch->SetDatabaseName(table ? table->DatabaseName() : DataDatabaseName);
    TabSearch->SetTableName(table ? table->TableName() : tnLog);
    TabSearch->SetIndexName(QString());
    TabSearch->Filters->Clear();
    TFilterItem* item = TabSearch->Filters->AddFirstValue(fieldName, SearchTextCombo->text());
    const TSearchOptions options = Options();
    item->MatchCase = options.MatchCase;
    item->MatchWhole = options.Complete;
    item->MatchNot = options.NotEqual;
    TabSearch->BlockScanning = true;
    TabSearch->Open();
    // Replace All calls this method once per match, so the rows are counted on the first pass
    // only. With m_replaceRows at -1 and 1200 rows it stores 1200, and later passes reuse that
    // number.
    int maximum = m_replaceAll && m_replaceRows >= 0 ? m_replaceRows : TabSearch->RecordCount();
    if (m_replaceAll)
        m_replaceRows = maximum;
    // The progress range is made smaller for SQL tables: 1200 rows give 2. With 300 rows the
    // division gives 0, which the max with 1 below corrects.
    if (TabSearch->IsSQLTable())
        maximum /= 500;

    // The rows must belong to the chosen record set (plain table), or to a request of the
    // owner's view (detail search).
    if (!detail && m_recordSet >= 0 && m_recordSet < 4) {
        // Sets 0 to 3 open a second table limited to the set, and RowCounts looks up each match in
        // it.
        m_setTable = std::make_unique<TFilterTable>();
        m_setTable->SetSessionName(TabSearch->SessionName());
        m_setTable->SetDatabaseName(TabSearch->DatabaseName());
        m_setTable->SetTableName(TabSearch->TableName());
        m_setTable->BlockScanning = true;
        SetRecordSet(m_setTable.get(), m_recordSet, loginInformation.LoginID);
        m_setTable->Open();
    } else if (detail) {
        if (auto* main = dynamic_cast<TFilterTable*>(m_owner.MainDataSet)) {
            m_setTable = std::make_unique<TFilterTable>();
            // Copies the settings of the owner's main table, so details of requests outside the
            // owner's view are skipped.
            m_setTable->CopyFrom(main);
            m_setTable->SetIndexName(QString());
            m_setTable->BlockScanning = true;
            m_setTable->Open();
        }
    }
    TField* idField = TabSearch->FindField(fn_ID);
    // Falls back to the first field as the request's ID, and for details to the second field as
    // the row's key.
    if (!idField)
        idField = TabSearch->Fields(0);
    TField* keyField = detail ? TabSearch->FindField(fn_Comment_ID) : nullptr;
    if (detail && !keyField && TabSearch->FieldCount() > 1)
        keyField = TabSearch->Fields(1);
    const int masterID = detail && m_owner.MainDataSet ? m_owner.MainDataSet->Fields(0)->AsInteger() : 0;

    // Where the walk starts; the first candidate tested.
    int mode = m_forward ? 2 : 1;
    bool testCurrent = false;
    const int kind = SearchCombo->currentIndex();
    if (kind == 2 || kind == 3) {
        mode = kind == 2 ? 0 : 3;
        // The "All From" choices apply once. With All From Last, mode is 3 and the box moves to
        // Prior, so the following click continues backward instead of starting over.
        SearchCombo->setCurrentIndex(kind == 2 ? 0 : 1);
        DirectionChanged();
        m_lastFoundID = 0;
        m_lastFoundKey.clear();
    } else if (!detail) {
        m_lastFoundID = 0;
        // The walk starts beside the owner's current record. If there is none, or the search table
        // does not have it, it starts from the end that suits the direction.
        if (dataSet->IsEmpty() || !TabSearch->FindID(dataSet->Fields(0)->AsInteger()))
            mode = m_forward ? 0 : 3;
    } else {
        // A detail row is identified by its request and its own key. The owner's current row is
        // tried first, then the last hit, but only while the main dataset still stands on that
        // hit's request.
        const QVariant currentKey = keyField ? dataSet->FieldByName(keyField->FieldName())->AsVariant() : QVariant();
        const bool fresh = masterID != m_lastFoundID || !m_lastFoundKey.isValid();
        bool on = !dataSet->IsEmpty() && TabSearch->FindKey({masterID, currentKey});
        if (!on && !fresh)
            on = TabSearch->FindKey({masterID, m_lastFoundKey});
        if (!on) {
            // With no row to start from, this stops at the first row at or after the request. That
            // row has not been tested yet, and a plain step would jump over it, so testCurrent has
            // it checked first.
            TabSearch->FindNearest({masterID});
            testCurrent = !TabSearch->Eof();
        }
    }

    dataSet->DisableControls();
    // Set only after the controls are disabled, so cleanup enables them just when they were really
    // disabled before.
    disabled = true;
    Progress->StartProgress(QStringLiteral("Searching..."), &m_cancelled, std::max(1, maximum));
    int steps = 0;
    TabSearch->OnSeekRecord = [this, &steps](QObject*, int Count) {
        steps += Count;
        Progress->SetProgress(steps);
        // Throwing is how the cancel leaves the table's own seek loop from inside this callback;
        // the catch below takes it.
        if (m_cancelled)
            throw TSearchCancel();
    };
    // Plain tables go through the table's own seek. Detail rows share their first field
    // (the request), which that seek steps over, so they are walked row by row.
    // Detail rows are walked in the table's own order (the qualified walk), not the view's.
    TTable* raw = TabSearch;
    TabSearch->Filters->BindDataSet(TabSearch);
    const auto seek = [&](int Mode) -> bool {
        if (!detail)
            return TabSearch->SeekRecord(Mode);
        if (Mode == 0 || Mode == 3) {
            // The qualified calls bypass overridden versions and use the base dataset's movement.
            // The first or last row is itself a candidate, so it is tested before any step.
            Mode == 0 ? raw->TDataSet::First() : raw->TDataSet::Last();
            if (raw->IsEmpty())
                return false;
            if (TabSearch->Filters->MatchesRecord())
                return true;
        }
        const bool back = Mode == 1 || Mode == 3;
        for (;;) {
            back ? raw->TDataSet::Prior() : raw->TDataSet::Next();
            if (back ? raw->TDataSet::Bof() : raw->TDataSet::Eof())
                return false;
            // Called by hand for each row, because this walk does not go through SeekRecord;
            // progress and the Cancel button depend on it.
            if (TabSearch->OnSeekRecord)
                TabSearch->OnSeekRecord(TabSearch, 1);
            if (TabSearch->Filters->MatchesRecord())
                return true;
        }
    };
    try {
        for (;;) {
            bool at = false;
            if (testCurrent) {
                testCurrent = false;
                at = TabSearch->Filters->MatchesRecord();
                // The row under the cursor does not match; testCurrent is now off, so the next
                // round steps on with seek.
                if (!at)
                    continue;
            } else {
                at = seek(mode);
                // After the first jump the walk has to step. Without this, a match that RowCounts
                // rejects would send the next round back to the same first or last row.
                if (mode == 0)
                    mode = 2;
                else if (mode == 3)
                    mode = 1;
                if (!at)
                    break;
            }
            const int id = idField->AsInteger();
            // A match on the field is not enough: a row outside the record set is passed over and
            // the walk goes on from it.
            if (RowCounts(id)) {
                found = true;
                foundID = id;
                if (keyField)
                    foundKey = keyField->AsVariant();
                break;
            }
            if (m_cancelled)
                break;
        }
    } catch (const TSearchCancel& e) {
        // The user's Cancel: reported below as "Search Cancelled".
        TraceIgnored(QStringLiteral("Search"), e);
        found = false;
    }
    Progress->SetProgress(std::max(1, maximum));
    // Called before the owner's dataset is moved or a message box opens, so its controls follow
    // the move again and the progress form is already closed.
    cleanup();

    if (found) {
        auto* main = dynamic_cast<TFilterTable*>(m_owner.MainDataSet);
        if (!detail) {
            // LocateID is tried first and FindID only if it fails. The else branch is also reached
            // when LocateID succeeds, which is why it asks for the type again before using the
            // plain table's key.
            if (auto* own = dynamic_cast<TFilterTable*>(dataSet); own && !own->LocateID(foundID))
                own->FindID(foundID);
            else if (!dynamic_cast<TFilterTable*>(dataSet) && table)
                table->FindKey({foundID});
            RepMessage->setPlainText(QStringLiteral("Found Record:\r\n") + RecordText(dataSet));
            if (m_owner.ShowControl && m_control)
                m_owner.ShowControl(m_control);
        } else {
            // Remembered so that the next detail search can go on from this row even if the
            // owner's detail table stands elsewhere.
            m_lastFoundID = foundID;
            m_lastFoundKey = foundKey;
            // The main dataset goes to the request first, then the owner is asked to show the
            // detail row with the found key.
            if (main && !main->LocateID(foundID))
                main->FindID(foundID);
            RepMessage->setPlainText(QStringLiteral("Found Record:\r\n") + RecordText(m_owner.MainDataSet));
            if (m_owner.ShowFoundRecord)
                m_owner.ShowFoundRecord(foundKey);
        }
        if (m_owner.Window && isVisible()) {
            if (m_owner.Window->isMinimized())
                m_owner.Window->showNormal();
            m_owner.Window->show();
        }
        return true;
    }
    // The owner's dataset never left the record the search began on.
    QApplication::beep();
    QString caption, text;
    if (m_cancelled) {
        caption = text = QStringLiteral("Search Cancelled");
    } else {
        caption = QStringLiteral("Not Found");
        const QWidget* button = m_forward ? m_owner.NextButton.data() : m_owner.PriorButton.data();
        // The tool tip was written by UpdateHints for this same search; without a button the same
        // text is built here.
        text = QStringLiteral("Not Found:  ")
               + (button ? button->toolTip()
                         : SearchHint(m_forward, m_field->DisplayLabel(), SearchTextCombo->text(), Options()));
    }
    RepMessage->setPlainText(text);
    MessageBoxDlg(caption, text, mtInformation, TMsgDlgButtons(mbOK));
    return false;
}

// ------------------------------------------------------------------------------ replace

void TSearchDialog::ReplaceClick(bool All)
{
    // Replaces the value in the current record, then looks for the next match; with All it repeats
    // until a stop condition is met. The replacement is checked once before anything is changed.
    if (!m_field || !m_canReplace || !m_owner.Replace)
        return;
    m_confirmEach = true;
    m_replaceAll = All;
    // Discards the row count of an earlier run, so the first RunSearch counts again.
    m_replaceRows = -1;
    struct TEnd
    {
        bool& all;
        // Turns the Replace All state off on each return and on an exception, so a later plain
        // search counts its own rows.
        ~TEnd() { all = false; }
    } end{m_replaceAll};
    QString replacement = ReplaceTextCombo->text();
    // An empty replacement skips this check, so a combo's value can be replaced by nothing.
    if (auto* combo = qobject_cast<TVeskDBComboEdit*>(m_control); combo && !replacement.isEmpty()) {
        // The combo's own lookup table decides; nothing is added or reactivated from here.
        int check = lcMissing;
        if (TZorvTableCache* cache = combo->TableCache()) {
            int state = -1;
            const QString code = cache->FindDescription(replacement, state);
            if (!code.isEmpty()) {
                // The user types the description, but the code is what gets stored. If "High" has
                // the code "H", the replacement becomes "H". State 1 marks an inactive entry,
                // which is refused.
                replacement = code;
                check = state == 1 ? lcInactive : lcAccepted;
            }
        } else {
            // Without a cache the owner's rules check the text, which is used as typed.
            check = CheckFieldLookupValue(m_owner.Rules, m_field, nullptr, replacement);
        }
        if (check != lcAccepted) {
            const QString text = check == lcInactive
                                     ? QStringLiteral("The replace value '") + ReplaceTextCombo->text()
                                           + QStringLiteral("' is inactive and cannot be used for this field.")
                                     : QStringLiteral("The replace value '") + ReplaceTextCombo->text()
                                           + QStringLiteral("' is not valid for this field.");
            MessageBoxDlg(QStringLiteral("Cannot Replace"), text, mtError, TMsgDlgButtons(mbOK));
            return;
        }
    }
    // The loop below ends when the owner's window is not visible, so a hidden window has to be
    // shown first.
    if (m_owner.Window && !m_owner.Window->isVisible())
        m_owner.Window->show();
    if (All
        && MessageBoxDlg(QStringLiteral("Confirm Replace All"),
                         QStringLiteral("Warning - Replacements cannot be undone!\rIt is strongly recommended that "
                                        "you backup your database before continuing.\r\rContinue with Replace All?"),
                         mtWarning, mbYesNo)
               != mrYes)
        return;
    UpdateHints();
    m_armed = true;
    // Without Match Case the text is passed in upper case, so "abc" arrives as "ABC".
    const QString search = Options().MatchCase ? SearchTextCombo->text() : SearchTextCombo->text().toUpper();
    const QString caption = SearchFldBox->currentText();
    for (;;) {
        // The current record is offered first, before any search, so a hit already on the screen
        // is not skipped.
        const int result = m_owner.Replace(m_field, search, m_confirmEach, m_control, caption, replacement);
        TDataSet* dataSet = m_field->DataSet();
        const bool editing = dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
        // Ends on a stop, on a single replace that changed nothing, or when the owner's window was
        // hidden. It also ends when the replaced record is still being edited, because the next
        // search would move away from it.
        if (result == rrStop || (result == rrNotReplaced && !All) || (result == rrReplaced && editing)
            || (m_owner.Window && !m_owner.Window->isVisible()))
            break;
        if (!RunSearch()) {
            // Added to the text RunSearch has just written, so both the search result and the end
            // of replacing can be read.
            RepMessage->setPlainText(RepMessage->toPlainText() + QStringLiteral("\r\nNo match found"));
            break;
        }
        // A single Replace stops on the next match, ready for another click.
        if (!All)
            break;
    }
}
