// Mail throughput: a message with a 20 MB attachment built and read back, against
// coreutils base64 on the same file; and its sending to a local SMTP server, against
// msmtp and swaks on the same server. Run by hand: build/bin/mail_bench [source folder].
#include "mail/mimemessage.h"
#include "mail/smtpclient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double secondsOf(const std::function<void()>& f)
{
    QElapsedTimer clock;
    clock.start();
    f();
    return double(clock.nsecsElapsed()) / 1e9;
}

double best(int runs, const std::function<void()>& f)
{
    double result = 1e9;
    for (int i = 0; i < runs; ++i)
        result = std::min(result, secondsOf(f));
    return result;
}

bool shell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(600000);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(command), p.readAllStandardError().constData());
    return p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VESK_SOURCE_DIR");
    if (source.isEmpty())
        source = QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    const QString sinkScript = source + QStringLiteral("/tests/mail/peers/smtp_sink.py");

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
    const double mb = double(size) / (1024.0 * 1024.0);

    // coreutils base64 on the same file, best of three.
    const double b64enc = best(3, [&] { shell(QStringLiteral("base64 '%1' > '%1.b64'").arg(file)); });
    const double b64dec = best(3, [&] { shell(QStringLiteral("base64 -d '%1.b64' > '%1.back'").arg(file)); });

    TmsMessage message;
    message.Sender.Address = QStringLiteral("bench@example.org");
    message.Recipients.Add(QStringLiteral("sink@example.org"));
    message.Subject = QStringLiteral("20 MB");
    message.Body << QStringLiteral("The attachment follows.");
    message.Attachments().AddFile(file);
    QByteArray text;
    const double build = best(3, [&] {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        message.SaveToStream(&buffer);
        text = buffer.data();
    });
    bool same = false;
    const double read = best(3, [&] {
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        TmsMessage back;
        back.LoadFromStream(&buffer);
        same = back.Attachments().Count() == 1 && back.Attachments().GetItem(0)->Data == message.Attachments().GetItem(0)->Data;
    });
    std::printf("base64 of %.0f MB           coreutils      Vesk message   ratio (>= 0.5 wanted)\n", mb);
    std::printf("  encode / build          %7.1f MB/s   %7.1f MB/s   %.2f\n", mb / b64enc, mb / build, b64enc / build);
    std::printf("  decode / read back      %7.1f MB/s   %7.1f MB/s   %.2f   (data equal: %s)\n", mb / b64dec, mb / read,
                b64dec / read, same ? "yes" : "NO");

    // Sending to a local SMTP server that discards what it gets.
    QProcess sink;
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    sink.start(python, {sinkScript, dir.path(), QStringLiteral("--discard"), QStringLiteral("--lifetime"), QStringLiteral("600")});
    sink.waitForReadyRead(10000);
    const int port = sink.readAllStandardOutput().trimmed().toInt();
    if (port <= 0) {
        std::fprintf(stderr, "the SMTP sink did not start: %s\n", sink.readAllStandardError().constData());
        return 1;
    }
    const QString eml = dir.filePath(QStringLiteral("message.eml"));
    {
        QFile f(eml);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    const double ours = best(3, [&] {
        TmsSMTP smtp;
        smtp.Server = QStringLiteral("127.0.0.1:%1").arg(port);
        smtp.MailMessage = &message;
        smtp.SetTimeOut(120);
        smtp.Send();
    });
    std::printf("sending to a local SMTP server (aiosmtpd)\n  Vesk TmsSMTP (builds the message too)  %.3f s\n", ours);
    if (!QStandardPaths::findExecutable(QStringLiteral("msmtp")).isEmpty()) {
        const double msmtp = best(3, [&] {
            shell(QStringLiteral("msmtp --host=127.0.0.1 --port=%1 --auth=off --tls=off --from=bench@example.org "
                                 "sink@example.org < '%2'").arg(port).arg(eml));
        });
        std::printf("  msmtp, the same message text            %.3f s   ratio %.2f (<= 2 wanted)\n", msmtp, ours / msmtp);
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("swaks")).isEmpty()) {
        const double swaks = best(3, [&] {
            shell(QStringLiteral("swaks --silent 2 --server 127.0.0.1:%1 --from bench@example.org --to sink@example.org "
                                 "--attach @'%2' > /dev/null").arg(port).arg(file));
        });
        std::printf("  swaks --attach, the same file            %.3f s   ratio %.2f (<= 2 wanted)\n", swaks, ours / swaks);
    }
    sink.kill();
    sink.waitForFinished(5000);
    return 0;
}
