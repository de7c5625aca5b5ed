#include "mail/mimecoders.h"

#include "mail/mailerrors.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

namespace {

// Decoding tables for four characters at a time: each character's six bits already in their
// place of a 24-bit group; kBad marks a character that needs the careful path (white space,
// "=" or anything outside the alphabet).
constexpr std::uint32_t kBad = 0x01000000;

struct QuadTables
{
    std::array<std::uint32_t, 256> t[4];
};

const QuadTables& quadTables()
{
    static const QuadTables tables = [] {
        QuadTables q;
        for (auto& t : q.t)
            t.fill(kBad);
        for (int i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(kAlphabet[i]);
            q.t[0][c] = std::uint32_t(i) << 18;
            q.t[1][c] = std::uint32_t(i) << 12;
            q.t[2][c] = std::uint32_t(i) << 6;
            q.t[3][c] = std::uint32_t(i);
        }
        return q;
    }();
    return tables;
}

// Pairs of base64 characters for each 12-bit value.
const std::array<std::uint16_t, 4096>& pairTable()
{
    static const std::array<std::uint16_t, 4096> table = [] {
        std::array<std::uint16_t, 4096> t{};
        for (int v = 0; v < 4096; ++v) {
            const char pair[2] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
            std::memcpy(&t[size_t(v)], pair, 2);
        }
        return t;
    }();
    return table;
}

} // namespace

QByteArray EncodeBase64Short(const QByteArray& data)
{
    return data.toBase64();
}

namespace {

// DecodeBase64Line without raising: null when a character outside the alphabet (white
// space and "=" aside) comes before the end or the first "=".
char* decodeBase64Line(const char* line, qsizetype size, char* dst)
{
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    const unsigned char* const end = p + size;
    const QuadTables& q = quadTables();
    // Whole groups of four alphabet characters, three bytes each.
    while (end - p >= 4) {
        const std::uint32_t v = q.t[0][p[0]] | q.t[1][p[1]] | q.t[2][p[2]] | q.t[3][p[3]];
        if (v & kBad)
            break;
        dst[0] = char(v >> 16);
        dst[1] = char(v >> 8);
        dst[2] = char(v);
        dst += 3;
        p += 4;
    }
    // The rest character by character: blanks and line ends skipped, "=" ends the line.
    const auto& table = decodeTable();
    unsigned int acc = 0;
    int bits = 0;
    for (; p < end; ++p) {
        const int v = table[*p];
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
        return nullptr;
    }
    return dst;
}

// The lines of a base64 text decoded one after the other, each as decodeBase64Line
// decodes it (a line ends at LF), in one pass: the groups of four characters between the
// line ends are taken whole, the rest character by character.
char* decodeBase64Text(const char* text, qsizetype size, char* dst)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + size;
    const QuadTables& q = quadTables();
    const auto& table = decodeTable();
    // The bits of the current line not written yet.
    unsigned int acc = 0;
    int bits = 0;
    while (p < end) {
        if (bits == 0) {
            // On a group boundary: whole groups, one store of four bytes each (the fourth
            // is overwritten next; dst has room for it).
            while (end - p >= 4) {
                const std::uint32_t v = q.t[0][p[0]] | q.t[1][p[1]] | q.t[2][p[2]] | q.t[3][p[3]];
                if (v & kBad)
                    break;
                const std::uint32_t bytes = qToBigEndian(v << 8);
                std::memcpy(dst, &bytes, 4);
                dst += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const unsigned char c = *p++;
        const int v = table[c];
        if (v >= 0) {
            acc = (acc << 6) | unsigned(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *dst++ = char((acc >> bits) & 0xFF);
            }
        } else if (c == '\n') {
            bits = 0; // what is left of a line is dropped; the next starts afresh
        } else if (v == -3) {
            // "=" ends its line.
            const void* lf = std::memchr(p, '\n', size_t(end - p));
            p = lf ? static_cast<const unsigned char*>(lf) + 1 : end;
            bits = 0;
        } else if (v != -2) {
            return nullptr;
        }
    }
    return dst;
}

} // namespace

char* DecodeBase64Lines(const char* text, qsizetype size, char* dst)
{
    char* end = decodeBase64Text(text, size, dst);
    if (!end)
        invalidCharacter();
    return end;
}

char* DecodeBase64Line(const char* line, qsizetype size, char* dst)
{
    char* end = decodeBase64Line(line, size, dst);
    if (!end)
        invalidCharacter();
    return end;
}

void AppendDecodedBase64(const QByteArray& line, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + line.size() * 3 / 4 + 3);
    char* dst = DecodeBase64Line(line.constData(), line.size(), out.data() + start);
    out.resize(dst - out.constData());
}

QByteArray DecodeBase64Short(const QByteArray& text)
{
    QByteArray out;
    AppendDecodedBase64(text, out);
    return out;
}

void AppendBase64Lines(const QByteArray& data, QByteArray& out)
{
    AppendBase64Lines(data.constData(), data.size(), out, true);
}

void AppendBase64Lines(const char* data, qsizetype size, QByteArray& out, bool last)
{
    const qsizetype fullLines = size / 57;
    const qsizetype rest = size % 57;
    const qsizetype start = out.size();
    out.resize(start + fullLines * 78 + (rest ? (rest + 2) / 3 * 4 : 0) + 2);
    char* dst = out.data() + start;
    const auto* src = reinterpret_cast<const unsigned char*>(data);
    const auto& pairs = pairTable();
    for (qsizetype l = 0; l < fullLines; ++l, src += 57) {
        // Six bytes a step, read at once as the top of eight (all within the line); then
        // the line's last three bytes.
        for (int i = 0; i < 54; i += 6) {
            const std::uint64_t x = qFromBigEndian<std::uint64_t>(src + i);
            std::memcpy(dst, &pairs[(x >> 52) & 0xFFF], 2);
            std::memcpy(dst + 2, &pairs[(x >> 40) & 0xFFF], 2);
            std::memcpy(dst + 4, &pairs[(x >> 28) & 0xFFF], 2);
            std::memcpy(dst + 6, &pairs[(x >> 16) & 0xFFF], 2);
            dst += 8;
        }
        const unsigned v = (unsigned(src[54]) << 16) | (unsigned(src[55]) << 8) | src[56];
        std::memcpy(dst, &pairs[v >> 12], 2);
        std::memcpy(dst + 2, &pairs[v & 0xFFF], 2);
        dst += 4;
        dst[0] = '\r';
        dst[1] = '\n';
        dst += 2;
    }
    if (!last) {
        out.resize(dst - out.constData());
        return;
    }
    // A shorter block ends the data; without one an empty line does.
    qsizetype i = 0;
    for (; i + 3 <= rest; i += 3) {
        const unsigned v = (unsigned(src[i]) << 16) | (unsigned(src[i + 1]) << 8) | src[i + 2];
        std::memcpy(dst, &pairs[v >> 12], 2);
        std::memcpy(dst + 2, &pairs[v & 0xFFF], 2);
        dst += 4;
    }
    if (i < rest) {
        const unsigned v = (unsigned(src[i]) << 16) | (i + 1 < rest ? unsigned(src[i + 1]) << 8 : 0u);
        *dst++ = kAlphabet[v >> 18];
        *dst++ = kAlphabet[(v >> 12) & 63];
        *dst++ = i + 1 < rest ? kAlphabet[(v >> 6) & 63] : '=';
        *dst++ = '=';
    }
    *dst++ = '\r';
    *dst++ = '\n';
    out.resize(dst - out.constData());
}

namespace {

// Bytes written as "=" and two hex digits wherever they stand.
const std::array<bool, 256>& qpEscapes()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = c < 32 || c == '=' || c >= 127;
        return t;
    }();
    return table;
}

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// The top bit of each byte of x that equals c, and no other bit.
std::uint64_t bytesEqual(std::uint64_t x, unsigned char c)
{
    const std::uint64_t t = x ^ (kOnes * c);
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Whether one of the eight bytes of x is written escaped wherever it stands (a control, a
// line break among them, "=", or a byte of 127 and above).
bool needsEscape(std::uint64_t x)
{
    const std::uint64_t below32 = ~((x & kLow7) + kOnes * 0x60) & ~x & kHigh;
    const std::uint64_t from127 = (((x & kLow7) + kOnes) | x) & kHigh;
    return (below32 | from127 | bytesEqual(x, '=')) != 0;
}

} // namespace

void TQuotedPrintable::AppendLines(const QByteArray& data, QByteArray& out)
{
    const char* p = data.constData();
    const qsizetype n = data.size();
    // Room for the worst case at once: 6 bytes a source byte, and 2 for each line break.
    const qsizetype base = out.size();
    out.resize(base + 8 * n + 8);
    char* dst = out.data() + base;
    const auto& escape = qpEscapes();
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    // One pass over the data: each piece is written while its source line (CR LF, a lone CR
    // and a lone LF each end one) is scanned for its end.
    qsizetype start = 0;
    while (start < n) {
        // The longest piece of at most 65 source bytes whose encoded form, with the soft
        // break, stays within 76 characters; a blank inside it is remembered with where
        // it was written, to cut the piece before it.
        qsizetype end = start;
        int width = 0;
        qsizetype blank = -1;
        char* blankDst = nullptr;
        const qsizetype limit = qMin(n, start + 65);
        while (end < limit) {
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                // Eight plain bytes at once where they fit.
                if (limit - end >= 8 && width + 8 <= 75) {
                    std::uint64_t x;
                    std::memcpy(&x, p + end, 8);
                    if (!needsEscape(x)) {
                        std::memcpy(dst, &x, 8);
                        if (const std::uint64_t blanks = bytesEqual(x, ' ')) {
                            const int k = (63 - std::countl_zero(blanks)) / 8;
                            if (end + k > start) {
                                blank = end + k;
                                blankDst = dst + k;
                            }
                        }
                        dst += 8;
                        end += 8;
                        width += 8;
                        continue;
                    }
                }
            }
            const auto c = static_cast<unsigned char>(p[end]);
            if (escape[c]) {
                if (isBreak(char(c)) || width + 3 > 75)
                    break;
                dst[0] = '=';
                dst[1] = kHex[c >> 4];
                dst[2] = kHex[c & 15];
                dst += 3;
                width += 3;
            } else {
                if (width + 1 > 75)
                    break;
                if (c == ' ' && end > start) {
                    blank = end;
                    blankDst = dst;
                }
                *dst++ = char(c);
                ++width;
            }
            ++end;
        }
        // Whether the piece ends its source line, and whether a line break ends that.
        bool last = end == n || isBreak(p[end]);
        const bool hardBreak = end < n;
        if (last && hardBreak && end > start && (p[end - 1] == ' ' || p[end - 1] == '\t')) {
            if (width + 2 > 76) {
                // The closing blank is escaped as well: step back one byte to make room.
                dst -= p[end - 1] == ' ' ? 1 : 3;
                --end;
                last = false;
            } else if (p[end - 1] == ' ') {
                // A blank ending a line is written escaped.
                --dst;
                dst[0] = '=';
                dst[1] = '2';
                dst[2] = '0';
                dst += 3;
            }
        }
        if (!last && p[end] != ' ' && blank > start) {
            end = blank;
            dst = blankDst;
        }
        if (!last || !hardBreak)
            *dst++ = '=';
        *dst++ = '\r';
        *dst++ = '\n';
        start = end;
        if (last && hardBreak) {
            start += (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ? 2 : 1;
            // Each further line break is an empty source line.
            while (start < n && isBreak(p[start])) {
                *dst++ = '\r';
                *dst++ = '\n';
                start += (p[start] == '\r' && start + 1 < n && p[start + 1] == '\n') ? 2 : 1;
            }
        }
    }
    out.resize(dst - out.constData());
}

QList<QByteArray> TQuotedPrintable::Encode(const QByteArray& data)
{
    QByteArray text;
    AppendLines(data, text);
    // Encoded lines hold no CR or LF of their own.
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1);
    return lines;
}

char* TQuotedPrintable::DecodeLine(const char* line, qsizetype size, char* dst, bool& soft)
{
    // Transports may add blanks at a line end; they are not part of the text.
    qsizetype len = size;
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t'))
        --len;
    soft = len > 0 && line[len - 1] == '=';
    if (soft)
        --len;
    qsizetype i = 0;
    while (i < len) {
        const void* eq = std::memchr(line + i, '=', size_t(len - i));
        const qsizetype stop = eq ? static_cast<const char*>(eq) - line : len;
        std::memcpy(dst, line + i, size_t(stop - i));
        dst += stop - i;
        i = stop;
        if (i >= len)
            break;
        if (i + 2 < len) {
            const int hi = hexValue(line[i + 1]);
            const int lo = hexValue(line[i + 2]);
            if (hi >= 0 && lo >= 0) {
                *dst++ = char(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        *dst++ = '=';
        ++i;
    }
    if (soft)
        return dst;
    if (len > 0 && line[len - 1] == 26)
        return dst;
    *dst++ = '\r';
    *dst++ = '\n';
    return dst;
}

bool TQuotedPrintable::DecodeLine(const QByteArray& line, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + line.size() + 2);
    bool soft = false;
    char* dst = DecodeLine(line.constData(), line.size(), out.data() + start, soft);
    out.resize(dst - out.constData());
    return !soft;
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
        // A word that is not base64 is no encoded word: it stays as it stands.
        const QByteArray text = encoded.toLatin1();
        bytes.resize(text.size() * 3 / 4 + 3);
        char* end = decodeBase64Line(text.constData(), text.size(), bytes.data());
        if (!end)
            return false;
        bytes.resize(end - bytes.constData());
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
