// The month grid and the date picker: cells of a month by the start of the week, month
// steps and element changes that keep the day inside the month, and the picker writing a
// chosen date into a bound edit of a real table.
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/veskcalendar.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {
struct PickerScope {
    ~PickerScope() { FreeCalendarForm(); }
};
} // namespace

TEST(VeskCalendar, FirstDayCellsAndMonthSteps)
{
    vesktest::ValueScope today(TVeskCalendar::TodayHook, [] { return QDate(2024, 3, 15); });
    TVeskCalendar calendar;
    calendar.resize(210, 150);
    calendar.SetSelectedDate(QDate(2024, 6, 10)); // 1 June 2024 is a Saturday
    EXPECT_EQ(calendar.DayCellText(6, 1), QStringLiteral("1"));
    EXPECT_EQ(calendar.DayCellText(5, 1), QString());
    EXPECT_EQ(calendar.DayCellText(0, 6), QStringLiteral("30"));
    calendar.SetSelectedDate(QDate(2024, 9, 10)); // 1 September 2024 is a Sunday
    EXPECT_EQ(calendar.DayCellText(0, 1), QStringLiteral("1"));
    // The current cell follows the day: 10 September is column 2 of the second row.
    EXPECT_EQ(calendar.Col(), 2);
    EXPECT_EQ(calendar.Row(), 2);
    calendar.SetStartOfWeek(1);
    EXPECT_EQ(calendar.DayCellText(6, 1), QStringLiteral("1"));

    calendar.SetSelectedDate(QDate(2023, 1, 31));
    calendar.ShowNextMonth();
    EXPECT_EQ(calendar.SelectedDate(), QDate(2023, 2, 28));
    calendar.SetSelectedDate(QDate(2024, 3, 31));
    calendar.ShowPreviousMonth();
    EXPECT_EQ(calendar.SelectedDate(), QDate(2024, 2, 29));

    // Setting the month or year keeps the day inside the new month.
    const struct {
        QDate from;
        int element; // 1 year, 2 month
        int value;
        QDate expected;
    } cases[] = {
        {QDate(2023, 1, 31), 2, 2, QDate(2023, 2, 28)},
        {QDate(2024, 1, 31), 2, 2, QDate(2024, 2, 29)},
        {QDate(2024, 2, 29), 1, 2023, QDate(2023, 2, 28)},
        {QDate(2024, 5, 31), 2, 6, QDate(2024, 6, 30)},
        {QDate(2024, 5, 31), 2, 13, QDate(2024, 5, 31)},
        {QDate(2024, 5, 31), 1, 0, QDate(2024, 5, 31)},
    };
    for (const auto& c : cases) {
        calendar.SetSelectedDate(c.from);
        int changes = 0;
        calendar.OnChange = [&](TVeskCalendar*) { ++changes; };
        if (c.element == 1)
            calendar.SetYear(c.value);
        else
            calendar.SetMonth(c.value);
        EXPECT_EQ(calendar.SelectedDate(), c.expected) << c.from.toString().toStdString() << " " << c.value;
        EXPECT_EQ(changes, c.expected != c.from ? 1 : 0);
        calendar.OnChange = nullptr;
    }
    // A day beyond the month is ignored.
    calendar.SetSelectedDate(QDate(2023, 2, 10));
    calendar.SetDay(30);
    EXPECT_EQ(calendar.Day(), 10);
    EXPECT_FALSE(calendar.UseCurrentDate());

    calendar.SetSelectedDate(QDate(2024, 3, 15));
    calendar.setWindowTitle(QStringLiteral("calendar"));
    calendar.show();
    vesktest::KeepPicture(calendar.grab().toImage(), QStringLiteral("calendar.png"));
}

TEST(VeskCalendar, PickerWritesTheChosenDateIntoTheEdit)
{
    vesktest::ValueScope today(TVeskCalendar::TodayHook, [] { return QDate(2024, 3, 15); });
    PickerScope pickerScope;
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("CAL"));
    db.SetDirectory(vesktest::newTempDir(QStringLiteral("cal")));
    db.Open();
    TTable table;
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(QStringLiteral("Dates"));
    table.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
    table.FieldDefs().Add(QStringLiteral("Due"), ftString, 20);
    table.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
    table.CreateTable();
    db.Execute(QStringLiteral("INSERT INTO Dates VALUES (1, 'not a date')"), {});
    table.Open();
    TDataSource source;
    source.SetDataSet(&table);
    QWidget window;
    window.resize(300, 100);
    auto* edit = new TVeskDBEdit(&window);
    edit->setGeometry(10, 10, 150, 20);
    edit->SetDataSource(&source);
    edit->SetDataField(QStringLiteral("Due"));
    window.show();

    // A text that is no date opens the picker on today; Escape writes nothing.
    ShowCalendarFor(edit);
    TCalendarForm* picker = CalendarForm();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->Calendar->SelectedDate(), QDate(2024, 3, 15));
    vesktest::KeepPicture(picker->grab().toImage(), QStringLiteral("datepicker.png"));
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(table.State(), dsBrowse);

    // Choosing a day writes it through the field.
    ShowCalendarFor(edit);
    picker->Calendar->SetDay(20);
    picker->SelectDay();
    EXPECT_EQ(table.State(), dsEdit);
    const QString written = DateToStr(DateTimeFromQDate(QDate(2024, 3, 20)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Due"))->AsString(), written);
    table.Post();

    // The same date again, or into a read-only edit: nothing is written.
    ShowCalendarFor(edit);
    EXPECT_EQ(picker->Calendar->SelectedDate(), QDate(2024, 3, 20));
    picker->SelectDay();
    EXPECT_EQ(table.State(), dsBrowse);
    edit->ApplyReadOnly(true);
    ShowCalendarFor(edit);
    picker->Calendar->SetDay(21);
    picker->SelectDay();
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Due"))->AsString(), written);
    source.SetDataSet(nullptr);
}

TEST(VeskCalendar, PickerReadsAndWritesTheDateTimeFieldOfAComboEdit)
{
    vesktest::ValueScope today(TVeskCalendar::TodayHook, [] { return QDate(2024, 3, 15); });
    PickerScope pickerScope;
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("CALCOMBO"));
    db.SetDirectory(vesktest::newTempDir(QStringLiteral("calcombo")));
    db.Open();
    TTable table;
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(QStringLiteral("Dates"));
    table.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
    table.FieldDefs().Add(QStringLiteral("Due"), ftDateTime);
    table.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
    table.CreateTable();
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("_ID"))->SetAsInteger(1);
    // A time of day makes the text no plain date: only a date-time reading finds the day.
    table.FieldByName(QStringLiteral("Due"))->SetAsDateTime(EncodeDate(2024, 5, 7) + EncodeTime(14, 30, 0, 0));
    table.Post();
    TDataSource source;
    source.SetDataSet(&table);
    QWidget window;
    window.resize(300, 100);
    auto* combo = new TVeskDBComboEdit(&window);
    combo->setGeometry(10, 10, 180, 20);
    combo->SetDataSource(&source);
    combo->SetDataField(QStringLiteral("Due"));
    auto* calendarButton = new QToolButton(combo);
    calendarButton->setGeometry(150, 0, 16, 20);
    combo->SetExtraButton(calendarButton);
    window.show();
    calendarButton->show();
    ASSERT_TRUE(calendarButton->isVisible());

    // Opened from the button docked in the combo: the combo is the target, its field is
    // read as a date-time and its extra button goes.
    ShowCalendarFor(calendarButton);
    TCalendarForm* picker = CalendarForm();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->TargetControl.data(), static_cast<QWidget*>(combo));
    EXPECT_EQ(picker->Calendar->SelectedDate(), QDate(2024, 5, 7));
    EXPECT_FALSE(calendarButton->isVisible());
    EXPECT_EQ(picker->pos(), combo->mapToGlobal(combo->contentsRect().topLeft()) + QPoint(0, combo->height()));

    // The chosen day is written through the field at once.
    picker->Calendar->SetDay(20);
    picker->SelectDay();
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Due"))->AsDateTime(), EncodeDate(2024, 5, 20));
    EXPECT_EQ(combo->text(), table.FieldByName(QStringLiteral("Due"))->DisplayText());
    table.Post();

    // A read-only combo takes nothing.
    combo->SetReadOnly(true);
    ShowCalendarFor(combo);
    EXPECT_EQ(picker->Calendar->SelectedDate(), QDate(2024, 5, 20));
    picker->Calendar->SetDay(21);
    picker->SelectDay();
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Due"))->AsDateTime(), EncodeDate(2024, 5, 20));
    source.SetDataSet(nullptr);
}
