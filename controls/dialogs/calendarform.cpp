/*
 * Lets the user pick a date for an edit control from one shared popup. ShowCalendarFor makes the
 * popup if needed, and PopupFor puts it under the control, on the date the control shows. Closing
 * runs through hideEvent into FormClose, which writes the date only while ModalResult is mrOk;
 * SelectDay sets that. DateChosen is false while the picker is open, so changes in the grid merely
 * refresh the month caption until a day is chosen.
 */
#include "controls/dialogs/calendarform.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/veskcalendar.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/buttons/zorvframe.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/alignlayout.h"
#include "platform/ui/msgdlgtypes.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

namespace {
TCalendarForm* g_picker = nullptr;
} // namespace

TCalendarForm* CalendarForm()
{
    return g_picker;
}

void FreeCalendarForm()
{
    delete g_picker;
    g_picker = nullptr;
}

void ShowCalendarFor(QWidget* control)
{
    if (!g_picker)
        g_picker = new TCalendarForm();
    g_picker->PopupFor(control);
}

// Qt::Popup lets a press outside close the picker without passing through ClosePicker; hideEvent
// covers that way too.
TCalendarForm::TCalendarForm(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CalendarForm"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    setFont(arial);
    resize(207, 175);

    Frame1 = new TZorvFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->SetFrameColor(clNone);
    Frame1->SetTopBorderWidth(0);
    Frame1->SetBottomBorderWidth(0);
    Frame1->SetLeftBorderWidth(0);
    Frame1->SetRightBorderWidth(0);
    SetAlign(Frame1, alClient);

    CalFrame = new TZorvFrame(Frame1);
    CalFrame->setObjectName(QStringLiteral("CalFrame"));
    CalFrame->SetBevelOuter(bvLowered);
    CalFrame->SetTopBorderWidth(0);
    CalFrame->SetBottomBorderWidth(0);
    CalFrame->SetLeftBorderWidth(0);
    CalFrame->SetRightBorderWidth(0);
    SetAlign(CalFrame, alClient);

    ButtonPanel = new TButtonPanel(CalFrame);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->SetOptions(BottomBevel);
    ButtonPanel->SetSmallWidth(23);
    ButtonPanel->SetSmallHeight(20);
    SetAlign(ButtonPanel, alTop);

    PriMonthButton = new TSpeedBtn(ButtonPanel);
    PriMonthButton->setObjectName(QStringLiteral("PriMonthButton"));
    PriMonthButton->SetCaption(QStringLiteral("<"));
    PriMonthButton->SetRepeatInterval(200);
    PriMonthButton->setGeometry(0, 0, 23, 20);
    DateButton = new TSpeedBtn(ButtonPanel);
    DateButton->setObjectName(QStringLiteral("DateButton"));
    DateButton->setGeometry(24, 0, 140, 20);
    DateButton->SetWidthFixed(true);
    nextMonthButton = new TSpeedBtn(ButtonPanel);
    nextMonthButton->setObjectName(QStringLiteral("nextMonthButton"));
    nextMonthButton->SetCaption(QStringLiteral(">"));
    nextMonthButton->SetRepeatInterval(200);
    nextMonthButton->setGeometry(165, 0, 23, 20);

    MonthPop = new QMenu(this);
    MonthPop->setObjectName(QStringLiteral("MonthPop"));
    static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The index is captured by value, so each item keeps its own month: Jan at i = 0 calls
    // SetMonth(1), Dec at i = 11 SetMonth(12). These texts stand only until the menu opens, when
    // MonthPopPopup replaces them.
    for (int i = 0; i < 12; ++i) {
        QAction* item = MonthPop->addAction(QLatin1String(names[i]));
        item->setObjectName(QLatin1String(names[i]) + QStringLiteral("1"));
        item->setProperty("Tag", i + 1);
        connect(item, &QAction::triggered, this, [this, i] { SetMonth(i + 1); });
    }
    connect(MonthPop, &QMenu::aboutToShow, this, &TCalendarForm::MonthPopPopup);
    DateButton->SetButtonPopupMenu(MonthPop);

    TodayPanel = new QFrame(CalFrame);
    TodayPanel->setObjectName(QStringLiteral("TodayPanel"));
    TodayPanel->setFixedHeight(26);
    SetWidgetColor(TodayPanel, clWindow);
    SetAlign(TodayPanel, alBottom);
    TodayButton = new QPushButton(QStringLiteral("Today"), TodayPanel);
    TodayButton->setObjectName(QStringLiteral("TodayButton"));
    TodayButton->setGeometry(0, 2, 64, 22);
    TodayPanel->installEventFilter(this);

    Calendar = new TVeskCalendar(CalFrame);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setFrameShape(QFrame::NoFrame);
    Calendar->SetGridLineWidth(0);
    Calendar->SetStartOfWeek(0);
    QFont dayFont(QStringLiteral("Arial"));
    dayFont.setPixelSize(13);
    dayFont.setBold(true);
    Calendar->SetDayFont(dayFont);
    Calendar->DayFontColor = ColorToQColor(clMaroon);
    SetAlign(Calendar, alClient);

    connect(PriMonthButton, &QAbstractButton::clicked, this, &TCalendarForm::BtnPriorMonthClick);
    connect(nextMonthButton, &QAbstractButton::clicked, this, &TCalendarForm::BtnNextMonthClick);
    connect(TodayButton, &QPushButton::clicked, this, &TCalendarForm::TodayButtonClick);
    Calendar->OnClick = [this](TVeskCalendar*) {
        // Only a click on a day chooses; header and blank cells do nothing. The grid takes
        // the clicked day only after this handler, and closing writes the date: the day is
        // taken here first, or the picker would write the day it opened on.
        const QString day = Calendar->Row() >= 1 ? Calendar->DayCellText(Calendar->Col(), Calendar->Row()) : QString();
        // Header and blank cells give an empty text. An OnClick raised while the pointer is not
        // over the grid does not choose a day either, so it leaves the picker open.
        if (day.isEmpty() || !Calendar->underMouse())
            return;
        Calendar->SetDay(day.toInt());
        SelectDay();
    };
    Calendar->OnDblClick = [this](TVeskCalendar*) { SelectDay(); };
    Calendar->OnChange = [this](TVeskCalendar*) {
        UpdateMonthCaption();
        if (DateChosen)
            SelectDay();
    };
}

// Clears the shared pointer when the picker is deleted by other means than FreeCalendarForm, so
// the next ShowCalendarFor makes a new one instead of using a dead object.
TCalendarForm::~TCalendarForm()
{
    if (g_picker == this)
        g_picker = nullptr;
}

void TCalendarForm::UpdateMonthCaption()
{
    DateButton->SetCaption(QLocale().toString(Calendar->SelectedDate(), QStringLiteral("MMMM yyyy")));
}

void TCalendarForm::BtnPriorMonthClick()
{
    Calendar->ShowPreviousMonth();
    UpdateMonthCaption();
}

void TCalendarForm::BtnNextMonthClick()
{
    Calendar->ShowNextMonth();
    UpdateMonthCaption();
}

// The texts are rewritten at each opening because the grid's year may have changed since. The
// first of the month serves as the date to format, as it exists in every month.
void TCalendarForm::MonthPopPopup()
{
    const QList<QAction*> items = MonthPop->actions();
    for (int i = 0; i < items.size() && i < 12; ++i)
        items[i]->setText(QLocale().toString(QDate(Calendar->Year(), i + 1, 1), QStringLiteral("MMMM  yyyy")));
}

void TCalendarForm::SetMonth(int month)
{
    Calendar->SetMonth(month);
    UpdateMonthCaption();
}

void TCalendarForm::TodayButtonClick()
{
    Calendar->SetSelectedDate(TVeskCalendar::Today());
    UpdateMonthCaption();
}

// The result must be set before the picker closes: hiding it runs FormClose at once, and that
// reads ModalResult.
void TCalendarForm::SelectDay()
{
    DateChosen = true;
    ModalResult = mrOk;
    ClosePicker();
}

// hide() comes back through hideEvent and FormClose, and writing to the target can set off
// handlers of its own; the flag makes a nested call return at once.
void TCalendarForm::ClosePicker()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    m_closing = false;
}

void TCalendarForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FormClose();
}

void TCalendarForm::FormClose()
{
    DateChosen = true;
    if (ModalResult != mrOk)
        return;
    // Taken back before the write, so a second hide event cannot write the date again.
    ModalResult = mrCancel;
    QWidget* target = TargetControl;
    if (!target)
        return;
    const QString text = DateToStr(DateTimeFromQDate(Calendar->SelectedDate()));
    // A data control's date goes through its field at once: the record enters edit
    // state, takes the text and is updated from its controls.
    auto writeField = [&text](TField* field, bool readOnly, const QString& shown) {
        // An unchanged text leaves the record alone: choosing the date already shown does not put
        // the data set into edit state.
        if (readOnly || !field || shown == text)
            return;
        TDataSet* dataSet = field->DataSet();
        if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
            dataSet->Edit();
        field->SetText(text);
        dataSet->UpdateRecord();
    };
    // The data controls are tried before the plain line edit: one that is also a QLineEdit would
    // otherwise get the text on screen without the write through its field.
    if (auto* combo = qobject_cast<TVeskDBComboEdit*>(target)) {
        writeField(combo->Field(), combo->IsReadOnly() || combo->isReadOnly(), combo->text());
    } else if (auto* edit = qobject_cast<TVeskDBEdit*>(target)) {
        writeField(edit->Field(), edit->IsReadOnly() || edit->isReadOnly(), edit->text());
    } else if (auto* line = qobject_cast<QLineEdit*>(target)) {
        if (!line->isReadOnly() && line->text() != text)
            line->setText(text);
    }
}

void TCalendarForm::PopupFor(QWidget* control)
{
    if (!control)
        return;
    if (qobject_cast<QAbstractButton*>(control) && control->parentWidget())
        control = control->parentWidget();
    // Must come before SetSelectedDate below: left true from the last close, DateChosen would let
    // OnChange call SelectDay and set ModalResult to mrOk, and a click elsewhere would then write
    // a date nobody chose.
    DateChosen = false;
    ModalResult = mrCancel;
    TField* field = nullptr;
    QString text;
    if (auto* combo = qobject_cast<TVeskDBComboEdit*>(control)) {
        field = combo->Field();
        text = combo->text();
        // The extra button docked in the combo is hidden while a date is picked.
        if (QWidget* extra = combo->ExtraButton(); extra && extra->isVisible())
            extra->hide();
    } else if (auto* edit = qobject_cast<TVeskDBEdit*>(control)) {
        field = edit->Field();
        text = edit->text();
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        text = line->text();
    }
    TargetControl = control;
    // The top left of the contents is the anchor and the control's full height is added: contents
    // at (2, 2) in a control 22 high at screen (300, 100) put the picker at (302, 124).
    const QPoint origin = control->mapToGlobal(control->contentsRect().topLeft());
    move(origin.x(), origin.y() + control->height());
    Calendar->SetUseCurrentDate(false);
    QDate start = TVeskCalendar::Today();
    // A text that is no date opens the picker on today.
    TDateTime value = 0;
    if (!text.isEmpty()) {
        // A date-time field may show a time as well, so its text is read as both; any other text
        // must start with a digit to be tried as a date.
        if (field && field->DataType() == ftDateTime) {
            if (TryStrToDateTime(text, value))
                start = QDateFromDateTime(value);
        } else if (text[0].isDigit()) {
            if (TryStrToDate(text, value))
                start = QDateFromDateTime(value);
        }
    }
    Calendar->SetSelectedDate(start);
    DateChosen = false;
    UpdateMonthCaption();
    show();
    raise();
    activateWindow();
    Calendar->setFocus(Qt::PopupFocusReason);
}

void TCalendarForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ButtonPanel->ArrangeButtons();
}

// The grid gets the focus on opening, so keys come here when a focused child leaves them
// unhandled. Escape sets mrCancel before closing, so that FormClose writes nothing.
void TCalendarForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        ModalResult = mrCancel;
        ClosePicker();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SelectDay();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCalendarForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both pointers are null until the constructor has made the widgets, hence the test. A panel
    // 207 wide and a button 64 wide give x = 143 / 2 = 71.
    if (TodayButton && TodayPanel)
        TodayButton->move((TodayPanel->width() - TodayButton->width()) / 2, TodayButton->y());
}
