#include "ownpgserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vesktest {

OwnPgServer::OwnPgServer()
{
    m_savedOdbc = qgetenv("VESK_TEST_PG_ODBC");
    m_savedPort = qgetenv("VESK_TEST_PG_PORT");
    // The server runs as the database's own user, who must reach the folder: it lies in the
    // system's temporary folder, not in the test's own (which only the test's user enters).
    m_folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vesk-ownpg-XXXXXX"));
    if (!m_folder->isValid()) {
        m_error = QStringLiteral("cannot make a folder for the server");
        return;
    }
    QFile::setPermissions(m_folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::ExeOther);
    m_dir = m_folder->path() + QStringLiteral("/pg");
    QString output;
    if (!Script(QStringLiteral("start"), &output))
        return;
    const QRegularExpressionMatch odbc = QRegularExpression(QStringLiteral("VESK_TEST_PG_ODBC='([^']*)'")).match(output);
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("VESK_TEST_PG_PORT=(\\d+)")).match(output);
    if (!odbc.hasMatch() || !port.hasMatch()) {
        m_error = QStringLiteral("the script said: ") + output;
        return;
    }
    m_connection = odbc.captured(1);
    qputenv("VESK_TEST_PG_ODBC", m_connection.toUtf8());
    qputenv("VESK_TEST_PG_PORT", port.captured(1).toUtf8());
    m_ok = true;
}

OwnPgServer::~OwnPgServer()
{
    if (!m_dir.isEmpty())
        Script(QStringLiteral("stop"));
    qputenv("VESK_TEST_PG_ODBC", m_savedOdbc);
    qputenv("VESK_TEST_PG_PORT", m_savedPort);
}

bool OwnPgServer::Stop()
{
    return Script(QStringLiteral("stop"));
}

bool OwnPgServer::Start()
{
    return Script(QStringLiteral("resume"));
}

bool OwnPgServer::Script(const QString& Command, QString* Output)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::SeparateChannels);
    // Reached through its socket in its own folder: stopped and started again, it finds its
    // address free, whatever servers other tests started meanwhile.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_PG_SOCKET_ONLY"), QStringLiteral("1"));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(VESK_SOURCE_DIR "/scripts/pg-server.sh"), {Command, m_dir});
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        m_error = QStringLiteral("pg-server.sh %1 %2 failed (%3): %4")
                      .arg(Command, m_dir, QString::number(script.exitCode()), QString::fromLocal8Bit(script.readAllStandardError()));
        script.kill();
        script.waitForFinished(5000);
        return false;
    }
    if (Output)
        *Output = QString::fromLocal8Bit(script.readAllStandardOutput());
    return true;
}

} // namespace vesktest
