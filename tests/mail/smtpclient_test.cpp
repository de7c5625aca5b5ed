// The socket component and the SMTP client against real peers on 127.0.0.1: a scripted
// peer of our own for the exact bytes on the wire, and aiosmtpd for whole messages.
#include "mail/mailerrors.h"
#include "mail/mimemessage.h"
#include "mail/smtpclient.h"
#include "peers.h"
#include "threadpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A scripted peer for one connection, recording what it receives.
struct ScriptedPeer
{
    // Each peer records into a file in a temp directory of its own, so the wire of one case can't
    // mix with that of another. With the default of one connection the script ends after a single
    // conversation, which is what wire() waits for.
    explicit ScriptedPeer(const QJsonObject& script = {}, int connections = 1)
        : record(vesktest::newTempDir("wire") + "/wire.bin"),
          peer("smtp_script.py", {record, "--lifetime", "30", "--connections", QString::number(connections),
                                  "--script", QString::fromUtf8(QJsonDocument(script).toJson(QJsonDocument::Compact))})
    {
    }
    // Everything the client sent, once the peer has finished.
    QByteArray wire()
    {
        // The wait lasts at most 10 seconds and its outcome isn't checked; the record is read
        // either way. Call this once the client has disconnected, or the time goes by for nothing.
        peer.waitForEnd();
        return mailtest::readFile(record);
    }
    // Must stay declared before peer: members are initialized in declaration order, and the
    // arguments that start the peer already contain this path.
    QString record;
    mailtest::Peer peer;
};

// The body and the attachment both hold lines that begin with a dot, one of them a lone ".", which
// SMTP would take for the end of the data. Each address list has one entry, so the envelope has
// three recipients in a known order. The caller keeps the message; the client gets only a raw
// pointer through MailMessage and must not use it after the message is gone.
std::unique_ptr<TmsMessage> newMessage()
{
    auto m = std::make_unique<TmsMessage>();
    m->Sender = TmsMailAddress("me@example.org", "Me");
    m->Recipients.Add("ann@example.org", "Ann");
    m->CC.Add("bob@example.org");
    m->BCC.Add("hidden@example.org");
    m->Subject = "Dots";
    m->Body << "first" << "." << ".leading" << "..two";
    auto* item = new TmsAttItem;
    item->SetFileName("dots.txt");
    // The ".txt" content is expected on the wire as plain text, so its dot lines go through the
    // same doubling as the body's.
    item->Data = "text\r\n.\r\n.x\r\n";
    m->Attachments().Add(item);
    return m;
}

// Turns the outcome of a call into text that can be compared: the exception's message, or the
// fixed "no error" when f returns normally. An exception not derived from Exception passes through
// and fails the test in gtest.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

int freePort()
{
    QTcpServer probe;
    // With no port given the system picks an unused one. Once the probe is destroyed nothing
    // listens there, so a connection is refused at once, provided that no other program has taken
    // the port in between.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

TEST(SmtpClient, DialogueAndDotTransparencyOnTheWire)
{
    ScriptedPeer peer;
    auto message = newMessage();
    TmsSMTP smtp;
    smtp.Server = peer.peer.server();
    smtp.MailMessage = message.get();
    QStringList events;
    smtp.OnPrepare = [&] { events << "prepare"; };
    smtp.OnSending = [&] { events << "sending"; };
    smtp.OnMailSent = [&] { events << "sent"; };
    // Starts at -1 so that the later check for 0 also proves that OnProgress was called at all; a
    // client that reported nothing would leave -1.
    int lastPercent = -1;
    smtp.OnProgress = [&](int percent, qint64) { lastPercent = percent; };
    smtp.Send();
    EXPECT_EQ(events, (QStringList{"prepare", "sending", "sent"}));
    // The last report is 0 and not 100: after the transfer the progress goes back to its start.
    EXPECT_EQ(lastPercent, 0);
    EXPECT_FALSE(smtp.IsConnected());

    const QByteArray wire = peer.wire();
    // Splitting at the line feed leaves the carriage return on each line, so the expected "\r"
    // endings prove that commands end in CR LF.
    const QList<QByteArray> lines = wire.split('\n');
    EXPECT_EQ(lines[0], "HELO " + smtp.LocalHostName().toUtf8() + "\r");
    EXPECT_EQ(lines[1], "MAIL FROM:<me@example.org>\r");
    EXPECT_EQ(lines[2], "RCPT TO:<ann@example.org>\r");
    EXPECT_EQ(lines[3], "RCPT TO:<bob@example.org>\r");
    // The hidden recipient is named in the envelope like the others; the check on the data below
    // makes sure that the message itself doesn't give the address away.
    EXPECT_EQ(lines[4], "RCPT TO:<hidden@example.org>\r");
    EXPECT_EQ(lines[5], "DATA\r");
    EXPECT_TRUE(wire.endsWith("\r\n.\r\nQUIT\r\n"));
    // Every line that begins with "." goes out with one more; the message stays as it was.
    const QByteArray data = wire.mid(wire.indexOf("DATA\r\n") + 6);
    // One dot is added whatever the line holds: "." becomes "..", ".leading" becomes "..leading"
    // and "..two" becomes "...two". The receiver takes one off again.
    EXPECT_TRUE(data.contains("\r\nfirst\r\n..\r\n..leading\r\n...two\r\n")) << data.constData();
    EXPECT_TRUE(data.contains("\r\ntext\r\n..\r\n..x\r\n"));
    EXPECT_EQ(data.count("\r\n.\r\n"), 1); // the terminator only
    EXPECT_FALSE(data.contains("hidden@example.org"));
    // The doubling must happen on the way out and not in the message object, or a second send of
    // the same message would add further dots.
    EXPECT_EQ(message->Body, (QStringList{"first", ".", ".leading", "..two"}));
    EXPECT_EQ(message->Attachments().GetItem(0)->Data, "text\r\n.\r\n.x\r\n");
}

// Each block uses a new peer, because a peer serves one connection, and scripts a refusal at a
// different step. Together they fix two rules: the exception carries the server's own reply text,
// and the client still says QUIT after a refusal, as long as the connection stands.
TEST(SmtpClient, RefusedCommands)
{
    {
        SCOPED_TRACE("HELO with the host name refused, bare HELO accepted");
        ScriptedPeer peer({{"replies", QJsonObject{{"HELO", QJsonArray{"501 bad name", "250 ok"}}}}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        smtp.Send();
        // The line end in front of the bare HELO shows that another line went before it, the HELO
        // with the host name. MAIL FROM right after it shows that the second greeting was accepted
        // and not repeated.
        EXPECT_TRUE(peer.wire().contains("\r\nHELO\r\nMAIL FROM:"));
    }
    {
        SCOPED_TRACE("first recipient refused, no handler");
        ScriptedPeer peer({{"replies", QJsonObject{{"RCPT", QJsonArray{"550 no such user"}}}}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        EXPECT_EQ(errorOf([&] { smtp.Send(); }), "550 no such user");
        const QByteArray wire = peer.wire();
        // Without a handler the first refused recipient ends the send, so the later recipients
        // don't get the mail either.
        EXPECT_FALSE(wire.contains("DATA"));
        EXPECT_TRUE(wire.endsWith("QUIT\r\n"));
    }
    {
        SCOPED_TRACE("first recipient refused, handler goes on");
        ScriptedPeer peer({{"replies", QJsonObject{{"RCPT", QJsonArray{"550 no such user"}}}}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        QStringList rejected;
        // The handler decides through its reference parameter: setting go to true skips this
        // address and carries on with the next one.
        smtp.OnAddressRejected = [&](const QString& address, bool& go, const QString& reply) {
            rejected << address << reply;
            go = true;
        };
        smtp.Send();
        EXPECT_EQ(rejected, (QStringList{"ann@example.org", "550 no such user"}));
        const QByteArray wire = peer.wire();
        // The hidden address is the last of the three, so finding it directly before DATA shows
        // that the send ran on through the list after the first refusal.
        EXPECT_TRUE(wire.contains("RCPT TO:<hidden@example.org>\r\nDATA\r\n"));
    }
    {
        SCOPED_TRACE("no address at all: after HELO, before MAIL FROM, then QUIT");
        ScriptedPeer peer;
        // Only the sender is filled in. The empty recipient list is noticed after the connection
        // is up, which is why the peer still sees a HELO and a QUIT.
        TmsMessage message;
        message.Sender.Address = "me@example.org";
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = &message;
        EXPECT_EQ(errorOf([&] { smtp.Send(); }), "At least one Recipient, CC or BCC must be entered");
        const QByteArray wire = peer.wire();
        EXPECT_TRUE(wire.startsWith("HELO "));
        EXPECT_FALSE(wire.contains("MAIL FROM"));
        EXPECT_TRUE(wire.endsWith("QUIT\r\n"));
    }
    {
        SCOPED_TRACE("a failing QUIT never hides the real rejection");
        ScriptedPeer peer({{"replies", QJsonObject{{"MAIL", QJsonArray{"553 sender refused"}}, {"QUIT", QJsonArray{"close"}}}}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        EXPECT_EQ(errorOf([&] { smtp.Send(); }), "553 sender refused");
        // The connection must count as closed even though the QUIT got no proper answer.
        EXPECT_FALSE(smtp.IsConnected());
    }
    {
        SCOPED_TRACE("the end of the data refused");
        ScriptedPeer peer({{"data_reply", "554 rejected as spam"}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        EXPECT_EQ(errorOf([&] { smtp.Send(); }), "554 rejected as spam");
        // The refusal comes after the terminating dot, so the server is back to reading commands
        // and QUIT can follow at once.
        EXPECT_TRUE(peer.wire().endsWith("\r\n.\r\nQUIT\r\n"));
    }
    {
        SCOPED_TRACE("greeting refused");
        ScriptedPeer peer({{"greeting", "554 go away"}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        EXPECT_EQ(errorOf([&] { smtp.Send(); }), "554 go away");
    }
    // Neither a server nor a message is set here; the missing server is the one reported.
    TmsSMTP noServer;
    EXPECT_EQ(errorOf([&] { noServer.Send(); }), "Server property is required");
}

TEST(SmtpClient, SocketFailuresTimeOutAndRefusal)
{
    TmsSMTP smtp;
    auto message = newMessage();
    smtp.MailMessage = message.get();
    QStringList errors;
    smtp.OnError = [&](QString& text) { errors << text; };

    smtp.Server = QStringLiteral("127.0.0.1:%1").arg(freePort());
    QElapsedTimer clock;
    clock.start();
    // The system's own error number and text, in the socket's "[number] text" form.
    const QString refused = QStringLiteral("[%1] %2").arg(ECONNREFUSED).arg(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)));
    // The refused connection has to surface as the socket's error, well before any time-out could
    // pass.
    EXPECT_EQ(errorOf([&] { smtp.Send(); }), refused);
    EXPECT_LT(clock.elapsed(), 3000);

    // A null greeting stands for a peer that accepts the connection and then says nothing, so only
    // the client's own time limit can end the wait.
    ScriptedPeer silent({{"greeting", QJsonValue::Null}});
    smtp.Server = silent.peer.server();
    smtp.SetTimeOut(2);
    // Forgets what the refused connection may have reported, so that the comparison below counts
    // the time-out alone.
    errors.clear();
    clock.restart();
    // Written out instead of using errorOf because the type matters too: callers can catch
    // ETimedOutError apart from other errors.
    try {
        smtp.Send();
        FAIL();
    } catch (const ETimedOutError& e) {
        EXPECT_EQ(e.Message(), "Operation timed out");
    }
    // SetTimeOut takes seconds. The lower bound catches a limit that fires too early, the upper
    // one a limit that is applied more than once in a row.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(errors, QStringList{"Operation timed out"});
    EXPECT_FALSE(smtp.IsConnected());
}

// A server that answers each reply one byte at a time: every reply comes within the
// time-out, but the conversation as a whole is given up when the time-out has passed; one
// a little quicker still takes the message.
TEST(SmtpClient, ASlowServerIsGivenUpWithinTheTimeOutOfTheWholeConversation)
{
    struct Case
    {
        // Seconds between two bytes. With about 140 bytes of replies, 0.002 adds up to roughly 0.3
        // s, far inside the limit of 2 s, while 0.06 goes far beyond it.
        double byteDelay;
        bool sent;
    } cases[] = {{0.06, false}, {0.002, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byteDelay);
        // About 140 bytes of replies: 8.4 s of the slow one, each reply under 1.6 s.
        ScriptedPeer peer({{"byte_delay", c.byteDelay}});
        auto message = newMessage();
        TmsSMTP smtp;
        smtp.Server = peer.peer.server();
        smtp.MailMessage = message.get();
        smtp.SetTimeOut(2);
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf([&] { smtp.Send(); });
        if (c.sent) {
            EXPECT_EQ(error, "no error");
            EXPECT_TRUE(peer.wire().endsWith("\r\n.\r\nQUIT\r\n"));
        } else {
            EXPECT_EQ(error, "Operation timed out");
            EXPECT_GE(clock.elapsed(), 1500);
            // Four seconds is less than half of what the slow conversation would need, so passing
            // shows that the client broke it off and didn't wait for the end.
            EXPECT_LT(clock.elapsed(), 4000);
            EXPECT_FALSE(smtp.IsConnected());
        }
    }
}

// Uses the client without a message, as a caller would who drives the dialogue by hand: Connect
// covers the greeting and HELO, then SendLine and ReadReply work as a pair.
TEST(SmtpClient, MultiLineReplyAndServerWithPort)
{
    ScriptedPeer peer({{"replies", QJsonObject{{"HELO", QJsonArray{"250-first\r\n250-second\r\n250 last"}}}}});
    TmsSMTP smtp;
    smtp.Server = peer.peer.server(); // a port given: no service look-up
    smtp.Connect();
    EXPECT_EQ(smtp.ResolvedPort(), peer.peer.port());
    // A hyphen after the code means that more lines follow, a space marks the last one. All three
    // lines must be read as one reply; a leftover line would be taken for the answer to NOOP
    // below.
    EXPECT_EQ(smtp.LastReply(), "250 last");
    smtp.SendLine("NOOP");
    EXPECT_EQ(smtp.ReadReply(), 250);
    smtp.Disconnect();
    EXPECT_FALSE(smtp.IsConnected());
    // A code that isn't made of digits gives -1, which can't be mistaken for a real reply code.
    EXPECT_EQ(smtp.GetReplyCode("25x"), -1);
    EXPECT_THROW(smtp.SendLine("NOOP"), ESocketError);
}

TEST(SmtpClient, CancelDuringTheTransfer)
{
    ScriptedPeer peer;
    auto message = newMessage();
    // Replaces the small attachment by 200,000 bytes, so that there is a transfer under way to
    // cancel.
    message->Attachments().GetItem(0)->Data = QByteArray(200000, 'x');
    TmsSMTP smtp;
    smtp.Server = peer.peer.server();
    smtp.MailMessage = message.get();
    bool canceled = false;
    smtp.OnCancel = [&] { canceled = true; };
    smtp.OnProgress = [&](int percent, qint64) {
        // A report of 0 doesn't prove that data is moving, so the cancel waits for a higher one.
        // The flag set by OnCancel keeps later reports from canceling again.
        if (percent > 0 && !canceled)
            smtp.Cancel();
    };
    EXPECT_EQ(errorOf([&] { smtp.Send(); }), "Operation has been canceled");
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(smtp.IsConnected());
    // In the middle of the data the server would read QUIT as a line of the message, so a canceled
    // send has to drop the connection without it.
    EXPECT_FALSE(peer.wire().contains("QUIT"));
}

TEST(SmtpClient, NoSecondSendAndNoWindowDeletedInsideASend)
{
    // The delay at the data keeps the client waiting for a moment, which gives the timer below
    // time to run while Send is still active.
    ScriptedPeer peer({{"data_delay", 0.3}});
    auto message = newMessage();
    auto* window = new QWidget;
    // Closing the window now also schedules its deletion, which is the danger being tested: the
    // client was created with this window and is in the middle of its work.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Becomes null when the window is destroyed, so it can be asked safely at any point.
    QPointer<QWidget> watch(window);
    auto* smtp = new TmsSMTP(window);
    smtp->Server = peer.peer.server();
    smtp->MailMessage = message.get();
    QString second;
    bool closed = false;
    smtp->OnMailSent = [&] { EXPECT_TRUE(watch); };
    smtp->OnProgress = [&](int percent, qint64) {
        if (percent <= 0 || closed)
            return;
        // Set before the timer is started, so that further progress reports don't schedule the
        // same steps again.
        closed = true;
        // What a user could do while the send waits: send again, close the window.
        QTimer::singleShot(0, [&] {
            second = errorOf([&] { smtp->Send(); });
            window->close();
        });
    };
    smtp->Send();
    EXPECT_EQ(second, "Server is busy");
    EXPECT_TRUE(watch); // deletion waits for the send to finish
    // No event loop runs in the test after Send returns, so the pending deletion has to be
    // delivered by hand. From here on neither window nor smtp may be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    // The first send must finish normally, undisturbed by the refused second one and by the closed
    // window.
    EXPECT_TRUE(peer.wire().endsWith("QUIT\r\n"));
}

TEST(SmtpClient, WholeMessagesThroughAnSmtpServer)
{
    const QString dir = vesktest::newTempDir("sink");
    // One server process takes all three messages and numbers its files from 1, while the loops
    // here count from 0.
    mailtest::Peer sink("smtp_sink.py", {dir, "--lifetime", "60"});
    std::vector<std::unique_ptr<TmsMessage>> sent;
    QList<QByteArray> attachments;
    for (int i = 0; i < 3; ++i) {
        auto m = newMessage();
        m->Subject = QString::fromUtf8("Nachricht %1 – Grüße").arg(i);
        // Adds non-ASCII text and a line of 300 characters, both of which have to come back
        // unchanged after encoding and decoding.
        m->Body << QString::fromUtf8("Zeile mit Umlauten: äöü") << QString(300, QLatin1Char('y'));
        QByteArray data(100000 * (i + 1), Qt::Uninitialized);
        // Random bytes include zeros, bare line ends and values above 127, so the content survives
        // only if the attachment is encoded properly. The sizes are 100,000, 200,000 and 300,000
        // bytes.
        for (char& c : data)
            c = char(QRandomGenerator::global()->bounded(256));
        auto* item = new TmsAttItem;
        // Given with a full path on purpose: the recipient must see "data0.bin" only and not the
        // sender's directory.
        item->SetFileName(QStringLiteral("/var/tmp/data%1.bin").arg(i));
        item->Data = data;
        m->Attachments().Add(item);
        TmsSMTP smtp;
        smtp.Server = sink.server();
        smtp.MailMessage = m.get();
        smtp.Send();
        // The messages are kept until the end, as the comparison below needs the random contents.
        sent.push_back(std::move(m));
    }
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << QStringLiteral("%1/%2.eml").arg(dir).arg(i);
    const QList<QJsonObject> results = mailtest::checkMessages(files);
    // Has to stop the test on a mismatch, because the loop indexes the results without a further
    // check.
    ASSERT_EQ(results.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject r = results[i];
        EXPECT_TRUE(r["defects"].toArray().isEmpty());
        EXPECT_EQ(r["headers"].toObject()["Subject"].toString(), sent[size_t(i)]->Subject);
        const QJsonArray parts = r["parts"].toArray();
        // The body comes first, then the two attachments in the order they were added: dots.txt
        // from newMessage, then the random data.
        ASSERT_EQ(parts.size(), 3);
        QString body = parts[0].toObject()["text"].toString();
        // Line ends are brought to one form first. The final "\n" is there because the last body
        // line is sent with a line end too.
        EXPECT_EQ(body.replace("\r\n", "\n"), sent[size_t(i)]->Body.join("\n") + "\n");
        // Equal hashes show that the dots doubled on the wire were taken off again and that the CR
        // LF line ends were kept.
        EXPECT_EQ(parts[1].toObject()["sha256"].toString(), mailtest::sha256(sent[size_t(i)]->Attachments().GetItem(0)->Data));
        EXPECT_EQ(parts[2].toObject()["sha256"].toString(), mailtest::sha256(sent[size_t(i)]->Attachments().GetItem(1)->Data));
        EXPECT_EQ(parts[2].toObject()["filename"].toString(), QStringLiteral("data%1.bin").arg(i));
        const QByteArray envelope = mailtest::readFile(QStringLiteral("%1/%2.env").arg(dir).arg(i + 1));
        // The sink's envelope file lists the sender, then the recipients, including the hidden one
        // that the message doesn't name.
        EXPECT_EQ(envelope, "me@example.org\nann@example.org\nbob@example.org\nhidden@example.org\n");
    }
}


// A peer that greets and answers each command with "250 ok" ("354" to DATA, taking the data
// up to its end) unless the step function takes over: it gets the command (the greeting is
// "") and returns true once it has handled it.
vesktest::ThreadPeer::Script dialogue(std::function<bool(vesktest::ThreadPeer&, int, const QByteArray&)> step)
{
    // The step is captured by value, because the returned script runs after dialogue() has
    // returned. Returning from the script ends the conversation.
    return [step](vesktest::ThreadPeer& peer, int fd) {
        if (step(peer, fd, QByteArray()))
            return;
        if (!peer.send(fd, "220 ready\r\n"))
            return;
        while (true) {
            const QByteArray command = peer.readLine(fd).trimmed();
            // An empty result ends the script here, so a step never sees an empty command except
            // for the greeting and can use isEmpty() to recognize it.
            if (command.isEmpty())
                return;
            if (step(peer, fd, command))
                return;
            if (command == "DATA") {
                peer.send(fd, "354 go ahead\r\n");
                // After the data the code falls through to the reply below, so the same "250 ok"
                // that answers commands also accepts the message.
                if (peer.readUntil(fd, "\r\n.\r\n").isEmpty())
                    return;
            }
            if (!peer.send(fd, command == "QUIT" ? "221 bye\r\n" : "250 ok\r\n") || command == "QUIT")
                return;
        }
    };
}

TEST(SmtpClient, ServerClosingOrFloodingAtEachStep)
{
    using vesktest::ThreadPeer;
    struct Case
    {
        const char* name;
        std::function<bool(ThreadPeer&, int, const QByteArray&)> step;
        // A text that ends in " at" is only the beginning of the message; the check at the end of
        // the loop completes it.
        QString error; // empty: the mail is sent
        // Kept apart from the error: once the server has accepted the data the mail counts as
        // sent, whatever happens at QUIT.
        bool sent;     // OnMailSent fired
        int attachmentBytes = 0;
    };
    const Case cases[] = {
        {"accepts the data, closes at QUIT", [](ThreadPeer&, int, const QByteArray& c) { return c == "QUIT"; }, "", true},
        {"refuses QUIT after taking the data",
         [](ThreadPeer& p, int fd, const QByteArray& c) { return c == "QUIT" && p.send(fd, "500 no\r\n"); }, "", true},
        {"closes inside the greeting",
         [](ThreadPeer& p, int fd, const QByteArray& c) { return c.isEmpty() && (p.send(fd, "220-wel"), true); },
         "The server closed the connection at the greeting", false},
        {"closes in the middle of the HELO reply",
         [](ThreadPeer& p, int fd, const QByteArray& c) { return c.startsWith("HELO") && (p.send(fd, "250-hello\r\n"), true); },
         "The server closed the connection at HELO", false},
        {"closes instead of answering RCPT", [](ThreadPeer&, int, const QByteArray& c) { return c.startsWith("RCPT"); },
         "The server closed the connection at RCPT TO", false},
        {"closes in the middle of the data",
         [](ThreadPeer& p, int fd, const QByteArray& c) {
             if (c != "DATA")
                 return false;
             p.send(fd, "354 go ahead\r\n");
             // Reads just into the headers and then returns, so the connection goes away while the
             // message is incomplete.
             p.readUntil(fd, "Subject");
             return true;
         },
         "The server closed the connection at", false},
        {"closes in the middle of a large message",
         [](ThreadPeer& p, int fd, const QByteArray& c) {
             // The same step as in the case before, but with 8 MiB to send, so that the client is
             // likely to be still writing when the peer goes away.
             if (c != "DATA")
                 return false;
             p.send(fd, "354 go ahead\r\n");
             p.readUntil(fd, "Subject");
             return true;
         },
         "The server closed the connection at", false, 8 * 1024 * 1024},
        {"closes instead of answering the end of the data",
         [](ThreadPeer& p, int fd, const QByteArray& c) {
             if (c != "DATA")
                 return false;
             p.send(fd, "354 go ahead\r\n");
             // Takes the whole message, terminator included, but closes without the final reply.
             // The client can't know whether the mail was accepted, so it must report an error.
             p.readUntil(fd, "\r\n.\r\n");
             return true;
         },
         "The server closed the connection at the end of the message data", false},
        {"a reply line without end",
         [](ThreadPeer& p, int fd, const QByteArray& c) { return c.startsWith("HELO") && (p.send(fd, QByteArray(300000, '2')), p.pause(3000), true); },
         "Server returned invalid reply", false},
        {"a reply of endless short lines",
         [](ThreadPeer& p, int fd, const QByteArray& c) {
             if (!c.startsWith("MAIL"))
                 return false;
             // Runs until sending fails, that is until the client has hung up. Every line is valid
             // and says that more follow, so the client needs a limit of its own on the length of
             // a reply.
             while (p.send(fd, "250-more\r\n")) {
             }
             return true;
         },
         "Server returned invalid reply", false},
        {"a HELO reply of one byte a second",
         [](ThreadPeer& p, int fd, const QByteArray& c) {
             if (!c.startsWith("HELO"))
                 return false;
             // A byte arrives every second, so a limit of 2 seconds that restarted with each byte
             // would never be reached. Only a limit on the whole conversation ends this.
             while (p.send(fd, "2") && p.pause(1000)) {
             }
             return true;
         },
         "Operation timed out", false},
        {"a greeting of a 220- line every half second",
         [](ThreadPeer& p, int fd, const QByteArray& c) {
             // The test is the reverse of the other cases: this step acts on the greeting, which
             // is the empty command.
             if (!c.isEmpty())
                 return false;
             // About four lines fit into the 2 seconds, far too few to count as a flood, so here
             // the time-out has to end the wait and not the limit on the reply.
             while (p.send(fd, "220-still greeting\r\n") && p.pause(500)) {
             }
             return true;
         },
         "Operation timed out", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadPeer peer(dialogue(c.step));
        auto message = newMessage();
        if (c.attachmentBytes > 0)
            message->Attachments().GetItem(0)->Data = QByteArray(c.attachmentBytes, 'x');
        TmsSMTP smtp;
        smtp.Server = peer.server();
        smtp.MailMessage = message.get();
        smtp.SetTimeOut(2);
        bool sent = false;
        smtp.OnMailSent = [&] { sent = true; };
        QStringList errors;
        smtp.OnError = [&](QString& text) { errors << text; };
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf([&] { smtp.Send(); });
        // A generous bound for all cases; it mainly shows that the endless peers can't hold the
        // client.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_EQ(sent, c.sent);
        EXPECT_FALSE(smtp.IsConnected());
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, "no error");
        } else if (c.error.endsWith(" at")) {
            // Whether the close is noticed while the data goes out or when its end waits for
            // the reply depends on the network's buffers; the text names the step either way.
            EXPECT_TRUE(error == c.error + " the message data" || error == c.error + " the end of the message data")
                << error.toStdString();
        } else {
            EXPECT_EQ(error, c.error);
            // The handler must have been given the same text as the exception. The check is for
            // containing it, so additional reports don't fail the case.
            EXPECT_TRUE(errors.contains(c.error)) << errors.join(" | ").toStdString();
        }
    }
}
} // namespace
