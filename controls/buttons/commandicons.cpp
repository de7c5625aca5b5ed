#include "controls/buttons/commandicons.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>

const char* const ProgramIconTheme = "breeze";

namespace {

struct TCommandIconEntry
{
    const char* Command;
    const char* IconName;
};

// Each command's picture, by the standard icon name of its purpose where the freedesktop
// naming has one, else by the name the fallback theme gives that picture.
const TCommandIconEntry CommandIconTable[] = {
    // Records and files.
    {"new", "document-new"},
    {"open-request", "view-form"},
    {"edit", "document-edit"},
    {"open", "document-open"},
    {"save", "document-save"},
    {"save-as", "document-save-as"},
    {"cancel", "dialog-cancel"},
    {"delete", "edit-delete"},
    {"print", "document-print"},
    {"mail", "mail-send"},
    {"send", "mail-send"},
    {"attach", "mail-attachment"},
    {"detail", "view-list-details"},
    {"refresh", "view-refresh"},
    {"properties", "document-properties"},
    {"clear", "edit-clear"},
    // Editing and finding.
    {"cut", "edit-cut"},
    {"copy", "edit-copy"},
    {"paste", "edit-paste"},
    {"search", "system-search"},
    {"find", "edit-find"},
    {"find-next", "go-down-search"},
    {"find-prior", "go-up-search"},
    // Moving through records and pages.
    {"first", "go-first"},
    {"prior-page", "arrow-left-double"},
    {"prior", "go-previous"},
    {"next", "go-next"},
    {"next-page", "arrow-right-double"},
    {"last", "go-last"},
    // The view of a list.
    {"sort", "view-sort-ascending"},
    {"filter", "view-filter"},
    {"columns", "object-columns"},
    {"records", "view-list-text"},
    {"table", "insert-table"},
    {"autosize", "zoom-fit-width"},
    {"cell-list", "view-financial-list"},
    // Analysis windows.
    {"list", "view-list-details"},
    {"crosstab", "table"},
    {"chart", "office-chart-bar"},
    {"report", "office-report"},
    {"project-tree", "view-list-tree"},
    {"by-rows", "view-split-top-bottom"},
    {"by-columns", "view-split-left-right"},
    {"value-labels", "tag"},
    {"legend", "format-list-unordered"},
    {"zoom-100", "zoom-original"},
    {"zoom-fit", "zoom-fit-page"},
    {"justify-left", "format-justify-left"},
    {"justify-center", "format-justify-center"},
    {"portrait", "text-x-generic"},
    {"landscape", "object-rotate-left"},
    // A request's own tools.
    {"discuss", "dialog-messages"},
    {"flag", "flag"},
    {"history", "view-history"},
    // Administration.
    {"people", "system-users"},
    {"lookup-tables", "view-calendar-list"},
    {"rules", "configure"},
};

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

QString CommandIconName(const QString& Command)
{
    for (const TCommandIconEntry& e : CommandIconTable)
        if (Command == QLatin1String(e.Command))
            return QLatin1String(e.IconName);
    return QString();
}

QStringList IconCommands()
{
    QStringList commands;
    for (const TCommandIconEntry& e : CommandIconTable)
        commands << QLatin1String(e.Command);
    return commands;
}

QIcon CommandIcon(const QString& Command)
{
    const QString name = CommandIconName(Command);
    UseFallbackTheme();
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

QPixmap CommandGlyphs(const QString& Command, int& Count, int Size)
{
    Count = 1;
    const QIcon icon = CommandIcon(Command);
    const QPixmap up = icon.pixmap(Size, Size);
    if (up.isNull())
        return QPixmap();
    const QPixmap disabled = icon.pixmap(Size, Size, QIcon::Disabled);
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
