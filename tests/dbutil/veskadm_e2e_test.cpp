// The administrator's road: another user is connected to a server directory (on the
// desktop the real Vesk, logged in; in-process a helper holding Log); VeskAdm starts on
// the shutdown page, which shows the user, green; "Manual Shutdown" and
// "Apply" with Yes turn the light red and flashing and write the shutdown into the
// system INI file; a second start hands over to the first window and ends; "Show Log"
// hands the run log to the desktop opener. Once on a real desktop (Xvfb, openbox,
// xdotool, screenshots), once in-process offscreen asserting the window and the file.
#include "dbutil/backupform.h"
#include "dbutil/singleinstance.h"
#include "data/schema/dbengine.h"
#include "platform/ui/dialogseam.h"
#include "desktop.h"
#include "tests/app/leavevesk.h"
#include "fixedlocale.h"
#include "recordingprogram.h"
#include "utilityfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

using namespace utilitytest;

namespace {

// A folder holding "xdg-open", which records its arguments one per line in
// "<folder>/opened.txt".
QString RecordingOpener()
{
    return vesktest::MakeRecordingProgram(QStringLiteral("xdg-open"), QStringLiteral("opened.txt"));
}

QStringList WaitForLines(const QString& File, int TimeoutMs = 15000)
{
    QDeadlineTimer deadline(TimeoutMs);
    while (!QFileInfo::exists(File) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return ReadLines(File);
}

// The connected user's program: registered under this desktop's user, Log held open.
struct ConnectedUser
{
    explicit ConnectedUser(const QString& Server)
    {
        const QString database = Server + QStringLiteral("/Database");
        process.start(vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("lockholder")),
                      {GetNetworkUserName(), database, database});
        ready = process.waitForReadyRead(20000) && process.readAll().contains("ready");
    }
    ~ConnectedUser()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
    }
    QProcess process;
    bool ready = false;
};

struct PathScope
{
    explicit PathScope(const QString& Dir) : saved(qgetenv("PATH")) { qputenv("PATH", Dir.toLocal8Bit() + ':' + saved); }
    ~PathScope() { qputenv("PATH", saved); }
    QByteArray saved;
};

} // namespace

TEST(VeskAdmEndToEnd, ShutdownOnARealDesktop)
{
    const QString server = NewServer();
    // The default tab settings Vesk starts with (an empty file, as a new installation has).
    QFile(server + QStringLiteral("/Default.zvp")).open(QIODevice::WriteOnly);
    const QString opener = RecordingOpener();
    PathScope path(opener);

    vesktest::Desktop desktop;
    // The connected user is the real program, logged in as ADMIN (People is empty).
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    desktop.Grab(QStringLiteral("desktop-veskadm-vesk-logged-in-100.png"));

    const QString program = vesktest::binDir() + QStringLiteral("/VeskAdm");
    QProcess& adm = desktop.Start(program, {QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("3")});
    const QString window = desktop.WaitForWindow(QStringLiteral("Zorvane Vesk Database Utility"), 90000);
    ASSERT_FALSE(window.isEmpty()) << desktop.Error().toStdString() << " state " << int(adm.state()) << " exit "
                                   << adm.exitCode() << " " << adm.readAllStandardError().toStdString();
    QThread::msleep(500);
    desktop.Grab(QStringLiteral("desktop-veskadm-shutdown-green-100.png"));

    // Alt+M ticks "Manual Shutdown": its note comes first. The key goes again only while the
    // utility still takes the focus, that is while no note stands in front of it.
    const QString note = desktop.KeyForWindow(window, {"alt+m"}, QStringLiteral("Confirm Vesk Shutdown"), adm.processId());
    ASSERT_FALSE(note.isEmpty()) << desktop.Grab(QStringLiteral("desktop-veskadm-stuck.png")).toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-note-100.png"));
    // The window takes keys again only once the modal note is gone from the screen.
    ASSERT_TRUE(desktop.KeyToClose(note, {"Return"})) << desktop.Error().toStdString();
    QThread::msleep(500);
    desktop.Grab(QStringLiteral("desktop-veskadm-shutdown-yellow-100.png"));

    // Apply is the default button: Enter, then Yes. Enter goes to the utility only once it
    // holds the focus again, and again only while no question came.
    const QString question = desktop.KeyForWindow(window, {"Return"}, QStringLiteral("Confirm Vesk Shutdown"),
                                                  adm.processId());
    ASSERT_FALSE(question.isEmpty()) << desktop.Grab(QStringLiteral("desktop-veskadm-stuck.png")).toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-question-100.png"));
    ASSERT_TRUE(desktop.KeyToClose(question, {"y"})) << desktop.Error().toStdString();

    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    TShutdownSchedule schedule;
    QDeadlineTimer deadline(15000);
    do {
        QThread::msleep(100);
        ReadShutdownSchedule(schedule, ini, QStringLiteral("Database Admin"));
        // The keys are written one after the other: wait for the last of them.
    } while (!(schedule.ShutDown && schedule.ShutDownTime != 0) && !deadline.hasExpired());
    EXPECT_TRUE(schedule.ShutDown);
    EXPECT_GT(schedule.ShutDownTime, Now() - 1);
    // The red light flashes (twice a second): three grabs a quarter second apart.
    for (int i = 1; i <= 3; ++i) {
        QThread::msleep(250);
        desktop.Grab(QStringLiteral("desktop-veskadm-shutdown-red-%1-100.png").arg(i));
    }

    // A second start ends at once and the first window comes to the front.
    const QString other = desktop.WaitForWindow(QStringLiteral("Zorvane Vesk Database Utility"));
    QProcess& second = desktop.Start(program, {QStringLiteral("/P"), server});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(adm.state(), QProcess::Running);
    QThread::msleep(300);
    desktop.Grab(QStringLiteral("desktop-veskadm-second-start-100.png"));

    // "Show Log": the run log goes to the desktop opener. The buttons stand right-aligned
    // in the bottom strip, 120 wide and 10 apart; Show Log is the first of four.
    // The utility in front first: a click is never repeated.
    ASSERT_TRUE(desktop.Activate(window));
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", window, "170", "450"}));
    ASSERT_TRUE(desktop.Click());
    const QStringList opened = WaitForLines(opener + QStringLiteral("/opened.txt"));
    EXPECT_EQ(opened, QStringList{server + QStringLiteral("/Database.log")});
    desktop.Grab(QStringLiteral("desktop-veskadm-after-show-log-100.png"));

    // The running Vesk reads the shutdown at its next check and tells its user.
    const QString told = desktop.WaitForWindow(QStringLiteral("^System Shutdown$"), 90000);
    EXPECT_FALSE(told.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab(QStringLiteral("desktop-veskadm-vesk-told-100.png"));
}

TEST(VeskAdmEndToEnd, ShutdownInProcess)
{
    TDialogSeam::Reset();
    vesktest::USFormatScope us;
    vesktest::FixedNowScope clock(EncodeDate(2024, 3, 5) + EncodeTime(14, 0, 0, 0));
    TBackupForm::HaltHook = [](int) {};
    const QString server = NewServer();
    ConnectedUser user(server);
    ASSERT_TRUE(user.ready);
    const QString me = GetNetworkUserName().toUpper();

    // This process is the first copy on its (offscreen) desktop.
    const QString runtime = vesktest::newTempDir(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    TSingleInstance instance(QStringLiteral("VeskAdm"));
    ASSERT_TRUE(instance.Claim());

    TBackupForm form({QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("3")},
                     vesktest::binDir() + QStringLiteral("/VeskAdm"));
    ASSERT_FALSE(form.Halted());
    int activated = 0;
    instance.OnActivate = [&] {
        ++activated;
        form.BringToFront();
    };
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.CurrentPage(), 2);
    EXPECT_EQ(form.Light(), 1);
    EXPECT_EQ(form.StateLabel->text(), QStringLiteral("1 network connection: ") + me
                                           + QStringLiteral("\n\nVesk is enabled and accessible by users."));

    TDialogSeam::QueueMessageAnswer(mrOk);
    form.ManualShutdown->click();
    EXPECT_EQ(form.Light(), 2);
    EXPECT_TRUE(form.StateLabel->text().endsWith(QStringLiteral("Vesk will be disabled when the changes are applied.")));
    TDialogSeam::QueueMessageAnswer(mrYes);
    form.DoitButton->click();
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 2);
    EXPECT_EQ(TDialogSeam::ShownMessages().at(1).Text,
              QStringLiteral("Shutdown Vesk?\r\rActive copies of vesk will be terminated within 2 minutes."));
    EXPECT_EQ(form.Light(), 3);
    EXPECT_TRUE(form.Flashing());
    EXPECT_EQ(form.StateLabel->text(), QStringLiteral("1 network connection: ") + me
                                           + QStringLiteral("\nVesk is shutdown.\nVesk was disabled at 3/5/2024 2:00:00 PM.\n"
                                                            "Uncheck the Manual Shutdown button to enable Vesk."));
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    TShutdownSchedule schedule;
    ReadShutdownSchedule(schedule, ini, QStringLiteral("Database Admin"));
    EXPECT_TRUE(schedule.ShutDown);
    EXPECT_NEAR(schedule.ShutDownTime, EncodeDate(2024, 3, 5) + EncodeTime(14, 0, 0, 0), 1e-6);
    EXPECT_FALSE(schedule.Active);

    // The second start, the real program, hands over and ends with 0.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    second.setProcessEnvironment(env);
    second.start(vesktest::binDir() + QStringLiteral("/VeskAdm"), {QStringLiteral("/P"), server});
    QDeadlineTimer deadline(20000);
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        second.waitForFinished(10);
    }
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(activated, 1);

    // Show Log hands the log file to the opener, as one argument.
    const QString opener = RecordingOpener();
    PathScope path(opener);
    ASSERT_TRUE(form.ShowLogButton->isEnabled());
    form.ShowLogButton->click();
    EXPECT_EQ(WaitForLines(opener + QStringLiteral("/opened.txt")), QStringList{server + QStringLiteral("/Database.log")});

    instance.OnActivate = nullptr;
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    TBackupForm::HaltHook = nullptr;
    TDialogSeam::Reset();
}
