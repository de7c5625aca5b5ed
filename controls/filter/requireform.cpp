/*
 * Builds the dialog in which a field's requirement is defined, and ties its buttons, field list
 * and message box to the condition tree. The caller sets the data set, label and message before
 * the first show, because that show copies them into the controls. From then on the conditions
 * live in the tree and the message in the memo. Selections, edits and focus changes lead to
 * SetButtons, which works out afresh which buttons apply. OK writes the trimmed memo back to
 * RequiredMessage, while the conditions stay in the tree for the caller to save.
 */
#include "controls/filter/requireform.h"

#include "controls/data/zorvcontrols.h"
#include "controls/dialogs/dlgbuttons.h"
#include "controls/filter/zorvcondition.h"
#include "data/shell/recordlists.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TRequireForm::TRequireForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RequireForm"));
    setWindowTitle(QStringLiteral("Field Rule Definition"));
    resize(580, 510);
    setMinimumSize(580, 510);

    auto* main = new QVBoxLayout(this);
    Notebook = new QTabWidget(this);
    auto* page = new QWidget(Notebook);
    Notebook->addTab(page, QStringLiteral("Condition"));
    main->addWidget(Notebook, 1);

    auto* grid = new QGridLayout(page);
    RequireLabel = new QLabel(page);
    RequireLabel->setObjectName(QStringLiteral("RequireLabel"));
    QFont bold = RequireLabel->font();
    bold.setBold(true);
    RequireLabel->setFont(bold);
    MsgLabel = new QLabel(QStringLiteral("Display Message when required:"), page);
    MessageMemo = new QPlainTextEdit(page);
    MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    MessageMemo->setFixedHeight(64);
    ColLabel = new QLabel(QStringLiteral("Available Columns:"), page);
    FieldList = new TZorvListBox(page);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    FieldList->setSortingEnabled(true);
    FieldList->setDragEnabled(true);
    FieldList->setDragDropMode(QAbstractItemView::DragOnly);
    FieldList->setDefaultDropAction(Qt::CopyAction);
    FieldList->setFixedWidth(150);
    // The filter sees the list's keys and focus changes before the list does; see eventFilter.
    FieldList->installEventFilter(this);
    ViewLabel = new QLabel(QStringLiteral("Require the user to enter the field when:"), page);
    ZorvCondition = new TZorvCondition(page);
    // The tree reads a dropped field from this list's current entry and clears the list's
    // selection when it takes the focus.
    ZorvCondition->FieldList = FieldList;
    ZorvCondition->installEventFilter(this);
    ZorvCondition->OnDblClick = [this](TZorvCondition* tree) {
        tree->ModifySelected();
        // The tree fires OnChanged after an accepted edit but not after a cancelled one, so the
        // buttons are refreshed here as well.
        SetButtons();
    };
    ZorvCondition->OnChanged = [this](TZorvCondition*) { SetButtons(); };

    auto* buttons = new QHBoxLayout;
    AddButton = new QPushButton(QStringLiteral("Add Condition"), page);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    ModifyButton = new QPushButton(QStringLiteral("Modify"), page);
    ModifyButton->setObjectName(QStringLiteral("ModifyButton"));
    RemoveButton = new QPushButton(QStringLiteral("Remove"), page);
    RemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    ClearBtn = new QPushButton(QStringLiteral("Clear"), page);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    for (QPushButton* b : {AddButton, ModifyButton, RemoveButton, ClearBtn}) {
        // Qt makes push buttons in a dialog auto-default, and Enter would then press whichever of
        // these has the focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);

    grid->addWidget(RequireLabel, 0, 0, 1, 2);
    grid->addWidget(MsgLabel, 1, 0, 1, 2);
    grid->addWidget(MessageMemo, 2, 0, 1, 2);
    grid->addWidget(ColLabel, 3, 0);
    grid->addWidget(ViewLabel, 3, 1);
    grid->addWidget(FieldList, 4, 0);
    grid->addWidget(ZorvCondition, 4, 1);
    grid->addLayout(buttons, 5, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    const TDlgButtons dlgButtons = AddDlgButtons(this, bottom, QStringLiteral("Help"), dbDefaultOK | dbNoAutoDefault);
    OKButton = dlgButtons.OK;
    CancelButton = dlgButtons.Cancel;
    HelpButton = dlgButtons.Help;
    main->addLayout(bottom);

    connect(AddButton, &QPushButton::clicked, this, [this] { AddCondition(); });
    connect(ModifyButton, &QPushButton::clicked, this, [this] {
        ZorvCondition->ModifySelected();
        SetButtons();
    });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        ZorvCondition->RemoveSelected();
        SetButtons();
    });
    connect(ClearBtn, &QPushButton::clicked, this, [this] {
        // Clear sets Modified but does not fire OnChanged, hence the explicit SetButtons below.
        ZorvCondition->Clear();
        ZorvCondition->setFocus();
        SetButtons();
    });
    connect(OKButton, &QPushButton::clicked, this, [this] {
        // Stored before accept, so the caller finds the new text as soon as the dialog has closed.
        // Cancel leaves the text that PrepareShow trimmed.
        RequiredMessage = MessageMemo->toPlainText().trimmed();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(MessageMemo, &QPlainTextEdit::textChanged, this, [this] { SetButtons(); });
    connect(FieldList, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    connect(FieldList, &QListWidget::itemDoubleClicked, this, [this] { AddCondition(); });
    connect(ZorvCondition, &QTreeWidget::itemSelectionChanged, this, [this] { SetButtons(); });
}

void TRequireForm::PrepareShow()
{
    // Also set when the caller runs PrepareShow itself, so that showEvent does not fill the
    // controls a second time and overwrite what is in them.
    m_prepared = true;
    // SetButtons compares the trimmed memo with this text; left untrimmed, a stored "Enter a date
    // " would count as a change as soon as the dialog opens.
    RequiredMessage = RequiredMessage.trimmed();
    MessageMemo->setPlainText(RequiredMessage);
    FieldList->clear();
    if (FieldDataSet) {
        TFieldLabelList labels;
        LoadFieldLabels(FieldDataSet, nullptr, &labels, -2);
        // Each entry holds a bare pointer to its field, so the data set's fields have to outlive
        // the entries.
        for (const auto& entry : labels)
            SetListEntryField(new QListWidgetItem(entry.first, FieldList), entry.second);
    }
    RequireLabel->setText(QStringLiteral("Require '") + FieldLabel + QStringLiteral("'"));
    setWindowTitle(QStringLiteral("Requirement - ") + FieldLabel);
    SetButtons();
}

void TRequireForm::SetButtons()
{
    // Clearing the list's selection leaves its current item in place, so both are tested.
    // Otherwise Add would stay enabled after the focus moved to the tree.
    AddButton->setEnabled(FieldList->currentItem() && FieldList->currentItem()->isSelected());
    const bool row = ZorvCondition->SelectedRow() >= 0;
    ModifyButton->setEnabled(row);
    RemoveButton->setEnabled(row);
    ClearBtn->setEnabled(ZorvCondition->RowCount() > 0);
    // Blanks at either end do not count as a change: with "Enter a date" stored, typing a space
    // after it leaves OK disabled unless the tree was modified.
    OKButton->setEnabled(ZorvCondition->Modified || MessageMemo->toPlainText().trimmed() != RequiredMessage);
}

void TRequireForm::AddCondition()
{
    // A double-click on the list arrives here without going through the button, so its state is
    // checked again. An enabled button also means that there is a current entry to read.
    if (!AddButton->isEnabled())
        return;
    ZorvCondition->EditCondition(nullptr, ListEntryField(FieldList->currentItem()), ZorvCondition->SelectedRow());
    SetButtons();
}

void TRequireForm::showEvent(QShowEvent* event)
{
    if (!m_prepared)
        PrepareShow();
    QDialog::showEvent(event);
}

bool TRequireForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FieldList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key is swallowed even when nothing can be added, or it would go on to the dialog and
        // press its default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (AddButton->isEnabled())
                AddCondition();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        SetButtons();
    return QDialog::eventFilter(watched, event);
}
