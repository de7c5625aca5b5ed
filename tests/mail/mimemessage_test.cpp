// The message model, the MIME writer and the MIME reader; every message the writer makes
// is also parsed by Python's email package.
#include "mail/mailerrors.h"
#include "mail/mimecoders.h"
#include "mail/mimemessage.h"
#include "peers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QByteArray write(TmsCustomMessage& message)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.SaveToStream(&buffer);
    return buffer.data();
}

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

TmsAttItem* attach(TmsCustomMessage& message, const QString& name, const QByteArray& data)
{
    auto* item = new TmsAttItem;
    item->SetFileName(name);
    item->Data = data;
    message.Attachments().Add(item);
    return item;
}

// Header lines up to the empty line, without the two that change every time.
QList<QByteArray> stableHeaders(const QByteArray& text)
{
    QList<QByteArray> lines = text.left(text.indexOf("\r\n\r\n")).split('\n');
    QList<QByteArray> result;
    for (QByteArray& line : lines) {
        line = line.trimmed();
        if (!line.startsWith("Date: ") && !line.startsWith("Message-ID: "))
            result.append(line);
    }
    return result;
}

TEST(MessageModel, AddressesAndHeaderValues)
{
    struct Case { QString text; QString name; QString address; };
    const Case cases[] = {
        {"Ann Smith <ann@example.org>", "Ann Smith", "ann@example.org"},
        {"ann@example.org (Ann Smith)", "Ann Smith", "ann@example.org"},
        {"<ann@example.org>", "", "ann@example.org"},
        {"\"Smith, Ann\" <ann@example.org>", "Smith, Ann", "ann@example.org"},
        {"ann@example.org", "", "ann@example.org"},
    };
    for (const Case& c : cases) {
        TmsMailAddress address;
        ParseMailAddress(c.text, address);
        EXPECT_EQ(address.Name, c.name) << c.text.toStdString();
        EXPECT_EQ(address.Address, c.address) << c.text.toStdString();
    }
    TmsMailAddress bad;
    EXPECT_THROW(ParseMailAddress("ann> <x", bad), Exception);

    const TmsHeaders headers{"Subject: =?UTF-8?B?R3LDvMOfZQ==?= and", "\tmore", "To: \"Smith, Ann\" <a@x>, b@y,",
                             "  c@z", "Content-Type: text/plain; name=\"=?UTF-8?B?eA==?=\"", "X-Other: 1"};
    EXPECT_EQ(GetHeaderValue(headers, "subject"), QString::fromUtf8("Grüße and more"));
    EXPECT_EQ(GetHeaderValue(headers, "Content-Type:"), "text/plain; name=\"=?UTF-8?B?eA==?=\"");
    EXPECT_EQ(GetHeaderValue(headers, "Missing"), "");
    QStringList addresses;
    GetHeaderAddresses(headers, "To", addresses);
    EXPECT_EQ(addresses, (QStringList{"\"Smith, Ann\" <a@x>", "b@y", "c@z"}));
    TmsHeaders removed = headers;
    RemoveHeader(removed, "SUBJECT");
    EXPECT_EQ(removed.first(), "To: \"Smith, Ann\" <a@x>, b@y,");
    EXPECT_EQ(GetHeaderParam("name", "attachment; filename=\"a b.txt\""), "");
    EXPECT_EQ(GetHeaderParam("filename", "attachment; filename=\"a b.txt\""), "a b.txt");
    EXPECT_EQ(GetHeaderParam("boundary", "multipart/mixed; boundary=1234;x=y"), "1234");
    EXPECT_EQ(GetHeaderParam("filename", "attachment; filename*=UTF-8''K%C3%A4se.txt"), QString::fromUtf8("Käse.txt"));
    EXPECT_EQ(GetMimeType(" text/html; charset=x"), "text/html");
}

TEST(MessageModel, ContentTypeKindsAndValidation)
{
    TmsAttItem item;
    item.SetFileName("/some/where/data.zzqq");
    EXPECT_EQ(item.ContentType, "application/octet-stream");
    EXPECT_EQ(item.Kind, atBase64);
    item.SetFileName("notes.txt");
    EXPECT_EQ(item.ContentType, "text/plain");
    EXPECT_EQ(item.Kind, atQuotedPrintable);

    TmsMessage message;
    EXPECT_EQ(message.ContentType(), "text/plain");
    message.Body << "hello";
    attach(message, "picture.png", "png");
    EXPECT_EQ(message.ContentType(), "multipart/mixed");
    message.Body.clear();
    EXPECT_EQ(message.ContentType(), "image/png");
    attach(message, "more.png", "png");
    EXPECT_EQ(message.ContentType(), "multipart/mixed");
    message.Attachments().Clear();
    attach(message, "_htmbody.htm", "<p>x</p>");
    EXPECT_EQ(message.ContentType(), "text/html");
    attach(message, "_alt.2", "y");
    message.Attachments().GetItem(0)->SetFileName("_alt.1");
    EXPECT_EQ(message.ContentType(), "multipart/alternative");

    TmsMessage empty;
    try {
        empty.Validate();
        FAIL();
    } catch (const EMessageError& e) {
        EXPECT_EQ(e.Message(), "The address of sender is required");
    }
    empty.Sender.Address = "me@example.org";
    empty.BCC.Add("");
    try {
        empty.Validate();
        FAIL();
    } catch (const EMessageError& e) {
        EXPECT_EQ(e.Message(), "At least one Recipient, CC or BCC must be entered");
    }
    empty.BCC.Add("hidden@example.org");
    EXPECT_NO_THROW(empty.Validate());
}

TEST(MimeWriter, PlainMessageLayout)
{
    TmsMessage message;
    message.Sender = TmsMailAddress("me@example.org", "Me");
    message.Recipients.Add("ann@example.org", "Ann");
    message.Recipients.Add("bob@example.org", "Bob Jr.");
    message.BCC.Add("secret@example.org", "Secret");
    message.Subject = "Status";
    message.Body << "line one" << "." << ".dot start";
    const QByteArray text = write(message);
    EXPECT_EQ(stableHeaders(text), (QList<QByteArray>{
                                       "From:     Me <me@example.org>",
                                       "To:       Ann <ann@example.org>,",
                                       "\"Bob Jr.\" <bob@example.org>",
                                       "Subject: Status",
                                       "Mime-Version: 1.0",
                                       "Content-Type: text/plain; charset=\"us-ascii\"",
                                       "Content-Transfer-Encoding: 7bit"}));
    EXPECT_TRUE(text.contains("\r\n          \"Bob Jr.\" <bob@example.org>\r\n"));
    EXPECT_TRUE(text.contains("\r\nDate: "));
    EXPECT_TRUE(text.contains("\r\nMessage-ID: <"));
    EXPECT_FALSE(text.contains("secret"));
    // Dots are the SMTP client's business: the text and the message keep them as they are.
    EXPECT_TRUE(text.endsWith("\r\n\r\nline one\r\n.\r\n.dot start\r\n"));
    EXPECT_EQ(message.Body, (QStringList{"line one", ".", ".dot start"}));
}

TEST(MimeWriter, AttachmentsBase64AndParts)
{
    TmsMessage message;
    message.Sender.Address = "me@example.org";
    message.Recipients.Add("ann@example.org");
    attach(message, "fiftyseven.bin", QByteArray(57, 'q'));
    QByteArray text = write(message);
    const QByteArray body = text.mid(text.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(body, QByteArray(57, 'q').toBase64() + "\r\n\r\n");

    message.Body << "see attached";
    attach(message, "/home/user/private/two.txt", "two\r\n");
    attach(message, "three.bin", "3");
    text = write(message);
    const QByteArray boundary = text.mid(text.indexOf("boundary=\"") + 10, 8);
    EXPECT_EQ(text.count("\r\n--" + boundary + "\r\n"), 4); // after the preamble, the body and two parts
    EXPECT_TRUE(text.endsWith("\r\n--" + boundary + "--\r\n"));
    EXPECT_EQ(text.count("Content-Disposition: attachment; filename="), 3);
    EXPECT_TRUE(text.contains("name=\"two.txt\""));
    EXPECT_FALSE(text.contains("/home/user"));
}

// A text attachment goes as quoted-printable only when every line break in it is CR LF:
// a lone CR or LF would not come back as it was, so such a text goes as base64.
TEST(MimeWriter, TextWithLoneLineBreaksGoesAsBase64)
{
    const struct
    {
        QByteArray data;
        const char* kind;
    } cases[] = {
        {"", "Quoted-Printable"},          {"a\r\nb", "Quoted-Printable"}, {"\r\n\r\n", "Quoted-Printable"},
        {"a\nb", "Base64"},               {"\nb", "Base64"},             {"a\rb", "Base64"},
        {"a\r", "Base64"},                {"a\r\r\nb", "Base64"},        {"a\r\n\n", "Base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        TmsMessage message;
        message.Sender.Address = "me@example.org";
        message.Recipients.Add("ann@example.org");
        message.Body << "see attached";
        attach(message, "notes.txt", c.data);
        EXPECT_TRUE(write(message).contains(QByteArray("Content-Transfer-Encoding: ") + c.kind));
    }
}

// A mixed bag of messages, each checked by Python's email package.
struct Sample
{
    QString file;
    std::unique_ptr<TmsMessage> message;
};

std::vector<Sample> samples()
{
    std::vector<Sample> list;
    auto add = [&](const QString& name) -> TmsMessage& {
        list.push_back({name, std::make_unique<TmsMessage>()});
        TmsMessage& m = *list.back().message;
        m.Sender = TmsMailAddress("sender@example.org", "Smith, John");
        m.Recipients.Add("ann@example.org", "O'Neil, Ann (Support)");
        m.CC.Add("bob@example.org", QString::fromUtf8("Börje Ökvist"));
        m.Subject = QString::fromUtf8("Request 17: ändern – please");
        return m;
    };
    add("plain-ascii").Body << "Hello" << "." << ".. two dots" << "";
    add("long-lines").Body << QString("word ").repeated(80) << QString(400, QLatin1Char('x'));
    add("eight-bit").Body << QString::fromUtf8("Grüße aus Köln, 5 €") << "second = line ";
    TmsMessage& latin = add("latin1");
    latin.CharSet = csISO8859;
    latin.Body << QString::fromUtf8("Café crème") << QString::fromUtf8("emoji 😀 needs utf-8");
    TmsMessage& mixed = add("attachments");
    mixed.Body << "See the files." << ".";
    attach(mixed, "/tmp/some/dir/random.bin", randomBytes(300000));
    attach(mixed, "crlf.txt", "first line\r\n.\r\n.second\r\nlast line = 1 \r\n");
    attach(mixed, "lf.txt", "unix\nlines\n.\nend");
    attach(mixed, QString::fromUtf8("Bericht Müller.pdf"), randomBytes(1000));
    attach(mixed, "no-break.txt", "x");
    attach(mixed, "empty.bin", QByteArray());
    TmsMessage& single = add("single-attachment");
    attach(single, "only.txt", "just text\r\nwith = sign\r\n");
    TmsMessage& html = add("html-body");
    attach(html, "_htmbody.htm", "<html><body><p>caf\xC3\xA9</p></body></html>\r\n");
    TmsMessage& alt = add("alternative");
    alt.Body << "outer body";
    attach(alt, "_alt.1", "plain version\r\n");
    alt.Attachments().GetItem(0)->ContentType = "text/plain";
    attach(alt, "_alt.2", "<p>html version</p>\r\n");
    alt.Attachments().GetItem(1)->ContentType = "text/html";
    attach(alt, "after.bin", randomBytes(500));
    TmsMessage& prio = add("priority");
    prio.Priority = ptHigh;
    prio.ReturnReceipt = true;
    prio.Headers << "X-Mailer: Vesk" << "Subject: dropped";
    prio.Body << "urgent";
    return list;
}

TEST(MimeWriter, PythonParsesEveryMessageWithoutDefects)
{
    std::vector<Sample> list = samples();
    const QString dir = vesktest::newTempDir("written");
    QStringList files;
    for (Sample& s : list) {
        const QString path = dir + QLatin1Char('/') + s.file + ".eml";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(write(*s.message));
        files << path;
    }
    const QList<QJsonObject> results = mailtest::checkMessages(files);
    ASSERT_EQ(results.size(), int(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        const QJsonObject r = results[int(i)];
        TmsMessage& m = *list[i].message;
        SCOPED_TRACE(list[i].file.toStdString());
        EXPECT_TRUE(r["defects"].toArray().isEmpty()) << QJsonDocument(r["defects"].toArray()).toJson().toStdString();
        EXPECT_LE(r["longest_line"].toInt(), 998);
        EXPECT_TRUE(r["crlf_only"].toBool());
        const QJsonObject h = r["headers"].toObject();
        EXPECT_FALSE(h["Date"].isNull());
        EXPECT_FALSE(h["Message-ID"].isNull());
        EXPECT_EQ(h["Subject"].toString(), m.Subject);
        const QJsonObject a = r["addresses"].toObject();
        EXPECT_EQ(a["From"].toArray()[0].toArray()[0].toString(), "Smith, John");
        EXPECT_EQ(a["To"].toArray()[0].toArray()[0].toString(), "O'Neil, Ann (Support)");
        EXPECT_EQ(a["Cc"].toArray()[0].toArray()[0].toString(), QString::fromUtf8("Börje Ökvist"));

        const QJsonArray parts = r["parts"].toArray();
        int next = 0;
        if (!m.Body.isEmpty()) {
            const QJsonObject body = parts[next++].toObject();
            QString text = body["text"].toString();
            text.replace("\r\n", "\n");
            EXPECT_EQ(text, m.Body.join("\n") + "\n");
            const bool ascii = m.Body.join("").toLatin1() == m.Body.join("").toUtf8();
            if (!ascii)
                EXPECT_NE(body["charset"].toString(), "us-ascii");
            if (body["cte"].toString().toLower() == "quoted-printable" || !ascii)
                EXPECT_LE(r["longest_line"].toInt(), 998);
        }
        for (int k = 0; k < m.Attachments().Count(); ++k) {
            const TmsAttItem* item = m.Attachments().GetItem(k);
            const QJsonObject part = parts[next++].toObject();
            EXPECT_EQ(part["sha256"].toString(), mailtest::sha256(item->Data)) << item->FileName().toStdString();
            if (!item->FileName().startsWith("_"))
                EXPECT_EQ(part["filename"].toString(), QFileInfo(item->FileName()).fileName());
        }
    }
    // Quoted-printable output keeps to 76 characters a line.
    for (const QString& file : files) {
        const QByteArray raw = mailtest::readFile(file);
        if (!raw.contains("quoted-printable") && !raw.contains("Quoted-Printable"))
            continue;
        for (const QByteArray& line : raw.split('\n')) {
            if (!line.startsWith("Content-") && !line.startsWith("To:") && !line.startsWith("CC:")
                && !line.startsWith("From:") && !line.startsWith("Subject:") && !line.startsWith(" "))
                EXPECT_LE(line.size(), 77) << file.toStdString() << ": " << line.constData();
        }
    }
}

TEST(MimeReader, ReadsBackWhatTheWriterWrote)
{
    std::vector<Sample> list = samples();
    for (Sample& s : list) {
        SCOPED_TRACE(s.file.toStdString());
        TmsMessage& m = *s.message;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        m.SaveToStream(&buffer);
        buffer.seek(0);
        TmsMessage back;
        back.LoadFromStream(&buffer);
        EXPECT_EQ(back.Sender.Address, m.Sender.Address);
        EXPECT_EQ(back.Sender.Name, m.Sender.Name);
        ASSERT_EQ(back.Recipients.Count(), 1);
        EXPECT_EQ(back.Recipients.GetItem(0)->Name, m.Recipients.GetItem(0)->Name);
        EXPECT_EQ(back.CC.GetItem(0)->Name, m.CC.GetItem(0)->Name);
        EXPECT_EQ(back.Subject, m.Subject);
        EXPECT_EQ(back.Priority, m.Priority);
        if (!m.Body.isEmpty())
            EXPECT_EQ(back.Body, m.Body);
        const int skip = m.ContentType() == "text/html" ? 1 : 0; // the HTML body is read as the body
        ASSERT_EQ(back.Attachments().Count() + skip, m.Attachments().Count());
        for (int k = skip; k < m.Attachments().Count(); ++k) {
            const TmsAttItem* a = m.Attachments().GetItem(k);
            const TmsAttItem* b = back.Attachments().GetItem(k - skip);
            EXPECT_EQ(b->Data, a->Data) << a->FileName().toStdString();
            if (!a->FileName().startsWith("_alt.")) // parts of a group are numbered by the reader
                EXPECT_EQ(b->FileName(), QFileInfo(a->FileName()).fileName());
        }
    }
}

TEST(MimeReader, BrokenAndOlderMessages)
{
    auto read = [](const QByteArray& text) {
        auto message = std::make_unique<TmsMessage>();
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        message->LoadFromStream(&buffer);
        return message;
    };
    // The closing boundary is missing: the input is kept whole.
    const QByteArray broken = "From: a@b\r\nTo: c@d\r\nMime-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\nno boundary here\r\n";
    auto m = read(broken);
    EXPECT_EQ(m->Body, (QStringList{"The following error has been occured while processing the message:",
                                    "Cannot find boundary", "The original message will be stored as an attachment"}));
    ASSERT_EQ(m->Attachments().Count(), 1);
    EXPECT_EQ(m->Attachments().GetItem(0)->FileName(), "original.eml");
    EXPECT_EQ(m->Attachments().GetItem(0)->ContentType, "message/rfc822");
    EXPECT_EQ(m->Attachments().GetItem(0)->Data, broken);

    // A quoted-printable text part, a part without a name, a long header line.
    const QString longSubject = QString(400, QLatin1Char('s'));
    m = read("From: a@b\r\nTo: c@d\r\nSubject: " + longSubject.toLatin1() + "\r\nMime-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=XX\r\n\r\n--XX\r\n"
             "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
             "caf=E9\r\n--XX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             "AAEC\r\n--XX--\r\n");
    EXPECT_EQ(m->Subject, longSubject);
    EXPECT_EQ(m->CharSet, csISO8859);
    EXPECT_EQ(m->Body, QStringList{QString::fromUtf8("café")});
    ASSERT_EQ(m->Attachments().Count(), 1);
    EXPECT_EQ(m->Attachments().GetItem(0)->FileName(), "att.0");
    EXPECT_EQ(m->Attachments().GetItem(0)->Data, QByteArray("\0\1\2", 3));

    // No MIME: text with an inline uuencoded file.
    m = read("From: a@b\r\nTo: c@d\r\n\r\nHere it is\r\n\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n");
    EXPECT_EQ(m->Encoding, meUU);
    EXPECT_EQ(m->Body, (QStringList{"Here it is", ""}));
    ASSERT_EQ(m->Attachments().Count(), 1);
    EXPECT_EQ(m->Attachments().GetItem(0)->FileName(), "cat.txt");
    EXPECT_EQ(m->Attachments().GetItem(0)->Data, "Cat");

    // Our own uuencoded message reads back.
    TmsMessage uu;
    uu.Sender.Address = "a@b";
    uu.Recipients.Add("c@d");
    uu.Encoding = meUU;
    uu.Body << "text";
    const QByteArray data = randomBytes(1000);
    attach(uu, "data.bin", data);
    m = read(write(uu));
    EXPECT_EQ(m->Encoding, meUU);
    ASSERT_EQ(m->Attachments().Count(), 1);
    EXPECT_EQ(m->Attachments().GetItem(0)->Data, data);
}


std::unique_ptr<TmsMessage> readText(const QByteArray& text)
{
    auto message = std::make_unique<TmsMessage>();
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    message->LoadFromStream(&buffer);
    return message;
}

bool keptAsOriginal(const TmsMessage& m)
{
    return m.Attachments().Count() > 0 && m.Attachments().GetItem(m.Attachments().Count() - 1)->FileName() == "original.eml";
}

TEST(MimeReader, ForeignMessagesReadAndWriteAgain)
{
    const QByteArray head = "From: a@b\r\nTo: c@d\r\nMime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";
    struct Case { const char* name; QByteArray part; QByteArray data; };
    const Case cases[] = {
        {"pdf in base64 with a name", "Content-Type: application/pdf; name=\"x.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                                      "Content-Disposition: attachment; filename=\"x.pdf\"\r\n\r\nJVBERi0x\r\n", "%PDF-1"},
        {"pdf in 7bit with a name", "Content-Type: application/pdf; name=\"x.pdf\"\r\nContent-Disposition: attachment\r\n\r\n"
                                    "%PDF-1\r\n", "%PDF-1"},
        {"pdf without name or encoding", "Content-Type: application/pdf\r\n\r\n%PDF-1\r\n", "%PDF-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = readText(head + "--XX\r\n" + c.part + "--XX--\r\n");
        ASSERT_FALSE(keptAsOriginal(*m));
        QByteArray again;
        EXPECT_NO_THROW(again = write(*m));
        auto back = readText(again);
        ASSERT_FALSE(keptAsOriginal(*back));
        // The pdf comes back as it was read, as the body or as the attachment; as-is data is
        // written in lines, so a single part may end with its line break.
        QByteArray data = back->Attachments().Count() == 1 ? back->Attachments().GetItem(0)->Data
                                                            : back->Body.join("\r\n").toLatin1();
        if (data.endsWith("\r\n"))
            data.chop(2);
        EXPECT_EQ(data, c.data);
        EXPECT_TRUE(again.contains("application/pdf")) << again.constData();
    }
}

TEST(MimeReader, OneBadHeaderWordStaysAsItStands)
{
    const QByteArray text = "From: a@b\r\nTo: c@d\r\nSubject: =?UTF-8?B?w6k*?= and =?UTF-8?B?w6k=?=\r\n\r\nbody\r\n";
    auto m = readText(text);
    EXPECT_FALSE(keptAsOriginal(*m));
    EXPECT_EQ(m->Subject, QString::fromUtf8("=?UTF-8?B?w6k*?= and é"));
    EXPECT_EQ(m->Body, QStringList{"body"});
    EXPECT_EQ(DecodeHeaderWords("=?UTF-8?B?w6k*?="), "=?UTF-8?B?w6k*?=");
}

TEST(MimeReader, DisplayNamesWithAngleBracketsRoundTrip)
{
    const QString names[] = {"px<b", "a>b", "<x>", "x <y@z>", "q\"uote<", QString::fromUtf8("pä<b>"), "plain"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TmsMessage m;
        m.Sender = TmsMailAddress("me@example.org", name);
        m.Recipients.Add("ann@example.org", name);
        m.Recipients.Add("bob@example.org", "Bob");
        m.Body << "hi";
        auto back = readText(write(m));
        ASSERT_FALSE(keptAsOriginal(*back));
        EXPECT_EQ(back->Sender.Name, name);
        EXPECT_EQ(back->Sender.Address, "me@example.org");
        ASSERT_EQ(back->Recipients.Count(), 2);
        EXPECT_EQ(back->Recipients.GetItem(0)->Name, name);
        EXPECT_EQ(back->Recipients.GetItem(0)->Address, "ann@example.org");
        EXPECT_EQ(back->Recipients.GetItem(1)->Address, "bob@example.org");
    }
    struct Case { QString text; QString name; QString address; };
    const Case cases[] = {
        {"\"px<b\" <p@x>", "px<b", "p@x"},
        {"\"a>b\" <p@x>", "a>b", "p@x"},
        {"\"a\\\"<b\" <p@x>", "a\"<b", "p@x"},
    };
    for (const Case& c : cases) {
        TmsMailAddress address;
        ParseMailAddress(c.text, address);
        EXPECT_EQ(address.Name, c.name) << c.text.toStdString();
        EXPECT_EQ(address.Address, c.address) << c.text.toStdString();
    }
}

TEST(MimeReader, AttachmentsWithoutABodyStayAttachments)
{
    TmsMessage m;
    m.Sender.Address = "me@example.org";
    m.Recipients.Add("ann@example.org");
    attach(m, "a.txt", "text of a\r\n");
    attach(m, "b.bin", randomBytes(100));
    auto back = readText(write(m));
    EXPECT_TRUE(back->Body.isEmpty()) << back->Body.join("|").toStdString();
    ASSERT_EQ(back->Attachments().Count(), 2);
    EXPECT_EQ(back->Attachments().GetItem(0)->FileName(), "a.txt");
    EXPECT_EQ(back->Attachments().GetItem(0)->Data, "text of a\r\n");
    EXPECT_EQ(back->Attachments().GetItem(1)->FileName(), "b.bin");
    EXPECT_EQ(back->Attachments().GetItem(1)->Data, m.Attachments().GetItem(1)->Data);
}


TEST(MimeReader, MessageFilesReadInPlace)
{
    // A message read from a file: what the message keeps outlives the file.
    TmsMessage m;
    m.Sender.Address = "me@example.org";
    m.Recipients.Add("ann@example.org");
    m.Body << "see the file";
    attach(m, "data.bin", randomBytes(200000));
    attach(m, "notes.txt", "text\r\n.\r\nmore = 1 \r\n");
    const QByteArray broken = "From: a@b\r\nMime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\nnone\r\n";
    const QString dir = vesktest::newTempDir("files");
    struct Case { const char* name; QByteArray text; qint64 skip; };
    const Case cases[] = {{"whole file", write(m), 0}, {"after a prefix", "PREFIX" + write(m), 6}, {"unreadable", broken, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name + ".eml";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        TmsMessage back;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            f.seek(c.skip);
            back.LoadFromStream(&f);
            EXPECT_TRUE(f.atEnd());
        }
        QFile::remove(path);
        if (c.text == broken) {
            ASSERT_EQ(back.Attachments().Count(), 1);
            EXPECT_EQ(back.Attachments().GetItem(0)->Data, broken);
            continue;
        }
        EXPECT_EQ(back.Body, m.Body);
        ASSERT_EQ(back.Attachments().Count(), 2);
        EXPECT_EQ(back.Attachments().GetItem(0)->Data, m.Attachments().GetItem(0)->Data);
        EXPECT_EQ(back.Attachments().GetItem(1)->Data, m.Attachments().GetItem(1)->Data);
    }
}
} // namespace
