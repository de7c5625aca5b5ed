#include "dbutil/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

QString DesktopName()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = QStringLiteral("offscreen");
    for (QChar& c : display)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return display;
}

QString RuntimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

const QByteArray ActivateRequest = "activate\n";

} // namespace

TSingleInstance::TSingleInstance(const QString& Name, QObject* owner) : QObject(owner), m_name(Name) {}

TSingleInstance::~TSingleInstance()
{
    if (m_server)
        m_server->close();
}

QString TSingleInstance::LockFileName(const QString& Name)
{
    return RuntimeFolder() + QLatin1Char('/') + Name + QLatin1Char('-') + DesktopName() + QStringLiteral(".lock");
}

QString TSingleInstance::ServerName(const QString& Name)
{
    return RuntimeFolder() + QLatin1Char('/') + Name + QLatin1Char('-') + DesktopName() + QStringLiteral(".socket");
}

bool TSingleInstance::Claim()
{
    m_lock = std::make_unique<QLockFile>(LockFileName(m_name));
    // A lock left by a copy that crashed is recognised by its process id and taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        const QString serverName = ServerName(m_name);
        QLocalServer::removeServer(serverName);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (!socket->readAll().contains("activate"))
                        return;
                    socket->write("ok\n");
                    socket->flush();
                    if (OnActivate)
                        OnActivate();
                });
            }
        });
        m_server->listen(serverName);
        return true;
    }
    // Another copy runs: ask it to come forward. It may still be starting, so the
    // socket is tried for a few seconds.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(ServerName(m_name));
        if (socket.waitForConnected(500)) {
            socket.write(ActivateRequest);
            socket.flush();
            socket.waitForReadyRead(3000);   // its answer, before the socket closes
            socket.disconnectFromServer();
            break;
        }
        QThread::msleep(100);
    }
    return false;
}
