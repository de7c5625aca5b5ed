// Speed of the text readers on long inputs, each against reading the same text plainly:
//  - the RTF reader on memos of 20,000 to 80,000 Cyrillic letters written by SaveRtfText
//    and on 50,000 to 200,000 "\u233?", against loading the same RTF text as plain text;
//  - the page producer on 8,000 to 64,000 unclosed tags "<#a ", against building the
//    same text from its bytes.
// Each reading must grow with the length of its input, and stay within 2x of the plain
// reading. Run by hand: build/bin/parsers_bench
#include "benchsupport.h"
#include "controls/data/rtftext.h"
#include "services/pageproducer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>
#include <functional>

namespace {

// Median of eleven runs, in milliseconds.
double Millis(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return benchsupport::Median(times);
}

void Rtf(const char* what, const QString& rtf, const QString& expected)
{
    QTextDocument doc;
    const double read = Millis([&] { LoadRtfText(&doc, rtf); });
    const bool same = doc.toPlainText() == expected;
    const double plain = Millis([&] { doc.setPlainText(rtf); });
    std::printf("RTF %-28s %8lld chars: read %8.1f ms, plain %8.1f ms, ratio %.2f%s\n", what,
                static_cast<long long>(rtf.size()), read, plain, read / plain, same ? "" : "  TEXT DIFFERS");
}

// The producer against building the same text from its bytes: the string it returns,
// without looking for tags.
void Producer(const char* what, const QString& text, const QString& expected)
{
    TPageProducer producer;
    producer.OnHTMLTag = [](const QString&, const QStringList&, QString& replace) { replace = QStringLiteral("x"); };
    const QByteArray bytes = text.toUtf8();
    QString out;
    const double read = Millis([&] { out = producer.ContentFromString(text); });
    const bool same = out == expected;
    const double plain = Millis([&] { out = QString::fromUtf8(bytes); });
    std::printf("producer %-34s %8lld chars: read %7.3f ms, plain %7.3f ms, ratio %.2f%s\n", what,
                static_cast<long long>(text.size()), read, plain, read / plain, same ? "" : "  TEXT DIFFERS");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int letters : {20000, 40000, 80000}) {
        QString cyrillic;
        for (int i = 0; i < letters; ++i)
            cyrillic += QChar(0x0410 + i % 64);
        QTextDocument doc;
        doc.setPlainText(cyrillic);
        Rtf(QString::asprintf("%d Cyrillic letters", letters).toUtf8().constData(), SaveRtfText(&doc), cyrillic);
    }
    for (int letters : {50000, 100000, 200000}) {
        const QString rtf = QStringLiteral("{\\rtf1\\ansi\\uc1 ") + QStringLiteral("\\u233?").repeated(letters) +
                            QStringLiteral("\\par}");
        Rtf(QString::asprintf("%d \\u233?", letters).toUtf8().constData(), rtf, QString(letters, QChar(0xe9)));
    }
    for (int tags : {8000, 16000, 32000, 64000}) {
        const QString text = QStringLiteral("<#a ").repeated(tags);
        Producer(QString::asprintf("%d unclosed tags", tags).toUtf8().constData(), text, text);
    }
    return 0;
}
