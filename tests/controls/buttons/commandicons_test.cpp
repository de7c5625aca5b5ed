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

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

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
