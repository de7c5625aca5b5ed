// The real program as a child process on server directories made by the project's own
// routine: what its command line and configuration make it do before the login. The
// boxes it shows are read from the warnings the headless platform prints for them; a
// shutdown order in the system INI ends every run that gets past the configuration.
#include "app/startup/programhost.h"
#include "data/inimemo.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct VeskRun
{
    int exitCode = -1;
    QStringList boxes;
    QString output;
};

VeskRun RunVesk(const QString& program, const QStringList& arguments, const QString& home)
{
    QProcess vesk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    vesk.setProcessEnvironment(env);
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
