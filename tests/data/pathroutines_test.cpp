/*
 * Pins down the path helpers, from plain string edits to choices that depend on the disk. The
 * string cases compare fixed inputs and outputs, while the others build directories, links and
 * files under a fresh temporary directory. Backslash input is accepted throughout, but the
 * expectations rely on a system with forward slashes and case-sensitive names. Some helpers change
 * their argument in place, so those tests check the variable after the call.
 */
#include "data/inimemo.h"
#include "data/pathroutines.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(PathRoutines, TrailingSeparators)
{
    struct Case { const char* in; const char* out; };
    // Outer blanks are trimmed and a separator is added only when neither kind is there. A blank
    // path stays empty; adding a slash would turn it into the root directory.
    const Case cases[] = {
        {"  /srv/data  ", "/srv/data/"},
        {"/srv/data/", "/srv/data/"},
        {"C:\\Vesk\\", "C:\\Vesk\\"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        QString path = QString::fromUtf8(c.in);
        EnsureTrailingBackslash(path);
        EXPECT_EQ(path, QString::fromUtf8(c.out)) << c.in;
    }
    EXPECT_EQ(RemoveTrailingBackslash("/srv/data/"), "/srv/data");
    // Only one separator is taken off per call, so a doubled one leaves "/srv/data/".
    EXPECT_EQ(RemoveTrailingBackslash("/srv/data//"), "/srv/data/");
    EXPECT_EQ(RemoveTrailingBackslash("x\\"), "x");
    EXPECT_EQ(RemoveTrailingBackslash("x"), "x");
    EXPECT_EQ(RemoveTrailingBackslash(""), "");
}

TEST(PathRoutines, NormalizePathCaseIsForDisplay)
{
    struct Case { const char* in; const char* out; };
    // A letter is raised only at the start of a path component and the rest are lowered. A space
    // does not start a component, so "PROGRAM FILES" becomes "Program files".
    const Case cases[] = {
        {"C:\\PROGRAM FILES\\DATA\\MAIN.EXE", "C:\\Program files\\Data\\Main.exe"},
        {"/SRV/SHARED DATA/VESKSYS.INI", "/Srv/Shared data/Vesksys.ini"},
        {"\\\\srv\\data\\Template", "\\\\Srv\\Data\\Template"},
        {"/srv/dataX", "/Srv/Datax"},
        {"/srv/datA/", "/Srv/Data/"},
        {"x", "x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePathCase(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PathRoutines, ExpandAndResolveKeepTheCase)
{
    const QString dir = vesktest::newTempDir("Paths");
    // Relative paths expand against the current directory, which belongs to the whole process, so
    // it is put back before later checks run.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    EXPECT_EQ(ExpandPath(""), "");
    // "Sub" is never created: the ".." is folded in the text without needing the directory.
    EXPECT_EQ(ExpandPath("Sub/../Data"), dir + "/Data");
    EXPECT_EQ(ExpandPath("Sub\\Data\\"), dir + "/Sub/Data/");
    EXPECT_EQ(ExpandPath("/srv//Data/./X"), "/srv/Data/X");
    // The leading double separator marks a network path and is kept, while the doubled one inside
    // "/srv//Data" collapses.
    EXPECT_EQ(ExpandPath("\\\\srv\\Data"), "//srv/Data");
    QDir::setCurrent(saved);

    // The result is opened: its letter case is that of the input.
    EXPECT_EQ(ResolvePath("/srv/Data", "Template"), "/srv/Data/Template");
    EXPECT_EQ(ResolvePath("/srv/Data/", "Sub\\Template.HTM"), "/srv/Data/Sub/Template.HTM");
    // An absolute second argument replaces the base, and a UNC one comes back with its backslashes
    // untouched.
    EXPECT_EQ(ResolvePath("/srv/Data", "/opt/Other/x"), "/opt/Other/x");
    EXPECT_EQ(ResolvePath("/srv/Data", "\\\\Srv\\Share\\x"), "\\\\Srv\\Share\\x");

    // A mixed-case file resolved through the routines opens on a case-sensitive system.
    QDir(dir).mkpath("Templates");
    QFile f(dir + "/Templates/Default.HTM");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(QFile::exists(ResolvePath(dir, "Templates/Default.HTM")));
}

TEST(PathRoutines, NetworkPaths)
{
    EXPECT_TRUE(IsNetworkPath("//srv/share"));
    EXPECT_TRUE(IsNetworkPath("\\\\srv\\share"));
    EXPECT_FALSE(IsNetworkPath(vesktest::newTempDir("local")));
    // A path that does not exist still gets an answer.
    EXPECT_FALSE(IsNetworkPath(vesktest::tempRoot() + "/not/there/yet"));
    EXPECT_FALSE(IsNetworkPath(""));
}

TEST(PathRoutines, StoreIniPath)
{
    const QString root = vesktest::newTempDir("store");
    QDir(root).mkpath("Real");
    QDir(root).mkpath("Other");
    // The link gives one directory two names, which the local path cases below depend on.
    ASSERT_TRUE(QFile::link(root + "/Real", root + "/Link"));
    TIniMemo ini(root + "/VeskSys.ini");
    ini.WriteString("Settings", "Other", "x");

    // A network (UNC) path is recorded when it differs from the stored one.
    QString path = "\\\\Srv\\Share";
    // The path is both input and output: its backslashes are turned into slashes, and that form is
    // what gets stored.
    StoreIniPath(path, ini, "Settings", false, "ServerPath");
    EXPECT_EQ(path, "//Srv/Share");
    ini.Refresh();
    EXPECT_EQ(ini.ReadString("Settings", "ServerPath", ""), "//Srv/Share");
    path = "//srv/share"; // another directory on a case-sensitive system
    StoreIniPath(path, ini, "Settings", false, "ServerPath");
    ini.Refresh();
    EXPECT_EQ(ini.ReadString("Settings", "ServerPath", ""), "//srv/share");

    // A local path naming the stored directory by another name becomes the stored name;
    // nothing is written for local paths.
    ini.WriteString("Settings", "ServerPath", root + "/Real");
    path = root + "/Link";
    StoreIniPath(path, ini, "Settings", false, "ServerPath");
    EXPECT_EQ(path, root + "/Real");
    path = root + "/Link";
    // With true as the fourth argument the link name is left alone, although the same call with
    // false replaced it by the stored name.
    StoreIniPath(path, ini, "Settings", true, "ServerPath");
    EXPECT_EQ(path, root + "/Link");
    // "Other" is a different directory from the stored "Real", so the path is kept and the stored
    // value does not change either.
    path = root + "/Other";
    StoreIniPath(path, ini, "Settings", false, "ServerPath");
    EXPECT_EQ(path, root + "/Other");
    ini.Refresh();
    EXPECT_EQ(ini.ReadString("Settings", "ServerPath", ""), root + "/Real");
    EXPECT_EQ(QDir(root + "/Real").entryList(QDir::Files).size(), 0); // the probe file is gone
}

TEST(PathRoutines, ProgramSettingsFileBesideTheProgramElseTheSites)
{
    const QString root = vesktest::newTempDir("settings");
    QDir(root).mkpath("bin");
    QDir(root).mkpath("etc");
    // No file beside the program: the site's, whether the administrator wrote it or not.
    EXPECT_EQ(ProgramSettingsFile(root + "/bin", root + "/etc"), root + "/etc/Vesk.ini");
    // Without a second argument the site directory is /etc/vesk.
    EXPECT_EQ(ProgramSettingsFile(root + "/bin"), "/etc/vesk/Vesk.ini");
    QFile site(root + "/etc/Vesk.ini");
    ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    site.close();
    EXPECT_EQ(ProgramSettingsFile(root + "/bin", root + "/etc"), root + "/etc/Vesk.ini");
    // One beside the program (a tree installed by hand) comes first.
    QFile beside(root + "/bin/Vesk.ini");
    // An empty file is enough to be chosen. The site's file still exists here, so this checks
    // precedence and not just presence.
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_EQ(ProgramSettingsFile(root + "/bin", root + "/etc"), root + "/bin/Vesk.ini");
}
