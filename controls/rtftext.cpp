/*
 * Converts between RTF and a QTextDocument, covering paragraphs, fonts, sizes, bold, italic,
 * underline and text colour. For loading, RtfReader::Read walks the string once and hands literal
 * text to Insert and control words to Control; both act on the current state and destination,
 * which "{" saves and "}" restores. Text gathers in a run that FlushRun puts into the document.
 * For saving, SaveRtfText walks blocks and fragments, collecting the font and colour tables while
 * it writes the body, and puts the header in front at the end. Reader and writer rely on each
 * other's conventions, so a change to one usually needs a matching change in the other.
 */
#include "controls/rtftext.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// What a group inherits at "{" and gives back at "}". Because skip is part of it, ignoring a
// destination covers its nested groups and ends by itself at the closing brace.
struct RtfState
{
    QTextCharFormat format;
    bool skip = false;
    int unicodeSkip = 1;
};

struct RtfReader
{
    // A reference, not a copy: the source string must outlive the reader.
    const QString& in;
    int pos = 0;
    QTextCursor cursor;
    QMap<int, QString> fonts;
    // The index is the number used by "\cf"; the empty entry that opens a table takes index 0.
    QList<QColor> colors;
    QList<RtfState> stack;
    RtfState state;
    // Destination being read: 0 text, 1 font table, 2 colour table.
    QList<int> destinations{0};
    QString fontName;
    int red = 0, green = 0, blue = 0;
    bool firstParagraph = true;
    int pendingSkip = 0;
    // Text read but not yet in the document, and its format.
    QString run;
    QTextCharFormat runFormat;

    RtfReader(const QString& text, QTextDocument* doc) : in(text), cursor(doc) {}

    void Insert(const QString& text)
    {
        if (state.skip || text.isEmpty())
            return;
        const int destination = destinations.last();
        if (destination == 1) {
            // A name can arrive in several pieces when it holds escapes; Read stores it when the
            // entry's group closes.
            fontName += text;
            return;
        }
        if (destination == 2) {
            // Each ";" ends one colour. In "{\colortbl;\red255\green0\blue0;}" the first stores
            // black as entry 0 and the second stores red as entry 1. Read flushes its text before
            // every control word, so the components are those set ahead of the semicolon.
            for (int i = int(text.count(QLatin1Char(';'))); i > 0; --i) {
                colors << QColor(red, green, blue);
                red = green = blue = 0;
            }
            return;
        }
        // Text of one format gathers into a run that goes into the document in one
        // insertion: a piece at a time, a long memo of escaped characters would cost
        // the square of its length.
        if (!run.isEmpty() && runFormat != state.format)
            FlushRun();
        // The format is fixed by the first piece; later pieces join only while the current format
        // equals it.
        if (run.isEmpty())
            runFormat = state.format;
        run += text;
    }

    void FlushRun()
    {
        if (run.isEmpty())
            return;
        cursor.insertText(run, runFormat);
        run.clear();
    }

    void Control(QStringView word, bool hasParam, int param)
    {
        const int destination = destinations.last();
        if (word == QLatin1String("fonttbl")) {
            // Only the top entry changes, so the brace that closes the table returns to the
            // destination outside it.
            destinations.last() = 1;
        } else if (word == QLatin1String("colortbl")) {
            destinations.last() = 2;
        } else if (word == QLatin1String("stylesheet") || word == QLatin1String("info") || word == QLatin1String("pict")
                   || word == QLatin1String("object") || word == QLatin1String("header")
                   || word == QLatin1String("footer") || word == QLatin1String("listtable")
                   || word == QLatin1String("listoverridetable") || word == QLatin1String("generator")) {
            // Insert and "\par" test this flag, so nothing from these groups reaches the document.
            state.skip = true;
        } else if (word == QLatin1String("tab")) {
            Insert(QStringLiteral("\t"));
        } else if (word == QLatin1String("uc")) {
            state.unicodeSkip = param;
        } else if (word == QLatin1String("u")) {
            // Also in the font table: the writer escapes font names as it escapes text.
            Insert(QString(QChar(ushort(param < 0 ? param + 65536 : param))));
            // Set after the character itself is inserted, so that only what follows it is dropped.
            pendingSkip = state.unicodeSkip;
        } else if (destination == 1) {
            // The destination is tested before the formatting words, so here "\f1" numbers the
            // entry being defined instead of switching the text's font.
            if (word == QLatin1String("f"))
                fontNumber = param;
        } else if (destination == 2) {
            if (word == QLatin1String("red"))
                red = param;
            else if (word == QLatin1String("green"))
                green = param;
            else if (word == QLatin1String("blue"))
                blue = param;
        } else if (word == QLatin1String("par")) {
            if (!state.skip) {
                // The gathered text belongs to the paragraph that ends here; inserted after the
                // new block it would land in the wrong one.
                FlushRun();
                cursor.insertBlock(QTextBlockFormat(), state.format);
            }
        } else if (word == QLatin1String("line")) {
            Insert(QString(QChar::LineSeparator));
        } else if (word == QLatin1String("plain")) {
            state.format = QTextCharFormat();
        } else if (word == QLatin1String("b")) {
            // "\b" and "\b1" switch bold on, "\b0" switches it off; italic and underline follow
            // the same rule.
            state.format.setFontWeight(hasParam && param == 0 ? QFont::Normal : QFont::Bold);
        } else if (word == QLatin1String("i")) {
            state.format.setFontItalic(!(hasParam && param == 0));
        } else if (word == QLatin1String("ul")) {
            state.format.setFontUnderline(!(hasParam && param == 0));
        } else if (word == QLatin1String("ulnone")) {
            state.format.setFontUnderline(false);
        } else if (word == QLatin1String("fs")) {
            // The parameter counts half points: "\fs21" is 10.5 points. Zero or less leaves the
            // size alone.
            if (param > 0)
                state.format.setFontPointSize(param / 2.0);
        } else if (word == QLatin1String("f")) {
            // A number missing from the font table keeps the current font.
            if (fonts.contains(param))
                state.format.setFontFamilies({fonts.value(param)});
        } else if (word == QLatin1String("cf")) {
            // Entry 0 of the table is the automatic colour.
            if (param > 0 && param < colors.size())
                state.format.setForeground(colors.at(param));
            else
                state.format.clearForeground();
        } else if (word == QLatin1String("emdash")) {
            Insert(QString(QChar(0x2014)));
        } else if (word == QLatin1String("endash")) {
            Insert(QString(QChar(0x2013)));
        } else if (word == QLatin1String("bullet")) {
            Insert(QString(QChar(0x2022)));
        }
    }

    int fontNumber = 0;

    // One pass over the source. Plain characters collect in a local buffer that is flushed before
    // a brace or control word can change the state, so they get the format in force where they
    // stood.
    void Read()
    {
        QStringDecoder cp1252("windows-1252");
        // The characters of "\'hh" bytes, decoded once each.
        QString bytes[256];
        bool decoded[256] = {};
        QString text;
        auto flush = [&] {
            Insert(text);
            text.clear();
        };
        while (pos < in.size()) {
            const QChar c = in[pos];
            if (c == QLatin1Char('{')) {
                flush();
                // Both lists grow together; destinations starts with one entry of its own and so
                // stays one longer than the stack.
                stack << state;
                destinations << destinations.last();
                ++pos;
            } else if (c == QLatin1Char('}')) {
                flush();
                // Only a group nested inside the table is an entry. In "{\fonttbl{\f0\fnil
                // Arial;}}" the inner brace finds 1 above 1 and stores "Arial" under 0; the outer
                // one finds 1 above 0 and stores nothing.
                if (destinations.last() == 1 && destinations.size() > 1 && destinations[destinations.size() - 2] == 1) {
                    // The end of one font entry.
                    fontName = fontName.trimmed();
                    if (fontName.endsWith(QLatin1Char(';')))
                        fontName.chop(1);
                    fonts[fontNumber] = fontName;
                    fontName.clear();
                }
                // An unmatched "}" is ignored, which also keeps the first destination in place for
                // every last() call.
                if (!stack.isEmpty()) {
                    state = stack.takeLast();
                    destinations.removeLast();
                }
                ++pos;
            } else if (c == QLatin1Char('\\')) {
                ++pos;
                if (pos >= in.size())
                    break;
                const QChar n = in[pos];
                if (n == QLatin1Char('\\') || n == QLatin1Char('{') || n == QLatin1Char('}')) {
                    // An escaped character counts as one fallback character, as a hex byte or a
                    // plain character does.
                    if (pendingSkip > 0)
                        --pendingSkip;
                    else
                        text += n;
                    ++pos;
                } else if (n == QLatin1Char('\'')) {
                    // Two hex digits follow the quote: "\'e9" gives 233. When the source ends
                    // early, the step of three may pass its end, which simply ends the loop.
                    const int byte = QStringView(in).mid(pos + 1, 2).toInt(nullptr, 16) & 0xff;
                    pos += 3;
                    if (pendingSkip > 0) {
                        --pendingSkip;
                        continue;
                    }
                    if (!decoded[byte])
                        bytes[byte] = cp1252.decode(QByteArray(1, char(byte)));
                    decoded[byte] = true;
                    text += bytes[byte];
                } else if (n == QLatin1Char('*')) {
                    // "\*" marks a destination that a reader may ignore if it does not know it;
                    // here each one is ignored until its group closes.
                    state.skip = true;
                    ++pos;
                } else if (n == QLatin1Char('~')) {
                    text += QChar(0xA0);
                    ++pos;
                } else if (n == QLatin1Char('\r') || n == QLatin1Char('\n')) {
                    flush();
                    // A backslash before a line break means the same as "\par". For a CR LF pair
                    // the LF is then dropped as a raw break, so one paragraph results.
                    Control(QStringLiteral("par"), false, 0);
                    ++pos;
                } else if (n.isLetter()) {
                    flush();
                    int start = pos;
                    // A control word is letters, an optional minus sign with digits, and one space
                    // that belongs to it. "\fs24 Text" gives "fs" with 24 and leaves "Text"; a
                    // second space would be text.
                    while (pos < in.size() && in[pos].isLetter())
                        ++pos;
                    const QStringView word = QStringView(in).mid(start, pos - start);
                    start = pos;
                    if (pos < in.size() && in[pos] == QLatin1Char('-'))
                        ++pos;
                    while (pos < in.size() && in[pos].isDigit())
                        ++pos;
                    bool hasParam = pos > start;
                    const int param = hasParam ? QStringView(in).mid(start, pos - start).toInt() : 0;
                    if (pos < in.size() && in[pos] == QLatin1Char(' '))
                        ++pos;
                    Control(word, hasParam, param);
                } else {
                    ++pos;
                }
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                // Raw breaks only lay out the source, so they add no text and use up no fallback
                // count.
                ++pos;
            } else {
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    text += c;
                ++pos;
            }
        }
        flush();
        // The order matters: the first call moves the last characters into the run, this one moves
        // the run into the document.
        FlushRun();
    }
};

QString Escape(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\tab ");
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            out += QStringLiteral("\\'%1").arg(int(u), 2, 16, QLatin1Char('0')); // a raw break is no text in RTF
        else if (c == QChar::LineSeparator)
            out += QStringLiteral("\\line ");
        else if (u > 127)
            out += QStringLiteral("\\u%1\\'3f").arg(u > 32767 ? int(u) - 65536 : int(u));
        else
            out += c;
    }
    return out;
}

} // namespace

bool IsRtfText(const QString& text)
{
    // White space before the header is allowed.
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

void LoadRtfText(QTextDocument* document, const QString& rtf)
{
    document->clear();
    if (!IsRtfText(rtf)) {
        document->setPlainText(rtf);
        return;
    }
    RtfReader reader(rtf, document);
    reader.Read();
    // The writer ends the last paragraph with "\par" too: no empty line at the end.
    QTextBlock last = document->lastBlock();
    // A block's length counts its separator, so an empty one has length 1. "a\par b\par" loads as
    // "a", "b" and an empty block; deleting one character back from the end removes only that last
    // block.
    if (last.length() <= 1 && document->blockCount() > 1) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.deletePreviousChar();
    }
}

QString SaveRtfText(const QTextDocument* document)
{
    // Arial is always entry 0, the font "\deff0" names, and also serves fragments without a
    // family.
    QStringList fonts{QStringLiteral("Arial")};
    QList<QColor> colors;
    QString body;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            const QString family = families.isEmpty() ? QStringLiteral("Arial") : families.first();
            int fontIndex = fonts.indexOf(family);
            if (fontIndex < 0) {
                fonts << family;
                fontIndex = fonts.size() - 1;
            }
            const double points = format.fontPointSize() > 0 ? format.fontPointSize() : 10.0;
            // Each fragment starts from "\plain", so only the attributes it has need writing and
            // none carry over from the fragment before.
            QString run = QStringLiteral("\\plain\\f%1\\fs%2").arg(fontIndex).arg(qRound(points * 2));
            // Weights below QFont::Bold, such as DemiBold, are saved as normal.
            if (format.fontWeight() >= QFont::Bold)
                run += QStringLiteral("\\b");
            if (format.fontItalic())
                run += QStringLiteral("\\i");
            if (format.fontUnderline())
                run += QStringLiteral("\\ul");
            // Text without a colour of its own gets no "\cf" and so stays in the automatic colour.
            if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor color = format.foreground().color();
                int colorIndex = colors.indexOf(color);
                if (colorIndex < 0) {
                    colors << color;
                    colorIndex = colors.size() - 1;
                }
                // Shifted by one because the table written below opens with an empty entry: the
                // first collected colour is "\cf1".
                run += QStringLiteral("\\cf%1").arg(colorIndex + 1);
            }
            // The space ends the last control word and is swallowed on reading, so a fragment's
            // own leading space survives.
            body += run + QLatin1Char(' ') + Escape(fragment.text());
        }
        body += QStringLiteral("\\par\r\n");
    }
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl");
    for (int i = 0; i < fonts.size(); ++i)
        out += QStringLiteral("{\\f%1\\fnil %2;}").arg(QString::number(i), Escape(fonts.at(i)));
    out += QStringLiteral("}\r\n{\\colortbl;");
    for (const QColor& c : colors)
        out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
    out += QStringLiteral("}\r\n\\pard ") + body + QStringLiteral("}\r\n");
    return out;
}
