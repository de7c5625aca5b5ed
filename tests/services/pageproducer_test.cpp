// The page producer on tags that never close, quotes that never close, and tags after
// them that do; and on texts of many unclosed tags, which it reads in one pass.
#include "services/pageproducer.h"

#include "services/printdetail.h"
#include "hangwatch.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

TPageProducer Producer()
{
    TPageProducer producer;
    producer.OnHTMLTag = [](const QString& tag, const QStringList& params, QString& replace) {
        replace = QLatin1Char('[') + tag + (params.isEmpty() ? QString() : QLatin1Char(':') + params.join(QLatin1Char(','))) +
                  QLatin1Char(']');
    };
    return producer;
}

// The producer's reading of a text written the plain way: from every "<#" and name, the
// parameters are read up to the ">" or the end of the text.
QString Reference(const QString& text)
{
    auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'; };
    QString out;
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("<#"), from);
        if (at < 0)
            break;
        qsizetype pos = at + 2;
        while (pos < n && nameChar(text.at(pos)))
            ++pos;
        QStringList params;
        qsizetype close = -1;
        if (pos > at + 2) {
            qsizetype p = pos;
            for (;;) {
                while (p < n && space(text.at(p)))
                    ++p;
                if (p >= n)
                    break;
                if (text.at(p) == u'>') {
                    close = p;
                    break;
                }
                QString param;
                bool open = false;
                while (p < n && !space(text.at(p)) && text.at(p) != u'>') {
                    const QChar c = text.at(p);
                    if (c == u'"' || c == u'\'') {
                        const qsizetype q = text.indexOf(c, p + 1);
                        if (q < 0) {
                            open = true;
                            break;
                        }
                        param += text.mid(p + 1, q - p - 1);
                        p = q + 1;
                        continue;
                    }
                    param += c;
                    ++p;
                }
                if (open)
                    break;
                params << param;
            }
        }
        if (close < 0) {
            out += text.mid(from, at + 2 - from);
            from = at + 2;
            continue;
        }
        out += text.mid(from, at - from) + QLatin1Char('[') + text.mid(at + 2, pos - at - 2) +
               (params.isEmpty() ? QString() : QLatin1Char(':') + params.join(QLatin1Char(','))) + QLatin1Char(']');
        from = close + 1;
    }
    return out + text.mid(from);
}

} // namespace

TEST(PageProducerTags, UnclosedTagsStayAndLaterTagsStillCount)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"<#a <#a <#a ", "<#a <#a <#a "},
        {"<#a x='y <#b>", "<#a x='y [b]"},
        {"<#a it's <#b>'", "<#a it's [b]'"},
        {"<#a \"x>\" <#b>", "[a:x>,<#b]"},
        {"<#a \"x> <#b y=\"z\">", "<#a \"x> [b:y=z]"},
        {"<#a 'q\"' k=\"v'\">end", "[a:q\",k=v']end"},
        {"<# <#> <#b", "<# <#> <#b"},
        {"<#a", "<#a"},
        {"<#a>", "[a]"},
        {"x<#a\r\ny>z<#b", "x[a:y]z<#b"},
        // Characters one of whose bytes is that of ">" close nothing.
        {"<#a \u043e\u3e3e \u3e00", "<#a \u043e\u3e3e \u3e00"},
        {"<#a \u043e\u3e3e>", "[a:\u043e\u3e3e]"},
    };
    const TPageProducer producer = Producer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(producer.ContentFromString(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// Many tags without an end, with quotes opened and never closed among them: read in one
// pass (the watchdog ends the program when a text does not finish in time).
TEST(PageProducerTags, ManyUnclosedTagsAreReadInOnePass)
{
    vesktest::HangWatch watch(std::chrono::seconds(60));
    const TPageProducer producer = Producer();
    for (const QString& piece : {QStringLiteral("<#a "), QStringLiteral("<#a '"), QStringLiteral("<#a \"x\" ")}) {
        const QString text = piece.repeated(100000);
        QString out;
        watch.Run(piece.toStdString() + " 100,000 times", [&] { out = producer.ContentFromString(text); });
        EXPECT_EQ(out, text);
    }
    const QString closedAtEnd = QStringLiteral("<#a ").repeated(100000) + QStringLiteral(">");
    QString out;
    watch.Run("100,000 tags closed by one \">\"", [&] { out = producer.ContentFromString(closedAtEnd); });
    EXPECT_EQ(out, QStringLiteral("[a:") + QStringList(99999, QStringLiteral("<#a")).join(QLatin1Char(',')) +
                       QLatin1Char(']'));
}

// The installed templates, random texts of tag pieces, and both damaged: the producer
// reads each as the plain reading does, under a watchdog.
TEST(PageProducerTags, RandomAndDamagedTextsReadAsThePlainReading)
{
    static const char* const pieces[] = {"<#", "<#a", "<#CUSTOMFIELDS", ">", "\"", "'", " ", "\r\n", "x", "=",
                                         "ColCount=2", "<", "#", "\u00e9"};
    QStringList seeds;
    QDirIterator files(InstalledTemplateDir(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly))
            seeds << QString::fromUtf8(f.readAll());
    }
    ASSERT_GE(seeds.size(), 4);
    vesktest::HangWatch watch(std::chrono::seconds(30));
    const TPageProducer producer = Producer();
    std::mt19937 rng(47);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 15000; ++round) {
        QString text;
        if (round % 3 == 0) {
            for (int i = pick(40); i > 0; --i)
                text += QString::fromUtf8(pieces[pick(int(std::size(pieces)))]);
        } else {
            text = seeds.at(pick(int(seeds.size())));
            for (int m = 1 + pick(6); m > 0; --m) {
                const qsizetype at = pick(int(text.size()) + 1);
                if (pick(2))
                    text.insert(at, QString::fromUtf8(pieces[pick(int(std::size(pieces)))]));
                else
                    text.remove(at, pick(20));
            }
        }
        QString out;
        watch.Run("producer text: " + vesktest::HangWatch::Printable(text.toStdString()),
                  [&] { out = producer.ContentFromString(text); });
        ASSERT_EQ(out, Reference(text)) << text.toStdString();
    }
}
