/*
 * Shows a request's days open and its dates in a modal popup and lets permitted users correct some
 * of them in place. ShowDateInfo builds the form, calls FormShow and only then runs it, because
 * FormShow takes the snapshot that Cancel restores and decides which edits are open. Typed text
 * goes through Commit into the fields of the shared data source, and CanClose checks it before the
 * popup goes away. Nothing here posts the request: accepted dates stay in its current edit for the
 * request window to save.
 */
#include "app/request/dateinfoform.h"

#include "controls/data/controlroutines.h"
#include "controls/data/fielddatalink.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/zorvcontrols.h"
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/dlgbuttons.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/rules.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int DateInfoHelpContext = 159;

TDataSet* DataSetOf(TDataSource* Source)
{
    return Source ? Source->DataSet() : nullptr;
}
} // namespace

TDateInfoForm::TDateInfoForm(TDataSource* DataLog, TRules* Rules, QWidget* Parent)
    : QDialog(Parent), m_dataLog(DataLog), m_rules(Rules)
{
    setObjectName(QStringLiteral("DateInfoForm"));
    setWindowTitle(QStringLiteral("Date Information"));
    auto* grid = new QGridLayout;
    // The edit is taken as a reference to the member pointer, so the control's type comes from the
    // member's declaration: TVeskDBEdit for the first four rows, TZorvDBText for the last update.
    auto addRow = [&](int row, const QString& name, const QString& field, QLabel*& label, auto*& edit) {
        label = new QLabel(this);
        label->setObjectName(name + QStringLiteral("Label"));
        edit = new std::remove_reference_t<decltype(*edit)>(this);
        edit->setObjectName(name);
        edit->SetDataSource(DataLog);
        edit->SetDataField(field);
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00 PM")) + 30);
        edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        edit->installEventFilter(this);
    };
    addRow(0, QStringLiteral("Log_Days_Open"), fn_Days_Open, OpenLabel, Log_Days_Open);
    addRow(1, QStringLiteral("Log_Create_Date"), fn_CREATE_DATE, Create_Label, Log_Create_Date);
    addRow(2, QStringLiteral("Log_Open_Date"), fn_OPEN_DATE, Open_DateLabel, Log_Open_Date);
    addRow(3, QStringLiteral("Log_Close_Date"), fn_CLOSE_DATE, Closed_DateLabel, Log_Close_Date);
    // The last update is the program's own stamp: shown, never edited.
    addRow(4, QStringLiteral("Log_LastUpdate"), fn_UPDATED, UpdatedLabel, Log_LastUpdate);
    Log_Days_Open->SetReadOnly(true);

    DateButton = new QToolButton(this);
    DateButton->setObjectName(QStringLiteral("DateButton"));
    DateButton->setText(QStringLiteral("..."));
    // The button must not take the focus when clicked: the edit's FocusOut hides it in
    // eventFilter, so it would vanish before the click counted.
    DateButton->setFocusPolicy(Qt::NoFocus);
    DateButton->setCursor(Qt::ArrowCursor);
    DateButton->hide();
    // The button's parent tells which date it serves. Until DockDateButton has moved it into an
    // edit the parent is the dialog itself, the cast gives null and a click does nothing.
    connect(DateButton, &QToolButton::clicked, this, [this] {
        if (auto* edit = qobject_cast<TVeskDBEdit*>(DateButton->parentWidget()); edit && Editable(edit))
            ShowCalendarFor(edit);
    });

    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("&Help"), dbDefaultOK | dbNoAutoDefault);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
    // Help also closes the popup. It calls QDialog::done by its qualified name, because the
    // override would treat Rejected as Cancel and put the old dates back; this way the typed dates
    // stay in the request.
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        ShowHelpContext(DateInfoHelpContext);
        if (CanClose())
            QDialog::done(QDialog::Rejected);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons.Row);
}

bool TDateInfoForm::Editable(TVeskDBEdit* Edit) const
{
    return Edit && !Edit->IsReadOnly() && Edit != Log_Days_Open;
}

// Must run before the popup is shown. The labels come from the fields' display labels, and a field
// that is missing leaves its label empty.
void TDateInfoForm::FormShow()
{
    for (auto [label, edit] : {std::pair<QLabel*, TVeskDataControl*>{OpenLabel, Log_Days_Open},
                               std::pair<QLabel*, TVeskDataControl*>{Create_Label, Log_Create_Date},
                               std::pair<QLabel*, TVeskDataControl*>{Open_DateLabel, Log_Open_Date},
                               std::pair<QLabel*, TVeskDataControl*>{Closed_DateLabel, Log_Close_Date},
                               std::pair<QLabel*, TVeskDataControl*>{UpdatedLabel, Log_LastUpdate}})
        label->setText(edit->Field() ? edit->Field()->DisplayLabel() + QLatin1Char(':') : QString());
    TDataSet* log = DataSetOf(m_dataLog);
    // Decides how Cancel works later: an edit that was already open belongs to the request window
    // and must survive, while one begun by typing here can be cancelled whole.
    m_wasEditing = log && (log->State() == dsEdit || log->State() == dsInsert);
    m_createText = Log_Create_Date->Field() ? Log_Create_Date->Field()->AsString() : QString();
    m_openText = Log_Open_Date->Field() ? Log_Open_Date->Field()->AsString() : QString();
    m_closeText = Log_Close_Date->Field() ? Log_Close_Date->Field()->AsString() : QString();
    const bool right = ProgramPermission && (ProgramPermission->Rights() & RightEditRecords);
    auto allowed = [&](TVeskDBEdit* edit) {
        TField* field = edit->Field();
        return right && field && !field->ReadOnly() && !(m_rules && m_rules->IsProtected(field->FieldName()));
    };
    // A close date can be corrected but not first set here: an empty one stays locked whatever the
    // user's rights.
    SetControlEditable(Log_Close_Date, allowed(Log_Close_Date) && !m_closeText.isEmpty());
    SetControlEditable(Log_Create_Date, allowed(Log_Create_Date));
    SetControlEditable(Log_Open_Date, allowed(Log_Open_Date));
    SetControlEditable(Log_Days_Open, false);
    SetControlEditable(Log_LastUpdate, false);
    resize(sizeHint());
}

// Moves the single date button into the given edit, at its right end and two pixels from the
// border. An edit 150 wide and 24 high gets a button of side 20 at x = 150 - 20 - 2 = 128, y = 2.
void TDateInfoForm::DockDateButton(TVeskDBEdit* Edit)
{
    if (!Edit || !Editable(Edit)) {
        DateButton->hide();
        return;
    }
    DateButton->setParent(Edit);
    const int side = Edit->height() - 4;
    DateButton->setGeometry(Edit->width() - side - 2, 2, side, side);
    // Changing a widget's parent hides it, so it has to be shown again each time.
    DateButton->show();
}

bool TDateInfoForm::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* edit = qobject_cast<TVeskDBEdit*>(Watched);
    if (edit && Event->type() == QEvent::FocusIn) {
        DockDateButton(edit);
    } else if (edit && Event->type() == QEvent::FocusOut && DateButton->parentWidget() == edit) {
        // The parent check in the condition keeps a late FocusOut from hiding a button that has
        // already moved to another edit.
        DateButton->hide();
    } else if (edit && Event->type() == QEvent::MouseButtonDblClick && Editable(edit)) {
        ShowCalendarFor(edit);
        // The double click is consumed, so the edit does not also select a word under the
        // calendar.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TDateInfoForm::Commit()
{
    for (TVeskDBEdit* edit : {Log_Create_Date, Log_Open_Date, Log_Close_Date})
        if (Editable(edit))
            edit->DataLink()->UpdateRecord();
}

// Commits first, so that the order check below compares the dates as typed and not the field
// values from before. A failed commit does not end the check: the text test that follows finds the
// wrong entry and puts the focus on it.
bool TDateInfoForm::CanClose()
{
    try {
        Commit();
    } catch (const Exception& e) {
        // The check below names the date at fault.
        TraceIgnored(QStringLiteral("Date Information"), e);
    }
    for (TVeskDBEdit* edit : {Log_Open_Date, Log_Close_Date}) {
        if (!Editable(edit) || IsDateTimeText(edit->text()))
            continue;
        MessageBoxDlg(QStringLiteral("Invalid DateTime"), QStringLiteral("Invalid DateTime."), mtError, TMsgDlgButtons(mbOK));
        edit->setFocus();
        return false;
    }
    TField* open = Log_Open_Date->Field();
    TField* close = Log_Close_Date->Field();
    // Compared only when both dates are set. Equal values pass: opened 10:00 and closed 10:00 is
    // accepted, closed 09:59 on the same day is not.
    if (open && close && !close->IsNull() && !open->IsNull() && open->AsDateTime() > close->AsDateTime()) {
        MessageBoxDlg(QStringLiteral("Invalid DateTime"),
                      QStringLiteral("Invalid DateTime.\rThe Close date cannot be before the open date."), mtError,
                      TMsgDlgButtons(mbOK));
        (Editable(Log_Open_Date) ? Log_Open_Date : Log_Close_Date)->setFocus();
        return false;
    }
    return true;
}

// Undoes the popup's changes in one of two ways, depending on m_wasEditing, and then closes
// through CanClose. The undo has to come first, since CanClose commits whatever text the edits
// hold at that moment.
void TDateInfoForm::CancelClick()
{
    try {
        TDataSet* log = DataSetOf(m_dataLog);
        if (m_wasEditing) {
            // Every date the popup could change goes back to its text at show time.
            for (auto [edit, text] : {std::pair{Log_Create_Date, m_createText}, std::pair{Log_Open_Date, m_openText},
                                      std::pair{Log_Close_Date, m_closeText}}) {
                if (!Editable(edit) || !edit->Field())
                    continue;
                // Drops the typed text first; otherwise the Commit in CanClose could write it over
                // the restored value.
                edit->DataLink()->Reset();
                // Only a date that really differs is written, so untouched fields are not assigned
                // again.
                if (edit->Field()->AsString() != text)
                    edit->Field()->SetAsString(text);
            }
        } else if (log && (log->State() == dsEdit || log->State() == dsInsert)) {
            // The edit began while the popup was open, so cancelling it takes back the dates
            // without touching other work.
            log->Cancel();
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Date Information"), e);
    }
    if (CanClose())
        QDialog::done(QDialog::Rejected);
}

// Both ways of closing pass through here. CancelClick and the last line call QDialog::done by its
// qualified name; a plain done(Rejected) from CancelClick would come back here and never end.
void TDateInfoForm::done(int Result)
{
    if (Result == QDialog::Rejected) {
        // Escape and the window's close button are Cancel.
        CancelClick();
        return;
    }
    if (CanClose())
        QDialog::done(Result);
}

void ShowDateInfo(QWidget* DaysOpenEdit, TDataSource* DataLog, TRules* Rules)
{
    TDateInfoForm form(DataLog, Rules, DaysOpenEdit ? DaysOpenEdit->window() : nullptr);
    form.FormShow();
    if (DaysOpenEdit) {
        const QPoint corner = DaysOpenEdit->mapToGlobal(QPoint(DaysOpenEdit->width(), DaysOpenEdit->height()));
        // Relies on the size FormShow has just set. With the corner at x = 500 and a form 260
        // wide, the popup starts at x = 240.
        form.move(corner.x() - form.width(), corner.y());
    }
    TDialogSeam::ExecModal(form);
}
