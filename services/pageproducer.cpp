#include "services/pageproducer.h"

#include <cstring>
#include <vector>

namespace {

bool IsTagNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

bool IsSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// The first ">" at or after from, or -1. The C library's byte search looks at many
// characters at a time; a byte that is only half of another character is passed over.
qsizetype IndexOfClose(const QString& text, qsizetype from)
{
    const char* const begin = reinterpret_cast<const char*>(text.constData());
    const char* const end = begin + 2 * text.size();
    for (const char* p = begin + 2 * from; p < end;) {
        const char* hit = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
        if (!hit)
            return -1;
        const qsizetype index = (hit - begin) / 2;
        if (text.at(index) == QLatin1Char('>'))
            return index;
        p = hit + 1;
    }
    return -1;
}

// Reads the parameters of a tag from pos (just after its name) to its closing ">".
// Returns the index of that ">", or -1 when the tag is never closed.
qsizetype ReadParams(const QString& text, qsizetype pos, QStringList& params)
{
    const qsizetype n = text.size();
    for (;;) {
        while (pos < n && IsSpace(text.at(pos)))
            ++pos;
        if (pos >= n)
            return -1;
        if (text.at(pos) == QLatin1Char('>'))
            return pos;
        QString param;
        while (pos < n && !IsSpace(text.at(pos)) && text.at(pos) != QLatin1Char('>')) {
            const QChar c = text.at(pos);
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype close = text.indexOf(c, pos + 1);
                if (close < 0)
                    return -1;
                param += text.mid(pos + 1, close - pos - 1);
                pos = close + 1;
                continue;
            }
            param += c;
            ++pos;
        }
        params.append(param);
    }
}

// Where the tag whose parameters start at each candidate position would close. The
// scan for a tag's ">" depends only on the position and on whether it is inside a quote,
// so one pass from the end of the text answers every candidate: a text of many unclosed
// tags costs its length, not its length times the number of tags.
// No ">" comes after lastClose, so the pass starts there.
std::vector<qsizetype> TagCloses(const QString& text, qsizetype lastClose, const std::vector<qsizetype>& starts)
{
    std::vector<qsizetype> closes(starts.size(), -1);
    qsizetype outside = -1, inDouble = -1, inSingle = -1; // the answers for the next position
    size_t next = starts.size();
    while (next > 0 && starts[next - 1] > lastClose)
        --next;
    for (qsizetype pos = lastClose; pos >= 0 && next > 0; --pos) {
        const QChar c = text.at(pos);
        const qsizetype o = c == QLatin1Char('>')    ? pos
                            : c == QLatin1Char('"')  ? inDouble
                            : c == QLatin1Char('\'') ? inSingle
                                                     : outside;
        inDouble = c == QLatin1Char('"') ? outside : inDouble;
        inSingle = c == QLatin1Char('\'') ? outside : inSingle;
        outside = o;
        while (next > 0 && starts[next - 1] == pos)
            closes[--next] = outside;
    }
    return closes;
}

} // namespace

QString TPageProducer::ContentFromString(const QString& Template) const
{
    const qsizetype n = Template.size();
    // Every tag ends at a ">": without one after the first "<#" the text has no tag and
    // stands as it is, and no "<#" after the last ">" starts one.
    const qsizetype first = Template.indexOf(QLatin1String("<#"));
    if (first < 0 || IndexOfClose(Template, first + 2) < 0)
        return Template;
    const qsizetype lastClose = Template.lastIndexOf(QLatin1Char('>'));
    // Every "<#" followed by a name: where it stands, and the position after the name,
    // where its parameters start.
    std::vector<qsizetype> ats, starts;
    for (qsizetype at = first; at >= 0 && at < lastClose; at = Template.indexOf(QLatin1String("<#"), at + 2)) {
        qsizetype pos = at + 2;
        while (pos < n && IsTagNameChar(Template.at(pos)))
            ++pos;
        if (pos > at + 2) {
            ats.push_back(at);
            starts.push_back(pos);
        }
    }
    const std::vector<qsizetype> closes = TagCloses(Template, lastClose, starts);

    // The text before "from" is in the result; a "<#" that is no tag stays where it is.
    QString out;
    out.reserve(n);
    qsizetype from = 0;
    for (size_t k = 0; k < ats.size(); ++k) {
        const qsizetype at = ats[k];
        if (at < from || closes[k] < 0)
            continue;
        QStringList params;
        const qsizetype close = ReadParams(Template, starts[k], params);
        if (close < 0)
            continue;
        out.append(QStringView(Template).mid(from, at - from));
        QString replace;
        if (OnHTMLTag)
            OnHTMLTag(Template.mid(at + 2, starts[k] - at - 2), params, replace);
        out += replace;
        from = close + 1;
    }
    out.append(QStringView(Template).mid(from));
    return out;
}

QStringList TPageProducer::ContentFromLines(const QStringList& Lines) const
{
    return SplitProducedLines(ContentFromString(Lines.join(QLatin1Char('\n'))));
}

QStringList SplitProducedLines(const QString& Text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(Text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && Text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(Text.mid(start));
    return lines;
}
