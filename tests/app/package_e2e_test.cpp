// The Debian package as an administrator gets it: CPack builds it from the build tree; it
// declares runtime packages that exist here; unpacked with dpkg -x into a fresh folder it
// holds the programs, their libraries, the templates, the desktop entries with the program's
// icon and the AppStream metainfo, which the Debian validators accept; the unpacked Vesk
// runs on its own libraries (RPATH), makes a new server directory on a real desktop and
// shows its login, then its main window with the theme's pictures on the tool buttons.
#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Result
{
    int code = -1;
    QString output;
};

Result RunTool(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
           const QString& folder = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.output = program + " did not end";
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

TEST(PackageEndToEnd, TheDebianPackageInstallsAndTheInstalledProgramStarts)
{
    const QString build = QDir::cleanPath(vesktest::binDir() + "/..");
    ASSERT_TRUE(QFileInfo::exists(build + "/CPackConfig.cmake")) << build.toStdString();
    const QString work = vesktest::newTempDir("package");

    // The package, from the build tree as it is.
    const Result cpack = RunTool("cpack", {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", work + "/out"}, 300000);
    ASSERT_EQ(cpack.code, 0) << cpack.output.toStdString();
    const QStringList debs = QDir(work + "/out").entryList({"vesk_*.deb"}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << cpack.output.toStdString();
    const QString deb = work + "/out/" + debs.first();

    // Its dependencies name packages this machine has installed from deps/.
    const Result fields = RunTool("dpkg-deb", {"--field", deb, "Package", "Depends"});
    ASSERT_EQ(fields.code, 0) << fields.output.toStdString();
    const QString depends = fields.output.section("Depends:", 1).trimmed();
    ASSERT_TRUE(depends.contains("breeze-icon-theme")) << fields.output.toStdString();
    for (const QString& item : depends.split(',', Qt::SkipEmptyParts)) {
        const QString package = item.trimmed().section(' ', 0, 0);
        const Result status = RunTool("dpkg-query", {"-W", "-f=${Status}", package});
        EXPECT_TRUE(status.output.contains("install ok installed")) << package.toStdString() << ": " << status.output.toStdString();
    }

    // Unpacked into a fresh folder: the tree under /usr.
    const QString root = work + "/root";
    const Result unpack = RunTool("dpkg", {"-x", deb, root});
    ASSERT_EQ(unpack.code, 0) << unpack.output.toStdString();
    const QString usr = root + "/usr";
    for (const char* file : {"bin/Vesk", "bin/VeskAdm", "lib/vesk/libvesk_app.so", "lib/vesk/libvesk_dbutil.so",
                             "share/vesk/Template/Default.txt", "share/vesk/Template/Table.htm",
                             "share/applications/com.zorvane.Vesk.desktop", "share/applications/com.zorvane.VeskAdm.desktop",
                             "share/icons/hicolor/scalable/apps/com.zorvane.Vesk.svg",
                             "share/metainfo/com.zorvane.Vesk.metainfo.xml"})
        EXPECT_TRUE(QFileInfo::exists(usr + "/" + file)) << file;
    // Nothing of the build tree or the tests goes into the package.
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        EXPECT_FALSE(file.endsWith("_test") || file.endsWith("_helper") || file.contains("/bench")) << file.toStdString();
    }

    // The Debian validators accept the desktop entries and the metainfo as installed.
    const Result desktopCheck = RunTool("desktop-file-validate", {usr + "/share/applications/com.zorvane.Vesk.desktop",
                                                              usr + "/share/applications/com.zorvane.VeskAdm.desktop"});
    EXPECT_EQ(desktopCheck.code, 0) << desktopCheck.output.toStdString();
    EXPECT_TRUE(desktopCheck.output.trimmed().isEmpty()) << desktopCheck.output.toStdString();
    const Result metainfoCheck = RunTool("appstreamcli", {"validate", "--no-net", usr + "/share/metainfo/com.zorvane.Vesk.metainfo.xml"});
    EXPECT_EQ(metainfoCheck.code, 0) << metainfoCheck.output.toStdString();

    // Both programs find every library, the project's own in the unpacked tree.
    for (const char* program : {"Vesk", "VeskAdm"}) {
        const Result ldd = RunTool("ldd", {usr + "/bin/" + program});
        ASSERT_EQ(ldd.code, 0) << ldd.output.toStdString();
        EXPECT_FALSE(ldd.output.contains("not found")) << ldd.output.toStdString();
        EXPECT_TRUE(ldd.output.contains(usr + "/bin/../lib/vesk/libvesk_controls.so")) << ldd.output.toStdString();
        EXPECT_FALSE(ldd.output.contains(build)) << ldd.output.toStdString();
    }

    // The unpacked Vesk with empty folders makes a new server directory (the embedded
    // default in its data folder) and shows the login, then the main window.
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start(usr + "/bin/Vesk", {});
    ASSERT_EQ(vesk.state(), QProcess::Running) << vesk.errorString().toStdString();
    QString main;
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, vesk, main, "package-login-100.png"));
    EXPECT_TRUE(QFileInfo(desktop.Home() + "/.local/share/Vesk/Server/Database").isDir());
    ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
    desktop.Grab("package-mainwindow-100.png");
    vesk.kill();
    vesk.waitForFinished(10000);
}
