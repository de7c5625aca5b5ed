// A start of the program as far as one tool button's picture: the strip of an icon name
// under a theme, with the strips kept in the user's cache folder (XDG_CACHE_HOME) from the
// starts before. Writes the strip's count, size, scale and pixels to the output file.
//   controls_commandicons_helper <theme search path> <theme> <icon name> <size> <output>
#include "controls/buttons/commandicons.h"

#include <QApplication>
#include <QFile>
#include <QImage>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    UseProgramIcons();
    QIcon::setThemeSearchPaths(QStringList{args[1]} + QIcon::themeSearchPaths());
    QIcon::setThemeName(args[2]);
    int count = 0;
    const QPixmap strip = ThemeGlyphs(args[3], count, args[4].toInt());
    const QImage image = strip.toImage();
    QFile out(args[5]);
    if (!out.open(QIODevice::WriteOnly))
        return 3;
    out.write(QStringLiteral("%1 %2x%3 %4 %5\n")
                  .arg(count)
                  .arg(image.width())
                  .arg(image.height())
                  .arg(strip.devicePixelRatio())
                  .arg(int(image.format()))
                  .toUtf8());
    out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return 0;
}
