// The mail coders at work, as whole processes against coreutils base64 on the same 20 MB
// files: this program, started again as a child, builds a message with the file attached
// through the MIME writer (base64 for a binary file, quoted-printable for a text file) and
// writes it out, or reads such a message back through the MIME reader and writes out the
// attachment; the peer runs `base64 FILE` and `base64 -d FILE`, its output also to a file.
// Runs alternate (ours, peer, ours, peer, ...); the ratios are medians of the pairs.
//
//   mailcoders_bench [runs]               the comparison (default 7 runs)
//   mailcoders_bench encode FILE OUT      child: a message with FILE attached, written to OUT
//   mailcoders_bench decode MESSAGE OUT   child: the attachment of MESSAGE written to OUT
#include "mail/mimemessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int encodeChild(const QString& file, const QString& out)
{
    TmsMessage message;
    message.Sender.Address = QStringLiteral("bench@example.org");
    message.Recipients.Add(QStringLiteral("sink@example.org"));
    message.Subject = QStringLiteral("20 MB");
    message.Body << QStringLiteral("The attachment follows.");
    message.Attachments().AddFile(file);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    message.SaveToStream(&f);
    return 0;
}

int decodeChild(const QString& file, const QString& out)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    TmsMessage message;
    message.LoadFromStream(&in);
    if (message.Attachments().Count() != 1)
        return 2;
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    f.write(message.Attachments().GetItem(0)->Data);
    return 0;
}

// Wall seconds of one whole process, its standard output to a file.
double run(const QString& program, const QStringList& args, const QString& stdoutFile = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "failed: %s %s\n", qPrintable(program), qPrintable(args.join(' ')));
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

// A text of words and some 8-bit letters in lines of about 70 characters, as mail text is.
QByteArray textFile(qint64 size)
{
    static const char* const words[] = {"request", "status", "the", "of", "owner", "priority", "Gr\xC3\xBC\xC3\x9F" "e",
                                        "project", "=", "closed", "a", "caf\xC3\xA9", "note", "time", "and", "42"};
    QByteArray text;
    text.reserve(size + 100);
    QByteArray line;
    auto* rng = QRandomGenerator::global();
    while (text.size() < size) {
        line += words[rng->bounded(16)];
        if (line.size() > 60 + rng->bounded(15)) {
            text += line + "\r\n";
            line.clear();
        } else {
            line += ' ';
        }
    }
    text.truncate(size - 2);
    text += "\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // The children need no application object: they read, code and write files, as the
    // peer does.
    if (argc == 4 && (std::strcmp(argv[1], "encode") == 0 || std::strcmp(argv[1], "decode") == 0)) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        const QString out = QString::fromLocal8Bit(argv[3]);
        return argv[1][0] == 'e' ? encodeChild(file, out) : decodeChild(file, out);
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? qMax(1, args[1].toInt()) : 7;

    QTemporaryDir dir;
    const qint64 size = 20 * 1024 * 1024;
    const QString self = app.applicationFilePath();
    struct Kind
    {
        const char* name;
        QString file;
        double encode = 0;
        double decode = 0;
    };
    std::vector<Kind> kinds = {{"base64", dir.filePath(QStringLiteral("data.bin"))},
                               {"quoted-printable", dir.filePath(QStringLiteral("data.txt"))}};
    {
        QByteArray random(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(random.data()), size / 4);
        writeFile(kinds[0].file, random);
        writeFile(kinds[1].file, textFile(size));
    }
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString emptyOut = dir.filePath(QStringLiteral("empty.out"));
    writeFile(empty, QByteArray());
    std::printf("whole processes on the same %lld MB file, %d runs alternating, medians (wall s)\n", size >> 20, runs);
    for (Kind& k : kinds) {
        const QString message = k.file + QStringLiteral(".eml");
        const QString back = k.file + QStringLiteral(".back");
        const QString b64 = k.file + QStringLiteral(".b64");
        const QString b64back = k.file + QStringLiteral(".b64back");
        // One round untimed: the files exist and the round trip is checked.
        run(self, {QStringLiteral("encode"), k.file, message});
        run(self, {QStringLiteral("decode"), message, back});
        run(QStringLiteral("base64"), {k.file}, b64);
        const QByteArray original = readAll(k.file);
        if (readAll(back) != original || !readAll(message).contains(k.name == QByteArray("base64") ? "Base64" : "Quoted-Printable")) {
            std::fprintf(stderr, "%s: the attachment did not come back as it was\n", k.name);
            return 1;
        }
        std::vector<double> ours[2], peer[2], ratio[2], oursStart, peerStart;
        for (int i = 0; i < runs; ++i) {
            ours[0].push_back(run(self, {QStringLiteral("encode"), k.file, message}));
            peer[0].push_back(run(QStringLiteral("base64"), {k.file}, b64));
            ours[1].push_back(run(self, {QStringLiteral("decode"), message, back}));
            peer[1].push_back(run(QStringLiteral("base64"), {QStringLiteral("-d"), b64}, b64back));
            // Start-up alone: the same programs on an empty file.
            oursStart.push_back(run(self, {QStringLiteral("encode"), empty, emptyOut}));
            peerStart.push_back(run(QStringLiteral("base64"), {empty}, emptyOut));
            for (int s = 0; s < 2; ++s)
                ratio[s].push_back(peer[s].back() / ours[s].back());
        }
        k.encode = median(ratio[0]);
        k.decode = median(ratio[1]);
        const double startOurs = median(oursStart);
        const double startPeer = median(peerStart);
        std::printf("%-17s encode: ours %.3f s, base64 %.3f s; decode: ours %.3f s, base64 -d %.3f s\n", k.name,
                    median(ours[0]), median(peer[0]), median(ours[1]), median(peer[1]));
        std::printf("%-17s start-up on an empty file: ours %.3f s, base64 %.3f s; without it: encode %.2f, decode %.2f\n", k.name,
                    startOurs, startPeer, (median(peer[0]) - startPeer) / (median(ours[0]) - startOurs),
                    (median(peer[1]) - startPeer) / (median(ours[1]) - startOurs));
        std::printf("%s encode speed/coreutils: %.2f\n", k.name, k.encode);
        std::printf("%s decode speed/coreutils: %.2f\n", k.name, k.decode);
    }
    // The slower of the two coders is the figure.
    std::printf("encode speed/coreutils: %.2f\n", std::min(kinds[0].encode, kinds[1].encode));
    std::printf("decode speed/coreutils: %.2f\n", std::min(kinds[0].decode, kinds[1].decode));
    return 0;
}
