// The HTTP client against a small HTTP server of our own on 127.0.0.1.
#include "mail/httpclient.h"
#include "mail/mailerrors.h"
#include "peers.h"
#include "threadpeer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// A Python server as its own process, which writes the requests it gets to a file. requests()
// reads that file anew at each call, so it also shows what came in since the last one.
struct HttpPeer
{
    HttpPeer() : record(vesktest::newTempDir("http") + "/requests.txt"), peer("http_peer.py", {record, "30"}) {}
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(peer.port()).arg(path); }
    QString requests() const { return QString::fromUtf8(mailtest::readFile(record)); }
    // Has to stay above peer: members are initialized in the order of declaration, and the peer is
    // started with this path.
    QString record;
    mailtest::Peer peer;
};

// 36 * 3 = 108 bytes. The server script has to send this same text, and 50 times over for
// "/close".
const QByteArray kBody = QByteArray("0123456789abcdefghijklmnopqrstuvwxyz").repeated(3);

// Nothing is connected here; the test covers only how a URL and a proxy are taken apart.
TEST(HttpClient, UrlsAndRequest)
{
    TagHTTP http;
    http.SetURL("http://example.org");
    EXPECT_EQ(http.Server, "example.org");
    EXPECT_EQ(http.Path(), "/");
    EXPECT_EQ(http.DocumentName(), "");
    // The scheme is accepted in any case of letters, while the host and path keep theirs. The port
    // stays part of Server.
    http.SetURL("HTTP://Images.Example.org:8080/pics/Logo.GIF");
    EXPECT_EQ(http.Server, "Images.Example.org:8080");
    EXPECT_EQ(http.Path(), "/pics/Logo.GIF");
    EXPECT_EQ(http.DocumentName(), "Logo.GIF");
    // A path that ends in a slash gives "index.html", unlike the URL without a path above, whose
    // document name is empty.
    http.SetURL("http://h/dir.d/");
    EXPECT_EQ(http.DocumentName(), "index.html");
    // https counts as invalid too: the client takes plain http only.
    for (const char* bad : {"ftp://example.org/x", "https://example.org/", "example.org"}) {
        try {
            http.SetURL(bad);
            ADD_FAILURE() << bad;
        } catch (const ESocketError& e) {
            EXPECT_EQ(e.Message(), "Invalid URL");
        }
    }
    try {
        http.SetProxy("proxyhost");
        FAIL();
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Message(), "Proxy port is required");
    }
    // A proxy takes the place of the host in Server, and an empty one brings back the host of the
    // URL. That this is "h" also shows that the refused URLs above did not replace the last good
    // one.
    http.SetProxy("proxy:3128");
    EXPECT_EQ(http.Server, "proxy:3128");
    http.SetProxy("");
    EXPECT_EQ(http.Server, "h");
}

// One client object makes all the requests in turn, so each Get() also has to clear away the
// headers and body of the one before.
TEST(HttpClient, BodiesOfEveryKind)
{
    HttpPeer peer;
    TagHTTP http;
    http.SetTimeOut(10);

    // A URL of a host and port only requests "/" and names the host.
    http.SetURL(QStringLiteral("http://127.0.0.1:%1").arg(peer.peer.port()));
    http.UserAgent = "Vesk";
    EXPECT_EQ(http.Get(), 200);
    // readAll() starts at the current position, so Get() has to leave the body rewound.
    EXPECT_EQ(http.Body().readAll(), kBody);
    EXPECT_EQ(http.Headers().first(), "HTTP/1.0 200 OK");
    const QString request = peer.requests();
    // Fixes the order of the header lines and the blank line after them. startsWith() works
    // because this is the first request in the record; the later check has to use contains().
    EXPECT_TRUE(request.startsWith(QStringLiteral("GET / HTTP/1.0\r\nHost: 127.0.0.1:%1\r\nAccept: */*\r\n"
                                                  "User-Agent: Vesk\r\nConnection: close\r\n\r\n")
                                       .arg(peer.peer.port())))
        << request.toStdString();

    http.SetURL(peer.url("/chunked"));
    EXPECT_EQ(http.Get(), 200);
    // The 31 bytes are the two chunks joined, with no size lines left between them.
    EXPECT_EQ(http.Body().readAll(), QByteArray(26, 'A') + QByteArray(5, 'B'));

    http.SetURL(peer.url("/close"));
    int lastPercent = 0;
    http.OnProgress = [&](int percent, qint64) {
        // Reports of 0 are passed over so that one at the start or end cannot hide the value given
        // during the transfer.
        if (percent != 0)
            lastPercent = percent;
    };
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.Body().size(), kBody.size() * 50);
    EXPECT_EQ(lastPercent, -1); // no size known
    http.OnProgress = nullptr;

    http.SetURL(peer.url("/missing/page.html"));
    // An error status is a return value and no exception, and the body sent with it is kept.
    EXPECT_EQ(http.Get(), 404);
    EXPECT_EQ(http.Body().readAll(), "<html><body>Not here</body></html>");

    // A long URL goes out whole.
    const QString longPath = "/len/" + QString(600, QLatin1Char('p')) + ".png";
    http.SetURL(peer.url(longPath));
    EXPECT_EQ(http.Get(), 200);
    EXPECT_EQ(http.DocumentName(), QString(600, QLatin1Char('p')) + ".png");
    EXPECT_TRUE(peer.requests().contains("GET " + longPath + " HTTP/1.0\r\n"));
    EXPECT_FALSE(http.IsConnected());
}

TEST(HttpClient, ServerThatNeverAnswers)
{
    HttpPeer peer;
    TagHTTP http;
    http.SetTimeOut(2);
    http.SetURL(peer.url("/hang"));
    QStringList errors;
    http.OnError = [&](QString& text) { errors << text; };
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(http.Get(), ETimedOutError);
    // Shows that the client did wait and did not fail at once; the half second below the time-out
    // of 2 s is slack for timers.
    EXPECT_GE(clock.elapsed(), 1500);
    // Comparing the whole list also proves that OnError was called just once.
    EXPECT_EQ(errors, QStringList{"Operation timed out"});
    EXPECT_FALSE(http.IsConnected());
}


TEST(HttpClient, ShortSlowAndEndlessResponses)
{
    using vesktest::ThreadPeer;
    struct Case
    {
        const char* name;
        std::function<void(ThreadPeer&, int)> respond;
        QString error;
    };
    // The first two texts count the bytes of the body or the current chunk. The chunk size 10 is
    // hexadecimal, hence "3 of 16".
    const Case cases[] = {
        {"a body shorter than its length",
         [](ThreadPeer& p, int fd) { p.send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"); },
         "The server closed the connection after 10 of 1000 bytes"},
        {"a chunk cut short",
         [](ThreadPeer& p, int fd) { p.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"); },
         "The server closed the connection after 3 of 16 bytes"},
        {"a header line every half second",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\n");
             // Each gap of 500 ms is shorter than the time-out, so a limit on single waits would
             // not trip; only one over the whole request does. The loop ends once the client has
             // gone and send() fails.
             while (p.send(fd, "X-More: yes\r\n") && p.pause(500)) {
             }
         },
         "Operation timed out"},
        {"one body byte a second",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n");
             // At this pace the promised 100 bytes would take over a minute and a half.
             while (p.send(fd, "x") && p.pause(1000)) {
             }
         },
         "Operation timed out"},
        {"endless header lines",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\n");
             const QByteArray lines = QByteArray("X-Filler: 0123456789012345678901234567890123456789\r\n").repeated(1000);
             // Without a pause, about 52000 bytes go out at each turn. The expected error is an
             // invalid reply, so the client's limit on the header has to be reached before the
             // time-out.
             while (p.send(fd, lines)) {
             }
         },
         "Server returned invalid reply"},
        {"a header line without end",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\nX-Long: ");
             // No line end ever comes, so the limit must hold while a line is still being read and
             // not only between lines.
             while (p.send(fd, QByteArray(65536, 'y'))) {
             }
         },
         "Server returned invalid reply"},
        {"a body past the size bound",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\n\r\n");
             // There is no length to refuse beforehand, so the client has to count as it reads: 16
             // of these blocks fill the 1 MB set in MaxBodySize.
             while (p.send(fd, QByteArray(65536, 'z'))) {
             }
         },
         "Server returned invalid reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadPeer peer([&](ThreadPeer& p, int fd) {
            // The request is read to its blank line before the response starts; a connection that
            // closes without one gets no response.
            if (!p.readUntil(fd, "\r\n\r\n").isEmpty())
                c.respond(p, fd);
        });
        TagHTTP http;
        http.SetTimeOut(2);
        http.BodyTimeOut = 2;
        http.MaxBodySize = 1024 * 1024;
        http.SetURL(QStringLiteral("http://%1/picture.png").arg(peer.server()));
        QStringList errors;
        http.OnError = [&](QString& text) { errors << text; };
        QElapsedTimer clock;
        clock.start();
        try {
            http.Get();
            ADD_FAILURE() << "no error";
        } catch (const ESocketError& e) {
            // The time-out cases arrive here too, so ETimedOutError has to remain a kind of
            // ESocketError.
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_LT(clock.elapsed(), 8000);
        // The handler gets the same text as the exception, and gets it once.
        EXPECT_EQ(errors, QStringList{c.error});
        EXPECT_FALSE(http.IsConnected());
    }
}
} // namespace

namespace {

// The time-out bounds the whole request as the user waits for it: a server that keeps
// every single wait short (a body byte a second, or a header that comes slowly and a body
// after it) cannot keep a request open past it, whatever the body's own bound is.
TEST(HttpClient, TimeOutBoundsTheWholeRequest)
{
    using vesktest::ThreadPeer;
    struct Case
    {
        const char* name;
        std::function<void(ThreadPeer&, int)> respond;
    };
    const Case cases[] = {
        {"one body byte a second without a length",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\n\r\n");
             while (p.send(fd, "x") && p.pause(1000)) {
             }
         }},
        {"a slow header, then a body byte every half second",
         [](ThreadPeer& p, int fd) {
             p.send(fd, "HTTP/1.0 200 OK\r\n");
             // The header uses up 1.5 s of the 2 s, which leaves the body about half a second. A
             // time-out that started afresh with the body would end at about 3.5 s, and the upper
             // limit below would catch it.
             p.pause(1500);
             p.send(fd, "Content-Length: 1000\r\n\r\n");
             while (p.send(fd, "y") && p.pause(500)) {
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadPeer peer([&](ThreadPeer& p, int fd) {
            if (!p.readUntil(fd, "\r\n\r\n").isEmpty())
                c.respond(p, fd);
        });
        TagHTTP http;
        http.SetTimeOut(2);
        // Far above the 2 s of the request, so passing shows that the shorter bound wins.
        http.BodyTimeOut = 30;
        http.SetURL(QStringLiteral("http://%1/slow.png").arg(peer.server()));
        QStringList errors;
        http.OnError = [&](QString& text) { errors << text; };
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(http.Get(), ETimedOutError);
        EXPECT_GE(clock.elapsed(), 1500);
        EXPECT_LT(clock.elapsed(), 3500);
        EXPECT_EQ(errors, QStringList{"Operation timed out"});
        EXPECT_FALSE(http.IsConnected());
    }
}

} // namespace
