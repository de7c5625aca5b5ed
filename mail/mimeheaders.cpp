/*
 * Reads and edits message headers held as a flat list of raw lines. A lookup completes the name
 * with a colon, takes the first line that starts with it and gathers the folded lines behind it.
 * Encoded words are decoded only after the lines are joined and, for address lists, after the
 * split at commas. ParseMailAddress then separates name from address with the same quote-aware
 * search that the decoding step uses. The parameter readers work on a value that has already been
 * fetched.
 */
#include "mail/mimeheaders.h"

#include "mail/mimecoders.h"
#include "mail/mimemessage.h"
#include "platform/core/exception.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

QString withColon(QString name)
{
    if (!name.endsWith(QLatin1Char(':')))
        name += QLatin1Char(':');
    return name;
}

bool isContinuation(const QString& line)
{
    return line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'));
}

// The name must already end in a colon, or a longer header would match: "To" also finds "Topics:
// x", while "To:" does not.
qsizetype findHeader(const TmsHeaders& headers, const QString& name)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers[i].startsWith(name, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

bool decodesWords(const QString& name)
{
    return name.compare(QLatin1String("Content-Type:"), Qt::CaseInsensitive) != 0
           && name.compare(QLatin1String("X-UIDL:"), Qt::CaseInsensitive) != 0;
}

} // namespace

QString GetHeaderValue(const TmsHeaders& headers, QString name)
{
    name = withColon(name);
    const qsizetype at = findHeader(headers, name);
    if (at < 0)
        return {};
    QString value = headers[at].mid(name.size()).trimmed();
    // Joining comes before decoding, so that encoded words from neighbouring lines have only
    // blanks between them, which DecodeHeaderWords drops.
    for (qsizetype i = at + 1; i < headers.size() && isContinuation(headers[i]); ++i)
        value += QLatin1Char(' ') + headers[i].trimmed();
    return decodesWords(name) ? DecodeHeaderWords(value) : value;
}

void GetHeaderAddresses(const TmsHeaders& headers, QString name, QStringList& result)
{
    result.clear();
    name = withColon(name);
    const qsizetype at = findHeader(headers, name);
    if (at < 0)
        return;
    QString text = headers[at].mid(name.size());
    for (qsizetype i = at + 1; i < headers.size() && !headers[i].contains(QLatin1Char(':')); ++i)
        text += QLatin1Char(' ') + headers[i];
    bool quoted = false;
    QString part;
    // The raw text is split first and each piece decoded afterwards, so a comma that appears only
    // through decoding cannot cut an address in two. Empty pieces are left out: "a@b,,c@d" gives
    // two addresses.
    auto flush = [&] {
        const QString item = DecodeAddressWords(part.trimmed());
        if (!item.isEmpty())
            result.append(item);
        part.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both characters of an escape are kept, since StripQuotes undoes escapes later. Taking
        // them as a pair keeps an escaped quote from toggling quoted.
        if (c == QLatin1Char('\\') && quoted && i + 1 < text.size()) {
            part += c;
            part += text[++i];
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            flush();
            continue;
        }
        part += c;
    }
    flush();
}

QString GetHeaderAddress(const TmsHeaders& headers, QString name)
{
    name = withColon(name);
    const qsizetype at = findHeader(headers, name);
    if (at < 0)
        return {};
    QString value = headers[at].mid(name.size()).trimmed();
    for (qsizetype i = at + 1; i < headers.size() && isContinuation(headers[i]); ++i)
        value += QLatin1Char(' ') + headers[i].trimmed();
    return DecodeAddressWords(value);
}

namespace {

// Position of the first c in text that stands outside double quotes, or -1.
qsizetype indexOutsideQuotes(const QString& text, QChar c)
{
    // Escapes count only inside quotes. In "a\"<" <b@c> the quote at 3 is skipped as escaped, the
    // bracket at 4 is still quoted, and a search for "<" returns 7.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted && ch == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (ch == c && !quoted)
            return i;
    }
    return -1;
}

} // namespace

QString DecodeAddressWords(const QString& text)
{
    const qsizetype lt = indexOutsideQuotes(text, QLatin1Char('<'));
    const QString rawName = lt < 0 ? text : text.left(lt);
    if (!rawName.contains(QLatin1String("=?")))
        return text;
    QString name = DecodeHeaderWords(rawName).trimmed();
    if (lt < 0)
        return name; // a bare address, or "address (name)"
    const bool quoted = name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'));
    static const QString specials = QStringLiteral("<>\"()\\");
    bool special = false;
    for (QChar c : name)
        special = special || specials.contains(c);
    // Decoding can bring out characters that the encoded form hid. A name that decodes to A <B> is
    // wrapped as "A <B>", so a later search for the bracket passes over it and finds the real
    // address. A name already in quotes is not wrapped again.
    if (special && !quoted) {
        // Backslashes are doubled first; done after the quotes, this step would also double the
        // backslashes just added.
        name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        name.replace(QLatin1Char('"'), QLatin1String("\\\""));
        name = QLatin1Char('"') + name + QLatin1Char('"');
    }
    return name + QLatin1Char(' ') + text.mid(lt);
}

void RemoveHeader(TmsHeaders& headers, QString name)
{
    name = withColon(name);
    const qsizetype at = findHeader(headers, name);
    if (at < 0)
        return;
    // Removal moves the next line into the same position, so the index stays put while
    // continuation lines are deleted. A second header of that name remains.
    headers.removeAt(at);
    while (at < headers.size() && isContinuation(headers[at]))
        headers.removeAt(at);
}

QString StripQuotes(const QString& text)
{
    QString s = text.trimmed();
    // The size test keeps a lone quote out of this branch, where one character would count as both
    // ends.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
        s = s.mid(1, s.size() - 2);
        // A quoted display name may carry escaped quotes and backslashes.
        QString plain;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QLatin1Char('\\') && i + 1 < s.size())
                ++i;
            plain += s[i];
        }
        return plain;
    }
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}

// The address object is written only at the end, so it keeps its old content when mismatched
// brackets raise the exception.
void ParseMailAddress(const QString& text, TmsMailAddress& address)
{
    QString name;
    QString addr;
    // Brackets inside a quoted display name are part of the name.
    const qsizetype lt = indexOutsideQuotes(text, QLatin1Char('<'));
    if (lt >= 0) {
        const qsizetype gt = indexOutsideQuotes(text, QLatin1Char('>'));
        if (gt < 0 || gt < lt)
            throw Exception(QStringLiteral("Unable to parse email address"));
        // In Ann <a@b> the brackets stand at 4 and 8, so mid(5, 3) gives a@b. Text behind the
        // closing bracket joins the name.
        addr = text.mid(lt + 1, gt - lt - 1);
        name = text.left(lt) + text.mid(gt + 1);
    } else if (const qsizetype paren = indexOutsideQuotes(text, QLatin1Char('(')); paren >= 0) {
        addr = text.left(paren);
        name = text.mid(paren + 1);
        // Drops the closing parenthesis, which is taken to be the last character of the text.
        name.chop(1);
    } else {
        addr = text;
    }
    address.Name = StripQuotes(name);
    address.Address = StripQuotes(addr);
}

QString GetContentTypeForFile(const QString& fileName)
{
    static const QMimeDatabase db;
    const QString base = QFileInfo(fileName).fileName();
    if (!base.contains(QLatin1Char('.')))
        return QStringLiteral("application/octet-stream");
    const QList<QMimeType> types = db.mimeTypesForFileName(base);
    if (types.isEmpty() || !types.first().isValid())
        return QStringLiteral("application/octet-stream");
    return types.first().name();
}

namespace {

// Position of the value of parameter param (just after its "="), or -1.
qsizetype findParam(const QString& param, const QString& value)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = value.indexOf(param, from, Qt::CaseInsensitive);
        if (at < 0)
            return -1;
        // Each retry starts one character further on, so the search ends. Looking for name in
        // filename="a"; name=b, the hit at 4 is refused because an "e" stands before it; the hit
        // at 14 gives position 19.
        from = at + 1;
        // A parameter name stands at the start, or after ";" or white space ("name" is
        // not the end of "filename").
        if (at > 0) {
            const QChar before = value[at - 1];
            if (before != QLatin1Char(';') && !before.isSpace())
                continue;
        }
        // A longer name such as name* has another character here and is passed over, which is why
        // GetHeaderParam searches for that form separately.
        qsizetype p = at + param.size();
        while (p < value.size() && value[p].isSpace())
            ++p;
        if (p < value.size() && value[p] == QLatin1Char('='))
            return p + 1;
    }
}

QString paramText(const QString& value, qsizetype p)
{
    while (p < value.size() && value[p].isSpace())
        ++p;
    if (p < value.size() && value[p] == QLatin1Char('"')) {
        QString text;
        for (++p; p < value.size() && value[p] != QLatin1Char('"'); ++p) {
            if (value[p] == QLatin1Char('\\') && p + 1 < value.size())
                ++p;
            text += value[p];
        }
        return text;
    }
    qsizetype end = p;
    while (end < value.size() && !value[end].isSpace() && value[end] != QLatin1Char(';'))
        ++end;
    return value.mid(p, end - p);
}

} // namespace

QString GetHeaderParam(const QString& param, const QString& value)
{
    const qsizetype p = findParam(param, value);
    if (p >= 0)
        return paramText(value, p);
    const qsizetype extended = findParam(param + QLatin1Char('*'), value);
    if (extended < 0)
        return {};
    // charset'language'percent-encoded text
    const QString text = paramText(value, extended);
    // For utf-8''a%20b the charset is utf-8 and the text a%20b, which gives "a b". The text
    // section runs to the end, so further apostrophes stay in it. With fewer than two apostrophes
    // the result is empty.
    const QString charset = text.section(QLatin1Char('\''), 0, 0).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.section(QLatin1Char('\''), 2).toLatin1());
    return charset == QLatin1String("utf-8") ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString GetMimeType(const QString& value)
{
    qsizetype end = 0;
    const QString v = value.trimmed();
    while (end < v.size() && v[end] != QLatin1Char(' ') && v[end] != QLatin1Char(';'))
        ++end;
    return v.left(end).trimmed();
}
