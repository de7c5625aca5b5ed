// Header lines of a message and the routines that read values, parameters and addresses
// out of them.
#pragma once

#include <QString>
#include <QStringList>

class TmsMailAddress;

// Raw header lines, continuation lines included.
using TmsHeaders = QStringList;

// The value of the first header line named name (":" added when missing; the name is
// compared ignoring case): the text after the colon, trimmed, joined with its continuation
// lines (those beginning with a blank or a tab) by one blank. RFC 2047 words are decoded
// unless the name is "Content-Type" or "X-UIDL". Empty when there is no such line.
QString GetHeaderValue(const TmsHeaders& headers, QString name);

// The addresses of the first header line named name and its continuation lines, split at
// commas outside double quotes, each trimmed and with its header words decoded
// (DecodeAddressWords). The list is emptied first.
void GetHeaderAddresses(const TmsHeaders& headers, QString name, QStringList& result);

// The value of the first header line named name, as GetHeaderValue, holding one address:
// header words are decoded in its display name only (DecodeAddressWords).
QString GetHeaderAddress(const TmsHeaders& headers, QString name);

// One address text with the RFC 2047 words of its display name decoded; a decoded name
// before "<address>" that holds brackets, parentheses, quotes or backslashes is put in
// double quotes, so that ParseMailAddress still finds the address.
QString DecodeAddressWords(const QString& text);

// Deletes the first header line named name (":" added when missing) and its continuation
// lines.
void RemoveHeader(TmsHeaders& headers, QString name);

// Trimmed, with double quotes at both ends removed.
QString StripQuotes(const QString& text);

// Splits "Name <address>", "address (Name)" or a bare address into the address object;
// brackets inside a quoted name belong to the name. Raises Exception "Unable to parse email
// address" for a ">" missing or before the "<".
void ParseMailAddress(const QString& text, TmsMailAddress& address);

// The content type registered for the file's extension (the desktop's MIME database);
// "application/octet-stream" when none is known.
QString GetContentTypeForFile(const QString& fileName);

// The value of parameter param in a header value ("name" in `text/plain; name="a b.txt"`):
// a quoted value up to its closing quote (backslash escapes undone), else up to the next
// blank or ";". A parameter given in the RFC 2231 form (param*=utf-8''text) is decoded.
// Empty when the value has no such parameter.
QString GetHeaderParam(const QString& param, const QString& value);

// The type of a Content-Type value: the text before the first blank or ";", trimmed.
QString GetMimeType(const QString& value);
