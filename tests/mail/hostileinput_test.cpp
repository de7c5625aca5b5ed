// Short seeded runs of random and mutated input for the mail parsers: the MIME reader on
// messages of our own writer, cut and mixed up; the SMTP client against servers whose replies
// are mutated; the HTTP client against mutated responses. Nothing may hang, raise anything
// but the program's own exceptions, or lose what a round trip should keep. A failure names
// the seed that reproduces it.
#include "mail/httpclient.h"
#include "mail/mailerrors.h"
#include "mail/mimecoders.h"
#include "mail/mimemessage.h"
#include "mail/smtpclient.h"
#include "testenv.h"
#include "threadpeer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QMutex>
#include <gtest/gtest.h>
#include <random>

namespace {

// The loops look at this limit only between rounds, so a run lasts at least this long and its last
// round may go past it. How many seeds are tried depends on the machine, but what one seed does
// does not.
constexpr qint64 kRunMs = 2500;

QByteArray write(TmsCustomMessage& message)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.SaveToStream(&buffer);
    return buffer.data();
}

// The text goes in before the buffer is opened, because QBuffer ignores setData() once it is open.
// Exceptions pass through to the caller; readsCleanly() sorts them.
void read(const QByteArray& text, TmsMessage& message)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    message.LoadFromStream(&buffer);
}

// Draws come straight from mt19937 with a plain modulo. The standard fixes that engine's output,
// while the result of its distribution classes may differ between libraries, so a seed reported on
// one machine can be replayed on another.
struct Random
{
    explicit Random(quint32 seed) : engine(seed) {}
    // Gives 0 to n - 1, and 0 without using up a draw when n is zero or negative, so callers may
    // pass an empty range.
    int below(int n) { return n <= 0 ? 0 : int(engine() % quint32(n)); }
    // chance(30) is true for the draws 0 to 29 out of 0 to 99.
    bool chance(int percent) { return below(100) < percent; }
    QByteArray bytes(int n)
    {
        // The bytes may start uninitialized because the loop overwrites each one of them.
        QByteArray data(n, Qt::Uninitialized);
        for (char& c : data)
            c = char(engine());
        return data;
    }
    // The result refers into the caller's array, which therefore has to outlive it; the length is
    // deduced, so a list can grow without a change here.
    template <class T, size_t N> const T& pick(const T (&items)[N]) { return items[below(int(N))]; }
    std::mt19937 engine;
};

// A random message as a user of the program could make it.
std::unique_ptr<TmsMessage> randomMessage(Random& r)
{
    // Apart from the plain ones, these names hold characters with a meaning of their own in an
    // address header: comma, brackets, angle brackets, quotes, and letters outside ASCII.
    static const QString names[] = {"", "Ann", "Smith, John", "O'Neil (Support)", "px<b", "a>b", "Dr. No",
                                    QString::fromUtf8("Börje Ökvist"), QString::fromUtf8("Zoë <x>"), "say \"hi\""};
    // Lines that look like something else in transit: a lone dot, an encoded word, a boundary
    // line, a header. Others have blanks at an end or are too long for one encoded line.
    static const QString lines[] = {"", ".", "..", "plain text", "trailing blank ", "a=b", "=?UTF-8?B?w6k*?=",
                                    QString::fromUtf8("Grüße – €"), QString(300, QLatin1Char('w')), "--12345678",
                                    "From: inside", "\ttab"};
    static const QString files[] = {"a.txt", "b.bin", "c.pdf", "d.htm", "e.rtf", "f.eml", QString::fromUtf8("Bericht Müller.pdf"),
                                    "g h.txt"};
    auto m = std::make_unique<TmsMessage>();
    m->Sender = TmsMailAddress("me@example.org", r.pick(names));
    const int recipients = 1 + r.below(3);
    for (int i = 0; i < recipients; ++i)
        m->Recipients.Add(QStringLiteral("r%1@example.org").arg(i), r.pick(names));
    if (r.chance(30))
        m->CC.Add("cc@example.org", r.pick(names));
    // Header values are trimmed on reading: a subject has no blanks at its ends.
    m->Subject = r.chance(80) ? (r.pick(lines) + r.pick(names)).trimmed() : QString();
    // The character set is drawn apart from the text, so letters outside ASCII also meet csUSASCII
    // and still have to survive.
    m->CharSet = r.chance(20) ? csISO8859 : csUSASCII;
    const int bodyLines = r.chance(30) ? 0 : 1 + r.below(5);
    for (int i = 0; i < bodyLines; ++i)
        m->Body << r.pick(lines);
    const int attachments = r.below(4);
    for (int i = 0; i < attachments; ++i) {
        auto* item = new TmsAttItem;
        // The name has to be set before Kind is read, because the choice of data below depends on
        // the kind the item has by then.
        item->SetFileName(r.pick(files));
        // As-is parts (a mail file) are text in lines: binary data is no such part.
        const int kind = item->Kind == atAsIs ? 1 + r.below(2) : r.below(3);
        // 0 is up to 2999 random bytes, 1 is text with a lone dot, a boundary-like line and a
        // blank before the line end, 2 is an empty file. An as-is item draws only from 1 and 2.
        item->Data = kind == 0 ? r.bytes(r.below(3000))
                     : kind == 1 ? QByteArray("line one\r\n.\r\n--12345678\r\nend = 1 \r\n").repeated(1 + r.below(20))
                                 : QByteArray();
        m->Attachments().Add(item);
    }
    return m;
}

QString describe(const TmsMessage& m)
{
    QStringList names;
    for (int i = 0; i < m.Attachments().Count(); ++i)
        names << m.Attachments().GetItem(i)->FileName();
    return QStringLiteral("body %1 lines, attachments [%2]").arg(m.Body.size()).arg(names.join(", "));
}

// Reads text as a message: only the program's answer to an unreadable address may come out.
bool readsCleanly(const QByteArray& text, TmsMessage& message, QString& failure)
{
    // There are three outcomes: true for a message that was read, false with failure still empty
    // for a refused address, and false with a text for a real fault. Handlers are tried from the
    // top, so a parser error gets its own text even where it is also an Exception.
    try {
        read(text, message);
        return true;
    } catch (const EMessageParserError& e) {
        failure = "parser error escaped: " + e.Message();
    } catch (const Exception& e) {
        // The refusal is recognized by its exact wording, so a change to that message in the
        // parser has to be made here too.
        if (e.Message() == "Unable to parse email address")
            return false;
        failure = "exception: " + e.Message();
    } catch (const std::exception& e) {
        failure = QStringLiteral("foreign exception: ") + QString::fromUtf8(e.what());
    }
    return false;
}

// Each seed builds one message, writes it, reads the text into a fresh object and compares the two
// field by field.
TEST(HostileInput, MessagesOfOurWriterRoundTrip)
{
    QElapsedTimer run;
    run.start();
    int count = 0;
    for (quint32 seed = 1; run.elapsed() < kRunMs; ++seed, ++count) {
        Random r(seed);
        auto m = randomMessage(r);
        const QByteArray text = write(*m);
        TmsMessage back;
        QString failure;
        // Here a refused address is a failure as well: the writer's own addresses must be
        // readable. The text after the seed is then empty.
        ASSERT_TRUE(readsCleanly(text, back, failure)) << "seed " << seed << ": " << failure.toStdString();
        // A last attachment of this name is taken as the reader's sign that it gave up on the
        // text. No name in randomMessage() equals it, so it cannot come from the message itself.
        // The count is tested first to keep the index from becoming -1.
        ASSERT_FALSE(back.Attachments().Count() > 0
                     && back.Attachments().GetItem(back.Attachments().Count() - 1)->FileName() == "original.eml")
            << "seed " << seed << " not readable: " << back.Body.join(" | ").toStdString();
        SCOPED_TRACE(QStringLiteral("seed %1, %2").arg(seed).arg(describe(*m)).toStdString());
        EXPECT_EQ(back.Sender.Name, m->Sender.Name);
        EXPECT_EQ(back.Sender.Address, m->Sender.Address);
        // A count that differs ends the test here, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(back.Recipients.Count(), m->Recipients.Count());
        for (int i = 0; i < m->Recipients.Count(); ++i) {
            EXPECT_EQ(back.Recipients.GetItem(i)->Name, m->Recipients.GetItem(i)->Name);
            EXPECT_EQ(back.Recipients.GetItem(i)->Address, m->Recipients.GetItem(i)->Address);
        }
        EXPECT_EQ(back.Subject, m->Subject);
        // A message of nothing at all reads back with one empty line.
        if (!(m->Body.isEmpty() && back.Body == QStringList{QString()}))
            EXPECT_EQ(back.Body, m->Body);
        ASSERT_EQ(back.Attachments().Count(), m->Attachments().Count());
        for (int i = 0; i < m->Attachments().Count(); ++i) {
            EXPECT_EQ(back.Attachments().GetItem(i)->FileName(), m->Attachments().GetItem(i)->FileName());
            EXPECT_EQ(back.Attachments().GetItem(i)->Data, m->Attachments().GetItem(i)->Data);
        }
        // EXPECT only records a failure, so the loop is left by hand; otherwise later seeds would
        // bury the first bad one.
        if (HasFailure())
            break;
    }
    // Guards against a run that tested next to nothing: 21 rounds in 2500 ms allow about 119 ms
    // for each.
    EXPECT_GT(count, 20);
}

// Damaged text has no right result to compare with, so this checks only which exceptions come out,
// how long the work takes, and that whatever was read can be written and read again.
TEST(HostileInput, MutatedMessagesStillLoad)
{
    // Seeds: messages our writer makes.
    QList<QByteArray> seeds;
    // These 40 messages are made before the clock starts. A failing seed picks from them by index,
    // so changing this range changes what an old seed reproduces.
    for (quint32 seed = 1000; seed < 1040; ++seed) {
        Random r(seed);
        seeds << write(*randomMessage(r));
    }
    // Fragments that steer a MIME reader: line ends of three kinds, broken encoded words,
    // boundaries, transfer encodings, uuencode marks and a very long line. The last piece needs
    // its explicit length, as its zero byte would end a plain C string.
    const QByteArray pieces[] = {"\r\n", "\n", "\r", "--", "=?UTF-8?B?w6k*?=", "=?x?Q?=ZZ?=", "Content-Type: multipart/mixed; boundary=\"B\"\r\n",
                                 "\r\n--B\r\n", "\r\n--B--\r\n", "Content-Transfer-Encoding: base64\r\n", "Content-Transfer-Encoding: x-uue\r\n",
                                 "Content-Disposition: attachment\r\n", "begin 644 a\r\n", "`\r\nend\r\n", "=\r\n", "\"", "<", ">",
                                 "From: \"a<b\" <c@d>\r\n", "Mime-Version: 1.0\r\n", QByteArray(5000, 'L'), QByteArray("\0\xFF", 2)};
    QElapsedTimer run;
    run.start();
    int count = 0;
    for (quint32 seed = 1; run.elapsed() < kRunMs; ++seed, ++count) {
        Random r(seed);
        QByteArray text = seeds[r.below(int(seeds.size()))];
        const int mutations = 1 + r.below(4);
        // The test for empty text comes before each mutation because a removal or a cut at 0 can
        // leave nothing to index.
        for (int k = 0; k < mutations && !text.isEmpty(); ++k) {
            const int at = r.below(int(text.size()));
            // The length stays inside the text: with 1000 bytes and at = 950 it is 1 to 50.
            const int length = 1 + r.below(qMin<int>(200, int(text.size()) - at));
            switch (r.below(6)) {
            case 0: text[at] = char(r.engine()); break;
            case 1: text.remove(at, length); break;
            case 2: text.insert(at, text.mid(at, length)); break;
            case 3: text.insert(at, r.pick(pieces)); break;
            case 4: text.truncate(at); break;
            default: {
                // The boundary of the message, where the mutation lands.
                const qsizetype b = text.indexOf("boundary=\"");
                // The search text is 10 characters long, so the eight characters after it are used
                // as the boundary. Half of the inserted lines get the closing "--", which ends the
                // parts early.
                if (b >= 0)
                    text.insert(at, "\r\n--" + text.mid(b + 10, 8) + (r.chance(50) ? "--" : "") + "\r\n");
            }
            }
        }
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
        vesktest::CpuClock clock;
        clock.start();
        TmsMessage m;
        QString failure;
        if (!readsCleanly(text, m, failure)) {
            // False with no failure text means a refused address, a proper answer to damaged
            // input; the round still counts.
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
            continue;
        }
        // Whatever was read can be written and read again.
        QByteArray again;
        try {
            again = write(m);
        } catch (const std::exception& e) {
            FAIL() << "writing what was read raised " << e.what();
        }
        TmsMessage m2;
        // The second read may refuse an address too. Failure is still empty from the first read,
        // so any text in it belongs to this one.
        ASSERT_TRUE(readsCleanly(again, m2, failure) || failure.isEmpty()) << failure.toStdString();
        EXPECT_LT(clock.elapsed(), 2000);
    }
    EXPECT_GT(count, 20);
}

// The reply a well-behaved server gives to a command ("" is the greeting).
QByteArray goodReply(const QByteArray& command)
{
    if (command.isEmpty())
        return "220 ready\r\n";
    if (command == "DATA")
        return "354 go ahead\r\n";
    if (command == "QUIT")
        return "221 bye\r\n";
    if (command == ".")
        return "250 queued\r\n";
    // Two lines make the client read on past "250-" and stop at "250 ", the form that ends an SMTP
    // reply.
    return "250-first\r\n250 ok\r\n";
}

// The draws 7 to 9 leave the reply as it is, so 3 in 10 calls change nothing. The reply must not
// be empty, because two cases take a position in it.
QByteArray mutateReply(Random& r, QByteArray reply)
{
    switch (r.below(10)) {
    case 0: return reply.left(r.below(int(reply.size()))); // cut, then the server closes
    case 1: reply[r.below(int(reply.size()))] = char(r.engine()); return reply;
    case 2: return "550 refused\r\n";
    case 3: return QByteArray("250-") + QByteArray(r.below(2000), 'x') + "\r\n250 ok\r\n";
    case 4: return r.bytes(r.below(300));
    case 5: return reply.replace("\r\n", "\n");
    // Gives a code of four digits, such as "2250 ok".
    case 6: return "2" + reply;
    default: return reply;
    }
}

TEST(HostileInput, SmtpRepliesMutated)
{
    using vesktest::ThreadPeer;
    // Shared by the test loop and the peer's handler, hence atomic. It must be set before Send(),
    // as the handler takes its seed from it when a conversation starts.
    std::atomic<quint32> current{0};
    ThreadPeer peer([&](ThreadPeer& p, int fd) {
        // The factor gives the server a different random sequence from the message's, while both
        // still follow from the one reported seed.
        Random r(current.load() * 7919u);
        auto answer = [&](const QByteArray& command) {
            const bool mutate = r.chance(15);
            const QByteArray reply = mutate ? mutateReply(r, goodReply(command)) : goodReply(command);
            // False ends the conversation: the send failed, or a changed reply does not end in a
            // full line end. Such a client meets a closed connection instead of waiting for the
            // rest.
            return p.send(fd, reply) && (!mutate || reply.endsWith("\r\n"));
        };
        if (!answer(QByteArray()))
            return;
        bool inData = false;
        while (true) {
            // A whole message up to its closing dot counts as the command "."; otherwise the first
            // word of the line is taken, so "MAIL FROM:<a@b>" becomes "MAIL".
            const QByteArray command = inData ? (p.readUntil(fd, "\r\n.\r\n").isEmpty() ? QByteArray() : QByteArray("."))
                                              : p.readLine(fd).trimmed().split(' ').first().split(':').first();
            // An empty command is caught before answer(), where it would bring out the greeting
            // again. QUIT gets its reply before the connection ends.
            if (command.isEmpty() || !answer(command) || command == "QUIT")
                return;
            // This follows the command and not the reply: after a DATA that was answered with 550
            // the peer still waits for the end of a message.
            inData = command == "DATA";
        }
    });
    QElapsedTimer run;
    run.start();
    int count = 0;
    for (quint32 seed = 1; run.elapsed() < kRunMs; ++seed, ++count) {
        current = seed;
        Random r(seed);
        auto m = randomMessage(r);
        m->Sender.Address = "me@example.org";
        TmsSMTP smtp;
        smtp.Server = peer.server();
        // The client gets a plain pointer. m is declared before smtp and so is destroyed after it.
        smtp.MailMessage = m.get();
        smtp.SetTimeOut(1);
        QElapsedTimer clock;
        clock.start();
        // Both a sent message and an Exception with a text are accepted; what the replies were
        // decides which one comes.
        try {
            smtp.Send();
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << "seed " << seed;
        } catch (...) {
            ADD_FAILURE() << "seed " << seed << ": a foreign exception";
        }
        EXPECT_LT(clock.elapsed(), 4000) << "seed " << seed;
        // Checked after success and failure alike: Send() has to close the connection on either
        // way out.
        EXPECT_FALSE(smtp.IsConnected()) << "seed " << seed;
        if (HasFailure())
            break;
    }
    EXPECT_GT(count, 20);
}

TEST(HostileInput, HttpResponsesMutated)
{
    using vesktest::ThreadPeer;
    const QByteArray body = QByteArray("0123456789abcdef").repeated(100);
    // The sizes fit before mutation: 16 * 100 bytes are the 1600 of the first response, and the
    // chunk size 1A is hexadecimal for 26. The third response has no length and ends when the
    // server closes.
    const QByteArray seeds[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 1600\r\nContent-Type: image/png\r\n\r\n" + body,
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\n" + body.left(26) + "\r\n5\r\n" + body.left(5) + "\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n" + body,
        "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot here.",
    };
    std::atomic<quint32> current{0};
    QMutex sentLock;
    QByteArray sent;
    ThreadPeer peer([&](ThreadPeer& p, int fd) {
        if (p.readUntil(fd, "\r\n\r\n").isEmpty())
            return;
        Random r(current.load() * 104729u);
        // The 4 is the number of responses above and has to grow with them.
        QByteArray response = seeds[r.below(4)];
        // 0 to 2 mutations, so about a third of the responses go out intact.
        const int mutations = r.below(3);
        for (int k = 0; k < mutations && !response.isEmpty(); ++k) {
            const int at = r.below(int(response.size()));
            switch (r.below(4)) {
            case 0: response[at] = char(r.engine()); break;
            case 1: response.truncate(at); break;
            case 2: response.insert(at, r.bytes(r.below(50))); break;
            default: response.remove(at, r.below(40)); break;
            }
        }
        {
            // The copy is stored before sending, so it is there when the client fails on it. The
            // lock is released before send(), which may take long.
            QMutexLocker lock(&sentLock);
            sent = response;
        }
        p.send(fd, response);
    });
    QElapsedTimer run;
    run.start();
    int count = 0;
    for (quint32 seed = 1; run.elapsed() < kRunMs; ++seed, ++count) {
        current = seed;
        TagHTTP http;
        http.SetTimeOut(1);
        http.BodyTimeOut = 1;
        http.SetURL(QStringLiteral("http://%1/p.png").arg(peer.server()));
        QElapsedTimer clock;
        clock.start();
        try {
            http.Get();
            // A body given a length comes whole or not at all.
            bool ok = false;
            const qint64 length = GetHeaderValue(http.Headers(), "Content-Length").toLongLong(&ok);
            const bool chunked = GetHeaderValue(http.Headers(), "Transfer-Encoding").contains("chunked", Qt::CaseInsensitive);
            // The headers are those the client received, mutations included. A length that is no
            // number, is zero or is negative promises nothing to check, and a chunked body takes
            // its size from the chunks.
            if (ok && length > 0 && !chunked)
                EXPECT_EQ(http.Body().size(), length) << "seed " << seed;
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << "seed " << seed;
        } catch (...) {
            ADD_FAILURE() << "seed " << seed << ": a foreign exception";
        }
        EXPECT_LT(clock.elapsed(), 4000) << "seed " << seed;
        EXPECT_FALSE(http.IsConnected());
        if (HasFailure()) {
            // The handler may still be running, so the response is read under the lock.
            QMutexLocker lock(&sentLock);
            ADD_FAILURE() << "response: " << sent.left(300).toStdString();
            break;
        }
    }
    EXPECT_GT(count, 20);
}

} // namespace
