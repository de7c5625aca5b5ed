// Sending a message with a 20 MB attachment to a local SMTP server, as whole processes on
// the same file: this program, started again as a child, builds the message through the
// MIME writer and sends it with TmsSMTP; swaks --attach does the same work from the same
// file; msmtp sends the message text our writer made (it builds nothing, so it does less).
// The server is a sink of this program on its own thread that reads and drops the data in
// large blocks, far faster than any client here, so the clients are what is measured.
// Runs alternate; ratios are medians of the pairs. The coders alone: mailcoders_bench.
//
//   mail_bench [runs]            the comparison (default 5 runs)
//   mail_bench send PORT FILE    child: the message with FILE attached, sent to 127.0.0.1:PORT
#include "mail/mailerrors.h"
#include "mail/mimemessage.h"
#include "mail/smtpclient.h"
#include "threadpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/socket.h>
#include <vector>

namespace {

void fillMessage(TmsMessage& message, const QString& file)
{
    message.Sender.Address = QStringLiteral("bench@example.org");
    message.Recipients.Add(QStringLiteral("sink@example.org"));
    message.Subject = QStringLiteral("20 MB");
    message.Body << QStringLiteral("The attachment follows.");
    message.Attachments().AddFile(file);
}

int sendChild(int port, const QString& file)
{
    TmsMessage message;
    fillMessage(message, file);
    TmsSMTP smtp;
    smtp.Server = QStringLiteral("127.0.0.1:%1").arg(port);
    smtp.MailMessage = &message;
    smtp.SetTimeOut(120);
    try {
        smtp.Send();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

// An SMTP server that accepts everything and keeps nothing, one connection at a time.
class Sink
{
public:
    Sink() : m_peer([this](vesktest::ThreadPeer& peer, int fd) { serve(peer, fd); }) {}
    int port() const { return m_peer.port(); }
    int messages() const { return m_messages; }

private:
    void serve(vesktest::ThreadPeer& peer, int fd)
    {
        if (!peer.send(fd, "220 sink ready\r\n"))
            return;
        std::vector<char> buffer(1 << 20);
        std::string pending; // received, not yet handled
        bool inData = false;
        while (true) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            pending.append(buffer.data(), size_t(n));
            while (!pending.empty()) {
                if (inData) {
                    const size_t end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos) {
                        // Keep only what may start the terminator.
                        pending.erase(0, pending.size() > 4 ? pending.size() - 4 : 0);
                        break;
                    }
                    pending.erase(0, end + 5);
                    inData = false;
                    ++m_messages;
                    if (!peer.send(fd, "250 accepted\r\n"))
                        return;
                    continue;
                }
                const size_t nl = pending.find("\r\n");
                if (nl == std::string::npos)
                    break;
                const std::string command = pending.substr(0, 4);
                pending.erase(0, nl + 2);
                if (command == "DATA" || command == "data") {
                    inData = true;
                    pending.insert(0, "\r\n"); // the terminator may follow at once
                    if (!peer.send(fd, "354 go ahead\r\n"))
                        return;
                } else if (command == "QUIT" || command == "quit") {
                    peer.send(fd, "221 bye\r\n");
                    return;
                } else if (command == "EHLO" || command == "ehlo") {
                    if (!peer.send(fd, "250-sink\r\n250 8BITMIME\r\n"))
                        return;
                } else if (!peer.send(fd, "250 ok\r\n")) {
                    return;
                }
            }
        }
    }

    std::atomic<int> m_messages{0};
    vesktest::ThreadPeer m_peer; // last: its thread stops before the counter goes
};

// Wall seconds of one whole process.
double run(const QString& program, const QStringList& args, const QString& stdinFile = QString())
{
    QProcess p;
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(program), p.readAllStandardError().constData());
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("send"))
        return sendChild(args[2].toInt(), args[3]);
    const int runs = args.size() > 1 ? qMax(1, args[1].toInt()) : 5;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("attachment.bin"));
    const qint64 size = 20 * 1024 * 1024;
    {
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    // The message text our writer makes, for msmtp.
    const QString eml = dir.filePath(QStringLiteral("message.eml"));
    {
        TmsMessage message;
        fillMessage(message, file);
        QFile f(eml);
        f.open(QIODevice::WriteOnly);
        message.SaveToStream(&f);
    }
    Sink sink;
    const QString port = QString::number(sink.port());
    const QString self = app.applicationFilePath();
    struct Peer
    {
        const char* name;
        QString program;
        QStringList args;
        QString input;
    };
    std::vector<Peer> peers;
    if (!QStandardPaths::findExecutable(QStringLiteral("swaks")).isEmpty())
        peers.push_back({"swaks --attach, the same file", QStringLiteral("swaks"),
                         {QStringLiteral("--silent"), QStringLiteral("2"), QStringLiteral("--server"), QStringLiteral("127.0.0.1:") + port,
                          QStringLiteral("--from"), QStringLiteral("bench@example.org"), QStringLiteral("--to"),
                          QStringLiteral("sink@example.org"), QStringLiteral("--attach"), QStringLiteral("@") + file},
                         QString()});
    if (!QStandardPaths::findExecutable(QStringLiteral("msmtp")).isEmpty())
        peers.push_back({"msmtp, our message text (builds nothing)", QStringLiteral("msmtp"),
                         {QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=") + port, QStringLiteral("--auth=off"),
                          QStringLiteral("--tls=off"), QStringLiteral("--from=bench@example.org"), QStringLiteral("sink@example.org")},
                         eml});

    std::printf("sending a 20 MB attachment to a local sink, whole processes, %d runs alternating, medians (wall s)\n", runs);
    std::vector<double> ours;
    std::vector<std::vector<double>> theirs(peers.size()), ratios(peers.size());
    run(self, {QStringLiteral("send"), port, file}); // warm-up
    for (int i = 0; i < runs; ++i) {
        ours.push_back(run(self, {QStringLiteral("send"), port, file}));
        for (size_t k = 0; k < peers.size(); ++k) {
            theirs[k].push_back(run(peers[k].program, peers[k].args, peers[k].input));
            ratios[k].push_back(ours.back() / theirs[k].back());
        }
    }
    std::printf("  Vesk (builds and sends)                  %.3f s\n", median(ours));
    for (size_t k = 0; k < peers.size(); ++k)
        std::printf("  %-40s %.3f s   Vesk/it %.2f\n", peers[k].name, median(theirs[k]), median(ratios[k]));
    std::printf("messages the sink took: %d\n", sink.messages());
    for (size_t k = 0; k < peers.size(); ++k)
        std::printf("send/%s: %.2f\n", peers[k].program == QLatin1String("swaks") ? "swaks" : "msmtp", median(ratios[k]));
    return 0;
}
