// Test environment: private config, data and temp folders for each test program.
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {
// Lives from initTestEnvironment to cleanupTestEnvironment; tempRoot and the functions built on it
// need it to be set.
std::unique_ptr<QTemporaryDir> g_root;
std::atomic<int> g_counter{0};

// The process that runs the tests (a child forked by a test ends as it likes) and whether
// its test runner has returned.
pid_t g_runnerPid = 0;
std::atomic<bool> g_runnerReturned{false};

// Exit handler that turns an exit during a test into a failure: a call of exit(0) there would
// otherwise look like a passed run.
void failPrematureExit()
{
    // A forked child inherits the handler but has another process ID, so its exit code is left
    // alone.
    if (g_runnerReturned || getpid() != g_runnerPid)
        return;
    // _Exit does not flush the stdio buffers, so the output so far is flushed by hand. exit itself
    // must not be called again from an exit handler.
    std::fflush(stdout);
    std::fputs("\nerror: the test program ended before its tests finished (exit called during a test)\n",
               stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// The folder of the Liberation fonts (fonts-liberation2), empty when they are not installed.
QString liberationFontDir()
{
    // Searches all levels below the fonts folder, as its layout differs between systems; the first
    // match decides.
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("LiberationSans-Regular.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? QFileInfo(it.next()).absolutePath() : QString();
}

// Text in every test program is drawn with the Liberation fonts and nothing else: a private
// font set-up lists only their folder, maps the generic and the usual Windows family names
// onto them and fixes the rendering, so grabbed pictures and text widths are the same on
// every machine, whatever other fonts it has.
void useLiberationFonts(const QString& root)
{
    const QString fontDir = liberationFontDir();
    if (fontDir.isEmpty()) {
        std::fprintf(stderr, "warning: the Liberation fonts (fonts-liberation2) are missing; "
                             "text is drawn with the system's fonts\n");
        return;
    }
    const auto alias = [](const char* family, const char* face) {
        return QStringLiteral("  <alias binding=\"same\"><family>%1</family><prefer><family>%2</family></prefer>"
                              "</alias>\n")
            .arg(QLatin1String(family), QLatin1String(face));
    };
    // Both paths are escaped because an & or < in them would break the XML. The font cache goes
    // below the test root, so it disappears with it.
    QString config = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                    "<fontconfig>\n  <dir>%1</dir>\n  <cachedir>%2/cache/fontconfig</cachedir>\n")
                         .arg(fontDir.toHtmlEscaped(), root.toHtmlEscaped());
    // A family that is not there falls back to sans-serif.
    config += QStringLiteral("  <match target=\"pattern\"><test qual=\"all\" name=\"family\" compare=\"not_eq\">"
                             "<string>sans-serif</string></test><test qual=\"all\" name=\"family\" "
                             "compare=\"not_eq\"><string>serif</string></test><test qual=\"all\" name=\"family\" "
                             "compare=\"not_eq\"><string>monospace</string></test><edit name=\"family\" "
                             "mode=\"append_last\"><string>sans-serif</string></edit></match>\n");
    // Fontconfig applies the rules in file order, so these aliases must follow the fallback above:
    // an unknown family first gets sans-serif appended, and the sans-serif alias then leads it to
    // Liberation Sans.
    for (const char* family : {"sans-serif", "Sans Serif", "Sans", "Arial", "Helvetica", "MS Sans Serif", "Tahoma",
                               "Verdana", "Segoe UI"})
        config += alias(family, "Liberation Sans");
    for (const char* family : {"serif", "Times New Roman", "Times"})
        config += alias(family, "Liberation Serif");
    for (const char* family : {"monospace", "Courier New", "Courier"})
        config += alias(family, "Liberation Mono");
    // With rgba at none, glyph edges are plain blends of text and background. Subpixel rendering
    // would give them coloured fringes, which a count of coloured pixels such as CountHue could
    // take for the text's colour.
    config += QStringLiteral(
        "  <match target=\"font\"><edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>"
        "<edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>"
        "<edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>"
        "<edit name=\"rgba\" mode=\"assign\"><const>none</const></edit></match>\n</fontconfig>\n");
    const QString path = root + QStringLiteral("/fonts.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        std::fprintf(stderr, "warning: cannot write %s\n", qPrintable(path));
        return;
    }
    // Fontconfig reads this variable when it loads its set-up, so it has to be in place before the
    // application object draws or measures text.
    qputenv("FONTCONFIG_FILE", path.toUtf8());
}
}

namespace vesktest {

// Must run before QApplication is made, as main does, so that Qt and fontconfig see the new
// environment from the start. Processes the tests start inherit it too.
void initTestEnvironment()
{
    // Made while TMPDIR still has its outer value, so the root lies in the system's temp folder;
    // later temporary files go into its tmp folder.
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vesk-test-XXXXXX"));
    const QString root = g_root->path();
    for (const char* sub : {"config", "data", "cache", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
    useLiberationFonts(root);
}

// Removes the root with all it holds. main calls it once the QApplication is gone, so nothing of
// the application still uses the folders.
void cleanupTestEnvironment() { g_root.reset(); }

// Runs the tests with the exit handler armed: it acts from here until RUN_ALL_TESTS has returned,
// and only in this process.
int runAllTests()
{
    g_runnerPid = getpid();
    // The static initialiser registers the handler once, however often this is called. quick_exit
    // does not run atexit handlers, hence the second registration.
    static const bool installed = [] {
        std::atexit(failPrematureExit);
        std::at_quick_exit(failPrematureExit);
        return true;
    }();
    (void)installed;
    const int rc = RUN_ALL_TESTS();
    // From here the normal end of main passes the handler, and the code of the test run reaches
    // the caller unchanged.
    g_runnerReturned = true;
    return rc;
}


QString tempRoot() { return g_root->path(); }

// The counter is shared by all hints and is atomic, so no two calls in a process get the same
// name, even from several threads. If the third call has the hint "odbc", it makes odbc-3; with an
// empty hint it would be t-3.
QString newTempDir(const QString& hint)
{
    const QString name = QStringLiteral("%1-%2").arg(hint.isEmpty() ? QStringLiteral("t") : hint).arg(++g_counter);
    QDir(tempRoot()).mkpath(name);
    return tempRoot() + QLatin1Char('/') + name;
}

// Each file gets a folder of its own, so a test may use the same file name twice. A short write
// counts as a failure, but the path is returned all the same.
QString newFile(const QString& fileName, const QByteArray& content)
{
    const QString path = newTempDir(QStringLiteral("file")) + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Without the variable the test is marked failed but runs on with an empty string, from which
// pgConnectionPart gives empty parts.
QString pgConnectionString()
{
    const QByteArray conn = qgetenv("VESK_TEST_PG_ODBC");
    if (conn.isEmpty())
        ADD_FAILURE() << "VESK_TEST_PG_ODBC is not set: run the tests through scripts/test.sh, "
                         "which starts the PostgreSQL server on loopback";
    return QString::fromUtf8(conn);
}

QString sqliteOdbcConnectionString(const QString& file)
{
    return QStringLiteral("DRIVER={SQLite3};Database=%1;Timeout=5000").arg(file);
}

// VESK_TEST_BIN_DIR comes first; the fallback needs a living application object to know the
// program's folder.
QString binDir()
{
    const QByteArray dir = qgetenv("VESK_TEST_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromUtf8(dir);
}

// The folder is part of the file name, not a directory: "ui" and "clip" give ui_clip_helper in
// binDir.
QString helperProgram(const QString& folder, const QString& name)
{
    return binDir() + QLatin1Char('/') + folder + QLatin1Char('_') + name + QStringLiteral("_helper");
}

} // namespace vesktest

