// Starting programs: a recording opener found on PATH gets each argument whole and the
// runner does not wait for it; start failures give the reason texts. The engine callback
// switch, repeated.
#include "controls/exec.h"
#include "controls/veskcallback.h"
#include "platform/ui/dialogseam.h"
#include "recordingprogram.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// A folder with an executable script "opener" that writes each argument on its own line
// into "<folder>/args.txt", then sleeps (so a runner that waited would hang).
QString MakeRecordingOpener()
{
    return vesktest::MakeRecordingProgram(QStringLiteral("opener"), QStringLiteral("args.txt"), true);
}

// Polls every 20 ms, for at most 10 seconds, because the started program writes its file on its
// own time. If the file never appears the open fails and the list is empty, which fails the
// caller's comparison.
QStringList WaitForLines(const QString& file)
{
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(file) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Puts the folder in front of the old PATH, so its program is found first while the usual tools
// stay reachable. The old value returns when the scope ends.
struct PathScope
{
    explicit PathScope(const QString& dir) : saved(qgetenv("PATH"))
    {
        qputenv("PATH", dir.toLocal8Bit() + ':' + saved);
    }
    ~PathScope() { qputenv("PATH", saved); }
    QByteArray saved;
};

} // namespace

TEST(ExecRun, StartsTheOpenerOnThePathWithWholeArgumentsAndDoesNotWait)
{
    const QString dir = MakeRecordingOpener();
    PathScope path(dir);
    TExec exec;
    exec.ProgName = QStringLiteral("opener");
    // A file name with blanks and shell characters stays one argument.
    exec.ProgParams = QStringLiteral("/srv/vesk data/Database.log; rm -rf x");
    // Leftovers from an earlier run, which a successful Run has to clear.
    exec.Message = QStringLiteral("old");
    exec.Returncode = 7;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(exec.Run()) << exec.Message.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(exec.Returncode, 0);
    EXPECT_TRUE(exec.Message.isEmpty());
    EXPECT_GT(exec.Instance, 0);
    // Splitting at blanks would record five lines here, from /srv/vesk to x, instead of one.
    EXPECT_EQ(WaitForLines(dir + QStringLiteral("/args.txt")),
              QStringList{QStringLiteral("/srv/vesk data/Database.log; rm -rf x")});
    ::kill(pid_t(exec.Instance), SIGTERM);

    // WaitForLines stops as soon as the file exists, so without this removal it would read the
    // first run's arguments.
    QFile::remove(dir + QStringLiteral("/args.txt"));
    // $HOME has to arrive as typed, which shows that no shell expands the arguments.
    ASSERT_TRUE(exec.Run({QStringLiteral("a b"), QStringLiteral("$HOME")}));
    EXPECT_EQ(WaitForLines(dir + QStringLiteral("/args.txt")), (QStringList{QStringLiteral("a b"), QStringLiteral("$HOME")}));
    ::kill(pid_t(exec.Instance), SIGTERM);
}

TEST(ExecRun, StartFailuresGiveTheirReasons)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("noexec"));
    // Created without execute permission, so the file exists but cannot be started. That is the
    // case expecting reason 5.
    QFile plain(dir + QStringLiteral("/plain"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    struct Case { QString program; int reason; const char* text; };
    // A missing file in an existing folder gives 2, while a missing folder gives 3. An empty
    // program name counts as a file not found.
    const Case cases[] = {
        {QStringLiteral("vesk-no-such-program-here"), 2, "File Not Found"},
        {dir + QStringLiteral("/missing"), 2, "File Not Found"},
        {dir + QStringLiteral("/nofolder/prog"), 3, "Path Not Found"},
        {dir + QStringLiteral("/plain"), 5, "Sharing Violation"},
        {QString(), 2, "File Not Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        TExec exec;
        exec.ProgName = c.program;
        // A stale process id that a failed start must set back to 0.
        exec.Instance = 99;
        EXPECT_FALSE(exec.Run());
        EXPECT_EQ(exec.Returncode, 1);
        EXPECT_EQ(exec.Reasoncode, c.reason);
        EXPECT_EQ(exec.Message, QString::fromLatin1(c.text));
        EXPECT_EQ(exec.Instance, 0);
    }
    // None of the cases above produces these two codes, so their texts are looked up directly.
    EXPECT_EQ(TExec::ReasonText(16), QStringLiteral("Program Already Running"));
    EXPECT_EQ(TExec::ReasonText(15), QStringLiteral("Incorrect Windows Version"));
}

TEST(VeskCallBackSwitch, RepeatedCallsChangeNothing)
{
    // Clears messages recorded earlier, so the last check sees only those of this test.
    TDialogSeam::Reset();
    TVeskCallBack callback;
    int calls = 0;
    callback.OnCallBack = [&](TVeskCallBack*) { ++calls; };
    callback.SetActive(false);
    EXPECT_FALSE(callback.Registered());
    callback.SetActive(true);
    // A second registration would make the single progress call below count 2.
    callback.SetActive(true);
    EXPECT_TRUE(callback.Registered());
    RaiseGeneralProgress(10, QString());
    EXPECT_EQ(calls, 1) << "registered once, called once";
    callback.SetActive(false);
    callback.SetActive(false);
    EXPECT_FALSE(callback.Registered());
    // The count stays at 1 because the callback was taken out; the second switch-off had nothing
    // left to remove.
    RaiseGeneralProgress(20, QString());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}
