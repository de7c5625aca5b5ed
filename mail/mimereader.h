// The MIME reader: fills a message or article from a stream holding an RFC 822 message
// (header lines, then a MIME body: single part, multipart, nested multipart/alternative,
// or a plain body with inline uuencoded files). A message that cannot be parsed still
// loads: its body explains the error and the whole input becomes the attachment
// "original.eml".
#pragma once

#include "mail/linestream.h"
#include "mail/mimeheaders.h"

#include <QByteArray>

class QIODevice;
class TmsArticle;
class TmsAttItem;
class TmsCustomMessage;
class TmsMessage;

class TmsCustomDecoder
{
public:
    // Copies what is left of the stream.
    TmsCustomDecoder(QIODevice* stream, TmsCustomMessage* message);
    virtual ~TmsCustomDecoder() = default;

    // Empties the message and fills it from the data. Raises only what is not a parse
    // error (an unreadable address, for one).
    void Decode();

protected:
    // Lets the message take its values from the main headers.
    virtual void ReadMainHeaders();

    TmsCustomMessage* m_message;
    TmsHeaders m_headers;

private:
    // Header lines up to the first empty line or the end of the data.
    TmsHeaders ReadHeaderBlock();
    void DecodeMime();
    void DecodeMultipart(const QString& contentType);
    void DecodeSinglePart(const QString& contentType);
    void DecodeTextBody(const QString& contentType);
    void DecodePlainText();
    // A stretch of the input, from begin up to end (excluded).
    struct TRange
    {
        qsizetype begin;
        qsizetype end;
    };
    // Skips lines up to the boundary line, or its closing form; false at the end of data.
    bool SkipToBoundary(bool& closing);
    // The content up to the next boundary line, which is skipped; closing and end of data
    // reported.
    TRange ReadPart(bool& closing, bool& atEnd);
    // The attachment of a part with these headers and content lines. When a boundary
    // follows, the line break before it is not part of the data.
    void AddAttachment(const TmsHeaders& part, TRange range, bool boundaryFollows);
    void SetBodyFromBytes(const QByteArray& bytes, const QString& charset);

    TLineStream m_lines;
    QByteArray m_boundary;
    QByteArray m_outerBoundary;
    bool m_alternative = false;
    // Inside a nested multipart/alternative part.
    bool m_nested = false;
};

class TmsMessageDecoder : public TmsCustomDecoder
{
public:
    TmsMessageDecoder(QIODevice* stream, TmsMessage* message);
};

class TmsArticleDecoder : public TmsCustomDecoder
{
public:
    TmsArticleDecoder(QIODevice* stream, TmsArticle* article);
};
