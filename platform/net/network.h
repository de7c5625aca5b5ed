// The program's network code, the only code on Qt Network, lives in its own library,
// libvesk_net beside libvesk: the program loads it on the first connection, host look-up
// or local socket, so a start-up that makes none loads neither it nor Qt Network and the
// libraries under it. Its one entry point gives the routines below; the sockets it makes are
// plain QIODevice objects to the code here (reads, writes, readyRead and bytesWritten), and
// what else a socket does goes through the entry.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;
class QObject;

// The error a socket reports for a host name that could not be looked up.
inline constexpr int NetHostNotFound = -1;

struct TNetworkEntry
{
    // A new TCP socket, its read buffer bounded to ReadBuffer bytes. Its connected and
    // disconnected events and its errors (as the system's error number, 0 for the server
    // closing the connection, NetHostNotFound for an unknown host) call the routines given while Context lives and stays
    // connected to the socket (QObject::disconnect of the socket from Context stops them).
    QIODevice* (*NewTcpSocket)(QObject* Context, qint64 ReadBuffer, std::function<void()> Connected,
                               std::function<void()> Disconnected, std::function<void(int)> Error);
    // Starts connecting the socket to an address (as TextIsAddress accepts) and port.
    void (*ConnectToHost)(QIODevice* Socket, const QString& Address, quint16 Port);
    // True while the socket is connected.
    bool (*IsConnected)(QIODevice* Socket);
    // Drops the connection at once, unsent bytes with it.
    void (*Abort)(QIODevice* Socket);

    // Starts looking up a host name; Done gets its address (an IPv4 one when there is one),
    // empty when there is none, in Context's thread unless Context is gone. The number
    // stops a look-up in progress through AbortHostLookup.
    int (*LookupHost)(const QString& Host, QObject* Context, std::function<void(const QString&)> Done);
    void (*AbortHostLookup)(int Id);
    // The address written in Text, in the form ConnectToHost takes; empty when Text is no
    // address.
    QString (*AddressOf)(const QString& Text);

    // Listens on the local socket of that name (an old one of that name removed first), for
    // this user only: a client that sends a text holding Request gets Answer back and Received
    // is called. The server is a child of Owner; CloseLocalServer stops it listening.
    QObject* (*ListenLocal)(const QString& Name, QObject* Owner, const QByteArray& Request, const QByteArray& Answer,
                            std::function<void()> Received);
    void (*CloseLocalServer)(QObject* Server);
    // Connects to the local socket of that name, within ConnectMs; when it answers, sends
    // Request and waits up to AnswerMs for a reply before disconnecting. False when it
    // could not connect.
    bool (*SendLocal)(const QString& Name, const QByteArray& Request, int ConnectMs, int AnswerMs);
};

// Defined in the network library (netmodule.cpp).
extern "C" const TNetworkEntry* vesk_network();

// The file name of that library.
inline constexpr const char* NetworkLibraryName = "libvesk_net.so";

// The network entry: from this process when it has it linked in already, else from the
// library beside the one this code is in, loaded on the first call. The program cannot
// work on without it: a library that cannot be loaded ends the program with the reason.
const TNetworkEntry& Network();
