// The real program as a child process on server directories made by the project's own
// routine: what its command line and configuration make it do before the login. The
// boxes it shows are read from the warnings the headless platform prints for them; a
// shutdown order in the system INI ends every run that gets past the configuration.
#include "app/startup/programhost.h"
#include "data/inimemo.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/rowreader.h"

#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct VeskRun
{
    int exitCode = -1;
    QStringList boxes;
    QString output;
};

// The environment of a program started headless with home as its user's home.
QProcessEnvironment HeadlessEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    return env;
}

VeskRun RunVesk(const QString& program, const QStringList& arguments, const QString& home)
{
    QProcess vesk;
    vesk.setProcessEnvironment(HeadlessEnvironment(home));
    vesk.start(program, arguments);
    VeskRun run;
    if (!vesk.waitForFinished(60000)) {
        vesk.kill();
        vesk.waitForFinished(5000);
        run.output = "did not end";
        return run;
    }
    run.exitCode = vesk.exitCode();
    const QString err = QString::fromLocal8Bit(vesk.readAllStandardError());
    static const QRegularExpression box("Unanswered message box \"([^\"]*)\"");
    for (auto it = box.globalMatch(err); it.hasNext();)
        run.boxes << it.next().captured(1);
    run.output = err + QString::fromLocal8Bit(vesk.readAllStandardOutput());
    return run;
}

void SetIni(const QString& file, const QString& section, const QString& key, const QString& value)
{
    TIniMemo ini(file);
    ini.WriteString(section, key, value);
}

} // namespace

TEST(VeskProcess, CommandLineAndConfigurationBeforeTheLogin)
{
    const QString vesk = vesktest::binDir() + "/Vesk";
    struct Case
    {
        const char* name;
        QStringList arguments;     // "%s" stands for the server directory
        std::function<void(const QString& server)> arrange;
        int exitCode;
        QStringList boxes;
        QString program;           // empty: the real name
    };
    const auto shutdown = [](const QString& server) {
        SetIni(server + "/VeskSys.ini", "Database Admin", "ShutDown", "1");
    };
    const QList<Case> cases{
        {"good", {"/P", "%s", "/Hidesplash"}, shutdown, 0, {"System Shutdown"}},
        {"unknown switch goes on", {"/P", "%s", "/Hidesplash", "/Bogus"}, shutdown, 0,
         {"Invalid Argument", "System Shutdown"}},
        {"value missing", {"/P", "%s", "/Hidesplash", "/File"}, shutdown, 1, {"Required Argument Missing"}},
        // An argument that is neither a switch nor a file says so and names the manual page.
        {"neither switch nor file", {"/P", "%s", "/Hidesplash", "--help"}, shutdown, 1, {"Invalid Argument"}},
        {"halt not a number", {"/P", "%s", "/Halt", "x", "/Hidesplash"}, shutdown, 0, {"System Shutdown"}},
        {"no locking directory", {"/P", "%s", "/Hidesplash"},
         [](const QString& server) { SetIni(server + "/VeskSys.ini", "Settings", "NetFileDir", ""); }, 1,
         {"Initialization Error"}},
        {"level 0 directories",
         {"/P", "%s", "/Hidesplash"},
         [&](const QString& server) {
             QDir().mkpath(server + "/Data");
             QDir().rename(server + "/Database", server + "/Data/Log");
             QDir().mkpath(server + "/Lookups");
             SetIni(server + "/VeskSys.ini", "Settings", "DatabaseLevel", "0");
             SetIni(server + "/VeskSys.ini", "Log", "Path", "Data/Log");
             SetIni(server + "/VeskSys.ini", "Settings", "NetFileDir", "Data/Log");
             shutdown(server);
         },
         0, {"System Shutdown"}},
        {"level 0 without its lookups directory",
         {"/P", "%s", "/Hidesplash"},
         [&](const QString& server) {
             QDir().mkpath(server + "/Data");
             QDir().rename(server + "/Database", server + "/Data/Log");
             SetIni(server + "/VeskSys.ini", "Settings", "DatabaseLevel", "0");
             SetIni(server + "/VeskSys.ini", "Log", "Path", "Data/Log");
             SetIni(server + "/VeskSys.ini", "Settings", "NetFileDir", "Data/Log");
             shutdown(server);
         },
         1, {"Initialization Error"}},
        {"wrong program name", {"/P", "%s", "/Hidesplash"}, shutdown, 1, {"Invalid File Name"}, "vesk-client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = vesktest::newTempDir("run");
        const QString server = root + "/server";
        TProgramHost::CreateEmbeddedServerDirectory(server);
        c.arrange(server);
        QString program = vesk;
        if (!c.program.isEmpty()) {
            program = root + "/" + c.program;
            ASSERT_TRUE(QFile::link(vesk, program));
        }
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("%s", server);
        const VeskRun run = RunVesk(program, arguments, root + "/home");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
        EXPECT_EQ(run.boxes, c.boxes) << run.output.toStdString();
        if (c.arguments.contains("--help")) {
            EXPECT_TRUE(run.output.contains("--help is neither a switch nor a file.")) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("man Vesk")) << run.output.toStdString();
            EXPECT_FALSE(run.output.contains("Cannot Access file")) << run.output.toStdString();
        }
    }
}

// The programs take their libraries from beside themselves and from the system, never from
// the folder they are started in: a library there under a system library's name is not
// loaded.
TEST(VeskProcess, ALibraryInTheWorkingFolderIsNotLoaded)
{
    const QString root = vesktest::newTempDir("planted");
    const QString server = root + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    SetIni(server + "/VeskSys.ini", "Database Admin", "ShutDown", "1");
    const QString work = root + "/work";
    // Where the loader would look in the working folder: the folder itself and the
    // sub-folders it tries for the processor's variants.
    for (const QString& folder : {QString(), QStringLiteral("/x86_64"), QStringLiteral("/tls"),
                                  QStringLiteral("/glibc-hwcaps/x86-64-v2"), QStringLiteral("/glibc-hwcaps/x86-64-v3")}) {
        QDir().mkpath(work + folder);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESK_PLANTED_LIBRARY), work + folder + "/libsodium.so.23"));
    }
    QProcess vesk;
    vesk.setProcessEnvironment(HeadlessEnvironment(root + "/home"));
    vesk.setWorkingDirectory(work);
    vesk.start(vesktest::binDir() + "/Vesk", {"/P", server, "/Hidesplash"});
    ASSERT_TRUE(vesk.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(vesk.readAllStandardError());
    EXPECT_FALSE(err.contains("planted library loaded")) << err.toStdString();
    // It ran as it does elsewhere: up to the shutdown message.
    EXPECT_EQ(vesk.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("Unanswered message box \"System Shutdown\"")) << err.toStdString();
}

TEST(VeskProcess, VeskIniNamesTheServerUnlessTheCommandLineDoes)
{
    const QString root = vesktest::newTempDir("ini");
    const QString named = root + "/named", given = root + "/given";
    TProgramHost::CreateEmbeddedServerDirectory(named);
    TProgramHost::CreateEmbeddedServerDirectory(given);
    // Only the server "Vesk.ini" names is shut down.
    SetIni(named + "/VeskSys.ini", "Database Admin", "ShutDown", "1");
    QDir().mkpath(root + "/bin");
    ASSERT_TRUE(QFile::copy(vesktest::binDir() + "/Vesk", root + "/bin/Vesk"));
    // The copy finds its libraries beside it, as the program does.
    for (const char* library : {"libvesk.so", "libvesk_charts.so", "libvesk_net.so"})
        ASSERT_TRUE(QFile::link(vesktest::binDir() + "/" + library, root + "/bin/" + library));
    SetIni(root + "/bin/Vesk.ini", "Settings", "ServerPath", named);
    VeskRun run = RunVesk(root + "/bin/Vesk", {"/Hidesplash"}, root + "/home");
    EXPECT_EQ(run.boxes, QStringList{"System Shutdown"}) << run.output.toStdString();
    // With "/P" the other server is used: no shutdown there, so the run reaches the
    // login; a wrong switch value ends it before.
    run = RunVesk(root + "/bin/Vesk", {"/P", given, "/Hidesplash", "/Halt"}, root + "/home");
    EXPECT_EQ(run.boxes, QStringList{"Required Argument Missing"}) << run.output.toStdString();
    SetIni(given + "/VeskSys.ini", "Database Admin", "ShutDown", "1");
    SetIni(named + "/VeskSys.ini", "Database Admin", "ShutDown", "0");
    run = RunVesk(root + "/bin/Vesk", {"/P", given, "/Hidesplash"}, root + "/home");
    EXPECT_EQ(run.boxes, QStringList{"System Shutdown"}) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0);
}

// A folder that is not a server directory, named on the command line or in the program's
// settings file (a typing mistake, a share not mounted): the start is refused with the
// folder named, and nothing is made there, neither the folder nor any folder inside it.
TEST(VeskProcess, AFolderThatIsNotAServerDirectoryIsLeftAsItIs)
{
    const QString root = vesktest::newTempDir("notserver");
    const QString missing = root + "/no such share/vesk";
    const QString empty = root + "/empty";
    QDir().mkpath(empty);
    QDir().mkpath(root + "/bin");
    ASSERT_TRUE(QFile::copy(vesktest::binDir() + "/Vesk", root + "/bin/Vesk"));
    for (const char* library : {"libvesk.so", "libvesk_charts.so", "libvesk_net.so"})
        ASSERT_TRUE(QFile::link(vesktest::binDir() + "/" + library, root + "/bin/" + library));
    struct Case
    {
        const char* name;
        QStringList arguments;
        QString settingsServer;   // the settings file's ServerPath, when not empty
        QString named;            // the folder the start names
    };
    const QList<Case> cases{
        {"/P names a folder that does not exist", {"/P", missing, "/Hidesplash"}, {}, missing},
        {"the settings name a folder that does not exist", {"/Hidesplash"}, missing, missing},
        {"/P names an empty folder", {"/P", empty, "/Hidesplash"}, {}, empty + "/VeskSys.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root + "/bin/Vesk.ini");
        if (!c.settingsServer.isEmpty())
            SetIni(root + "/bin/Vesk.ini", "Settings", "ServerPath", c.settingsServer);
        const VeskRun run = RunVesk(root + "/bin/Vesk", c.arguments, root + "/home");
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_EQ(run.boxes, (QStringList{"Zorvane Vesk", "Zorvane Vesk Closing"})) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("Initialization Error: Cannot Access")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.named)) << run.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + "/no such share")) << c.name;
        EXPECT_TRUE(QDir(empty).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << c.name;
    }
}

// A database file cut to half: the start says in the program's own words that the file is
// damaged, with the file, what to do and the utility to keep what still reads, and ends;
// not the engine's text with "The program cannot continue."
TEST(VeskProcess, ADatabaseFileCutToHalfIsSaidToBeDamaged)
{
    const QString root = vesktest::newTempDir("cut");
    const QString server = root + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString file = server + "/Database/VeskTables.sqlite";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 4096);
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const VeskRun run = RunVesk(vesktest::binDir() + "/Vesk", {"/P", server, "/Hidesplash"}, root + "/home");
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_EQ(run.boxes, QStringList{"Cannot Open Database"}) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("The database file is damaged:")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(file)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("replace it with a backup copy")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("VeskAdm")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("The program cannot continue.")) << run.output.toStdString();
}

namespace {

// A server directory whose user logs in by himself from this desktop: two People rows (the
// first names this desktop's login), the first remembered for the automatic login in the
// registry under home, and a few requests.
QString AutomaticLoginServer(const QString& root, const QString& home)
{
    const QString server = root + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    TDatabase db;
    db.SetDirectory(server + "/Database");
    db.Open();
    db.StartTransaction();
    for (int i = 1; i <= 2; ++i)
        db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, 0)")
                       .arg(tnPeople, fnPerson_, fn_First_Name, fn_Last_Name, fn_Perm, fn_Net_Login, fn_Inactive),
                   {QStringLiteral("USER000%1").arg(i), QStringLiteral("User"), QString::number(i), QStringLiteral("System"),
                    i == 1 ? GetNetworkUserName() : QStringLiteral("PC2")});
    for (int id = 1; id <= 3; ++id)
        db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title),
                   {id, QStringLiteral("Request %1").arg(id)});
    db.Commit();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    {
        TRegIniFile registry;
        registry.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("USER0001"));
        registry.WriteBool(QStringLiteral("Login"), QStringLiteral("AutomaticLogin"), true);
    }
    qputenv("XDG_CONFIG_HOME", config);
    return server;
}

// One value of the server's database (-1 when there is none).
int ReadNumber(const QString& server, const QString& sql)
{
    TDatabase db;
    db.SetDirectory(server + "/Database");
    db.Open();
    auto reader = db.OpenRowReader(sql);
    return reader && reader->Next(nullptr) ? reader->Value(0).toInt() : -1;
}

// Starts the program on server until it reports Until on standard error (or ends); what it
// reported. The program is killed then; Maps, when given, gets its memory map just before.
QByteArray StartUntil(const QString& server, const QString& home, const QStringList& more, const QByteArray& Until,
                      QByteArray* Maps = nullptr)
{
    QProcess vesk;
    QProcessEnvironment env = HeadlessEnvironment(home);
    env.insert("VESK_REPORT_FIRST_LIST", "1");
    vesk.setProcessEnvironment(env);
    vesk.setReadChannel(QProcess::StandardError);
    vesk.start(vesktest::binDir() + "/Vesk", QStringList{"/P", server, "/Hidesplash"} + more);
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(Until) && vesk.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        vesk.waitForReadyRead(100);
        err += vesk.readAllStandardError();
    }
    if (Maps) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(vesk.processId()));
        if (maps.open(QIODevice::ReadOnly))
            *Maps = maps.readAll();
    }
    vesk.kill();
    vesk.waitForFinished(10000);
    return err;
}

} // namespace

// The login is recorded once the first list is on the screen, not before: the program
// reports the painted list first, then the record, and the record is in the database then
// (a first start on a new server writes what it sets up before, and the login goes before
// that). A start that ends before its first list is painted leaves no record of its login.
TEST(VeskProcess, TheLoginIsRecordedAfterTheFirstListIsPainted)
{
    const QString root = vesktest::newTempDir("loginrecord");
    const QString home = root + "/home";
    const QString server = AutomaticLoginServer(root, home);
    BuildSchemaNames();
    const QString connects = QStringLiteral("SELECT %1 FROM %2").arg(fnConnects, tnSysInfo);
    QByteArray err = StartUntil(server, home, {}, "first list painted");
    ASSERT_TRUE(err.contains("first list painted")) << err.toStdString();
    QElapsedTimer clock;
    clock.start();
    while (ReadNumber(server, connects) != 1 && clock.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_EQ(ReadNumber(server, connects), 1);

    err = StartUntil(server, home, {}, "stage recorded");
    const qsizetype painted = err.indexOf("first list painted");
    const qsizetype recorded = err.indexOf("stage recorded");
    EXPECT_GE(painted, 0) << err.toStdString();
    EXPECT_GT(recorded, painted) << err.toStdString();
    // The record is durable once reported: another connection reads it.
    EXPECT_EQ(ReadNumber(server, connects), 2);
    EXPECT_EQ(ReadNumber(server, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLogin)), 1);

    // Halted after the main window is built, before its first paint: no login recorded.
    err = StartUntil(server, home, {"/Halt", "5"}, "no such line");
    EXPECT_FALSE(err.contains("first list painted")) << err.toStdString();
    EXPECT_EQ(ReadNumber(server, connects), 2);
}

// The start-up to the first list makes no connection: the network library and Qt Network
// under it are not loaded by then.
TEST(VeskProcess, TheStartUpLoadsNoNetworkLibrary)
{
    const QString root = vesktest::newTempDir("nonetwork");
    const QString home = root + "/home";
    const QString server = AutomaticLoginServer(root, home);
    QByteArray maps;
    const QByteArray err = StartUntil(server, home, {}, "first list painted", &maps);
    ASSERT_TRUE(err.contains("first list painted")) << err.toStdString();
    ASSERT_TRUE(maps.contains("libvesk.so")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("libvesk_net.so")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("libQt6Network")) << maps.toStdString();
}
