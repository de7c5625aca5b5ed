// The HTTP client: fetches one document with an HTTP/1.0 GET. The status code is only
// returned, never judged: a 404 page is read like any other body.
#pragma once

#include "mail/zorvsocket.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

class TagHTTP : public TagSocket
{
public:
    explicit TagHTTP(QObject* owner = nullptr);

    // Must begin with "http://" in any case, else "Invalid URL". Sets Server (host and
    // optional ":" port; the proxy when one is set), the request path ("/" when the URL
    // names only a host) and the document name.
    QString URL() const { return m_url; }
    void SetURL(const QString& url);
    // "host:port" of a proxy ("Proxy port is required" without ":"); empty for none.
    QString Proxy() const { return m_proxy; }
    void SetProxy(const QString& proxy);
    QString ProxyUserName;
    QString ProxyPassword;
    QString UserAgent;

    std::function<void()> OnSending;

    // Sends the request and reads the response; returns the status code (-1 when no status
    // line came). Closes the connection in every case. A body shorter than its stated
    // length (Content-Length or a chunk size) raises "The server closed the connection after
    // <n> of <m> bytes"; the header and the body keep to the socket's bounds (MaxReplySize
    // and TimeOut, MaxBodySize and BodyTimeOut), and the whole request, from the look-up
    // to the body's last byte, ends within TimeOut seconds ("Operation timed out"). A Get
    // while one runs raises "Server is busy".
    int Get();

    // The path of the request.
    QString Path() const { return m_path; }
    // The file name of the path ("index.html" for a path ending in "/"), empty when the
    // path names no file.
    QString DocumentName() const { return m_documentName; }
    // The response header lines, the status line first.
    const QStringList& Headers() const { return m_headers; }
    // The response body, at position 0 after Get.
    QBuffer& Body() { return m_body; }

private:
    QByteArray BuildRequest(const QString& method, const QString& credentials) const;
    void ReadHeaders();
    void ReadBody();

    QString m_url;
    QString m_proxy;
    QString m_host;
    QString m_path;
    QString m_documentName;
    QStringList m_headers;
    QBuffer m_body;
};
