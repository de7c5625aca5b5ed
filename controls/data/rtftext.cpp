#include "controls/data/rtftext.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <array>
#include <string>

namespace {

struct RtfState
{
    QTextCharFormat format;
    bool skip = false;
    int unicodeSkip = 1;
};

// The characters of the bytes of code page 1252, decoded once for the program.
const QString& Cp1252Char(int byte)
{
    static const std::array<QString, 256> chars = [] {
        std::array<QString, 256> table;
        QStringDecoder cp1252("windows-1252");
        for (int b = 0; b < 256; ++b)
            table[b] = cp1252.decode(QByteArray(1, char(b)));
        return table;
    }();
    return chars[byte];
}

// QChar's tests, with the ASCII answers first.
bool IsLetter(char16_t c)
{
    return c < 128 ? char16_t((c | 0x20) - u'a') < 26 : QChar(c).isLetter();
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

struct RtfReader
{
    const QString& in;
    qsizetype pos = 0;
    QTextCursor cursor;
    QMap<int, QString> fonts;
    QList<QColor> colors;
    QList<RtfState> stack;
    RtfState state;
    // Destination being read: 0 text, 1 font table, 2 colour table.
    QList<int> destinations{0};
    QString fontName;
    int red = 0, green = 0, blue = 0;
    int pendingSkip = 0;
    int fontNumber = 0;
    // Characters read under the current state and destination, not yet taken in, and
    // the end of those among them that came from control words ("\u", "\tab", ...).
    std::u16string text;
    size_t wordCharsEnd = 0;
    // Text taken in but not yet in the document, and its format.
    QString run;
    QTextCharFormat runFormat;
    // Paragraph settings: "\pard" resets them, "\li" indents (twips); "\par" keeps them.
    QTextBlockFormat paragraph;

    RtfReader(const QString& rtf, QTextDocument* doc) : in(rtf), cursor(doc) {}

    // Takes in the characters read so far. Every change of state or destination comes
    // after this, so the characters go where the state they were read in sends them.
    void Flush()
    {
        if (text.empty())
            return;
        if (!state.skip) {
            const int destination = destinations.last();
            if (destination == 1) {
                fontName.append(QStringView(text));
            } else if (destination == 2) {
                for (auto i = std::count(text.begin(), text.end(), u';'); i > 0; --i) {
                    colors << QColor(red, green, blue);
                    red = green = blue = 0;
                }
            } else {
                // Text of one format gathers into a run that goes into the document in
                // one insertion: a piece at a time, a long memo of escaped characters
                // would cost the square of its length.
                if (!run.isEmpty() && runFormat != state.format)
                    FlushRun();
                if (run.isEmpty())
                    runFormat = state.format;
                run.append(QStringView(text));
            }
        }
        text.clear();
        wordCharsEnd = 0;
    }

    void FlushRun()
    {
        if (run.isEmpty())
            return;
        cursor.insertText(run, runFormat);
        run.resize(0);
    }

    // A control word that stands for a character, read as text; false for other words.
    // "\tab" and "\u" count in every destination (the writer escapes font names as it
    // escapes text), the dashes and the bullet only in the text.
    bool CharacterWord(QStringView word, int param)
    {
        if (word.size() == 1 && word[0] == u'u') {
            text += char16_t(param < 0 ? param + 65536 : param);
            pendingSkip = state.unicodeSkip;
        } else if (word == u"tab") {
            text += u'\t';
        } else if (destinations.last() != 0) {
            return false;
        } else if (word == u"line") {
            text += char16_t(QChar::LineSeparator);
        } else if (word == u"emdash") {
            text += char16_t(0x2014);
        } else if (word == u"endash") {
            text += char16_t(0x2013);
        } else if (word == u"bullet") {
            text += char16_t(0x2022);
        } else {
            return false;
        }
        wordCharsEnd = text.size();
        return true;
    }

    void Control(QStringView word, bool hasParam, int param)
    {
        const int destination = destinations.last();
        if (word == QLatin1String("fonttbl")) {
            destinations.last() = 1;
        } else if (word == QLatin1String("colortbl")) {
            destinations.last() = 2;
        } else if (word == QLatin1String("stylesheet") || word == QLatin1String("info") || word == QLatin1String("pict")
                   || word == QLatin1String("object") || word == QLatin1String("header")
                   || word == QLatin1String("footer") || word == QLatin1String("listtable")
                   || word == QLatin1String("listoverridetable") || word == QLatin1String("generator")) {
            state.skip = true;
        } else if (word == QLatin1String("uc")) {
            state.unicodeSkip = param;
        } else if (destination == 1) {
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
                FlushRun();
                cursor.insertBlock(paragraph, state.format);
            }
        } else if (word == QLatin1String("pard") || word == QLatin1String("li")) {
            if (!state.skip) {
                FlushRun();
                if (word == QLatin1String("pard"))
                    paragraph = QTextBlockFormat();
                else
                    paragraph.setLeftMargin(std::max(0, param) / 15.0);
                cursor.setBlockFormat(paragraph);
            }
        } else if (word == QLatin1String("plain")) {
            state.format = QTextCharFormat();
        } else if (word == QLatin1String("b")) {
            state.format.setFontWeight(hasParam && param == 0 ? QFont::Normal : QFont::Bold);
        } else if (word == QLatin1String("i")) {
            state.format.setFontItalic(!(hasParam && param == 0));
        } else if (word == QLatin1String("ul")) {
            state.format.setFontUnderline(!(hasParam && param == 0));
        } else if (word == QLatin1String("ulnone")) {
            state.format.setFontUnderline(false);
        } else if (word == QLatin1String("fs")) {
            if (param > 0)
                state.format.setFontPointSize(param / 2.0);
        } else if (word == QLatin1String("f")) {
            if (fonts.contains(param))
                state.format.setFontFamilies({fonts.value(param)});
        } else if (word == QLatin1String("cf")) {
            // Entry 0 of the table is the automatic colour.
            if (param > 0 && param < colors.size())
                state.format.setForeground(colors.at(param));
            else
                state.format.clearForeground();
        }
    }

    void Read()
    {
        const QChar* const data = in.constData();
        const qsizetype size = in.size();
        while (pos < size) {
            const char16_t c = data[pos].unicode();
            if (c == u'{') {
                Flush();
                stack << state;
                destinations << destinations.last();
                ++pos;
            } else if (c == u'}') {
                Flush();
                if (destinations.last() == 1 && destinations.size() > 1 && destinations[destinations.size() - 2] == 1) {
                    // The end of one font entry.
                    fontName = fontName.trimmed();
                    if (fontName.endsWith(QLatin1Char(';')))
                        fontName.chop(1);
                    fonts[fontNumber] = fontName;
                    fontName.clear();
                }
                if (!stack.isEmpty()) {
                    state = stack.takeLast();
                    destinations.removeLast();
                }
                ++pos;
            } else if (c == u'\\') {
                ++pos;
                if (pos >= size)
                    break;
                const QChar n = data[pos];
                if (n == QLatin1Char('\\') || n == QLatin1Char('{') || n == QLatin1Char('}')) {
                    if (pendingSkip > 0)
                        --pendingSkip;
                    else
                        text += n.unicode();
                    ++pos;
                } else if (n == QLatin1Char('\'')) {
                    int byte;
                    const int high = pos + 2 < size ? HexDigit(data[pos + 1].unicode()) : -1;
                    const int low = high >= 0 ? HexDigit(data[pos + 2].unicode()) : -1;
                    if (low >= 0)
                        byte = high * 16 + low;
                    else
                        byte = QStringView(in).mid(pos + 1, 2).toInt(nullptr, 16) & 0xff;
                    pos += 3;
                    if (pendingSkip > 0) {
                        --pendingSkip;
                        continue;
                    }
                    const QString& decoded = Cp1252Char(byte);
                    text.append(reinterpret_cast<const char16_t*>(decoded.constData()), size_t(decoded.size()));
                } else if (n == QLatin1Char('*')) {
                    // The group is skipped from here, with the characters read since the
                    // last control word; those of control words before it stay.
                    text.resize(wordCharsEnd);
                    Flush();
                    state.skip = true;
                    ++pos;
                } else if (n == QLatin1Char('~')) {
                    text += char16_t(0xA0);
                    ++pos;
                } else if (n == QLatin1Char('\r') || n == QLatin1Char('\n')) {
                    Flush();
                    Control(u"par", false, 0);
                    ++pos;
                } else if (IsLetter(n.unicode())) {
                    qsizetype start = pos;
                    while (pos < size && IsLetter(data[pos].unicode()))
                        ++pos;
                    const QStringView word(data + start, pos - start);
                    // The parameter: an optional "-" and digits; 0 when it is no number of
                    // int's range. Up to nine ASCII digits are added up here, the rest
                    // (more digits, digits of other scripts) read as QString reads them.
                    start = pos;
                    const bool negative = pos < size && data[pos] == QLatin1Char('-');
                    if (negative)
                        ++pos;
                    const qsizetype digits = pos;
                    int value = 0;
                    bool ascii = true;
                    for (; pos < size; ++pos) {
                        const char16_t d = data[pos].unicode();
                        if (char16_t(d - u'0') < 10) {
                            if (pos - digits < 9)
                                value = value * 10 + (d - u'0');
                        } else if (d >= 128 && QChar(d).isDigit()) {
                            ascii = false;
                        } else {
                            break;
                        }
                    }
                    const bool hasParam = pos > start;
                    int param = negative ? -value : value;
                    if (hasParam && (!ascii || pos - digits < 1 || pos - digits > 9))
                        param = QStringView(data + start, pos - start).toInt();
                    if (pos < size && data[pos] == QLatin1Char(' '))
                        ++pos;
                    if (!CharacterWord(word, param)) {
                        Flush();
                        Control(word, hasParam, param);
                    }
                } else {
                    ++pos;
                }
            } else if (c == u'\r' || c == u'\n') {
                ++pos;
            } else if (pendingSkip > 0) {
                --pendingSkip;
                ++pos;
            } else {
                // Plain characters up to the next one that means something, taken at once.
                qsizetype end = pos + 1;
                while (end < size) {
                    const char16_t e = data[end].unicode();
                    if (e == u'{' || e == u'}' || e == u'\\' || e == u'\r' || e == u'\n')
                        break;
                    ++end;
                }
                text.append(reinterpret_cast<const char16_t*>(data + pos), size_t(end - pos));
                pos = end;
            }
        }
        Flush();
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
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

void LoadRtfText(QTextDocument* document, const QString& rtf)
{
    document->clear();
    if (!IsRtfText(rtf)) {
        document->setPlainText(rtf);
        return;
    }
    // As when plain text is set: loading is no step the user can undo, and the document
    // is laid out once, at the end.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    RtfReader reader(rtf, document);
    reader.cursor.beginEditBlock();
    reader.Read();
    // The writer ends the last paragraph with "\par" too: no empty line at the end.
    QTextBlock last = document->lastBlock();
    if (last.length() <= 1 && document->blockCount() > 1) {
        reader.cursor.movePosition(QTextCursor::End);
        reader.cursor.deletePreviousChar();
    }
    reader.cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

QString SaveRtfText(const QTextDocument* document)
{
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
            QString run = QStringLiteral("\\plain\\f%1\\fs%2").arg(fontIndex).arg(qRound(points * 2));
            if (format.fontWeight() >= QFont::Bold)
                run += QStringLiteral("\\b");
            if (format.fontItalic())
                run += QStringLiteral("\\i");
            if (format.fontUnderline())
                run += QStringLiteral("\\ul");
            if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor color = format.foreground().color();
                int colorIndex = colors.indexOf(color);
                if (colorIndex < 0) {
                    colors << color;
                    colorIndex = colors.size() - 1;
                }
                run += QStringLiteral("\\cf%1").arg(colorIndex + 1);
            }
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
