/*
 * Starts a program detached from this one and records the outcome in the object's fields. When the
 * start fails, the reason is worked out afterwards by looking for the program, and ReasonText
 * supplies its message.
 */
#include "controls/exec.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The reason a program could not be started, found the way the loader looks for it.
int StartFailureReason(const QString& Program)
{
    if (Program.contains(QLatin1Char('/'))) {
        const QFileInfo file(Program);
        // The folder is tested first, because a file in a missing folder does not exist either and
        // would be reported as 2.
        if (!file.absoluteDir().exists())
            return 3;
        if (!file.exists())
            return 2;
        return 5;
    }
    if (QStandardPaths::findExecutable(Program).isEmpty())
        return 2;
    return 5;
}

} // namespace

QString TExec::ReasonText(int Reason)
{
    switch (Reason) {
    case 0: return QStringLiteral("Out Of Memory");
    case 3: return QStringLiteral("Path Not Found");
    case 5: return QStringLiteral("Sharing Violation");
    case 6: return QStringLiteral("Library/Segment Error");
    case 8: return QStringLiteral("Out of Memory");
    case 10:
    case 15: return QStringLiteral("Incorrect Windows Version");
    case 11: return QStringLiteral("Invalid File");
    case 12:
    case 13: return QStringLiteral("Incorrect DOS Version");
    case 14: return QStringLiteral("No Association for File Type");
    case 16: return QStringLiteral("Program Already Running");
    case 19: return QStringLiteral("File is Compressed");
    case 20: return QStringLiteral("Invalid DLL");
    case 21: return QStringLiteral("Program Requires 32-bit Extensions");
    // Reason 2 takes this branch, as does a number without a text of its own.
    default: return QStringLiteral("File Not Found");
    }
}

bool TExec::Run()
{
    // The list is built with one entry, so "my file.txt" reaches the program as a single argument.
    return Run(ProgParams.isEmpty() ? QStringList() : QStringList{ProgParams});
}

bool TExec::Run(const QStringList& Arguments)
{
    // Results of an earlier run are cleared first. A successful start leaves Reasoncode 0, for
    // which ReasonText still has a failure text, so check the return value first.
    Message.clear();
    Returncode = 0;
    Reasoncode = 0;
    Instance = 0;
    qint64 pid = 0;
    if (!ProgName.isEmpty() && QProcess::startDetached(ProgName, Arguments, QString(), &pid)) {
        Instance = pid;
        return true;
    }
    const int reason = ProgName.isEmpty() ? 2 : StartFailureReason(ProgName);
    Returncode = 1;
    Reasoncode = quint16(reason);
    Message = ReasonText(reason);
    return false;
}
