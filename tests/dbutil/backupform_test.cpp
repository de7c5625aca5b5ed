// The utility's window in-process, offscreen: the shutdown page's apply with a fixed clock
// and scripted answers read back as the running programs read it; its states, lights and
// texts; the users connected, counted in other processes; the job frame with a test job.
#include "dbutil/backupform.h"
#include "controls/data/zorvinccombo.h"
#include "controls/data/zorvcontrols.h"
#include "data/schema/dbengine.h"
#include "dbutil/netconnections.h"
#include "dbutil/utilityhost.h"
#include "platform/db/database.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "fixedlocale.h"
#include "pictures.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace utilitytest;

namespace {

// The section of VeskSys.ini in which the shutdown keys are written and read back.
const QString Admin = QStringLiteral("Database Admin");

// The queued answers and the list of shown boxes are shared by the whole process. Clearing them on
// both sides of a test keeps a leftover answer from being taken by a box of another test.
struct SeamScope
{
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};

// Opens the window with the given command line. The check is an EXPECT because gtest's ASSERT
// returns without a value and cannot be used in a function that has a result; a halted form is
// therefore reported but still handed to the caller.
std::unique_ptr<TBackupForm> OpenForm(const QStringList& Arguments)
{
    auto form = std::make_unique<TBackupForm>(Arguments, vesktest::binDir() + QStringLiteral("/VeskAdm"));
    EXPECT_FALSE(form->Halted());
    form->show();
    QApplication::processEvents();
    return form;
}

// The form's texts part their lines with a carriage return, while the label shows line feeds.
// Expected texts are written the first way and converted here before they are compared with the
// label.
QString LabelText(const QString& Text)
{
    return QString(Text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The captions of the boxes shown since the last Reset, in order. Comparing the whole list also
// finds a box that should not have come up.
QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// Other users' programs: each registers under its user and holds Log open (or, for an
// SQL system, only registers as a running Vesk).
class OtherUsers
{
public:
    // With a Login, the program has logged in to Vesk as that user.
    void Start(const QString& User, const QString& NetDir, const QString& DatabaseDir = QString(),
               const QString& Login = QString())
    {
        auto process = std::make_unique<QProcess>();
        // The helper takes its arguments by position: user, net folder, database folder, login. A
        // Login thus needs a DatabaseDir as well; without one it would move up into the place of
        // the folder.
        QStringList args{User, NetDir};
        if (!DatabaseDir.isEmpty())
            args << DatabaseDir;
        if (!Login.isEmpty())
            args << Login;
        process->start(vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("lockholder")), args);
        // Waits up to 20 seconds for the helper to say that it is ready, so that the caller can
        // count it straight away. A failed ASSERT leaves Start but not the test that called it;
        // the process is not yet in the list then and ends with its local pointer.
        ASSERT_TRUE(process->waitForReadyRead(20000)) << process->readAllStandardError().toStdString();
        ASSERT_TRUE(process->readAll().contains("ready"));
        m_processes.push_back(std::move(process));
    }
    void StopAll()
    {
        for (auto& p : m_processes) {
            // Closing the channel gives the helper the end of its input, which is its sign to
            // finish. If it is still running after 10 seconds, clear() destroys the QProcess, and
            // that kills the program.
            p->closeWriteChannel();
            p->waitForFinished(10000);
        }
        m_processes.clear();
    }
    // Also runs when a failed ASSERT leaves a test early, so that no helper stays connected during
    // the tests that follow.
    ~OtherUsers() { StopAll(); }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

class ShutdownPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook belongs to the class and captures this fixture, so TearDown must take it away
        // before the fixture is destroyed.
        TBackupForm::HaltHook = [this](int Code) { halted = Code; };
        server = NewServer();
        ini = std::make_unique<TIniMemo>(server + QStringLiteral("/VeskSys.ini"));
    }
    void TearDown() override { TBackupForm::HaltHook = nullptr; }

    // The page number after /T counts from 1: with 3 the form opens on the page that CurrentPage
    // reports as 2.
    std::unique_ptr<TBackupForm> Open() { return OpenForm({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("3")}); }

    vesktest::USFormatScope us;
    SeamScope seam;
    QString server;
    std::unique_ptr<TIniMemo> ini;
    int halted = -1;
};

TEST_F(ShutdownPage, ApplyWritesWhatTheRunningProgramsRead)
{
    // One row of the table: the keys stored beforehand and the time, the edit a person makes, the
    // boxes with their answers, and then what must be found in the file and on the form after
    // Apply.
    struct Case
    {
        const char* name;
        QList<std::pair<QString, QString>> before; // [Database Admin] keys written first
        TDateTime now;
        std::function<void(TBackupForm&)> edit;
        QList<int> answers;               // scripted boxes, in order
        QStringList expectedBoxes;
        bool written;
        // Null for a case that writes nothing, as there is no schedule to look at then.
        std::function<void(const TShutdownSchedule&)> check;
        // 1 is green, 2 yellow and 3 red.
        int light;
    };
    const TDateTime jan10 = EncodeDate(2024, 1, 10); // a Wednesday
    const QList<Case> cases = {
        {"manual shutdown, Yes", {}, jan10 + EncodeTime(9, 30, 0, 0),
         [](TBackupForm& f) { f.ManualShutdown->click(); }, {mrOk, mrYes},
         {"Confirm Vesk Shutdown", "Confirm Vesk Shutdown"}, true,
         [&](const TShutdownSchedule& s) {
             EXPECT_TRUE(s.ShutDown);
             // The time has been through the text of the ini file, so a small difference is
             // allowed: 1e-6 of a day is about 0.09 seconds.
             EXPECT_NEAR(s.ShutDownTime, jan10 + EncodeTime(9, 30, 0, 0), 1e-6);
             EXPECT_FALSE(s.Active);
         },
         3},
        {"manual shutdown, No writes nothing", {}, jan10, [](TBackupForm& f) { f.ManualShutdown->click(); },
         {mrOk, mrNo}, {"Confirm Vesk Shutdown", "Confirm Vesk Shutdown"}, false, nullptr, 2},
        {"11 PM to 2 AM every day, in force at 1 AM", {}, jan10 + EncodeTime(1, 0, 0, 0),
         [](TBackupForm& f) {
             f.ShutActiveCheckBox->click();
             // The hour list starts at 1, so the index is the hour less one: 10 means 11, which
             // with PM is stored as 23, and 1 means 2, which with AM stays 2.
             f.ShutHourBox->SetItemIndex(10);  // 11
             f.AP1->SetItemIndex(1);           // PM
             f.StartHourBox->SetItemIndex(1);  // 2
             f.AP2->SetItemIndex(0);           // AM
         },
         {mrYes}, {"Confirm Vesk Shutdown"}, true,
         [](const TShutdownSchedule& s) {
             EXPECT_TRUE(s.Active);
             EXPECT_EQ(s.DisableHour, 23);
             EXPECT_EQ(s.EnableHour, 2);
             EXPECT_EQ(s.DisableDay, 0);
             // The window runs over midnight. At 1 AM the hour is below both 23 and 2 and must
             // still count as inside; because the shutdown starts at once, Apply asks first and
             // the light turns red.
             EXPECT_TRUE(IsInShutdownWindow(s));
             EXPECT_FALSE(s.ShutDown);
         },
         3},
        {"12 AM to 12 PM on Friday, not in force: no question", {}, jan10 + EncodeTime(15, 0, 0, 0),
         [](TBackupForm& f) {
             f.ShutActiveCheckBox->click();
             // Entry 0 stands for every day, so the weekdays begin at 1 with Sunday and Friday is
             // 6. The clock stands on a Wednesday, which keeps this window out of force: no box
             // comes up and the light stays green.
             f.DayComboBox->SetItemIndex(6);   // Friday
             // Twelve is the last entry and the special case of the conversion: 12 AM must become
             // hour 0, while 12 PM stays 12 and is not raised to 24.
             f.ShutHourBox->SetItemIndex(11);  // 12
             f.AP1->SetItemIndex(0);           // AM
             // The minutes go in steps of five from 0, so index 3 is 15 and index 11 is 55.
             f.ShutMinBox->SetItemIndex(3);    // 15
             f.StartHourBox->SetItemIndex(11); // 12
             f.AP2->SetItemIndex(1);           // PM
             f.StartMinBox->SetItemIndex(11);  // 55
         },
         {}, {}, true,
         [](const TShutdownSchedule& s) {
             EXPECT_EQ(s.DisableDay, 6);
             EXPECT_EQ(s.DisableHour, 0);
             EXPECT_EQ(s.DisableMin, 15);
             EXPECT_EQ(s.EnableHour, 12);
             EXPECT_EQ(s.EnableMin, 55);
         },
         1},
        {"unticking the schedule leaves day and times",
         {{"ShutdownActive", "1"}, {"DisableDay", "3"}, {"DisableHour", "5"}, {"DisableMin", "10"}, {"EnableHour", "6"},
          {"EnableMin", "20"}},
         jan10 + EncodeTime(15, 0, 0, 0), [](TBackupForm& f) { f.ShutActiveCheckBox->click(); }, {}, {}, true,
         [](const TShutdownSchedule& s) {
             // Unticking changes the active flag alone. Day 3 and the times 5:10 and 6:20 must
             // come back as they were stored, so that switching the schedule off does not lose it.
             EXPECT_FALSE(s.Active);
             EXPECT_EQ(s.DisableDay, 3);
             EXPECT_EQ(s.DisableHour, 5);
             EXPECT_EQ(s.DisableMin, 10);
             EXPECT_EQ(s.EnableHour, 6);
             EXPECT_EQ(s.EnableMin, 20);
         },
         1},
        {"ending a manual shutdown", {{"Shutdown", "1"}, {"ShutDownTime", "45000.5"}}, jan10,
         [](TBackupForm& f) { f.ManualShutdown->click(); }, {mrOk}, {"Confirm Vesk Enable"}, true,
         [](const TShutdownSchedule& s) {
             EXPECT_FALSE(s.ShutDown);
             // Clearing the flag is not enough; the stored time 45000.5 has to go back to 0 as
             // well.
             EXPECT_EQ(s.ShutDownTime, 0);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server and one ini file. Without this the keys applied by one case
        // would be the starting state of the next, and the check for a written Shutdown key would
        // find an old one.
        ini->EraseSection(Admin);
        for (const auto& [key, value] : c.before)
            ini->WriteString(Admin, key, value);
        // Must stand before the form is opened, so that the form and the schedule check below see
        // the same moment.
        vesktest::FixedNowScope clock(c.now);
        TDialogSeam::Reset();
        auto form = Open();
        ASSERT_EQ(form->CurrentPage(), 2);
        // Queued before the edit and not just before Apply, because ticking the manual shutdown
        // already opens a box. In the first case that box takes mrOk and the one from Apply takes
        // mrYes.
        for (int answer : c.answers)
            TDialogSeam::QueueMessageAnswer(answer);
        c.edit(*form);
        EXPECT_TRUE(form->ScheduleChanged());
        EXPECT_TRUE(form->DoitButton->isEnabled());
        form->DoitButton->click();
        EXPECT_EQ(Captions(), c.expectedBoxes);
        // Together with the captions this shows that each scripted answer was used by a box; one
        // left over would mean that a question was not asked.
        EXPECT_EQ(TDialogSeam::PendingMessageAnswers(), 0);
        // A separate reader, opened after Apply, sees the file as another program would.
        TIniMemo reader(ini->FileName());
        // The section was emptied above, so finding the Shutdown key proves that Apply wrote it;
        // the default "none" comes back when the key is missing. A case with keys of its own
        // cannot be judged this way and counts as written, which leaves the proof to its check
        // function.
        EXPECT_EQ(reader.ReadString(Admin, QStringLiteral("Shutdown"), QStringLiteral("none")) != QStringLiteral("none")
                      || !c.before.isEmpty(),
                  c.written);
        if (c.check) {
            TShutdownSchedule schedule;
            ReadShutdownSchedule(schedule, reader, Admin);
            c.check(schedule);
        }
        // After a write the form and the file agree, so nothing is left to apply. After the answer
        // No the edit stays open, which is why that case expects yellow.
        if (c.written) {
            EXPECT_FALSE(form->ScheduleChanged());
            EXPECT_FALSE(form->DoitButton->isEnabled());
        }
        EXPECT_EQ(form->Light(), c.light);
    }
}

TEST_F(ShutdownPage, StatesLightsAndTexts)
{
    vesktest::FixedNowScope clock(EncodeDate(2024, 1, 10) + EncodeTime(9, 30, 0, 0));
    auto form = Open();
    // Ends in its own carriage return. The texts that add another one show an empty line below the
    // connections; the text of a shutdown in force does not.
    const QString none = QStringLiteral("No network connections\r");
    EXPECT_EQ(form->Light(), 1);
    EXPECT_EQ(form->StateLabel->text(), LabelText(none + "\r" + "Vesk is enabled and accessible by users."));
    EXPECT_EQ(form->DoitButton->text(), QStringLiteral("Apply"));
    EXPECT_FALSE(form->DoitButton->isEnabled());
    EXPECT_EQ(form->DurationPanel->text(), QStringLiteral(" Disabled"));

    // Ticking: yellow, and the note is shown (Vesk is not disabled yet).
    form->ManualShutdown->click();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Confirm Vesk Shutdown")});
    EXPECT_EQ(TDialogSeam::ShownMessages().value(0).Text, QStringLiteral("Vesk will be disabled when you apply this change."));
    EXPECT_EQ(form->Light(), 2);
    EXPECT_EQ(form->StateLabel->text(), LabelText(none + "\r" + "Vesk will be disabled when the changes are applied."));
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DoitButton->click();
    EXPECT_EQ(form->Light(), 3);
    // The red light stands still here: flashing also needs someone who is still connected.
    EXPECT_FALSE(form->Flashing()) << "nobody is connected";
    EXPECT_EQ(form->StateLabel->text(),
              LabelText(none + "Vesk is shutdown.\rVesk was disabled at 1/10/2024 9:30:00 AM.\r"
                        + "Uncheck the Manual Shutdown button to enable Vesk."));

    // Unticking a manual shutdown in force: the enable note, yellow until applied.
    TDialogSeam::Reset();
    // This is an edit on the form; the stored shutdown stays in force until Apply, so ticking the
    // box again below brings back red without a new note.
    form->ManualShutdown->click();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Confirm Vesk Enable")});
    EXPECT_EQ(form->Light(), 2);
    EXPECT_EQ(form->StateLabel->text(), LabelText(none + "\r" + "Vesk will be enabled when the changes are applied."));
    // Ticking it again while it is still in force: "already shutdown", no note.
    TDialogSeam::Reset();
    form->ManualShutdown->click();
    EXPECT_EQ(Captions(), QStringList());
    EXPECT_EQ(form->Light(), 3);

    // A schedule in force now, applied: red with the schedule's text.
    TDialogSeam::Reset();
    // Ends the manual shutdown first. If it stayed in force, the red light expected below could
    // come from it and would prove nothing about the schedule.
    form->ManualShutdown->click();
    form->DoitButton->click();
    form->ShutActiveCheckBox->click();
    // The list index is again the hour less one. The fixed clock says 9:30, inside the window from
    // 9 to 10 AM, so the shutdown is in force as soon as it is applied.
    form->ShutHourBox->SetItemIndex(8);  // 9 AM
    form->StartHourBox->SetItemIndex(9); // 10 AM
    // The length comes from the values now in the boxes, which have not been applied yet.
    EXPECT_EQ(form->DurationPanel->text(), FormatShutdownWindowLength(form->EditedSchedule()));
    EXPECT_EQ(form->Light(), 2);
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DoitButton->click();
    EXPECT_EQ(form->Light(), 3);
    EXPECT_EQ(form->StateLabel->text(), LabelText(none + GetScheduledShutdownText()));

    // Leaving the page and coming back re-reads the keys: an unapplied edit is lost.
    form->ShutActiveCheckBox->click();
    EXPECT_TRUE(form->ScheduleChanged());
    form->SelectPage(0);
    form->SelectPage(2);
    EXPECT_FALSE(form->ScheduleChanged());
    // The stored schedule is active, so reading it again ticks the box that was unticked a moment
    // ago.
    EXPECT_TRUE(form->ShutActiveCheckBox->isChecked());
}

TEST_F(ShutdownPage, UsersConnectedInOtherProcesses)
{
    vesktest::FixedNowScope clock(EncodeDate(2024, 1, 10) + EncodeTime(9, 30, 0, 0));
    const QString database = server + QStringLiteral("/Database");
    auto form = Open();
    int count = -1;
    QString text;
    // The utility's own open Log does not count.
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(text, QStringLiteral("No network connections\r"));

    OtherUsers users;
    users.Start(QStringLiteral("bob"), database, database);
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, QStringLiteral("1 network connection: BOB\r"));
    users.StopAll();

    // A copy that has logged in is named by its Vesk user, not by the account it runs under.
    users.Start(QStringLiteral("root"), database, database, QStringLiteral("Boss"));
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, QStringLiteral("1 network connection: BOSS\r"));
    users.StopAll();
    users.Start(QStringLiteral("bob"), database, database);

    // The same user's own Vesk counts; the same user twice is one entry.
    users.Start(GetNetworkUserName(), database, database);
    users.Start(QStringLiteral("bob"), database, database);
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 2);
    // The account running the test is not known beforehand, so its name is looked for in the text
    // and the whole line is not compared.
    EXPECT_TRUE(text.contains(GetNetworkUserName().toUpper())) << text.toStdString();

    // A manual shutdown with users still connected flashes red.
    TDialogSeam::QueueMessageAnswer(mrOk);
    form->ManualShutdown->click();
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DoitButton->click();
    EXPECT_EQ(form->Light(), 3);
    EXPECT_TRUE(form->Flashing());
    EXPECT_TRUE(form->FlashTimer->isActive());
    // The red lamp goes off and on.
    QSet<qint64> pictures;
    QElapsedTimer flashing;
    flashing.start();
    // Keeps events running for 1.3 seconds, as the flash timer could not fire during a plain
    // sleep, and stores a hash of the lamp's pixels on each pass. Two different hashes mean the
    // two pictures of a flash; one would be a lamp that stands still, and three would mean a stray
    // picture.
    while (flashing.elapsed() < 1300) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QImage lamp = form->GIFImage->pixmap().toImage();
        pictures.insert(qint64(qHashBits(lamp.constBits(), size_t(lamp.sizeInBytes()))));
    }
    EXPECT_EQ(pictures.size(), 2);
    users.StopAll();

    for (const char* name : {"u1", "u2", "u3", "u4", "u5", "u6", "u7"})
        users.Start(QString::fromLatin1(name), database, database);
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 7);
    // The count stays 7 while the text names the first five users and ends in dots.
    EXPECT_EQ(text, QStringLiteral("7 network connections: U1,U2,U3,U4,U5...\r"));
    users.StopAll();
    // The manual shutdown is still in force, so the flashing can stop only because the page counts
    // the users again and finds none.
    form->RefreshShutdownPage();
    EXPECT_FALSE(form->Flashing()) << "the users are gone";
}

TEST_F(ShutdownPage, AFailingCountShowsItsBoxOnce)
{
    auto form = Open();
    TDialogSeam::Reset();
    // The Log table is gone: every reload fails.
    {
        TTable log;
        log.SetDatabaseName(server + QStringLiteral("/Database"));
        log.SetTableName(QStringLiteral("Log"));
        log.DeleteTable();
    }
    int count = -1;
    QString text;
    // The count starts at -1 and must come back as 0, so a failing count sets it too. Three
    // failures may show one box between them; otherwise each refresh would bring up another.
    for (int i = 0; i < 3; ++i) {
        form->CountNetworkConnections(count, text);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), 1);
}

TEST(ShutdownPageSQL, CountsTheRunningVeskSessions)
{
    SeamScope seam;
    TBackupForm::HaltHook = [](int) {};
    const QString server = NewSQLServer();
    auto form = OpenForm({QStringLiteral("/P"), server});
    // No /T is given here: for this SQL server the form opens on the shutdown page by itself.
    EXPECT_EQ(form->CurrentPage(), 2);
    int count = -1;
    QString text;
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 0);
    OtherUsers users;
    users.Start(QStringLiteral("carol"), server + QStringLiteral("/Net"));
    users.Start(QStringLiteral("dave"), server + QStringLiteral("/Net"));
    form->CountNetworkConnections(count, text);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text, QStringLiteral("2 network connections: CAROL,DAVE\r"));
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    TBackupForm::HaltHook = nullptr;
}

// Desktops connected to the SQL server from other machines register in no folder this one
// sees: the server names their connections, each by its user (the network user before the
// login). Other test programs share the server, so only this test's users are looked at.
TEST(ShutdownPageSQL, CountsTheDesktopsConnectedToTheServer)
{
    // The process number is shared by no other running program. Added to the end of each user
    // name, it lets ours() pick out the connections of this run.
    const QString tag = QString::number(QCoreApplication::applicationPid());
    TDatabase database;
    database.SetDatabaseName(QStringLiteral("NETCOUNT"));
    database.SetDriverName(QStringLiteral("ODBC"));
    database.Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
    database.SetLoginPrompt(false);
    database.Open();
    TUtilityPaths paths;
    paths.UseSQL = true;
    paths.MainAlias = QStringLiteral("NetCount");
    // A new folder, and the helpers register in yet another one. A name that turns up in the list
    // can therefore only have come from the server.
    paths.NetFileDir = vesktest::newTempDir(QStringLiteral("net"));
    const auto ours = [&] {
        QStringList users;
        for (const QString& user : OtherDatabaseUsers(paths))
            if (user.endsWith(tag))
                users << user;
        return users;
    };
    EXPECT_EQ(ours(), QStringList());
    OtherUsers users;
    const QString elsewhere = vesktest::newTempDir(QStringLiteral("elsewhere"));
    // Here "pg" stands in the place of the database folder. The first helper logs in and must
    // appear as ANN and not as carol; the second has no login and appears under its network user.
    users.Start(QStringLiteral("carol") + tag, elsewhere, QStringLiteral("pg"), QStringLiteral("ANN") + tag);
    users.Start(QStringLiteral("dave") + tag, elsewhere, QStringLiteral("pg"));
    EXPECT_EQ(ours(), (QStringList{QStringLiteral("ANN") + tag, QStringLiteral("DAVE") + tag}));
    EXPECT_EQ(NetworkConnectionsText(ours()),
              QStringLiteral("2 network connections: ANN%1,DAVE%1\r").arg(tag));
    users.StopAll();
    QElapsedTimer clock;
    clock.start();
    // The server may take a moment to drop the connections of programs that have ended, so it is
    // asked every 100 ms for up to 20 seconds. The check after the loop then shows any name that
    // is left.
    while (!ours().isEmpty() && clock.elapsed() < 20000)
        QTest::qWait(100);
    EXPECT_EQ(ours(), QStringList()) << "connections gone with their programs";
}

// Runs the job frame with a job that copies nothing: DoTable notes each table, lets the test step
// in through onTable and fails for the tables named in failing. The frame's order, locking, boxes
// and log can thus be tested without a real backup.
class JobFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBackupForm::HaltHook = [](int) {};
        server = NewLevel0Server();
        job.Verb = QStringLiteral("Backup");
        job.StartingText = QStringLiteral("Starting Backup ");
        job.AbortedText = QStringLiteral("Backup Aborted");
        job.FailedText = QStringLiteral("Backup Failed");
        job.CompletedText = QStringLiteral("Backup Completed");
        // Both functions reach the form through the fixture and are called when a job runs, so
        // they can be set up here although the form is opened later by the test.
        job.SourceName = [this](int Row) { return QStringLiteral("ZORVANE_VESK_/") + form->TableList->item(Row)->text(); };
        job.DoTable = [this](int Row) {
            // Noted before the table can fail, so a failing table is in the list too.
            done << form->TableList->item(Row)->text();
            EXPECT_FALSE(form->ControlsEnabled());
            EXPECT_EQ(form->CancelButton->text(), QStringLiteral("Cancel"));
            EXPECT_TRUE(form->CancelButton->isEnabled());
            if (onTable)
                onTable(Row);
            // Throwing is how a job reports a failed table; the frame catches it and puts the
            // message into its question box.
            if (failing.contains(form->TableList->item(Row)->text()))
                throw Exception(QStringLiteral("Disk full"));
        };
        TBackupForm::PageJobs[0] = &job;
    }
    void TearDown() override
    {
        TBackupForm::PageJobs[0] = nullptr;
        TBackupForm::HaltHook = nullptr;
    }

    SeamScope seam;
    QString server;
    TUtilityJob job;
    // Declared after job and so destroyed before it: the job outlives the form that points to it.
    std::unique_ptr<TBackupForm> form;
    QStringList done;
    QStringList failing;
    std::function<void(int)> onTable;
};

TEST_F(JobFrame, CompletedFailedAndCancelled)
{
    form = OpenForm({QStringLiteral("/P"), server});
    ASSERT_TRUE(form->DoitButton->isEnabled());
    EXPECT_TRUE(form->ShowLogButton->isEnabled());

    // All tables, one information box.
    form->DoitButton->click();
    EXPECT_EQ(done, (QStringList{"Log", "LogCmt", "Priority", "Status"}));
    EXPECT_TRUE(form->LastJobCompleted());
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Caption, QStringLiteral("Backup Completed"));
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Icon, miInformation);
    EXPECT_TRUE(form->ControlsEnabled());
    EXPECT_EQ(form->CancelButton->text(), QStringLiteral("Close"));
    EXPECT_FALSE(form->LogOpen()) << "the file is complete on disk between jobs";

    // A failing table: OK goes on, the result is an error box.
    TDialogSeam::Reset();
    done.clear();
    failing = {QStringLiteral("LogCmt")};
    // OK means go on with the next table. All four are therefore tried, but one failure is enough
    // to end the run as failed.
    TDialogSeam::QueueMessageAnswer(mrOk);
    form->DoitButton->click();
    EXPECT_EQ(done.size(), 4);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 2);
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Caption, QStringLiteral("Cannot Backup"));
    EXPECT_EQ(TDialogSeam::ShownMessages().at(0).Text,
              QStringLiteral("Disk full\r\nCannot Backup table: ZORVANE_VESK_/LogCmt\r\n\r\nBackup incomplete."));
    EXPECT_EQ(TDialogSeam::ShownMessages().at(1).Caption, QStringLiteral("Backup Failed"));
    EXPECT_EQ(TDialogSeam::ShownMessages().at(1).Icon, miStop);

    // Cancel in the question stops; a ticked stop box stops after the first failure.
    for (const bool stopBox : {false, true}) {
        TDialogSeam::Reset();
        done.clear();
        form->HaltOnErrorBox->setChecked(stopBox);
        TDialogSeam::QueueMessageAnswer(stopBox ? mrOk : mrCancel);
        form->DoitButton->click();
        EXPECT_EQ(done, (QStringList{"Log", "LogCmt"}));
        EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Backup Failed"));
    }
    form->HaltOnErrorBox->setChecked(false);

    // Cancel pressed during the job: the current table finishes, then "Aborted".
    TDialogSeam::Reset();
    done.clear();
    failing.clear();
    // Row 1 is LogCmt. The click comes from inside its DoTable, while the job is running and the
    // button reads Cancel; Priority and Status are then not begun.
    onTable = [this](int Row) {
        if (Row == 1)
            form->CancelButton->click();
    };
    form->DoitButton->click();
    EXPECT_EQ(done, (QStringList{"Log", "LogCmt"}));
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Backup Aborted"));
    EXPECT_FALSE(form->LastJobCompleted());

    const QStringList log = ReadLines(server + QStringLiteral("/Database.log"));
    // Five jobs ran on this form: the completed one, the failed one, two in the loop and the
    // aborted one. Each adds one line of 80 dashes, and a later job keeps what the earlier ones
    // wrote.
    EXPECT_EQ(log.count(QString(80, QLatin1Char('-'))), 5);
    EXPECT_EQ(log.last().mid(25), QStringLiteral("Backup Aborted"));
}

TEST_F(JobFrame, AnUnavailableLogIsReportedOnceAndDisablesShowLog)
{
    form = OpenForm({QStringLiteral("/P"), server});
    // A folder where the log file should be: it cannot be opened for writing.
    QDir().mkpath(server + QStringLiteral("/Database.log"));
    form->DoitButton->click();
    // The second run shows that the form remembers the failure: no second box comes up, and both
    // jobs still do their four tables, 8 in all.
    form->DoitButton->click();
    EXPECT_EQ(Captions().count(QStringLiteral("Cannot Open Log")), 1);
    EXPECT_EQ(done.size(), 8);
    EXPECT_TRUE(form->LogFileName().isEmpty());
    EXPECT_TRUE(form->RunLogEdit->text().isEmpty());
    EXPECT_FALSE(form->ShowLogButton->isEnabled());
}

TEST_F(JobFrame, ChoicesFollowTheLevel)
{
    form = OpenForm({QStringLiteral("/P"), server});
    QStringList captions;
    for (int i = 0; i < form->Choices->count(); ++i)
        captions << form->Choices->item(i)->text();
    // The SQL page, which the form offers as its fourth choice for another kind of server, is not
    // in the list at level 0.
    EXPECT_EQ(captions, (QStringList{" Backup", " Compact/Repair", " Shutdown"}));
    // A click on a choice selects its page; while a job runs the list is fixed.
    form->Choices->setCurrentRow(2);
    EXPECT_EQ(form->CurrentPage(), 2);
    form->Choices->setCurrentRow(0);
    EXPECT_EQ(form->CurrentPage(), 0);
    // Checked from inside the job, because the list is locked just while one is running.
    onTable = [this](int) {
        EXPECT_FALSE(form->Choices->isEnabled());
        EXPECT_EQ(form->CurrentPage(), 0);
    };
    form->DoitButton->click();
}
