// Vesk: the work-request tracker's main program.
//
// Until the start-up host and the windows exist, the program prepares its server
// directory (the embedded default is created on first run, with every table of the
// schema in SQLite) and says plainly that there is nothing to show yet.
#include "app/startup/programhooks.h"
#include "controls/veskparam.h"
#include "data/schema/newserverdir.h"
#include "platform/core/exception.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// The server directory named by "/P" or "/Path", else the embedded default under the
// user's data folder.
// Empty when a bad switch stopped the program.
QString ServerDirectoryFromCommandLine()
{
    QString serverDir;
    TVeskParam params;
    params.SetItems({QStringLiteral("/P"), QStringLiteral("/Path")});
    params.BadMessage = QStringLiteral("Unknown switch: ");
    params.onMatch = [&](TVeskParam* sender, bool&) {
        if (sender->ItemIndex() >= 0)
            sender->NextArg(serverDir, QString(), false, QStringLiteral("Server directory expected after "));
    };
    params.Parse();
    if (params.Halted())
        return QString();
    if (!serverDir.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(serverDir));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Vesk/Server");
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display there is nothing to draw on yet; run headless rather than abort.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    InstallProgramHooks();

    const QString serverDir = ServerDirectoryFromCommandLine();
    if (serverDir.isEmpty())
        return 1;
    if (!QFileInfo::exists(serverDir + QStringLiteral("/VeskSys.ini"))) {
        try {
            CreateNewServerDirectory(serverDir);
            out << "Vesk: created a new server directory in " << serverDir << "\n";
        } catch (const Exception& e) {
            err << "Vesk: cannot create the server directory " << serverDir << ": " << e.Message() << "\n";
            return 1;
        }
    }
    out << "Vesk: server directory " << serverDir << "\n"
        << "Vesk: the program's windows are not built yet; nothing to show.\n";
    return 0;
}
