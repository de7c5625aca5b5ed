#include "controls/shell/databaseutility.h"

#include "data/shell/shellservices.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

QString DatabaseUtilityParameters(int Page, const QString& Extra)
{
    return QStringLiteral("/P \"%1\" /F \"%2\" /T %3 %4")
        .arg(StartupValues.ServerDir, StartupValues.SystemIniFile, QString::number(Page), Extra);
}

void RunDatabaseUtility(int Page, const QString& Extra)
{
    const QString program = QDir(StartupValues.ProgramDir).filePath(QStringLiteral("VeskAdm"));
    // The arguments go to the program as they are: no shell reads the folder names.
    const QStringList arguments = QProcess::splitCommand(DatabaseUtilityParameters(Page, Extra));
    QProcess::startDetached(program, arguments, StartupValues.ServerDir);
}
