// Coders of mail text: base64, quoted-printable, header words and uuencode.
#include "mail/mailerrors.h"
#include "mail/mimecoders.h"
#include "testenv.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

TEST(MimeCoders, Base64LinesAndShortForm)
{
    QByteArray out;
    AppendBase64Lines(QByteArray(57, 'x'), out);
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 3); // one full line, the empty line that ends it, and nothing
    EXPECT_EQ(lines[0].size(), 77); // 76 characters and CR
    EXPECT_EQ(lines[1], "\r");

    QByteArray data(100000, Qt::Uninitialized);
    for (char& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    QByteArray encoded;
    AppendBase64Lines(data, encoded);
    EXPECT_EQ(DecodeBase64Short(encoded), data);
    EXPECT_EQ(encoded, [&] {
        QByteArray qt;
        for (qsizetype i = 0; i < data.size(); i += 57)
            qt += data.mid(i, 57).toBase64() + "\r\n";
        return qt;
    }());

    EXPECT_EQ(EncodeBase64Short("user:secret"), "dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(DecodeBase64Short("dXNlcjpzZWNyZXQ="), "user:secret");
    EXPECT_THROW(DecodeBase64Short("dXNl*jpz"), EMessageParserError);
}

// A base64 text of many lines decodes line by line: what is left of a line (bits short of
// a byte, anything after "=") never joins the next one.
TEST(MimeCoders, Base64TextDecodesLineByLine)
{
    struct Case { const char* name; QByteArray text; QByteArray data; };
    const Case cases[] = {
        {"CR LF lines", "QUJD\r\nREVG\r\n", "ABCDEF"},
        {"LF lines, no final break", "QUJD\nREVG", "ABCDEF"},
        {"short line", "QUI\r\nREVG\r\n", "ABDEF"},
        {"padding, then more on the line", "QQ==junk*\r\nQkM=\r\n", "ABC"},
        {"blanks, tab and a lone CR inside a line", "QU JD\tRE\rVG\r\n", "ABCDEF"},
        {"empty lines", "\r\n\r\nQUJD\r\n\r\n", "ABC"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out(c.text.size() * 3 / 4 + 3, Qt::Uninitialized);
        out.resize(DecodeBase64Lines(c.text.constData(), c.text.size(), out.data()) - out.constData());
        EXPECT_EQ(out, c.data);
    }
    QByteArray out(64, Qt::Uninitialized);
    EXPECT_THROW(DecodeBase64Lines("QUJD\r\nQU*D\r\n", 14, out.data()), EMessageParserError);

    // Every length around the 57 bytes of a line comes back whole.
    QByteArray data;
    for (int size = 0; size <= 3 * 57 + 1; ++size) {
        QByteArray encoded;
        AppendBase64Lines(data, encoded);
        QByteArray back(encoded.size() * 3 / 4 + 3, Qt::Uninitialized);
        back.resize(DecodeBase64Lines(encoded.constData(), encoded.size(), back.data()) - back.constData());
        ASSERT_EQ(back, data) << size;
        data += char(size * 37 + 11);
    }
}

TEST(MimeCoders, QuotedPrintableLinesStayWithin76)
{
    struct Case { const char* name; QByteArray data; };
    QByteArray eightBit;
    for (int i = 0; i < 300; ++i)
        eightBit += char(0xC3) + QByteArray(1, char(0xA4 + i % 8));
    const Case cases[] = {
        {"long line of words", QByteArray("word ").repeated(60) + "\r\nnext\r\n"},
        {"long line without blanks", QByteArray(300, 'a') + "\r\n"},
        {"8-bit text", eightBit + "\r\n"},
        {"equals and tabs", QByteArray("a=b\tc ").repeated(40) + "\r\n"},
        {"blank before the line break", QByteArray("ends with blank \r\nand tab\t\r\n")},
        {"no final line break", QByteArray("first\r\nlast without")},
        {"empty lines", QByteArray("\r\n\r\nx\r\n\r\n")},
        {"closing blank at the width limit", QByteArray("=====") + QByteArray(59, 'a') + " \r\nnext\r\n"},
        {"closing tab at the width limit", QByteArray("=====") + QByteArray(59, 'a') + "\t\r\n"},
        {"closing blank after a full piece", QByteArray(65, 'a') + " \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> lines = TQuotedPrintable::Encode(c.data);
        for (const QByteArray& line : lines) {
            EXPECT_LE(line.size(), 76) << line.constData();
            EXPECT_FALSE(line.endsWith(' ') || line.endsWith('\t')) << line.constData();
            for (char ch : line)
                EXPECT_TRUE(ch >= 32 && ch < 127) << line.constData();
        }
        EXPECT_EQ(TQuotedPrintable::Decode(lines), c.data);
    }
    // Plain text is cut before a blank, at most 65 source characters a piece.
    const QList<QByteArray> words = TQuotedPrintable::Encode(QByteArray("word ").repeated(60) + "\r\n");
    EXPECT_EQ(words[0], QByteArray("word ").repeated(13).chopped(1) + "=");
    EXPECT_TRUE(words[1].startsWith(" word"));
    // A blank ending a line is escaped; where that would pass 76 characters it goes alone
    // to the next line.
    const QList<QByteArray> closing = TQuotedPrintable::Encode(QByteArray("=====") + QByteArray(59, 'a') + " \r\n");
    EXPECT_EQ(closing, (QList<QByteArray>{QByteArray("=3D").repeated(5) + QByteArray(59, 'a') + "=", "=20"}));
    EXPECT_EQ(TQuotedPrintable::Encode("a b \r\n"), QList<QByteArray>{"a b=20"});
}

TEST(MimeCoders, QuotedPrintableDecodesForeignText)
{
    EXPECT_EQ(TQuotedPrintable::Decode({"caf=C3=A9 =3D =ZZ ok", "soft=", "joined"}), "caf\xC3\xA9 = =ZZ ok\r\nsoftjoined\r\n");
    EXPECT_EQ(TQuotedPrintable::Decode({"end\x1A"}), "end\x1A");
}

TEST(MimeCoders, HeaderWords)
{
    struct Case { QString in; QString out; };
    const QString longPlain = QString(300, QLatin1Char('x'));
    const Case cases[] = {
        {"=?UTF-8?B?R3LDvMOfZQ==?=", QString::fromUtf8("Grüße")},
        {"=?iso-8859-1?Q?caf=E9_au_lait?=", QString::fromUtf8("café au lait")},
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},                       // blank between words dropped
        {"=?UTF-8?Q?Re:?= today", "Re: today"},                      // blank after a word kept
        {"Price =?UTF-8?Q?=E2=82=AC?=5", QString::fromUtf8("Price €5")},
        {"a =? b", "a =? b"},                                        // unmatched "=?" stays
        {"x =?utf-8?B?YWJj", "x =?utf-8?B?YWJj"},
        {"=?UTF-8?X?abc?= y", "=?UTF-8?X?abc?= y"},
        {longPlain + " =?UTF-8?B?w6k=?=", longPlain + QString::fromUtf8(" é")}, // no 255 cap
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHeaderWords(c.in), c.out) << c.in.toStdString();

    const QString subject = QString::fromUtf8("Überweisung für die Bestellung 4711 – bitte prüfen, danke schön");
    const QByteArray encoded = EncodeHeaderWords(subject);
    for (const QByteArray& word : encoded.split('\n'))
        EXPECT_LE(word.trimmed().size(), 75);
    EXPECT_EQ(DecodeHeaderWords(QString::fromLatin1(encoded).replace(QLatin1String("\r\n"), QString())), subject);
    EXPECT_EQ(EncodeHeaderWords("plain"), "plain");
    EXPECT_EQ(EncodeJisHeaderWord(QString(QChar(27)) + "$B"), "=?ISO-2022-JP?B?GyRC?=");
    EXPECT_EQ(EncodeJisHeaderWord("plain"), "plain");
}

TEST(MimeCoders, UULines)
{
    QByteArray data;
    for (int i = 0; i < 45; ++i)
        data += char(i * 5);
    const QByteArray line = EncodeUULine(data);
    EXPECT_EQ(line.size(), 61);
    EXPECT_EQ(line[0], 'M');
    EXPECT_EQ(DecodeUULine(line), data);
    EXPECT_EQ(DecodeUULine(EncodeUULine("Cat")), "Cat");
    EXPECT_EQ(EncodeUULine("Cat"), "#0V%T");
    EXPECT_THROW(DecodeUULine("#0v%t"), EMessageParserError);
}

} // namespace
