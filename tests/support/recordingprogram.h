// A stand-in program for tests of code that starts other programs: an executable script in a
// new folder that writes each of its arguments on a line of its own into a record file next to
// it (whole, by a rename, so a reader never sees half of it).
#pragma once

#include "testenv.h"

#include <QFile>
#include <QString>

namespace vesktest {

// Makes Folder/Program writing Folder/Record; with StayRunning it then sleeps 30 s, so a
// caller that waited for it would hang. Returns the folder.
inline QString MakeRecordingProgram(const QString& Program, const QString& Record, bool StayRunning = false)
{
    const QString dir = newTempDir(QStringLiteral("recorder"));
    QFile script(dir + QLatin1Char('/') + Program);
    script.open(QIODevice::WriteOnly);
    const QByteArray record = Record.toUtf8();
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/" + record +
                 ".tmp\"\nmv \"$(dirname \"$0\")/" + record + ".tmp\" \"$(dirname \"$0\")/" + record + "\"\n");
    if (StayRunning)
        script.write("exec sleep 30 >/dev/null 2>&1 </dev/null\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

} // namespace vesktest
