// The MIME writer: turns a message or article into RFC 822 header lines followed by a
// MIME or uuencoded body, every line ending in CR LF. The message itself is never changed
// by writing it: body lines and attachment data go out as they are held, encoded as the
// content needs (a line of one "." included; the SMTP client doubles leading dots on the
// wire only).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QIODevice;
class TmsCustomMessage;
class TmsMessage;
class TmsArticle;
class TmsAttItem;

class TmsCustomEncoder
{
public:
    explicit TmsCustomEncoder(TmsCustomMessage* message);
    virtual ~TmsCustomEncoder() = default;

    // Writes the whole message to the stream from its start.
    void Encode(QIODevice* stream);

protected:
    virtual void WriteHeaders() = 0;

    // Appends text and CR LF.
    void WriteLine(const QByteArray& text);
    void WriteLine(const QString& text) { WriteLine(text.toUtf8()); }
    // "Name:" padded to 10 characters, the addresses of the list, one a line.
    template <class List> void WriteAddressHeader(const QString& name, const List& list);
    // Removes the headers this writer writes itself from the message's extra headers and
    // writes the lines that remain.
    void RemoveStandardHeaders();
    // "Date:" and "Message-ID:" lines, unless the extra headers carry their own.
    void WriteDateAndId();
    // A display name for the wire: encoded when it is not plain ASCII, quoted when it holds
    // one of the specials of RFC 5322.
    QByteArray DisplayName(const QString& name) const;
    QByteArray AddressText(const QString& name, const QString& address) const;
    // The subject for the wire.
    QByteArray HeaderText(const QString& text) const;

    TmsCustomMessage* m_message;

private:
    void WriteUUBody();
    void WriteMultipart(bool alternative);
    void WriteSinglePart();
    void WritePlainBody();
    void WriteFormattedBody();
    // The body alone under a content type of another kind than text/plain, HTML or RTF.
    void WriteTypedBody(const QString& type);
    // Content-Type and Content-Transfer-Encoding of the body text, then its lines.
    void WriteBodyPartHeaders();
    void WriteBodyText();
    void WriteAttachmentData(const TmsAttItem* item, int kind);
    // The transfer kind an attachment goes out with: its own, except that text holding a
    // lone CR or LF goes as base64, which keeps it byte for byte. Worked out once an
    // attachment: the scan reads the whole text.
    int WireKind(const TmsAttItem* item) const;
    static QByteArray KindHeader(const TmsAttItem* item, int kind);
    QByteArray NewBoundary() const;

    // Writes the text made so far to the stream once it has grown past kFlushSize. A small
    // buffer used again and again stays in the processor's cache, and a large attachment
    // touches no fresh memory for its text.
    void Flush();
    static constexpr qsizetype kFlushSize = 128 * 1024;

    QIODevice* m_stream = nullptr;
    QByteArray m_out;
    bool m_longLines = false;
    // The body as it goes out: its bytes, character set label and whether it needs
    // quoted-printable.
    QByteArray m_bodyBytes;
    QByteArray m_bodyCharset;
    bool m_bodyQP = false;
    mutable QHash<const TmsAttItem*, int> m_wireKinds;
};

class TmsMessageEncoder : public TmsCustomEncoder
{
public:
    explicit TmsMessageEncoder(TmsMessage* message);

protected:
    void WriteHeaders() override;
};

class TmsArticleEncoder : public TmsCustomEncoder
{
public:
    explicit TmsArticleEncoder(TmsArticle* article);

protected:
    void WriteHeaders() override;
};
