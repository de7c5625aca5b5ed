/*
 * Edits the sorts, filters, columns, record set and crosstab definition of one window's table in a
 * single shared dialog. Open fills the pages from the table; after that, edits stay in the page
 * widgets and raise a Changed flag for their kind, until ApplyChanges writes them to the tables
 * and sends the owner a refresh code. One list of available fields serves three pages: PageChanged
 * moves it to the page shown and LoadPages refills it, leaving out fields already used as sort or
 * column. m_loading mutes the handlers while pages are filled, and m_applying keeps Open out while
 * changes are written. List entries hold pointers to the table's fields, so they must be dropped
 * when the dialog leaves that table.
 */
#include "analysis/datapropform.h"

#include "analysis/proplist.h"
#include "analysis/scopesteps.h"
#include "controls/data/vesklookuplist.h"
#include "controls/filter/zorvcondition.h"
#include "controls/window/formlayout.h"
#include "controls/window/zorvtablist.h"
#include "data/datasetroutines.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/refreshevent.h"
#include "services/analysis/crosstab.h"
#include "services/fieldchoices.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "services/requestformfields.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A guarded pointer: it turns null by itself if the form is deleted by another way than Finish.
QPointer<TDataPropForm> g_form;

// Both arrays are indexed by tab position, in the order in which BuildPages adds the tabs, and
// their users clamp the index to 0 to 4. Another tab needs an entry in both and a wider clamp.
const int kPageHelp[] = {116, 114, 118, 70, 590};
const char* const kPageIcons[] = {"SORT", "FILT", "COLS", "RECSET", "TABDEF"};

// The wording depends on the position: the first row reads Sort by "Owner", a later one then sort
// by "Owner". Therefore the texts are rewritten whenever rows are added, removed or moved.
QString SortText(int Row, const QString& Label)
{
    return (Row == 0 ? QStringLiteral("Sort by  \"") : QStringLiteral("then sort by  \"")) + Label +
           QStringLiteral("\"");
}

TField* EntryField(const QListWidgetItem* Entry)
{
    return ListEntryField(Entry);
}

// The entry belongs to no list yet; the list it is added to takes it over. The field stays the
// table's, the entry just points to it.
QListWidgetItem* NewEntry(const QString& Text, TField* Field)
{
    auto* entry = new QListWidgetItem(Text);
    SetListEntryField(entry, Field);
    return entry;
}

} // namespace

TDataPropForm::TDataPropForm(QWidget* parent) : TZorvForm(parent)
{
    setObjectName(QStringLiteral("DataPropForm"));
    setWindowTitle(QStringLiteral("Data Properties"));
    setFixedWidth(579);
    setMinimumHeight(400);
    resize(579, 440);
    BuildPages();
    RestoreFormLayout(this, LayoutIni, QStringLiteral("Data Properties"), true);
    // Set again because the restored layout may have brought back another width; the height is the
    // user's.
    setFixedWidth(579);
}

TDataPropForm::~TDataPropForm()
{
    // The services are made in Open without an owner, so they are deleted here.
    delete m_services;
}

// Runs once, from the constructor, and knows no table yet. The order of the addTab calls fixes the
// tab positions that the help and icon arrays and the page numbers of Open rely on.
void TDataPropForm::BuildPages()
{
    auto* main = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    main->addWidget(Pages, 1);

    FldLabel = new QLabel(QStringLiteral("Available Columns"), this);
    FldList = new TPropList(this);
    FldList->setObjectName(QStringLiteral("FldList"));
    // Sorting is on, so a field given back by ReturnField falls into its place by label.
    FldList->setSortingEnabled(true);
    FldList->setFixedWidth(170);
    FldList->installEventFilter(this);
    AddButton = new QPushButton(QStringLiteral("Add Sort"), this);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    ModifyButton = new QPushButton(QStringLiteral("Modify"), this);
    ModifyButton->setObjectName(QStringLiteral("ModifyButton"));
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    ClearButton = new QPushButton(QStringLiteral("Clear"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    // The field list and its buttons show on the page of sorts, filters or columns that
    // takes them; until then they stand nowhere (a window opened on another page would
    // show them over its tabs).
    for (QWidget* w : std::initializer_list<QWidget*>{FldLabel, FldList, AddButton, ModifyButton, RemoveButton, ClearButton})
        w->hide();

    auto makePage = [this](const QString& caption, const QString& name) {
        auto* page = new QWidget(Pages);
        page->setObjectName(name);
        auto* row = new QHBoxLayout(page);
        auto* slot = new QVBoxLayout;
        // PageChanged finds this layout again by the page's name with Slot added; the two must be
        // changed together.
        slot->setObjectName(name + QStringLiteral("Slot"));
        row->addLayout(slot);
        Pages->addTab(page, caption);
        return page;
    };
    SortPage = makePage(QStringLiteral(" Sorts "), QStringLiteral("SortPage"));
    FilterPage = makePage(QStringLiteral(" Filters "), QStringLiteral("FilterPage"));
    ColsPage = makePage(QStringLiteral(" Columns "), QStringLiteral("ColsPage"));

    // Sorts.
    SortList = new TPropList(SortPage);
    SortList->setObjectName(QStringLiteral("SortList"));
    // These are object names. A drop reports its source by the same name, and ListDrop compares it
    // with fixed strings, so renaming a list means changing it in those places too.
    SortList->AcceptFrom = QStringList{QStringLiteral("FldList"), QStringLiteral("SortList")};
    static_cast<QHBoxLayout*>(SortPage->layout())->addWidget(SortList, 1);
    // Filters.
    FilterTree = new TZorvCondition(FilterPage);
    FilterTree->setObjectName(QStringLiteral("FilterTree"));
    FilterTree->TitleSuffix = QStringLiteral("Filter");
    FilterTree->FieldList = FldList;
    // The tree reports its own edits here, which is why the methods that start an edit in it need
    // not raise FiltersChanged themselves.
    FilterTree->OnChanged = [this](TZorvCondition*) {
        FiltersChanged = true;
        SetButtons();
    };
    FilterTree->OnDblClick = [this](TZorvCondition* tree) { tree->ModifySelected(); };
    static_cast<QHBoxLayout*>(FilterPage->layout())->addWidget(FilterTree, 1);
    // Columns.
    auto* colsRight = new QVBoxLayout;
    auto* colsLabel = new QLabel(QStringLiteral("Show these columns"), ColsPage);
    flds = new TPropList(ColsPage);
    flds->setObjectName(QStringLiteral("flds"));
    flds->AcceptFrom = QStringList{QStringLiteral("FldList"), QStringLiteral("flds")};
    auto* colButtons = new QGridLayout;
    ColAddButton = new QPushButton(QStringLiteral("Add"), ColsPage);
    ColRemoveButton = new QPushButton(QStringLiteral("Remove"), ColsPage);
    AddAllButton = new QPushButton(QStringLiteral("Add All"), ColsPage);
    ColClearButton = new QPushButton(QStringLiteral("Clear"), ColsPage);
    DefaultButton = new QPushButton(QStringLiteral("Default"), ColsPage);
    UpButton = new QPushButton(QStringLiteral("Move &Up"), ColsPage);
    DownButton = new QPushButton(QStringLiteral("Move &Down"), ColsPage);
    const QList<QPushButton*> colButtonList{ColAddButton, ColRemoveButton, AddAllButton, ColClearButton,
                                            DefaultButton, UpButton, DownButton};
    // Runs parallel to the button list above: a button added to one needs its name at the same
    // place in the other.
    const char* colNames[] = {"ColAddButton", "ColRemoveButton", "AddAllButton", "ColClearButton",
                              "DefaultButton", "UpButton", "DownButton"};
    for (int i = 0; i < colButtonList.size(); ++i) {
        colButtonList[i]->setObjectName(QLatin1String(colNames[i]));
        // Without this a focused button would take over Enter from Apply.
        colButtonList[i]->setAutoDefault(false);
        // Four buttons to a row: the fifth, index 4, lands in row 4 / 4 = 1, column 4 % 4 = 0.
        colButtons->addWidget(colButtonList[i], i / 4, i % 4);
    }
    colsRight->addWidget(colsLabel);
    colsRight->addWidget(flds, 1);
    colsRight->addLayout(colButtons);
    static_cast<QHBoxLayout*>(ColsPage->layout())->addLayout(colsRight, 1);

    // Records.
    RecPage = new QWidget(Pages);
    RecPage->setObjectName(QStringLiteral("RecPage"));
    auto* rec = new QVBoxLayout(RecPage);
    RecordSets = new QListWidget(RecPage);
    RecordSets->setObjectName(QStringLiteral("RecordSets"));
    RecordNote = new QLabel(RecPage);
    RecordNote->setObjectName(QStringLiteral("RecordNote"));
    RecordNote->setWordWrap(true);
    RecordNote->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    rec->addWidget(RecordSets, 1);
    rec->addWidget(RecordNote, 1);
    Pages->addTab(RecPage, QStringLiteral(" Records "));

    // Table (crosstab definition).
    TabDefPage = new QWidget(Pages);
    TabDefPage->setObjectName(QStringLiteral("TabDefPage"));
    auto* def = new QGridLayout(TabDefPage);
    RowCombo = new QComboBox(TabDefPage);
    RowCombo->setObjectName(QStringLiteral("RowCombo"));
    ColCombo = new QComboBox(TabDefPage);
    ColCombo->setObjectName(QStringLiteral("ColCombo"));
    SumType = new QComboBox(TabDefPage);
    SumType->setObjectName(QStringLiteral("SumType"));
    // The positions are used as XTabSummaryType values, both when LoadTablePage selects one and
    // when ApplyChanges casts the index back, so the order must follow that type.
    SumType->addItems({QStringLiteral("Count"), QStringLiteral("Sum"), QStringLiteral("Average"),
                       QStringLiteral("Minimum"), QStringLiteral("Maximum")});
    SumField = new QComboBox(TabDefPage);
    SumField->setObjectName(QStringLiteral("SumField"));
    IncludeLookupBox = new QCheckBox(QStringLiteral("  Include all possible columns"), TabDefPage);
    IncludeLookupBox->setObjectName(QStringLiteral("IncludeLookupBox"));
    IncludeBlanksBox = new QCheckBox(QStringLiteral("  Include blanks as zeros"), TabDefPage);
    IncludeBlanksBox->setObjectName(QStringLiteral("IncludeBlanksBox"));
    def->addWidget(new QLabel(QStringLiteral("Use this field for rows:"), TabDefPage), 0, 0);
    def->addWidget(RowCombo, 1, 0);
    def->addWidget(new QLabel(QStringLiteral("Use this field for columns:"), TabDefPage), 2, 0);
    def->addWidget(ColCombo, 3, 0);
    def->addWidget(IncludeLookupBox, 4, 0);
    def->addWidget(new QLabel(QStringLiteral("Calculate using this function:"), TabDefPage), 5, 0);
    def->addWidget(SumType, 6, 0);
    def->addWidget(new QLabel(QStringLiteral("Calculate using this field:"), TabDefPage), 7, 0);
    def->addWidget(SumField, 8, 0);
    def->addWidget(IncludeBlanksBox, 9, 0);
    def->setRowStretch(10, 1);
    def->setColumnStretch(1, 1);
    Pages->addTab(TabDefPage, QStringLiteral("Table"));

    // Bottom buttons.
    auto* bottom = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    ApplyButton->setDefault(true);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    bottom->addStretch(1);
    for (QPushButton* b : {OKButton, CancelButton, ApplyButton, HelpButton})
        bottom->addWidget(b);
    main->addLayout(bottom);

    // Wiring.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    // The button is shared by two pages; the page shown decides what it adds.
    connect(AddButton, &QPushButton::clicked, this, [this] {
        if (Pages->currentWidget() == SortPage)
            AddSort();
        else
            AddFilter();
    });
    connect(ModifyButton, &QPushButton::clicked, this, [this] { FilterTree->ModifySelected(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        if (Pages->currentWidget() == SortPage)
            RemoveSort();
        else
            FilterTree->RemoveSelected();
        SetButtons();
    });
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        if (Pages->currentWidget() == SortPage) {
            ClearSorts();
        } else {
            FilterTree->Clear();
            // Raised here directly, so that clearing counts as a change without waiting for the
            // tree to report it.
            FiltersChanged = true;
        }
        SetButtons();
    });
    connect(FldList, &QListWidget::itemDoubleClicked, this, [this] {
        if (Pages->currentWidget() == SortPage)
            AddSort();
        else if (Pages->currentWidget() == FilterPage)
            AddFilter();
        else if (Pages->currentWidget() == ColsPage)
            AddColumn();
    });
    connect(flds, &QListWidget::itemDoubleClicked, this, [this] { RemoveColumn(); });
    connect(ColAddButton, &QPushButton::clicked, this, [this] { AddColumn(); });
    connect(ColRemoveButton, &QPushButton::clicked, this, [this] { RemoveColumn(); });
    connect(AddAllButton, &QPushButton::clicked, this, [this] { AddAllColumns(); });
    connect(ColClearButton, &QPushButton::clicked, this, [this] { ClearColumns(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultColumns(); });
    connect(UpButton, &QPushButton::clicked, this, [this] { MoveColumn(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { MoveColumn(1); });
    for (QListWidget* list : {static_cast<QListWidget*>(FldList), static_cast<QListWidget*>(SortList),
                              static_cast<QListWidget*>(flds)})
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    connect(FilterTree, &QTreeWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    connect(RecordSets, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_loading)
            return;
        // The note follows the selection, but the change is measured against the row that was
        // loaded: going from row 2 to row 3 and back to 2 leaves nothing to apply.
        UpdateRecordNote();
        RecordSetChanged = row != m_openRecordSet;
        SetButtons();
    });
    for (QComboBox* combo : {RowCombo, ColCombo, SumType, SumField})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { CrosstabComboChanged(combo); });
    // A null sender means that neither field combo was touched, so the warning about equal row and
    // column fields does not come up for a check box.
    connect(IncludeLookupBox, &QCheckBox::toggled, this, [this] { CrosstabComboChanged(nullptr); });
    connect(IncludeBlanksBox, &QCheckBox::toggled, this, [this] { CrosstabComboChanged(nullptr); });
    // Dropping an entry back on the available fields takes it out of its list, hence the three
    // other lists as sources.
    FldList->AcceptFrom = QStringList{QStringLiteral("SortList"), QStringLiteral("flds"), QStringLiteral("FilterTree")};
    for (TPropList* list : {FldList, SortList, flds})
        list->OnListDrop = [this](TPropList* target, const QString& source, int from, int to) {
            ListDrop(target, source, from, to);
        };
    connect(OKButton, &QPushButton::clicked, this, [this] { CloseWith(true); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CloseWith(false); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { ShowHelpContext(kPageHelp[std::clamp(Pages->currentIndex(), 0, 4)]); });
    // Enter applies, Escape cancels.
    TDialogKeys::Of(this)->SetDefaultButton(ApplyButton);
    TDialogKeys::Of(this)->SetCancelButton(CancelButton);
}

// ------------------------------------------------------------------ pages

void TDataPropForm::PageChanged(int Index)
{
    // A tab widget reports index -1 when it has no current tab.
    if (Index < 0)
        return;
    setProperty("IconResource", QString::fromLatin1(kPageIcons[std::clamp(Index, 0, 4)]));
    QWidget* page = Pages->widget(Index);
    // The field list and the buttons move to the page shown.
    if (page == SortPage || page == FilterPage || page == ColsPage) {
        // Looks among the page's children for the layout that makePage has named for it.
        auto* slot = page->findChild<QVBoxLayout*>(page->objectName() + QStringLiteral("Slot"));
        // Changing the parent of a widget hides it in Qt, so label and list are shown again below
        // and the buttons get their visibility set after the move.
        FldLabel->setParent(page);
        FldList->setParent(page);
        slot->addWidget(FldLabel);
        slot->addWidget(FldList, 1);
        // The columns page has its own set of buttons; there the shared four stay with their
        // former page and are hidden. Modify appears for filters alone, since a sort has nothing
        // to modify.
        const bool buttons = page != ColsPage;
        for (QPushButton* b : {AddButton, ModifyButton, RemoveButton, ClearButton}) {
            if (buttons) {
                b->setParent(page);
                slot->addWidget(b);
            }
            b->setVisible(buttons && (b != ModifyButton || page == FilterPage));
        }
        FldLabel->show();
        FldList->show();
        AddButton->setText(page == SortPage ? QStringLiteral("Add Sort") : QStringLiteral("Add Filter"));
        // While Open is filling the pages the lists are not complete yet; it loads the fields
        // itself once they are.
        if (!m_loading)
            LoadPages();
    }
    SetButtons();
}

// Refills the field list from scratch, so it can follow any change in the sort or column list
// without tracking single fields.
void TDataPropForm::LoadPages()
{
    // The available fields of the page shown: sorts and columns offer the list table's
    // fields, filters the record table's.
    FldList->clear();
    QWidget* page = Pages->currentWidget();
    if (page == SortPage) {
        // A field can serve as a sort once, so those already in the sort list are left out. The
        // filter page below leaves none out: a field may appear in several conditions.
        QList<TField*> used;
        for (int i = 0; i < SortList->count(); ++i)
            used << EntryField(SortList->item(i));
        for (const auto& f : m_sortFields)
            if (!used.contains(f.second))
                FldList->addItem(NewEntry(f.first, f.second));
    } else if (page == FilterPage) {
        if (m_recordTable) {
            TFieldLabelList labels;
            LoadFieldLabels(m_recordTable, nullptr, &labels, -2);
            for (const auto& f : labels)
                FldList->addItem(NewEntry(f.first, f.second));
        }
    } else if (page == ColsPage) {
        // As with sorts, a column that is already shown is not offered again.
        QList<TField*> used;
        for (int i = 0; i < flds->count(); ++i)
            used << EntryField(flds->item(i));
        for (const auto& f : m_colFields)
            if (!used.contains(f.second))
                FldList->addItem(NewEntry(f.first, f.second));
    }
}

void TDataPropForm::LoadRecordsPage()
{
    // Selecting a row would otherwise pass for a choice by the user and raise RecordSetChanged.
    m_loading = true;
    RecordSets->clear();
    QStringList hints;
    const bool workRequests = m_recordTable && IsLogTable(m_recordTable);
    if (workRequests) {
        QStringList names;
        LoadDefaultRecordSets(m_recordTable, &names);
        RecordSets->addItems(names);
        hints = DefaultRecordSetHints();
        int index = FindRecordSetIndex(m_recordTable);
        // A record set that is not found, or whose index lies past the list, is shown as the last
        // entry: with five names, -1 becomes row 4.
        if (index < 0 || index >= RecordSets->count())
            index = RecordSets->count() - 1;
        RecordSets->setCurrentRow(index);
    } else {
        RecordSets->addItem(QStringLiteral("All records"));
        RecordSets->setCurrentRow(0);
    }
    RecordSets->setEnabled(workRequests);
    // This row is the one that later selections are compared with. ApplyChanges calls this method
    // again after setting a new record set, so the comparison then starts from there.
    m_openRecordSet = RecordSets->currentRow();
    // The hints must be in place before the note is written, as it looks up the current row in
    // them.
    m_recordHints = hints;
    UpdateRecordNote();
    m_loading = false;
}

void TDataPropForm::UpdateRecordNote()
{
    QString text = QStringLiteral("This selection determines the initial set of records displayed before filters are applied.");
    // A list of one entry offers no choice and gets no hint. value() returns an empty text for a
    // row without a hint, where indexing would run past the list.
    if (RecordSets->count() > 1)
        text += QStringLiteral("\n\n") + m_recordHints.value(RecordSets->currentRow());
    if (!RecordSets->isEnabled())
        text += QStringLiteral("\n\nNote: The data source for this item cannot be modified.");
    RecordNote->setText(text);
}

void TDataPropForm::LoadTablePage()
{
    if (!m_crosstab || !m_recordTable)
        return;
    // Filling the combos sends index changes; with m_loading set, their handler stops after
    // adjusting the enabled states.
    m_loading = true;
    RowCombo->clear();
    ColCombo->clear();
    SumField->clear();
    TFieldLabelList labels;
    LoadFieldLabels(m_recordTable, nullptr, &labels, 40);
    for (const auto& f : labels) {
        // The label is for the user, the field name goes along as item data. Selecting, comparing
        // and applying use the name.
        RowCombo->addItem(f.first, f.second->FieldName());
        ColCombo->addItem(f.first, f.second->FieldName());
    }
    TFieldLabelList measures;
    LoadMeasureFieldLabels(m_recordTable, measures);
    for (const auto& f : measures)
        SumField->addItem(f.first, f.second->FieldName());
    // Selects by field name without regard to case. If no entry matches, the combo is left empty
    // with index -1, which CrosstabComboChanged treats as an incomplete definition.
    auto select = [](QComboBox* combo, const QString& name) {
        int at = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toString().compare(name, Qt::CaseInsensitive) == 0)
                at = i;
        combo->setCurrentIndex(at);
    };
    select(RowCombo, m_crosstab->RowFieldName);
    select(ColCombo, m_crosstab->ColumnFieldName());
    SumType->setCurrentIndex(int(m_crosstab->SummaryType));
    select(SumField, m_crosstab->SummaryFieldName);
    IncludeLookupBox->setChecked((m_crosstab->Options() & MakeAllColumns) != 0);
    IncludeBlanksBox->setChecked(m_crosstab->SummaryType != xtCount && m_crosstab->BlankAsZero);
    m_loading = false;
    // Run once with loading over, to settle CrosstabValid and the buttons. The change flag that it
    // may raise is cleared right after, since the user has not edited anything yet.
    CrosstabComboChanged(nullptr);
    CrosstabChanged = false;
}

// Has two halves: the enabled states follow the choices even during loading, while validity,
// change flag and warning wait until the page is filled. It needs m_services and m_listTable,
// which Open sets before it loads the page.
void TDataPropForm::CrosstabComboChanged(QComboBox* Sender)
{
    if (!m_crosstab)
        return;
    const int summary = SumType->currentIndex();
    SumField->setEnabled(summary != xtCount);
    // Zeros for blanks matter to an average, minimum or maximum: 4, blank and 8 average 6, but 4
    // with the blank as zero. A sum stays the same, and a count has no values to calculate with.
    IncludeBlanksBox->setEnabled(summary == xtAverage || summary == xtMin || summary == xtMax);
    // If the box was checked, this sends toggled and comes back here with a null sender; the
    // second pass finds it clear and goes no deeper.
    if (summary == xtSum || summary == xtCount)
        IncludeBlanksBox->setChecked(false);
    const QString colName = ColCombo->currentData().toString();
    // All possible columns can be listed only for a field that has a lookup table to take them
    // from.
    IncludeLookupBox->setEnabled(m_services && !colName.isEmpty() &&
                                 m_services->FindFieldLookup(RegistryTableName(m_listTable), colName));
    if (m_loading)
        return;
    if (RowCombo->currentIndex() >= 0 && ColCombo->currentIndex() >= 0 && SumType->currentIndex() >= 0) {
        // Row and column must be different fields, and anything but a count needs a field to
        // calculate with. SetButtons keeps Apply off while this does not hold.
        CrosstabValid = RowCombo->currentText() != ColCombo->currentText() &&
                        (summary == xtCount || SumField->currentIndex() >= 0);
        // Compared anew with the crosstab each time, so that setting a combo back to its old value
        // withdraws the change.
        CrosstabChanged = CrosstabDefinitionDiffers();
    } else {
        CrosstabValid = false;
    }
    // The warning is for a choice made by hand: it needs one of the two field combos as sender and
    // a dialog that is on screen.
    if ((Sender == RowCombo || Sender == ColCombo) && isVisible() &&
        RowCombo->currentText() == ColCombo->currentText())
        MessageBoxDlg(QStringLiteral("Warning"),
                      QStringLiteral("You have selected the same field for the row and column values.\n"
                                     "Selecting another field for the row or column values produces more "
                                     "meaningful results."),
                      mtWarning, {mbOK});
    SetButtons();
}

// Compares the page with the crosstab as it stands. A setting that has no effect under the chosen
// function is ignored: the summary field for a count, the blanks box for a count or a sum.
bool TDataPropForm::CrosstabDefinitionDiffers() const
{
    if (!m_crosstab)
        return false;
    const QString row = RowCombo->currentData().toString(), col = ColCombo->currentData().toString();
    if (RowCombo->currentIndex() < 0 || ColCombo->currentIndex() < 0 ||
        row.compare(m_crosstab->RowFieldName, Qt::CaseInsensitive) != 0 ||
        col.compare(m_crosstab->ColumnFieldName(), Qt::CaseInsensitive) != 0)
        return true;
    if (IncludeLookupBox->isChecked() != ((m_crosstab->Options() & MakeAllColumns) != 0))
        return true;
    const int summary = SumType->currentIndex();
    if (summary != int(m_crosstab->SummaryType))
        return true;
    if (summary != xtCount && SumField->currentData().toString().compare(m_crosstab->SummaryFieldName,
                                                                          Qt::CaseInsensitive) != 0)
        return true;
    if ((summary == xtAverage || summary == xtMin || summary == xtMax) &&
        IncludeBlanksBox->isChecked() != m_crosstab->BlankAsZero)
        return true;
    return false;
}

// ------------------------------------------------------------------ opening

void TDataPropForm::Open(QWidget* Owner, const QString& Title, TFilterTable* ListTable, int Flags, int Page,
                         const QStringList& DefaultColumnNames, TCrosstab* Crosstab)
{
    // 1. Another window takes the dialog: unapplied changes may be saved first.
    if (m_applying)
        return;
    // Asked before the members change hands, so that ApplyChanges still writes to the former
    // owner's tables. A refresh, Page -1, and a repeated call for the same window and table do not
    // ask.
    if (isVisible() && m_owner && m_owner->isVisible() && HasChanges() && Page != -1 &&
        (Owner != m_owner || ListTable != m_listTable)) {
        if (MessageBoxDlg(QStringLiteral("Confirm Save Changes"),
                          QStringLiteral("Save changes to '") + m_title + QStringLiteral("' data properties?"),
                          mtConfirmation, mbYesNo) == mrYes)
            ApplyChanges();
    }
    // 2. A disabled window is not opened.
    if (!isEnabled() || !ListTable)
        return;
    // Page -1 reloads the dialog in place: the current tab stays, and the window is neither shown
    // nor raised at the end.
    const bool refresh = Page == -1;
    if (refresh)
        Page = Pages->currentIndex();
    TRules* rules = nullptr;
    // The owner may be null or another kind of window; the cast then gives null and the rules stay
    // unset.
    if (auto* form = qobject_cast<TZorvForm*>(Owner))
        rules = form->Rules;
    if (IsLogTable(ListTable) && !dynamic_cast<TCrosstab*>(ListTable))
        HideUnusedFields(ListTable, rules);

    // 4. A crosstab's records come from its source, which must open.
    TFilterTable* recordTable = ListTable;
    if (Crosstab) {
        // A source that will not open ends the call before the members are replaced, so the dialog
        // keeps the window it was serving.
        recordTable = Crosstab->SourceDataSet();
        if (!recordTable || (!recordTable->Active() && !OpenTableWithRepair(recordTable)))
            return;
    }
    m_owner = Owner;
    m_title = Title;
    m_listTable = ListTable;
    // For a crosstab these are two tables: sorts and columns act on the result, filters and the
    // record set on its source. For other tables both point to the same one.
    m_recordTable = recordTable;
    m_crosstab = Crosstab;
    m_flags = Flags;
    m_defaultColumns = DefaultColumnNames;
    if (!m_services) {
        // The lookup tables of the conditions' fields come from the field rules: the
        // window's own, else the program's rules of the request table.
        TRules* lookupRules = rules;
        if (!lookupRules && ProgramRuleControl() && IsLogTable(recordTable))
            lookupRules = ProgramRuleControl()->GetRules(recordTable);
        m_services = new TMyAppUtils(nullptr, lookupRules, nullptr, QString());
    }
    // Refers to the dialog and not to a services pointer, so it reads the member at the time of
    // the call.
    FilterTree->FindTableCache = [this](const QString& Table, const QString& Field) {
        return m_services ? m_services->FindFieldLookup(Table, Field) : nullptr;
    };
    FilterTree->LookupListLoaded = [](TVeskLookupList* List) {
        // Works on a copy of the items and sets it just when a choice was added, so an unchanged
        // list is not rebuilt.
        QStringList items = List->Items();
        AddCurrentUserChoice(List->TableCache(), items, true);
        if (items != List->Items())
            List->SetItems(items);
    };

    // 5. Caption and Records page.
    setWindowTitle(QStringLiteral("Data Properties - ") + Title);
    LoadRecordsPage();

    // 6. The pages shown.
    m_loading = true;
    const bool sortsAndColumns = (Flags & dpNoSortsOrColumns) == 0;
    // Hiding the current tab makes Qt move to another one and so calls PageChanged; m_loading, set
    // above, keeps that from loading fields early.
    Pages->setTabVisible(dpSorts, sortsAndColumns);
    Pages->setTabVisible(dpColumns, sortsAndColumns);
    Pages->setTabVisible(dpTable, Crosstab != nullptr);
    LoadTablePage();
    // LoadTablePage sets the flag to false when it finishes, so it is raised again for the fills
    // below.
    m_loading = true;

    // 7. Fill the pages.
    setUpdatesEnabled(false);
    m_sortFields.clear();
    LoadFieldLabels(ListTable, nullptr, &m_sortFields, -1);
    SortList->clear();
    // Keeps the order of the table's sorts. A name whose field is gone, or whose field has no
    // label in the list, is left out.
    for (const QString& name : ListTable->Sorts) {
        TField* field = ListTable->FindField(name);
        if (!field)
            continue;
        for (const auto& f : m_sortFields)
            if (f.second == field)
                SortList->addItem(NewEntry(f.first, field));
    }
    RewriteSortTexts();
    FilterTree->DataSet = recordTable;
    FilterTree->LoadFilters(recordTable->Filters.get());
    // Sorts and columns offer the same fields under the same labels.
    m_colFields = m_sortFields;
    flds->clear();
    // The column list follows the table's field order, which is also the order in which
    // ApplyChanges writes it back.
    for (int i = 0; i < ListTable->FieldCount(); ++i) {
        TField* field = ListTable->Fields(i);
        if (!field->Visible())
            continue;
        for (const auto& f : m_colFields)
            if (f.second == field)
                flds->addItem(NewEntry(f.first, field));
    }
    // A request for a hidden tab moves on to the next visible one: with sorts and columns hidden,
    // asking for Columns ends on Records.
    int page = std::clamp(Page, 0, 4);
    while (page < 4 && !Pages->isTabVisible(page))
        ++page;
    m_loading = false;
    // setCurrentIndex sends no signal when the index stays the same, so the page is then set up by
    // a direct call.
    if (Pages->currentIndex() == page)
        PageChanged(page);
    else
        Pages->setCurrentIndex(page);
    // On the Records and Table pages PageChanged does not touch the field list; this call empties
    // it there, so that no entry still points to a field of the former table.
    LoadPages();
    setUpdatesEnabled(true);
    // Filling the pages may have raised some of the flags; from here on they stand for the user's
    // edits.
    SortsChanged = FiltersChanged = ColumnsChanged = RecordSetChanged = CrosstabChanged = false;
    SetButtons();

    // 8. Forward unless refreshing.
    if (refresh)
        return;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// Blocks the dialog for the window it serves and ignores other windows. Cancel and Help are
// switched one by one here and in EnableFor, because SetButtons does not handle them.
void TDataPropForm::DisableFor(QWidget* Window)
{
    if (isVisible() && Window == m_owner) {
        setEnabled(false);
        CancelButton->setEnabled(false);
        HelpButton->setEnabled(false);
    }
}

void TDataPropForm::EnableFor(QWidget* Window)
{
    if (isVisible() && Window == m_owner) {
        setEnabled(true);
        CancelButton->setEnabled(true);
        HelpButton->setEnabled(true);
        // The other buttons depend on selection and changes, so they are worked out again and not
        // simply switched on.
        SetButtons();
    }
}

// ------------------------------------------------------------------ sorts

bool TDataPropForm::FixedFirst() const
{
    // With this flag the first column belongs to the table's layout: it can be neither removed nor
    // moved, and nothing can be put before it.
    return (m_flags & dpFixedFirstColumn) != 0;
}

// Takes the entry out of the available fields and deletes it, so the caller must copy its text
// beforehand and not use the entry afterwards.
TField* TDataPropForm::TakeField(QListWidgetItem* Entry)
{
    TField* field = EntryField(Entry);
    delete FldList->takeItem(FldList->row(Entry));
    return field;
}

// The label is looked up again, because the sort list shows a field with added wording. A field
// without a label in the page's list does not come back.
void TDataPropForm::ReturnField(TField* Field)
{
    const QList<QPair<QString, TField*>>& labels = Pages->currentWidget() == ColsPage ? m_colFields : m_sortFields;
    for (const auto& f : labels)
        if (f.second == Field)
            FldList->addItem(NewEntry(f.first, Field));
}

void TDataPropForm::RewriteSortTexts()
{
    for (int i = 0; i < SortList->count(); ++i) {
        TField* field = EntryField(SortList->item(i));
        // The display label is a fallback for a field that has no entry in m_sortFields.
        QString label = field ? field->DisplayLabel() : QString();
        for (const auto& f : m_sortFields)
            if (f.second == field)
                label = f.first;
        SortList->item(i)->setText(SortText(i, label));
    }
}

QStringList TDataPropForm::SortTexts() const
{
    QStringList texts;
    for (int i = 0; i < SortList->count(); ++i)
        texts << SortList->item(i)->text();
    return texts;
}

// Moves the current available field into the sorts. A drop passes its row; the button, Enter and
// double click pass none, and the field then goes behind the current sort, or to the end if there
// is none.
void TDataPropForm::AddSort(int Row)
{
    QListWidgetItem* entry = FldList->currentItem();
    if (!entry)
        return;
    const QString label = entry->text();
    TField* field = TakeField(entry);
    // With three sorts and row 0 current, a call without a row inserts at 1; with no current row
    // it inserts at 3. The clamp then catches a drop row past the end.
    int at = Row >= 0 ? Row : SortList->currentRow() >= 0 ? SortList->currentRow() + 1 : SortList->count();
    at = std::clamp(at, 0, SortList->count());
    SortList->insertItem(at, NewEntry(label, field));
    RewriteSortTexts();
    SortList->setCurrentRow(at);
    SortsChanged = true;
    SetButtons();
}

void TDataPropForm::RemoveSort()
{
    const int row = SortList->currentRow();
    if (row < 0)
        return;
    // The field is read before its entry is deleted.
    TField* field = EntryField(SortList->item(row));
    delete SortList->takeItem(row);
    ReturnField(field);
    // Rows that move up may need the other wording: once the first sort is gone, then sort by
    // "Priority" becomes Sort by "Priority".
    RewriteSortTexts();
    SortsChanged = true;
    SetButtons();
}

void TDataPropForm::ClearSorts()
{
    SortList->clear();
    // With the sort list empty, reloading the page offers its fields again, so they need not be
    // returned one by one.
    LoadPages();
    SortsChanged = true;
    SetButtons();
}

void TDataPropForm::MoveSortRow(int From, int To)
{
    if (From < 0 || From >= SortList->count() || From == To)
        return;
    QListWidgetItem* entry = SortList->takeItem(From);
    // To counts rows after the entry has been taken out. In a list of three, moving row 0 to 3
    // finds two rows left, so the entry goes to the end at 2. A negative row, from a drop on no
    // entry, also means the end.
    const int at = To < 0 || To > SortList->count() ? SortList->count() : To;
    SortList->insertItem(at, entry);
    RewriteSortTexts();
    SortList->setCurrentRow(at);
    SortsChanged = true;
    SetButtons();
}

// ------------------------------------------------------------------ filters

void TDataPropForm::AddFilter(int AnchorRow)
{
    TField* field = EntryField(FldList->currentItem());
    if (!field)
        return;
    // The null first argument asks for a new condition and not a change of an existing one. The
    // field stays in the list, ready for another condition, and FiltersChanged is raised through
    // OnChanged.
    FilterTree->EditCondition(nullptr, field, AnchorRow);
    SetButtons();
}

// ------------------------------------------------------------------ columns

QStringList TDataPropForm::ShownColumns() const
{
    QStringList names;
    for (int i = 0; i < flds->count(); ++i)
        if (TField* field = EntryField(flds->item(i)))
            names << field->FieldName();
    return names;
}

void TDataPropForm::AddColumn(int Row)
{
    QListWidgetItem* entry = FldList->currentItem();
    if (!entry)
        return;
    const QString label = entry->text();
    TField* field = TakeField(entry);
    // Unlike a sort, a column without a given row goes to the end and not behind the current one.
    int at = Row >= 0 ? Row : flds->count();
    // A drop onto the fixed first column lands right behind it, at 1.
    if (FixedFirst() && at == 0 && flds->count() > 0)
        at = 1;
    at = std::clamp(at, 0, flds->count());
    flds->insertItem(at, NewEntry(label, field));
    flds->setCurrentRow(at);
    ColumnsChanged = true;
    SetButtons();
}

void TDataPropForm::RemoveColumn()
{
    const int row = flds->currentRow();
    if (row < 0)
        return;
    // Button, double click and a drag back to the fields all come through here, so this one test
    // protects the fixed column from the three.
    if (row == 0 && FixedFirst()) {
        QApplication::beep();
        return;
    }
    TField* field = EntryField(flds->item(row));
    delete flds->takeItem(row);
    // On another page the field list shows that page's fields, and this one may not belong among
    // them.
    if (Pages->currentWidget() == ColsPage)
        ReturnField(field);
    ColumnsChanged = true;
    SetButtons();
}

// Adds the missing columns behind those shown, in the table's field order, so an order already
// arranged by the user is kept. Fields without a label are not offered and not added.
void TDataPropForm::AddAllColumns()
{
    QList<TField*> shown;
    for (int i = 0; i < flds->count(); ++i)
        shown << EntryField(flds->item(i));
    for (int i = 0; i < m_listTable->FieldCount(); ++i) {
        TField* field = m_listTable->Fields(i);
        if (shown.contains(field))
            continue;
        for (const auto& f : m_colFields)
            if (f.second == field)
                flds->addItem(NewEntry(f.first, field));
    }
    LoadPages();
    ColumnsChanged = true;
    SetButtons();
}

void TDataPropForm::ClearColumns()
{
    // Entries are taken out at index keep until just the fixed one remains: of A, B and C with
    // keep 1, first B goes, then C, which has moved up to index 1.
    const int keep = FixedFirst() && flds->count() > 0 ? 1 : 0;
    while (flds->count() > keep)
        delete flds->takeItem(keep);
    LoadPages();
    ColumnsChanged = true;
    SetButtons();
}

void TDataPropForm::DefaultColumns()
{
    // With no defaults handed to Open the list stays as it is, rather than being emptied.
    if (m_defaultColumns.isEmpty())
        return;
    flds->clear();
    // The order of the names becomes the column order; names that the table does not know are
    // skipped.
    for (const QString& name : m_defaultColumns) {
        TField* field = m_listTable->FindField(name);
        if (!field)
            continue;
        for (const auto& f : m_colFields)
            if (f.second == field)
                flds->addItem(NewEntry(f.first, field));
    }
    LoadPages();
    ColumnsChanged = true;
    SetButtons();
}

void TDataPropForm::MoveShownColumn(int From, int To)
{
    if (From < 0 || From >= flds->count() || From == To)
        return;
    // Refused in both directions: the fixed column may not leave its place, nor may another take
    // it.
    if (FixedFirst() && (From == 0 || To == 0))
        return;
    QListWidgetItem* entry = flds->takeItem(From);
    // As in MoveSortRow, the target counts rows after the entry has been taken out, and a row
    // outside the list means the end.
    const int at = To < 0 || To > flds->count() ? flds->count() : To;
    flds->insertItem(at, entry);
    flds->setCurrentRow(at);
    ColumnsChanged = true;
    SetButtons();
}

void TDataPropForm::MoveColumn(int Delta)
{
    const int row = flds->currentRow();
    const int to = row + Delta;
    // The range is checked here because MoveShownColumn reads an outside row as the end: moving up
    // from row 0 gives -1, which would send the first column to the bottom.
    if (row < 0 || to < 0 || to >= flds->count() || (FixedFirst() && (row == 0 || to == 0)))
        return;
    MoveShownColumn(row, to);
}

// Turns a drop into the same calls as the buttons. Those act on the current row, so the dragged
// row is made current first.
void TDataPropForm::ListDrop(TPropList* Target, const QString& SourceName, int SourceRow, int TargetRow)
{
    if (Target == FldList) {
        // A sort or a column dragged back onto the available fields.
        if (SourceName == QLatin1String("SortList")) {
            SortList->setCurrentRow(SourceRow);
            RemoveSort();
        } else if (SourceName == QLatin1String("flds")) {
            flds->setCurrentRow(SourceRow);
            RemoveColumn();
        } else if (SourceName == QLatin1String("FilterTree")) {
            FilterTree->SelectRow(SourceRow);
            FilterTree->RemoveSelected();
            SetButtons();
        }
        return;
    }
    // Here the target is the sort list or the column list. A drop from the available fields adds,
    // while one between the two rows of a list moves.
    if (SourceName == QLatin1String("FldList")) {
        FldList->setCurrentRow(SourceRow);
        if (Target == SortList)
            AddSort(TargetRow);
        else
            AddColumn(TargetRow);
        return;
    }
    if (Target == SortList)
        MoveSortRow(SourceRow, TargetRow);
    else
        MoveShownColumn(SourceRow, TargetRow);
}

// ------------------------------------------------------------------ buttons and applying

bool TDataPropForm::HasChanges() const
{
    return SortsChanged || FiltersChanged || ColumnsChanged || RecordSetChanged || CrosstabChanged;
}

// Picks one code for all changes, the stronger one winning: new sorts together with new filters
// count as a new record set. For a crosstab, another record set means a new definition, since the
// result must be computed again. Changed columns alone stay rcViewChanged.
int TDataPropForm::ChangeCode() const
{
    int code = rcViewChanged;
    if (FiltersChanged || RecordSetChanged)
        code = rcRecordSetChanged;
    else if (SortsChanged)
        code = rcSortChanged;
    if (CrosstabChanged || (m_crosstab && RecordSetChanged))
        code = rcDefinitionChanged;
    return code;
}

// Works out the buttons from the present state, so it can be called after any change and in any
// order; it must be called after changing flags or lists, as nothing else updates them.
void TDataPropForm::SetButtons()
{
    const bool enabled = isEnabled() && !m_applying;
    // CloseWith reads this state: OK applies just when Apply would be allowed.
    ApplyButton->setEnabled(HasChanges() && enabled && (!m_crosstab || CrosstabValid));
    OKButton->setEnabled(enabled);
    QWidget* page = Pages->currentWidget();
    AddButton->setEnabled(FldList->currentItem() != nullptr && FldList->currentItem()->isSelected());
    ColAddButton->setEnabled(AddButton->isEnabled());
    const bool sortRows = SortList->count() > 0, conditions = FilterTree->RowCount() > 0;
    if (page == SortPage) {
        // The page shown decides whose rows count, because Remove and Clear are shared by sorts
        // and filters.
        RemoveButton->setEnabled(sortRows);
        ClearButton->setEnabled(sortRows);
    } else if (page == FilterPage) {
        RemoveButton->setEnabled(conditions);
        ClearButton->setEnabled(conditions);
    }
    ModifyButton->setEnabled(FilterTree->SelectedRow() >= 0);
    ColRemoveButton->setEnabled(flds->count() > 0);
    ColClearButton->setEnabled(flds->count() > 0);
    AddAllButton->setEnabled(FldList->count() > 0 || page != ColsPage);
    DefaultButton->setEnabled(!m_defaultColumns.isEmpty());
    // With a fixed first column, row 1 cannot move up, as it would land on 0, so Up needs row 2 or
    // later. Down needs a row that is neither the fixed one nor the last.
    UpButton->setEnabled(flds->currentRow() > (FixedFirst() ? 1 : 0));
    DownButton->setEnabled(flds->currentRow() >= (FixedFirst() ? 1 : 0) && flds->currentRow() < flds->count() - 1);
}

// Writes the edits into the tables and tells the owner what to redo. Returns false, with nothing
// written, when no column is left, when there are no changes or when no table is held.
bool TDataPropForm::ApplyChanges()
{
    // 1. Nothing to apply.
    if (flds->count() == 0) {
        MessageBoxDlg(QStringLiteral("No Columns Selected"), QStringLiteral("Select at least one column."), mtError,
                      {mbOK});
        return false;
    }
    if (!HasChanges() || !m_listTable)
        return false;

    // 2. Mark the view's changes.
    setEnabled(false);
    // Taken before the tables are touched; code decides below whether sorts and filters are
    // written at all, and a new record set of a crosstab can still raise it.
    int code = ChangeCode();
    if (SortsChanged)
        m_listTable->SortsChanged = true;
    if (FiltersChanged || RecordSetChanged)
        m_listTable->FiltersChanged = true;
    if (ColumnsChanged)
        m_listTable->FieldsChanged = true;
    m_listTable->RangeChanged = m_listTable->RangeChanged || CrosstabChanged;
    // From here until after SendRefresh, Open returns at once, so a refresh from the owner cannot
    // refill the pages halfway through.
    m_applying = true;
    OKButton->setEnabled(false);
    ApplyButton->setEnabled(false);
    CancelButton->setEnabled(false);
    {
        TWaitCursor wait;
        // 3. Sorts and filters.
        if (code != rcViewChanged) {
            // Sorting and filtering are off while the lists are rewritten. A change of columns
            // alone skips this block and so leaves the table's sorts and filters untouched.
            m_listTable->SetSortOrFilter(false);
            m_listTable->Sorts.clear();
            for (int i = 0; i < SortList->count(); ++i)
                if (TField* field = EntryField(SortList->item(i)))
                    m_listTable->Sorts << field->FieldName();
            // Filters go to the record table, sorts to the list table; for a crosstab these are
            // the source and the result.
            FilterTree->SaveFilters(m_recordTable->Filters.get());
        }
        // 4. The record set.
        if (RecordSetChanged) {
            m_recordTable->SetSortOrFilter(false);
            m_recordTable->FiltersChanged = true;
            // The former value is restored afterwards instead of false, in case the table was
            // already blocked.
            const bool blocked = m_recordTable->BlockScanning;
            m_recordTable->BlockScanning = true;
            SetRecordSet(m_recordTable, RecordSets->currentRow(), loginInformation.LoginID);
            m_recordTable->BlockScanning = blocked;
            LoadRecordsPage();
            if (m_crosstab)
                code = rcDefinitionChanged;
        }
        // 5. Columns.
        if (ColumnsChanged) {
            // Hides the whole table first, then shows the listed fields and gives them their
            // places. For fields A, B and C with C and A listed, C goes to 0 and A to 1, which
            // leaves the hidden B last.
            for (int i = 0; i < m_listTable->FieldCount(); ++i)
                m_listTable->Fields(i)->SetVisible(false);
            for (int i = 0; i < flds->count(); ++i) {
                TField* field = EntryField(flds->item(i));
                field->SetVisible(true);
                field->SetIndex(i);
            }
            m_listTable->StoreVisibleFields();
            // Only a request list's columns become the request tabs' defaults: those of a
            // crosstab, chart, report or another table would be meaningless there.
            const bool requestList = IsLogTable(m_listTable) && !dynamic_cast<TCrosstab*>(m_listTable) && !m_crosstab;
            TZorvTabList* tabs = nullptr;
            // Takes the first tab list among the main window's children; once found, the test in
            // the loop keeps it.
            if (ApplicationMainForm)
                for (QObject* child : ApplicationMainForm->children())
                    if (!tabs)
                        tabs = dynamic_cast<TZorvTabList*>(child);
            if (requestList && tabs && !tabs->PerTabColumns())
                tabs->SetDefaultColumns(ShownColumns());
        }
        // 6. The crosstab definition.
        if (m_crosstab && CrosstabChanged) {
            m_crosstab->RowFieldName = RowCombo->currentData().toString();
            m_crosstab->SetColumnFieldName(ColCombo->currentData().toString());
            // The handler is taken off while the options are set, so that it does not answer to a
            // definition that is half written, and is put back when the fields are complete.
            TNotifyEvent options = m_crosstab->onOptionsChange;
            m_crosstab->onOptionsChange = nullptr;
            XTabOptions o = m_crosstab->Options();
            o = IncludeLookupBox->isChecked() ? XTabOptions(o | MakeAllColumns) : XTabOptions(o & ~MakeAllColumns);
            m_crosstab->SetOptions(o);
            m_crosstab->SummaryType = XTabSummaryType(SumType->currentIndex());
            m_crosstab->SummaryFieldName = SumField->currentData().toString();
            m_crosstab->BlankAsZero = m_crosstab->SummaryType != xtCount && IncludeBlanksBox->isChecked();
            m_crosstab->onOptionsChange = options;
            // These sorts and filters are those of the result table, whose columns came from the
            // old definition. The conditions on the source records are kept in m_recordTable.
            m_crosstab->Sorts.clear();
            m_crosstab->Filters->Clear();
            m_crosstab->NeedsBuild = true;
        }
    }
    // 7. Tell the owner.
    if (m_owner)
        SendRefresh(m_owner, code);
    m_applying = false;
    // Cleared after the owner has been told, and before SetButtons, which then switches Apply off.
    SortsChanged = FiltersChanged = ColumnsChanged = RecordSetChanged = CrosstabChanged = false;
    FilterTree->Modified = false;
    CancelButton->setEnabled(true);
    setEnabled(true);
    SetButtons();
    return true;
}

bool TDataPropForm::CloseWith(bool Apply)
{
    // The column check is left out when the Sorts and Columns tabs are hidden, as the user could
    // not put a column back there.
    if (flds->count() == 0 && m_listTable && (m_flags & dpNoSortsOrColumns) == 0) {
        MessageBoxDlg(QStringLiteral("No Columns Selected"), QStringLiteral("Select at least one column."), mtError,
                      {mbOK});
        return false;
    }
    if (Apply && ApplyButton->isEnabled())
        ApplyChanges();
    // Tells closeEvent that the decision has been made, so that it does not ask again.
    m_closing = true;
    close();
    return true;
}

// Closes without a question; unapplied changes are dropped.
void TDataPropForm::CloseNow()
{
    m_closing = true;
    close();
}

// Lets go of the owner and its tables at once, although the form is deleted later. Entries in flds
// point to fields of the list table, which may be gone by then.
void TDataPropForm::Finish()
{
    SaveFormLayout(this, LayoutIni, QStringLiteral("Data Properties"), true);
    flds->clear();
    m_owner = nullptr;
    m_listTable = nullptr;
    m_recordTable = nullptr;
    m_crosstab = nullptr;
    // Cleared now, so that a call of ShowDataProperties before the actual deletion makes a new
    // form and does not reuse this one.
    if (g_form == this)
        g_form = nullptr;
    // Called from inside the form's own closeEvent, so the delete has to wait for the event loop.
    deleteLater();
}

void TDataPropForm::closeEvent(QCloseEvent* event)
{
    // The close box asks about unapplied changes.
    if (!m_closing && HasChanges() && m_owner && isEnabled()) {
        if (MessageBoxDlg(QStringLiteral("Confirm Save Changes"),
                          QStringLiteral("Save changes to '") + m_title + QStringLiteral("' data properties?"),
                          mtConfirmation, mbYesNo) == mrYes)
            ApplyChanges();
    }
    event->accept();
    Finish();
}

bool TDataPropForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the field list adds the field to the page shown.
    if (watched == FldList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FldList->currentItem()) {
            if (Pages->currentWidget() == SortPage)
                AddSort();
            else if (Pages->currentWidget() == FilterPage)
                AddFilter();
            else if (Pages->currentWidget() == ColsPage)
                AddColumn();
            // The key is used up here; passed on, it would reach the dialog's default button and
            // apply the changes.
            return true;
        }
    }
    return TZorvForm::eventFilter(watched, event);
}

// ------------------------------------------------------------------ entry points

void ShowDataProperties(QWidget* Owner, const QString& Title, TFilterTable* ListTable, int Flags, int Page,
                        const QStringList& DefaultColumns, TCrosstab* Crosstab)
{
    // One form serves all windows: it is made at the first call and again after it has been
    // closed, and Open hands it from one owner to the next.
    if (!g_form)
        g_form = new TDataPropForm;
    g_form->Open(Owner, Title, ListTable, Flags, Page, DefaultColumns, Crosstab);
}

void CloseDataPropertiesFor(QWidget* Window)
{
    // For a window that is going away: its fields and tables must not stay in the dialog. A dialog
    // that serves another window is left alone.
    if (g_form && g_form->isVisible() && g_form->OwnerWindow() == Window)
        g_form->CloseNow();
}

TDataPropForm* DataPropForm()
{
    // Null while no dialog is open, so callers have to check.
    return g_form;
}
