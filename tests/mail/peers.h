// Real peers for the mail tests: Python programs under tests/mail/peers, started on
// 127.0.0.1 with a port of their own choosing, bounded in lifetime, killed at the end.
#pragma once

#include "testenv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

namespace mailtest {

inline QString peersDir()
{
    return QStringLiteral(VESK_SOURCE_DIR "/tests/mail/peers");
}

// Debian's python3, which carries python3-aiosmtpd; another one on the PATH otherwise.
inline QString python()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

class Peer
{
public:
    // Starts the script with its arguments and reads the port it prints.
    Peer(const QString& script, const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(python(), QStringList{peersDir() + QLatin1Char('/') + script} + args);
        if (!m_process.waitForStarted(10000) || !waitForLine()) {
            ADD_FAILURE() << "peer " << script.toStdString() << " did not start: "
                          << m_process.readAllStandardError().toStdString();
            return;
        }
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Waits for the peer to end by itself (a scripted peer ends after its connections).
    void waitForEnd(int ms = 10000) { m_process.waitForFinished(ms); }

private:
    bool waitForLine()
    {
        QByteArray line;
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            m_process.waitForReadyRead(200);
            line += m_process.readAllStandardOutput();
        }
        m_port = line.trimmed().toInt();
        return m_port > 0;
    }
    QProcess m_process;
    int m_port = 0;
};

// Runs check_message.py on the files; one JSON object per file.
inline QList<QJsonObject> checkMessages(const QStringList& files)
{
    QProcess p;
    p.start(python(), QStringList{peersDir() + QStringLiteral("/check_message.py")} + files);
    p.waitForFinished(60000);
    QList<QJsonObject> result;
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.trimmed().isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    if (result.size() != files.size())
        ADD_FAILURE() << "check_message.py: " << p.readAllStandardError().toStdString();
    return result;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace mailtest
