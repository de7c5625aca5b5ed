// The client socket under the SMTP and HTTP clients: resolves a server, connects, exchanges
// text lines and streams, and turns every network condition into one of three exceptions
// (ESocketError, ETimedOutError, ECanceledError). It runs on the GUI thread on Qt's
// TCP sockets and host look-ups of the network library; every wait lets the application process events until its event,
// a cancel or the time-out, so a Cancel button keeps working.
//
// Re-entrancy: while an operation waits, window events run. Deferred deletion (deleteLater,
// a window closed with delete-on-close) of the socket or of any of its owners is held back
// until the outermost operation has finished; the clients refuse a second operation on a
// busy socket with "Server is busy".
#pragma once

#include "mail/timecounter.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;


class TagSocket : public QObject
{
public:
    explicit TagSocket(QObject* owner = nullptr);
    // Writes the trace lines to the trace file when one is named.
    ~TagSocket() override;

    // The program-wide network binding: always loaded (see winsockbinding.h).
    void SetWinsockLoaded(bool value);

    // Host name or address, optionally ":" and a port ("[v6-address]:port" for IPv6).
    QString Server;
    // Port used when the service look-up fails.
    int DefaultPort = 0;
    // Seconds each wait may take (default 60). A whole reply (ReadReply, all its lines) must
    // also come within this time, however its lines trickle in.
    int TimeOut() const { return m_counter.TimeOut; }
    void SetTimeOut(int seconds) { m_counter.TimeOut = seconds; }
    // Bounds of what a server sends: a reply line holds at most MaxLineSize characters, a
    // whole reply or header (all its lines) at most MaxReplySize bytes, a body received by
    // ReceiveStream at most MaxBodySize bytes within BodyTimeOut seconds. Past a size bound
    // the socket is closed and "Server returned invalid reply" raised; past a deadline,
    // "Operation timed out".
    static constexpr int MaxLineSize = 1024;
    qint64 MaxReplySize = 64 * 1024;
    qint64 MaxBodySize = 64 * 1024 * 1024;
    int BodyTimeOut = 600;
    // "smtp" or "http", looked up as a "tcp" service.
    QString ServiceName;

    std::function<void()> OnOpen;
    std::function<void()> OnConnected;
    std::function<void()> OnClosing;
    std::function<void()> OnClosed;
    std::function<void()> OnCancel;
    std::function<void(int percent, qint64 bytes)> OnProgress;
    std::function<void(const QString& line)> OnLineSent;
    std::function<void(const QString& line)> OnLineReceived;
    // Sees the text of every error before it is raised; may change it.
    std::function<void(QString& text)> OnError;

    // Trace of the dialogue: lines are collected while Tracing is set and written to
    // TraceFile (replacing it) when the component is destroyed.
    bool Tracing = false;
    QString TraceFile;
    QStringList TraceLines;

    // Clears the canceled, expired and error flags and the event flags.
    virtual void ResetState();
    // The first three characters of the line as a number, -1 when they are not one.
    virtual int GetReplyCode(const QString& line) const;
    // Resolves the server and its port and creates the socket (see the .cpp).
    virtual void Open();
    // Closes an open socket (OnClosing, OnClosed).
    virtual void Close();
    // Sets the canceled flag, fires OnCancel, stops a pending look-up and closes; every
    // wait in progress then ends with ECanceledError.
    virtual void Cancel();

    void ConnectSocket();
    // Sends text and CR LF.
    void SendLine(const QString& text);
    // Reads one line into LastLine() and returns its reply code (-1 for an incomplete line).
    int ReadLine();
    // Reads a whole reply ("250-..." continuation lines up to "250 ..."); returns the code of
    // its first line; LastReply() holds its last line. ReplyComplete() tells whether the
    // reply ended with a whole line of its own, not with the server closing the connection.
    int ReadReply();
    bool ReplyComplete() const { return m_replyComplete; }
    // Sends the whole stream from its start in blocks of 2,047 bytes.
    void SendStream(QIODevice* stream);
    // Appends what arrives to the stream: the expected number of bytes, or with -1 or 0
    // everything up to the server's closing.
    void ReceiveStream(QIODevice* stream, qint64 expected);

    bool IsConnected() const { return m_socket != nullptr; }
    QString LastLine() const { return m_lastLine; }
    QString LastReply() const { return m_lastReply; }
    QString LocalHostName() const { return m_localHostName; }
    int ResolvedPort() const { return m_port; }
    // True while an operation of this component waits.
    bool Busy() const { return m_busyDepth > 0; }

protected:
    // Raises the socket error of the code (nothing for 0).
    void RaiseSocketError(int code);
    [[noreturn]] void RaiseTimeOut();
    [[noreturn]] void RaiseCanceled();
    // Raises canceled, timed out or the pending asynchronous error, in that order.
    void CheckWaitState();
    void AddTrace(const QString& line);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The server closed the connection: the text (through OnError) raised as a socket error.
    [[noreturn]] void RaiseClosedByServer(QString text);
    // The server sent more than a bound allows: closes and raises "Server returned invalid
    // reply".
    [[noreturn]] void RaiseInvalidReply();
    bool ClosedByServer() const { return m_closedByServer; }

    // One bound of time and size over several reads (a reply, a header, a body): the
    // outermost bound in force counts; reads inside it add to its bytes.
    class TReadBound
    {
    public:
        TReadBound(TagSocket* socket, qint64 milliseconds, qint64 maxBytes);
        ~TReadBound();
        TReadBound(const TReadBound&) = delete;
        TReadBound& operator=(const TReadBound&) = delete;

    private:
        TagSocket* m_socket;
        bool m_owner;
    };

    // One deadline over a whole operation (an HTTP request from its look-up to the last
    // byte of its body, however its parts trickle in): every wait and every read ends by
    // it with "Operation timed out". The outermost one in force counts.
    class TOperationDeadline
    {
    public:
        TOperationDeadline(TagSocket* socket, qint64 milliseconds);
        ~TOperationDeadline();
        TOperationDeadline(const TOperationDeadline&) = delete;
        TOperationDeadline& operator=(const TOperationDeadline&) = delete;

    private:
        TagSocket* m_socket;
        bool m_owner;
    };

    // Stops the clock of the operation deadline in force for its lifetime (SMTP's message
    // data, which takes as long as the message is big); the time that was left counts on
    // after it. Nothing without a deadline in force.
    class TOperationPause
    {
    public:
        explicit TOperationPause(TagSocket* socket);
        ~TOperationPause();
        TOperationPause(const TOperationPause&) = delete;
        TOperationPause& operator=(const TOperationPause&) = delete;

    private:
        TagSocket* m_socket;
        bool m_paused;
        qint64 m_left = 0;
    };

    // While set, SendStream doubles every "." that begins a line (SMTP's DATA phase).
    bool m_dotStuffing = false;

    // Marks the component busy for its lifetime: deferred deletions of the component and
    // its owners are held back and replayed when the outermost guard ends.
    class TBusyGuard
    {
    public:
        explicit TBusyGuard(TagSocket* socket);
        ~TBusyGuard();
        TBusyGuard(const TBusyGuard&) = delete;
        TBusyGuard& operator=(const TBusyGuard&) = delete;

    private:
        TagSocket* m_socket;
        QList<QPointer<QObject>> m_watched;
    };

private:
    // Lets events run until the flag is set, a cancel, the time-out or an async error.
    void WaitFor(const bool& flag);
    // Lets events run once (waiting for one when none is pending).
    void PumpOnce();
    void WaitWritten();
    void ResolveHost(const QString& host);
    void ClearAsync();

    // A TCP socket of the network library (platform/net/network.h).
    QIODevice* m_socket = nullptr;
    TTimeCounter m_counter;
    bool m_canceled = false;
    bool m_asyncError = false;
    int m_asyncCode = 0;
    bool m_hostResolved = false;
    bool m_connected = false;
    bool m_readable = false;
    bool m_writable = false;
    bool m_closedByServer = false;
    int m_lookupId = -1;
    // The server's address, as the network library writes it.
    QString m_address;
    int m_port = 0;
    QString m_localHostName;
    QString m_lastLine;
    QString m_lastReply;
    bool m_replyComplete = false;
    bool m_lineComplete = false;
    // The read bound in force.
    bool m_bounded = false;
    QDeadlineTimer m_boundDeadline;
    qint64 m_boundBytesLeft = 0;
    // Counts bytes against the bound in force (RaiseInvalidReply past it); true when its
    // deadline has passed.
    void CountBytes(qint64 bytes);
    bool BoundExpired() const { return (m_bounded && m_boundDeadline.hasExpired()) || OperationExpired(); }
    // The operation deadline in force, and a timer that wakes the waits when it passes.
    bool m_hasOperationDeadline = false;
    QDeadlineTimer m_operationDeadline;
    QTimer* m_operationTimer = nullptr;
    bool OperationExpired() const { return m_hasOperationDeadline && m_operationDeadline.hasExpired(); }
    int m_busyDepth = 0;
    QList<QPointer<QObject>> m_heldDeletes;
};
