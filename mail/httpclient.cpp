/*
 * Fetches one document over a socket with a single GET and keeps the reply in memory. SetURL
 * splits the address into host and path, and Get then connects, sends what BuildRequest composes
 * and reads the reply. ReadHeaders must run before ReadBody, because the collected header lines
 * decide how the body's end is found. SetURL and SetProxy both work out Server from the stored
 * host and proxy, so they may be called in either order.
 */
#include "mail/httpclient.h"

#include "mail/mailerrors.h"
#include "mail/mimecoders.h"
#include "mail/mimeheaders.h"

#include <algorithm>

TagHTTP::TagHTTP(QObject* owner) : TagSocket(owner)
{
    DefaultPort = 80;
    ServiceName = QStringLiteral("http");
}

void TagHTTP::SetURL(const QString& url)
{
    // Checked before anything is stored, so a refused address leaves the previous one in force.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        throw ESocketError(SocketErrorText(sckInvalidURL), sckInvalidURL);
    m_url = url;
    m_documentName.clear();
    const QString rest = url.mid(7);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    m_host = slash < 0 ? rest : rest.left(slash);
    m_path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    Server = m_host;
    // A dot anywhere in the path makes its last segment the document name: "/a/b.png" gives
    // "b.png", "/v1.2/" gives "index.html", and "/list" leaves the name empty.
    if (m_path.contains(QLatin1Char('.'))) {
        m_documentName = m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
        if (m_documentName.isEmpty())
            m_documentName = QStringLiteral("index.html");
    }
    if (!m_proxy.isEmpty())
        Server = m_proxy;
}

void TagHTTP::SetProxy(const QString& proxy)
{
    if (!proxy.isEmpty() && !proxy.contains(QLatin1Char(':')))
        throw ESocketError(SocketErrorText(sckProxyPortRequired), sckProxyPortRequired);
    m_proxy = proxy;
    Server = proxy.isEmpty() ? m_host : proxy;
}

QByteArray TagHTTP::BuildRequest(const QString& method, const QString& credentials) const
{
    QString target = m_path.isEmpty() ? QStringLiteral("/") : m_path;
    if (!m_proxy.isEmpty()) {
        target = m_url;
        if (m_url.mid(7).indexOf(QLatin1Char('/')) < 0)
            target += QLatin1Char('/');
    }
    QStringList lines;
    lines << method.toUpper() + QLatin1Char(' ') + target + QStringLiteral(" HTTP/1.0");
    // Names the document's own host even when the connection goes to a proxy.
    lines << QStringLiteral("Host: ") + m_host;
    if (!credentials.isEmpty())
        lines << QStringLiteral("Authorization: Basic ") + QString::fromLatin1(EncodeBase64Short(credentials.toUtf8()));
    if (!ProxyUserName.isEmpty())
        lines << QStringLiteral("Proxy-Authorization: Basic ")
                     + QString::fromLatin1(EncodeBase64Short((ProxyUserName + QLatin1Char(':') + ProxyPassword).toUtf8()));
    lines << QStringLiteral("Accept: */*");
    if (!UserAgent.isEmpty())
        lines << QStringLiteral("User-Agent: ") + UserAgent;
    lines << QStringLiteral("Connection: close");
    // The empty entry and the line end added after the join together form the blank line that ends
    // the request header.
    lines << QString();
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

int TagHTTP::Get()
{
    // Refused before the headers and body are cleared, so a nested call does not destroy what the
    // running one has read.
    if (Busy())
        throw ESocketError(SocketErrorText(sckServerBusy), sckServerBusy);
    TBusyGuard busy(this);
    m_headers.clear();
    // QBuffer ignores setData while it is open, so the body of an earlier Get must be closed
    // first.
    if (m_body.isOpen())
        m_body.close();
    m_body.setData(QByteArray());
    m_body.open(QIODevice::ReadWrite);
    // The time-out bounds the whole request, as a user waits for it: the look-up, the
    // connection, the header and the body together, however slowly any of them comes.
    TOperationDeadline deadline(this, qint64(std::max(TimeOut(), 1)) * 1000);
    try {
        ResetState();
        Open();
        ConnectSocket();
        if (OnSending)
            OnSending();
        // The buffer reads straight from this array, which must therefore outlive the sending.
        QByteArray request = BuildRequest(QStringLiteral("GET"), QString());
        QBuffer stream(&request);
        stream.open(QIODevice::ReadOnly);
        SendStream(&stream);
        ReadHeaders();
        ReadBody();
    } catch (const Exception&) {
        Close();
        throw;
    }
    Close();
    // Receiving left the position at the end of the data.
    m_body.seek(0);
    if (m_headers.isEmpty())
        return -1;
    bool ok = false;
    // Takes the second word of the status line: "HTTP/1.1 404 Not Found" gives 404. Repeated
    // spaces count as one separator.
    const int status = m_headers.first().section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).toInt(&ok);
    return ok ? status : -1;
}

void TagHTTP::ReadHeaders()
{
    // The whole header has one deadline and one size bound, however its lines trickle in.
    TReadBound bound(this, qint64(TimeOut()) * 1000, MaxReplySize);
    while (true) {
        const int code = ReadLine();
        const QString line = LastLine();
        if (line.isEmpty())
            return; // the empty line, or the server closed with nothing more
        m_headers.append(line);
        (void)code;
    }
}

void TagHTTP::ReadBody()
{
    // The whole body, chunk lines included, has one deadline and one size bound.
    TReadBound bound(this, qint64(BodyTimeOut) * 1000, MaxBodySize);
    // A body cut short is never taken for the whole (an image cut off is not shown).
    auto receive = [this](qint64 size) {
        // The body grows over several chunks, so only the growth is compared: with 10 bytes
        // already there, a chunk of 5 must bring the size to 15.
        const qint64 before = m_body.size();
        ReceiveStream(&m_body, size);
        if (size > 0 && m_body.size() - before < size)
            RaiseClosedByServer(QStringLiteral("The server closed the connection after %1 of %2 bytes")
                                    .arg(m_body.size() - before)
                                    .arg(size));
    };
    // Chunked transfer is tested first, so a Content-Length sent along with it is not used.
    if (GetHeaderValue(m_headers, QStringLiteral("Transfer-Encoding")).contains(QLatin1String("chunked"), Qt::CaseInsensitive)) {
        while (true) {
            ReadLine();
            QString sizeLine = LastLine();
            // Chunk data is followed by a line end of its own, which reads as an empty line before
            // the next size; the first chunk has none before it.
            if (sizeLine.isEmpty()) {
                ReadLine(); // the line end after the previous chunk
                sizeLine = LastLine();
            }
            bool ok = false;
            // The size is hexadecimal and may carry an extension after ";": "1A;x=y" means 26
            // bytes.
            const qint64 size = sizeLine.section(QLatin1Char(';'), 0, 0).trimmed().toLongLong(&ok, 16);
            if (!ok || size <= 0)
                return;
            receive(size);
        }
    }
    bool ok = false;
    qint64 length = GetHeaderValue(m_headers, QStringLiteral("Content-Length")).toLongLong(&ok);
    // Without a usable length, -1 is passed on and the check for a short body does not apply.
    if (!ok)
        length = -1;
    if (length == 0)
        return;
    receive(length);
}
