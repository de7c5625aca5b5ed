#include "mail/mimecoders.h"

#include "mail/mailerrors.h"

#include <array>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each base64 character; -1 outside the alphabet, -2 for characters skipped
// (white space), -3 for the padding "=".
const std::array<signed char, 256>& decodeTable()
{
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        t[' '] = t['\t'] = t['\r'] = t['\n'] = -2;
        t['='] = -3;
        return t;
    }();
    return table;
}

[[noreturn]] void invalidCharacter()
{
    throw EMessageParserError(QStringLiteral("Invalid Character"));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

const char kHex[] = "0123456789ABCDEF";

} // namespace

QByteArray EncodeBase64Short(const QByteArray& data)
{
    return data.toBase64();
}

void AppendDecodedBase64(const QByteArray& line, QByteArray& out)
{
    const auto& table = decodeTable();
    const qsizetype start = out.size();
    out.resize(start + line.size() * 3 / 4 + 3);
    char* dst = out.data() + start;
    unsigned int acc = 0;
    int bits = 0;
    for (char ch : line) {
        const int v = table[static_cast<unsigned char>(ch)];
        if (v >= 0) {
            acc = (acc << 6) | unsigned(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *dst++ = char((acc >> bits) & 0xFF);
            }
            continue;
        }
        if (v == -2)
            continue;
        if (v == -3)
            break;
        invalidCharacter();
    }
    out.resize(dst - out.data());
}

QByteArray DecodeBase64Short(const QByteArray& text)
{
    QByteArray out;
    AppendDecodedBase64(text, out);
    return out;
}

void AppendBase64Lines(const QByteArray& data, QByteArray& out)
{
    const qsizetype fullLines = data.size() / 57;
    const qsizetype rest = data.size() % 57;
    const qsizetype start = out.size();
    out.resize(start + fullLines * 78 + (rest ? (rest + 2) / 3 * 4 : 0) + 2);
    char* dst = out.data() + start;
    const auto* src = reinterpret_cast<const unsigned char*>(data.constData());
    auto encode = [&](const unsigned char* p, qsizetype n) {
        qsizetype i = 0;
        for (; i + 3 <= n; i += 3) {
            const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
            *dst++ = kAlphabet[v >> 18];
            *dst++ = kAlphabet[(v >> 12) & 63];
            *dst++ = kAlphabet[(v >> 6) & 63];
            *dst++ = kAlphabet[v & 63];
        }
        if (i < n) {
            const unsigned v = (unsigned(p[i]) << 16) | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0u);
            *dst++ = kAlphabet[v >> 18];
            *dst++ = kAlphabet[(v >> 12) & 63];
            *dst++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
            *dst++ = '=';
        }
        *dst++ = '\r';
        *dst++ = '\n';
    };
    for (qsizetype l = 0; l < fullLines; ++l, src += 57)
        encode(src, 57);
    // A shorter block ends the data; without one an empty line does.
    encode(src, rest);
    out.resize(dst - out.data());
}

QList<QByteArray> TQuotedPrintable::Encode(const QByteArray& data)
{
    QList<QByteArray> lines;
    auto mustEscape = [](unsigned char c) { return c < 32 || c == '=' || c >= 127; };
    auto encodeParagraph = [&](const char* p, qsizetype n, bool hardBreak) {
        if (n == 0) {
            lines.append(QByteArray());
            return;
        }
        qsizetype start = 0;
        while (start < n) {
            // The longest piece of at most 65 source bytes whose encoded form, with the
            // soft break, stays within 76 characters.
            qsizetype end = start;
            int width = 0;
            while (end < n && end - start < 65) {
                const int w = mustEscape(static_cast<unsigned char>(p[end])) ? 3 : 1;
                if (width + w > 75)
                    break;
                width += w;
                ++end;
            }
            bool last = end == n;
            if (last && hardBreak && (p[n - 1] == ' ' || p[n - 1] == '\t') && width + 2 > 76) {
                // The closing blank is escaped as well: step back one byte to make room.
                --end;
                last = false;
            }
            if (!last) {
                qsizetype cut = end;
                for (qsizetype i = end; i > start; --i) {
                    if (p[i] == ' ' && i < n) {
                        cut = i;
                        break;
                    }
                }
                if (cut > start)
                    end = cut;
            }
            QByteArray piece;
            piece.reserve(80);
            for (qsizetype i = start; i < end; ++i) {
                const auto c = static_cast<unsigned char>(p[i]);
                const bool closingBlank = (c == ' ' || c == '\t') && i == n - 1 && hardBreak && end == n;
                if (mustEscape(c) || closingBlank) {
                    piece += '=';
                    piece += kHex[c >> 4];
                    piece += kHex[c & 15];
                } else {
                    piece += char(c);
                }
            }
            if (end < n || !hardBreak)
                piece += '=';
            lines.append(piece);
            start = end;
        }
    };
    const char* p = data.constData();
    const qsizetype n = data.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        if (p[i] != '\r' && p[i] != '\n') {
            ++i;
            continue;
        }
        encodeParagraph(p + start, i - start, true);
        i += (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < n)
        encodeParagraph(p + start, n - start, false);
    return lines;
}

bool TQuotedPrintable::DecodeLine(const QByteArray& line, QByteArray& out)
{
    const qsizetype n = line.size();
    // Transports may add blanks at a line end; they are not part of the text.
    qsizetype len = n;
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t'))
        --len;
    const bool soft = len > 0 && line[len - 1] == '=';
    if (soft)
        --len;
    for (qsizetype i = 0; i < len; ++i) {
        const char c = line[i];
        if (c == '=' && i + 2 < len) {
            const int hi = hexValue(line[i + 1]);
            const int lo = hexValue(line[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    if (soft)
        return false;
    if (len > 0 && line[len - 1] == 26)
        return true;
    out += "\r\n";
    return true;
}

QByteArray TQuotedPrintable::Decode(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        DecodeLine(line, out);
    return out;
}

namespace {

QString textOfCharset(const QByteArray& bytes, const QString& charset)
{
    const QString cs = charset.section(QLatin1Char('*'), 0, 0).trimmed().toLower();
    if (cs == QLatin1String("utf-8") || cs == QLatin1String("utf8"))
        return QString::fromUtf8(bytes);
    // Other character sets are kept byte for byte, as the message classes hold them.
    return QString::fromLatin1(bytes);
}

// Decodes the encoded word that starts at pos ("=?"); returns false when there is none.
bool decodeWord(const QString& value, qsizetype pos, QString& text, qsizetype& end)
{
    const qsizetype q1 = value.indexOf(QLatin1Char('?'), pos + 2);
    if (q1 < 0 || q1 == pos + 2)
        return false;
    if (q1 + 2 >= value.size() || value[q1 + 2] != QLatin1Char('?'))
        return false;
    const QChar kind = value[q1 + 1].toUpper();
    if (kind != QLatin1Char('B') && kind != QLatin1Char('Q'))
        return false;
    const qsizetype close = value.indexOf(QLatin1String("?="), q1 + 3);
    if (close < 0)
        return false;
    const QString charset = value.mid(pos + 2, q1 - pos - 2);
    const QString encoded = value.mid(q1 + 3, close - q1 - 3);
    if (encoded.contains(QLatin1Char(' ')) || charset.contains(QLatin1Char(' ')))
        return false;
    QByteArray bytes;
    if (kind == QLatin1Char('B')) {
        bytes = DecodeBase64Short(encoded.toLatin1());
    } else {
        QByteArray q = encoded.toLatin1();
        q.replace('_', ' ');
        TQuotedPrintable::DecodeLine(q + '=', bytes); // "=" keeps the line end out
    }
    text = textOfCharset(bytes, charset);
    end = close + 2;
    return true;
}

} // namespace

QString DecodeHeaderWords(const QString& value)
{
    QString result;
    qsizetype pos = 0;
    qsizetype lastWordEnd = -1; // end of the encoded word just decoded into result
    while (pos < value.size()) {
        const qsizetype at = value.indexOf(QLatin1String("=?"), pos);
        if (at < 0) {
            result += value.mid(pos);
            break;
        }
        QString text;
        qsizetype end = 0;
        if (!decodeWord(value, at, text, end)) {
            result += value.mid(pos, at + 2 - pos);
            pos = at + 2;
            lastWordEnd = -1;
            continue;
        }
        const QString gap = value.mid(pos, at - pos);
        // White space between two encoded words only separates them.
        if (!(lastWordEnd == pos && gap.trimmed().isEmpty()))
            result += gap;
        result += text;
        pos = end;
        lastWordEnd = end;
    }
    return result;
}

QByteArray EncodeHeaderWords(const QString& text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 127 || (c.unicode() < 32 && c != QLatin1Char('\t'))) {
            ascii = false;
            break;
        }
    }
    if (ascii && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    QByteArray result;
    const QByteArray utf8 = text.toUtf8();
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = qMin(start + 45, utf8.size());
        // Never split one character between two words.
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return result;
}

QString EncodeJisHeaderWord(const QString& text)
{
    if (text.isEmpty() || text[0] != QChar(27))
        return text;
    return QStringLiteral("=?ISO-2022-JP?B?") + QString::fromLatin1(text.toLatin1().toBase64())
           + QStringLiteral("?=");
}

QByteArray EncodeUULine(const QByteArray& data)
{
    auto ch = [](unsigned v) { return v == 0 ? '`' : char(v + 32); };
    QByteArray out;
    out.reserve(62);
    out += ch(unsigned(data.size()) & 63);
    for (qsizetype i = 0; i < data.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(data[i]);
        const unsigned b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
        const unsigned b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
        out += ch(b0 >> 2);
        out += ch(((b0 << 4) | (b1 >> 4)) & 63);
        out += ch(((b1 << 2) | (b2 >> 6)) & 63);
        out += ch(b2 & 63);
    }
    return out;
}

QByteArray DecodeUULine(const QByteArray& line)
{
    auto val = [](char c) -> unsigned {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 96)
            invalidCharacter();
        return (u - 32) & 63;
    };
    if (line.isEmpty())
        return {};
    const unsigned count = val(line[0]);
    QByteArray out;
    out.reserve(count + 3);
    for (qsizetype i = 1; out.size() < qsizetype(count) && i < line.size(); i += 4) {
        const unsigned c0 = val(line[i]);
        const unsigned c1 = i + 1 < line.size() ? val(line[i + 1]) : 0;
        const unsigned c2 = i + 2 < line.size() ? val(line[i + 2]) : 0;
        const unsigned c3 = i + 3 < line.size() ? val(line[i + 3]) : 0;
        out += char((c0 << 2) | (c1 >> 4));
        out += char(((c1 << 4) | (c2 >> 2)) & 0xFF);
        out += char(((c2 << 6) | c3) & 0xFF);
    }
    out.truncate(count);
    return out;
}
