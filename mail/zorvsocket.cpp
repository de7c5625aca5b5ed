/*
 * Makes an event-driven socket usable through blocking calls: each call runs the event loop until
 * a flag changes, the time is up or an error is recorded. The socket's callbacks only store flags
 * and codes; CheckWaitState turns them into exceptions in the waiting call. Open finds address and
 * port and creates the socket, ConnectSocket connects it, and lines and streams may follow. Event
 * handlers run during a wait and may cancel, which sets m_socket to null, so loops look at it
 * again after each wait or callback. Guard objects hold back deletions and limit time and size.
 */
#include "mail/zorvsocket.h"

#include "mail/mailerrors.h"
#include "mail/winsockbinding.h"
#include "platform/net/network.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QIODevice>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <netdb.h>

namespace {

// Host and port of a Server text; port 0 when none is given.
void splitServer(const QString& server, QString& host, int& port)
{
    port = 0;
    host = server.trimmed();
    if (host.startsWith(QLatin1Char('['))) {
        // "[::1]:2525" gives host "::1" and port 2525; "[::1]" leaves the port 0.
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = host.mid(close + 1);
            host = host.mid(1, close - 1);
            if (rest.startsWith(QLatin1Char(':')))
                port = rest.mid(1).toInt();
        }
        return;
    }
    // More than one ":" is a bare IPv6 address.
    if (host.count(QLatin1Char(':')) == 1) {
        // The port is read first, because the next line overwrites the text it comes from.
        // "mail:2525" gives 2525; a port that is no number gives 0, the same as none.
        port = host.section(QLatin1Char(':'), 1).toInt();
        host = host.section(QLatin1Char(':'), 0, 0);
    }
}

constexpr qint64 kBlockSize = 2047;
// Bytes handed to the socket before waiting for them to leave.
constexpr qint64 kWriteAhead = 256 * 1024;

} // namespace

TagSocket::TagSocket(QObject* owner) : QObject(owner)
{
    SetWinsockLoaded(false);
}

TagSocket::~TagSocket()
{
    // The lookup's callback captures this object, so it must not arrive after the destructor.
    if (m_lookupId >= 0)
        Network().AbortHostLookup(m_lookupId);
    if (m_socket) {
        // Signals are cut before the abort, so nothing is called on an object being destroyed.
        // Close is not used here, and its events therefore do not fire.
        m_socket->disconnect(this);
        Network().Abort(m_socket);
        delete m_socket;
    }
    if (!TraceFile.isEmpty()) {
        QFile file(TraceFile);
        // A trace that cannot be written is skipped, as every trace is.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(TraceLines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
}

void TagSocket::SetWinsockLoaded(bool value)
{
    if (value)
        TagWinsock::Load();
    else
        TagWinsock::Unload();
}

TagSocket::TBusyGuard::TBusyGuard(TagSocket* socket) : m_socket(socket)
{
    // Guards nest, for example a whole send around each line it sends. Only the step from depth 0
    // to 1 installs the filters.
    if (m_socket->m_busyDepth++ > 0)
        return;
    // The owners are watched as well, since deleting a parent would delete this socket in the
    // middle of a wait.
    for (QObject* o = m_socket; o; o = o->parent()) {
        o->installEventFilter(m_socket);
        m_watched.append(o);
    }
}

TagSocket::TBusyGuard::~TBusyGuard()
{
    // Only the outermost guard takes the filters off and lets the held deletions go.
    if (--m_socket->m_busyDepth > 0)
        return;
    // The pointers turn null for objects destroyed directly in the meantime, and those are passed
    // over.
    for (const QPointer<QObject>& o : m_watched) {
        if (o)
            o->removeEventFilter(m_socket);
    }
    // Deletions asked for while the component waited happen now, from the event loop.
    const QList<QPointer<QObject>> held = std::exchange(m_socket->m_heldDeletes, {});
    for (const QPointer<QObject>& o : held) {
        if (o)
            o->deleteLater();
    }
}

bool TagSocket::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete && m_busyDepth > 0) {
        if (!m_heldDeletes.contains(watched))
            m_heldDeletes.append(watched);
        // Returning true swallows the deletion event; the object lives on until the last guard
        // asks for its deletion again.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TagSocket::ResetState()
{
    // A leftover cancel or expired flag would end every later wait at once, so both are cleared
    // before a new session.
    m_canceled = false;
    m_counter.Reset();
    // A pending lookup would otherwise deliver the old host's address into the new session.
    if (m_lookupId >= 0)
        Network().AbortHostLookup(m_lookupId);
    m_lookupId = -1;
    ClearAsync();
    m_hostResolved = m_connected = m_readable = m_writable = m_closedByServer = false;
}

void TagSocket::ClearAsync()
{
    m_asyncError = false;
    m_asyncCode = 0;
}

int TagSocket::GetReplyCode(const QString& line) const
{
    if (line.size() < 3)
        return -1;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    // "250 OK" gives 250. The digit test turns away texts such as "+25", which toInt would accept
    // as a number.
    return ok && line[0].isDigit() ? code : -1;
}

void TagSocket::AddTrace(const QString& line)
{
    if (Tracing)
        TraceLines.append(line);
}

void TagSocket::RaiseSocketError(int code)
{
    if (code == 0)
        return;
    // The counter stops and OnError hears the text before the exception leaves. Only a reset
    // connection is closed here; after other codes the socket is left to the caller.
    m_counter.Stop();
    QString text = SocketErrorText(code);
    if (OnError)
        OnError(text);
    if (code == ECONNRESET)
        Close();
    throw ESocketError(text, code);
}

void TagSocket::RaiseTimeOut()
{
    m_counter.Stop();
    QString text = SocketErrorText(sckTimedOut);
    if (OnError)
        OnError(text);
    // The lookup is given up as well, so its answer cannot arrive after the wait has failed.
    if (m_lookupId >= 0) {
        Network().AbortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    Close();
    throw ETimedOutError(text);
}

void TagSocket::RaiseCanceled()
{
    m_counter.Stop();
    QString text = SocketErrorText(sckCanceled);
    if (OnError)
        OnError(text);
    // No Close is needed: Cancel, which sets the flag, closes the socket itself.
    throw ECanceledError(text);
}

void TagSocket::CheckWaitState()
{
    // The order decides which exception is raised when several causes meet: cancel, then time-out,
    // then socket error.
    if (m_canceled)
        RaiseCanceled();
    if (m_counter.Expired() || OperationExpired())
        RaiseTimeOut();
    if (m_asyncError) {
        const int code = m_asyncCode;
        // Cleared before raising, so that a later call, such as the QUIT after a failure, does not
        // raise the same error again.
        ClearAsync();
        RaiseSocketError(code);
    }
}

void TagSocket::PumpOnce()
{
    // This blocks until some event arrives. The running counter's tick each second provides one,
    // so callers start the counter first, and their conditions are tested again even on a silent
    // line.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TagSocket::WaitFor(const bool& flag)
{
    // The flag is passed by reference because callbacks change it during the loop. A flag already
    // true skips the loop, but a recorded cancel or error is still raised below.
    m_counter.Start();
    while (!flag && !m_canceled && !m_counter.Expired() && !m_asyncError && !OperationExpired())
        PumpOnce();
    m_counter.Stop();
    CheckWaitState();
}

void TagSocket::ResolveHost(const QString& host)
{
    // Cleared before the lookup starts, so an earlier result cannot end this wait.
    m_hostResolved = false;
    m_lookupId = Network().LookupHost(host, this, [this](const QString& address) {
        m_lookupId = -1;
        // An empty address means failure. It is recorded rather than thrown, since this runs
        // inside the event loop; WaitFor raises it.
        if (address.isEmpty()) {
            m_asyncError = true;
            m_asyncCode = sckResolveError;
            return;
        }
        m_address = address;
        m_hostResolved = true;
    });
    WaitFor(m_hostResolved);
}

void TagSocket::Open()
{
    TBusyGuard busy(this);
    if (OnOpen)
        OnOpen();
    if (Server.trimmed().isEmpty())
        throw ESocketError(SocketErrorText(sckServerRequired), sckServerRequired);
    QString host;
    int port = 0;
    splitServer(Server, host, port);
    m_localHostName = QSysInfo::machineHostName();
    if (m_localHostName.isEmpty())
        m_localHostName = host;
    m_address = Network().AddressOf(host);
    if (m_address.isEmpty())
        ResolveHost(host);
    if (m_address.isEmpty())
        throw ESocketError(SocketErrorText(sckResolveError), sckResolveError);
    // A port in Server wins, then the services file, then DefaultPort. With the SMTP client,
    // "mail:2525" uses 2525, while "mail" uses the "smtp" entry or, without one, 25.
    if (port != 0) {
        m_port = port;
    } else {
        if (ServiceName.isEmpty())
            throw ESocketError(SocketErrorText(sckServiceRequired), sckServiceRequired);
        // The services file is local: the look-up does not wait on the network.
        const servent* service = getservbyname(ServiceName.toLatin1().constData(), "tcp");
        // The services entry holds the port in network byte order.
        m_port = service ? ntohs(static_cast<uint16_t>(service->s_port)) : DefaultPort;
    }
    // A socket from an earlier Open is closed first, so there is one at a time.
    if (m_socket)
        Close();
    // What a server sends is taken in as it is read; a flood waits in the network.
    m_socket = Network().NewTcpSocket(
        this, 1024 * 1024, [this] { m_connected = true; }, [this] { m_closedByServer = true; },
        [this](int code) {
            if (code == NetHostNotFound)
                code = sckResolveError;
            // Code 0 is recorded as a close by the server, not as an error, so what has already
            // arrived can still be read.
            if (code == 0) {
                m_closedByServer = true;
                return;
            }
            m_asyncError = true;
            m_asyncCode = code;
        });
    connect(m_socket, &QIODevice::readyRead, this, [this] { m_readable = true; });
    connect(m_socket, &QIODevice::bytesWritten, this, [this] { m_writable = true; });
}

void TagSocket::ConnectSocket()
{
    TBusyGuard busy(this);
    // A cancel between Open and this call would otherwise be reported as a missing connection.
    if (m_canceled)
        RaiseCanceled();
    if (!m_socket)
        throw ESocketError(SocketErrorText(sckNotConnected), sckNotConnected);
    // Cleared before connecting, so that only this attempt's callback can end the wait.
    m_connected = false;
    Network().ConnectToHost(m_socket, m_address, quint16(m_port));
    WaitFor(m_connected);
    if (OnConnected)
        OnConnected();
}

void TagSocket::WaitWritten()
{
    m_counter.Start();
    while (m_socket && m_socket->bytesToWrite() > 0) {
        // These conditions only leave the loop; CheckWaitState below picks the exception.
        if (m_canceled || m_counter.Expired() || m_asyncError || OperationExpired())
            break;
        // Bytes still waiting can no longer leave once the connection is gone, so this counts as a
        // reset.
        if (m_closedByServer || !Network().IsConnected(m_socket)) {
            m_counter.Stop();
            RaiseSocketError(ECONNRESET);
        }
        const qint64 before = m_socket->bytesToWrite();
        PumpOnce();
        // The counter thus limits a standstill, not the whole transfer: a drop from 300000 to
        // 290000 waiting bytes starts it again. The total is limited by the operation deadline,
        // when one is set.
        if (m_socket && m_socket->bytesToWrite() < before)
            m_counter.Start(); // bytes moved: the budget starts again
    }
    m_counter.Stop();
    CheckWaitState();
}

void TagSocket::SendLine(const QString& text)
{
    TBusyGuard busy(this);
    if (!IsConnected())
        throw ESocketError(SocketErrorText(sckNotConnected), sckNotConnected);
    m_socket->write(text.toUtf8() + "\r\n");
    WaitWritten();
    // Traced only after the bytes have left, so a line that failed is not in the trace.
    AddTrace(text);
    if (OnLineSent)
        OnLineSent(text);
}

TagSocket::TReadBound::TReadBound(TagSocket* socket, qint64 milliseconds, qint64 maxBytes)
    : m_socket(socket), m_owner(!socket->m_bounded)
{
    // An inner bound changes nothing: the lines read within ReadReply share the reply's deadline
    // and byte count instead of each getting new ones.
    if (!m_owner)
        return;
    m_socket->m_bounded = true;
    m_socket->m_boundDeadline = QDeadlineTimer(milliseconds);
    m_socket->m_boundBytesLeft = maxBytes;
}

TagSocket::TOperationDeadline::TOperationDeadline(TagSocket* socket, qint64 milliseconds)
    : m_socket(socket), m_owner(!socket->m_hasOperationDeadline)
{
    // As with the read bound, only the outermost deadline is in force and ends it.
    if (!m_owner)
        return;
    m_socket->m_hasOperationDeadline = true;
    m_socket->m_operationDeadline = QDeadlineTimer(milliseconds);
    // The timer is made once, as a child of the socket, and used again for later operations.
    if (!m_socket->m_operationTimer) {
        m_socket->m_operationTimer = new QTimer(m_socket);
        m_socket->m_operationTimer->setSingleShot(true);
    }
    // Its time-out event alone ends a wait for events that nothing else would end.
    m_socket->m_operationTimer->start(int(std::clamp<qint64>(milliseconds, 0, INT_MAX)));
}

TagSocket::TOperationDeadline::~TOperationDeadline()
{
    if (!m_owner)
        return;
    m_socket->m_hasOperationDeadline = false;
    m_socket->m_operationTimer->stop();
}

TagSocket::TOperationPause::TOperationPause(TagSocket* socket)
    : m_socket(socket), m_paused(socket->m_hasOperationDeadline)
{
    if (!m_paused)
        return;
    // The time left is kept, not the end time: of 60 seconds with 12 used, 48 remain after the
    // pause, however long it lasted.
    m_left = std::max<qint64>(m_socket->m_operationDeadline.remainingTime(), 0);
    m_socket->m_hasOperationDeadline = false;
    m_socket->m_operationTimer->stop();
}

TagSocket::TOperationPause::~TOperationPause()
{
    if (!m_paused)
        return;
    // Being in a destructor, this also restores the deadline when the paused step throws.
    m_socket->m_hasOperationDeadline = true;
    m_socket->m_operationDeadline = QDeadlineTimer(m_left);
    m_socket->m_operationTimer->start(int(std::clamp<qint64>(m_left, 0, INT_MAX)));
}

TagSocket::TReadBound::~TReadBound()
{
    if (m_owner)
        m_socket->m_bounded = false;
}

void TagSocket::CountBytes(qint64 bytes)
{
    if (!m_bounded)
        return;
    // Using up the limit exactly is allowed: with 100 bytes, reads of 60 and 40 leave 0 and pass,
    // and one byte more raises.
    m_boundBytesLeft -= bytes;
    if (m_boundBytesLeft < 0)
        RaiseInvalidReply();
}

void TagSocket::RaiseInvalidReply()
{
    m_counter.Stop();
    QString text = SocketErrorText(sckInvalidReply);
    if (OnError)
        OnError(text);
    // What follows in the stream can no longer be read as replies.
    Close();
    throw ESocketError(text, sckInvalidReply);
}

// Takes the caller's wording, which can name the step, but keeps the ECONNRESET code that callers
// test for.
void TagSocket::RaiseClosedByServer(QString text)
{
    m_counter.Stop();
    if (OnError)
        OnError(text);
    Close();
    throw ESocketError(text, ECONNRESET);
}

int TagSocket::ReadLine()
{
    TBusyGuard busy(this);
    if (!IsConnected())
        throw ESocketError(SocketErrorText(sckNotConnected), sckNotConnected);
    // A line read on its own is a reply of its own.
    TReadBound bound(this, qint64(TimeOut()) * 1000, MaxReplySize);
    m_counter.Start();
    bool complete = false;
    bool late = false;
    QByteArray line;
    while (true) {
        // A cancel from an event handler has closed the socket already.
        if (m_canceled || !m_socket)
            break;
        // Looked at before time-out and close, so a whole line that has already arrived is still
        // returned.
        if (m_socket->canReadLine()) {
            line = m_socket->readLine(MaxLineSize + 3);
            if (!line.endsWith('\n'))
                RaiseInvalidReply();
            complete = true;
            break;
        }
        // With this much waiting and no line end, the line can only be too long; there is no use
        // in waiting for more.
        if (m_socket->bytesAvailable() > MaxLineSize + 2)
            RaiseInvalidReply();
        if (m_counter.Expired() || m_asyncError)
            break;
        if (BoundExpired()) {
            late = true;
            break;
        }
        if (m_closedByServer || !Network().IsConnected(m_socket)) {
            line = m_socket->readAll(); // what came before the server closed
            break;
        }
        // Only the events matter here: the loop asks the socket itself for a line after each
        // round.
        m_readable = false;
        PumpOnce();
    }
    m_counter.Stop();
    // Counted with its line ends, before they are cut off, so empty lines also use up the reply's
    // size limit.
    CountBytes(line.size());
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A line just over the limit can still fit the slightly larger read above, end in a newline
    // and get this far.
    if (line.size() > MaxLineSize)
        RaiseInvalidReply();
    m_lastLine = QString::fromUtf8(line);
    m_lineComplete = complete;
    const int code = complete ? GetReplyCode(m_lastLine) : -1;
    // When none of these raises, the server has closed: the partial text is kept as the last line
    // and the code is -1.
    if (!complete) {
        if (m_canceled)
            RaiseCanceled();
        if (late)
            RaiseTimeOut();
        CheckWaitState();
    }
    AddTrace(m_lastLine);
    if (OnLineReceived)
        OnLineReceived(m_lastLine);
    return code;
}

int TagSocket::ReadReply()
{
    // The whole reply, however its lines trickle in, has one deadline and one size bound.
    TReadBound bound(this, qint64(TimeOut()) * 1000, MaxReplySize);
    m_replyComplete = false;
    const int code = ReadLine();
    m_lastReply = m_lastLine;
    // Only a hyphen after the code announces more lines: "250 OK" is complete, "250-first" goes
    // on.
    if (code <= 0 || m_lastLine.size() < 4 || m_lastLine[3] != QLatin1Char('-')) {
        m_replyComplete = m_lineComplete;
        return code;
    }
    while (true) {
        const int next = ReadLine();
        m_lastReply = m_lastLine;
        // The same code followed by a blank ends the reply. Lines between are read and passed
        // over, so the last reply holds the final line only.
        if (next == code && m_lastLine.size() >= 4 && m_lastLine[3] == QLatin1Char(' '))
            break;
        // Returns with the reply still marked incomplete, by which the SMTP client recognises a
        // server that went away.
        if (!m_lineComplete && m_closedByServer)
            return code;
        // A bare code such as "250" is accepted as a last line too.
        if (m_lastLine.size() == 3 && next == code)
            break;
    }
    m_replyComplete = true;
    return code;
}

void TagSocket::SendStream(QIODevice* stream)
{
    TBusyGuard busy(this);
    if (!IsConnected())
        throw ESocketError(SocketErrorText(sckNotConnected), sckNotConnected);
    // Sent from the beginning, wherever writing left the position.
    stream->seek(0);
    AddTrace(QStringLiteral("Suppressing the message body"));
    const qint64 size = stream->size();
    // Kept outside the loop, because a line may begin at the start of the next block. It starts
    // true, so a dot as the very first byte is doubled as well.
    bool atLineStart = true;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    QByteArray out;
    while (true) {
        const qint64 got = stream->read(block.data(), kBlockSize);
        if (got < 0)
            throw Exception(QStringLiteral("Read error: ") + stream->errorString());
        if (m_dotStuffing) {
            out.clear();
            for (qint64 i = 0; i < got; ++i) {
                const char c = block[i];
                // "a\n.b" goes out as "a\n..b", so a line with a single dot in the text is not
                // taken for the end of the message.
                if (atLineStart && c == '.')
                    out += '.';
                out += c;
                atLineStart = c == '\n';
            }
            m_socket->write(out);
        } else {
            m_socket->write(block.constData(), got);
        }
        if (m_socket->bytesToWrite() > kWriteAhead)
            WaitWritten();
        if (m_canceled || m_counter.Expired() || m_asyncError)
            CheckWaitState();
        const qint64 pos = stream->pos();
        // 2047 of 8188 bytes report 25; an empty stream reports 0 rather than dividing by zero.
        if (OnProgress)
            OnProgress(size > 0 ? int(std::lround(double(pos) * 100.0 / double(size))) : 0, pos);
        // The progress handler may have cancelled, which leaves no socket for the next write.
        if (m_canceled || !m_socket)
            RaiseCanceled();
        // A short block is the end. For 4094 bytes the reads give 2047, 2047 and 0.
        if (got < kBlockSize)
            break;
    }
    // Up to the write-ahead amount can still be waiting; returning means that it has left the
    // socket's buffer.
    WaitWritten();
    if (OnProgress)
        OnProgress(0, 0);
}

void TagSocket::ReceiveStream(QIODevice* stream, qint64 expected)
{
    TBusyGuard busy(this);
    if (!IsConnected())
        throw ESocketError(SocketErrorText(sckNotConnected), sckNotConnected);
    if (OnProgress)
        OnProgress(0, 0);
    // The whole body has one deadline and one size bound, however slowly it trickles in.
    TReadBound bound(this, qint64(BodyTimeOut) * 1000, MaxBodySize);
    // Without a positive size, the body runs until the server closes.
    const bool sized = expected > 0;
    qint64 total = 0;
    QByteArray buffer(8192, Qt::Uninitialized);
    while (!sized || total < expected) {
        if (BoundExpired())
            RaiseTimeOut();
        // Waiting bytes are taken before the close is tested, so data that came just before it is
        // not lost.
        if (m_socket->bytesAvailable() > 0) {
            // Never reads past the body: for 10000 expected bytes the limits are 8192 and then
            // 1808.
            const qint64 want = sized ? qMin<qint64>(8192, expected - total) : 8192;
            const qint64 got = m_socket->read(buffer.data(), want);
            if (got > 0) {
                CountBytes(got);
                stream->write(buffer.constData(), got);
                total += got;
                // Without a known size the percentage is -1 and only the byte count tells the
                // progress.
                if (OnProgress)
                    OnProgress(sized ? int(std::lround(double(total) * 100.0 / double(expected))) : -1, total);
                if (m_canceled || !m_socket)
                    RaiseCanceled();
            }
            continue;
        }
        if (m_closedByServer || !Network().IsConnected(m_socket))
            break;
        // The budget runs only while waiting for data.
        m_counter.Start();
        m_readable = false;
        // The cancel flag is tested before the socket is used, because Cancel leaves m_socket
        // null.
        while (!m_readable && !m_closedByServer && !m_canceled && !m_counter.Expired() && !m_asyncError
               && !BoundExpired() && m_socket->bytesAvailable() == 0)
            PumpOnce();
        m_counter.Stop();
        CheckWaitState();
    }
    if (OnClosed)
        OnClosed();
}

void TagSocket::Close()
{
    if (!m_socket)
        return;
    if (OnClosing)
        OnClosing();
    // Taken out of the member first, so a Close or a test made by a handler after this point finds
    // no socket.
    QIODevice* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    Network().Abort(socket);
    // Deleted later, since Close can be reached from one of the socket's own signals.
    socket->deleteLater();
    if (OnClosed)
        OnClosed();
}

void TagSocket::Cancel()
{
    // Set first, so handlers called below already see it. Nothing is thrown here: the interrupted
    // call raises ECanceledError at its next check, and the flag stays until ResetState.
    m_canceled = true;
    if (OnCancel)
        OnCancel();
    if (m_lookupId >= 0) {
        Network().AbortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    Close();
}
