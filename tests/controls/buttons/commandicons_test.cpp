// The pictures of the commands: every command of the catalogue that has a picture has one in the program's
// fallback theme as installed by the packages; a user's theme gives the picture where it has
// the name and the fallback theme where it has not; a tool button shows the theme's picture
// and, disabled, the theme's disabled picture of it; the program's own icon is there.
#include "controls/buttons/commandcatalog.h"
#include "controls/buttons/commandicons.h"
#include "controls/buttons/speedbtn.h"
#include "controls/buttons/commandglyph.h"

#include "pictures.h"
#include "sourcetree.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// The user's theme for one test, the one before it back afterwards.
class ThemeScope
{
public:
    explicit ThemeScope(const QString& theme) : m_before(QIcon::themeName())
    {
        UseProgramIcons();
        QIcon::setThemeName(theme);
    }
    ~ThemeScope() { QIcon::setThemeName(m_before); }

private:
    QString m_before;
};

QImage Pixels(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(size, size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A file of a theme, following its links (the themes link many names to one picture).
QString ThemeFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QString();
}

} // namespace

TEST(CommandIcons, EveryCommandHasAPictureOfTheFallbackThemeAtBothScales)
{
    // A desktop whose theme has none of the names: the fallback theme gives them all.
    ThemeScope scope(QStringLiteral("hicolor"));
    ASSERT_EQ(QIcon::fallbackThemeName(), QLatin1String(ProgramIconTheme));
    QStringList missing;
    QImage sheet(24 * 10, 24 * ((IconCommands().size() + 9) / 10), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int i = 0;
    for (const QString& command : IconCommands()) {
        const QString name = CommandIconName(command);
        const bool inTheme = !ThemeFile(QStringLiteral("/usr/share/icons/%1/actions/16/%2.svg").arg(ProgramIconTheme, name)).isEmpty()
                             || !ThemeFile(QStringLiteral("/usr/share/icons/%1/mimetypes/16/%2.svg").arg(ProgramIconTheme, name)).isEmpty();
        const QIcon icon = CommandIcon(command);
        if (!inTheme || icon.isNull() || Pixels(icon, 16).isNull() || Pixels(icon, 24).isNull()) {
            missing << command + "=" + name;
            continue;
        }
        painter.drawPixmap((i % 10) * 24 + 4, (i / 10) * 24 + 4, icon.pixmap(16, 16));
        ++i;
    }
    painter.end();
    vesktest::KeepPicture(sheet, "commandicons-all-100.png");
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_TRUE(CommandIconName(QStringLiteral("no-such-command")).isEmpty());
    EXPECT_TRUE(CommandIcon(QStringLiteral("no-such-command")).isNull());
}

TEST(CommandIcons, TheUsersThemeWinsWhereItHasTheName)
{
    // Adwaita (installed with the test packages, as a user's own theme) has a picture of a
    // new document but none of a bar chart.
    const QString adwaitaNew = ThemeFile(QStringLiteral("/usr/share/icons/Adwaita/24x24/legacy/document-new.png"));
    const QString breezeNew = ThemeFile(QStringLiteral("/usr/share/icons/breeze/actions/16/document-new.svg"));
    const QString breezeChart = ThemeFile(QStringLiteral("/usr/share/icons/breeze/actions/16/office-chart-bar.svg"));
    ASSERT_FALSE(adwaitaNew.isEmpty());
    ASSERT_FALSE(breezeNew.isEmpty());
    ASSERT_FALSE(breezeChart.isEmpty());
    ThemeScope scope(QStringLiteral("Adwaita"));
    EXPECT_EQ(Pixels(CommandIcon(QStringLiteral("new")), 16), Pixels(QIcon(adwaitaNew), 16));
    EXPECT_NE(Pixels(CommandIcon(QStringLiteral("new")), 16), Pixels(QIcon(breezeNew), 16));
    EXPECT_EQ(Pixels(CommandIcon(QStringLiteral("chart")), 16), Pixels(QIcon(breezeChart), 16));
}

TEST(CommandIcons, AToolButtonShowsThePictureAndTheThemesDisabledPicture)
{
    ThemeScope scope(QStringLiteral("hicolor"));
    QWidget panel;
    panel.resize(200, 31);
    QList<TSpeedBtn*> row;
    for (const char* name : {"SaveButton", "FilterButton", "NoPicture"}) {
        auto* b = new TSpeedBtn(&panel);
        b->setObjectName(QLatin1String(name));
        b->SetLayout(blGlyphTop);
        b->setGeometry(4 + 25 * int(row.size()), 3, 25, 25);
        row << b;
    }
    SetCommandGlyph(row[0], QStringLiteral("save"));
    SetCommandGlyph(row[1], QStringLiteral("filter"));
    SetCommandGlyph(row[2], QStringLiteral("no-such-command"));
    for (TSpeedBtn* b : {row[0], row[1]}) {
        const QIcon icon = CommandIcon(b->objectName() == "SaveButton" ? "save" : "filter");
        EXPECT_EQ(b->GlyphImage(bsUp).toImage().convertToFormat(QImage::Format_ARGB32), Pixels(icon, 16));
        const QImage disabled = b->GlyphImage(bsDisabled).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(disabled, Pixels(icon, 16, QIcon::Disabled));
        // The disabled picture keeps the drawing's inner shades, grey: not an embossed block.
        QSet<QRgb> shades;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x) {
                const QRgb c = disabled.pixel(x, y);
                if (qAlpha(c) < 128)
                    continue;
                shades.insert(c);
                EXPECT_LE(std::abs(qRed(c) - qGreen(c)) + std::abs(qGreen(c) - qBlue(c)), 12);
            }
        EXPECT_GT(shades.size(), 2) << b->objectName().toStdString();
    }
    // A command the table does not know shows its caption alone, never a made-up picture.
    EXPECT_TRUE(row[2]->GlyphImage(bsUp).isNull());
    row[1]->setEnabled(false);
    vesktest::KeepPicture(panel.grab().toImage(), "commandicons-toolrow-100.png");
}

TEST(CommandIcons, EveryCommandsButtonPicturesAreTheThemesPictures)
{
    // The strip of every picture, at the small and large buttons' sizes, under the fallback
    // theme and under a user's theme: the theme's picture, then its disabled picture.
    for (const char* theme : {"hicolor", "Adwaita"}) {
        ThemeScope scope(QLatin1String(theme));
        for (const QString& command : IconCommands())
            for (int size : {16, 24}) {
                int count = 0;
                const QImage strip = CommandGlyphs(command, count, size).toImage().convertToFormat(QImage::Format_ARGB32);
                const QIcon icon = CommandIcon(command);
                const QImage up = Pixels(icon, size), disabled = Pixels(icon, size, QIcon::Disabled);
                if (up.isNull()) {
                    // No picture under this theme (the icon cache keeps a name looked up under
                    // a theme an earlier test set): no strip either.
                    EXPECT_EQ(count, 1);
                    EXPECT_TRUE(strip.isNull());
                    continue;
                }
                ASSERT_EQ(count, 2) << command.toStdString();
                ASSERT_EQ(strip.size(), QSize(up.width() * 2, up.height())) << command.toStdString();
                EXPECT_EQ(strip.copy(0, 0, up.width(), up.height()), up) << theme << " " << command.toStdString() << " " << size;
                EXPECT_EQ(strip.copy(up.width(), 0, up.width(), up.height()), disabled)
                    << theme << " " << command.toStdString() << " " << size;
            }
    }
}

TEST(CommandIcons, AStripIsDrawnOnceAndDrawnAgainUnderAnotherThemeOrPalette)
{
    // A second window's button gets the strip the first one's got; a strip asked for under
    // another theme or palette is that theme's or palette's own.
    ThemeScope scope(QStringLiteral("hicolor"));
    int count = 0, again = 0;
    const QPixmap first = CommandGlyphs(QStringLiteral("save"), count, 16);
    const QPixmap second = CommandGlyphs(QStringLiteral("save"), again, 16);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(second.cacheKey(), first.cacheKey());
    EXPECT_NE(CommandGlyphs(QStringLiteral("save"), again, 24).cacheKey(), first.cacheKey());

    const QImage hicolor = CommandGlyphs(QStringLiteral("new"), again, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const QImage adwaita = CommandGlyphs(QStringLiteral("new"), again, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(adwaita.copy(0, 0, 16, 16), Pixels(CommandIcon(QStringLiteral("new")), 16));
    EXPECT_NE(adwaita, hicolor);
    QIcon::setThemeName(QStringLiteral("hicolor"));
    EXPECT_EQ(CommandGlyphs(QStringLiteral("save"), again, 16).cacheKey(), first.cacheKey());

    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    const QPixmap underDark = CommandGlyphs(QStringLiteral("save"), again, 16);
    QApplication::setPalette(before);
    EXPECT_NE(underDark.cacheKey(), first.cacheKey());
    EXPECT_EQ(again, 2);
}

TEST(CommandIcons, TheProgramIconIsDrawnAtEverySize)
{
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 64, 128}) {
        const QImage image = Pixels(icon, size);
        ASSERT_EQ(image.width(), size * qRound(image.devicePixelRatio()));
        // Opaque in the middle, clear at the very corner (a rounded face).
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << size;
        EXPECT_LT(qAlpha(image.pixel(0, 0)), 64) << size;
    }
    UseProgramIcons();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    for (const int size : {16, 48})
        EXPECT_EQ(Pixels(QApplication::windowIcon(), size), Pixels(icon, size)) << size;
    vesktest::KeepPicture(Pixels(icon, 128), "programicon-128.png");
}

TEST(CommandIcons, EveryButtonOfTheWindowsNamesACommandOfTheTable)
{
    // The buttons given a picture one by one name their commands as text; each one must be
    // in the table, or its button would show no picture. (The windows' tool-button rows and
    // the report and chart tool bars name their commands by identifier.)
    const QRegularExpression uses(QStringLiteral(
        R"re(\{"\w+", "[^"]*", "([a-z0-9-]+)", (?:true|false)\}|SetCommandGlyph\(\w+, QStringLiteral\("([a-z0-9-]+)"\)\))re"
        R"re(|\{&\w+, "\w+", "[^"]*", "([a-z0-9-]+)", "[^"]*"\})re"));
    const QStringList known = IconCommands();
    QStringList violations;
    int found = 0;
    vesktest::ForEachSourceFile(QStringLiteral(VESK_SOURCE_DIR), {"controls", "analysis", "admin", "app", "dbutil"}, violations,
                                [&](const QString&, const QString& rel, const QString& text) {
                                    for (auto it = uses.globalMatch(text); it.hasNext();) {
                                        const QRegularExpressionMatch m = it.next();
                                        QString command;
                                        for (int i = 1; i <= 3 && command.isEmpty(); ++i)
                                            command = m.captured(i);
                                        ++found;
                                        if (!known.contains(command))
                                            violations << rel + ": " + command;
                                    }
                                });
    EXPECT_TRUE(violations.isEmpty()) << violations.join("\n").toStdString();
    // The trace window's buttons at least.
    EXPECT_GE(found, 2) << found;
}

namespace {

// A theme of one picture, "vesk-test-picture", in a folder of its own: the user's theme
// "vtuser" inherits "vtbase", which has the picture.
class TestTheme
{
public:
    TestTheme() : Root(vesktest::newTempDir(QStringLiteral("theme")))
    {
        for (const char* theme : {"vtuser", "vtbase"}) {
            QDir(Root).mkpath(QStringLiteral("%1/actions/16").arg(theme));
            Write(QStringLiteral("%1/index.theme").arg(theme),
                  QStringLiteral("[Icon Theme]\nName=%1\nInherits=%2\nDirectories=actions/16\n\n"
                                 "[actions/16]\nSize=16\nContext=Actions\nType=Fixed\n")
                      .arg(theme, theme == QLatin1String("vtuser") ? "vtbase" : "hicolor")
                      .toUtf8());
        }
        Picture(QStringLiteral("vtbase"), "#d02020");
    }
    void Write(const QString& Path, const QByteArray& Bytes) const
    {
        QFile file(Root + QLatin1Char('/') + Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Bytes);
    }
    void Picture(const QString& Theme, const char* Colour) const
    {
        Write(Theme + QStringLiteral("/actions/16/vesk-test-picture.svg"),
              QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                         "<rect x=\"2\" y=\"3\" width=\"12\" height=\"10\" fill=\"")
                  + Colour + "\"/></svg>\n");
    }
    const QString Root;
};

// The strips that Count new processes, started at once with the cache folder below
// CacheHome, show: their count, size, scale and pixels.
QList<QByteArray> StartAndShow(const TestTheme& Theme, const QString& CacheHome, int Count)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), CacheHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::vector<std::unique_ptr<QProcess>> helpers;
    QStringList outs;
    for (int i = 0; i < Count; ++i) {
        outs << vesktest::newTempDir(QStringLiteral("strip")) + QStringLiteral("/strip");
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->setProcessEnvironment(env);
        helpers.back()->start(vesktest::helperProgram(QStringLiteral("controls"), QStringLiteral("commandicons")),
                              {Theme.Root, QStringLiteral("vtuser"), QStringLiteral("vesk-test-picture"), QStringLiteral("16"),
                               outs.last()});
    }
    QList<QByteArray> shown;
    for (int i = 0; i < Count; ++i) {
        EXPECT_TRUE(helpers[i]->waitForFinished(60000));
        EXPECT_EQ(helpers[i]->exitCode(), 0) << helpers[i]->readAllStandardError().toStdString();
        QFile file(outs[i]);
        shown << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return shown;
}

QByteArray StartAndShow(const TestTheme& Theme, const QString& CacheHome)
{
    return StartAndShow(Theme, CacheHome, 1).first();
}

// The one kept strip below CacheHome.
QString KeptStrip(const QString& CacheHome)
{
    const QDir folder(CacheHome + QStringLiteral("/vesk/toolbar-strips"));
    const QStringList strips = folder.entryList({QStringLiteral("*.strip")}, QDir::Files);
    EXPECT_EQ(strips.size(), 1) << strips.join(' ').toStdString();
    return strips.isEmpty() ? QString() : folder.filePath(strips.first());
}

// The file's inode: a strip drawn anew is written to a new file renamed over the old one.
qint64 Inode(const QString& Path)
{
    struct stat st;
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

} // namespace

TEST(CommandIcons, AStartShowsTheKeptStripWhileTheThemesFilesAreAsTheyWere)
{
    TestTheme theme;
    const QString cache = vesktest::newTempDir(QStringLiteral("cache"));
    // Three programs starting at once with no strip kept: each draws the strip and keeps it;
    // none of them sees a torn file of another.
    const QList<QByteArray> first = StartAndShow(theme, cache, 3);
    ASSERT_TRUE(first[0].startsWith("2 32x16 1 ")) << first[0].left(20).toStdString();
    EXPECT_EQ(first[1], first[0]);
    EXPECT_EQ(first[2], first[0]);
    const QString kept = KeptStrip(cache);
    qint64 inode = Inode(kept);
    // The next start shows the kept strip: the pixels drawn, the file not written again.
    EXPECT_EQ(StartAndShow(theme, cache), first[0]);
    EXPECT_EQ(Inode(kept), inode);

    // Each change below makes the kept strip stale or unreadable: the next start draws the
    // strip anew (as a start without any kept strip draws it) and keeps it again.
    const std::function<void()> damage = [&] {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        file.seek(0);
        file.write(bytes);
    };
    const struct
    {
        const char* Change;
        std::function<void()> Make;
        bool PictureChanges;
    } changes[] = {
        {"the picture's file rewritten in place", [&] { theme.Picture(QStringLiteral("vtbase"), "#20a040"); }, true},
        {"a picture installed in the user's theme", [&] { theme.Picture(QStringLiteral("vtuser"), "#2040d0"); }, true},
        {"that picture removed again",
         [&] { QFile::remove(theme.Root + QStringLiteral("/vtuser/actions/16/vesk-test-picture.svg")); }, true},
        {"the kept strip damaged", damage, false},
        {"the kept strip cut short", [&] { QFile(kept).resize(QFileInfo(kept).size() / 2); }, false},
        {"the kept strip emptied", [&] { QFile(kept).resize(0); }, false},
    };
    QByteArray before = first[0];
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Change);
        change.Make();
        const QByteArray shown = StartAndShow(theme, cache);
        EXPECT_EQ(shown, StartAndShow(theme, vesktest::newTempDir(QStringLiteral("fresh"))));
        EXPECT_EQ(shown != before, change.PictureChanges);
        EXPECT_NE(Inode(kept), inode);
        inode = Inode(kept);
        EXPECT_EQ(StartAndShow(theme, cache), shown);
        EXPECT_EQ(Inode(kept), inode);
        before = shown;
    }

    // A cache folder that cannot be made (a file is in its place): the picture all the same.
    const QString blocked = vesktest::newFile(QStringLiteral("not-a-folder"));
    EXPECT_EQ(StartAndShow(theme, blocked), before);
}
