/*
 * Builds a message or article in its transport form and writes it to a stream. The constructor
 * settles the charset, bytes and encoding of the body once; Encode then has the derived class
 * write its headers and picks one body writer by encoding, content type and attachments. That
 * writer adds any Content headers and the empty line before the content, since WriteHeaders leaves
 * the header block open. Output collects in m_out, which Flush empties while large attachments are
 * written and Encode empties at the end.
 */
#include "mail/mimewriter.h"

#include "mail/mimecoders.h"
#include "mail/mimemessage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <cstring>

namespace {

const QString kSpecials = QStringLiteral("()<>[]:;@\\,.\"");

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        // DEL, 127, counts as not ASCII too.
        if (c.unicode() >= 127)
            return false;
    }
    return true;
}

bool isLatin1(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 255)
            return false;
    }
    return true;
}

QString baseName(const TmsAttItem* item)
{
    // Only the last path element is used, so local folder names do not go out with the message.
    return QFileInfo(item->FileName()).fileName();
}

// A quoted parameter value; a name that is not plain ASCII is given as RFC 2047 words,
// which readers of the "name" parameter expect.
QByteArray quotedParam(const QString& value)
{
    QByteArray text = EncodeHeaderWords(value);
    text.replace("\r\n ", " ");
    // Backslashes go first: done after the quotes, this would double the backslash just put before
    // each of them. The folds are taken out above so that the value stays on one line.
    text.replace('\\', "\\\\");
    text.replace('"', "\\\"");
    return '"' + text + '"';
}

// "filename" as a quoted value, with the RFC 2231 form beside it for a name that is not
// plain ASCII.
QByteArray filenameParam(const QString& name)
{
    // A name gets one form or the other: "a.txt" is quoted, while U+00E9 followed by ".txt"
    // becomes filename*=UTF-8''%C3%A9.txt.
    if (isAscii(name))
        return "filename=" + quotedParam(name);
    return "filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
}

bool hasLoneLineBreak(const QByteArray& data)
{
    // Every LF must follow a CR; then a lone CR exists exactly when there are more CRs
    // than LFs. memchr keeps the scan of a large attachment at memory speed.
    const char* p = data.constData();
    const char* end = p + data.size();
    qsizetype lineFeeds = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', size_t(end - q)))); ++q) {
        if (q == p || q[-1] != '\r')
            return true;
        ++lineFeeds;
    }
    qsizetype returns = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\r', size_t(end - q)))); ++q)
        ++returns;
    // Each LF has accounted for one CR by now. "a", CR, CR, LF has two CRs and one LF, so one CR
    // stands alone.
    return returns != lineFeeds;
}

} // namespace

TmsCustomEncoder::TmsCustomEncoder(TmsCustomMessage* message) : m_message(message)
{
    for (const QString& line : message->Body) {
        // One long line is enough to put the whole body in quoted-printable where it would
        // otherwise go out as it is.
        if (line.size() >= 256)
            m_longLines = true;
    }
    // The last line gets its CR LF too, so WriteBodyText can copy the bytes unchanged. A body
    // without lines gives no bytes at all, not a lone CR LF.
    const QString text = message->Body.isEmpty() ? QString() : message->Body.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    switch (message->CharSet) {
    case csISO2022jp:
        // Held byte for byte as ISO-2022-JP text.
        m_bodyBytes = text.toLatin1();
        m_bodyCharset = "iso-2022-jp";
        m_bodyQP = m_longLines;
        break;
    case csISO8859:
        // U+00E9 fits and goes as the byte E9; a single U+20AC anywhere moves the whole body to
        // UTF-8.
        m_bodyCharset = isLatin1(text) ? "iso-8859-1" : "utf-8";
        m_bodyBytes = isLatin1(text) ? text.toLatin1() : text.toUtf8();
        m_bodyQP = true;
        break;
    case csUSASCII:
        if (isAscii(text)) {
            m_bodyCharset = "us-ascii";
            m_bodyBytes = text.toLatin1();
            m_bodyQP = m_longLines;
        } else {
            // 8-bit text is never sent as us-ascii: it goes as UTF-8 in quoted-printable.
            m_bodyCharset = "utf-8";
            m_bodyBytes = text.toUtf8();
            m_bodyQP = true;
        }
        break;
    }
}

void TmsCustomEncoder::WriteLine(const QByteArray& text)
{
    m_out += text;
    m_out += "\r\n";
}

QByteArray TmsCustomEncoder::DisplayName(const QString& name) const
{
    // Character 27 is the escape that opens an ISO-2022-JP sequence: such a name already holds the
    // encoded bytes and needs only the encoded word around it. This is tested first, since those
    // bytes would also pass as ASCII.
    if (m_message->CharSet == csISO2022jp && m_message->Encoding == meMIME && name.startsWith(QChar(27)))
        return EncodeJisHeaderWord(name).toLatin1();
    if (!isAscii(name))
        return EncodeHeaderWords(name);
    // The length test keeps a name of one quote mark from counting as both ends. A name already in
    // quotes is not quoted again.
    const bool quoted = name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'));
    if (quoted)
        return name.toLatin1();
    bool special = false;
    for (QChar c : name)
        special = special || kSpecials.contains(c);
    // The name Smith, J. has to go out in quotes, as a bare comma would start a new address.
    if (!special)
        return name.toLatin1();
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + escaped.toLatin1() + '"';
}

QByteArray TmsCustomEncoder::AddressText(const QString& name, const QString& address) const
{
    return DisplayName(name) + " <" + address.toUtf8() + '>';
}

QByteArray TmsCustomEncoder::HeaderText(const QString& text) const
{
    if (m_message->CharSet == csISO2022jp && m_message->Encoding == meMIME && text.startsWith(QChar(27)))
        return EncodeJisHeaderWord(text).toLatin1();
    return EncodeHeaderWords(text);
}

template <class List> void TmsCustomEncoder::WriteAddressHeader(const QString& name, const List& list)
{
    if (list.Count() == 0)
        return;
    // "To:" is padded to ten characters. Further addresses stand on continuation lines indented by
    // ten blanks, with a comma closing the line before.
    const QByteArray label = (name + QLatin1Char(':')).leftJustified(10, QLatin1Char(' ')).toLatin1();
    for (int i = 0; i < list.Count(); ++i) {
        const TmsMailAddress* address = list.GetItem(i);
        QByteArray line = (i == 0 ? label : QByteArray(10, ' ')) + AddressText(address->Name, address->Address);
        if (i + 1 < list.Count())
            line += ',';
        WriteLine(line);
    }
}

// Takes the listed fields out of the message's own Headers, a lasting change, so that they are not
// repeated beside those WriteHeaders produces, then writes the rest. BCC is removed and not
// written by either WriteHeaders, which keeps those recipients out of the text.
void TmsCustomEncoder::RemoveStandardHeaders()
{
    static const char* const names[] = {"From", "To", "CC", "BCC", "Return-Receipt-To", "X-Priority", "Subject",
                                        "Mime-Version", "Content-Type", "X-Encoding", "Content-Transfer-Encoding"};
    for (const char* name : names)
        RemoveHeader(m_message->Headers, QString::fromLatin1(name));
    for (const QString& line : m_message->Headers)
        WriteLine(line);
}

void TmsCustomEncoder::WriteDateAndId()
{
    auto has = [&](const char* name) {
        for (const QString& line : m_message->Headers) {
            if (line.startsWith(QLatin1String(name), Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    // A Date line already in Headers is written later by RemoveStandardHeaders, so one is made up
    // only if there is none. Message-ID below works the same way.
    if (!has("Date:")) {
        const QDateTime now = QDateTime::currentDateTime();
        // In minutes: -12600 seconds is -210, and 210 / 60 = 3 with 210 % 60 = 30 gives "-0330".
        const int offset = now.offsetFromUtc() / 60;
        const QString zone = QStringLiteral("%1%2%3")
                                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                                 .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
        // The C locale keeps day and month names English whatever the user's settings are.
        WriteLine(QStringLiteral("Date: ") + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone);
    }
    if (!has("Message-ID:")) {
        // The sender's domain comes first, then the host name, then "localhost", so that something
        // stands after the @.
        QString domain = m_message->Sender.Address.section(QLatin1Char('@'), 1).trimmed();
        if (domain.isEmpty())
            domain = QSysInfo::machineHostName();
        if (domain.isEmpty())
            domain = QStringLiteral("localhost");
        WriteLine(QStringLiteral("Message-ID: <") + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('@') + domain
                  + QLatin1Char('>'));
    }
}

void TmsCustomEncoder::Encode(QIODevice* stream)
{
    m_out.clear();
    // The text goes out in pieces of about kFlushSize bytes, through one buffer.
    m_out.reserve(qMin<qsizetype>(m_bodyBytes.size() * 3 + 8192, 2 * kFlushSize));
    m_stream = stream;
    stream->seek(0);
    WriteHeaders();
    const QString type = m_message->ContentType();
    const bool hasAttachments = m_message->Attachments().Count() > 0;
    // The order matters: uuencoding overrides the content type, and the formatted types are
    // checked for an empty body with attachments before WriteFormattedBody, which writes nothing
    // but the body.
    if (m_message->Encoding == meUU)
        WriteUUBody();
    else if (type == QLatin1String("multipart/mixed"))
        WriteMultipart(false);
    else if (type == QLatin1String("text/plain") && hasAttachments)
        WriteSinglePart();
    else if (type == QLatin1String("text/plain"))
        WritePlainBody();
    else if ((type == QLatin1String("text/html") || type == QLatin1String("text/rtf")) && m_message->Body.isEmpty() && hasAttachments)
        WriteSinglePart(); // the formatted body is the "_htmbody.htm" or "_rtfbody.rtf" attachment
    else if (type == QLatin1String("text/html") || type == QLatin1String("text/rtf"))
        WriteFormattedBody();
    else if (type == QLatin1String("multipart/alternative"))
        WriteMultipart(true);
    else if (hasAttachments)
        WriteSinglePart();
    else
        WriteTypedBody(type);
    stream->write(m_out);
    m_out.clear();
    m_stream = nullptr;
}

// Does nothing until kFlushSize bytes have gathered, so it can be called after every slice. What
// remains is written at the end of Encode.
void TmsCustomEncoder::Flush()
{
    if (m_out.size() < kFlushSize)
        return;
    m_stream->write(m_out);
    m_out.resize(0); // the buffer is used again
}

void TmsCustomEncoder::WriteBodyPartHeaders()
{
    WriteLine("Content-Type: text/plain; charset=\"" + m_bodyCharset + '"');
    WriteLine(QByteArray("Content-Transfer-Encoding: ") + (m_bodyQP ? "quoted-printable" : "7bit"));
}

void TmsCustomEncoder::WriteBodyText()
{
    if (m_bodyQP) {
        TQuotedPrintable::AppendLines(m_bodyBytes, m_out);
        return;
    }
    m_out += m_bodyBytes; // lines already end in CR LF
}

void TmsCustomEncoder::WritePlainBody()
{
    WriteBodyPartHeaders();
    WriteLine(QByteArray());
    WriteBodyText();
}

void TmsCustomEncoder::WriteTypedBody(const QString& type)
{
    // A body read from a part of another type (a message whose only part was, say, a PDF
    // in 7bit) goes out under that type; a multipart type without parts goes out as text.
    if (type.isEmpty() || type.startsWith(QLatin1String("multipart/"))) {
        WritePlainBody();
        return;
    }
    QByteArray line = "Content-Type: " + type.toLatin1();
    if (m_bodyCharset != "us-ascii")
        line += "; charset=\"" + m_bodyCharset + '"';
    WriteLine(line);
    WriteLine(QByteArray("Content-Transfer-Encoding: ") + (m_bodyQP ? "quoted-printable" : "7bit"));
    WriteLine(QByteArray());
    WriteBodyText();
}

void TmsCustomEncoder::WriteFormattedBody()
{
    QByteArray line = m_message->ContentType() == QLatin1String("text/html") ? "Content-Type: text/html" : "Content-Type: text/rtf";
    if (m_message->CharSet != csUSASCII || m_bodyCharset != "us-ascii")
        line += "; charset=\"" + m_bodyCharset + '"';
    WriteLine(line);
    WriteLine(QByteArray("Content-Transfer-Encoding: quoted-printable"));
    WriteLine(QByteArray());
    // Calls AppendLines directly because the header above promises quoted-printable even when
    // m_bodyQP is false, a case in which WriteBodyText would copy the bytes unencoded.
    TQuotedPrintable::AppendLines(m_bodyBytes, m_out);
}

// Quoted-printable data is read back line by line with CR LF, so data with a lone CR or LF would
// come back changed and goes as Base64 instead. The answer is kept per item because the boundary
// search, the header and the data all need it and must agree; it holds only while the item's data
// stays the same.
int TmsCustomEncoder::WireKind(const TmsAttItem* item) const
{
    if (item->Kind != atQuotedPrintable)
        return item->Kind;
    auto it = m_wireKinds.constFind(item);
    if (it == m_wireKinds.constEnd())
        it = m_wireKinds.insert(item, hasLoneLineBreak(item->Data) ? atBase64 : atQuotedPrintable);
    return it.value();
}

QByteArray TmsCustomEncoder::KindHeader(const TmsAttItem* item, int kind)
{
    switch (kind) {
    case atBase64:
        return "Content-Transfer-Encoding: Base64";
    case atQuotedPrintable:
        return "Content-Transfer-Encoding: Quoted-Printable";
    default:
        // As-is data counts as 7bit only if no byte has its high bit set; empty data does too.
        for (char c : item->Data) {
            if (static_cast<unsigned char>(c) >= 128)
                return "Content-Transfer-Encoding: 8bit";
        }
        return "Content-Transfer-Encoding: 7bit";
    }
}

void TmsCustomEncoder::WriteAttachmentData(const TmsAttItem* item, int kind)
{
    const QByteArray& data = item->Data;
    switch (kind) {
    case atBase64: {
        // Whole lines of 57 bytes a slice; the last slice ends the data.
        constexpr qsizetype slice = 57 * 1024;
        qsizetype pos = 0;
        // 57 bytes make 76 characters, so a slice of 57 * 1024 = 58368 bytes fills whole lines and
        // needs no padding. The strict comparison leaves the last bytes, even a full slice, to the
        // call that ends the data.
        for (; data.size() - pos > slice; pos += slice) {
            AppendBase64Lines(data.constData() + pos, slice, m_out, false);
            Flush();
        }
        AppendBase64Lines(data.constData() + pos, data.size() - pos, m_out, true);
        break;
    }
    case atQuotedPrintable: {
        // Slices that end just after a line feed: a line break is never split.
        qsizetype pos = 0;
        while (pos < data.size()) {
            qsizetype end = data.size();
            if (end - pos > kFlushSize) {
                // The search starts kFlushSize bytes in, so a slice found this way is longer than
                // that. Without a further LF the rest goes in one piece.
                const qsizetype lf = data.indexOf('\n', pos + kFlushSize);
                if (lf >= 0)
                    end = lf + 1;
            }
            TQuotedPrintable::AppendLines(QByteArray::fromRawData(data.constData() + pos, end - pos), m_out);
            Flush();
            pos = end;
        }
        break;
    }
    default: {
        const QList<QByteArray> lines = item->Data.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            // "a", LF, "b" goes out as two lines, both with CR LF. Data ending in LF leaves an
            // empty last piece, which would otherwise add an empty line. Empty data writes
            // nothing.
            if (i + 1 == lines.size() && line.isEmpty())
                break; // the data ended with its line break
            WriteLine(line);
        }
        break;
    }
    }
}

void TmsCustomEncoder::WriteSinglePart()
{
    const TmsAttItem* item = m_message->Attachments().GetItem(0);
    const QString name = baseName(item);
    // A single attachment under one of these names is the formatted body of the message, so it
    // goes out with neither a file name nor a disposition.
    const bool formatted = m_message->Attachments().Count() == 1
                           && (name.toLower() == QLatin1String("_htmbody.htm") || name.toLower() == QLatin1String("_rtfbody.rtf"));
    if (formatted) {
        QByteArray line = name.toLower() == QLatin1String("_htmbody.htm") ? "Content-Type: text/html" : "Content-Type: text/rtf";
        const bool ascii = std::all_of(item->Data.cbegin(), item->Data.cend(),
                                       [](char c) { return static_cast<unsigned char>(c) < 127; });
        // Bytes that are not valid UTF-8 decode to a replacement character and are labelled
        // iso-8859-1 instead.
        if (!ascii)
            line += QString::fromUtf8(item->Data).contains(QChar::ReplacementCharacter) ? "; charset=\"iso-8859-1\""
                                                                                        : "; charset=\"utf-8\"";
        WriteLine(line);
    } else
        WriteLine("Content-Type: " + item->ContentType.toLatin1() + "; name=" + quotedParam(name));
    const int kind = WireKind(item);
    WriteLine(KindHeader(item, kind));
    if (!formatted)
        WriteLine("Content-Disposition: attachment; " + filenameParam(name));
    WriteLine(QByteArray());
    WriteAttachmentData(item, kind);
}

QByteArray TmsCustomEncoder::NewBoundary() const
{
    // Eight digits, drawn again in the unlikely case that they occur in the content.
    while (true) {
        QByteArray boundary;
        for (int i = 0; i < 8; ++i)
            boundary += char('0' + QRandomGenerator::global()->bounded(10));
        // Boundary lines begin with two hyphens, so the search includes them; the bare digits may
        // occur in the content.
        const QByteArray marker = "--" + boundary;
        bool used = m_bodyBytes.contains(marker);
        for (int i = 0; !used && i < m_message->Attachments().Count(); ++i) {
            // Base64 text has no "-": the marker cannot occur in it.
            const TmsAttItem* item = m_message->Attachments().GetItem(i);
            used = WireKind(item) != atBase64 && item->Data.contains(marker);
        }
        if (!used)
            return boundary;
    }
}

void TmsCustomEncoder::WriteMultipart(bool alternative)
{
    const TmsAttList& attachments = m_message->Attachments();
    const auto nameOf = [&](int i) { return baseName(attachments.GetItem(i)).toLower(); };
    const bool bodyEmpty = m_message->Body.isEmpty();
    // With no body text the first attachment may be the formatted body. It then goes out without a
    // name, and both flags are dropped from the second attachment on.
    bool htmlBody = attachments.Count() > 0 && bodyEmpty && nameOf(0) == QLatin1String("_htmbody.htm");
    bool rtfBody = attachments.Count() > 0 && bodyEmpty && nameOf(0) == QLatin1String("_rtfbody.rtf");

    QByteArray boundary = NewBoundary();
    // Each delimiter starts with its own line break, so part contents keep their last one.
    auto delimiter = [&](const QByteArray& b) {
        WriteLine(QByteArray());
        WriteLine("--" + b);
    };
    auto closing = [&](const QByteArray& b) {
        WriteLine(QByteArray());
        WriteLine("--" + b + "--");
    };
    WriteLine("Content-Type: " + m_message->ContentType().toLatin1() + "; boundary=\"" + boundary + '"');
    WriteLine(QByteArray());
    WriteLine(QByteArray("This is a multipart message in MIME format"));
    delimiter(boundary);

    QByteArray outer;
    bool group = false;
    // A first attachment named "_alt." means that the body and the run of attachments with that
    // prefix are versions of one text. They go into a nested group, unless the message itself is
    // already multipart/alternative.
    if (attachments.Count() > 0 && nameOf(0).startsWith(QLatin1String("_alt.")) && !alternative) {
        outer = boundary;
        boundary = NewBoundary();
        group = true;
        WriteLine("Content-Type:  multipart/alternative; boundary=\"" + boundary + '"');
        WriteLine(QByteArray("Content-Transfer-Encoding: 7bit"));
        delimiter(boundary);
    }
    // The delimiter after the body opens the first attachment, so the loop writes one only from
    // the second on.
    if (!bodyEmpty) {
        WriteBodyPartHeaders();
        WriteLine(QByteArray());
        WriteBodyText();
        delimiter(boundary);
    }
    for (int i = 0; i < attachments.Count(); ++i) {
        const TmsAttItem* item = attachments.GetItem(i);
        if (i > 0) {
            delimiter(boundary);
            htmlBody = rtfBody = false;
        }
        // Parts of an alternative group go without names; when they are read back, AddAttachment
        // gives them new "_alt." names.
        const bool named = !alternative && !group && !htmlBody && !rtfBody;
        QByteArray type = "Content-Type: " + item->ContentType.toLatin1();
        if (named)
            type += "; name=" + quotedParam(baseName(item));
        WriteLine(type);
        const int kind = WireKind(item);
        WriteLine(KindHeader(item, kind));
        if (named)
            WriteLine("Content-Disposition: attachment; " + filenameParam(baseName(item)));
        WriteLine(QByteArray());
        WriteAttachmentData(item, kind);
        // With _alt.0, _alt.1 and a.pdf the group closes after _alt.1, and a.pdf follows an outer
        // delimiter. If the group reaches the last attachment, the outer boundary is closed right
        // after the loop.
        if (group && (i + 1 == attachments.Count() || !nameOf(i + 1).startsWith(QLatin1String("_alt.")))) {
            closing(boundary);
            boundary = outer;
            group = false;
        }
    }
    closing(boundary);
}

void TmsCustomEncoder::WriteUUBody()
{
    // Ends the header block. No Content headers are written, so the body goes out as plain bytes
    // whatever m_bodyQP says.
    WriteLine(QByteArray());
    if (!m_message->Body.isEmpty())
        m_out += m_bodyBytes;
    const TmsAttList& attachments = m_message->Attachments();
    for (int i = 0; i < attachments.Count(); ++i) {
        const TmsAttItem* item = attachments.GetItem(i);
        WriteLine(QByteArray());
        WriteLine("begin 600 " + baseName(item).toUtf8());
        // 45 bytes make a full line of 60 characters after the length character: 100 bytes go out
        // as lines of 45, 45 and 10.
        for (qsizetype pos = 0; pos < item->Data.size(); pos += 45)
            WriteLine(EncodeUULine(item->Data.mid(pos, 45)));
        // Stands for a line of length zero; DecodePlainText stops reading the file here.
        WriteLine(QByteArray("`"));
        WriteLine(QByteArray("end"));
    }
}

TmsMessageEncoder::TmsMessageEncoder(TmsMessage* message) : TmsCustomEncoder(message) {}

void TmsMessageEncoder::WriteHeaders()
{
    auto* message = static_cast<TmsMessage*>(m_message);
    WriteLine("From:     " + AddressText(message->Sender.Name, message->Sender.Address));
    WriteAddressHeader(QStringLiteral("To"), message->Recipients);
    WriteAddressHeader(QStringLiteral("CC"), message->CC);
    if (message->ReturnReceipt)
        WriteLine("Return-Receipt-To: <" + message->Sender.Address.toUtf8() + '>');
    if (message->Priority == ptLow)
        WriteLine(QByteArray("X-Priority: 5"));
    else if (message->Priority == ptHigh)
        WriteLine(QByteArray("X-Priority: 1"));
    WriteDateAndId();
    RemoveStandardHeaders();
    if (!message->Subject.isEmpty())
        WriteLine("Subject: " + HeaderText(message->Subject));
    // Decode takes the MIME path only if it finds this header; a uuencoded message goes without it
    // and is read as plain text.
    if (message->Encoding == meMIME)
        WriteLine(QByteArray("Mime-Version: 1.0"));
}

TmsArticleEncoder::TmsArticleEncoder(TmsArticle* article) : TmsCustomEncoder(article) {}

void TmsArticleEncoder::WriteHeaders()
{
    auto* article = static_cast<TmsArticle*>(m_message);
    WriteLine("From:     " + AddressText(article->Sender.Name, article->Sender.Address));
    WriteLine(QStringLiteral("Newsgroups: ") + article->NewsGroups);
    WriteDateAndId();
    RemoveStandardHeaders();
    // Written even when the subject is empty, unlike in a mail message.
    WriteLine("Subject:  " + HeaderText(article->Subject));
    if (article->Encoding == meMIME)
        WriteLine(QByteArray("Mime-Version: 1.0"));
}
