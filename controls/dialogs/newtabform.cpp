/*
 * Collects the answers for one tab in a modal dialog that serves both editing and deleting.
 * ExecuteEdit and ExecuteDelete fill the fields, show or hide the group boxes and call
 * PrepareShow, which resets the record source and sizes the window; whether PositionBox is hidden
 * later tells OKButtonClick which of the two is running. Changes to the edits and radio buttons
 * pass through UpdateOKState, which decides whether OK can be pressed. The getters read the
 * widgets directly, so the caller must fetch the answers while the form still exists.
 */
#include "controls/dialogs/newtabform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "controls/data/veskimage.h"
#include "controls/data/zorvcontrols.h"
#include "data/messagebox.h"
#include "platform/ui/application.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int NewTabHelpContext = 0;
const QString ListExtension = QStringLiteral("zvl");
const QString ListFilter = QStringLiteral("Lists (*.zvl)");
} // namespace

TNewTabForm::TNewTabForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewTabForm"));
    auto* layout = new QVBoxLayout(this);
    CursorImage = new TVeskImage(this);
    CursorImage->setObjectName(QStringLiteral("CursorImage"));
    CursorImage->SetPicture(CursorMarkerPicture());
    CursorImage->SetFillColor(clBtnFace);
    // Sized before the layouts are built, because its width sets their horizontal spacing. It is
    // added to no layout itself, so none of them moves it.
    CursorImage->resize(CursorImage->Picture().size());
    CursorImage->hide();

    MakeFromBox = new QGroupBox(QStringLiteral("Tab Records"), this);
    MakeFromBox->setObjectName(QStringLiteral("MakeFromBox"));
    auto* grid = new QGridLayout(MakeFromBox);
    // Room left of each edit for the focus marker.
    grid->setHorizontalSpacing(CursorImage->width() + 6);
    // The three radio buttons share MakeFromBox as parent, which makes them one exclusive group:
    // checking one clears the others.
    DefaultButton = new QRadioButton(QStringLiteral(" Use Record Set:"), MakeFromBox);
    DataSourceNames = new QComboBox(MakeFromBox);
    DataSourceNames->setMaxVisibleItems(15);
    UseCurrentButton = new QRadioButton(QStringLiteral(" Use current tab"), MakeFromBox);
    ListButton = new QRadioButton(QStringLiteral(" Use List file:"), MakeFromBox);
    ListPath = new TZorvEdit(MakeFromBox);
    BrowseButton = new QPushButton(QStringLiteral("Browse"), MakeFromBox);
    grid->addWidget(DefaultButton, 0, 0);
    grid->addWidget(DataSourceNames, 0, 1, 1, 2);
    grid->addWidget(UseCurrentButton, 1, 0, 1, 3);
    grid->addWidget(ListButton, 2, 0);
    grid->addWidget(ListPath, 2, 1);
    grid->addWidget(BrowseButton, 2, 2);
    layout->addWidget(MakeFromBox);

    TabDefBox = new QGroupBox(QStringLiteral("Tab Definition"), this);
    auto* form = new QFormLayout(TabDefBox);
    form->setHorizontalSpacing(CursorImage->width() + 6);
    Tabedit = new TZorvEdit(TabDefBox);
    Desc = new TZorvEdit(TabDefBox);
    form->addRow(QStringLiteral("Tab Label:"), Tabedit);
    form->addRow(QStringLiteral("Description:"), Desc);
    layout->addWidget(TabDefBox);

    PositionBox = new QGroupBox(QStringLiteral("Tab Position"), this);
    auto* posForm = new QFormLayout(PositionBox);
    PositionList = new QComboBox(PositionBox);
    PositionList->setMaxVisibleItems(15);
    posForm->addRow(QStringLiteral("Position After:"), PositionList);
    layout->addWidget(PositionBox);

    DlgButtonPanel = new TDlgButtonPanel(this);
    OKButton = new QPushButton(QStringLiteral("OK"), DlgButtonPanel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), DlgButtonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton = new QPushButton(QStringLiteral("&Help"), DlgButtonPanel);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    layout->addStretch();
    DlgButtonPanel->setMinimumHeight(45);
    layout->addWidget(DlgButtonPanel);

    connect(DefaultButton, &QRadioButton::clicked, this, [this] { SetSource(srcRecordSet); });
    connect(UseCurrentButton, &QRadioButton::clicked, this, [this] { SetSource(srcCurrentTab); });
    connect(ListButton, &QRadioButton::clicked, this, [this] { SetSource(srcListFile); });
    // textEdited comes from the user's typing, not from setText. SetSource is called by hand
    // because setChecked does not emit clicked.
    connect(ListPath, &QLineEdit::textEdited, this, [this] {
        ListButton->setChecked(true);
        SetSource(srcListFile);
    });
    for (TZorvEdit* e : {ListPath, Tabedit, Desc}) {
        e->SetCursorImage(CursorImage);
        // textChanged also fires for setText, so a browsed path or a label set by the caller
        // updates OK too.
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateOKState(); });
    }
    // The edits hand Enter and Escape to the dialog's buttons.
    TDialogKeys::Of(this)->SetDefaultButton(OKButton);
    TDialogKeys::Of(this)->SetCancelButton(CancelButton);
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const QString path = PromptOpenFileName(this, QString(), ListPath->text(), ListFilter);
        // An empty path leaves the edit as it was. A path without a dot gets the extension, so
        // views becomes views.zvl, while views.txt stays as chosen.
        if (!path.isEmpty())
            ListPath->setText(path.endsWith(QLatin1Char('.') + ListExtension, Qt::CaseInsensitive)
                                  || path.contains(QLatin1Char('.'))
                                  ? path
                                  : path + QLatin1Char('.') + ListExtension);
    });
    // Not connected to accept: OKButtonClick checks or confirms first and closes the dialog
    // itself.
    connect(OKButton, &QPushButton::clicked, this, &TNewTabForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(NewTabHelpContext); });
}

void TNewTabForm::SetEditsReadOnly(bool readOnly)
{
    for (TZorvEdit* e : {Tabedit, Desc}) {
        e->setReadOnly(readOnly);
        QPalette p = e->palette();
        // Read-only edits take the button face colour; the window colour comes back when the form
        // is used for editing again.
        p.setColor(QPalette::Base, ColorToQColor(readOnly ? clBtnFace : clWindow));
        e->setPalette(p);
    }
}

// With tabs A and B the position list is blank, A, B, where blank means after no tab. Position -1
// selects B, the end; position 1 selects A. With dropLeading 1 the blank goes, the list is A, B,
// and position 1 becomes index 0. GetPositionIndex returns the index in the shortened list, so the
// caller has to add dropLeading to get back to the scale of position.
int TNewTabForm::ExecuteEdit(const QStringList& recordSetNames, const QStringList& tabNames, int recordSetIndex,
                             int position, int dropLeading)
{
    PositionBox->show();
    m_otherNames = tabNames;
    PositionList->clear();
    QStringList entries = tabNames;
    entries.prepend(QString());
    for (int i = 0; i < dropLeading && !entries.isEmpty(); ++i)
        entries.removeFirst();
    PositionList->addItems(entries);
    PositionList->setCurrentIndex(position == -1 ? PositionList->count() - 1 : position - dropLeading);
    // Without other tabs the list holds at most the blank entry, so there is nothing to choose.
    PositionList->setEnabled(!tabNames.isEmpty());
    m_initialPosition = PositionList->currentIndex();
    UseCurrentButton->setEnabled(position == -1);
    DataSourceNames->clear();
    DataSourceNames->addItems(recordSetNames);
    // Counted from 0, so without a given index the fourth record set is selected.
    DataSourceNames->setCurrentIndex(recordSetIndex == -1 ? 3 : recordSetIndex);
    SetEditsReadOnly(false);
    // A title the caller set beforehand is kept.
    setWindowTitle(windowTitle().isEmpty() ? QStringLiteral("Tab") : windowTitle());
    OKButton->setText(QStringLiteral("OK"));
    MakeFromBox->show();
    DlgButtonPanel->SetButtonsAlign(RightButtons);
    PrepareShow();
    return TDialogSeam::ExecModal(*this);
}

int TNewTabForm::ExecuteDelete(const QString& label, const QString& description)
{
    PositionBox->hide();
    Tabedit->setText(label);
    Desc->setText(description);
    SetEditsReadOnly(true);
    setWindowTitle(QStringLiteral("Delete Tab"));
    OKButton->setText(QStringLiteral("Delete"));
    MakeFromBox->hide();
    DlgButtonPanel->SetButtonsAlign(CenterButtons);
    PrepareShow();
    return TDialogSeam::ExecModal(*this);
}

// Brings a reused form back to its starting source. setChecked does not emit clicked, so SetSource
// must follow it to enable the matching fields and set m_source.
void TNewTabForm::PrepareShow()
{
    m_prepared = true;
    DefaultButton->setChecked(true);
    SetSource(srcRecordSet);
    DlgButtonPanel->ArrangeButtons();
    // Forces the layout now, since the form may not have been shown yet and the geometry read
    // below would be out of date.
    layout()->activate();
    const QWidget* last = MakeFromBox->isHidden() ? TabDefBox : MakeFromBox;
    int h = last->geometry().bottom() + 1;
    if (!PositionBox->isHidden())
        h += PositionBox->sizeHint().height() + 12;
    h += DlgButtonPanel->height() + 2;
    // The width never shrinks, and the height is the larger of the computed one and what the
    // layout asks for.
    resize(std::max(width(), sizeHint().width()), std::max(h, sizeHint().height()));
    if (!Tabedit->isReadOnly())
        Tabedit->setFocus();
}

void TNewTabForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The Execute methods prepare before the modal run, so the flag keeps the show from resetting
    // the form a second time. It is then cleared, so a later plain show prepares again.
    if (!m_prepared)
        PrepareShow();
    m_prepared = false;
}

// Stores the source but takes the enabled states from the radio buttons, so the right button must
// be checked before this is called.
void TNewTabForm::SetSource(int source)
{
    m_source = source;
    const bool list = ListButton->isChecked();
    BrowseButton->setEnabled(list);
    ListPath->setEnabled(list);
    DataSourceNames->setEnabled(DefaultButton->isChecked());
    UpdateOKState();
}

// A label is needed in each case and a path only for a list file: label Main with the list source
// and no path keeps OK off. Spaces count as text.
void TNewTabForm::UpdateOKState()
{
    OKButton->setEnabled(!Tabedit->text().isEmpty() && (!ListButton->isChecked() || !ListPath->text().isEmpty()));
}

void TNewTabForm::OKButtonClick()
{
    if (!PositionBox->isHidden()) {
        const QString label = Tabedit->text();
        // Main and main count as the same name. The dialog stays open with its entries, so the
        // user can correct the label.
        if (m_otherNames.contains(label, Qt::CaseInsensitive)) {
            MessageBoxDlg(QStringLiteral("Duplicate Tab Name"),
                          QStringLiteral("There is already a tab named:  ") + label + QStringLiteral(".\r\r")
                              + QStringLiteral("Please choose another tab name."),
                          mtError, mbOK);
            Tabedit->setFocus();
            return;
        }
        done(mrOk);
        return;
    }
    setEnabled(false);
    int answer = 0;
    {
        // The destructor enables the form again when the block ends, also when MessageBoxDlg
        // throws, and before done closes the dialog.
        struct Enable
        {
            QWidget* w;
            ~Enable() { w->setEnabled(true); }
        } enable{this};
        answer = MessageBoxDlg(QStringLiteral("Confirm Delete Tab"), QStringLiteral("Delete this tab?"), mtConfirmation,
                               mbYesNo);
    }
    // Another answer returns the user to the open dialog.
    if (answer == mrYes)
        done(mrOk);
}

int TNewTabForm::GetPositionIndex() const { return PositionList->currentIndex(); }
int TNewTabForm::GetRecordSetIndex() const { return DataSourceNames->currentIndex(); }
QString TNewTabForm::GetListPath() const { return ListPath->text(); }
QString TNewTabForm::GetTabLabel() const { return Tabedit->text(); }
QString TNewTabForm::GetDescription() const { return Desc->text(); }
void TNewTabForm::SetTabLabel(const QString& text) { Tabedit->setText(text); }
void TNewTabForm::SetDescription(const QString& text) { Desc->setText(text); }
