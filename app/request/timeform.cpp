/*
 * Edits one time record in a modal dialog. Setup fills a working record, either new or copied from
 * the recorder, and ShowRecord puts it into the inputs. From then on each change of an input runs
 * SetCurrentValues, which writes the inputs back to the working record and enables OK while the
 * record is valid. The recorder is changed in accept alone, so Cancel leaves the stored record as
 * it was. Two flags steer this: m_showing mutes the handlers while the inputs are filled, and
 * m_timeChanged protects stored times until a time input is touched.
 */
#include "app/request/timeform.h"

#include "controls/data/zorvcontrols.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/controlroutines.h"
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/dlgbuttons.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/timerecords.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QStringList MinuteItems()
{
    QStringList items;
    // Twelve items, "00" to "55", so item index times 5 is the minute. ShowRecord and
    // SetCurrentValues both depend on this step.
    for (int m = 0; m < 60; m += 5)
        items << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    return items;
}

// Hours and minutes of a span of days, whole days counted as 24 hours.
void SplitSpan(double Days, int& Hours, int& Minutes)
{
    // Rounded to whole minutes before splitting, since a fraction of a day is seldom exact and
    // cutting it off could lose a minute. 0.0625 days gives 90, which is 1 hour and 30 minutes.
    const qint64 total = qRound64(Days * 24 * 60);
    Hours = int(total / 60);
    Minutes = int(total % 60);
}

} // namespace

TTimeForm::TTimeForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TimeForm"));
    DateEdit = new QLineEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateButton = new QToolButton(this);
    DateButton->setObjectName(QStringLiteral("DateButton"));
    DateButton->setText(QStringLiteral("..."));
    StartHourBox = new QComboBox(this);
    StartHourBox->setObjectName(QStringLiteral("StartHourBox"));
    // Hours start at 1, so the index is the hour less one.
    for (int h = 1; h <= 12; ++h)
        StartHourBox->addItem(QString::number(h));
    StartMinBox = new QComboBox(this);
    StartMinBox->setObjectName(QStringLiteral("StartMinBox"));
    StartMinBox->addItems(MinuteItems());
    StartAP = new QComboBox(this);
    StartAP->setObjectName(QStringLiteral("StartAP"));
    StartAP->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    DurationHourBox = new QComboBox(this);
    DurationHourBox->setObjectName(QStringLiteral("DurationHourBox"));
    // Starts at 0, so here the index is the number of hours itself.
    for (int h = 0; h <= 60; ++h)
        DurationHourBox->addItem(QString::number(h));
    DurationMinBox = new QComboBox(this);
    DurationMinBox->setObjectName(QStringLiteral("DurationMinBox"));
    DurationMinBox->addItems(MinuteItems());
    PersonEdit = new TVeskLookupList(this);
    PersonEdit->setObjectName(QStringLiteral("PersonEdit"));
    if (TZorvLookupCache* lookups = ZorvLookupCache())
        PersonEdit->SetTableCache(lookups->GetTableCache(tnPeople));
    DescriptionMemo = new TZorvMemo(this);
    DescriptionMemo->setObjectName(QStringLiteral("DescriptionMemo"));
    // A column at the right, the buttons at its top.
    auto* buttons = new QVBoxLayout;
    const TDlgButtons dlgButtons =
        AddDlgButtons(this, buttons, QStringLiteral("&Help"), dbDefaultOK | dbNoAutoDefault | dbHints);
    OKButton = dlgButtons.OK;
    CancelButton = dlgButtons.Cancel;
    HelpButton = dlgButtons.Help;

    auto* grid = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy, int row) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
    };
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(DateEdit);
    dateRow->addWidget(DateButton);
    dateRow->addStretch(1);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(StartHourBox);
    startRow->addWidget(StartMinBox);
    startRow->addWidget(StartAP);
    startRow->addStretch(1);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(DurationHourBox);
    durationRow->addWidget(new QLabel(QStringLiteral("h"), this));
    durationRow->addWidget(DurationMinBox);
    durationRow->addWidget(new QLabel(QStringLiteral("min"), this));
    durationRow->addStretch(1);
    label(QStringLiteral("&Date:"), DateEdit, 0);
    grid->addLayout(dateRow, 0, 1);
    label(QStringLiteral("&Start Time:"), StartHourBox, 1);
    grid->addLayout(startRow, 1, 1);
    label(QStringLiteral("&Time Worked:"), DurationHourBox, 2);
    grid->addLayout(durationRow, 2, 1);
    label(QStringLiteral("&Person:"), PersonEdit, 3);
    grid->addWidget(PersonEdit, 3, 1);
    auto* descriptionLabel = new QLabel(QStringLiteral("D&escription:"), this);
    descriptionLabel->setBuddy(DescriptionMemo);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addWidget(descriptionLabel);
    left->addWidget(DescriptionMemo, 1);
    top->addLayout(left, 1);
    top->addLayout(buttons);
    setLayout(top);
    setMinimumSize(440, 320);
    resize(minimumSize());

    // Connected after the boxes are filled, because the first item added to an empty box already
    // changes its index.
    for (QComboBox* box : {StartHourBox, StartMinBox, StartAP, DurationHourBox, DurationMinBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { TimeBoxChanged(); });
    connect(DateEdit, &QLineEdit::textChanged, this, [this] { TimeBoxChanged(); });
    connect(PersonEdit, &QLineEdit::textChanged, this, [this] { SetCurrentValues(); });
    connect(DescriptionMemo, &QPlainTextEdit::textChanged, this, [this] { SetCurrentValues(); });
    connect(DateButton, &QToolButton::clicked, this, [this] {
        if (m_editable)
            ShowCalendarFor(DateEdit);
    });
    // accept is virtual, so this connection runs TTimeForm::accept, which stores the record.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(m_helpContext); });
}

TTimeForm::~TTimeForm() = default;

// Index must be negative or a valid position in the recorder, as the record found there is copied
// without a check. ShowRecord comes last because it reads the working record that the branches
// fill.
void TTimeForm::Setup(int RequestID, int Index, TZorvTimeRecorder* Recorder, bool Editable, const QString& Person)
{
    m_recorder = Recorder;
    m_editable = Editable;
    m_record = new TZorvTimeRecord(this, Recorder);
    for (QWidget* input : std::initializer_list<QWidget*>{DateEdit, StartHourBox, StartMinBox, StartAP, DurationHourBox,
                                                          DurationMinBox, PersonEdit, DescriptionMemo})
        SetControlEditable(input, Editable);
    DateButton->setEnabled(Editable);
    m_new = Index < 0;
    m_helpContext = m_new ? 908 : 928;
    if (m_new) {
        m_record->ID = RequestID;
        m_record->Person = Person;
        m_record->Start = Now();
        // A new entry starts as an empty span at the present time.
        m_record->End = m_record->Start;
        m_record->Worked = 0;
        // Remains -1 if the dialog is cancelled, which tells the caller that nothing was stored.
        m_result = -1;
        setWindowTitle(QStringLiteral(" New Time Entry"));
        DescriptionMemo->setFocus();
    } else {
        m_record->CopyFrom(*Recorder->GetRecord(Index));
        // Set before any editing, so the caller gets the existing ID back after Cancel as well and
        // can select the row again.
        m_result = m_record->TimeID;
        setWindowTitle(QStringLiteral("Time Entry: ") + FormatDateTime(QStringLiteral("c"), m_record->Start));
    }
    ShowRecord();
}

void TTimeForm::ShowRecord()
{
    // Without this flag the first setText would run SetCurrentValues, which would copy the memo's
    // old text over the description not yet shown.
    m_showing = true;
    PersonEdit->setText(m_record->Person);
    DateEdit->setText(DateToStr(DateOf(m_record->Start)));
    int hour = 0, minute = 0;
    bool pm = false;
    DecodeHourMinute(true, m_record->Start, hour, minute, pm);
    // 3:37 PM selects index 2 for the hour, index 7 ("35") for the minutes, as 37 / 5 is 7, and
    // index 1 for PM.
    StartHourBox->setCurrentIndex(hour - 1);
    StartMinBox->setCurrentIndex(minute / 5);
    StartAP->setCurrentIndex(pm ? 1 : 0);
    int hours = 0, minutes = 0;
    SplitSpan(m_record->Worked, hours, minutes);
    // Hours beyond the box's 60 leave it empty; the stored time stays (see SetCurrentValues).
    DurationHourBox->setCurrentIndex(hours < DurationHourBox->count() ? hours : -1);
    DurationMinBox->setCurrentIndex(minutes / 5);
    DescriptionMemo->setPlainText(m_record->Description);
    m_showing = false;
    m_timeChanged = false;
    // The handlers were muted, so this call sets the OK button for the record just shown. It
    // leaves the times alone because m_timeChanged was cleared before it.
    SetCurrentValues();
}

void TTimeForm::TimeBoxChanged()
{
    if (m_showing)
        return;
    // Stays set until the next ShowRecord. From here on start and time worked are both taken from
    // the boxes, whichever of them was changed.
    m_timeChanged = true;
    SetCurrentValues();
}

void TTimeForm::SetCurrentValues()
{
    // Does nothing before Setup has made a record.
    if (m_showing || !m_record)
        return;
    m_record->Person = PersonEdit->text();
    m_record->Description = DescriptionMemo->toPlainText();
    if (m_timeChanged) {
        // An index of -1 is a box with no choice. The date text is tested here so that StrToDate
        // below gets a text that passed as a date.
        const bool startChosen = IsDateText(DateEdit->text()) && StartHourBox->currentIndex() >= 0
                                 && StartMinBox->currentIndex() >= 0 && StartAP->currentIndex() >= 0;
        // Index 0 is zero hours or zero minutes, so at least one box must be above it for any time
        // to have been worked.
        const bool workedChosen = DurationHourBox->currentIndex() > 0 || DurationMinBox->currentIndex() > 0;
        if (startChosen && workedChosen) {
            // A date plus a fraction of a day. Hour index 2, minute index 6 and PM give 3:30 PM,
            // about 0.6458 added to the date.
            m_record->Start = StrToDate(DateEdit->text())
                              + EncodeTime12Hour(StartHourBox->currentIndex() + 1, StartMinBox->currentIndex() * 5,
                                                 StartAP->currentIndex() == 1, false);
            // An empty box counts as zero: no hour chosen and minute index 6 make 0 hours 30
            // minutes.
            m_record->SetDuration(EncodeTime12Hour(std::max(0, DurationHourBox->currentIndex()),
                                                   std::max(0, DurationMinBox->currentIndex()) * 5, false, true));
        } else {
            // An incomplete choice overwrites the earlier start and duration, so the record does
            // not keep a time that the inputs no longer show.
            m_record->Start = -1;
            m_record->SetDuration(0);
        }
    }
    OKButton->setEnabled(m_editable && m_record->IsValid());
}

void TTimeForm::accept()
{
    // Tested again because accept can be reached by other ways than the OK button. Returning here
    // keeps the dialog open.
    if (!m_editable || !m_record->IsValid())
        return;
    // Storing comes before the dialog closes, so an exception from the recorder leaves it open
    // with the input intact. A new record's result becomes the value AddRecord returns.
    if (m_new)
        m_result = m_recorder->AddRecord(m_record);
    else
        m_recorder->SaveRecord(m_record);
    QDialog::accept();
}

int ShowTimeEntry(int RequestID, int Index, TZorvTimeRecorder* Recorder, bool Editable, const QString& Person,
                  QWidget* Parent)
{
    TTimeForm form(Parent);
    form.Setup(RequestID, Index, Recorder, Editable, Person);
    TDialogSeam::ExecModal(form);
    // Read whether the dialog ended with OK or Cancel; Result itself tells the cases apart.
    return form.Result();
}
