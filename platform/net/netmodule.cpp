// The network library's side of network.h, on Qt Network.
#include "platform/net/network.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <cerrno>
#include <netdb.h>

namespace {

// The system's error number of a Qt socket error; 0 for the server closing the
// connection, which is an event, not an error.
int SocketErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return 0;
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    // A failed name lookup has no errno value, hence a constant of its own among the system's
    // codes.
    case QAbstractSocket::HostNotFoundError:
        return NetHostNotFound;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return ENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return EMSGSIZE;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return EOPNOTSUPP;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return EINPROGRESS;
    case QAbstractSocket::TemporaryError:
        return EAGAIN;
    // Whatever is not listed, such as a general network error or a proxy's, becomes ENETDOWN,
    // which leaves 0 to the closed connection alone.
    default:
        return ENETDOWN;
    }
}

// The socket has no parent, so it belongs to the caller. The callbacks are tied to context: they
// run in its thread and stop once it is destroyed. A readBuffer of 0 means no limit; otherwise the
// socket stops reading when the buffer is full, until the caller takes data out.
QIODevice* NewTcpSocket(QObject* context, qint64 readBuffer, std::function<void()> connected,
                        std::function<void()> disconnected, std::function<void(int)> error)
{
    auto* socket = new QTcpSocket;
    socket->setReadBufferSize(readBuffer);
    QObject::connect(socket, &QTcpSocket::connected, context, std::move(connected));
    QObject::connect(socket, &QTcpSocket::disconnected, context, std::move(disconnected));
    QObject::connect(socket, &QTcpSocket::errorOccurred, context,
                     [error = std::move(error)](QAbstractSocket::SocketError e) { error(SocketErrorCode(e)); });
    return socket;
}

void ConnectToHost(QIODevice* socket, const QString& address, quint16 port)
{
    // The address must be numeric, as QHostAddress resolves no names; a host name goes through
    // LookupHost first. The call returns at once, and the outcome arrives through the callbacks
    // given to NewTcpSocket.
    static_cast<QTcpSocket*>(socket)->connectToHost(QHostAddress(address), port);
}

bool IsConnected(QIODevice* socket)
{
    // False also while the connection is still being made or is closing.
    return static_cast<QTcpSocket*>(socket)->state() == QAbstractSocket::ConnectedState;
}

void Abort(QIODevice* socket)
{
    // Closes at once and drops data not yet sent.
    static_cast<QTcpSocket*>(socket)->abort();
}

// Returns the id that AbortHostLookup takes. The result comes later through done, as numeric text,
// or as an empty string when the lookup failed or gave no address.
int LookupHost(const QString& host, QObject* context, std::function<void(const QString&)> done)
{
    return QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
        const QList<QHostAddress> addresses = info.addresses();
        if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
            done(QString());
            return;
        }
        // An IPv4 address first: servers that listen on one family mostly listen on it.
        QHostAddress address = addresses.first();
        // If the list holds an IPv6 address and then an IPv4 one, the second is taken; with IPv6
        // addresses only, the first one stays.
        for (const QHostAddress& a : addresses) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
        }
        done(address.isNull() ? QString() : address.toString());
    });
}

void AbortHostLookup(int id)
{
    QHostInfo::abortHostLookup(id);
}

QString AddressOf(const QString& text)
{
    QHostAddress address;
    // Accepts only numeric addresses and gives them back in Qt's own spelling; a host name gives
    // an empty string.
    return address.setAddress(text) && !address.isNull() ? address.toString() : QString();
}

QObject* ListenLocal(const QString& name, QObject* owner, const QByteArray& request, const QByteArray& answer,
                     std::function<void()> received)
{
    // On Unix a socket file left by a crashed process would make listen fail, so the name is
    // cleared first.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(owner);
    // Set before listen, because the access rights are applied when the socket is created: only
    // the same user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, request, answer, received] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // The server is the parent of its sockets; without this, finished ones would pile up
            // until the server goes.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, server, [socket, request, answer, received] {
                // The request may stand among other bytes. Data without it gets no answer, and the
                // connection stays open.
                if (!socket->readAll().contains(request))
                    return;
                socket->write(answer);
                // Sent before received runs, so that the waiting sender is not held up by what the
                // callback does.
                socket->flush();
                if (received)
                    received();
            });
        }
    });
    server->listen(name);
    return server;
}

void CloseLocalServer(QObject* server)
{
    static_cast<QLocalServer*>(server)->close();
}

// Blocks the calling thread for up to about connectMs plus answerMs. True means that a server took
// the connection, not that its answer came.
bool SendLocal(const QString& name, const QByteArray& request, int connectMs, int answerMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectMs))
        return false;
    socket.write(request);
    socket.flush();
    socket.waitForReadyRead(answerMs); // its answer, before the socket closes
    socket.disconnectFromServer();
    return true;
}

// The entries are matched to the members of TNetworkEntry by position, so both must keep the same
// order.
const TNetworkEntry kEntry{NewTcpSocket, ConnectToHost, IsConnected,      Abort,          LookupHost,
                           AbortHostLookup, AddressOf,  ListenLocal,      CloseLocalServer, SendLocal};

} // namespace

// C linkage keeps the name unmangled, and default visibility keeps it exported when the library
// hides its symbols, so it can be looked up by name. The table is static and must not be freed.
extern "C" __attribute__((visibility("default"))) const TNetworkEntry* vesk_network()
{
    return &kEntry;
}
