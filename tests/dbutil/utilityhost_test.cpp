// The utility's host alone, without its window: what the start-up reads and makes, how a
// start-up that stops the program ends, and a start-up message that waits for the window.
#include "dbutil/utilityhost.h"

#include "dbutil/backupform.h"
#include "data/inimemo.h"
#include "platform/db/database.h"
#include "platform/db/dbtrace.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "utilityfixture.h"
#include "interfacescope.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace utilitytest;

namespace {

QString UtilityFile()
{
    return vesktest::binDir() + QStringLiteral("/VeskAdm");
}

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

} // namespace

TEST(UtilityHost, StartsWithoutAWindow)
{
    const QString server = NewServer();
    const QString old = NewLevel0Server();
    const QString noNetDir = NewServer();
    TIniMemo(noNetDir + QStringLiteral("/VeskSys.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QString());
    struct Case
    {
        const char* name;
        QStringList arguments;
        int exitCode; // -1: the start-up went through
        QStringList boxes;
        int databases;
        QString logFile;
        bool autorun, compact, repair;
        int startPage;
    };
    const QList<Case> cases{
        {"level 14", {"/P", server, "/T", "3"}, -1, {}, 1, server + "/Database.log", false, false, false, 3},
        // An unattended run backs up whatever page "/T" names (its manual page says so).
        {"unattended backup from page 3", {"/P", server, "/A", "/T", "3"}, -1, {}, 1, server + "/Database.log", true,
         false, false, 1},
        {"level 0, unattended repair", {"/P", old, "/A", "/R"}, -1, {}, 2, old + "/Database.log", true, true, true, 2},
        // A switch without its value, and an argument that is neither a switch nor a file,
        // stop the program before anything is opened.
        {"value missing", {"/P", server, "/B"}, 1, {"Required Argument Missing"}, 0, {}, false, false, false, 1},
        {"neither switch nor file", {"/P", server, "--help"}, 1, {"Invalid Argument"}, 0, {}, false, false, false, 1},
        {"no locking directory", {"/P", noNetDir}, 1, {"Database Error"}, 0, {}, false, false, false, 1},
        {"no server directory", {"/P", vesktest::tempRoot() + "/no such folder"}, 1, {"Database Utility"}, 0, {}, false,
         false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogSeam::Reset();
        vesktest::InterfaceScope<IDbTrace> trace(DbTrace, SetDbTrace, nullptr);
        {
            TUtilityHost host(c.arguments, UtilityFile());
            EXPECT_NE(DbTrace(), nullptr) << "the dataset layer traces through the utility's trace";
            EXPECT_EQ(host.Halted(), c.exitCode >= 0);
            if (c.exitCode >= 0)
                EXPECT_EQ(host.ExitCode(), c.exitCode);
            EXPECT_EQ(Captions(), c.boxes);
            EXPECT_EQ(host.Databases().size(), c.databases);
            EXPECT_EQ(host.LogFileName(), c.logFile);
            if (c.exitCode < 0) {
                EXPECT_EQ(host.Autorun(), c.autorun);
                EXPECT_EQ(host.CompactFlag(), c.compact);
                EXPECT_EQ(host.RepairFlag(), c.repair);
                EXPECT_EQ(host.StartPage(), c.startPage);
                EXPECT_TRUE(host.Starting()) << "until the window stands";
                ASSERT_NE(host.SystemIni(), nullptr);
                ASSERT_NE(host.SQLConnect(), nullptr);
                for (TDatabase* database : host.Databases())
                    EXPECT_TRUE(QFileInfo(database->Directory()).isDir());
            }
            EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
        }
        EXPECT_EQ(HostServices(), nullptr) << "the handler goes with the host";
    }
    TDialogSeam::Reset();
}

TEST(UtilityHost, AStartUpMessageWaitsForTheWindowsWorkLine)
{
    const QString server = NewServer();
    TIniMemo(server + QStringLiteral("/VeskSys.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("HelpFile"), QStringLiteral("Gone.hlp"));
    TDialogSeam::Reset();
    TUtilityHost host({QStringLiteral("/P"), server}, UtilityFile());
    ASSERT_FALSE(host.Halted());
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("Cannot Open Help File")});
    TBackupForm form(host);
    EXPECT_FALSE(form.Halted());
    EXPECT_FALSE(host.Starting());
    EXPECT_EQ(form.WorkLabel->text(), QStringLiteral("Cannot locate help file:  ") + server + QStringLiteral("/Gone.hlp"));
    TDialogSeam::Reset();
}

// Started from its desktop entry, without "/P": the server directory Vesk uses, found as
// Vesk finds it, else the one the user picks; cancelling the question ends the start-up.
TEST(UtilityHost, WithoutAPathFindsTheServerDirectoryAsVeskDoes)
{
    const QString programFile = vesktest::newTempDir(QStringLiteral("bin")) + QStringLiteral("/VeskAdm");
    const QString programDir = QFileInfo(programFile).absolutePath();
    const QString picked = NewServer(QStringLiteral("Picked"));
    const QString named = NewServer(QStringLiteral("Named"));
    const QString embedded = EmbeddedServerDirectory();
    struct Scope
    {
        QString dir;
        ~Scope() { QDir(dir).removeRecursively(); TDialogSeam::Reset(); }
    } cleanup{embedded};

    auto start = [&](const char* step, const QString& expected, int folderQuestions) {
        SCOPED_TRACE(step);
        TUtilityHost host({}, programFile);
        EXPECT_EQ(host.Halted(), expected.isEmpty());
        if (!expected.isEmpty())
            EXPECT_EQ(host.Paths().ServerPath, QDir::cleanPath(expected));
        EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
        ASSERT_EQ(TDialogSeam::ShownFileDialogs().size(), folderQuestions);
        if (folderQuestions)
            EXPECT_EQ(TDialogSeam::ShownFileDialogs()[0].Kind, fdFolder);
        TDialogSeam::Reset();
    };

    // No server directory anywhere: the user is asked; Cancel stops, a folder is taken.
    TDialogSeam::Reset();
    TDialogSeam::QueueFileCancel();
    start("nothing found, cancelled", QString(), 1);
    TDialogSeam::QueueFileAnswer(picked);
    start("nothing found, picked", picked, 1);

    // The embedded default Vesk made on its first run.
    CreateNewServerDirectory(embedded);
    TIniMemo(embedded + QStringLiteral("/VeskSys.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QStringLiteral("Database"));
    TIniMemo(embedded + QStringLiteral("/VeskSys.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("HelpFile"), QString());
    start("embedded default", embedded, 0);

    // "Vesk.ini" beside the program names another one.
    TIniMemo(programDir + QStringLiteral("/Vesk.ini")).WriteString(QStringLiteral("Settings"), QStringLiteral("ServerPath"), named);
    start("named by Vesk.ini", named, 0);
}
