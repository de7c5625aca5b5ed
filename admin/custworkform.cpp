/*
 * Lets an administrator arrange the work request form: which fields stand in its four columns, how
 * wide those are, and which tabs follow. LoadLayout copies a TZorvFormDef into the list boxes and
 * the tab control, and the user's actions then change only these widgets. Changed compares the
 * widgets with the definition, and ApplyChanges writes them back, saves, and tells the rest of the
 * program. UpdateButtons ties this together: it runs after each operation and derives the buttons'
 * state from the current selection and from Changed. Items and pages carry the real field or tab
 * name beside their caption, and the code works with that name.
 */
#include "admin/custworkform.h"

#include "admin/rulesform.h"
#include "controls/dialogs/dlgbuttons.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/revisions.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"
#include "services/formdefs.h"
#include "services/requestformfields.h"
#include "services/rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabBar>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Field and tab names are compared without regard to case, since columns are stored in lower case
// while list items carry the table's own spelling.
bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Null when no form definitions are loaded. LogField, FieldLabel and LogRules build on this, so
// they work without a table too.
TTable* LogTable()
{
    return FormDefs ? FormDefs->Table : nullptr;
}

TField* LogField(const QString& Name)
{
    TTable* table = LogTable();
    return table ? table->FindField(Name) : nullptr;
}

QString FieldLabel(const QString& Name)
{
    TField* field = LogField(Name);
    // Falls back to the raw name, so an entry without a field still has a readable caption.
    return field ? field->DisplayLabel() : Name;
}

// A width edit's number; one that holds no number counts as 25, as it is saved.
int WidthOf(const QLineEdit* Edit)
{
    bool ok = false;
    // An empty or non-numeric text would give 0 here, and ok tells that apart from a typed 0. So "
    // 30 " gives 30, "0" gives 0 and "abc" gives 25.
    const int value = Edit->text().trimmed().toInt(&ok);
    return ok ? value : 25;
}

// Brings stored column text into the form ColumnText produces: legacy names mapped, blanks
// trimmed, lower case, joined by semicolons. Changed compares the two as plain strings, so a
// change to one format needs the same change in the other.
QString NormalColumn(const QString& Text)
{
    QStringList names;
    SplitToStringList(names, Text);
    for (QString& n : names) {
        MapLegacyFieldName(n);
        n = n.trimmed().toLower();
    }
    return names.join(QLatin1Char(';'));
}

// Null when there is no rule control or no table. ConfirmRemoval then treats no field as required.
TRules* LogRules()
{
    TRuleControl* control = ProgramRuleControl();
    return control && LogTable() ? control->GetRules(LogTable()) : nullptr;
}

// Holds the field or tab name behind an item's caption. The caption is a display label, possibly
// two labels joined by a slash, and cannot be used to find the field.
constexpr int NameRole = Qt::UserRole;
constexpr int FixedRole = Qt::UserRole + 1;

} // namespace

// ------------------------------------------------------------------------ TAddColForm

TAddColForm::TAddColForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddColForm"));
    resize(295, 220);
    auto* layout = new QVBoxLayout(this);
    ColLabel = new QLabel(this);
    ColLabel->setObjectName(QStringLiteral("ColLabel"));
    layout->addWidget(ColLabel);
    auto* place = new QLabel(QStringLiteral("Place in Column:"), this);
    layout->addWidget(place);
    ColList = new QListWidget(this);
    ColList->setObjectName(QStringLiteral("ColList"));
    place->setBuddy(ColList);
    layout->addWidget(ColList, 1);
    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("Help"), dbDefaultOK);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;
    layout->addLayout(buttons.Row);
    auto ok = [this] {
        // OK and a double click share this check, so the dialog is accepted only with a column
        // selected.
        if (ColList->currentItem())
            accept();
    };
    connect(OKButton, &QPushButton::clicked, this, ok);
    connect(ColList, &QListWidget::itemDoubleClicked, this, ok);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ColList, &QListWidget::currentRowChanged, this,
            [this](int row) { OKButton->setEnabled(row >= 0); });
}

// Asks for one of the four columns and returns its index from 0 to 3, or -1 when the user cancels.
// A negative Exclude means a field is being added; otherwise it is the column the field is
// leaving, which is not offered. Current is the column selected at the start.
int ChooseColumn(const QString& FieldLabel, int Current, int Exclude, QWidget* Parent)
{
    TAddColForm dialog(Parent);
    const QString verb = Exclude >= 0 ? QStringLiteral("Move") : QStringLiteral("Add");
    dialog.HelpContext = Exclude >= 0 ? 851 : 850;
    dialog.setWindowTitle(FieldLabel + QStringLiteral(" - ") + verb);
    dialog.ColLabel->setText(verb + QStringLiteral(" '") + FieldLabel + QStringLiteral("'"));
    for (int i = 0; i < 4; ++i) {
        if (i == Exclude)
            continue;
        auto* item = new QListWidgetItem(QStringLiteral("Column ") + QString::number(i + 1), dialog.ColList);
        // The column index is stored because rows shift when a column is left out. With Exclude 1
        // the rows are Column 1, Column 3 and Column 4, so row 1 must return 2.
        item->setData(Qt::UserRole, i);
        if (i == Current)
            dialog.ColList->setCurrentItem(item);
    }
    // When Current matches no offered column, nothing is selected and currentRowChanged does not
    // fire, so the button has to be set here.
    dialog.OKButton->setEnabled(dialog.ColList->currentItem() != nullptr);
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted || !dialog.ColList->currentItem())
        return -1;
    return dialog.ColList->currentItem()->data(Qt::UserRole).toInt();
}

// ----------------------------------------------------------------------- TCustWorkForm

TCustWorkForm::TCustWorkForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CustWorkForm"));
    setWindowTitle(QStringLiteral("Customize Work Request"));
    resize(660, 476);
    auto* layout = new QVBoxLayout(this);
    Notebook = new QTabWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    auto* columns = new QWidget(Notebook);
    columns->setObjectName(QStringLiteral("ColumnsPage"));
    auto* tabs = new QWidget(Notebook);
    tabs->setObjectName(QStringLiteral("TabsPage"));
    Notebook->addTab(columns, QStringLiteral("Customize Columns"));
    Notebook->addTab(tabs, QStringLiteral("Customize Tabs"));
    // Both pages are built before a layout is loaded, because UpdateButtons reads widgets from
    // each of them and loading sets off the signals that call it.
    BuildColumnsPage(columns);
    BuildTabsPage(tabs);
    layout->addWidget(Notebook, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    for (QPushButton* b : {OKButton, CancelButton, ApplyButton, HelpButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        // An unchanged layout is not saved again, so OK then causes no refresh of other windows.
        if (Changed())
            ApplyChanges();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // The qualified call goes past this class's own reject, which would ask about unsaved
        // changes. While the flag is set, that override asks nothing either.
        m_cancelled = true;
        QDialog::reject();
        m_cancelled = false;
    });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyChanges(); });
}

TCustWorkForm::~TCustWorkForm() = default;

void TCustWorkForm::BuildColumnsPage(QWidget* Page)
{
    auto* grid = new QGridLayout(Page);
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QStringLiteral("Column ") + QString::number(i + 1), Page);
        ListBox[i] = new QListWidget(Page);
        ListBox[i]->setObjectName(QStringLiteral("ListBox") + QString::number(i + 1));
        label->setBuddy(ListBox[i]);
        grid->addWidget(label, 0, i);
        grid->addWidget(ListBox[i], 1, i);
        auto* width = new QHBoxLayout;
        Col[i] = new QLineEdit(Page);
        Col[i]->setObjectName(QStringLiteral("Col") + QString::number(i + 1));
        Col[i]->setMaximumWidth(40);
        Percent[i] = new QLabel(QStringLiteral("%"), Page);
        width->addWidget(Col[i]);
        width->addWidget(Percent[i]);
        width->addStretch(1);
        grid->addLayout(width, 2, i);
        connect(ListBox[i], &QListWidget::currentItemChanged, this, [this, i](QListWidgetItem* item) {
            // A null item arrives when a list loses its current entry, as when it is cleared. The
            // selected list and the preview then stay as they are.
            if (item) {
                SelectList(ListBox[i]);
                ShowPreview(item);
            }
            UpdateButtons();
        });
        connect(ListBox[i], &QListWidget::itemDoubleClicked, this, [this] { MoveFieldClick(); });
        // Typing a width can make the layout differ from the stored one, so Apply is checked at
        // each keystroke.
        connect(Col[i], &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    }
    auto* availLabel = new QLabel(QStringLiteral("Available Fields"), Page);
    AvailListBox = new QListWidget(Page);
    AvailListBox->setObjectName(QStringLiteral("AvailListBox"));
    // Sorting moves an added item to its alphabetical place, so code that adds one must select it
    // by pointer and not by an assumed last row.
    AvailListBox->setSortingEnabled(true);
    availLabel->setBuddy(AvailListBox);
    grid->addWidget(availLabel, 0, 4);
    grid->addWidget(AvailListBox, 1, 4);
    connect(AvailListBox, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) {
            SelectList(AvailListBox);
            ShowPreview(item);
        }
        UpdateButtons();
    });
    connect(AvailListBox, &QListWidget::itemDoubleClicked, this, [this] { AddFieldClick(); });
    AutoSizeCheckBox = new QCheckBox(QStringLiteral("Autosize Columns"), Page);
    AutoSizeCheckBox->setObjectName(QStringLiteral("AutoSizeCheckBox"));
    grid->addWidget(AutoSizeCheckBox, 2, 4);
    connect(AutoSizeCheckBox, &QCheckBox::toggled, this, [this] { UpdateButtons(); });

    auto* buttons = new QHBoxLayout;
    // Takes the member pointer by reference, so the call both creates the button and stores it in
    // its field.
    auto button = [&](QPushButton*& b, const char* name, const char* caption, void (TCustWorkForm::*slot)()) {
        b = new QPushButton(QString::fromLatin1(caption), Page);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(Addbutton, "Addbutton", "&Add Field", &TCustWorkForm::AddFieldClick);
    button(MoveButton, "MoveButton", "&Move", &TCustWorkForm::MoveFieldClick);
    button(RemoveButton, "RemoveButton", "&Remove", &TCustWorkForm::RemoveFieldClick);
    button(DefaultButton, "DefaultButton", "D&efault", &TCustWorkForm::DefaultColumnsClick);
    button(MoveUpButton, "MoveUpButton", "Move &Up", &TCustWorkForm::MoveUpClick);
    button(MoveDownButton, "MoveDownButton", "Move &Down", &TCustWorkForm::MoveDownClick);
    grid->addLayout(buttons, 3, 0, 1, 5);

    auto* example = new QGroupBox(QStringLiteral("Example: "), Page);
    example->setObjectName(QStringLiteral("ExampleBox"));
    auto* preview = new QHBoxLayout(example);
    EditLabel1 = new QLabel(example);
    EditLabel1->setObjectName(QStringLiteral("EditLabel1"));
    EditBox1 = new QLineEdit(example);
    EditBox1->setObjectName(QStringLiteral("EditBox1"));
    EditBox1->setReadOnly(true);
    EditLabel2 = new QLabel(example);
    EditLabel2->setObjectName(QStringLiteral("EditLabel2"));
    EditBox2 = new QLineEdit(example);
    EditBox2->setObjectName(QStringLiteral("EditBox2"));
    EditBox2->setReadOnly(true);
    CheckBox = new QCheckBox(example);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    // The check box is only a sample, so a tick is taken back at once. setChecked does not emit
    // clicked, so this does not call itself.
    connect(CheckBox, &QCheckBox::clicked, CheckBox, [this] { CheckBox->setChecked(false); });
    DateButton = new QToolButton(example);
    DateButton->setObjectName(QStringLiteral("DateButton"));
    DateButton->setText(QStringLiteral("..."));
    for (QWidget* w : {static_cast<QWidget*>(EditLabel1), static_cast<QWidget*>(EditBox1),
                       static_cast<QWidget*>(DateButton), static_cast<QWidget*>(EditLabel2),
                       static_cast<QWidget*>(EditBox2), static_cast<QWidget*>(CheckBox)}) {
        preview->addWidget(w);
        // The sample controls start hidden, and ShowPreview shows those that suit the selected
        // field.
        w->hide();
    }
    preview->addStretch(1);
    example->setMinimumHeight(56);
    grid->addWidget(example, 4, 0, 1, 5);
    auto* text = new QLabel(QStringLiteral("To add fields to the Work Request, select a field from the Available "
                                           "Fields list and select 'Add Field'."),
                            Page);
    text->setWordWrap(true);
    grid->addWidget(text, 5, 0, 1, 5);
    // Only the row with the lists grows when the dialog is enlarged.
    grid->setRowStretch(1, 1);
}

void TCustWorkForm::BuildTabsPage(QWidget* Page)
{
    auto* grid = new QGridLayout(Page);
    auto* availLabel = new QLabel(QStringLiteral("Available Tabs"), Page);
    AvailMemoListBox = new QListWidget(Page);
    AvailMemoListBox->setObjectName(QStringLiteral("AvailMemoListBox"));
    availLabel->setBuddy(AvailMemoListBox);
    grid->addWidget(availLabel, 0, 0);
    grid->addWidget(AvailMemoListBox, 1, 0, 2, 1);
    AddBtn = new QPushButton(QStringLiteral("&Add Tab"), Page);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    grid->addWidget(AddBtn, 3, 0);
    PageControl = new QTabWidget(Page);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    grid->addWidget(PageControl, 0, 1, 3, 1);
    auto* buttons = new QHBoxLayout;
    MoveMemoPriorBtn = new QPushButton(QStringLiteral("Move &Prior"), Page);
    MoveMemoPriorBtn->setObjectName(QStringLiteral("MoveMemoPriorBtn"));
    MoveMemoNextBtn = new QPushButton(QStringLiteral("Move &Next"), Page);
    MoveMemoNextBtn->setObjectName(QStringLiteral("MoveMemoNextBtn"));
    DefaultMemoBtn = new QPushButton(QStringLiteral("D&efault"), Page);
    DefaultMemoBtn->setObjectName(QStringLiteral("DefaultMemoBtn"));
    RemoveMemoBtn = new QPushButton(QStringLiteral("&Remove"), Page);
    RemoveMemoBtn->setObjectName(QStringLiteral("RemoveMemoBtn"));
    for (QPushButton* b : {MoveMemoPriorBtn, MoveMemoNextBtn, DefaultMemoBtn, RemoveMemoBtn})
        buttons->addWidget(b);
    grid->addLayout(buttons, 3, 1);
    auto* text = new QLabel(QStringLiteral("To add tabs to the Work Request, select a tab from the Available "
                                           "Tabs list and select 'Add Tab'."),
                            Page);
    text->setWordWrap(true);
    grid->addWidget(text, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddTabClick(); });
    connect(AvailMemoListBox, &QListWidget::itemDoubleClicked, this, [this] { AddTabClick(); });
    connect(RemoveMemoBtn, &QPushButton::clicked, this, [this] { RemoveTabClick(); });
    connect(MoveMemoPriorBtn, &QPushButton::clicked, this, [this] { MoveTabClick(-1); });
    connect(MoveMemoNextBtn, &QPushButton::clicked, this, [this] { MoveTabClick(1); });
    connect(DefaultMemoBtn, &QPushButton::clicked, this, [this] { DefaultTabsClick(); });
    // Whether a tab can be removed depends on the page in front, so each switch updates the
    // buttons.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
}

// ---------------------------------------------------------------------------- loading

QListWidgetItem* TCustWorkForm::MakeEntry(const QString& Name) const
{
    QString text = FieldLabel(Name);
    // A field with a companion is placed as one entry whose caption shows both labels, such as
    // "A/B". Only the first field's name is stored in the item, so code that needs the companion
    // asks AliasOf again.
    const QString companion = FormDefs ? FormDefs->AliasOf(Name) : QString();
    if (!companion.isEmpty() && LogField(companion))
        text += QStringLiteral("/") + FieldLabel(companion);
    auto* item = new QListWidgetItem(text);
    TField* field = LogField(Name);
    // Takes the table's spelling of the name, so items agree in case whatever the stored layout
    // used. The caller receives ownership of the item.
    item->setData(NameRole, field ? field->FieldName() : Name);
    return item;
}

void TCustWorkForm::AddEntry(QListWidget* List, const QString& Name)
{
    List->addItem(MakeEntry(Name));
}

// Must run before the dialog is shown. The definition is kept as a plain pointer and not deleted
// here, so it has to outlive the dialog. With null, Changed stays false and ApplyChanges does
// nothing.
void TCustWorkForm::LoadLayout(TZorvFormDef* Def)
{
    m_def = Def;
    LoadColumns();
    LoadTabs();
    UpdateButtons();
}

void TCustWorkForm::LoadColumns()
{
    // 1. Every field the form can show.
    QStringList available = CustomizableFields;
    // 2. The columns; a name without its field is left out.
    for (int i = 0; i < 4; ++i) {
        // Clearing first makes a repeated load possible, which DefaultColumnsClick relies on.
        ListBox[i]->clear();
        QStringList names;
        SplitToStringList(names, m_def ? m_def->Columns.value(i) : QString());
        for (QString name : names) {
            // Old names are mapped before the lookup; otherwise a renamed field would be taken for
            // a missing one and dropped from the column.
            MapLegacyFieldName(name);
            name = name.trimmed();
            if (!LogField(name))
                continue;
            AddEntry(ListBox[i], name);
            // Runs backwards because removing an entry shifts those after it. What remains in
            // available is what no column holds.
            for (int k = available.size() - 1; k >= 0; --k)
                if (Same(available.at(k), name))
                    available.removeAt(k);
        }
    }
    // 3. What is left; a name the table does not have is reported once.
    AvailListBox->clear();
    for (const QString& name : available) {
        if (LogField(name)) {
            AddEntry(AvailListBox, name);
            continue;
        }
        MessageBoxDlg(QStringLiteral("Database Warning"),
                      QStringLiteral("The '") + name + QStringLiteral("' field has not been found.") +
                          QStringLiteral("\r\n\r\n") + QStringLiteral("You database may need repair.") +
                          QStringLiteral("\r\n") + QStringLiteral("Contact technical support for assistance.") +
                          QStringLiteral("\r\n"),
                      mtWarning, TMsgDlgButtons(mbOK));
    }
    // 4. Sizes.
    AutoSizeCheckBox->setChecked(m_def ? m_def->Autosize : true);
    for (int i = 0; i < 4; ++i)
        Col[i]->setText(QString::number(m_def ? m_def->GetColSize(i) : 25));
}

// Inserts a page at index At. A negative index or one past the end appends, so with three pages
// both -1 and 7 give index 3. The page keeps its name in TabName and, in Fixed, whether it may be
// removed.
void TCustWorkForm::AddPage(const QString& Name, int At)
{
    QString field;
    const int kind = m_def ? m_def->GetTabKind(Name, field) : TabKindPage;
    auto* page = new QWidget(PageControl);
    page->setProperty("TabName", Name);
    // Only tabs of the time or user memo kind can be removed. Without a definition the kind is
    // TabKindPage, so the page is fixed.
    page->setProperty("Fixed", kind != TabKindTimeOrUserMemo);
    // A tab that stands for a field shows the field's label; any other shows its own name.
    const QString caption = !field.isEmpty() && LogField(field) ? FieldLabel(field) : Name;
    if (At < 0 || At > PageControl->count())
        At = PageControl->count();
    PageControl->insertTab(At, page, caption);
}

void TCustWorkForm::LoadTabs()
{
    AvailMemoListBox->clear();
    PageControl->clear();
    QStringList names;
    if (FormDefs) {
        for (const auto& page : FormDefs->StandardPages)
            names << page.first;
        names << FormDefs->UserMemoFields;
    }
    // Time has no field behind it, so it is added by name and exempted from the field check below.
    // The test avoids a second entry when a list already has it.
    if (!names.contains(QStringLiteral("Time"), Qt::CaseInsensitive))
        names << QStringLiteral("Time");
    for (const QString& name : names) {
        const bool time = Same(name, QStringLiteral("Time"));
        if (!time && !LogField(name))
            continue;
        auto* item = new QListWidgetItem(time ? name : FieldLabel(name), AvailMemoListBox);
        item->setData(NameRole, time ? name : LogField(name)->FieldName());
    }
    const QStringList tabs = m_def ? m_def->Tabs : QStringList();
    for (const QString& tab : tabs) {
        AddPage(tab, -1);
        // A placed tab leaves the available list. Counting down keeps the remaining indexes valid
        // while items are deleted.
        for (int i = AvailMemoListBox->count() - 1; i >= 0; --i)
            if (Same(AvailMemoListBox->item(i)->data(NameRole).toString(), tab))
                delete AvailMemoListBox->takeItem(i);
    }
    // The last tab comes to the front, so Add Tab, which inserts behind the current one, appends
    // at first. With no tabs the index is -1.
    PageControl->setCurrentIndex(PageControl->count() - 1);
}

// --------------------------------------------------------------------- change detection

QStringList TCustWorkForm::ColumnFields(int Column) const
{
    QStringList names;
    for (int i = 0; i < ListBox[Column]->count(); ++i)
        names << ListBox[Column]->item(i)->data(NameRole).toString();
    return names;
}

QStringList TCustWorkForm::PageNames() const
{
    // Reads the names in the order shown, so a moved tab counts as a change.
    QStringList names;
    for (int i = 0; i < PageControl->count(); ++i)
        names << PageControl->widget(i)->property("TabName").toString();
    return names;
}

QString TCustWorkForm::ColumnText() const
{
    QString text;
    // The line break after each column makes its position count: a and b both in column 1 give
    // "a;b" on the first line, while b in column 2 puts it on the second.
    for (int i = 0; i < 4; ++i)
        text += ColumnFields(i).join(QLatin1Char(';')).toLower() + QLatin1Char('\n');
    return text;
}

bool TCustWorkForm::Changed() const
{
    // Without a definition there is nothing to compare with or save to.
    if (!m_def)
        return false;
    QString stored;
    for (int i = 0; i < 4; ++i)
        stored += NormalColumn(m_def->Columns.value(i)) + QLatin1Char('\n');
    if (ColumnText() != stored)
        return true;
    const QStringList pages = PageNames();
    // Unequal counts end the comparison here, so the loop below can index both lists with the same
    // i.
    if (pages.size() != m_def->Tabs.size())
        return true;
    for (int i = 0; i < pages.size(); ++i)
        if (!Same(pages.at(i), m_def->Tabs.at(i)))
            return true;
    if (AutoSizeCheckBox->isChecked() != m_def->Autosize)
        return true;
    // With autosize on, the width edits are disabled and play no part, so a width typed before
    // ticking the box is not counted as a change.
    if (!AutoSizeCheckBox->isChecked())
        for (int i = 0; i < 4; ++i)
            if (WidthOf(Col[i]) != m_def->GetColSize(i))
                return true;
    return false;
}

void TCustWorkForm::UpdateButtons()
{
    const bool autosize = AutoSizeCheckBox->isChecked();
    for (int i = 0; i < 4; ++i) {
        Col[i]->setEnabled(!autosize);
        Percent[i]->setEnabled(!autosize);
    }
    QListWidget* list = SelectedList();
    const bool column = list && list != AvailListBox;
    QListWidgetItem* entry = list ? list->currentItem() : nullptr;
    // Move and Remove need a second entry in the column, so they cannot empty it. A column loaded
    // with no fields simply has nothing to select.
    const bool several = column && list->count() > 1 && entry;
    // Fields listed in AlwaysActiveFields may move to another column but not leave the form.
    const bool mustStay = entry && FormDefs && FormDefs->AlwaysActiveFields.contains(entry->data(NameRole).toString(), Qt::CaseInsensitive);
    Addbutton->setEnabled(AvailListBox->currentItem() != nullptr);
    MoveButton->setEnabled(several);
    RemoveButton->setEnabled(several && !mustStay);
    // Both stay enabled at the ends of a list; the click handlers beep there.
    MoveUpButton->setEnabled(column && entry);
    MoveDownButton->setEnabled(column && entry);
    QWidget* page = PageControl->currentWidget();
    RemoveMemoBtn->setEnabled(page && !page->property("Fixed").toBool());
    // No selection is needed, because AddTabClick falls back to the first entry.
    AddBtn->setEnabled(AvailMemoListBox->count() > 0);
    ApplyButton->setEnabled(Changed());
}

// ------------------------------------------------------------------- column operations

QListWidget* TCustWorkForm::SelectedList() const
{
    // This is the list the user last selected in, remembered here because pressing a button moves
    // the focus away from it.
    return m_selected;
}

// Gives -1 for the available list and for null. The column operations test this first, so they
// never go on to use a null list.
int TCustWorkForm::ColumnOf(const QListWidget* List) const
{
    for (int i = 0; i < 4; ++i)
        if (ListBox[i] == List)
            return i;
    return -1;
}

// Makes List the one the buttons act on and clears the current entry in the other four, so at most
// one entry is current across the page.
void TCustWorkForm::SelectList(QListWidget* List)
{
    m_selected = List;
    for (QListWidget* other : {ListBox[0], ListBox[1], ListBox[2], ListBox[3], AvailListBox})
        if (other != List) {
            // Each cleared list would otherwise report a null item and run UpdateButtons while
            // some lists are still uncleared.
            const QSignalBlocker block(other);
            other->setCurrentItem(nullptr);
        }
}

void TCustWorkForm::AddFieldClick()
{
    QListWidgetItem* entry = AvailListBox->currentItem();
    if (!entry)
        return;
    // The column chosen last is offered again, so several fields can be added to it in a row. -1
    // leaves all four columns on offer.
    const int column = ChooseColumn(FieldLabel(entry->data(NameRole).toString()), m_lastColumn, -1, this);
    if (column < 0)
        return;
    m_lastColumn = column;
    // The name is copied before the item that holds it is deleted in the next step.
    const QString name = entry->data(NameRole).toString();
    delete AvailListBox->takeItem(AvailListBox->row(entry));
    AddEntry(ListBox[column], name);
    ListBox[column]->setCurrentRow(ListBox[column]->count() - 1);
    SelectList(ListBox[column]);
    UpdateButtons();
}

void TCustWorkForm::MoveFieldClick()
{
    QListWidget* list = SelectedList();
    const int from = ColumnOf(list);
    // The order of the tests matters: from is negative for a null list, which ends the test before
    // list is used.
    if (from < 0 || list->count() < 2 || !list->currentItem())
        return;
    const QString name = list->currentItem()->data(NameRole).toString();
    // The current column is not offered, so another is preselected: from column 1 it is Column 2,
    // from any other it is Column 1.
    const int to = ChooseColumn(FieldLabel(name), from == 0 ? 1 : 0, from, this);
    if (to < 0)
        return;
    delete list->takeItem(list->currentRow());
    AddEntry(ListBox[to], name);
    ListBox[to]->setCurrentRow(ListBox[to]->count() - 1);
    // Taking the entry out made its neighbour current and the old list selected, so the selection
    // is moved to the new column at the end.
    SelectList(ListBox[to]);
    UpdateButtons();
}

// Asks before fields that rules may require leave the form, and names them by label. Returns true
// without asking when none of them is required, and false for any answer but Yes. Nothing is
// removed here; callers act on the result.
bool TCustWorkForm::ConfirmRemoval(const QStringList& Names)
{
    TRules* rules = LogRules();
    QStringList labels;
    for (const QString& name : Names)
        if (rules && rules->IsRequiredField(name))
            labels << FieldLabel(name);
    if (labels.isEmpty())
        return true;
    return MessageBoxDlg(QStringLiteral("Removing Required Field(s)"),
                         QStringLiteral("Changing this form will remove field(s) that can be required.") +
                             QStringLiteral("\r\n\r\n") +
                             QStringLiteral("The following field(s) will no longer be required:") +
                             QStringLiteral("\r\n") + labels.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") +
                             QStringLiteral("Would you like to continue?"),
                         mtConfirmation, TMsgDlgButtons(mbYes | mbNo))
        == mrYes;
}

void TCustWorkForm::RemoveFieldClick()
{
    QListWidget* list = SelectedList();
    if (ColumnOf(list) < 0 || list->count() < 2 || !list->currentItem())
        return;
    const QString name = list->currentItem()->data(NameRole).toString();
    // The button is already disabled for such a field; this keeps the rule for a direct call as
    // well.
    if (FormDefs && FormDefs->AlwaysActiveFields.contains(name, Qt::CaseInsensitive))
        return;
    QStringList names{name};
    const QString companion = FormDefs ? FormDefs->AliasOf(name) : QString();
    // The companion leaves the form together with its field, so its rules are checked too.
    if (!companion.isEmpty())
        names << companion;
    if (!ConfirmRemoval(names))
        return;
    delete list->takeItem(list->currentRow());
    QListWidgetItem* entry = MakeEntry(name);
    AvailListBox->addItem(entry);
    // Selected by pointer, since the sorted list decides the row.
    AvailListBox->setCurrentItem(entry);
    SelectList(AvailListBox);
    UpdateButtons();
}

// Shows the default columns without storing them, so the user can still cancel. Autosize and the
// widths are left as they are on screen.
void TCustWorkForm::DefaultColumnsClick()
{
    QStringList names;
    for (int i = 0; i < 4; ++i)
        for (const QString& name : ColumnFields(i)) {
            // Standard fields are left out of the question; the others are checked together with
            // their companions.
            if (FormDefs && FormDefs->StandardFields.contains(name, Qt::CaseInsensitive))
                continue;
            names << name;
            const QString companion = FormDefs ? FormDefs->AliasOf(name) : QString();
            if (!companion.isEmpty())
                names << companion;
        }
    if (!ConfirmRemoval(names) || !m_def)
        return;
    const QStringList stored = m_def->Columns;
    // LoadColumns reads from the definition, so the defaults are put there for the duration of the
    // call.
    m_def->Columns = m_def->DefaultColumnText;
    while (m_def->Columns.size() < 4)
        m_def->Columns << QString();
    // Saved because LoadColumns overwrites the check box and the width edits with the stored
    // values.
    const bool autosize = AutoSizeCheckBox->isChecked();
    QStringList widths;
    for (QLineEdit* e : Col)
        widths << e->text();
    LoadColumns();
    // The stored columns come back before UpdateButtons runs. Otherwise Changed would compare the
    // defaults with themselves and leave Apply disabled.
    m_def->Columns = stored;
    AutoSizeCheckBox->setChecked(autosize);
    for (int i = 0; i < 4; ++i)
        Col[i]->setText(widths.at(i));
    UpdateButtons();
}

void TCustWorkForm::MoveUpClick()
{
    QListWidget* list = SelectedList();
    if (ColumnOf(list) < 0 || !list->currentItem())
        return;
    const int row = list->currentRow();
    if (row <= 0) {
        QApplication::beep();
        return;
    }
    // takeItem hands over the item and insertItem gives it back to the list, so it is neither
    // copied nor deleted.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(row - 1, item);
    // Taking the item out made another entry current, so it is selected again and can be moved up
    // step by step.
    list->setCurrentItem(item);
    UpdateButtons();
}

void TCustWorkForm::MoveDownClick()
{
    QListWidget* list = SelectedList();
    if (ColumnOf(list) < 0 || !list->currentItem())
        return;
    const int row = list->currentRow();
    if (row >= list->count() - 1) {
        QApplication::beep();
        return;
    }
    QListWidgetItem* item = list->takeItem(row);
    // After the take, the next entry has slid into row, so row + 1 lies behind it. Moving B down
    // in A, B, C leaves A, C, and inserting at 2 gives A, C, B.
    list->insertItem(row + 1, item);
    list->setCurrentItem(item);
    UpdateButtons();
}

void TCustWorkForm::ShowPreview(QListWidgetItem* Entry)
{
    // Everything is hidden first, so no control of the previous field's sample remains.
    for (QWidget* w : {static_cast<QWidget*>(EditLabel1), static_cast<QWidget*>(EditBox1),
                       static_cast<QWidget*>(DateButton), static_cast<QWidget*>(EditLabel2),
                       static_cast<QWidget*>(EditBox2), static_cast<QWidget*>(CheckBox)})
        w->hide();
    if (!Entry)
        return;
    const QString name = Entry->data(NameRole).toString();
    TField* field = LogField(name);
    if (!field)
        return;
    // A flag carries its label on the check box itself and needs no edit, so it is done here.
    if (IsFlagField(field)) {
        CheckBox->setText(field->DisplayLabel());
        CheckBox->setChecked(false);
        CheckBox->show();
        return;
    }
    const QString companion = FormDefs ? FormDefs->AliasOf(name) : QString();
    TField* other = companion.isEmpty() ? nullptr : LogField(companion);
    EditLabel1->setText(field->DisplayLabel());
    EditLabel1->show();
    // A field with a companion gets a narrow edit to leave room for the second one.
    EditBox1->setFixedWidth(other ? 55 : 130);
    EditBox1->show();
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        // A number alone shows 1234.56 in one wide edit; with a companion it shows 34.5 beside the
        // companion's 12.5.
        EditBox1->setText(other ? QStringLiteral("34.5") : QStringLiteral("1234.56"));
        if (other) {
            EditLabel2->setText(other->DisplayLabel());
            EditBox2->setText(QStringLiteral("12.5"));
            EditBox2->setFixedWidth(55);
            EditLabel2->show();
            EditBox2->show();
        }
        break;
    case ftDate:
    case ftDateTime:
        EditBox1->setText(QStringLiteral("10/1/1998"));
        DateButton->show();
        break;
    default:
        EditBox1->setText(QStringLiteral("Abc 123"));
    }
}

// ---------------------------------------------------------------------- tab operations

void TCustWorkForm::AddTabClick()
{
    QListWidgetItem* entry = AvailMemoListBox->currentItem();
    if (!entry && AvailMemoListBox->count() > 0)
        entry = AvailMemoListBox->item(0);
    if (!entry)
        return;
    const QString name = entry->data(NameRole).toString();
    // The new tab goes behind the current one. With no tabs currentIndex is -1, which gives index
    // 0.
    const int at = PageControl->currentIndex() + 1;
    AddPage(name, at);
    // A tab the user has just added can be taken off again, whatever AddPage made of its kind.
    PageControl->widget(at)->setProperty("Fixed", false);
    PageControl->setCurrentIndex(at);
    // Deleted last, after the name has been read from it.
    delete AvailMemoListBox->takeItem(AvailMemoListBox->row(entry));
    UpdateButtons();
}

void TCustWorkForm::RemoveTabClick()
{
    QWidget* page = PageControl->currentWidget();
    if (!page || page->property("Fixed").toBool())
        return;
    const QString name = page->property("TabName").toString();
    if (!ConfirmRemoval({name}))
        return;
    const int index = PageControl->currentIndex();
    // Read before the removal, since afterwards the index belongs to another tab or to none.
    const QString caption = PageControl->tabText(index);
    PageControl->removeTab(index);
    // removeTab only takes the page out of the control and does not delete it.
    delete page;
    bool listed = false;
    for (int i = 0; i < AvailMemoListBox->count(); ++i)
        listed = listed || Same(AvailMemoListBox->item(i)->data(NameRole).toString(), name);
    // Checked so that the name does not appear twice in the available list.
    if (!listed) {
        auto* item = new QListWidgetItem(caption, AvailMemoListBox);
        item->setData(NameRole, name);
    }
    UpdateButtons();
}

void TCustWorkForm::MoveTabClick(int Step)
{
    const int from = PageControl->currentIndex();
    const int to = from + Step;
    if (from < 0 || to < 0 || to >= PageControl->count()) {
        QApplication::beep();
        return;
    }
    // QTabWidget follows its tab bar and moves the page as well, so PageNames sees the new order.
    PageControl->tabBar()->moveTab(from, to);
    PageControl->setCurrentIndex(to);
    UpdateButtons();
}

// Works like DefaultColumnsClick: the standard tabs are shown, but the definition keeps its stored
// tabs until the changes are applied.
void TCustWorkForm::DefaultTabsClick()
{
    QStringList names;
    for (int i = 0; i < PageControl->count(); ++i)
        if (!PageControl->widget(i)->property("Fixed").toBool())
            names << PageControl->widget(i)->property("TabName").toString();
    if (!ConfirmRemoval(names))
        return;
    const QStringList stored = m_def ? m_def->Tabs : QStringList();
    if (m_def) {
        m_def->Tabs.clear();
        if (FormDefs)
            for (const auto& page : FormDefs->StandardPages)
                m_def->Tabs << page.first;
    }
    LoadTabs();
    // Put back before UpdateButtons, so that Changed compares the standard tabs with the stored
    // ones.
    if (m_def)
        m_def->Tabs = stored;
    UpdateButtons();
}

// ---------------------------------------------------------------------------- applying

void TCustWorkForm::ApplyChanges()
{
    if (!m_def)
        return;
    // 1.-2. Placed fields, autosize and widths (25 for an edit without a number).
    QStringList placed;
    for (int i = 0; i < 4; ++i)
        for (const QString& name : ColumnFields(i))
            placed << name.toLower();
    m_def->Autosize = AutoSizeCheckBox->isChecked();
    for (int i = 0; i < 4; ++i) {
        m_def->SetColSize(i, WidthOf(Col[i]));
        // Shows the width that is really stored, so a text such as "abc" turns into 25.
        Col[i]->setText(QString::number(WidthOf(Col[i])));
    }
    // 3. Columns and tabs.
    for (int i = 0; i < 4; ++i)
        m_def->Columns[i] = ColumnFields(i).join(QLatin1Char(';')).toLower();
    m_def->Tabs = PageNames();
    // Rebuilt from the new tab list, so that each kind stands at the same index as its tab.
    m_def->TabKinds.clear();
    for (const QString& tab : m_def->Tabs) {
        QString field;
        m_def->TabKinds << m_def->GetTabKind(tab, field);
    }
    // 4. Saved and read back.
    if (SystemIniMemo) {
        m_def->SaveDefinition(SystemIniMemo);
        m_def->LoadDefinition(SystemIniMemo);
    }
    // 5. The main table hides what the form no longer places.
    if (TTable* table = LogTable())
        HideUnusedFields(table, LogRules());
    // 6. Every desktop reloads the layout and the rules.
    if (TZorvRevisions* revisions = ZorvRevisions(); revisions && FormDefs) {
        revisions->SetAlwaysReload(FormDefs->LayoutRevisionKey, true);
        revisions->SetAlwaysReload(FormDefs->RulesRevisionKey, true);
        revisions->NewRevision(FormDefs->RulesRevisionKey, false);
    }
    // 7. The open windows rebuild their forms.
    m_applied = true;
    if (TTable* table = LogTable())
        BroadcastTableChange(table, rcRulesChanged);
    UpdateButtons();
}

// ----------------------------------------------------------------------------- closing

void TCustWorkForm::reject()
{
    // Escape and the title bar's close come here (Cancel closes without questions): with
    // changes not applied the dialog asks; Cancel keeps it open.
    if (!m_cancelled && Changed()) {
        const int answer = MessageBoxDlg(QStringLiteral("Confirm Save Changes"),
                                         QStringLiteral("Do you want to save the changes to the Work Request form?"),
                                         mtConfirmation, TMsgDlgButtons(mbYes | mbNo | mbCancel));
        // Any other answer keeps the dialog open with the edits intact. No closes it without
        // touching the definition.
        if (answer != mrYes && answer != mrNo)
            return;
        if (answer == mrYes)
            ApplyChanges();
    }
    QDialog::reject();
}

void TCustWorkForm::hideEvent(QHideEvent* event)
{
    // The rules window is told only when the dialog goes away, and only if changes were applied
    // while it was open. RulesForm may give null.
    if (m_applied)
        if (TRulesForm* rules = RulesForm())
            SendRefresh(rules, rcRulesChanged);
    QDialog::hideEvent(event);
}

void ShowCustWorkForm()
{
    TCustWorkForm dialog;
    // Edits the default form definition. The dialog is local and ends with this call, so the
    // applied layout lives on in the definition, not in the window.
    dialog.LoadLayout(FormDefs ? FormDefs->DefaultFormDef() : nullptr);
    TDialogSeam::ExecModal(dialog);
}
