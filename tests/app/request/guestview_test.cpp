// A request opened by a user who may not edit records (a Guest): every field of the window,
// the form's own fields included, is read-only and grey, and a key that would edit the
// request is refused with the reason on the status bar. A user with the right types in.
// The calendar buttons of the date fields: the date a user picks with one goes into the
// request, a guest's request stays as it was; a day clicked with the mouse is the day
// written. The button docked inside Days Open opens Date Information.
#include "tests/app/request/requestwindowfixture.h"
#include "app/request/dateinfoform.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/veskcalendar.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/workdata.h"

#include "peoplerows.h"
#include "pictures.h"
#include "prioritycodes.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GuestViewTest : public vesktest::RequestWindowFixture
{
protected:
    void SetUp() override
    {
        RequestWindowFixture::SetUp();
        AddTestPeople(server + "/Database", {{"GUS", "Guest"}, {"ANN", "User"}});
        AddTestStatuses(server + "/Database", {{"Open", 0}});
        AddPriorityCodes(server + "/Database");
        TTable log;
        log.SetDatabaseName(server + "/Database");
        log.SetTableName(tnLog);
        log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (1, 'Printer jams', 'Open')")
                                    .arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                                {});
    }
    // Logs in as Id and shows request 1.
    TProbForm* OpenAs(const QString& Id)
    {
        if (!Login(Id))
            return nullptr;
        TProbForm* form = Open("1");
        if (form) {
            form->show();
            QApplication::processEvents();
        }
        return form;
    }
};

// The line edits bound to the request's fields: the fixed ones and the form's.
QList<QLineEdit*> FieldEdits(TProbForm* Form)
{
    QList<QLineEdit*> edits;
    for (QLineEdit* edit : Form->findChildren<QLineEdit*>())
        if (edit->isVisible() && (qobject_cast<TVeskDBEdit*>(edit) || qobject_cast<TVeskDBComboEdit*>(edit)))
            edits << edit;
    return edits;
}

// Enters the next-action date, clicks the calendar button docked in it and picks the day
// after today with the keys; the field's date afterwards (null when empty).
QDate PickTheNextDayWithTheDateButton(TProbForm* Form, const QString& Picture)
{
    auto* edit = qobject_cast<TVeskDBEdit*>(Form->FormPanel->FindFieldControl(fn_Nxt_Action));
    TSpeedBtn* button = Form->DateButton;
    if (!edit || !button) {
        ADD_FAILURE() << "no next-action edit or no calendar button";
        return QDate();
    }
    EXPECT_FALSE(button->isVisible());
    edit->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 5000));
    // Inside the edit's right edge, left of its up-down, as high as the edit's inside.
    EXPECT_EQ(button->parentWidget(), edit);
    EXPECT_EQ(button->geometry().right() + 1, Form->NextActionUpDown->x());
    EXPECT_EQ(button->height(), edit->contentsRect().height());
    EXPECT_EQ(button->toolTip(), "Show calendar");
    vesktest::KeepPicture(Form->grab().toImage(), Picture + ".png");

    QTest::mouseClick(button, Qt::LeftButton);
    TCalendarForm* picker = CalendarForm();
    if (!picker || !picker->isVisible()) {
        ADD_FAILURE() << "the click opened no calendar";
        return QDate();
    }
    EXPECT_EQ(picker->TargetControl.data(), static_cast<QWidget*>(edit));
    vesktest::KeepPicture(vesktest::GrabWithPopup(Form, picker, 0), Picture + "-calendar.png");
    QTest::keyClick(picker->Calendar, Qt::Key_Right);
    QTest::keyClick(picker->Calendar, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
    TField* next = Form->TabLog->FieldByName(fn_Nxt_Action);
    return next->IsNull() ? QDate() : QDateFromDateTime(next->AsDateTime());
}

// Clicks the cell of Day in the open picker with the mouse, as a user does.
void ClickDay(TCalendarForm* Picker, int Day)
{
    TVeskCalendar* calendar = Picker->Calendar;
    for (int row = 1; row <= 6; ++row)
        for (int col = 0; col < 7; ++col)
            if (calendar->DayCellText(col, row) == QString::number(Day)) {
                const QPoint at = calendar->CellRect(col, row).center();
                QTest::mouseMove(calendar->viewport(), at);
                QTest::mouseClick(calendar->viewport(), Qt::LeftButton, {}, at);
                return;
            }
    ADD_FAILURE() << "no cell shows day " << Day;
}

// Focuses Edit, clicks the calendar button it docks and, in the picker that opens on
// 15 March, clicks Day; false when no picker opened or it stayed open.
bool PickWithTheMouse(QWidget* Edit, QWidget* Button, int Day, const QString& Picture)
{
    QApplication::setActiveWindow(Edit->window());
    Edit->setFocus();
    if (!QTest::qWaitFor([&] { return Button->isVisible() && Button->parentWidget() == Edit; }, 5000)) {
        ADD_FAILURE() << "no calendar button in " << Edit->objectName().toStdString();
        return false;
    }
    QTest::mouseClick(Button, Qt::LeftButton);
    TCalendarForm* picker = CalendarForm();
    if (!picker || !picker->isVisible()) {
        ADD_FAILURE() << "the click opened no calendar";
        return false;
    }
    EXPECT_EQ(picker->Calendar->SelectedDate(), QDate(2024, 3, 15));
    vesktest::KeepPicture(vesktest::GrabWithPopup(Edit->window(), picker, 0), Picture);
    ClickDay(picker, Day);
    EXPECT_FALSE(picker->isVisible()) << "a click on a day closes the picker";
    return !picker->isVisible();
}

} // namespace

TEST_F(GuestViewTest, ADayClickedInThePickerIsTheDayWrittenInEveryDateField)
{
    vesktest::ValueScope today(TVeskCalendar::TodayHook, [] { return QDate(2024, 3, 15); });
    TProbForm* form = OpenAs("ANN");
    ASSERT_TRUE(form);
    const auto shown = [](int Day) { return DateToStr(DateTimeFromQDate(QDate(2024, 3, Day))); };

    auto* next = qobject_cast<TVeskDBEdit*>(form->FormPanel->FindFieldControl(fn_Nxt_Action));
    ASSERT_TRUE(next);
    ASSERT_TRUE(PickWithTheMouse(next, form->DateButton, 20, "request-next-action-click-" + Scale() + ".png"));
    ASSERT_FALSE(form->TabLog->FieldByName(fn_Nxt_Action)->IsNull());
    EXPECT_EQ(QDateFromDateTime(form->TabLog->FieldByName(fn_Nxt_Action)->AsDateTime()), QDate(2024, 3, 20));

    auto* target = qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(fn_Target));
    ASSERT_TRUE(target);
    ASSERT_TRUE(PickWithTheMouse(target, form->DateBitBtn, 22, "request-target-click-" + Scale() + ".png"));
    EXPECT_EQ(form->TabLog->FieldByName(fn_Target)->AsString(), shown(22));

    // Date Information, opened by a click on Days Open: its open date takes the clicked day.
    bool picked = false;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& dates = static_cast<TDateInfoForm&>(dialog);
        dates.show();
        picked = PickWithTheMouse(dates.Log_Open_Date, dates.DateButton, 25, "dateinfo-open-date-click-" + Scale() + ".png");
        EXPECT_EQ(QDateFromDateTime(form->TabLog->FieldByName(fn_OPEN_DATE)->AsDateTime()), QDate(2024, 3, 25));
        dates.accept();
        return dates.result();
    });
    QTest::mouseClick(form->Log_Days_Open, Qt::LeftButton);
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
    EXPECT_TRUE(picked);
    EXPECT_EQ(QDateFromDateTime(form->TabLog->FieldByName(fn_OPEN_DATE)->AsDateTime()), QDate(2024, 3, 25));
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    form->TabLog->Cancel();
    FreeCalendarForm();
}

// The button docked inside Days Open, right of its number, opens Date Information under
// the field; the field itself still opens it on a click or a key.
TEST_F(GuestViewTest, TheButtonInsideDaysOpenOpensDateInformation)
{
    {
        TTable log;
        log.SetDatabaseName(server + "/Database");
        log.SetTableName(tnLog);
        log.Open();
        log.Edit();
        log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(DateTimeFromQDate(QDate::currentDate().addDays(-1234)));
        log.Post();
    }
    TProbForm* form = OpenAs("ANN");
    ASSERT_TRUE(form);
    TVeskDBEdit* days = form->Log_Days_Open;
    TSpeedBtn* button = form->DateInfoBtn;
    ASSERT_TRUE(button);
    EXPECT_EQ(button->parentWidget(), days);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->geometry().right(), days->contentsRect().right());
    EXPECT_EQ(button->height(), days->contentsRect().height());
    EXPECT_GE(days->textMargins().right(), button->width()) << "the number runs under the button";
    EXPECT_FALSE(button->Glyph().isNull());
    vesktest::KeepPicture(form->grab().toImage(), "request-dateinfo-button-" + Scale() + ".png");
    vesktest::KeepPicture(form->HeaderPanel->grab().toImage(), "request-dateinfo-button-header-" + Scale() + ".png");

    QStringList opened;
    auto expectPopup = [&](const char* How) {
        TDialogSeam::QueueDialogHandler([&, How](QDialog& dialog) {
            opened << QString(How) + ":" + dialog.windowTitle();
            // The popup's top-right corner stands under the field's bottom-right corner.
            EXPECT_EQ(dialog.geometry().topRight() + QPoint(1, 0),
                      days->mapToGlobal(QPoint(days->width(), days->height())))
                << How;
            if (QString(How) == "button") {
                dialog.show();
                vesktest::KeepPicture(vesktest::GrabWithPopup(form, &dialog, 0), "request-dateinfo-from-button-" + Scale() + ".png");
            }
            static_cast<TDateInfoForm&>(dialog).CancelClick();
            return dialog.result();
        });
    };
    expectPopup("button");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0) << "the button opened nothing";
    TDialogSeam::Reset();
    expectPopup("field");
    QTest::mouseClick(days, Qt::LeftButton, {}, QPoint(4, days->height() / 2));
    expectPopup("key");
    QTest::keyClick(days, Qt::Key_Space);
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
    EXPECT_EQ(opened, (QStringList{"button:Date Information", "field:Date Information", "key:Date Information"}));
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
}

TEST_F(GuestViewTest, AGuestSeesEveryFieldReadOnlyAndGreyAndIsToldWhyTypingIsRefused)
{
    TProbForm* form = OpenAs("GUS");
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->FormPanel->FindFieldControl(fn_STATUS));
    const QList<QLineEdit*> edits = FieldEdits(form);
    ASSERT_GT(edits.size(), 8);
    const QColor face = ColorToQColor(clBtnFace);
    for (QLineEdit* edit : edits) {
        SCOPED_TRACE(edit->objectName().toStdString());
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->palette().color(QPalette::Base), face) << "looks editable";
    }
    vesktest::KeepPicture(form->grab().toImage(), "request-guest-" + Scale() + ".png");

    // Typing into the status field, F9 (Edit) and F2 (Save): refused, and the reason shows.
    auto* status = qobject_cast<QLineEdit*>(form->FormPanel->FindFieldControl(fn_STATUS));
    ASSERT_TRUE(status);
    const QString before = status->text();
    for (const char* key : {"x", "F9", "F2"}) {
        SCOPED_TRACE(key);
        form->StatusPanel->SetMessage(QString());
        status->setFocus();
        if (QString(key) == "x")
            QTest::keyClicks(status, "x");
        else
            QTest::keyClick(status, QString(key) == "F9" ? Qt::Key_F9 : Qt::Key_F2);
        EXPECT_EQ(form->StatusPanel->LastMessage(), "View only, cannot edit");
        EXPECT_EQ(status->text(), before);
        EXPECT_EQ(form->TabLog->State(), dsBrowse);
    }
    vesktest::KeepPicture(form->grab().toImage(), "request-guest-refused-" + Scale() + ".png");
}

TEST_F(GuestViewTest, AUserWithTheRightTypesIntoTheFormsFields)
{
    TProbForm* form = OpenAs("ANN");
    ASSERT_TRUE(form);
    auto* title = form->Log_TITLE;
    EXPECT_FALSE(title->isReadOnly());
    EXPECT_NE(title->palette().color(QPalette::Base), ColorToQColor(clBtnFace));
    auto* status = qobject_cast<QLineEdit*>(form->FormPanel->FindFieldControl(fn_STATUS));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isReadOnly());
    form->StatusPanel->SetMessage(QString());
    title->setFocus();
    QTest::keyClicks(title, "!");
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    EXPECT_NE(form->StatusPanel->LastMessage(), "View only, cannot edit");
}

TEST_F(GuestViewTest, TheDateButtonPicksTheDateForAUserWhoMayEditAndNotForAGuest)
{
    vesktest::ValueScope today(TVeskCalendar::TodayHook, [] { return QDate(2024, 3, 15); });
    struct Case
    {
        const char* user;
        QDate picked;
        TDataSetState state;
    };
    for (const Case& c : {Case{"ANN", QDate(2024, 3, 16), dsEdit}, Case{"GUS", QDate(), dsBrowse}}) {
        SCOPED_TRACE(c.user);
        TProbForm* form = OpenAs(c.user);
        ASSERT_TRUE(form);
        EXPECT_EQ(PickTheNextDayWithTheDateButton(form, "request-date-button-" + QString(c.user).toLower() + "-" + Scale()),
                  c.picked);
        EXPECT_EQ(form->TabLog->State(), c.state);
        // The target, a lookup combo, docks the other calendar button right of its own text.
        auto* target = qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(fn_Target));
        ASSERT_TRUE(target);
        target->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->DateBitBtn->isVisible(); }, 5000));
        EXPECT_EQ(form->DateBitBtn->parentWidget(), target);
        EXPECT_EQ(form->DateBitBtn->toolTip(), "Show calendar");
        vesktest::KeepPicture(form->grab().toImage(), "request-target-date-button-" + QString(c.user).toLower() + "-" + Scale() + ".png");
        QTest::mouseClick(form->DateBitBtn, Qt::LeftButton);
        ASSERT_TRUE(CalendarForm() && CalendarForm()->isVisible());
        EXPECT_EQ(CalendarForm()->TargetControl.data(), static_cast<QWidget*>(target));
        QTest::keyClick(CalendarForm()->Calendar, Qt::Key_Escape);
        EXPECT_FALSE(CalendarForm()->isVisible());
        if (form->TabLog->State() != dsBrowse)
            form->TabLog->Cancel();
        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        work.reset();
        host.reset();
    }
    FreeCalendarForm();
}
