#include "controls/buttons/commandicons.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

const char* const ProgramIconTheme = "breeze";

namespace {

// Sets the fallback theme once, before the first picture is looked up (also where the
// program's start-up did not run, as in a test of one window).
void UseFallbackTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QIcon::setFallbackThemeName(QLatin1String(ProgramIconTheme));
    // The theme folders of the data directories (XDG_DATA_DIRS, and the share/ folder beside
    // an installed program's bin/), after the ones Qt already searches.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    dataDirs << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share"));
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons) && QDir(icons).exists())
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // A desktop that names no theme: the fallback theme is the theme.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QLatin1String(ProgramIconTheme));
}

} // namespace

void UseProgramIcons()
{
    UseFallbackTheme();
    QApplication::setWindowIcon(ProgramIcon());
}

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/vesk/vesk.svg"));
}

QIcon ThemeIcon(const QString& IconName)
{
    UseFallbackTheme();
    return IconName.isEmpty() ? QIcon() : QIcon::fromTheme(IconName);
}

namespace {

// A tool button's strip as drawn from the theme (its picture and disabled picture).
QPixmap DrawThemeGlyphs(const QString& IconName, int& Count, int Size)
{
    Count = 1;
    const QIcon icon = ThemeIcon(IconName);
    const QPixmap up = icon.pixmap(Size, Size);
    if (up.isNull())
        return QPixmap();
    // The theme's disabled picture is the style's disabled form of the picture; asking the
    // icon for it would read and draw the picture's file a second time.
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    QPixmap disabled = QApplication::style()->generatedIconPixmap(QIcon::Disabled, up, &option);
    disabled.setDevicePixelRatio(up.devicePixelRatio());
    const qreal ratio = up.devicePixelRatio();
    QPixmap strip(up.width() * 2, up.height());
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(QPointF(0, 0), up);
    painter.drawPixmap(QPointF(up.width() / ratio, 0), disabled);
    painter.end();
    Count = 2;
    return strip;
}

} // namespace

QPixmap ThemeGlyphs(const QString& IconName, int& Count, int Size)
{
    // Each window's tool buttons show the same pictures: a strip is drawn once (reading and
    // drawing the theme's file) and shared by every button after, for as long as the theme,
    // the screen's scale, the style and the palette it was drawn under stay.
    struct TStrip
    {
        QPixmap Pixmap;
        int Count = 1;
    };
    static QHash<QString, TStrip> strips;
    UseFallbackTheme();
    const QString key = IconName + QLatin1Char('\n') + QString::number(Size) + QLatin1Char('\n')
        + QString::number(qApp ? qApp->devicePixelRatio() : 1.0) + QLatin1Char('\n')
        + QString::number(QGuiApplication::palette().cacheKey()) + QLatin1Char('\n')
        + (qApp ? QApplication::style()->name() : QString()) + QLatin1Char('\n') + QIcon::themeName()
        + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n')
        + QIcon::themeSearchPaths().join(QLatin1Char('\n'));
    if (const auto it = strips.constFind(key); it != strips.constEnd()) {
        Count = it->Count;
        return it->Pixmap;
    }
    TStrip strip;
    strip.Pixmap = DrawThemeGlyphs(IconName, strip.Count, Size);
    strips.insert(key, strip);
    Count = strip.Count;
    return strip.Pixmap;
}
