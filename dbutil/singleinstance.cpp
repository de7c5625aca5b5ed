#include "dbutil/singleinstance.h"

#include "platform/net/network.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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
        Network().CloseLocalServer(m_server);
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
        m_server = Network().ListenLocal(ServerName(m_name), this, "activate", "ok\n", [this] {
            if (OnActivate)
                OnActivate();
        });
        return true;
    }
    // Another copy runs: ask it to come forward. It may still be starting, so the
    // socket is tried for a few seconds.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (Network().SendLocal(ServerName(m_name), ActivateRequest, 500, 3000))
            break;
        QThread::msleep(100);
    }
    return false;
}
