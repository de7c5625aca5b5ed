/*
 * Runs a modal dialog that edits one filter condition on a private copy and hands that copy back
 * when OK is pressed. EditItem is the entry point: it picks the choices for the field, builds the
 * list of anchors, copies the condition, fills the controls through ShowItem and runs the dialog.
 * Clicks then pass through EnableControls and EnableFields, which work out what is enabled from
 * the radio buttons, the field's class and the ShowChanged and Editable flags. OK goes through
 * StoreItem, which checks the entries before writing them to the copy. Callbacks, title suffix and
 * flags must be set before EditItem, because it reads them while setting up.
 */
#include "controls/filter/filterdefform.h"

#include "controls/combos/listboxoptions.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/zorvinccombo.h"
#include "controls/data/veskdblist.h"
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/dlgbuttons.h"
#include "data/datasetroutines.h"
#include "data/filter/filteritem.h"
#include "data/filter/zorvvariable.h"
#include "data/messagebox.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Falls back to the raw field name when there is no data set or it lacks the field, so captions
// and anchor entries still name the condition.
QString FieldLabelOf(TDataSet* DataSet, const QString& FieldName)
{
    TField* field = DataSet ? DataSet->FindField(FieldName) : nullptr;
    return field ? field->DisplayLabel() : FieldName;
}

} // namespace

TFilterDefForm::TFilterDefForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FilterDefForm"));
    setWindowTitle(QStringLiteral("Filter"));
    BuildLayout();
}

TFilterDefForm::~TFilterDefForm() = default;

// Creates the controls of both modes once. LayoutForMode later shows or hides them, so what was
// typed in the hidden mode's controls survives a switch.
void TFilterDefForm::BuildLayout()
{
    auto* main = new QVBoxLayout(this);
    // Ties the dialog's size to the layout's size hint, so the window shrinks or grows when
    // LayoutForMode hides or shows a box.
    main->setSizeConstraint(QLayout::SetFixedSize);

    ChangedPanel = new QFrame(this);
    ChangedPanel->setObjectName(QStringLiteral("ChangedPanel"));
    ChangedPanel->setFrameShape(QFrame::StyledPanel);
    auto* changed = new QHBoxLayout(ChangedPanel);
    MatchChangedBtn = new QRadioButton(QStringLiteral("Match Condition and Changed "), ChangedPanel);
    MatchConditionBtn = new QRadioButton(QStringLiteral("Match Condition"), ChangedPanel);
    MatchAnyBtn = new QRadioButton(QStringLiteral("Match Changed"), ChangedPanel);
    MatchChangedBtn->setObjectName(QStringLiteral("MatchChangedBtn"));
    MatchConditionBtn->setObjectName(QStringLiteral("MatchConditionBtn"));
    MatchAnyBtn->setObjectName(QStringLiteral("MatchAnyBtn"));
    MatchChangedBtn->setChecked(true);
    changed->addWidget(MatchChangedBtn);
    changed->addWidget(MatchConditionBtn);
    changed->addWidget(MatchAnyBtn);
    auto* changedGroup = new QButtonGroup(this);
    // The handlers hang on clicked, which Qt emits for user clicks but not for setChecked. Code
    // that checks one of these buttons must therefore call EnableControls or EnableFields itself.
    for (QRadioButton* b : {MatchChangedBtn, MatchConditionBtn, MatchAnyBtn}) {
        changedGroup->addButton(b);
        connect(b, &QRadioButton::clicked, this, [this] { EnableControls(); });
    }
    main->addWidget(ChangedPanel);

    m_simpleBox = new QWidget(this);
    auto* simple = new QHBoxLayout(m_simpleBox);
    simple->setContentsMargins(0, 0, 0, 0);
    ValLabel = new QLabel(QStringLiteral("Filter Value:"), m_simpleBox);
    ValueBox = new TVeskLookupList(m_simpleBox);
    ValueBox->setObjectName(QStringLiteral("ValueBox"));
    ValueBox->SetOptions(LookupOption(tloUseHistory) | LookupOption(tloAddBlank));
    ValueBox->setMinimumWidth(260);
    ValLabel->setBuddy(ValueBox);
    simple->addWidget(ValLabel);
    simple->addWidget(ValueBox, 1);
    main->addWidget(m_simpleBox);

    m_advancedBox = new QWidget(this);
    auto* adv = new QGridLayout(m_advancedBox);
    adv->setContentsMargins(0, 0, 0, 0);
    UseListButton = new QRadioButton(QStringLiteral(" Use &List:"), m_advancedBox);
    UseListButton->setObjectName(QStringLiteral("UseListButton"));
    ValueList = new TVeskDBList(m_advancedBox);
    ValueList->setObjectName(QStringLiteral("ValueList"));
    ValueList->setMinimumSize(300, 110);
    RangeButton = new QRadioButton(QStringLiteral(" Use &Range:"), m_advancedBox);
    RangeButton->setObjectName(QStringLiteral("RangeButton"));
    StartLabel = new QLabel(QStringLiteral("&Start Value:"), m_advancedBox);
    StartEdit = new TVeskLookupList(m_advancedBox);
    StartEdit->setObjectName(QStringLiteral("StartEdit"));
    StartExclude = new QCheckBox(QStringLiteral(" Exclude Star&t Value"), m_advancedBox);
    StartExclude->setObjectName(QStringLiteral("StartExclude"));
    EndLabel = new QLabel(QStringLiteral("&End Value:"), m_advancedBox);
    EndEdit = new TVeskLookupList(m_advancedBox);
    EndEdit->setObjectName(QStringLiteral("EndEdit"));
    EndExclude = new QCheckBox(QStringLiteral(" Exclude En&d Value"), m_advancedBox);
    EndExclude->setObjectName(QStringLiteral("EndExclude"));
    StartLabel->setBuddy(StartEdit);
    EndLabel->setBuddy(EndEdit);
    // The bounds start as plain edits without a drop-down button; EditItem turns the button on
    // when the field has choices to offer.
    for (TVeskLookupList* edit : {StartEdit, EndEdit}) {
        edit->SetOptions(LookupOption(tloAddBlank));
        edit->SetShowComboButton(scNever);
        edit->setMinimumWidth(160);
        edit->installEventFilter(this);
    }
    // Three objects are watched because the events arrive separately: focus at the list or its
    // floating editor, resizing at the viewport.
    ValueList->installEventFilter(this);
    ValueList->viewport()->installEventFilter(this);
    ValueList->Editor()->installEventFilter(this);
    DateButton = new QToolButton(m_advancedBox);
    DateButton->setObjectName(QStringLiteral("DateButton"));
    DateButton->setText(QStringLiteral("..."));
    // Without a focus policy, a click on the button leaves the focus in the edit. The button then
    // isn't hidden by a FocusOut, and the click handler can still tell from hasFocus which bound
    // the calendar is for.
    DateButton->setFocusPolicy(Qt::NoFocus);
    DateButton->hide();
    connect(DateButton, &QToolButton::clicked, this, [this] {
        QWidget* edit = EndEdit->hasFocus() ? static_cast<QWidget*>(EndEdit) : static_cast<QWidget*>(StartEdit);
        ShowCalendarFor(edit);
    });
    adv->addWidget(UseListButton, 0, 0, 1, 4);
    adv->addWidget(ValueList, 1, 0, 1, 4);
    adv->addWidget(RangeButton, 2, 0, 1, 4);
    adv->addWidget(StartLabel, 3, 0);
    adv->addWidget(StartEdit, 3, 1);
    // Keeps column 2 free for DateButton, which is not in the layout: eventFilter places it by
    // hand, 20 pixels wide, just right of the focused edit.
    adv->setColumnMinimumWidth(2, 22);
    adv->addWidget(StartExclude, 3, 3);
    adv->addWidget(EndLabel, 4, 0);
    adv->addWidget(EndEdit, 4, 1);
    adv->addWidget(EndExclude, 4, 3);
    adv->setColumnStretch(1, 1);
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->addButton(UseListButton);
    kindGroup->addButton(RangeButton);
    connect(UseListButton, &QRadioButton::clicked, this, [this] { EnableFields(); });
    connect(RangeButton, &QRadioButton::clicked, this, [this] { EnableFields(); });
    main->addWidget(m_advancedBox);

    AndOrPanel = new QFrame(this);
    AndOrPanel->setObjectName(QStringLiteral("AndOrPanel"));
    AndOrPanel->setFrameShape(QFrame::StyledPanel);
    auto* andOr = new QGridLayout(AndOrPanel);
    ANDButton = new QRadioButton(QStringLiteral(" &AND with:"), AndOrPanel);
    ANDButton->setObjectName(QStringLiteral("ANDButton"));
    ORButton = new QRadioButton(QStringLiteral(" &OR with:"), AndOrPanel);
    ORButton->setObjectName(QStringLiteral("ORButton"));
    ANDButton->setChecked(true);
    auto* andOrGroup = new QButtonGroup(this);
    andOrGroup->addButton(ANDButton);
    andOrGroup->addButton(ORButton);
    FilterBox = new TZorvIncCombo(AndOrPanel);
    FilterBox->setObjectName(QStringLiteral("FilterBox"));
    FilterBox->DropDownOptions()->SetMaxRows(10);
    // Choosing or clearing an anchor changes whether AND and OR mean anything, so the enabled
    // states are worked out again.
    FilterBox->OnChange = [this](TCustomIncCombo*) { EnableControls(); };
    andOr->addWidget(ANDButton, 0, 0);
    andOr->addWidget(ORButton, 1, 0);
    andOr->addWidget(FilterBox, 0, 1, 2, 1, Qt::AlignVCenter);
    andOr->setColumnStretch(1, 1);
    main->addWidget(AndOrPanel);

    auto* matchRow = new QHBoxLayout;
    MatchCaseBox = new QCheckBox(QStringLiteral(" Match &Case"), this);
    MatchCaseBox->setObjectName(QStringLiteral("MatchCaseBox"));
    WholeWordBox = new QCheckBox(QStringLiteral(" Match Co&mplete String"), this);
    WholeWordBox->setObjectName(QStringLiteral("WholeWordBox"));
    MatchNotEqualBox = new QCheckBox(QStringLiteral(" Match &Not Equal To"), this);
    MatchNotEqualBox->setObjectName(QStringLiteral("MatchNotEqualBox"));
    matchRow->addWidget(MatchCaseBox);
    matchRow->addWidget(WholeWordBox);
    matchRow->addWidget(MatchNotEqualBox);
    matchRow->addStretch(1);
    main->addLayout(matchRow);

    auto* buttons = new QHBoxLayout;
    SimpleButton = new QPushButton(QStringLiteral("<< Simple"), this);
    SimpleButton->setObjectName(QStringLiteral("SimpleButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise; turning this off keeps
    // Enter from switching the mode instead of confirming.
    SimpleButton->setAutoDefault(false);
    buttons->addWidget(SimpleButton);
    buttons->addStretch(1);
    const TDlgButtons dlgButtons = AddDlgButtons(this, buttons, QStringLiteral("Help"), dbDefaultOK | dbNoAutoDefault);
    OKButton = dlgButtons.OK;
    CancelButton = dlgButtons.Cancel;
    HelpButton = dlgButtons.Help;
    // Tab goes OK, Cancel, << Simple, Help.
    setTabOrder(CancelButton, SimpleButton);
    setTabOrder(SimpleButton, HelpButton);
    main->addLayout(buttons);
    // OK is not wired to accept directly: OKClick closes the dialog only after StoreItem has
    // accepted the entries.
    connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(SimpleButton, &QPushButton::clicked, this, [this] { ToggleSimple(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

int TFilterDefForm::HelpContext() const
{
    if (!ShowChanged)
        return 62;
    return SimpleMode ? 809 : 799;
}

bool TFilterDefForm::AndChecked() const
{
    return ANDButton->isChecked();
}

// Entry 0 is the blank one and -1 means no selection; both give null, which InsertFilterItem takes
// as "put it at the front, at level 1".
TFilterItem* TFilterDefForm::SelectedAnchor() const
{
    const int index = FilterBox->ItemIndex();
    return index > 0 ? m_anchors.value(index) : nullptr;
}

// The dialog can be run again for another condition, so each call resets what the previous one
// left behind. The returned copy belongs to m_work and dies at the next call or with the dialog;
// the caller must copy it before then. Items must outlive the use of SelectedAnchor, since the
// anchors are plain pointers into it.
TFilterItem* TFilterDefForm::EditItem(const TFilterItemList& Items, TField* Field, bool Simple, int AnchorIndex,
                                      TFilterItem*& Item)
{
    // 1. Mode, editors and the field's kind and class.
    setResult(0);
    SimpleMode = Simple;
    // Drops the tables bound by an earlier call before the choices for this field are decided.
    StartEdit->SetTableCache(nullptr);
    EndEdit->SetTableCache(nullptr);
    ValueList->Editor()->OnLoadChoices = LookupListLoaded;
    ValueBox->OnLoadChoices = LookupListLoaded;
    m_field = Field;
    // A null field counts as ftUnknown, which FilterValueClass maps to fvText, so values are then
    // accepted without a format check.
    m_kind = Field ? EffectiveFieldType(Field) : ftUnknown;
    m_class = FilterValueClass(m_kind);
    // Clears both flags first, since they may be left from the previous field; each is set again
    // below where it applies.
    TVesklookupOptions editorOptions = ValueList->LookupOptions() & ~LookupOption(tloYesNo) &
                                       ~LookupOption(tloManualList);
    if (m_kind == ftSmallint)
        editorOptions |= LookupOption(tloYesNo);
    ValueList->SetLookupOptions(editorOptions);

    // 2. Choices: the field's lookup table, else the fixed ones of flags and dates.
    TZorvTableCache* cache = nullptr;
    // The finder is optional. Without it, or without a field, cache stays null and the fixed or
    // free-text branch is taken.
    if (FindTableCache && Field)
        cache = FindTableCache(RegistryTableName(Field->DataSet()), Field->FieldName());
    QStringList fixed;
    if (cache) {
        ValueList->SetTableCache(cache);
        for (TVeskLookupList* edit : {StartEdit, EndEdit}) {
            edit->SetTableCache(cache);
            edit->SetShowComboButton(scAlways);
            if (LookupListLoaded)
                LookupListLoaded(edit);
        }
    } else {
        ValueList->SetTableCache(nullptr);
        // Fixed choices exist for small integers, which this dialog treats as yes/no flags, and
        // for dates, which can be given as a named variable instead of a literal date.
        if (m_kind == ftSmallint)
            fixed = QStringList{QStringLiteral("Yes"), QStringLiteral("No")};
        else if (m_kind == ftDate || m_kind == ftDateTime)
            fixed = DateVariableNames();
        if (!fixed.isEmpty()) {
            ValueList->SetLookupOptions(ValueList->LookupOptions() | LookupOption(tloManualList));
            ValueList->Editor()->SetItems(fixed);
            for (TVeskLookupList* edit : {StartEdit, EndEdit}) {
                edit->SetOptions(LookupOption(tloAddBlank) | LookupOption(tloManualList));
                edit->SetItems(fixed);
                edit->SetShowComboButton(scAlways);
                if (LookupListLoaded)
                    LookupListLoaded(edit);
            }
        } else {
            // Free text: the list's editor still floats over the cell to take what is typed.
            ValueList->SetLookupOptions(ValueList->LookupOptions() | LookupOption(tloManualList));
            for (TVeskLookupList* edit : {StartEdit, EndEdit}) {
                edit->SetOptions(LookupOption(tloAddBlank));
                edit->SetShowComboButton(scNever);
            }
        }
    }

    // 3. The simple box takes the editor's options and choices.
    ValueList->Editor()->SetTextQuiet(QString());
    // Has to follow steps 1 and 2, because it copies the list options they have just settled,
    // including the yes/no and manual-list flags.
    ValueBox->SetOptions(ValueList->LookupOptions() | LookupOption(tloUseHistory) | LookupOption(tloAddBlank));
    ValueBox->SetTableCache(cache);
    if (!cache && !fixed.isEmpty())
        ValueBox->SetItems(fixed);
    LayoutForMode();
    // ShowItem fills this box only in simple mode and not for a range, so text from an earlier
    // call must be cleared here.
    ValueBox->SetTextQuiet(QString());

    // 4. The anchors: every other condition outside the edited one's subtree.
    TDataSet* dataSet = Field ? Field->DataSet() : nullptr;
    // Starts with null to match the blank first entry, so that an index in FilterBox is also an
    // index in m_anchors. The two lists must be filled in step.
    m_anchors = {nullptr};
    QStringList entries{QString()};
    for (TFilterItem* other : Items) {
        // The edited item can't be its own anchor, nor can anything below it: InsertFilterItem
        // takes the whole subtree out before it looks for the anchor, so an anchor inside it would
        // not be found.
        if (other == Item || (Item && IsSubItemOf(Items, other, Item)))
            continue;
        m_anchors << other;
        entries << FieldLabelOf(dataSet, other->FieldName) + QLatin1Char(' ') + DescribeFilterItem(*other, false);
    }
    FilterBox->SetItems(entries);
    int anchorEntry = 0;
    bool andWith = true;
    if (Item) {
        const int at = int(Items.indexOf(Item));
        // Finds the present anchor by walking back to the nearest item that is not deeper. The
        // same level means OR, a lower level means AND. With levels A1, B2, C2, editing C gives
        // "OR with B", while editing B gives "AND with A". The first item of the list finds none
        // and keeps the blank entry.
        for (int i = at - 1; i >= 0; --i) {
            const int entry = int(m_anchors.indexOf(Items[i]));
            if (entry > 0 && Items[i]->Level <= Item->Level) {
                anchorEntry = entry;
                andWith = Items[i]->Level != Item->Level;
                break;
            }
        }
    } else {
        // 5. A new condition on the field.
        Item = new TFilterItem;
        Item->FieldName = Field ? Field->FieldName() : QString();
        Item->Kind = fkSingleValue;
        Item->Changed = ShowChanged ? 1 : 0;
        // value() gives null for an index outside the list, so an empty list or a bad AnchorIndex
        // ends at entry 0, the blank anchor.
        TFilterItem* anchor = AnchorIndex < 0 ? Items.value(Items.size() - 1) : Items.value(AnchorIndex);
        anchorEntry = std::max(0, int(m_anchors.indexOf(anchor)));
    }
    FilterBox->SetItemIndex(-1);
    FilterBox->SetItemIndex(anchorEntry);
    // In an exclusive group, unchecking the checked button has no effect; it is the
    // setChecked(true) of the pair that moves the mark. Both calls are needed as either button may
    // be the one to set.
    ANDButton->setChecked(andWith);
    ORButton->setChecked(!andWith);

    // 6. Changed mode, working copy, caption.
    MatchChangedBtn->setChecked(Item->Changed == 1);
    MatchConditionBtn->setChecked(Item->Changed == 0);
    MatchAnyBtn->setChecked(Item->Changed == 2);
    // Edits go to a copy, so Cancel leaves the caller's item as it was. Making the new copy also
    // destroys the one returned by the previous call.
    m_work = std::make_unique<TFilterItem>();
    m_work->Assign(*Item);
    m_work->FieldName = Item->FieldName;
    setWindowTitle(FieldLabelOf(dataSet, Item->FieldName) + QStringLiteral(" - ") + TitleSuffix);

    // 7. Show the copy and run.
    ShowItem();
    // On Cancel the result is null, but a new condition made in step 5 is still in Item, and the
    // caller has to free it.
    if (TDialogSeam::ExecModal(*this) != QDialog::Accepted)
        return nullptr;
    return m_work.get();
}

// Loads the controls from the working copy. The fields of the kind not in use are blanked, so a
// range shows an empty list and a list shows empty bounds.
void TFilterDefForm::ShowItem()
{
    const TFilterItem& w = *m_work;
    ValueList->SetRowCount(1);
    ValueList->ClearCells();
    if (w.Kind == fkRange) {
        RangeButton->setChecked(true);
        StartEdit->SetTextQuiet(w.Values.value(0));
        EndEdit->SetTextQuiet(w.Values.value(1));
        ValueList->SetRowCount(1);
    } else {
        UseListButton->setChecked(true);
        StartEdit->SetTextQuiet(QString());
        EndEdit->SetTextQuiet(QString());
        // One row more than there are values leaves a blank row to type the next one in: three
        // values give four rows. StoreItem skips blank cells, so the spare row is not stored.
        ValueList->SetRowCount(int(w.Values.size()) + 1);
        for (int i = 0; i < w.Values.size(); ++i)
            ValueList->SetCells(0, i, w.Values[i]);
        if (SimpleMode)
            ValueBox->SetTextQuiet(w.Values.value(0));
    }
    StartExclude->setChecked(w.ExcludeStart);
    EndExclude->setChecked(w.ExcludeEnd);
    MatchCaseBox->setChecked(w.MatchCase);
    WholeWordBox->setChecked(w.MatchWhole);
    MatchNotEqualBox->setChecked(w.MatchNot);
    // Must come after the radio buttons are set, since it reads them and may switch from range to
    // list, and before the focus is set, since a disabled widget can't take the focus.
    EnableControls();
    if (SimpleMode)
        ValueBox->setFocus();
    else if (w.Kind == fkRange)
        (RangeButton->isEnabled() ? static_cast<QWidget*>(RangeButton) : static_cast<QWidget*>(ANDButton))->setFocus();
    else
        ValueList->setFocus();
}

// "Match Changed" asks only whether the field changed, so there is no value to enter. The button
// counts only with ShowChanged, because its panel is hidden otherwise.
bool TFilterDefForm::ValueEntryAllowed() const
{
    return Editable && !(ShowChanged && MatchAnyBtn->isChecked());
}

// Recomputes the enabled states from scratch, so it can be called after any change without regard
// to what was enabled before. It relies on m_field and m_class, which EditItem sets.
void TFilterDefForm::EnableControls()
{
    const bool entry = ValueEntryAllowed();
    const bool memo = m_field && IsMemoField(*m_field);
    const bool flag = m_field && IsFlagField(m_field);
    RangeButton->setEnabled(entry && !memo && !flag && !MatchAnyBtn->isChecked());
    // A range can't stay selected for a field or mode that doesn't allow it. This falls back to
    // the list before EnableFields runs, as that method reads the range button.
    if (!RangeButton->isEnabled() && RangeButton->isChecked())
        UseListButton->setChecked(true);
    UseListButton->setEnabled(entry);
    ValueBox->setEnabled(entry);
    EnableFields();
    FilterBox->setEnabled(FilterBox->Items().size() > 1 && Editable);
    // AND and OR describe the relation to an anchor, so with the blank entry 0 neither can be
    // chosen.
    const bool anchored = FilterBox->ItemIndex() > 0;
    ANDButton->setEnabled(anchored && Editable);
    ORButton->setEnabled(anchored && Editable);
    const bool textual = m_class == fvText || m_class == fvMemo;
    // Case matters only for text and memo values, and memos lose the option when the database
    // can't do it. Matching the complete string is narrower still: plain text only.
    MatchCaseBox->setEnabled(entry && textual && !(m_class == fvMemo && MemoCaseUnsupported));
    WholeWordBox->setEnabled(entry && m_class == fvText);
    MatchNotEqualBox->setEnabled(entry);
    OKButton->setEnabled(Editable);
    ChangedPanel->setEnabled(Editable);
    // Disabling the value controls may take the focus away from the one in use, so it goes to
    // Cancel. The visibility test skips this while EditItem is still preparing the dialog.
    if (!entry && isVisible())
        CancelButton->setFocus();
}

// Enables either the bounds or the list, following the range button. It is the lighter update for
// a change of kind alone; EnableControls calls it too.
void TFilterDefForm::EnableFields()
{
    const bool range = RangeButton->isChecked() && RangeButton->isEnabled() && Editable;
    for (QWidget* w : std::initializer_list<QWidget*>{StartLabel, StartEdit, StartExclude, EndLabel, EndEdit, EndExclude})
        w->setEnabled(range);
    const bool listEditable = ValueEntryAllowed() && !RangeButton->isChecked() &&
                              !(ShowChanged && MatchAnyBtn->isChecked());
    ValueList->setEnabled(listEditable);
}

void TFilterDefForm::LayoutForMode()
{
    ChangedPanel->setVisible(ShowChanged);
    m_simpleBox->setVisible(SimpleMode);
    m_advancedBox->setVisible(!SimpleMode);
    AndOrPanel->setVisible(!SimpleMode);
    MatchCaseBox->setVisible(!SimpleMode);
    WholeWordBox->setVisible(!SimpleMode);
    MatchNotEqualBox->setVisible(!SimpleMode);
    SimpleButton->setText(SimpleMode ? QStringLiteral("Advanced >>") : QStringLiteral("<< Simple"));
    // Applies the new visibility to the layout at once, so that adjustSize works with the current
    // size hint rather than the one of the previous mode.
    if (layout())
        layout()->activate();
    adjustSize();
}

// Carries the value across before the mode flips, as each branch depends on the mode being left.
void TFilterDefForm::ToggleSimple()
{
    if (SimpleMode) {
        // The simple box's value becomes the first cell of the list.
        if (ValueList->RowCount() < 1)
            ValueList->SetRowCount(1);
        ValueList->SetCells(0, 0, ValueBox->text());
        // A second row gives room for another value when the first is taken; a blank first cell is
        // itself the room.
        if (!ValueBox->text().isEmpty() && ValueList->RowCount() < 2)
            ValueList->SetRowCount(2);
        UseListButton->setChecked(true);
    } else {
        // Only the first cell moves to the simple box. Further values stay in the list and show
        // again after switching back, but OK in simple mode stores the box alone.
        ValueBox->SetTextQuiet(ValueList->Cells(0, 0));
    }
    SimpleMode = !SimpleMode;
    LayoutForMode();
    EnableControls();
    if (SimpleMode)
        ValueBox->setFocus();
}

// The focus moves before the message is shown, so the user is back at the wrong entry once it is
// closed.
void TFilterDefForm::Invalid(QWidget* control, const QString& message)
{
    control->setFocus();
    MessageBoxDlg(QStringLiteral("Invalid Value"), message, mtError, {mbOK});
}

// Each of the three branches finishes its checks before it writes to the working copy, so a
// rejected entry leaves the copy unchanged.
bool TFilterDefForm::StoreItem()
{
    TFilterItem& w = *m_work;
    if (SimpleMode) {
        const QString value = ValueBox->text();
        const QString error = CheckFilterValue(m_class, value);
        if (!error.isEmpty()) {
            Invalid(ValueBox, error);
            return false;
        }
        w.Values = QStringList{value};
        w.Kind = fkSingleValue;
    } else if (RangeButton->isChecked()) {
        QString start = StartEdit->text().trimmed();
        QString end = EndEdit->text().trimmed();
        StartEdit->SetTextQuiet(start);
        EndEdit->SetTextQuiet(end);
        // The check takes both bounds by reference and may rewrite them, for example "yes" to
        // "Yes". The edits are set again afterwards so that they show what will be stored.
        const QString error = CheckFilterRange(m_class, start, end, MatchCaseBox->isChecked());
        StartEdit->SetTextQuiet(start);
        EndEdit->SetTextQuiet(end);
        if (!error.isEmpty()) {
            Invalid(StartEdit, error);
            return false;
        }
        // A range without an end is stored as one value, and its ExcludeEnd is cleared because
        // there is no end to leave out. "5" to "9" gives two values, "5" alone gives one.
        w.Values = QStringList{start};
        w.Kind = fkRange;
        w.ExcludeStart = StartExclude->isChecked();
        w.ExcludeEnd = false;
        if (!end.isEmpty()) {
            w.Values << end;
            w.ExcludeEnd = EndExclude->isChecked();
        }
    } else {
        // The grid's editor may still hold the text of the cell being typed.
        if (ValueList->Editor()->isVisible() && ValueList->Row() >= 0)
            ValueList->SetCells(0, ValueList->Row(), ValueList->Editor()->text());
        QStringList values;
        for (int row = 0; row < ValueList->RowCount(); ++row) {
            const QString value = ValueList->Cells(0, row);
            // Blank cells are passed over before the check, so gaps are closed up: "A", "", "B" is
            // stored as the two values A and B.
            if (value.isEmpty())
                continue;
            const QString error = CheckFilterValue(m_class, value);
            if (!error.isEmpty()) {
                ValueList->SetRow(row);
                Invalid(ValueList, error);
                return false;
            }
            values << value;
        }
        // An entirely blank list becomes one empty value, which DescribeFilterItem shows as
        // "Blank". Values therefore has at least one entry after a successful call.
        if (values.isEmpty())
            values << QString();
        w.Values = values;
        w.Kind = values.size() > 1 ? fkValueList : fkSingleValue;
    }
    // The match boxes are hidden in simple mode, so their flags are cleared rather than stored
    // from controls the user can't see.
    if (SimpleMode) {
        w.MatchCase = false;
        w.MatchWhole = false;
        w.MatchNot = false;
        w.Changed = 0;
    } else {
        w.MatchCase = MatchCaseBox->isChecked();
        w.MatchWhole = WholeWordBox->isChecked();
        w.MatchNot = MatchNotEqualBox->isChecked();
        // Same coding as in step 6 of EditItem: 0 is the condition alone, 1 the condition and a
        // change, 2 a change alone. Without ShowChanged the buttons are hidden and 0 is stored.
        w.Changed = MatchConditionBtn->isChecked() ? 0 : MatchChangedBtn->isChecked() ? 1 : 2;
        if (!ShowChanged)
            w.Changed = 0;
    }
    return true;
}

void TFilterDefForm::OKClick()
{
    if (StoreItem())
        accept();
}

// Watches the list and the two bounds without consuming anything: the base class still gets each
// event, so the controls behave as usual.
bool TFilterDefForm::eventFilter(QObject* watched, QEvent* event)
{
    // The one column of values fills the list.
    if (event->type() == QEvent::Resize && watched == ValueList->viewport())
        ValueList->SetColWidths(0, ValueList->viewport()->width());
    if (event->type() == QEvent::FocusIn) {
        // Entering the list selects "Use List" as if it had been clicked. setChecked doesn't emit
        // clicked, hence the direct call of EnableFields.
        if (watched == ValueList || watched == ValueList->Editor()) {
            if (UseListButton->isEnabled() && !UseListButton->isChecked()) {
                UseListButton->setChecked(true);
                EnableFields();
            }
        } else if (watched == StartEdit || watched == EndEdit) {
            if (!RangeButton->isChecked()) {
                RangeButton->setChecked(true);
                EnableFields();
            }
            if (m_kind == ftDate || m_kind == ftDateTime) {
                auto* edit = static_cast<QWidget*>(watched);
                // Edit and button have the same parent, so the edit's geometry can be used for the
                // button without mapping coordinates.
                const QRect r = edit->geometry();
                DateButton->setGeometry(r.right() + 2, r.top(), 20, r.height());
                DateButton->show();
                DateButton->raise();
            }
        }
    } else if (event->type() == QEvent::FocusOut && (watched == StartEdit || watched == EndEdit)) {
        // Opening a popup or switching to another window also sends FocusOut, though the user
        // hasn't left the field; the button stays in those cases.
        auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason)
            DateButton->hide();
    }
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<TFilterDefForm> CreateFilterDefForm(const QString& TitleSuffix, TLookupListLoaded LookupListLoaded,
                                                    TFilterTableCacheFinder FindTableCache)
{
    // Made without a parent, so the returned pointer is the sole owner. Setting the members after
    // construction is early enough, as they are first read in EditItem.
    auto form = std::make_unique<TFilterDefForm>();
    form->TitleSuffix = TitleSuffix;
    form->LookupListLoaded = std::move(LookupListLoaded);
    form->FindTableCache = std::move(FindTableCache);
    return form;
}
