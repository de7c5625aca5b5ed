// The time entry dialog over a real time table: what the boxes show of stored records, what
// OK stores, and what an edit of the description alone leaves alone.
#include "app/request/timeform.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/ui/dialogseam.h"
#include "services/timerecords.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/zorvcontrols.h"

#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A TDateTime counts days, so one minute is 1/1440 of a day and 62 * Minute is a duration of 1:02.
constexpr double Minute = 1.0 / (24 * 60);

// Gives each test its own new server directory with a recorder on its time table, so the records
// and counts a test reads are the ones it stored itself.
class TimeFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        recorder = std::make_unique<TZorvTimeRecorder>(nullptr, QString(), databaseDir, tnLogTime);
    }
    // Stores a record of request 42 and returns its index after a reload.
    int Store(TDateTime start, double worked, const QString& description)
    {
        TZorvTimeRecord record(nullptr, recorder.get());
        record.ID = 42;
        record.Person = "ANN";
        record.Start = start;
        record.SetDuration(worked);
        record.Description = description;
        // AddRecord hands back the record's TimeID, not its place in the list. The place is known
        // only after the reload, so the loop looks the ID up and returns -1 when it isn't there.
        const int timeID = recorder->AddRecord(&record);
        recorder->LoadRecords(42);
        for (int i = 0; i < recorder->Count(); ++i)
            if (recorder->GetRecord(i)->TimeID == timeID)
                return i;
        return -1;
    }
    // Names the pictures only. Whatever QT_SCALE_FACTOR is set to counts as 150; its value is not
    // read.
    QString scale() const { return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"; }

    QString databaseDir;
    std::unique_ptr<TZorvTimeRecorder> recorder;
};

} // namespace

TEST_F(TimeFormTest, StoredTimesTheBoxesCannotShowSurviveAnEditOfTheDescription)
{
    const TDateTime day = EncodeDate(2026, 3, 9);
    // One stored record and the box indexes it must show. The start hour's index is the hour less
    // one (9 is 8, 12 is 11), minutes go in steps of five (7 shows as index 1, 30 as 6), and ap is
    // 0 for AM, 1 for PM. The worked hours start at 0, so their index is the hours themselves, or
    // -1 when the box has no such entry.
    struct Case
    {
        TDateTime start;
        double worked;
        int hourIndex, minuteIndex, ap, durationHours, durationMinuteIndex;
    } cases[] = {
        {day + EncodeTime(9, 7, 0, 0), 62 * Minute, 8, 1, 0, 1, 0},          // 9:07, 1:02 worked
        {day + EncodeTime(14, 30, 0, 0), (26 * 60 + 10) * Minute, 1, 6, 1, 26, 2}, // 26 h 10 min
        {day + EncodeTime(0, 0, 0, 0), 75 * 60 * Minute, 11, 0, 0, -1, 0},    // above the box's 60 hours
    };
    for (const Case& c : cases) {
        const int index = Store(c.start, c.worked, "first");
        ASSERT_GE(index, 0);
        TTimeForm form;
        form.Setup(42, index, recorder.get(), true, "ANN");
        EXPECT_EQ(form.windowTitle(), "Time Entry: " + FormatDateTime("c", c.start));
        EXPECT_EQ(form.StartHourBox->currentIndex(), c.hourIndex);
        EXPECT_EQ(form.StartMinBox->currentIndex(), c.minuteIndex);
        EXPECT_EQ(form.StartAP->currentIndex(), c.ap);
        EXPECT_EQ(form.DurationHourBox->currentIndex(), c.durationHours);
        EXPECT_EQ(form.DurationMinBox->currentIndex(), c.durationMinuteIndex);
        EXPECT_EQ(form.DateEdit->text(), DateToStr(day));
        // Kept before OK, because the record is found again by its ID after the reload.
        const int timeID = form.Result();
        if (c.durationHours == 26) {
            form.show();
            vesktest::KeepPicture(form.grab().toImage(), "timeform-existing-" + scale() + ".png");
        }

        form.DescriptionMemo->setPlainText("second");
        // OK must be enabled for the 75 hour record too, though its hours box has nothing
        // selected.
        ASSERT_TRUE(form.OKButton->isEnabled());
        form.accept();
        recorder->LoadRecords(42);
        const TZorvTimeRecord* stored = recorder->FindRecord(timeID);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->Description, "second");
        // 1e-7 of a day is about 9 ms. Had OK stored what the boxes show, 9:07 would come back as
        // 9:05, some 0.0014 of a day off, and fail here.
        EXPECT_NEAR(stored->Start, c.start, 1e-7);
        EXPECT_NEAR(stored->Worked, c.worked, 1e-7);
    }
}

TEST_F(TimeFormTest, ANewEntryNeedsTimeWorkedAndTwelveAmIsMidnight)
{
    TTimeForm form;
    // Index -1 asks for a new entry; Result stays -1 until OK has stored it.
    form.Setup(42, -1, recorder.get(), true, "BOB");
    EXPECT_EQ(form.windowTitle(), " New Time Entry");
    EXPECT_EQ(form.Result(), -1);
    EXPECT_EQ(form.PersonEdit->text(), "BOB");
    EXPECT_FALSE(form.OKButton->isEnabled()) << "no time worked yet";

    const TDateTime day = EncodeDate(2026, 5, 4);
    form.DateEdit->setText(DateToStr(day));
    form.StartHourBox->setCurrentIndex(11); // 12
    form.StartMinBox->setCurrentIndex(0);
    form.StartAP->setCurrentIndex(0);       // AM
    EXPECT_FALSE(form.OKButton->isEnabled()) << "a start but no time worked";
    // Index 12 is 12 hours here, as this box starts at 0; half a day, hence the 0.5 expected
    // below.
    form.DurationHourBox->setCurrentIndex(12);
    EXPECT_TRUE(form.OKButton->isEnabled());
    form.DescriptionMemo->setPlainText("night shift");
    form.show();
    vesktest::KeepPicture(form.grab().toImage(), "timeform-new-" + scale() + ".png");
    form.accept();
    EXPECT_GE(form.Result(), 0);

    recorder->LoadRecords(42);
    const TZorvTimeRecord* stored = recorder->FindRecord(form.Result());
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->Start, day, 1e-7) << "12 AM is the start of the day";
    EXPECT_NEAR(stored->Worked, 0.5, 1e-7) << "12 hours stay 12 hours";
    EXPECT_EQ(stored->Person, "BOB");

    // An invalid date makes the record invalid again.
    TTimeForm again;
    // Date and start are left as Setup fills them, so one hour worked is enough to enable OK.
    again.Setup(42, -1, recorder.get(), true, "BOB");
    again.DurationHourBox->setCurrentIndex(1);
    EXPECT_TRUE(again.OKButton->isEnabled());
    again.DateEdit->setText("not a date");
    EXPECT_FALSE(again.OKButton->isEnabled());
}

TEST_F(TimeFormTest, WithoutTheEditRightAnEntryIsReadOnlyAndStoresNothing)
{
    const int index = Store(EncodeDate(2026, 1, 5) + EncodeTime(10, 0, 0, 0), 60 * Minute, "kept");
    recorder->LoadRecords(42);
    const int before = recorder->Count();
    // Queued before ShowTimeEntry, which runs the dialog through this handler. It calls accept()
    // directly because a click on the disabled OK button would do nothing, and the test would not
    // reach the form's own check.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TTimeForm&>(d);
        EXPECT_FALSE(form.OKButton->isEnabled());
        EXPECT_TRUE(form.DescriptionMemo->isReadOnly());
        form.accept();
        return int(QDialog::Accepted);
    });
    // The shown record's TimeID comes back even though nothing was stored.
    const int shown = ShowTimeEntry(42, index, recorder.get(), false, "ANN");
    EXPECT_EQ(shown, recorder->GetRecord(index)->TimeID);
    recorder->LoadRecords(42);
    EXPECT_EQ(recorder->Count(), before);
    EXPECT_EQ(recorder->GetRecord(index)->Description, "kept");
}
