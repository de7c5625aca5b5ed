// A second desktop for a test: the shared-edit helper program (tests/app/sharededit_helper.cpp)
// in a home of its own, driven line by line on its standard input and output.
#pragma once

#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

namespace vesktest {

// What it writes to its error output goes to a file: a pipe nobody reads would fill and stop
// it in the middle of its work, holding whatever lock it held, and the other desktops would
// wait for it.
class HelperDesktop
{
public:
    // How long the desktops of one run may take together: far more than a run needs, so
    // only a desktop that waits for ever (or for another that waits) reaches it.
    static constexpr int RunMs = 45000;

    explicit HelperDesktop(const QStringList& Arguments) : m_arguments(Arguments)
    {
        const QString home = newTempDir(QStringLiteral("desk"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("HOME"), home);
        m_process.setProcessEnvironment(env);
        m_errors = home + QStringLiteral("/stderr.txt");
        if (qEnvironmentVariableIsSet("SHAREDEDIT_DEBUG"))
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            m_process.setStandardErrorFile(m_errors);
        m_process.start(helperProgram("app", "sharededit"), Arguments);
    }
    ~HelperDesktop() { Kill(); }
    // The next line of its output; empty when none came within Ms.
    QString Line(int Ms = RunMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            const int left = Ms - int(clock.elapsed());
            if (left <= 0 || m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(left))
                break;
        }
        if (!m_process.canReadLine())
            return QString();
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        m_seen << line;
        return line;
    }
    void Send(const QByteArray& Command)
    {
        m_process.write(Command + '\n');
        m_process.waitForBytesWritten(5000);
    }
    // Waits for the end until Deadline; the rest of the output, line by line. A desktop
    // still running then is killed, and the test fails with what it last printed.
    QStringList Finish(const QDeadlineTimer& Deadline = QDeadlineTimer(RunMs))
    {
        m_process.closeWriteChannel();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(int(std::max<qint64>(Deadline.remainingTime(), 1)))) {
            const QStringList rest = Rest();
            Kill();
            ADD_FAILURE() << "a desktop did not end in time: " << m_arguments.join(QLatin1Char(' ')).toStdString() << "\n"
                          << Report(rest).toStdString();
            return rest;
        }
        const QStringList rest = Rest();
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << Report(rest).toStdString();
        EXPECT_EQ(m_process.exitCode(), 0) << Report(rest).toStdString();
        return rest;
    }
    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // What it last printed, and the end of its error output.
    std::string Errors() const { return Report().toStdString(); }

private:
    QStringList Rest()
    {
        const QStringList rest = QString::fromUtf8(m_process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_seen << rest;
        return rest;
    }
    QString Report(const QStringList& = QStringList()) const
    {
        QFile errors(m_errors);
        QByteArray tail;
        if (errors.open(QIODevice::ReadOnly)) {
            tail = errors.readAll();
            tail = tail.right(2000);
        }
        return QStringLiteral("last output: ") + m_seen.mid(std::max<qsizetype>(0, m_seen.size() - 5)).join(QStringLiteral(" / "))
            + QStringLiteral("\nerror output (end): ") + QString::fromLocal8Bit(tail);
    }

    QStringList m_arguments;
    QString m_errors;
    QStringList m_seen;
    QProcess m_process;
};

// The first number of the first row a query gives.
inline int Scalar(TDatabase* Db, const QString& Sql)
{
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL() = QStringList{Sql};
    q.Open();
    return q.Fields(0)->AsInteger();
}

// Requests 1 to Count, open, titled "Request N", each with the Description "start", in
// place of whatever requests there were.
inline void AddRequests(TDatabase* Db, int Count)
{
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLogChg));
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLog));
    for (int id = 1; id <= Count; ++id)
        Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, 'Open', 'start')")
                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_),
                    {id, QStringLiteral("Request %1").arg(id)});
}

} // namespace vesktest
