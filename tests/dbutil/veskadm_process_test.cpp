// VeskAdm in processes of its own, offscreen: the page, the compact box and the paths a
// command line gives on current, old and SQL server directories; two starts on one
// desktop; unattended runs with a test job, their exit status and the run log read back;
// start-ups that stop the program.
#include "utilityfixture.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace utilitytest;

namespace {

QString Helper()
{
    return vesktest::helperProgram(QStringLiteral("dbutil"), QStringLiteral("veskadm"));
}

// exitCode stays -1 for a program that timed out or crashed, which no expected status equals.
// report maps the keys of the state file to their values and is empty when no window reported.
struct Outcome
{
    int exitCode = -1;
    QMap<QString, QString> report;
    QString output;
};

// Runs the program to its end; with Report the window's state is read when it shows and
// the program ends there.
Outcome RunProgram(const QString& Program, const QStringList& Arguments, bool Report = true,
               const QMap<QString, QString>& Extra = {})
{
    QProcessEnvironment env = UtilityEnvironment();
    // A new directory for each run, so a state left by an earlier run cannot be taken for this
    // one's.
    const QString reportFile = vesktest::newTempDir(QStringLiteral("report")) + QStringLiteral("/state.txt");
    if (Report) {
        env.insert(QStringLiteral("VESKADM_TEST_REPORT"), reportFile);
        env.insert(QStringLiteral("VESKADM_TEST_QUIT"), QStringLiteral("1"));
    }
    // Inserted last, so an entry in Extra replaces a variable of the same name set above.
    for (auto it = Extra.begin(); it != Extra.end(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(Program, Arguments);
    Outcome run;
    // A program that hangs, for example in a message box nobody answers, is killed after 60
    // seconds. The second wait lets the killed process end before QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("timed out");
        return run;
    }
    // After a crash exitCode() has no meaning, so -1 is given instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    for (const QString& line : ReadLines(reportFile)) {
        // Split at the first "=" alone, so a value may contain more of them: "database=/a=b" gives
        // the key "database" and the value "/a=b".
        const int eq = line.indexOf(QLatin1Char('='));
        run.report.insert(line.left(eq), line.mid(eq + 1));
    }
    return run;
}

} // namespace

TEST(VeskAdmProcess, CommandLinesChooseThePageTheBoxesAndThePaths)
{
    // Blanks and mixed case in the directory name show that the paths come back exactly as given,
    // as the comparison is case-sensitive.
    const QString server = NewServer(QStringLiteral("Mixed Case Srv"));
    const QString old = NewLevel0Server();
    const QString oldWithDatabase = NewLevel0Server();
    // The same old layout plus a Database folder holding one table. The cases below expect level 1
    // and the table list "Log" for it, against level 0 and four tables without the folder.
    QDir(oldWithDatabase).mkpath(QStringLiteral("Database"));
    utilitytest::CreateTable(oldWithDatabase + QStringLiteral("/Database"), QStringLiteral("Log"));
    const QString sql = NewSQLServer();
    const QString otherIni = vesktest::newTempDir(QStringLiteral("ini")) + QStringLiteral("/Other.ini");
    // The copy has the same content, so the reported path alone tells which of the two files was
    // chosen.
    QFile::copy(server + QStringLiteral("/VeskSys.ini"), otherIni);
    // The choices begin with a blank in the list itself; "|" is the separator the helper joins
    // them with.
    const QString allChoices = QStringLiteral(" Backup| Compact/Repair| Shutdown| SQL Setup");

    struct Case
    {
        // expected names just the report keys a case is about; other keys are not compared.
        const char* name;
        QStringList arguments;
        QMap<QString, QString> expected;
    };
    // "/T" counts pages from 1 while the reported page counts from 0, so "/T 3" is expected as
    // page 2. A value that is no number or out of range gives page 0. On an SQL system the first
    // two choices are absent and the requests 1, 2 and 4 all end on page 2, the shutdown page. Of
    // two INI files on one command line the later one wins, whether given bare or by switch.
    const QList<Case> cases = {
        {"defaults", {"/P", server},
         {{"page", "0"}, {"compactcheck", "1"}, {"choices", allChoices}, {"level", "14"},
          {"runlog", server + "/Database.log"}, {"pathedit", server + "/Backup"}, {"patheditreadonly", "0"},
          {"database", server + "/Database"}, {"inifile", server + "/VeskSys.ini"}, {"doit", "Backup"},
          {"title", " " + server + " -  Backup"}}},
        {"shutdown page", {"/p", server, "/t", "3"}, {{"page", "2"}, {"doit", "Apply"}, {"doitenabled", "0"}}},
        {"compact page", {"/Path", server, "/Tab", "2"}, {{"page", "1"}, {"compactcheck", "1"}, {"doit", "Compact/Repair"}}},
        {"compact switch", {"/P", server, "/Compact"}, {{"page", "1"}, {"compactcheck", "1"}}},
        {"repair", {"/P", server, "/R"}, {{"page", "1"}, {"compactcheck", "0"}, {"doit", "Repair"}}},
        {"page not a number", {"/P", server, "/T", "x"}, {{"page", "0"}}},
        {"page out of range", {"/P", server, "/T", "9"}, {{"page", "0"}}},
        {"migrate changes nothing", {"/P", server, "/Migrate", "/T", "3"}, {{"page", "2"}}},
        {"backup dir as given", {"/P", server, "/B", server + "/My BACKUPS"},
         {{"pathedit", server + "/My BACKUPS"}, {"patheditreadonly", "1"}}},
        {"stop on error, daily", {"/P", server, "/S", "/D"}, {{"haltonerror", "1"}, {"daily", "1"}}},
        {"ini by switch", {"/P", server, "/F", otherIni}, {{"inifile", otherIni}}},
        {"bare ini, then switch wins", {"/P", server, server + "/VeskSys.ini", "/F", otherIni}, {{"inifile", otherIni}}},
        {"switch, then bare ini wins", {"/P", server, "/F", otherIni, server + "/VeskSys.ini"},
         {{"inifile", server + "/VeskSys.ini"}}},
        {"level 0", {"/P", old},
         {{"page", "0"}, {"level", "0"}, {"choices", " Backup| Compact/Repair| Shutdown"},
          {"tables", "Log|LogCmt|Priority|Status"}, {"database", old + "/Log"}, {"runlog", old + "/Database.log"}}},
        {"level 0 with a Database folder", {"/P", oldWithDatabase}, {{"level", "1"}, {"tables", "Log"}}},
        {"SQL, page 1", {"/P", sql, "/T", "1"}, {{"page", "2"}, {"choices", " Shutdown| SQL Setup"}}},
        {"SQL, page 2", {"/P", sql, "/T", "2"}, {{"page", "2"}}},
        {"SQL, no page 4", {"/P", sql, "/T", "4"}, {{"page", "2"}, {"doit", "Apply"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = RunProgram(Helper(), c.arguments);
        // Without a normal end there is no report worth comparing, so the test stops here; the
        // differing values below are all listed before the next case.
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        // A key missing from the report reads as an empty string and so fails, since no expected
        // value is empty.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(run.report.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST(VeskAdmProcess, TheSystemIniMayDifferInCase)
{
    const QString server = NewServer();
    // The program has to find the file under its other spelling and report the name as it stands
    // on disk, not the usual one.
    QFile::rename(server + QStringLiteral("/VeskSys.ini"), server + QStringLiteral("/VESKSYS.INI"));
    const Outcome run = RunProgram(Helper(), {QStringLiteral("/P"), server});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.report.value(QStringLiteral("inifile")), server + QStringLiteral("/VESKSYS.INI"));
}

TEST(VeskAdmProcess, StartUpsThatStopTheProgram)
{
    const QString noNetDir = NewServer();
    // An INI file that exists but has an empty NetFileDir; noIni below is a directory with no INI
    // file at all.
    TIniMemo(noNetDir + QStringLiteral("/VeskSys.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QString());
    const QString noDatabase = NewServer();
    QDir(noDatabase + QStringLiteral("/Database")).removeRecursively();
    // NetFileDir gets a value here, so this case differs from noNetDir: the setting is filled and
    // the Database folder is what is gone.
    TIniMemo(noDatabase + QStringLiteral("/VeskSys.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QStringLiteral("."));
    const QString noIni = vesktest::newTempDir(QStringLiteral("noini"));
    const QString server = NewServer();
    const QList<QStringList> cases = {
        {QStringLiteral("/P"), vesktest::tempRoot() + QStringLiteral("/no such folder")},
        {QStringLiteral("/P"), noIni},
        {QStringLiteral("/P"), noNetDir},
        {QStringLiteral("/P"), noDatabase},
        // An unattended backup into a directory that cannot be made (a file stands there).
        {QStringLiteral("/P"), server, QStringLiteral("/A"), QStringLiteral("/B"), server + QStringLiteral("/VeskSys.ini/Backup")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // The real program is run, which writes no state file, so Report is false and the exit
        // status is the evidence.
        const Outcome run = RunProgram(vesktest::binDir() + QStringLiteral("/VeskAdm"), arguments, false);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    }
    // A switch without its value stops the program, as its manual page says; an argument that
    // is neither a switch nor a file says so and names the manual page. No window is shown.
    const struct { QStringList arguments; const char* says; } refused[] = {
        {{QStringLiteral("/P"), server, QStringLiteral("/B")}, "Required Argument Missing: /B"},
        {{QStringLiteral("/P"), server, QStringLiteral("/T")}, "Required Argument Missing: /T"},
        {{QStringLiteral("--help")}, "--help is neither a switch nor a file."},
        {{QStringLiteral("/P"), server, QStringLiteral("no such file.ini")}, "no such file.ini is neither a switch nor a file."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Report is left on although no window is wanted: had one shown, the helper would have
        // written "shown" and ended with 0. The missing key below therefore proves that start-up
        // stopped earlier.
        const Outcome run = RunProgram(Helper(), c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.says))) << run.output.toStdString();
        // The refusal must come from reading the arguments, not from a later attempt to open one
        // of them as a file.
        EXPECT_FALSE(run.output.contains(QStringLiteral("Cannot Access file"))) << run.output.toStdString();
        EXPECT_FALSE(run.report.contains(QStringLiteral("shown"))) << "no window";
    }
    const Outcome help = RunProgram(Helper(), {QStringLiteral("--help")});
    EXPECT_TRUE(help.output.contains(QStringLiteral("man VeskAdm"))) << help.output.toStdString();
}

TEST(VeskAdmProcess, ASecondStartBringsTheFirstForwardAndEnds)
{
    const QString server = NewServer();
    // Started by hand instead of through RunProgram, as the first program must keep running;
    // VESKADM_TEST_QUIT is therefore not set.
    QProcessEnvironment env = UtilityEnvironment();
    const QString report = vesktest::newTempDir(QStringLiteral("report")) + QStringLiteral("/state.txt");
    env.insert(QStringLiteral("VESKADM_TEST_REPORT"), report);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(Helper(), {QStringLiteral("/P"), server});
    QDeadlineTimer deadline(30000);
    // waitForFinished(50) serves as the pause between two looks at the report while the program
    // runs.
    while (!ReadLines(report).contains(QStringLiteral("shown=1")) && !deadline.hasExpired())
        first.waitForFinished(50);
    ASSERT_TRUE(ReadLines(report).contains(QStringLiteral("shown=1"))) << first.readAllStandardError().toStdString();

    // Other arguments, even the real program: it hands over and ends with 0.
    for (const QString& program : {vesktest::binDir() + QStringLiteral("/VeskAdm"), Helper()}) {
        QProcess second;
        QProcessEnvironment secondEnv = env;
        // Without its own report variable a second program that wrongly opened a window could not
        // overwrite the first one's file and pass for it.
        secondEnv.remove(QStringLiteral("VESKADM_TEST_REPORT"));
        second.setProcessEnvironment(secondEnv);
        // Page 3 is asked for on purpose: the first window stands on page 0 and must still do so
        // afterwards, which shows that the arguments are not taken over.
        second.start(program, {QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("3")});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitCode(), 0);
    }
    // One showing at the start and one for each of the two later starts make 3. The second program
    // may end before the first has written its report, so this is waited for too.
    deadline = QDeadlineTimer(10000);
    while (!ReadLines(report).contains(QStringLiteral("shown=3")) && !deadline.hasExpired())
        first.waitForFinished(50);
    EXPECT_TRUE(ReadLines(report).contains(QStringLiteral("shown=3"))) << ReadLines(report).join(' ').toStdString();
    EXPECT_TRUE(ReadLines(report).contains(QStringLiteral("page=0"))) << "the first keeps its page";
    // Bringing the window forward must not end the first program.
    EXPECT_EQ(first.state(), QProcess::Running);
    // It has to be gone before the next start, which would otherwise hand over again. RunProgram
    // gives that start a report file of its own, so "shown=1" below can come from the new process
    // alone.
    first.terminate();
    first.waitForFinished(10000);

    // With the first gone, the next start is a first start again.
    const Outcome again = RunProgram(Helper(), {QStringLiteral("/P"), server});
    EXPECT_EQ(again.report.value(QStringLiteral("shown")), QStringLiteral("1"));
}

TEST(VeskAdmProcess, UnattendedRunsEndWithTheJobsStatusAndLogIt)
{
    // One directory serves all the cases, so each of them removes the run log before it starts.
    const QString old = NewLevel0Server(); // tables Log, LogCmt, Priority, Status
    struct Case
    {
        // failing goes into VESKADM_TEST_FAIL. tablesDone lists the tables the job began, in
        // order, and so includes the failing one: with "/S" and LogCmt failing it is Log and
        // LogCmt, without "/S" all four.
        const char* name;
        QStringList extraArguments;
        QString failing;
        int exitCode;
        QStringList tablesDone;
        QString verb;
        QString result;
    };
    const QList<Case> cases = {
        {"backup completes", {}, QString(), 0, {"Log", "LogCmt", "Priority", "Status"}, "Backup", "Backup Completed"},
        {"a failed table fails the run, the rest goes on", {}, "LogCmt", 1, {"Log", "LogCmt", "Priority", "Status"},
         "Backup", "Backup Failed"},
        {"stop on error stops after it", {"/S"}, "LogCmt", 1, {"Log", "LogCmt"}, "Backup", "Backup Failed"},
        {"compact", {"/C"}, QString(), 0, {"Log", "LogCmt", "Priority", "Status"}, "Compact", "Compact Completed"},
    };
    // The first group takes the 25 characters of the time stamp, the second the text after it. A
    // line shorter than 25 characters does not match.
    const QRegularExpression stamped(QStringLiteral("^(.{25})(.*)$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = old + QStringLiteral("/Database.log");
        QFile::remove(log);
        const Outcome run = RunProgram(Helper(), QStringList{QStringLiteral("/P"), old, QStringLiteral("/A")} + c.extraArguments,
                                   false, {{QStringLiteral("VESKADM_TEST_FAIL"), c.failing}});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
        const QStringList lines = ReadLines(log);
        // The least a run leaves is the rule, the starting line and the result; the accesses to
        // the first and last entries below rely on this.
        ASSERT_GE(lines.size(), 3) << run.output.toStdString();
        EXPECT_EQ(lines.first(), QString(80, QLatin1Char('-')));
        QStringList texts, done;
        // Skips the rule of 80 dashes, which carries no time stamp.
        for (const QString& line : lines.mid(1)) {
            const auto m = stamped.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            EXPECT_TRUE(m.captured(1).endsWith(QLatin1Char(' '))) << "stamp padded to 25: " << line.toStdString();
            EXPECT_FALSE(m.captured(1).trimmed().isEmpty());
            texts << m.captured(2);
            // Picks out the lines the test job writes for a table. "Backup LogCmt" gives "LogCmt",
            // while "Backup Completed" and "Backup Failed" begin with the verb as well and are
            // left out by their ending. A table whose name ends in "ed" would be lost here.
            if (m.captured(2).startsWith(c.verb + QLatin1Char(' ')) && !m.captured(2).endsWith(QStringLiteral("ed")))
                done << m.captured(2).mid(c.verb.size() + 1);
        }
        // The blank at the end belongs to the job's starting text; the log keeps it, so lines must
        // not be trimmed before this comparison.
        EXPECT_EQ(texts.first(), QStringLiteral("Starting ") + c.verb + QLatin1Char(' '));
        EXPECT_EQ(texts.last(), c.result);
        // Compares the order as well as the names.
        EXPECT_EQ(done, c.tablesDone);
        if (!c.failing.isEmpty())
            EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("Cannot ") + c.verb + QStringLiteral(" table: ")));
    }

    // An SQL system has no local tables to back up: the run refuses with a log line.
    const QString sql = NewSQLServer();
    const Outcome refused = RunProgram(Helper(), {QStringLiteral("/P"), sql, QStringLiteral("/A")}, false);
    EXPECT_EQ(refused.exitCode, 1);
    const QStringList lines = ReadLines(sql + QStringLiteral("/Database.log"));
    // The refusal is the sole line: neither the rule of dashes nor a starting line is written for
    // a job that does not begin.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("Cannot Backup: the system uses the SQL database.")));
}
