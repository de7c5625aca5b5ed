// The coders of mail text: base64, quoted-printable, RFC 2047 header words and uuencode.
// Shared by the MIME writer and reader and the HTTP client.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Base64 of RFC 2045 with "=" padding to a multiple of four, on one line.
QByteArray EncodeBase64Short(const QByteArray& data);
// Decodes one base64 text; blanks, tabs and line ends are skipped, and decoding stops at
// the first "=". Any other character outside the alphabet raises EMessageParserError
// "Invalid Character".
QByteArray DecodeBase64Short(const QByteArray& text);
// Appends the decoded bytes of one base64 line to out (same rules as above).
void AppendDecodedBase64(const QByteArray& line, QByteArray& out);
// Decodes one base64 line of size characters to dst, which has room for size * 3 / 4 + 3
// bytes; returns the end of what it wrote. Same rules as above.
char* DecodeBase64Line(const char* line, qsizetype size, char* dst);
// Decodes a base64 text of many lines to dst, which has room for size * 3 / 4 + 3 bytes;
// returns the end of what it wrote. Each line (ending at LF) is decoded as
// DecodeBase64Line decodes it: "=" ends its line, and bits left at a line end are dropped.
char* DecodeBase64Lines(const char* text, qsizetype size, char* dst);
// Appends data as base64 lines of 76 characters (57 bytes each), every line ending in
// CR LF; when the length is a multiple of 57 (none included) an empty line ends it.
void AppendBase64Lines(const QByteArray& data, QByteArray& out);
// The same for size bytes at data; unless last, size is a multiple of 57 and only the full
// lines are written (more data follows).
void AppendBase64Lines(const char* data, qsizetype size, QByteArray& out, bool last);

// Quoted-printable text of RFC 2045. Encode turns bytes into lines (without line ends):
// CR LF, a lone CR and a lone LF each end a source line; a source line is cut into
// pieces of at most 65 source bytes, before a blank where there is one, and never longer
// than 76 encoded characters with the soft break "=". Controls, "=", bytes of 128 and
// above and a blank or tab ending a line are written as "=" and two hex digits. Data that
// does not end with a line break ends with a soft break, so decoding gives it back exactly.
class TQuotedPrintable
{
public:
    static QList<QByteArray> Encode(const QByteArray& data);
    // The same lines appended to out, each ending in CR LF.
    static void AppendLines(const QByteArray& data, QByteArray& out);
    // Decodes lines (line ends already removed): "=XY" becomes the byte (a pair that is not
    // hexadecimal stays as it is), a line ending in "=" joins the next one, every other
    // line ends with CR LF unless its last character is Ctrl+Z.
    static QByteArray Decode(const QList<QByteArray>& lines);
    // Decodes one line into out; returns false when it ended with a soft break.
    static bool DecodeLine(const QByteArray& line, QByteArray& out);
    // Decodes one line of size characters to dst, which has room for size + 2 bytes; returns
    // the end of what it wrote and sets soft when the line ended with a soft break.
    static char* DecodeLine(const char* line, qsizetype size, char* dst, bool& soft);
};

// Decodes the RFC 2047 words ("=?charset?B|Q?text?=") of a header value. UTF-8 and the
// ISO-8859-1 and US-ASCII words become their text; other character sets are taken byte for
// byte. A "=?" that does not start a complete word, and a B word whose text is not base64,
// stay as text; the white space between
// two adjacent encoded words is dropped, any other text around a word is kept as it is.
QString DecodeHeaderWords(const QString& value);

// A header text for the wire: plain ASCII text unchanged, else RFC 2047 words in UTF-8
// (base64), each at most 75 characters, separated by a blank.
QByteArray EncodeHeaderWords(const QString& text);

// A text whose first character is ESC (an ISO-2022-JP text, held byte for byte) becomes
// "=?ISO-2022-JP?B?" + base64 + "?="; any other text is returned unchanged.
QString EncodeJisHeaderWord(const QString& text);

// One uuencoded line of at most 45 bytes: a length character, four characters per three
// bytes, the grave accent standing for zero.
QByteArray EncodeUULine(const QByteArray& data);
// Decodes one uuencoded line; a character outside the uuencode range raises "Invalid
// Character".
QByteArray DecodeUULine(const QByteArray& line);
