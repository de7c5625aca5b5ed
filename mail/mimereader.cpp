/*
 * Turns the raw bytes of a mail or news message into headers, a body and attachments. Decode reads
 * the header block, lets the message take its values, then goes down the MIME or the plain text
 * path; a parse error thrown on the way ends up back in Decode, which then keeps the input as an
 * attachment. The paths share one read cursor in m_lines, so each step relies on the one before to
 * leave it at the right line. Multipart content is passed on as byte ranges of that data and
 * decoded late, in AddAttachment.
 */
#include "mail/mimereader.h"

#include "mail/largebuffer.h"
#include "mail/mailerrors.h"
#include "mail/mimecoders.h"
#include "mail/mimemessage.h"

#include <QIODevice>
#include <QRegularExpression>
#include <cstring>

namespace {

// Header text: UTF-8 where the bytes are UTF-8, else byte for byte.
QString headerText(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // A replacement character that the bytes did not spell out themselves means they are not valid
    // UTF-8. Latin-1 then maps each byte to one character: a lone byte E9 becomes U+00E9.
    if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD"))
        return QString::fromLatin1(bytes);
    return text;
}

// Only UTF-8 is decoded. Text in another charset, or with none given, keeps one character per
// byte, so ISO-2022-JP escape sequences survive in the body and toLatin1 in the encoder gives the
// same bytes back.
QString charsetText(const QByteArray& bytes, const QString& charset)
{
    const QString cs = charset.toLower();
    if (cs == QLatin1String("utf-8") || cs == QLatin1String("utf8"))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

// The octal digits and the space or line end after them keep prose apart: "begin 644 a.txt"
// matches, "begin with this" and "begin 6444 a" do not.
bool isUUBegin(const QByteArray& line)
{
    static const QRegularExpression begin(QStringLiteral("^begin [0-7]{3}( |$)"));
    return begin.match(QString::fromLatin1(line)).hasMatch();
}

[[noreturn]] void parserError(const char* text)
{
    throw EMessageParserError(QString::fromLatin1(text));
}

// Tells, for the rest of a line after the boundary, whether the line is a boundary line and
// whether it is the closing one.
struct BoundaryTest
{
    bool& closing;
    bool operator()(QByteArrayView rest) const
    {
        // Blanks after the boundary are allowed, other text is not. With the boundary "--abc" the
        // line "--abcd" leaves "d" and is refused, so one boundary may be the start of another. A
        // refused line leaves closing as it was.
        rest = rest.trimmed();
        if (rest.isEmpty()) {
            closing = false;
            return true;
        }
        if (rest == "--") {
            closing = true;
            return true;
        }
        return false;
    }
};

// The lines of data[begin, end): each up to its LF, without the LF and one CR before it.
template <class F> void forEachLine(const char* data, qsizetype begin, qsizetype end, F f)
{
    qsizetype pos = begin;
    while (pos < end) {
        const void* nl = std::memchr(data + pos, '\n', size_t(end - pos));
        qsizetype stop = nl ? static_cast<const char*>(nl) - data : end;
        const qsizetype next = nl ? stop + 1 : end;
        // The test against pos keeps an empty line from looking at the byte before its own start,
        // which may lie before the data.
        if (stop > pos && data[stop - 1] == '\r')
            --stop;
        f(data + pos, stop - pos);
        pos = next;
    }
}

QList<QByteArray> linesOf(const char* data, qsizetype begin, qsizetype end)
{
    QList<QByteArray> lines;
    forEachLine(data, begin, end, [&](const char* line, qsizetype size) { lines.append(QByteArray(line, size)); });
    return lines;
}

} // namespace

TmsCustomDecoder::TmsCustomDecoder(QIODevice* stream, TmsCustomMessage* message) : m_message(message)
{
    m_lines.LoadFrom(stream);
}

void TmsCustomDecoder::ReadMainHeaders()
{
    m_message->ReadHeaders(m_headers);
}

// The empty line that ends the block is consumed too, so the cursor is left on the first line of
// content.
TmsHeaders TmsCustomDecoder::ReadHeaderBlock()
{
    TmsHeaders headers;
    while (true) {
        const QByteArray line = m_lines.ReadLine();
        if (m_lines.Eof() || line.isEmpty())
            break;
        headers.append(headerText(line));
    }
    return headers;
}

void TmsCustomDecoder::Decode()
{
    m_message->Clear();
    m_lines.Rewind();
    try {
        m_headers = ReadHeaderBlock();
        if (m_headers.isEmpty())
            parserError("Unable to retrieve headers");
        ReadMainHeaders();
        // A substring test, so "1.0 (x)" with a comment after the version still counts as MIME.
        if (GetHeaderValue(m_headers, QStringLiteral("MIME-VERSION")).contains(QLatin1String("1.0")))
            DecodeMime();
        else
            DecodePlainText();
    } catch (const EMessageParserError& error) {
        // Replaces whatever body was read before the error. Attachments added by then stay in the
        // list, ahead of original.eml. Exceptions of other types are not caught here and reach the
        // caller.
        m_message->Body = QStringList{QStringLiteral("The following error has been occured while processing the message:"),
                                      error.Message(), QStringLiteral("The original message will be stored as an attachment")};
        auto* item = new TmsAttItem;
        item->SetFileName(QStringLiteral("original.eml"));
        item->ContentType = QStringLiteral("message/rfc822");
        item->Kind = atAsIs;
        item->Data = QByteArray(m_lines.Data().constData(), m_lines.Data().size()); // the data may be a mapped file
        m_message->Attachments().Add(item);
    }
}

void TmsCustomDecoder::DecodeMime()
{
    if (GetHeaderValue(m_headers, QStringLiteral("X-Mailer")) == QLatin1String("V Mailsystem R #0001"))
        RemoveHeader(m_headers, QStringLiteral("Content-Type"));
    const QString contentType = GetHeaderValue(m_headers, QStringLiteral("Content-type"));
    const QString lower = contentType.toLower();
    // Must come before the general multipart test, which would match as well. The flag only
    // affects the names AddAttachment makes up.
    if (lower.contains(QLatin1String("multipart/alternative"))) {
        m_alternative = true;
        DecodeMultipart(contentType);
    } else if (lower.contains(QLatin1String("multipart"))) {
        DecodeMultipart(contentType);
    } else if (lower.isEmpty()) {
        // A MIME message without a content type is plain text.
        DecodeTextBody(contentType);
    } else if (!lower.contains(QLatin1String("text/"))) {
        DecodeSinglePart(contentType);
    } else {
        // A text body with a file name is kept as an attachment, but "cc:Mail" does not count as a
        // file name.
        const QString name = GetHeaderParam(QStringLiteral("name"), contentType);
        if (!name.isEmpty() && name != QLatin1String("cc:Mail"))
            DecodeSinglePart(contentType);
        else
            DecodeTextBody(contentType);
    }
}

bool TmsCustomDecoder::SkipToBoundary(bool& closing)
{
    return m_lines.FindLine(m_boundary, BoundaryTest{closing}) >= 0;
}

TmsCustomDecoder::TRange TmsCustomDecoder::ReadPart(bool& closing, bool& atEnd)
{
    closing = false;
    const qsizetype begin = m_lines.Pos();
    // The range stops where the boundary line starts, so it still holds the line break before it,
    // which the callers take off. Without a boundary it runs to the end of the data;
    // DecodeMultipart treats that as an error for the body but accepts it for an attachment.
    const qsizetype at = m_lines.FindLine(m_boundary, BoundaryTest{closing});
    atEnd = at < 0;
    return {begin, atEnd ? m_lines.Data().size() : at};
}

void TmsCustomDecoder::SetBodyFromBytes(const QByteArray& bytes, const QString& charset)
{
    QString text = charsetText(bytes, charset);
    // Without this the split would yield an extra empty line: "a", CR LF, "b", CR LF becomes two
    // lines, not three. Empty bytes still give a body of one empty line.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    m_message->Body = text.split(QStringLiteral("\r\n"));
}

// Between the steps, part holds the headers of the part whose content starts at the cursor, and
// closing tells whether the boundary line read last ended its group.
void TmsCustomDecoder::DecodeMultipart(const QString& contentType)
{
    m_boundary = "--" + GetHeaderParam(QStringLiteral("Boundary"), contentType).toUtf8();
    bool closing = false;
    if (!SkipToBoundary(closing))
        parserError("Cannot find boundary");
    m_nested = false;
    TmsHeaders part = ReadHeaderBlock();
    QString partType = GetHeaderValue(part, QStringLiteral("Content-Type"));
    if (GetHeaderParam(QStringLiteral("charset"), partType).toLower() == QLatin1String("iso-2022-jp"))
        m_message->CharSet = csISO2022jp;
    // Only the first part can open a nested group. The outer boundary is put aside because lines
    // are matched against m_boundary alone until the inner group closes.
    if (partType.toLower().contains(QLatin1String("multipart/alternative"))) {
        m_outerBoundary = m_boundary;
        m_boundary = "--" + GetHeaderParam(QStringLiteral("boundary"), partType).toUtf8();
        m_nested = true;
        if (!SkipToBoundary(closing))
            parserError("Cannot find boundary");
        part = ReadHeaderBlock();
        partType = GetHeaderValue(part, QStringLiteral("Content-Type"));
    }
    const QString encoding = GetHeaderValue(part, QStringLiteral("Content-Transfer-Encoding")).toLower();
    const QString charset = GetHeaderParam(QStringLiteral("charset"), partType);
    bool atEnd = false;
    // A part the message marks as an attachment is one, whatever its encoding.
    const bool attachment = GetMimeType(GetHeaderValue(part, QStringLiteral("Content-Disposition"))).toLower()
                            == QLatin1String("attachment");
    // Base64 in the first part is taken as a file, except for ISO-2022-JP text. A part refused
    // here has had only its headers read, so the loop below picks up its content as an attachment.
    if (!attachment && (encoding != QLatin1String("base64") || charset.toLower() == QLatin1String("iso-2022-jp"))) {
        const TRange range = ReadPart(closing, atEnd);
        QList<QByteArray> lines = linesOf(m_lines.Data().constData(), range.begin, range.end);
        if (atEnd)
            parserError("Cannot find boundary");
        // The line break before a boundary line belongs to the boundary.
        if (encoding == QLatin1String("quoted-printable")) {
            m_message->CharSet = csISO8859;
            QByteArray bytes = TQuotedPrintable::Decode(lines);
            // This takes the boundary's line break; SetBodyFromBytes then takes the one that ends
            // the last text line.
            if (bytes.endsWith("\r\n"))
                bytes.chop(2);
            SetBodyFromBytes(bytes, charset);
        } else if (encoding == QLatin1String("base64")) {
            QByteArray bytes;
            for (const QByteArray& line : lines)
                AppendDecodedBase64(line, bytes);
            SetBodyFromBytes(bytes, charset);
        } else {
            // "a", CR LF, CR LF before the boundary gives "a" and an empty line, which goes. With
            // a single CR LF there is just "a" and nothing to remove.
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            m_message->Body.clear();
            for (const QByteArray& line : lines)
                m_message->Body.append(charsetText(line, charset));
        }
        // One empty line marks a text part that was empty. With no lines at all WriteMultipart
        // would leave the part out and could take the first attachment for the body.
        if (m_message->Body.isEmpty())
            m_message->Body.append(QString());
        // The body was the only part, so the message takes that part's type, such as text/html, in
        // place of the multipart one.
        if (closing && !m_nested) {
            m_message->SetContentType(GetMimeType(partType));
            return;
        }
        // The inner group held nothing but the body. Reading goes on after the next outer boundary
        // line, which may itself be the closing one.
        if (closing) {
            m_boundary = m_outerBoundary;
            m_nested = false;
            if (!SkipToBoundary(closing))
                parserError("Cannot find closing boundary");
            if (closing)
                return;
        }
        part = ReadHeaderBlock();
    }
    // Every further part is an attachment.
    while (true) {
        const TRange range = ReadPart(closing, atEnd);
        try {
            AddAttachment(part, range, true);
        } catch (const EMessageParserError&) {
            throw;
        } catch (const Exception&) {
            // Becomes a parse error so that Decode falls back to original.eml instead of letting
            // the failure out.
            throw EMessageParserError(QStringLiteral("Error decoding the attachment"));
        }
        if (atEnd)
            return;
        if (closing && m_nested) {
            m_boundary = m_outerBoundary;
            m_nested = false;
            if (!SkipToBoundary(closing))
                parserError("Cannot find closing boundary");
        }
        if (closing)
            return;
        part = ReadHeaderBlock();
    }
}

void TmsCustomDecoder::AddAttachment(const TmsHeaders& part, TRange range, bool boundaryFollows)
{
    const QString partType = GetHeaderValue(part, QStringLiteral("Content-Type"));
    QString type = GetMimeType(partType);
    if (type.isEmpty())
        type = QStringLiteral("text/plain");
    const QString encoding = GetHeaderValue(part, QStringLiteral("Content-Transfer-Encoding")).toLower();
    // Owned here until the list takes it, so an exception while decoding does not leak it.
    auto item = std::make_unique<TmsAttItem>();
    QString name = DecodeHeaderWords(GetHeaderParam(QStringLiteral("name"), partType));
    if (name.isEmpty())
        name = GetHeaderParam(QStringLiteral("filename"), GetHeaderValue(part, QStringLiteral("Content-Disposition")));
    // The number is the count of attachments so far: the second one, unnamed in a nested group,
    // becomes "_alt.1". WriteMultipart knows the members of an alternative group by the "_alt."
    // prefix.
    if (name.isEmpty()) {
        const int number = m_message->Attachments().Count();
        name = (m_alternative || m_nested ? QStringLiteral("_alt.") : QStringLiteral("att."))
               + QString::number(number);
    }
    item->SetFileName(name);
    // The part says what it holds; the file name's registered type is only a fallback.
    item->ContentType = type;
    const bool uu = encoding.startsWith(QLatin1String("x-uue"));
    if (encoding == QLatin1String("base64") || uu)
        item->Kind = atBase64;
    else if (encoding == QLatin1String("quoted-printable"))
        item->Kind = atQuotedPrintable;
    else
        item->Kind = atAsIs;

    const char* text = m_lines.Data().constData();
    QByteArray data;
    if (encoding == QLatin1String("base64")) {
        const qsizetype size = range.end - range.begin;
        // Four characters hold three bytes, and line ends only add slack: a line of 76 characters
        // with CR LF reserves 78 * 3 / 4 + 3 = 61 bytes for 57. The resize cuts this to what was
        // written.
        data = NewLargeBuffer(size * 3 / 4 + 3);
        data.resize(DecodeBase64Lines(text + range.begin, size, data.data()) - data.constData());
    } else if (uu) {
        forEachLine(text, range.begin, range.end, [&](const char* p, qsizetype size) {
            const QByteArray line = QByteArray::fromRawData(p, size);
            if (line.startsWith("begin ") || line == "`" || line == "end" || line.isEmpty())
                return;
            data += DecodeUULine(line);
        });
    } else {
        // Every line grows by at most its line end back: CR LF for a lone LF.
        qsizetype room = range.end - range.begin + 2;
        // "a", LF, "b" is 3 bytes, plus 2, plus one for each of the 2 lines: room for 7, of which
        // as-is text fills 6. The fixed 2 covers a last line without a line end.
        forEachLine(text, range.begin, range.end, [&](const char*, qsizetype) { ++room; });
        data = NewLargeBuffer(room);
        char* dst = data.data();
        const bool qp = item->Kind == atQuotedPrintable;
        forEachLine(text, range.begin, range.end, [&](const char* line, qsizetype size) {
            if (qp) {
                bool soft = false;
                dst = TQuotedPrintable::DecodeLine(line, size, dst, soft);
            } else {
                std::memcpy(dst, line, size_t(size));
                dst += size;
                *dst++ = '\r';
                *dst++ = '\n';
            }
        });
        data.resize(dst - data.constData());
        // The line break before a boundary line belongs to the boundary.
        if (boundaryFollows && data.endsWith("\r\n"))
            data.chop(2);
    }
    item->Data = std::move(data);
    m_message->Attachments().Add(item.release());
}

// Builds part headers from the main ones so that AddAttachment can treat the whole body like one
// part of a multipart message.
void TmsCustomDecoder::DecodeSinglePart(const QString& contentType)
{
    if (contentType.isEmpty())
        parserError("Missing required field: Content-Type");
    TmsHeaders part;
    part.append(QStringLiteral("Content-Type: ") + contentType);
    for (const char* name : {"Content-Transfer-Encoding", "Content-Disposition"}) {
        const QString value = GetHeaderValue(m_headers, QString::fromLatin1(name));
        if (!value.isEmpty())
            part.append(QString::fromLatin1(name) + QStringLiteral(": ") + value);
    }
    const QString encoding = GetHeaderValue(m_headers, QStringLiteral("Content-Transfer-Encoding")).toLower();
    if (encoding == QLatin1String("base64") || encoding == QLatin1String("quoted-printable") || encoding.startsWith(QLatin1String("x-uue"))) {
        // Only the whole data's own line breaks count here: no boundary follows.
        const TRange range{m_lines.Pos(), m_lines.Data().size()};
        m_lines.SkipToEnd();
        AddAttachment(part, range, false);
        return;
    }
    // As-is data is taken byte for byte.
    const QByteArray raw = m_lines.Remaining();
    // The empty range only serves to make the item with its name, type and kind. The bytes are put
    // in afterwards, because AddAttachment would rewrite the line breaks as CR LF.
    AddAttachment(part, {m_lines.Pos(), m_lines.Pos()}, false);
    m_message->Attachments().GetItem(m_message->Attachments().Count() - 1)->Data = raw;
}

void TmsCustomDecoder::DecodeTextBody(const QString& contentType)
{
    const QString lower = contentType.toLower();
    if (lower.contains(QLatin1String("text/html")))
        m_message->SetContentType(QStringLiteral("text/html"));
    else if (lower.contains(QLatin1String("text/rtf")))
        m_message->SetContentType(QStringLiteral("text/rtf"));
    const QString charset = GetHeaderParam(QStringLiteral("charset"), contentType);
    if (charset.toLower() == QLatin1String("iso-2022-jp"))
        m_message->CharSet = csISO2022jp;
    const QString encoding = GetHeaderValue(m_headers, QStringLiteral("Content-Transfer-Encoding")).toLower();
    const bool qp = encoding == QLatin1String("quoted-printable")
                    || GetHeaderValue(m_headers, QStringLiteral("X-MIME-Autoconverted")).toLower().contains(QLatin1String("quoted-printable"));
    QList<QByteArray> lines;
    while (true) {
        QByteArray line = m_lines.ReadLine();
        if (m_lines.Eof())
            break;
        lines.append(std::move(line));
    }
    if (qp) {
        m_message->CharSet = csISO8859;
        SetBodyFromBytes(TQuotedPrintable::Decode(lines), charset);
        return;
    }
    if (encoding == QLatin1String("base64")) {
        QByteArray bytes;
        for (const QByteArray& line : lines)
            AppendDecodedBase64(line, bytes);
        SetBodyFromBytes(bytes, charset);
        return;
    }
    for (const QByteArray& line : lines) {
        if (isUUBegin(line)) {
            // Inline uuencoded files: read the message again as plain text.
            m_message->Clear();
            // Without these headers the second ReadMainHeaders sees a message that is not MIME.
            // The block is then read once more only to move the cursor past it.
            RemoveHeader(m_headers, QStringLiteral("MIME-VERSION"));
            RemoveHeader(m_headers, QStringLiteral("CONTENT-TYPE"));
            RemoveHeader(m_headers, QStringLiteral("CONTENT-TRANSFER-ENCODING"));
            ReadMainHeaders();
            m_lines.Rewind();
            ReadHeaderBlock();
            DecodePlainText();
            return;
        }
        m_message->Body.append(charsetText(line, charset));
    }
}

// On each round, line is the next one not yet handled. The skipping loop at the end stops on a
// begin line or at the end of the data, so text between two files is not kept.
void TmsCustomDecoder::DecodePlainText()
{
    QByteArray line = m_lines.ReadLine();
    while (!m_lines.Eof()) {
        if (!isUUBegin(line)) {
            m_message->Body.append(headerText(line));
            line = m_lines.ReadLine();
            continue;
        }
        // "begin 644 " is ten characters: "begin 644 a.txt" gives "a.txt", while a bare "begin
        // 644" gives nothing and gets a made-up name.
        QString name = headerText(line.mid(10)).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("att.") + QString::number(m_message->Attachments().Count());
        auto item = std::make_unique<TmsAttItem>();
        item->SetFileName(name);
        QByteArray data;
        while (true) {
            const QByteArray uu = m_lines.ReadLine();
            if (m_lines.Eof() || uu == "`" || uu.toUpper() == "END")
                break;
            data += DecodeUULine(uu);
        }
        item->Data = std::move(data);
        m_message->Attachments().Add(item.release());
        m_message->Encoding = meUU;
        // What follows up to the next file is the encoder's framing.
        do
            line = m_lines.ReadLine();
        while (!m_lines.Eof() && !isUUBegin(line));
    }
}

TmsMessageDecoder::TmsMessageDecoder(QIODevice* stream, TmsMessage* message) : TmsCustomDecoder(stream, message) {}

TmsArticleDecoder::TmsArticleDecoder(QIODevice* stream, TmsArticle* article) : TmsCustomDecoder(stream, article) {}
