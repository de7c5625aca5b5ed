#include "services/pageproducer.h"

namespace {

bool IsTagNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

bool IsSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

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

} // namespace

QString TPageProducer::ContentFromString(const QString& Template) const
{
    QString out;
    out.reserve(Template.size());
    qsizetype from = 0;
    const qsizetype n = Template.size();
    for (;;) {
        const qsizetype at = Template.indexOf(QLatin1String("<#"), from);
        if (at < 0)
            break;
        qsizetype pos = at + 2;
        while (pos < n && IsTagNameChar(Template.at(pos)))
            ++pos;
        QStringList params;
        const qsizetype close = pos > at + 2 ? ReadParams(Template, pos, params) : -1;
        if (close < 0) {
            // Not a tag: keep the "<#" and look further on.
            out += Template.mid(from, at + 2 - from);
            from = at + 2;
            continue;
        }
        out += Template.mid(from, at - from);
        QString replace;
        if (OnHTMLTag)
            OnHTMLTag(Template.mid(at + 2, pos - at - 2), params, replace);
        out += replace;
        from = close + 1;
    }
    out += Template.mid(from);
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
