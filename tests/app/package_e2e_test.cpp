// The Debian package as an administrator gets it: CPack builds it from the build tree; its
// dependencies are computed from the binaries, its fields and documents satisfy lintian;
// installed with dpkg on a root of its own (this machine's root under a throw-away
// overlay, in a mount namespace of the test's) it puts the programs, their libraries, the
// templates, the desktop entries, the icon at the theme's sizes, the manual pages and the
// metainfo in place; Vesk starts from its desktop entry on a real desktop, then both
// programs start from their desktop entries on the server directory the site's settings
// in /etc/vesk name; a purge leaves nothing the package put down.
#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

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

// The package, made once from the build tree as it is.
QString PackageFile()
{
    static QString deb;
    static QString failure;
    if (deb.isEmpty() && failure.isEmpty()) {
        const QString build = QDir::cleanPath(vesktest::binDir() + "/..");
        const QString out = vesktest::newTempDir("package");
        const Result cpack = RunTool("cpack", {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", out}, 300000);
        const QStringList debs = QDir(out).entryList({"vesk_*.deb"}, QDir::Files);
        if (cpack.code == 0 && debs.size() == 1)
            deb = out + "/" + debs.first();
        else
            failure = cpack.output;
    }
    EXPECT_FALSE(deb.isEmpty()) << failure.toStdString();
    return deb;
}

QString Field(const QString& deb, const QString& name)
{
    return RunTool("dpkg-deb", {"--field", deb, name}).output.trimmed();
}

// A root to install into: this machine's root under an overlay whose changes go to a
// tmpfs, both mounted in a mount namespace that a holder process keeps; the kernel drops
// them when the holder and every program started in the root have ended. The machine's
// own root is never written.
class InstallRoot
{
public:
    InstallRoot()
    {
        m_base = vesktest::newTempDir("root");
        const QString script = QStringLiteral(
            "set -e; b=\"$1\"; mount --make-rprivate / 2>/dev/null || true;"
            " mount -t tmpfs tmpfs \"$b\"; mkdir \"$b/up\" \"$b/work\" \"$b/root\";"
            " mount -t overlay overlay -o lowerdir=/,upperdir=\"$b/up\",workdir=\"$b/work\" \"$b/root\";"
            " for m in proc sys dev tmp; do mount --rbind /$m \"$b/root/$m\"; done;"
            " echo ready; exec sleep 3600");
        m_holder.setProcessChannelMode(QProcess::MergedChannels);
        // The namespace's mounts are made private to it by the script: unshare's own
        // --propagation fails where "/" is no mount point (a chroot's root).
        m_holder.start("unshare", {"--mount", "--propagation", "unchanged", "sh", "-c", script, "sh", m_base});
        while (m_holder.waitForReadyRead(20000) || m_holder.state() == QProcess::Running) {
            m_output += QString::fromLocal8Bit(m_holder.readAll());
            if (m_output.contains("ready\n"))
                break;
            if (m_holder.state() != QProcess::Running)
                break;
        }
        m_ok = m_output.contains("ready\n");
    }
    ~InstallRoot()
    {
        m_holder.kill();
        m_holder.waitForFinished(10000);
    }
    bool Ok() const { return m_ok; }
    QString Error() const { return m_output; }
    // How this process sees a path of the root, and the root's changes to the machine's.
    QString Path(const QString& path) const { return Namespace() + m_base + "/root" + path; }
    QString Changes() const { return Namespace() + m_base + "/up"; }
    // A program run to its end, or started, inside the root. Entering the namespace puts
    // nsenter at the namespace's own root, which is not this process's root when the tests
    // run in a chroot: --root takes the holder's root, where the path of the root is.
    QStringList Command(const QStringList& command) const
    {
        return QStringList{"--target", QString::number(m_holder.processId()), "--mount", "--root", "--", "chroot",
                           m_base + "/root",
                           "env", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                           "DEBIAN_FRONTEND=noninteractive"}
            + command;
    }
    Result Run(const QStringList& command, int timeoutMs = 300000) const
    {
        return RunTool("nsenter", Command(command), timeoutMs);
    }

private:
    QString Namespace() const { return "/proc/" + QString::number(m_holder.processId()) + "/root"; }

    QString m_base;
    QProcess m_holder;
    QString m_output;
    bool m_ok = false;
};

// The command line of a desktop entry's Exec key, its field codes left out.
QString ExecOf(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5).remove(QRegularExpression("\\s*%[fFuUick]")).trimmed();
    return QString();
}

} // namespace

TEST(PackageEndToEnd, ItsControlFieldsAndDocumentsSatisfyTheDebianChecks)
{
    const QString deb = PackageFile();
    ASSERT_FALSE(deb.isEmpty());

    // Depends: the libraries the binaries link, with version floors, and what they load
    // by hand; all of it installed on this machine from deps/.
    const QString depends = Field(deb, "Depends");
    for (const char* linked : {"libc6 (>=", "libstdc++6 (>=", "libgcc-s1 (>=", "libqt6core6 (>=", "libqt6widgets6 (>=",
                               "libqt6sql6 (>=", "libsodium23 (>=", "libsqlite3-0 (>="})
        EXPECT_TRUE(depends.contains(linked)) << linked << " in " << depends.toStdString();
    for (const char* loaded : {"qt6-qpa-plugins", "libqt6sql6-sqlite", "libqt6sql6-odbc", "libodbc2", "breeze-icon-theme"})
        EXPECT_TRUE(depends.contains(loaded)) << loaded << " in " << depends.toStdString();
    for (const QString& item : depends.split(',', Qt::SkipEmptyParts)) {
        const QString package = item.trimmed().section(' ', 0, 0);
        const Result status = RunTool("dpkg-query", {"-W", "-f=${Status}", package});
        EXPECT_TRUE(status.output.contains("install ok installed")) << package.toStdString() << ": " << status.output.toStdString();
    }
    EXPECT_EQ(Field(deb, "Suggests"), "odbc-postgresql");
    EXPECT_FALSE(Field(deb, "Homepage").isEmpty());
    // A long description of more than one paragraph.
    EXPECT_GE(Field(deb, "Description").count("\n ."), 2) << Field(deb, "Description").toStdString();

    // lintian finds no error and no warning (the overrides it reads are in the package,
    // each with its reason).
    const Result lintian = RunTool("lintian", {"--fail-on", "error,warning", "--no-tag-display-limit", deb}, 300000);
    EXPECT_EQ(lintian.code, 0) << lintian.output.toStdString();
    EXPECT_FALSE(lintian.output.contains(QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption)))
        << lintian.output.toStdString();
}

TEST(PackageEndToEnd, InstalledItStartsFromItsDesktopEntriesAndAPurgeLeavesNothing)
{
    ASSERT_EQ(geteuid(), 0u) << "installing a package takes root";
    const QString deb = PackageFile();
    ASSERT_FALSE(deb.isEmpty());
    InstallRoot root;
    ASSERT_TRUE(root.Ok()) << root.Error().toStdString();
    ASSERT_EQ(root.Run({"dpkg-query", "-W", "vesk"}).code, 1) << "vesk is installed on this machine already";

    const Result install = root.Run({"dpkg", "-i", deb});
    ASSERT_EQ(install.code, 0) << install.output.toStdString();
    const QStringList owned = root.Run({"dpkg", "-L", "vesk"}).output.split('\n', Qt::SkipEmptyParts);
    const QString usr = root.Path("/usr");
    for (const char* file : {"bin/Vesk", "bin/VeskAdm", "lib/vesk/libvesk.so", "lib/vesk/libvesk_charts.so", "lib/vesk/libvesk_net.so",
                             "share/vesk/Template/Default.txt", "share/vesk/Template/Table.htm",
                             "share/applications/com.zorvane.Vesk.desktop", "share/applications/com.zorvane.VeskAdm.desktop",
                             "share/icons/hicolor/scalable/apps/com.zorvane.Vesk.svg",
                             "share/metainfo/com.zorvane.Vesk.metainfo.xml", "share/man/man1/Vesk.1.gz",
                             "share/man/man1/VeskAdm.1.gz", "share/doc/vesk/copyright", "share/doc/vesk/changelog.gz",
                             "share/doc/vesk/examples/Vesk.ini"})
        EXPECT_TRUE(QFileInfo::exists(usr + "/" + file)) << file;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage icon(usr + QString("/share/icons/hicolor/%1x%1/apps/com.zorvane.Vesk.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        // Drawn, not blank: the middle of the page is white, a corner is clear.
        EXPECT_EQ(icon.pixelColor(size / 2, size / 2).alpha(), 255) << size;
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << size;
    }
    // Nothing of the build tree or the tests, and nothing in /etc: the site's settings are
    // the administrator's.
    for (const QString& file : owned) {
        EXPECT_FALSE(file.endsWith("_test") || file.endsWith("_helper") || file.contains("/bench")
                     || file.contains("iconrender")) << file.toStdString();
        EXPECT_FALSE(file.startsWith("/etc")) << file.toStdString();
    }
    // The manual pages read cleanly.
    for (const char* page : {"Vesk", "VeskAdm"}) {
        const Result man = RunTool("sh", {"-c", QString("MANWIDTH=80 man --warnings -l '%1/share/man/man1/%2.1.gz' 2>&1 >/dev/null").arg(usr, page)});
        EXPECT_TRUE(man.output.trimmed().isEmpty()) << man.output.toStdString();
    }

    // The Debian validators accept the desktop entries and the metainfo as installed.
    const Result desktopCheck = RunTool("desktop-file-validate", {usr + "/share/applications/com.zorvane.Vesk.desktop",
                                                                  usr + "/share/applications/com.zorvane.VeskAdm.desktop"});
    EXPECT_EQ(desktopCheck.code, 0) << desktopCheck.output.toStdString();
    EXPECT_TRUE(desktopCheck.output.trimmed().isEmpty()) << desktopCheck.output.toStdString();
    const Result metainfoCheck = RunTool("appstreamcli", {"validate", "--no-net", usr + "/share/metainfo/com.zorvane.Vesk.metainfo.xml"});
    EXPECT_EQ(metainfoCheck.code, 0) << metainfoCheck.output.toStdString();

    // Both programs find every library, the project's own in /usr/lib/vesk; the package
    // carries that one library and none of the build tree's libraries of the folders.
    for (const char* program : {"Vesk", "VeskAdm"}) {
        const Result ldd = root.Run({"ldd", QString("/usr/bin/") + program});
        ASSERT_EQ(ldd.code, 0) << ldd.output.toStdString();
        EXPECT_FALSE(ldd.output.contains("not found")) << ldd.output.toStdString();
        EXPECT_TRUE(ldd.output.contains("/usr/bin/../lib/vesk/libvesk.so")) << ldd.output.toStdString();
        EXPECT_FALSE(ldd.output.contains("libvesk_")) << ldd.output.toStdString();
    }
    // Beside it the chart windows' library, which Vesk loads on its first chart, and the
    // network library, loaded on the first connection.
    EXPECT_EQ(QDir(usr + "/lib/vesk").entryList(QDir::Files),
              (QStringList{"libvesk.so", "libvesk_charts.so", "libvesk_net.so"}));
    for (const char* library : {"libvesk_charts.so", "libvesk_net.so"}) {
        const Result ldd = root.Run({"ldd", QString("/usr/lib/vesk/") + library});
        EXPECT_EQ(ldd.code, 0) << ldd.output.toStdString();
        EXPECT_FALSE(ldd.output.contains("not found")) << ldd.output.toStdString();
    }

    // Vesk from its desktop entry with empty folders makes the embedded default server
    // directory and shows the login, then the main window.
    const QString vesk = ExecOf(usr + "/share/applications/com.zorvane.Vesk.desktop");
    const QString utility = ExecOf(usr + "/share/applications/com.zorvane.VeskAdm.desktop");
    ASSERT_EQ(vesk, "Vesk");
    ASSERT_EQ(utility, "VeskAdm");
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    {
        QProcess& program = desktop.Start("nsenter", root.Command({"sh", "-c", "exec " + vesk}));
        ASSERT_EQ(program.state(), QProcess::Running) << program.errorString().toStdString();
        QString main;
        ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, program, main, "package-login-100.png"));
        ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
        desktop.Grab("package-mainwindow-100.png");
        // Tools > Chart... finds the chart windows' library where the package put it.
        const QString chart = desktop.KeyForWindow(main, {"alt+t", "t"}, "Untitled Chart$");
        EXPECT_FALSE(chart.isEmpty()) << desktop.Error().toStdString() << program.readAllStandardError().toStdString();
        desktop.Grab("package-chart-100.png");
        program.kill();
        program.waitForFinished(10000);
    }
    const QString embedded = desktop.Home() + "/.local/share/Vesk/Server";
    ASSERT_TRUE(QFileInfo(embedded + "/Database").isDir());

    // The administrator moves it to the site's place and names it in /etc/vesk/Vesk.ini,
    // from the commented example: Vesk starts on it and makes no new embedded default.
    ASSERT_TRUE(QDir().rename(embedded, desktop.Home() + "/site-server"));
    const QString site = desktop.Home() + "/site-server";
    QFile example(usr + "/share/doc/vesk/examples/Vesk.ini");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QString settings = QString::fromUtf8(example.readAll());
    ASSERT_TRUE(settings.contains(";ServerPath=/srv/vesk"));
    settings.replace(";ServerPath=/srv/vesk", "ServerPath=" + site);
    ASSERT_TRUE(QDir().mkpath(root.Path("/etc/vesk")));
    QFile siteIni(root.Path("/etc/vesk/Vesk.ini"));
    ASSERT_TRUE(siteIni.open(QIODevice::WriteOnly));
    siteIni.write(settings.toUtf8());
    siteIni.close();
    {
        QProcess& program = desktop.Start("nsenter", root.Command({"sh", "-c", "exec " + vesk}));
        QString main;
        ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, program, main));
        EXPECT_FALSE(QFileInfo::exists(embedded)) << "the site's server directory was not used";
        program.kill();
        program.waitForFinished(10000);
    }

    // VeskAdm from its desktop entry shows its window: it found the site's server directory
    // (the program's folder holds none and the embedded default is gone).
    {
        QProcess& program = desktop.Start("nsenter", root.Command({"sh", "-c", "exec " + utility}));
        const QString window = desktop.WaitForWindow("Zorvane Vesk Database Utility", 60000);
        EXPECT_FALSE(window.isEmpty()) << desktop.Error().toStdString() << program.readAllStandardError().toStdString();
        desktop.Grab("package-utility-100.png");
        program.kill();
        program.waitForFinished(10000);
    }

    // A purge takes away everything the package put down: left in the root's changes are
    // only the package manager's records, the caches other packages' triggers rebuild,
    // and the administrator's own /etc/vesk/Vesk.ini.
    const Result purge = root.Run({"dpkg", "--purge", "vesk"});
    ASSERT_EQ(purge.code, 0) << purge.output.toStdString();
    for (const QString& file : owned) {
        if (!QFileInfo(file).isDir()) {
            EXPECT_FALSE(QFileInfo::exists(root.Path(file))) << file.toStdString();
        }
    }
    const QRegularExpression kept("^/(var/lib/dpkg|var/log|var/cache|etc/ld\\.so\\.cache$|etc/vesk$|etc/vesk/Vesk\\.ini$"
                                  "|usr/share/icons/hicolor/icon-theme\\.cache$|usr/share/applications/mimeinfo\\.cache$)");
    const QString changes = root.Changes();
    for (QDirIterator it(changes, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next().mid(changes.size());
        // A folder of the machine's that holds no changes was only touched (its times).
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()
            && (QFileInfo(path).isDir() || !QDir(it.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)))
            continue;
        EXPECT_TRUE(kept.match(path).hasMatch()) << path.toStdString() << " is left after the purge";
    }
}
