/*
 * Turns the change texts of a work request into its history page. StartPage or BuildFromRows
 * supplies the rows, StartRows resets the state, and BuildMore takes row after row through
 * BuildRow, where FieldSection and MemoExcerpt write table lines by way of Header and WriteRow.
 * Until the end the page holds single private characters in place of markup, so text can be
 * measured and encoded around them; HTMLPage swaps them for HTML. The output of a running call
 * collects in m_page and moves to MarkedPage when the call ends. EndPage closes the page, after
 * which BuildMore adds nothing until StartRows runs again.
 */
#include "services/changehtml.h"

#include "services/rules.h"
#include "services/webtext.h"

#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <algorithm>
#include <QLocale>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <memory>

namespace {

// Token N of the page.
QString T(int N)
{
    // Token N is the character U+E000 plus N. N has to stay below 0x20, the size of the table that
    // turns tokens into HTML.
    return QString(QChar(char16_t(0xE000 + N)));
}

const QString Added = T(4), Cleared = T(5), Deleted = T(3);

QString Strike(const QString& X)
{
    return T(0x17) + X + T(0x16);
}

QString Under(const QString& X)
{
    return T(0x19) + X + T(0x18);
}

// The replacement of each token, in the order of the page's table.
const QList<QPair<int, QString>>& Tokens()
{
    // Opening and closing tags are separate entries, so code that writes one token of a pair has
    // to write the other. The \r in some texts is where HTMLLines cuts the page. Numbers such as
    // 0xA and 0xD have no entry and stay empty in TokenHtml.
    static const QList<QPair<int, QString>> tokens{
        {0x1B, QStringLiteral("<font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#000080\">")},
        {0x1A, QStringLiteral("</font>")},
        {0x19, QStringLiteral("<u><font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#0000ff\">")},
        {0x18, QStringLiteral("</font></u>")},
        {0x17, QStringLiteral("<strike><font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#008080\">")},
        {0x16, QStringLiteral("</font></strike>")},
        {0x15, QStringLiteral("&lt;")},
        {0x14, QStringLiteral("&gt;")},
        {0x13, QStringLiteral("<html><head><title>")},
        {0x12, QStringLiteral("\r</title></head><body>")},
        {0x11, QStringLiteral("<p align=\"center\"><b><font face=\"Arial\" color=\"#000080\" size=\"2\">")},
        {0x10, QStringLiteral("</font></b></p>")},
        {0xF, QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=\"122\">")},
        {0xE, QStringLiteral("<TR> <th COLSPAN=3 ALIGN=\"left\" height=\"30\" valign=\"bottom\"><font FACE=\"MS Sans "
                             "Serif\" SIZE=\"1\">")},
        {0xC, QStringLiteral("</font></th> </TR>")},
        {0xB, QStringLiteral("</table>")},
        {0x9, QStringLiteral("<tr><td width=\"20\" height=\"10\"></td>\r    <td width=\"98\" height=\"10\"><u><font "
                             "FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#800000\">Field</font></u></td>\r    <td "
                             "height=\"10\"></font><u><font FACE=\"MS Sans Serif\" SIZE=\"1\" "
                             "COLOR=\"#800000\">Change</td></tr>")},
        {0x8, QStringLiteral("<tr><td width=\"20\" height=\"10\"></td>\r    <td width=\"98\" valign=\"top\" "
                             "height=\"10\"><font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#000000\">")},
        {0x7, QStringLiteral("\r    <td height=\"10\" valign=\"top\"><font FACE=\"MS Sans Serif\" SIZE=\"1\" "
                             "COLOR=\"#000000\">")},
        {0x6, QStringLiteral("</font></td>")},
        {0x5, QStringLiteral("<font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#000080\">&lt;Cleared&gt;</font>")},
        {0x4, QStringLiteral("<font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#000080\">&lt;Added&gt;</font>")},
        {0x3, QStringLiteral("<font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#000080\">&lt;Deleted&gt;</font>")},
        {0x2, QStringLiteral("<br>")},
        {0x1, QStringLiteral("</body></html>")},
    };
    return tokens;
}

// The replacement of each token by its number.
const std::array<QString, 0x20>& TokenHtml()
{
    static const std::array<QString, 0x20> html = [] {
        // The token number is the index, so an entry of 0x20 or more in the list would write past
        // the end of this array.
        std::array<QString, 0x20> table;
        for (const auto& [token, replacement] : Tokens())
            table[size_t(token)] = replacement;
        return table;
    }();
    return html;
}

} // namespace

QString ChangeMarkHtml(int Mark)
{
    return Mark > 0 && Mark < 0x20 ? TokenHtml()[size_t(Mark)] : QString();
}

QString ChangeMarksToHtml(const QString& Text)
{
    // Every token by its HTML in one pass (no replacement holds a token, so this is the
    // same as replacing them one after the other in the order of the table).
    const std::array<QString, 0x20>& html = TokenHtml();
    QString page;
    page.reserve(Text.size() * 4);
    const QChar* data = Text.constData();
    const qsizetype size = Text.size();
    // Start of the stretch not yet copied. For "ab", token 2, "c" the loop copies ab and the tag
    // at i = 2 and moves run to 3; the append after the loop adds c. A private character without
    // HTML simply remains part of the stretch.
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0xE000 || c >= 0xE020 || html[c - 0xE000].isEmpty())
            continue;
        page.append(data + run, i - run);
        page.append(html[c - 0xE000]);
        run = i + 1;
    }
    page.append(data + run, size - run);
    return page;
}

// The raw lines of a change text and where its sections begin (lower-case names).
struct TChangeText
{
    QStringList lines;
    // Each name leads to the index of its header line in lines, so the content starts one line
    // further on.
    QHash<QString, int> sections;

    explicit TChangeText(const QString& Text)
    {
        // Lines end at CR LF, a lone CR or a lone LF.
        const QChar* data = Text.constData();
        const qsizetype size = Text.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = data[i].unicode();
            if (c != u'\r' && c != u'\n')
                continue;
            // Taken from the break before, so empty lines are kept: MemoExcerpt counts lines and
            // needs them.
            lines.append(Text.mid(start, i - start));
            if (c == u'\r' && i + 1 < size && data[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        lines.append(Text.mid(start));
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                const QString name = line.mid(1, line.size() - 2).toLower();
                // When a name comes up twice, the first place counts.
                if (!sections.contains(name))
                    sections.insert(name, i);
            }
        }
    }
    bool Has(const QString& Name) const { return sections.contains(Name.toLower()); }
    // The section's lines without blank lines and lines beginning with a blank.
    QStringList Section(const QString& Name) const
    {
        QStringList result;
        const int start = sections.value(Name.toLower(), -1);
        if (start < 0)
            return result;
        for (int i = start + 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            // Any line that starts with [ ends the section, whether or not it is a complete
            // header.
            if (line.startsWith(QLatin1Char('[')))
                break;
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(' ')))
                continue;
            result.append(line);
        }
        return result;
    }
};

namespace {

// Splits Status_.1=Open into Status_, 1 and Open. The dot has to be the last but one character of
// the key, so an unchanged key line such as Person_=USER1 is refused. Since the first = divides,
// the value may hold more of them. Kind may already be set when the result is false; Field and
// Value are not.
bool SplitChange(const QString& Line, QString& Field, QChar& Kind, QString& Value)
{
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    const QString key = Line.left(eq);
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot != key.size() - 2)
        return false;
    Kind = key.at(dot + 1);
    if (Kind != QLatin1Char('1') && Kind != QLatin1Char('2') && Kind != QLatin1Char('3'))
        return false;
    Field = key.left(dot);
    Value = Line.mid(eq + 1);
    return true;
}

// Field names compare in the schema's current form, ignoring case. The forms are kept
// while a page is built (the schema does not change during a build).
QHash<QString, QString>& CaseNames()
{
    // One store for all objects of the class. StartRows empties it, so names are mapped afresh for
    // each page.
    static QHash<QString, QString> names;
    return names;
}

QString CaseName(const QString& Name)
{
    QHash<QString, QString>& names = CaseNames();
    auto it = names.constFind(Name);
    if (it != names.constEnd())
        return *it;
    // The stored key is the name as it was given, so two spellings take two entries but lead to
    // one result. Comparisons therefore need CaseName on both sides.
    const QString mapped = MapLegacyFieldNameOf(Name).toLower();
    names.insert(Name, mapped);
    return mapped;
}

QString CaseName(const char* Name)
{
    return CaseName(QLatin1String(Name));
}

} // namespace

QString EncodeChangeValue(const QString& Text)
{
    QString encoded = EncodeHtmlText(Text);
    // A private character inside a value would be taken for a token later on, so it becomes a
    // character reference: U+E004 turns into &#xe004;. This happens after the HTML encoding, which
    // would otherwise encode the & of the reference again.
    const auto privateUse = [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xE0FF; };
    if (std::none_of(encoded.cbegin(), encoded.cend(), privateUse))
        return encoded;
    QString result;
    result.reserve(encoded.size());
    for (const QChar c : encoded) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xE0FF)
            result += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
        else
            result += c;
    }
    return result;
}

TZorvChangeHTML::TZorvChangeHTML(QObject* Owner) : QObject(Owner)
{
    const QLocale locale = QLocale::system();
    m_locale = locale;
    // StartRows renews the locale for each page but leaves these two formats as they are.
    LongDatefmt = locale.dateFormat(QLocale::LongFormat);
    ShortTimeFmt = locale.timeFormat(QLocale::ShortFormat);
    const QStringList log{QStringLiteral("_Comment_ID"), QStringLiteral("_Approved"), QStringLiteral("_Comment_Date"),
                          QStringLiteral("_Updated_By"), QStringLiteral("Description_Author_"),
                          QStringLiteral("Description_Date_"), QStringLiteral("Resolution_Author_"),
                          QStringLiteral("Resolution_Date_")};
    // Entries are table.field in lower case. Hidden looks them up through CaseName, so either form
    // of a column name may be written here.
    for (const QString& f : log)
        m_hidden << QStringLiteral("log.") + f.toLower();
    for (int i = 1; i <= 5; ++i) {
        m_hidden << QStringLiteral("log.memo%1_date_").arg(i) << QStringLiteral("log.memo%1_author_").arg(i);
    }
    m_hidden << QStringLiteral("logtime.end_time_") << QStringLiteral("logtime.time_id_");
    // The attachment's names get no line of their own because FieldSection shows them on the line
    // for its type.
    for (const char* f : {"_id", "_name", "_attach_date", "_updated_by", "_object", "_attach_id", "long_name_"})
        m_hidden << QStringLiteral("logatt.") + QLatin1String(f);
    // The other request's ID is shown on the relation line, which reads it from the neighbouring
    // change although it is hidden.
    m_hidden << QStringLiteral("logrel.id_") << QStringLiteral("logrel.other_id_");
}

bool TZorvChangeHTML::Hidden(const QString& Table, const QString& Field) const
{
    // Filled at the first question after StartRows has emptied it, because the mapped names depend
    // on the schema in force. Only the part after the dot is mapped; the table name and the dot
    // are kept.
    if (m_hiddenKeys.isEmpty()) {
        for (const QString& entry : m_hidden) {
            const qsizetype dot = entry.indexOf(QLatin1Char('.'));
            m_hiddenKeys.insert(entry.left(dot + 1) + CaseName(entry.mid(dot + 1)));
        }
    }
    return m_hiddenKeys.contains(Table.toLower() + QLatin1Char('.') + CaseName(Field));
}

QString TZorvChangeHTML::Label(const QString& Table, const QString& Field) const
{
    // Labels are kept until the next StartRows, so changed rules or captions show up with the next
    // page.
    const QString key = Table + QLatin1Char('.') + Field;
    auto kept = m_labels.constFind(key);
    if (kept != m_labels.constEnd())
        return kept.value();
    const QString label = FieldLabel(Table, Field);
    m_labels.insert(key, label);
    return label;
}

QString TZorvChangeHTML::FieldLabel(const QString& Table, const QString& Field) const
{
    // TimeRecord_ is not a column but a name made up by TimeSummary, so no table could supply its
    // label.
    if (Field.compare(QLatin1String("TimeRecord_"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Time Record");
    if (Table == QLatin1String("Log")) {
        // For request fields the label from the rules wins; an empty one falls through to the
        // label table and then to a caption made from the field name.
        if (Rules) {
            const QString label = Rules->GetFieldLabel(Field);
            if (!label.isEmpty())
                return label;
        }
        if (LabelTable) {
            if (TField* f = LabelTable->FindField(Field))
                return f->DisplayLabel();
        }
    }
    return FieldNameToCaption(Field);
}

bool TZorvChangeHTML::FlagField(const TField* Field)
{
    // The key is the address of the field object, so an entry is good only while the tables in
    // m_tables keep their fields.
    auto kept = m_flagFields.constFind(Field);
    if (kept != m_flagFields.constEnd())
        return kept.value();
    const bool flag = IsFlagField(Field);
    m_flagFields.insert(Field, flag);
    return flag;
}

QString TZorvChangeHTML::FormatWhen(double When) const
{
    const QDateTime t = QDateTimeFromDateTime(When);
    return m_locale.toString(t.date(), LongDatefmt) + QLatin1Char(' ') + m_locale.toString(t.time(), ShortTimeFmt);
}

void TZorvChangeHTML::Header(const QString& Editor, double When)
{
    // Whole minutes since day zero. A time such as 9:30 can come out as 569.99999999 minutes of
    // its day; the small addition lifts it to 570 before the fraction is cut.
    const qint64 minute = qint64(std::floor(When * 1440.0 + 1e-7));
    const QString title = QStringLiteral("Change History: ") + ID + QLatin1Char(' ') + EncodeChangeValue(TitleName);
    const QString when = FormatWhen(When) + QStringLiteral(" edit by ") + EncodeChangeValue(Editor);
    if (m_first) {
        if (!BodyOnly)
            m_page += T(0x13) + title + T(0x12);
        // Opens the table that EndPage closes. With BodyOnly the page head is left out here and
        // its closing tags there, so the two tests have to agree.
        m_page += T(0x11) + title + T(0x10) + T(0xF) + T(0xE) + when + T(0xC) + T(0x9);
        m_first = false;
        m_blocks += 3;
    } else if (Editor != m_lastEditor || minute != m_lastMinute) {
        // Rows by one editor within the same minute share a heading: saves at 9:30:05 and 9:30:50
        // stand together, one at 9:31:00 starts a new block.
        m_page += T(0xE) + when + T(0xC) + T(0x9);
        m_blocks += 2;
    }
    m_lastEditor = Editor;
    m_lastMinute = minute;
}

// Label and values must arrive encoded, since they go on the page as they are. An empty old value
// shows the new one alone. An empty new value shows the old one struck out, after Cleared for
// request fields (Log) or Deleted for the related tables.
void TZorvChangeHTML::WriteRow(const QString& Label, const QString& NewValue, const QString& OldValue, bool Log)
{
    ++m_blocks;
    m_page += T(8) + Label + T(6) + T(7);
    if (OldValue.isEmpty())
        m_page += NewValue;
    else if (NewValue.isEmpty())
        m_page += (Log ? Cleared : Deleted) + QStringLiteral("  ") + Strike(OldValue);
    else
        m_page += NewValue + QStringLiteral("  ") + Strike(OldValue);
    m_page += T(6);
}

QString TZorvChangeHTML::NoteReference(const QString&, const QString& NewValue, const QString& OldValue) const
{
    // The result contains tokens, so the caller must not encode it again. The note's number is
    // known only if MemoExcerpt has met that note in a row before; otherwise the text stays
    // without it.
    bool ok = false;
    const int value = NewValue.toInt(&ok);
    QString text;
    if (ok && value != 0) {
        text = T(0x15) + QStringLiteral("Added");
        if (m_noteNumbers.contains(value))
            text += QStringLiteral(" to Note ") + QString::number(m_noteNumbers.value(value));
    } else {
        text = T(0x15) + QStringLiteral("Cleared");
        const int old = OldValue.toInt(&ok);
        if (ok && m_noteNumbers.contains(old))
            text += QStringLiteral(" from Note ") + QString::number(m_noteNumbers.value(old));
    }
    return T(0x1B) + text + T(0x14) + T(0x1A);
}

QStringList TZorvChangeHTML::TimeSummary(const QStringList& Lines) const
{
    // Old values (.1), new values (.2 and .3) and unchanged key lines, all under lower-case field
    // names.
    QHash<QString, QString> oldV, newV, same;
    for (const QString& line : Lines) {
        QString field, value;
        QChar kind;
        if (SplitChange(line, field, kind, value)) {
            (kind == QLatin1Char('1') ? oldV : newV).insert(field.toLower(), value);
        } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0) {
            same.insert(line.left(eq).toLower(), line.mid(eq + 1));
        }
    }
    const QString st = QStringLiteral("start_time_"), et = QStringLiteral("end_time_"), pe = QStringLiteral("person_");
    auto time = [](const QString& t) { return t.isEmpty() ? 0.0 : TextToDateOrNumber(t, true); };
    // An end that is not after the start counts as no time, so lengths are never negative.
    auto span = [](double s, double e) { return e > s ? e - s : 0.0; };
    auto hm = [](double d) { return FormatHoursMinutes(d); };
    const QString key = QStringLiteral("TimeRecord_");
    // A new record has a new start and person and no earlier start, neither changed nor unchanged.
    // A deleted one has old values only.
    const bool added = newV.contains(st) && !oldV.contains(st) && !same.contains(st) && newV.contains(pe);
    const bool deleted = newV.isEmpty() && oldV.contains(st);
    if (added) {
        const double d = span(time(newV.value(st)), time(newV.value(et)));
        // A record without any length gives no line, so it does not appear on the page.
        if (d <= 0)
            return {};
        // The empty .1 line and the .2 line are read back by FieldSection as one change without an
        // old value, which is then marked as added.
        return {key + QStringLiteral(".1="), key + QStringLiteral(".2=") + QLatin1Char(' ') + FormatWhen(time(newV.value(st))) +
                                                  QLatin1Char(' ') + newV.value(pe) + QStringLiteral("  ") + hm(d) +
                                                  QStringLiteral(" (hh:mm)")};
    }
    if (deleted) {
        const double d = span(time(oldV.value(st)), time(oldV.value(et)));
        if (d <= 0)
            return {};
        // The other way round: the empty .2 line makes WriteRow strike out the text and put
        // Deleted before it.
        return {key + QStringLiteral(".1=") + QLatin1Char(' ') + FormatWhen(time(oldV.value(st))) + QLatin1Char(' ') +
                    oldV.value(pe) + QStringLiteral("  ") + hm(d) + QStringLiteral(" (hh:mm)"),
                key + QStringLiteral(".2=")};
    }
    // An edited record becomes one line of kind 3 that carries its own strike and underline
    // tokens, old beside new.
    QString text = key + QStringLiteral(".3=");
    const bool startChanged = oldV.contains(st) && newV.contains(st);
    if (startChanged)
        text += Strike(FormatWhen(time(oldV.value(st)))) + QLatin1Char(' ') + Under(FormatWhen(time(newV.value(st))));
    else
        text += (same.contains(st) ? FormatWhen(time(same.value(st))) : QString()) + QLatin1Char(' ');
    if (oldV.contains(pe) && newV.contains(pe))
        text += QLatin1Char(' ') + Strike(oldV.value(pe)) + QLatin1Char(' ') + Under(newV.value(pe));
    else
        text += QLatin1Char(' ') + same.value(pe);
    double oldSpan, newSpan;
    if (startChanged) {
        // The end may have stayed the same while the start moved; value then falls back to the
        // unchanged end.
        oldSpan = span(time(oldV.value(st)), time(oldV.value(et, same.value(et))));
        newSpan = span(time(newV.value(st)), time(newV.value(et, same.value(et))));
    } else {
        // The start is unchanged, so a length is worked out only for an end that changed. If the
        // end stayed too, both are 0 and the last branch below uses the unchanged times.
        const double s = time(same.value(st));
        oldSpan = oldV.contains(et) ? span(s, time(oldV.value(et))) : 0;
        newSpan = newV.contains(et) ? span(s, time(newV.value(et))) : 0;
    }
    // From 9:00 with the end moved from 10:00 to 10:30, one hour is struck out and one and a half
    // underlined. If start and end moved by the same amount the lengths are equal and the length
    // is shown once.
    if (oldSpan != 0 && newSpan != 0 && oldSpan != newSpan)
        text += QLatin1Char(' ') + Strike(hm(oldSpan)) + QLatin1Char(' ') + Under(hm(newSpan));
    else if (oldSpan != 0 || newSpan != 0)
        text += QLatin1Char(' ') + hm(newSpan);
    else
        text += QLatin1Char(' ') + hm(span(time(same.value(st)), time(same.value(et))));
    return {text + QStringLiteral(" (hh:mm)")};
}

void TZorvChangeHTML::FieldSection(const TChangeText& text, const QString& Table, const QString& Editor, double When)
{
    QStringList lines = text.Section(Table + QStringLiteral(".Edits"));
    if (lines.isEmpty())
        return;
    const bool log = Table == QLatin1String("Log");
    if (Table == QLatin1String("LogRel")) {
        // The history writer records no line for a whole number that goes from empty to 0, and 0
        // is the Peer relation here. This line puts the missing value back, with the kind of the
        // line it is made from.
        auto relationLine = [](const QString& Line) {
            QString field, value;
            QChar kind;
            SplitChange(Line, field, kind, value);
            return QStringLiteral("Relation_.") + kind + (value.isEmpty() ? QStringLiteral("=") : QStringLiteral("=0"));
        };
        // The line goes between the two, because the relation branch below looks for the other
        // request's ID in the change right after it.
        if (lines.size() == 2)
            lines.insert(1, relationLine(lines[0]));
        else if (lines.size() == 4) {
            // Both go in at 2, the second pushing the first back, so the order becomes .1 before
            // .2 as the pairing below expects. lines[0] and lines[1] are not moved by this.
            lines.insert(2, relationLine(lines[1]));
            lines.insert(2, relationLine(lines[0]));
        }
    } else if (Table == QLatin1String("LogAtt")) {
        // Accepts both Type and _Type. If neither is there, kind 0 (linked) was left out as an
        // empty number, and a line for it is added before the last one.
        bool hasType = false;
        for (const QString& l : lines)
            if (l.indexOf(QLatin1String("type"), 0, Qt::CaseInsensitive) == 0 ||
                l.indexOf(QLatin1String("type"), 0, Qt::CaseInsensitive) == 1)
                hasType = true;
        if (lines.size() > 1 && !hasType)
            lines.insert(lines.size() - 1, QStringLiteral("_Type.2=0"));
    } else if (Table == QLatin1String("LogTime")) {
        lines = TimeSummary(lines);
    }

    std::vector<Change> changes;
    for (int i = 0; i < lines.size(); ++i) {
        Change c;
        QString value;
        QChar kind;
        // Lines without a .1, .2 or .3 ending are key lines and make no change of their own.
        if (!SplitChange(lines[i], c.field, kind, value))
            continue;
        c.kind = char(kind.unicode());
        if (kind == QLatin1Char('1')) {
            c.oldValue = value;
            c.hasOld = true;
            QString nextField, nextValue;
            QChar nextKind;
            // An old value and the new value right after it for the same field become one change,
            // and i moves past the second line. A .1 line left alone has hasNew false: the field
            // was emptied or its record deleted.
            if (i + 1 < lines.size() && SplitChange(lines[i + 1], nextField, nextKind, nextValue) &&
                nextField == c.field && nextKind != QLatin1Char('1')) {
                c.newValue = nextValue;
                c.hasNew = true;
                ++i;
            }
        } else {
            c.newValue = value;
            c.hasNew = true;
        }
        changes.push_back(c);
    }

    TTable* fields = m_tables.value(Table);
    for (size_t i = 0; i < changes.size(); ++i) {
        Change c = changes[i];
        QString field = c.field;
        MapLegacyFieldName(field);
        QString label = Label(Table, field);
        QString newText, oldText;
        bool encoded = false;
        // Null when the table has no such field or was not opened; the value is then shown as it
        // was stored.
        TField* f = fields ? fields->FindField(field) : nullptr;
        const Change* next = i + 1 < changes.size() ? &changes[i + 1] : nullptr;

        if (log && CaseName(field) == CaseName("_target") && next &&
            CaseName(next->field) == CaseName("_target_date")) {
            auto valid = [](const QString& v) { return !v.isEmpty() && v != QLatin1String("0"); };
            TField* date = fields ? fields->FindField(next->field) : nullptr;
            const bool withTime = date && date->DataType() == ftDateTime;
            newText = valid(next->newValue) ? ReformatDateText(next->newValue, withTime, QString(), QString()) : QString();
            oldText = valid(next->oldValue) ? ReformatDateText(next->oldValue, withTime, QString(), QString()) : QString();
        } else if (Hidden(Table, field)) {
            // Leaves before the heading is written, so a row with nothing but hidden changes does
            // not put an empty block on the page.
            continue;
        } else if (log && (CaseName(field) == CaseName("_discuss") || CaseName(field) == CaseName("_discuss_cmt") ||
                           CaseName(field) == CaseName("_flag_cmt"))) {
            label = CaseName(field) == CaseName("_flag_cmt") ? QStringLiteral("Flag") : QStringLiteral("Discuss");
            newText = NoteReference(label, c.newValue, c.oldValue);
            encoded = true;
        } else if (log && CaseName(field) == CaseName("_comment_type")) {
            // The new type decides; the old one is looked at only when the new is neither 1 nor
            // 100. From 1 to nothing gives Discuss Note with Cleared.
            const int a = c.newValue.toInt(), b = c.oldValue.toInt();
            bool add = true;
            if (a == 1)
                label = QStringLiteral("Discuss Note");
            else if (a == 100)
                label = QStringLiteral("Flag Note");
            else if (b == 1)
                label = QStringLiteral("Discuss Note"), add = false;
            else if (b == 100)
                label = QStringLiteral("Flag Note"), add = false;
            else
                label = QStringLiteral("Note");
            newText = T(0x1B) + T(0x15) + (add ? QStringLiteral("Added") : QStringLiteral("Cleared")) + T(0x14) + T(0x1A);
            encoded = true;
        } else if (Table == QLatin1String("LogAtt") && CaseName(field) == CaseName("_type")) {
            label = QStringLiteral("Attachment");
            // A deleted attachment has no new type, so its old one is used. The value function
            // below chooses in the same way for the names.
            const QString kindText = c.newValue.isEmpty() ? c.oldValue : c.newValue;
            const int k = kindText.toInt();
            QString stored, longName = QStringLiteral(" ");
            // The names follow the kind where the table keeps them after it; where they come
            // first in the row (as in this program's attachment table), they are taken from
            // the same row all the same: an attachment is never shown without its name.
            const auto value = [](const Change& x) { return x.hasNew && !x.newValue.isEmpty() ? x.newValue : x.oldValue; };
            // These point into changes, which is not altered in this loop, so they stay valid.
            const Change* name = nullptr;
            const Change* longChange = nullptr;
            if (next && CaseName(next->field) == CaseName("_name")) {
                name = next;
                const Change* after = i + 2 < changes.size() ? &changes[i + 2] : nullptr;
                if (after && CaseName(after->field) == CaseName("long_name_"))
                    longChange = after;
            } else {
                for (const Change& x : changes) {
                    if (CaseName(x.field) == CaseName("_name"))
                        name = &x;
                    else if (CaseName(x.field) == CaseName("long_name_"))
                        longChange = &x;
                }
                // A long name without the stored name beside it is not used.
                if (!name)
                    longChange = nullptr;
            }
            if (name)
                stored = value(*name);
            if (longChange)
                longName = value(*longChange);
            QString display = longName.trimmed().isEmpty() ? stored : longName;
            // Without a long name, a file that was copied and linked loses its request prefix:
            // Req_17_plan.doc is shown as plan.doc.
            if (k == 2 && longName.trimmed().isEmpty())
                display.remove(QRegularExpression(QStringLiteral("Req_\\d*_?")));
            const QString kinds[] = {QStringLiteral("Linked to: "), QStringLiteral("Copied from: "), QString()};
            const QString text = EncodeChangeValue(display) + QStringLiteral("  (") +
                                 (k == 2 ? QStringLiteral("Copied and linked")
                                         : (k >= 0 && k < 2 ? kinds[k] : QString()) + EncodeChangeValue(stored)) +
                                 QLatin1Char(')');
            // The text 0 is not empty, so a new linked attachment counts as added. Without a new
            // value the text goes to the old side, where WriteRow strikes it out.
            if (!c.newValue.isEmpty())
                newText = Added + QLatin1Char(' ') + text;
            else
                oldText = text;
            encoded = true;
        } else if (Table == QLatin1String("LogRel") && CaseName(field) == CaseName("relation_")) {
            // 0, 1 and 2 pick the words; any other number leaves the other request's ID without
            // them.
            const int k = (c.newValue.isEmpty() ? c.oldValue : c.newValue).toInt();
            const QString kinds[] = {QStringLiteral("Peer of "), QStringLiteral("Child of "), QStringLiteral("Parent of ")};
            QString other;
            if (next && CaseName(next->field) == CaseName("other_id_"))
                other = next->hasNew && !next->newValue.isEmpty() ? next->newValue : next->oldValue;
            const QString text = (k >= 0 && k < 3 ? kinds[k] : QString()) + EncodeChangeValue(other);
            if (c.hasNew)
                newText = Added + QLatin1Char(' ') + text;
            else
                oldText = text;
            encoded = true;
        } else if (Table == QLatin1String("LogTime") && CaseName(field) == CaseName("timerecord_")) {
            newText = c.newValue;
            oldText = c.oldValue;
            // The summary carries its own marks: encode the values around them.
            auto encodeMarked = [](const QString& s) {
                QString out;
                QString run;
                for (const QChar ch : s) {
                    // Tokens are passed through and the stretches between them encoded one by one.
                    if (ch.unicode() >= 0xE000 && ch.unicode() <= 0xE0FF) {
                        out += EncodeHtmlText(run) + ch;
                        run.clear();
                    } else {
                        run += ch;
                    }
                }
                return out + EncodeHtmlText(run);
            };
            newText = encodeMarked(newText);
            oldText = encodeMarked(oldText);
            // Kind 3 is an edited record and already shows old and new, so it does not get the
            // word Added.
            if (c.hasNew && !newText.isEmpty() && c.kind != '3')
                newText = Added + QLatin1Char(' ') + newText;
            encoded = true;
        } else {
            newText = c.newValue;
            oldText = c.oldValue;
            if (f && (f->DataType() == ftDate || f->DataType() == ftDateTime)) {
                const bool withTime = f->DataType() == ftDateTime;
                auto fmt = [&](const QString& v) {
                    if (v.isEmpty())
                        return v;
                    const double d = TextToDateOrNumber(v, withTime);
                    // A text that gives no date is shown as it stands and not as day zero.
                    if (d == 0)
                        return v;
                    const QDateTime t = QDateTimeFromDateTime(d);
                    QString s = m_locale.toString(t.date(), LongDatefmt);
                    if (withTime)
                        s += QLatin1Char(' ') + m_locale.toString(t.time(), ShortTimeFmt);
                    return s;
                };
                newText = fmt(newText);
                oldText = fmt(oldText);
            } else if (f && FlagField(f)) {
                auto yesNo = [](const QString& v) {
                    return v.toDouble() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
                };
                // A side that was not recorded must stay empty, or No would appear for it. A
                // whole-number flag going from 1 to 0 is stored as .2 with nothing after the =;
                // hasNew is then true, and the empty text reads as 0 and gives No.
                if (c.hasNew)
                    newText = yesNo(newText);
                if (c.hasOld)
                    oldText = yesNo(oldText);
            }
        }
        if (!encoded) {
            newText = EncodeChangeValue(newText);
            oldText = EncodeChangeValue(oldText);
        } else if (log && !oldText.isEmpty() && newText.isEmpty()) {
            oldText = EncodeChangeValue(oldText);
        }
        // The heading waits for the first visible line. The flag is shared with MemoExcerpt and
        // cleared by BuildRow, so all sections of one change row stand under a single heading.
        if (!m_rowWritten) {
            Header(Editor, When);
            m_rowWritten = true;
        }
        WriteRow(EncodeChangeValue(label), newText, oldText, log);
    }
}

void TZorvChangeHTML::MemoExcerpt(const TChangeText& text, const QString& Section, const QString& Alternative,
                                  const QString& Label, const QString& Field, const QString& Editor, double When)
{
    QString name = Section;
    if (!text.Has(name))
        name = Alternative;
    if (name.isEmpty() || !text.Has(name))
        return;
    const int start = text.sections.value(name.toLower());
    // The Inf line has to follow the header directly; a section without it is left off the page.
    if (start + 1 >= text.lines.size() || !text.lines[start + 1].startsWith(QLatin1String("Inf="), Qt::CaseInsensitive))
        return;
    const QStringList inf = text.lines[start + 1].mid(4).split(QLatin1Char(','));
    // A missing, blank or unreadable entry gives the default. For a new text, -1,-1,,,,2 both
    // flags are -1, both lengths 0 and the line count 2.
    auto number = [&](int i, int def) {
        bool ok = false;
        const int v = i < inf.size() ? inf[i].trimmed().toInt(&ok) : def;
        return ok ? v : def;
    };
    const int startFlag = number(0, -1), endFlag = number(1, 0), delOffset = number(2, -1), delLength = number(3, 0),
              insLength = number(4, 0), lineCount = number(5, -1), comment = number(6, -1), note = number(7, 0);
    // Kept for NoteReference, which can then name the note's number in later rows.
    if (note != 0)
        m_noteNumbers.insert(comment, note);
    QStringList excerpt;
    for (int i = start + 2; i < text.lines.size(); ++i) {
        // With a line count exactly that many lines are taken, so a memo line that starts with [
        // does not end the excerpt; without one the next header does.
        if (lineCount < 0 ? text.lines[i].startsWith(QLatin1Char('[')) : excerpt.size() >= lineCount)
            break;
        excerpt.append(text.lines[i]);
    }
    QString body = excerpt.join(QStringLiteral("\r\n"));
    // Marks are put in as private characters, then everything else is encoded.
    const int delStart = std::max(0, delOffset + 1 - 1);
    // The excerpt is the text before, the removed part, the inserted part, the text after. Tokens
    // go in from back to front so that the earlier positions stay right: with offset 16 and
    // lengths 3 and 4 they go in at 23, 19, 19 and 16. If the lengths do not fit the text, the
    // tokens are left out.
    if (insLength > 0 && delStart + delLength + insLength <= body.size()) {
        body.insert(delStart + delLength + insLength, T(0x18));
        body.insert(delStart + delLength, T(0x19));
    }
    if (delLength > 0 && delStart + delLength <= body.size()) {
        body.insert(delStart + delLength, T(0x16));
        body.insert(delStart, T(0x17));
    }
    // A flag of 0 means the excerpt was cut on that side. Neither 1, the text's own end, nor -1, a
    // wholly new text, gets dots.
    if (endFlag == 0) {
        const qsizetype lastBreak = body.lastIndexOf(QStringLiteral("\r\n"));
        if (lastBreak >= 0)
            body.insert(lastBreak, QStringLiteral("..."));
        else
            body += QStringLiteral("...");
    }
    if (startFlag == 0)
        body.prepend(QStringLiteral("..."));
    QString encoded;
    QString run;
    for (const QChar ch : body) {
        // Encoding body in one go would turn the tokens into character references, so only the
        // stretches between them are encoded.
        if (ch.unicode() >= 0xE000 && ch.unicode() <= 0xE0FF) {
            encoded += EncodeChangeValue(run) + ch;
            run.clear();
        } else {
            run += ch;
        }
    }
    encoded += EncodeChangeValue(run);
    // Comes after the encoding, which would otherwise show the tags as text.
    encoded.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));

    if (!m_rowWritten) {
        Header(Editor, When);
        m_rowWritten = true;
    }
    QString label = Label.isEmpty() ? this->Label(QStringLiteral("Log"), Field) : Label;
    // The excerpt is the complete text: either it is new, or it was not cut at the start or the
    // end.
    const bool whole = startFlag == -1 || (startFlag == 1 && endFlag == 1);
    QString lead;
    if (comment > 0) {
        label += QLatin1Char(' ') + QString::number(comment);
        if (whole && insLength == 0 && body.size() == delLength + 2 + 2)
            lead = Deleted + T(2);
    }
    // A new text has no lengths in its Inf line, so two zeros mean that the note was added; a
    // removed part with nothing inserted means that it was deleted.
    if (lead.isEmpty() && label.startsWith(QLatin1String("Note ")) && whole) {
        if (delLength == 0 && insLength == 0)
            lead = Added + T(2);
        else if (delLength > 0 && insLength == 0)
            lead = Deleted + T(2);
    }
    // Token 2 stands for the same tag, so this changes MarkedPage but not the finished HTML.
    if (excerpt.size() > 1) {
        const qsizetype br = encoded.indexOf(QStringLiteral("<br>"));
        if (br >= 0)
            encoded.replace(br, 4, T(2));
    }
    // Old and new are both inside the excerpt, so no separate old value is passed.
    WriteRow(EncodeChangeValue(label), lead + encoded, QString(), true);
}

// For rows the caller already has, as editor, time and change text. ID and TitleName are used as
// they are set; the -1 builds the page in one go.
void TZorvChangeHTML::BuildFromRows(const QList<std::tuple<QString, double, QString>>& Rows)
{
    StartRows(Rows);
    BuildMore(-1);
}

void TZorvChangeHTML::StartRows(QList<std::tuple<QString, double, QString>> Rows)
{
    // Everything worked out for the page before is dropped, so names, labels and flags follow the
    // present schema and rules. The tables opened below are kept from page to page.
    CaseNames().clear();
    MarkedPage.clear();
    m_hiddenKeys.clear();
    m_labels.clear();
    m_flagFields.clear();
    m_locale = QLocale::system();
    m_page.clear();
    m_first = true;
    m_lastEditor.clear();
    m_lastMinute = -1;
    m_noteNumbers.clear();
    m_rows = std::move(Rows);
    m_nextRow = 0;
    m_pageDone = false;
    for (const char* name : {"Log", "LogRel", "LogAtt", "LogTime"}) {
        if (m_rows.isEmpty() || m_tables.contains(QLatin1String(name)) || DatabaseName.isEmpty())
            continue;
        auto* table = new TTable(this);
        table->SetDatabaseName(DatabaseName);
        table->SetTableName(QLatin1String(name));
        try {
            table->Open();
        } catch (const Exception& e) {
            // Without the table its fields keep their plain captions and values.
            TraceIgnored(QStringLiteral("Change History"), e);
        }
        // A table that failed to open is stored too, so later pages do not try it again.
        m_tables.insert(QLatin1String(name), table);
    }
}

void TZorvChangeHTML::BuildRow(const QString& Editor, double When, const QString& Info)
{
    const TChangeText ini(Info);
    m_rowWritten = false;
    m_noteLabel = QStringLiteral("Note");
    const QStringList cmt = ini.Section(QStringLiteral("LogCmt.Edits"));
    for (const QString& line : cmt) {
        if (line.startsWith(QLatin1String("Comment_id_="), Qt::CaseInsensitive)) {
            // 12 is the length of "Comment_id_=". The ID may be negative, and the label shows it
            // without the sign: -12 gives Note 12.
            const QString value = line.mid(12).trimmed();
            if (!value.isEmpty())
                m_noteLabel = QStringLiteral("Note ") + QString::number(std::abs(value.toInt()));
        }
    }
    // The order of these calls is the order of the lines on the page. A section the text does not
    // have adds nothing, so each can be tried for every row.
    FieldSection(ini, QStringLiteral("Log"), Editor, When);
    MemoExcerpt(ini, QStringLiteral("Log.Description_"), QStringLiteral("Log._Description"), QString(),
                QStringLiteral("Description_"), Editor, When);
    MemoExcerpt(ini, QStringLiteral("Log.Resolution_"), QStringLiteral("Log._Resolution"), QString(),
                QStringLiteral("Resolution_"), Editor, When);
    // The note's text under either form of its column name, as for the request's memos.
    MemoExcerpt(ini, QStringLiteral("Comment._Comments"), QStringLiteral("Comment.Comments_"), QStringLiteral("Note"),
                QString(), Editor, When);
    MemoExcerpt(ini, QStringLiteral("LogCmt._Comments"), QStringLiteral("LogCmt.Comments_"), m_noteLabel, QString(),
                Editor, When);
    for (int i = 1; i <= 5; ++i)
        MemoExcerpt(ini, QStringLiteral("Log.Memo%1_").arg(i), QString(), QString(), QStringLiteral("Memo%1_").arg(i),
                    Editor, When);
    FieldSection(ini, QStringLiteral("LogRel"), Editor, When);
    FieldSection(ini, QStringLiteral("LogAtt"), Editor, When);
    FieldSection(ini, QStringLiteral("LogTime"), Editor, When);
    MemoExcerpt(ini, QStringLiteral("LogTime.Description_"), QString(), QString(), QStringLiteral("Description_"),
                Editor, When);
}

bool TZorvChangeHTML::BuildMore(int Blocks)
{
    if (m_pageDone)
        return true;
    m_page.clear();
    m_blocks = 0;
    // A row that fails leaves nothing of itself on the page: the page keeps the rows before it.
    const auto keepBuilt = [this] { MarkedPage += m_page; m_page.clear(); };
    // The limit is tested between rows, so a row once begun is finished and the count may go past
    // Blocks. With 0 nothing is built; a negative value means no limit. The caller repeats the
    // call until it returns true.
    while (m_nextRow < m_rows.size() && (Blocks < 0 || m_blocks < Blocks)) {
        const auto& [editor, when, info] = m_rows.at(m_nextRow);
        // The heading state is saved along with the length. If a failed row had written a heading
        // and the state were kept, a later row by the same editor in that minute would find none
        // above it.
        const qsizetype written = m_page.size();
        const bool first = m_first;
        const QString lastEditor = m_lastEditor;
        const qint64 lastMinute = m_lastMinute;
        try {
            BuildRow(editor, when, info);
        } catch (...) {
            m_page.truncate(written);
            m_first = first;
            m_lastEditor = lastEditor;
            m_lastMinute = lastMinute;
            keepBuilt();
            // m_nextRow still points at the failed row, so another BuildMore tries it again;
            // EndPage closes the page with what is there.
            throw;
        }
        ++m_nextRow;
    }
    keepBuilt();
    if (m_nextRow < m_rows.size())
        return false;
    EndPage();
    return true;
}

// May be called more than once, and early: rows not yet built are dropped. The closing tags are
// added only if something was written, so a request without visible changes keeps an empty page.
void TZorvChangeHTML::EndPage()
{
    if (m_pageDone)
        return;
    m_pageDone = true;
    m_rows.clear();
    m_nextRow = 0;
    if (!MarkedPage.isEmpty()) {
        MarkedPage += T(0xB);
        if (!BodyOnly)
            MarkedPage += T(1);
    }
}

QString TZorvChangeHTML::HTMLPage() const
{
    return ChangeMarksToHtml(MarkedPage);
}

QStringList TZorvChangeHTML::HTMLLines() const
{
    if (MarkedPage.isEmpty())
        return {};
    return HTMLPage().split(QLatin1Char('\r'));
}

void TZorvChangeHTML::BuildPage()
{
    StartPage();
    BuildMore(-1);
}

void TZorvChangeHTML::StartPage()
{
    TitleName = QStringLiteral("New Work Request");
    bool ok = false;
    const int id = ID.trimmed().toInt(&ok);
    // A request without a numeric ID has no rows to read. StartRows with an empty list still
    // clears the page of the request before.
    if (!ok || DatabaseName.isEmpty()) {
        StartRows({});
        return;
    }
    ReadTitle();

    TQuery rows;
    rows.SetDatabaseName(DatabaseName);
    // The rows come in the order of their change IDs, which lets NoteReference find the numbers of
    // notes from earlier rows. The order of the columns has to match the Fields calls below.
    rows.SetSQLText(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5 = :ID ORDER BY %6")
                        .arg(fn_UPDATED_BY, fn_UPDATED, fn_Change_Info, tnLogChg, fn_ID, fn_Change_ID));
    rows.ParamByName(QStringLiteral("ID"))->SetAsInteger(id);
    rows.Open();
    // All rows are read and the query closed before building starts, so nothing stays open between
    // two calls of BuildMore.
    QList<std::tuple<QString, double, QString>> list;
    for (; !rows.Eof(); rows.Next())
        list.append({rows.Fields(0)->AsString(), rows.Fields(1)->AsDateTime(), rows.Fields(2)->AsString()});
    rows.Close();
    StartRows(std::move(list));
}

void TZorvChangeHTML::ReadTitle()
{
    TitleName = QStringLiteral("New Work Request");
    bool ok = false;
    const int id = ID.trimmed().toInt(&ok);
    if (!ok || DatabaseName.isEmpty())
        return;
    TQuery title;
    title.SetDatabaseName(DatabaseName);
    title.SetSQLText(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :ID").arg(fn_Title, tnLog, fn_ID));
    title.ParamByName(QStringLiteral("ID"))->SetAsInteger(id);
    title.Open();
    // If the request has no row the default title set above remains.
    if (!title.Eof())
        TitleName = title.Fields(0)->AsString();
    title.Close();
}
