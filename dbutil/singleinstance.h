// One copy per desktop: the first copy holds a lock file in the user's runtime folder
// and listens on a local socket beside it; a later copy finds the lock held, asks the
// first one to bring its window to the front, and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;

class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    // Name: the program's name; the desktop (the display, "offscreen" without one) is
    // added, so each desktop has its own copy.
    explicit TSingleInstance(const QString& Name, QObject* owner = nullptr);
    ~TSingleInstance() override;

    // True when this is the first copy: the lock is taken and the socket listens.
    // False when another copy holds the lock; that copy has then been asked to come to
    // the front.
    bool Claim();

    // Called in the first copy when a later copy asks it to come forward.
    std::function<void()> OnActivate;

    // The lock file and the socket of a name on this desktop.
    static QString LockFileName(const QString& Name);
    static QString ServerName(const QString& Name);

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    // The local server, of the network library (platform/net/network.h).
    QObject* m_server = nullptr;
};
