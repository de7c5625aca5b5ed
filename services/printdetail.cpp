/*
 * Merges the records of a dataset into a text, RTF or HTML document. BuildDocument picks the
 * output format and fills DocLinesExt with template lines, from a template file, from lines
 * already there or from a layout built out of the visible fields. RecordMerge, or ListMerge for a
 * document without details, then walks those lines and appends the results to DocLines. Each line
 * goes through ProcessLine, which lets EvaluateTag replace its bracketed tags; the start and
 * control flags and the section table set there tell the merge where a section begins and which
 * lines are not output. The main data, its name and the output format have to be set before lines
 * are prepared or merged, since tags, escaping and anchors depend on them.
 */
#include "services/printdetail.h"

#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/formdefs.h"
#include "services/shutdownschedule.h"
#include "services/webtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

// Stops beyond this count in a tab list are ignored.
constexpr int MaxTabStops = 41;
// The widest column a tab stop of text output may name. A line of text output is never
// padded past it: a larger stop is not taken, and its tab stays as it is.
constexpr int MaxTabColumn = 1024;
// Bit in a field's Tag that keeps the field invisible while a document is built.
constexpr int HiddenFieldTag = 0x8000;
// The most blanks the tab stops of a text template may add to a merge beyond the length
// of the rest of the document. A template of many short lines, each padded to a far tab
// stop, writes far more than its own size and its values; this bounds that amplification
// (the document at most about twice what its template text and values make, plus this),
// while a list merged with the whole of every record grows only with its records.
constexpr qsizetype MaxPaddingChars = 8 * 1024 * 1024;

// Pairs of text and replacement for HTML output. HTML shows a run of plain blanks as one, hence
// the non-breaking ones for tabs and double blanks; the quote matters because values also go into
// quoted attributes.
const QStringList HtmlEscapeTable = {
    QStringLiteral("&=&amp;"),
    QStringLiteral("<=&lt;"),
    QStringLiteral(">=&gt;"),
    QStringLiteral("\"=&quot;"),
    QStringLiteral("\t=&nbsp;&nbsp;&nbsp; "),
    QStringLiteral("  =&nbsp;&nbsp;"),
};

// RTF text of a plain text: "\", "{" and "}" escaped, characters above 127 as "\uN"
// (N the signed 16-bit code unit) with "\'3f" ("?") as the fallback for readers
// without Unicode; a hex escape, not a literal "?", since some readers drop the letters
// that follow a literal fallback.
QString RtfEscape(const QString& Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    for (QChar c : Text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (u > 127) {
            out += QStringLiteral("\\u%1\\'3f").arg(int(short(u)));
        } else {
            out += c;
        }
    }
    return out;
}

// An empty value gives no lines at all, and a line break at the very end gives no extra one.
QStringList ValueLines(const QString& Value) { return SplitProducedLines(Value); }

QStringList ReadTemplateLines(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"") + FileName + QStringLiteral("\". ") + file.errorString());
    // The file is read as bytes without line-end translation, so CR LF, CR and LF files all split
    // the same way.
    return SplitProducedLines(QString::fromUtf8(file.readAll()));
}

bool ContainsSectionMarker(const QString& LowerTag)
{
    // The tag has to be in lower case already, as these markers are.
    static const char* const markers[] = {"!start", "!body", "!footer", "$table.start", "$table.title",
                                          "$table.table", "$table.end", "!end"};
    for (const char* m : markers) {
        if (LowerTag.contains(QLatin1String(m)))
            return true;
    }
    return false;
}

bool IsSectionTagLine(const QString& Line)
{
    // Leaves out the "$table" markers: the only use is the clean-up of empty paragraphs around
    // record sections in PrepareHtml.
    const QString lower = Line.toLower();
    return lower.contains(QLatin1String("!start")) || lower.contains(QLatin1String("!body")) ||
           lower.contains(QLatin1String("!footer")) || lower.contains(QLatin1String("!end"));
}

QString RemoveFirstBr(const QString& Line)
{
    // Finds the break in either case and removes just the first one; a line without any comes back
    // unchanged.
    const qsizetype at = Line.indexOf(QLatin1String("<br>"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return Line;
    QString out = Line;
    out.remove(at, 4);
    return out;
}

} // namespace

TPrintDetail::TPrintDetail(QObject* Owner) : QObject(Owner), m_formDetail(new TZorvFormDetail(this))
{
    // The first "{" opens the group of the whole document; the "}" that BuildRtfLayout puts at the
    // end closes it.
    RTFIntro = {QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"),
                QStringLiteral("{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}{\\f2\\fswiss Arial;}}"),
                QStringLiteral("{\\colortbl;\\red0\\green0\\blue128;\\red0\\green0\\blue0;}")};
    RTFTitle = QStringLiteral("\\plain\\f2\\fs28\\b ");
    RTFPlain = QStringLiteral("\\plain\\f2\\fs20 ");
    RTFLabel = QStringLiteral("\\par \\plain\\f2\\fs20\\b ");
    RTFData = QStringLiteral("\\tab ");
    // The first label sets the tab stop at 2200 twips. Later labels start with "\par" alone, and a
    // new RTF paragraph inherits the stops, so labels and values stay in two columns.
    RTFFirstLabel = QStringLiteral("\\par \\pard\\tx2200\\plain\\f2\\fs20\\b ");
    RTFFirstData = QStringLiteral("\\tab ");
    RTFDefaultLine = QStringLiteral("\\pard\\tx2200 ");
    // The handler captures this; the producer is a member, so it does not outlive the object it
    // calls.
    m_producer.OnHTMLTag = [this](const QString& Tag, const QStringList& Params, QString& Replace) {
        ProducerTag(Tag, Params, Replace);
    };
}

TPrintDetail::~TPrintDetail() = default;

void TPrintDetail::SetTemplateDir(const QString& Dir)
{
    // The rest of the code can append a file name directly, because a non-empty directory ends
    // with a slash. An empty one stays empty and gives an empty file list.
    m_templateDir = Dir;
    if (!m_templateDir.isEmpty() && !m_templateDir.endsWith(QLatin1Char('/')))
        m_templateDir += QLatin1Char('/');
    ListTemplateFiles(TemplateFiles, m_templateDir);
}

QString TPrintDetail::GetCurrentPrintFilter() const { return PrintFilters.value(OutputFormat); }

// ---------------------------------------------------------------- values

QString TPrintDetail::EscapeLine(const QString& Line) const
{
    if (OutputFormat == pdRTF)
        return RtfEscape(Line);
    if (OutputFormat == pdHTML)
        return ReplaceByTable(Line, HtmlEscapeTable);
    return Line;
}

QString TPrintDetail::EscapeValue(const QString& Value) const
{
    // Text output takes the value as it is. Otherwise the value is split into lines, each line is
    // escaped, and the breaks are written in the output format: "a", "b" becomes "a", CR LF,
    // "<br>b" in HTML. Escaping has to come before the breaks are added, or their own markup would
    // be escaped too.
    if (OutputFormat == pdText)
        return Value;
    const QStringList lines = ValueLines(Value);
    if (lines.isEmpty())
        return QString();
    QString out = EscapeLine(lines.first());
    for (int i = 1; i < lines.size(); ++i) {
        out += QStringLiteral("\r\n");
        // In RTF the second line opens a new paragraph with the indent and font last read from the
        // template by ReadRtfState; the lines after it are plain breaks inside that paragraph, so
        // the indent is not repeated.
        if (OutputFormat == pdRTF)
            out += i == 1 ? QStringLiteral("\\par \\pard") + m_rtfIndent + m_rtfPlain + QLatin1Char(' ')
                          : QStringLiteral("\\line ");
        else
            out += QStringLiteral("<br>");
        out += EscapeLine(lines.at(i));
    }
    // The "\pard" written above cleared the tab stop of the built-in layout; this sets it again
    // for the fields that follow.
    if (m_withoutTemplate && lines.size() > 1)
        out += QStringLiteral("\r\n") + RTFDefaultLine;
    return out;
}

QString TPrintDetail::FormatValue(TField* Field, TDataSet* Table) const
{
    TFieldType type = ZorvTables().GetFieldType(Field);
    // A field of a detail section has its type looked up under the table name the section tag
    // resolved to, instead of by the field alone.
    if (Table == m_sectionTable && Table != m_mainData && !m_sectionTableName.isEmpty())
        type = ZorvTables().GetTableFieldType(m_sectionTableName, Field->DataType(), Field->FieldName());
    switch (type) {
    case ftFloat: {
        const double v = Field->AsFloat();
        // Zero prints as nothing, as do the empty date and date-time values below, so a field
        // never filled in leaves no "0" in the document.
        return v == 0 ? QString() : Format(QStringLiteral("%g"), {v});
    }
    case ftDate: {
        const TDateTime v = Field->AsDateTime();
        return v == 0 ? QString() : FormatDateText(v);
    }
    case ftTime:
        return FormatHoursMinutes(Field->AsDateTime());
    case ftDateTime: {
        const TDateTime v = Field->AsDateTime();
        if (v == 0)
            return QString();
        return FormatDateTimeText(IsTimeDateField(Field->FieldName()), v);
    }
    case ftMemo:
    case ftOraClob:
        return Field->AsString();
    default:
        return Field->DisplayText();
    }
}

// ---------------------------------------------------------------- tables

void TPrintDetail::SetMainData(TDataSet* Data)
{
    // The name comes from MainTable even when Data is its browse query, so tags keep working. It
    // is kept in lower case and cut at the first dot ("Log.db" would become "log"), because
    // EvaluateTag compares it with lower-cased tag text.
    m_mainData = Data;
    m_mainName = RegistryTableName(MainTable).toLower();
    if (const qsizetype dot = m_mainName.indexOf(QLatin1Char('.')); dot >= 0)
        m_mainName.truncate(dot);
}

bool TPrintDetail::HasRecord(TDataSet* DataSet) const
{
    // Being past the last row counts as having no record, which is what ends the loop in
    // RecordMerge. Null and closed datasets are accepted and answer false.
    if (!DataSet || !DataSet->Active() || DataSet->Eof())
        return false;
    if (auto* filter = dynamic_cast<TFilterTable*>(DataSet))
        return filter->RecNum() > 0;
    return !DataSet->IsEmpty();
}

TDataSet* TPrintDetail::FindTable(const QString& Name, QString* ResolvedName)
{
    // The main table is known without the lookup cache.
    if (Name == m_mainName) {
        // Name must be in lower case here, since m_mainName is.
        if (ResolvedName)
            *ResolvedName = RegistryTableName(m_mainData);
        return m_mainData;
    }
    // Without a lookup cache only the main table can be reached; a tag of another table then stays
    // in the text as written.
    if (!LookupCache)
        return nullptr;
    const QString mapped = LookupCache->MapTableName(Name);
    if (ResolvedName)
        *ResolvedName = mapped;
    TDataSet* table = OnFindTable ? OnFindTable(this, mapped) : nullptr;
    if (!table)
        return nullptr;
    // Closed tables are opened on first use. Any other dataset, such as a query, is returned in
    // the state it is in; Restrict opens a query.
    if (auto* filter = dynamic_cast<TFilterTable*>(table)) {
        if (!filter->Active())
            filter->SetActive(true);
    } else if (auto* plain = dynamic_cast<TTable*>(table)) {
        if (!plain->Active())
            plain->Open();
    }
    return table;
}

bool TPrintDetail::Restrict(TDataSet* Table)
{
    // Narrows a detail dataset to the current main record, whose first field is the key. The
    // result is true only when a range was set, which the caller must then take off with
    // LiftRestriction; a false result does not mean that nothing was narrowed.
    if (!m_mainData || m_mainData->FieldCount() == 0)
        return false;
    const QVariant key = m_mainData->Fields(0)->Value();
    if (auto* table = dynamic_cast<TTable*>(Table)) {
        // A table with a master source already follows its master, so no range is put on it.
        if (table->MasterSource())
            return false;
        table->SetRange({key}, {key});
        return true;
    }
    // A query takes the key through its first parameter, as an integer, and is reopened. There is
    // no range to cancel afterwards, so this path ends in false. MainTable itself is left alone:
    // reopening it would lose the record being printed.
    if (auto* query = dynamic_cast<TQuery*>(Table); query && Table != MainTable) {
        query->Close();
        if (query->Params().Count() > 0)
            query->Params()[0]->SetAsInteger(key.toInt());
        query->Open();
        // A negative count sends the query to its last row and back; it stands on its first row
        // again either way.
        if (query->RecordCount() < 0) {
            query->Last();
            query->First();
        }
    }
    return false;
}

void TPrintDetail::LiftRestriction(TDataSet* Table)
{
    auto* table = dynamic_cast<TTable*>(Table);
    if (!table)
        return;
    try {
        table->CancelRange();
    } catch (const Exception& e) {
        // The section is written already; a range that stays only narrows what the
        // next tag of this table sees, which restricts it again anyway.
        TraceIgnored(QStringLiteral("TPrintDetail: CancelRange failed"), e);
    }
}

int TPrintDetail::CountRecords(TDataSet* Table)
{
    // Filtered tables are counted by RecNum, the same number HasRecord goes by.
    if (auto* filter = dynamic_cast<TFilterTable*>(Table))
        return filter->RecNum();
    return Table->RecordCount();
}

// ---------------------------------------------------------------- tags

bool TPrintDetail::EvaluateTag(const QString& Tag, QString& Result)
{
    // True means Result takes the place of the tag, possibly as empty text; false makes
    // ProcessLine copy the tag with its brackets. Special tags are tested before field tags
    // because their names would otherwise be taken for field names.
    const QString t = Tag.toLower();
    Result.clear();
    if (t.contains(QLatin1String("$tabs"))) {
        // The control flag keeps the line with the tab list out of the document, whatever this
        // returns.
        m_controlFlag = true;
        m_tabStops.clear();
        const qsizetype at = t.indexOf(QLatin1String("$tabs"));
        // Skips the five characters of "$tabs" and one separator: "$tabs 10,30" leaves "10,30".
        // Items that are no number, are not positive or exceed MaxTabColumn are passed over, and a
        // new list replaces the previous one.
        const QString list = t.mid(at + 5 + 1);
        for (const QString& item : list.split(QLatin1Char(','))) {
            bool ok = false;
            const int v = item.trimmed().toInt(&ok);
            if (ok && v > 0 && v <= MaxTabColumn && int(m_tabStops.size()) < MaxTabStops)
                m_tabStops.push_back(v);
        }
        return false;
    }
    if (const qsizetype at = t.indexOf(QLatin1String("!recordcount")); at >= 0) {
        TDataSet* table = FindTable(t.left(at));
        if (!table)
            return false;
        // A table whose section is being iterated counts as it stands: restricting it
        // again would move it back to its first row.
        if (table == m_sectionTable || table == m_mainData || IsIterating(table)) {
            Result = QString::number(CountRecords(table));
            return true;
        }
        // Counts only the rows of the current main record, then frees the table for later tags.
        // For a query Restrict answers false, and there is nothing to lift.
        const bool restricted = Restrict(table);
        Result = QString::number(CountRecords(table));
        if (restricted)
            LiftRestriction(table);
        return true;
    }
    if (const qsizetype at = t.indexOf(QLatin1String("!start")); at >= 0) {
        QString resolved;
        TDataSet* table = FindTable(t.left(at), &resolved);
        if (!table)
            return false;
        // Hands the section to RecordMerge, which reads these three right after ProcessLine
        // returns. The key keeps the name as the tag spells it, because the matching end tag is
        // searched by it, while the table name is the mapped one that FormatValue needs.
        m_sectionTable = table;
        m_sectionTableName = resolved;
        m_sectionKey = t.left(at);
        m_startFlag = true;
        m_controlFlag = true;
        return true;
    }
    if (t.contains(QLatin1String("!body")) || t.contains(QLatin1String("!footer")) ||
        t.contains(QLatin1String("!end"))) {
        // These marks only steer the merge. RecordMerge finds body and footer lines itself, so
        // here it is enough to keep the line from being output as ordinary text.
        m_controlFlag = true;
        return true;
    }
    TDataSet* table = m_mainData;
    QString fieldPart = t;
    QString sectionKey;
    // Without a dot the field belongs to the main data. "logcmt.note" takes field "note" from
    // table "logcmt".
    if (const qsizetype dot = t.indexOf(QLatin1Char('.')); dot >= 0) {
        sectionKey = t.left(dot);
        table = FindTable(sectionKey);
        fieldPart = t.mid(dot + 1);
        MapLegacyFieldName(fieldPart);
        // An unknown or closed table leaves the tag visible in the document, while an open table
        // without a record replaces it with nothing.
        if (!table || !table->Active())
            return false;
        if (!HasRecord(table))
            return true;
    }
    if (!table)
        return false;
    bool labelMode = false;
    if (fieldPart.contains(QLatin1String("!label"))) {
        labelMode = true;
        // "name!label" becomes "name". The name is mapped after the cut, as a mapping made earlier
        // would have seen it with the mark attached.
        fieldPart = fieldPart.left(fieldPart.indexOf(QLatin1Char('!')));
        MapLegacyFieldName(fieldPart);
    }
    const qsizetype colon = fieldPart.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        TField* field = table->FindField(fieldPart);
        // Bracketed text that names no field is no tag and stays in the document, so a template
        // may contain something like "[see below]".
        if (!field)
            return false;
        if (labelMode) {
            Result = EscapeValue(field->DisplayLabel());
            return true;
        }
        Result = EscapeValue(FormatValue(field, table));
        // The callback runs after escaping, so the text it gets is already in the output format.
        // Labels do not pass through it.
        if (OnGetFieldData)
            OnGetFieldData(table, m_sectionKey, fieldPart, Result);
        return true;
    }
    // In "owner:phone" the value of field "owner" is looked up in that field's cache, and column
    // "phone" of the entry found is written.
    QString fieldName = fieldPart.left(colon);
    QString column = fieldPart.mid(colon + 1);
    MapLegacyFieldName(fieldName);
    MapLegacyFieldName(column);
    TField* field = table->FindField(fieldName);
    if (!field)
        return false;
    TZorvTableCache* cache = OnFindTableCache ? OnFindTableCache(this, m_mainName, fieldName) : nullptr;
    if (!cache)
        return false;
    // A map line that gives this table and field a non-empty right side turns the lookup off and
    // the tag stays as written. With the key "people.name", the line "people.name=x" does so and
    // "people.name=" does not.
    const QString mapKey = cache->TableName().toLower() + QLatin1Char('.') + fieldName.toLower();
    for (const QString& line : LookupCache->LookupMap()) {
        if (line.startsWith(mapKey + QLatin1Char('=')) && !line.mid(mapKey.size() + 1).isEmpty())
            return false;
    }
    if (labelMode) {
        Result = QStringLiteral("LABEL NEEDED HERE");
        return true;
    }
    Result = EscapeValue(cache->LookupValue(field->AsString(), column, QString()).toString());
    return true;
}

void TPrintDetail::ReadRtfState(const QString& Line)
{
    // Remembers the font and indent in force, for EscapeValue to repeat after the first line of a
    // value. It reads the template line before its tags are replaced. From "\plain\f2\fs20 Name"
    // it keeps "\plain\f2\fs20"; a line without "\plain" leaves the earlier state standing.
    const qsizetype plain = Line.lastIndexOf(QLatin1String("\\plain"));
    if (plain >= 0) {
        const qsizetype blank = Line.indexOf(QLatin1Char(' '), plain);
        m_rtfPlain = blank < 0 ? Line.mid(plain) : Line.mid(plain, blank - plain);
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Line.indexOf(QLatin1String("\\li"), from);
        if (at < 0)
            break;
        from = at + 3;
        // Only the indent word itself ("\li720"): "\line" and "\lin" are other words.
        if (from >= Line.size() || !(Line.at(from).isDigit() || Line.at(from) == QLatin1Char('-')))
            continue;
        // The word ends at the next backslash: "\li720\plain" gives "\li720". With several on one
        // line the last one wins.
        qsizetype end = Line.indexOf(QLatin1Char('\\'), from);
        if (end < 0)
            end = Line.indexOf(QLatin1Char(' '), from);
        m_rtfIndent = end < 0 ? Line.mid(at) : Line.mid(at, end - at);
    }
}

QString TPrintDetail::ApplyTabStops(const QString& Line)
{
    // Only text output is padded. Each tab uses up the next stop in order, and tabs left over
    // after the last stop stay tabs.
    if (OutputFormat != pdText || m_tabStops.empty() || !Line.contains(QLatin1Char('\t')))
        return Line;
    QString out;
    size_t stop = 0;
    qsizetype from = 0;
    while (stop < m_tabStops.size()) {
        const qsizetype tab = Line.indexOf(QLatin1Char('\t'), from);
        if (tab < 0)
            break;
        out += Line.mid(from, tab - from);
        const int column = m_tabStops[stop++];
        // Columns count from 1. With a stop at 10, "ab", tab, "c" gets 10 - 1 - 2 = 7 blanks, so
        // "c" is the tenth character; 10 - 2 - 2 = 6 of them count as padding.
        if (out.size() < column - 1) {
            // The tab itself stands for one of the blanks.
            m_paddingChars += column - 2 - out.size();
            out += QString(column - 1 - out.size(), QLatin1Char(' '));
        } else {
            // The text already reaches the stop; one blank still separates it from what follows.
            out += QLatin1Char(' ');
        }
        from = tab + 1;
    }
    return out + Line.mid(from);
}

QString TPrintDetail::ProcessLine(const QString& Line)
{
    // Outside a build a single line can be processed on its own, so the main data is taken from
    // MainTable first. During a build it must not be reset, as it may be the browse query.
    if (!Building)
        SetMainData(MainTable);
    // The flags describe this line only; callers have to read them before the next line is
    // processed.
    m_startFlag = false;
    m_controlFlag = false;
    if (OutputFormat == pdRTF)
        ReadRtfState(Line);
    QString out;
    QString rest = Line;
    for (;;) {
        // Only the part behind the last tag is searched on, so brackets inside an inserted value
        // are not taken for tags.
        const qsizetype open = rest.indexOf(QLatin1Char('['));
        if (open < 0)
            break;
        const qsizetype close = rest.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        out += rest.left(open);
        const QString tag = rest.mid(open + 1, close - open - 1);
        QString text;
        if (EvaluateTag(tag, text))
            out += text;
        else
            out += rest.mid(open, close - open + 1);
        rest = rest.mid(close + 1);
        // A section mark or tab list ends the evaluation of its line; the rest is appended as it
        // stands.
        if (m_startFlag || m_controlFlag)
            break;
    }
    // Stops are applied after the values are in, because the width of the values decides how many
    // blanks are needed.
    return ApplyTabStops(out + rest);
}

// ---------------------------------------------------------------- producer tags

void TPrintDetail::ProducerTag(const QString& Tag, const QStringList& Params, QString& Replace)
{
    Replace.clear();
    // Other producer tags leave Replace empty and so vanish from the template. Names are compared
    // with case.
    const bool fields = Tag == QLatin1String("CUSTOMFIELDS");
    const bool tabs = Tag == QLatin1String("CUSTOMTABS");
    if (!fields && !tabs)
        return;
    // A copy of the record's layout, made for this tag and freed after it.
    std::unique_ptr<TZorvFormDef> copy(m_mainData ? ChooseFormDef(m_mainData, nullptr) : nullptr);
    TFormDetailLayout layout;
    if (copy) {
        layout.Columns = copy->Columns;
        if (copy->Defs())
            layout.AliasMap = copy->Defs()->AliasMap;
    }
    // The shared form detail object is set up afresh for every tag, and the options are read once
    // all of its inputs are in place.
    m_formDetail->OptionsText = Params;
    m_formDetail->DataSet = m_mainData;
    m_formDetail->OutputFormat = OutputFormat;
    m_formDetail->Layout = copy ? &layout : nullptr;
    m_formDetail->ReadOptions();
    if (fields)
        Replace = m_formDetail->BuildBlock();
    else if (OnCustomTabs)
        OnCustomTabs(this, copy.get(), Replace, Params, m_formDetail);
    // The layout is a local of this call, so the pointer to it must not stay behind.
    m_formDetail->Layout = nullptr;
}

// ---------------------------------------------------------------- preparing

void TPrintDetail::PrepareHtml(const QStringList& Lines)
{
    // The merge works on whole lines, so this first gives every section and table marker a line of
    // its own, then resolves the list table block, then drops empty paragraphs around section
    // tags. For example "<p>[log!start]<br>Hello" becomes "<p>", "[log!start]" and "Hello".
    DocLinesExt.clear();
    int markers[4] = {-1, -1, -1, -1}; // start, title, table, end
    static const char* const markerNames[4] = {"$table.start", "$table.title", "$table.table", "$table.end"};
    for (const QString& line : Lines) {
        QString rest = line;
        bool split = false;
        for (;;) {
            const qsizetype close = rest.indexOf(QLatin1Char(']'));
            if (close < 0)
                break;
            // The last "[" before the first "]" is the innermost pair. A pair that is no marker
            // ends the splitting, and the remainder stays one line with its field tags.
            const qsizetype open = rest.lastIndexOf(QLatin1Char('['), close);
            if (open < 0)
                break;
            const QString tag = rest.mid(open, close - open + 1);
            const QString lower = tag.toLower();
            if (!ContainsSectionMarker(lower))
                break;
            split = true;
            const QString before = rest.left(open);
            if (!before.trimmed().isEmpty())
                DocLinesExt.append(before);
            for (int m = 0; m < 4; ++m) {
                // The current size is the index the tag line gets when it is appended just below.
                if (lower.contains(QLatin1String(markerNames[m])))
                    markers[m] = int(DocLinesExt.size());
            }
            DocLinesExt.append(tag);
            rest = rest.mid(close + 1);
            // A break right behind the tag would add a blank line for each record. Behind an
            // "!end" tag it comes once and is kept.
            if (!lower.contains(QLatin1String("!end")) && rest.startsWith(QLatin1String("<br>"), Qt::CaseInsensitive))
                rest = rest.mid(4);
        }
        // A line without markers is kept even when blank; the remainder of a split line only when
        // it holds text.
        if (!split || !rest.trimmed().isEmpty())
            DocLinesExt.append(rest);
    }
    m_lineAfterTable = -1;
    // The table block counts only when its start and end are both present and in that order;
    // otherwise its tags remain in the lines.
    if (markers[0] >= 0 && markers[3] >= 0 && markers[0] < markers[3]) {
        QStringList out;
        const bool writeTable = PrintAll && (Options & tpoWriteTable);
        for (int i = 0; i < DocLinesExt.size(); ++i) {
            if (!writeTable) {
                // Without a list table the whole block goes, both marker lines included.
                if (i < markers[0] || i > markers[3])
                    out.append(DocLinesExt.at(i));
                continue;
            }
            if (i == markers[0] || i == markers[3])
                continue;
            if (i == markers[1]) {
                out.append(EscapeValue(TableTitle));
                continue;
            }
            if (i == markers[2]) {
                out.append(HtmlListTable());
                // Index of the first line behind the table, from which ListMerge looks for the
                // section to skip.
                m_lineAfterTable = int(out.size());
                continue;
            }
            out.append(DocLinesExt.at(i));
        }
        DocLinesExt = out;
    }
    // Empty paragraphs left around a section tag line would add blank space per record.
    for (int i = 1; i + 1 < DocLinesExt.size(); ++i) {
        if (!IsSectionTagLine(DocLinesExt.at(i)))
            continue;
        const QString& before = DocLinesExt.at(i - 1);
        const QString& after = DocLinesExt.at(i + 1);
        const bool empty = (before.startsWith(QLatin1String("<p><font")) && after == QLatin1String("</font></p>")) ||
                           (before == QLatin1String("<p>") && after == QLatin1String("</p>")) ||
                           (before.endsWith(QLatin1String("<p>")) && after == QLatin1String(" </p>"));
        if (!empty)
            continue;
        // The later line is removed first so that the earlier index is still right. Both removals
        // lie before the line after the table, hence minus two, and stepping back one makes the
        // loop continue with the line behind the tag.
        DocLinesExt.removeAt(i + 1);
        DocLinesExt.removeAt(i - 1);
        if (m_lineAfterTable > i)
            m_lineAfterTable -= 2;
        --i;
    }
}

QStringList TPrintDetail::HtmlListTable()
{
    QStringList lines;
    const QString font = QStringLiteral("<font color=\"#000080\" size=\"1\" face=\"Arial\">");
    lines.append(QStringLiteral("<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\" align=center>"));
    // Columns are the fields visible at this moment, so this has to run before BuildDocument
    // changes the visibility.
    std::vector<TField*> fields;
    for (int i = 0; i < MainTable->FieldCount(); ++i) {
        TField* f = MainTable->Fields(i);
        if (f->Visible())
            fields.push_back(f);
    }
    // The header cells get a row of their own: cells straight in a table are not valid.
    lines.append(QStringLiteral("<tr>"));
    for (TField* f : fields) {
        const QString width = MinColWidth > 0 ? QStringLiteral(" Width=\"%1\"").arg(MinColWidth) : QString();
        const QString label = EscapeValue(f->DisplayLabel());
        lines.append(QStringLiteral("<th") + width + QStringLiteral(">") + font + QStringLiteral("&nbsp;") +
                     (label.isEmpty() ? QStringLiteral("&nbsp;") : label + QStringLiteral("&nbsp;")) +
                     QStringLiteral("</font></th>"));
    }
    lines.append(QStringLiteral("</tr>"));
    TDataSet* data = m_mainData ? m_mainData : MainTable;
    // Walks the data from its first row to its end and leaves it there; BuildDocument moves it
    // back to the first row before the merge.
    if (data)
        data->First();
    while (data && !data->Eof()) {
        lines.append(QStringLiteral("<tr>"));
        bool first = true;
        for (TField* listed : fields) {
            // The rows may come from the browse query instead of MainTable, so each column is
            // found again by name.
            TField* f = data->FindField(listed->FieldName());
            if (!f)
                continue;
            QString value = f ? EscapeValue(FormatValue(f, data)) : QString();
            if (value.isEmpty())
                value = QStringLiteral("&nbsp;");
            else if (first && !(Options & tpoNoDetail))
                value = QStringLiteral("<a href=\"#") + m_mainName + QStringLiteral(".Det.") + value +
                        QStringLiteral("\">") + value + QStringLiteral("</a>");
            first = false;
            const TAlignment align = f->Alignment();
            const QString attr = align == taRightJustify ? QStringLiteral(" align=\"right\"")
                                 : align == taCenter     ? QStringLiteral(" align=\"center\"")
                                                         : QString();
            lines.append(QStringLiteral("<TD") + attr + QStringLiteral(">") + font + value +
                         QStringLiteral("</font></TD>"));
        }
        lines.append(QStringLiteral("</tr>"));
        data->Next();
        // The list is one of the two passes over the records that BuildDocument allows for in
        // PercentTotal when there are details.
        ++PercentCount;
        if (OnPercentChange)
            OnPercentChange(this);
    }
    lines.append(QStringLiteral("</table>"));
    return lines;
}

void TPrintDetail::BuildRtfLayout()
{
    // Writes a template in the same tag syntax as a template file, so the ordinary merge can fill
    // it. The main section holds one line per visible field, with its label and value.
    DocLinesExt = RTFIntro;
    // The title is escaped directly with RtfEscape, because OutputFormat is only set to RTF at the
    // end of this method.
    DocLinesExt.append(RTFTitle + RtfEscape(TitleText) + RTFPlain);
    DocLinesExt.append(QStringLiteral("\\par "));
    DocLinesExt.append(QLatin1Char('[') + m_mainName + QStringLiteral("!Start]"));
    TDataSet* data = MainTable;
    int first = -1;
    // The first line carries the tab stop. It is field 0 when that is visible or the only one,
    // otherwise field 1; the loop below then goes on with the visible fields behind it.
    if (data->FieldCount() > 0)
        first = data->Fields(0)->Visible() || data->FieldCount() < 2 ? 0 : 1;
    if (first >= 0) {
        const QString name = data->Fields(first)->FieldName();
        DocLinesExt.append(RTFPlain + RTFFirstLabel + QLatin1Char('[') + name + QStringLiteral("!Label]:") + RTFPlain +
                           RTFFirstData + QLatin1Char('[') + name + QLatin1Char(']'));
        for (int i = first + 1; i < data->FieldCount(); ++i) {
            TField* f = data->Fields(i);
            if (!f->Visible())
                continue;
            DocLinesExt.append(RTFLabel + QLatin1Char('[') + f->FieldName() + QStringLiteral("!Label]:") + RTFPlain +
                               RTFData + QLatin1Char('[') + f->FieldName() + QLatin1Char(']'));
        }
    }
    // Stands before the end tag, so the rule of dashes follows every record.
    DocLinesExt.append(QStringLiteral("\\par ") + QString(44, QLatin1Char('-')));
    DocLinesExt.append(QStringLiteral("\\par "));
    DocLinesExt.append(QLatin1Char('[') + m_mainName + QStringLiteral("!End]"));
    // Stands behind the section, so it comes once, when BuildDocument writes the closing lines.
    DocLinesExt.append(QStringLiteral("}"));
    OutputFormat = pdRTF;
    TemplateExt = QStringLiteral("rtf");
}

// ---------------------------------------------------------------- merging

int TPrintDetail::FindLine(int From, const QString& Needle) const
{
    // Needle has to be in lower case, since it is compared with lower-cased lines. A negative From
    // starts at the first line, and -1 means not found.
    for (int i = qMax(From, 0); i < DocLinesExt.size(); ++i) {
        if (DocLinesExt.at(i).toLower().contains(Needle))
            return i;
    }
    return -1;
}

void TPrintDetail::AppendDocLine(const QString& Text)
{
    // The 2 stands for the line break. Padding is part of the produced length, so the difference
    // in the test is the rest of the document: with 1,000,000 other characters, up to 9,388,608
    // blanks pass.
    m_producedChars += Text.size() + 2;
    if (m_paddingChars > MaxPaddingChars + (m_producedChars - m_paddingChars)) {
        // No half-finished document is left behind when the limit stops the build.
        DocLines.clear();
        throw Exception(QStringLiteral("The document is too large: the tab stops of this template pad its lines "
                                       "with more than %1 blanks beyond the length of the rest of the document.")
                            .arg(MaxPaddingChars));
    }
    DocLines.append(Text);
}

void TPrintDetail::AddLine(int Index, const QString& Text)
{
    AppendDocLine(Text);
    // The highest template line dealt with so far. It takes the maximum because Index goes back to
    // the body start for every record, and the closing loop of BuildDocument must not repeat those
    // lines.
    m_lastLineDone = qMax(m_lastLineDone, Index);
}

QString TPrintDetail::AnchorLine()
{
    QString key;
    if (m_mainData && m_mainData->FieldCount() > 0)
        key = EscapeValue(FormatValue(m_mainData->Fields(0), m_mainData));
    // Closed at once: an open anchor would make the rest of the document its link text.
    return QStringLiteral("<a name=\"") + m_mainName + QStringLiteral(".Det.") + key + QStringLiteral("\"></a>");
}

void TPrintDetail::RecordMerge(int First, int Last, TDataSet* Data, const QString& Key, bool Looping)
{
    // Writes the template lines from First up to, but not including, Last, and with Looping set
    // repeats them for each record of Data. Sections inside the range are merged by recursion. An
    // empty dataset writes nothing in a full print.
    if (!HasRecord(Data) && PrintAll)
        return;
    const int bodyLine = FindLine(First, QLatin1Char('[') + Key + QStringLiteral("!body]"));
    int bodyStart = bodyLine >= 0 && bodyLine < Last ? bodyLine + 1 : First;
    const int footerFound = FindLine(First, QLatin1Char('[') + Key + QStringLiteral("!footer]"));
    int footerLine = footerFound >= 0 && footerFound < Last ? footerFound : Last;
    // A footer placed before the body gives no usable range, so both marks are disregarded.
    if (footerLine < bodyStart) {
        bodyStart = First;
        footerLine = Last;
    }
    // Every pass back to the body start follows a move of Data to its next record, and
    // nothing inside the range moves Data back: a table whose section is being
    // iterated is never restricted or rewound again until its section ends, and a
    // section that rewinds Data itself (the main section within the document's own
    // loop over the records) takes the records over: this loop ends with that pass.
    const int rewindsAtStart = m_rewinds.value(Data);
    int i = First;
    while (i < Last) {
        const int from = i;
        m_lastLineDone = qMax(m_lastLineDone, i);
        // ProcessLine overwrites the section state when it meets a start tag; these copies bring
        // it back after the inner section.
        TDataSet* const outerTable = m_sectionTable;
        const QString outerTableName = m_sectionTableName;
        const QString outerKey = m_sectionKey;
        const QString processed = ProcessLine(DocLinesExt.at(i));
        if (m_startFlag) {
            TDataSet* table = m_sectionTable;
            const QString key = m_sectionKey;
            int end = FindLine(i + 1, QLatin1Char('[') + key + QStringLiteral("!end]"));
            // A section without its end tag runs to the document's last line.
            if (end < 0)
                end = int(DocLinesExt.size()) - 1;
            // A section never reaches past the range it stands in: the line at Last is
            // the enclosing section's end, which its own merge writes.
            const bool clipped = end > Last;
            if (clipped)
                end = Last;
            const bool nested = IsIterating(table);
            bool iterate = false;
            bool restricted = false;
            if (nested) {
                // Its rows are being iterated by an enclosing section: the lines are
                // written once for the current row, as part of this pass.
            } else if (table == m_mainData) {
                // In a full print the main section starts over at the first record and runs
                // through all of them. For a single record it is not iterated: its lines are
                // handled one by one by this same loop.
                if (PrintAll) {
                    if (OutputFormat == pdHTML)
                        AddLine(i, AnchorLine());
                    table->First();
                    // Tells a surrounding loop over the same dataset that its position is gone, so
                    // that it ends after this pass.
                    ++m_rewinds[table];
                    iterate = true;
                }
            } else {
                // A detail section sees only the rows of the current main record and begins at the
                // first.
                restricted = Restrict(table);
                table->First();
                ++m_rewinds[table];
                iterate = true;
            }
            if (OutputFormat == pdHTML)
                AddLine(i, RemoveFirstBr(processed));
            bool done = false;
            // A section without rows is left out completely, from its start line to its end line.
            if (!HasRecord(table)) {
                m_lastLineDone = qMax(m_lastLineDone, end);
                i = end;
                done = true;
            } else if (iterate) {
                // While the table is on this stack, tags inside the section count it as it stands
                // and a nested section on it does not rewind it. It has to come off on failure as
                // well.
                m_iterating.push_back(table);
                try {
                    RecordMerge(i + 1, end, table, key, true);
                } catch (...) {
                    m_iterating.pop_back();
                    throw;
                }
                m_iterating.pop_back();
                i = end;
                // The end tag line may hold text around the tag, which is written once after the
                // last record. A clipped end belongs to the enclosing section and is left to it.
                if (!clipped && end < DocLinesExt.size())
                    AddLine(end, ProcessLine(DocLinesExt.at(end)));
                done = true;
            }
            // The range is taken off only after the end line, so that a tag there still sees the
            // restricted rows.
            if (restricted)
                LiftRestriction(table);
            if (done) {
                // The lines after the section belong to the section around it again.
                m_sectionTable = outerTable;
                m_sectionTableName = outerTableName;
                m_sectionKey = outerKey;
            }
        } else if (!m_controlFlag) {
            AddLine(i, processed);
        }
        ++i;
        // True when this step crossed the end of the repeated lines, also when an inner section
        // jumped over it. Footer lines start at or behind that border, so they do not trigger
        // another pass.
        if (Looping && from < footerLine && i >= footerLine && m_rewinds.value(Data) == rewindsAtStart) {
            // Asked before the move: a record that was really there counts for the progress, while
            // a pass without one does not.
            const bool moved = HasRecord(Data);
            if (Data)
                Data->Next();
            if (moved && PrintAll && Data == m_mainData) {
                ++PercentCount;
                if (OnPercentChange)
                    OnPercentChange(this);
            }
            if (HasRecord(Data)) {
                // Another record follows, so the body is written again; in a full HTML print of
                // the main data its anchor goes first.
                i = bodyStart;
                if (OutputFormat == pdHTML && PrintAll && Data == m_mainData)
                    AddLine(i, AnchorLine());
            }
        }
    }
}

bool TPrintDetail::IsIterating(TDataSet* Table) const
{
    // Looks through the stack of sections being merged, at any depth.
    return std::find(m_iterating.begin(), m_iterating.end(), Table) != m_iterating.end();
}

void TPrintDetail::ListMerge()
{
    // Processes every template line once, without repeating sections; used when the document has
    // no details.
    const int count = int(DocLinesExt.size());
    // Searched from behind the list table, or from the first line when there is none.
    const int mainEnd = FindLine(qMax(m_lineAfterTable, 0), QLatin1Char('[') + m_mainName + QStringLiteral("!end]"));
    int i = 0;
    while (i < count) {
        m_lastLineDone = qMax(m_lastLineDone, i);
        const QString processed = ProcessLine(DocLinesExt.at(i));
        if (!m_controlFlag)
            AddLine(i, processed);
        // After the list table the per-record section is skipped: a list has no details.
        if (i == m_lineAfterTable && mainEnd > i) {
            // Marks the skipped lines as done. If the section ends the template, the closing loop
            // in BuildDocument would otherwise still write them.
            m_lastLineDone = qMax(m_lastLineDone, mainEnd);
            i = mainEnd + 1;
            continue;
        }
        ++i;
    }
}

void TPrintDetail::BuildDocument()
{
    // A call made while a build is running, for example from a progress callback, returns at once
    // and leaves that build alone.
    if (Building)
        return;
    DocLines.clear();
    m_producedChars = 0;
    m_paddingChars = 0;
    // With LookupUseHTML the template lines may have been put here before the call, so they are
    // kept.
    if (!LookupUseHTML)
        DocLinesExt.clear();
    if (!MainTable)
        throw Exception(QStringLiteral("There is no information to report."));

    m_mainData = MainTable;
    auto* filterTable = dynamic_cast<TFilterTable*>(MainTable);
    const bool savedUseQuery = filterTable && filterTable->UseQuery();
    QStringList visibleNames;

    // Restores what the build changed, also when it fails.
    struct Closing
    {
        TPrintDetail* self;
        TFilterTable* filterTable;
        bool savedUseQuery;
        QStringList* visibleNames;
        // Stays false until the visibility has been changed. Restoring earlier would hide every
        // field, since the list of names would still be empty.
        bool restoreFields = false;
        ~Closing()
        {
            if (restoreFields) {
                for (int i = 0; i < self->MainTable->FieldCount(); ++i) {
                    TField* f = self->MainTable->Fields(i);
                    f->SetVisible(visibleNames->contains(f->FieldName(), Qt::CaseInsensitive));
                }
            }
            if (self->PrintAll && self->OnPercentStop)
                self->OnPercentStop(self);
            // Switched back only if the build changed it.
            if (filterTable && filterTable->UseQuery() != savedUseQuery)
                filterTable->SetUseQuery(savedUseQuery);
            self->m_sectionTable = nullptr;
            self->Building = false;
        }
    } closing{this, filterTable, savedUseQuery, &visibleNames};

    // A full print of an SQL table with a numeric first field reads its rows from the browse
    // query. MainTable goes on supplying the table name and the field visibility.
    if (PrintAll && filterTable && filterTable->IsSQLTable() && filterTable->FieldCount() > 0 &&
        (filterTable->Fields(0)->DataType() == ftInteger || filterTable->Fields(0)->DataType() == ftBCD)) {
        filterTable->SetUseQuery(true);
        if (filterTable->BrowseQuery) {
            filterTable->OpenBrowseQuery(BrowseWholeViewFromStart, true);
            m_mainData = filterTable->BrowseQuery;
        }
    }
    if (PrintAll) {
        PercentTotal = filterTable ? filterTable->RecNum() : MainTable->RecordCount();
        // With details the records are counted twice, once in the list table and once in the
        // merge: 50 records give 100 steps.
        if (!(Options & tpoNoDetail))
            PercentTotal *= 2;
        PercentCount = 0;
        if (OnPercentStart)
            OnPercentStart(this);
    } else {
        PercentTotal = 0;
    }
    // From here on ProcessLine keeps the main data chosen above instead of setting it back to
    // MainTable for each line.
    Building = true;

    // Needed before the template is prepared, because the list table, the built-in layout and the
    // producer tags use the main data or its name.
    SetMainData(m_mainData);
    m_withoutTemplate = false;
    m_lineAfterTable = -1;
    // No line is done yet; the closing loop begins one behind this.
    m_lastLineDone = -1;
    m_sectionTable = nullptr;
    m_sectionTableName.clear();
    m_sectionKey.clear();
    m_iterating.clear();
    m_rewinds.clear();

    if (!TemplateFile.isEmpty()) {
        const QStringList raw = ReadTemplateLines(TemplateFile);
        TemplateExt = QFileInfo(TemplateFile).suffix();
        const QString ext = TemplateExt.toLower();
        // The file extension, in any case, decides the output format, and the format decides how
        // values are escaped.
        if (ext == QLatin1String("txt")) {
            OutputFormat = pdText;
        } else if (ext == QLatin1String("rtf")) {
            OutputFormat = pdRTF;
        } else if (ext == QLatin1String("htm") || ext == QLatin1String("html")) {
            OutputFormat = pdHTML;
        } else {
            DocLinesExt = raw;
            throw Exception(QStringLiteral("Unknown template format: ") + TemplateFile);
        }
        if (OutputFormat == pdHTML)
            PrepareHtml(raw);
        else
            DocLinesExt = raw;
        // The lines are joined for this, so a producer tag may span several of them, and a
        // replacement with line breaks becomes separate lines the merge can handle. OutputFormat
        // must be set by now, as ProducerTag passes it on.
        DocLinesExt = m_producer.ContentFromLines(DocLinesExt);
    } else if (LookupUseHTML) {
        // The lines already in DocLinesExt are used as they are, without marker splitting or
        // producer tags.
        OutputFormat = pdHTML;
        TemplateExt = QStringLiteral("htm");
    } else {
        // Makes EscapeValue set the tab stop again after a value of several lines.
        m_withoutTemplate = true;
        BuildRtfLayout();
    }

    for (int i = 0; i < MainTable->FieldCount(); ++i) {
        TField* f = MainTable->Fields(i);
        if (f->Visible() && !(f->Tag() & HiddenFieldTag))
            visibleNames.append(f->FieldName());
        // For the merge every field is visible except those with the hidden bit. This must follow
        // the preparation above, where the list table and the built-in layout choose their fields
        // by the visibility as it was.
        f->SetVisible(!(f->Tag() & HiddenFieldTag));
    }
    closing.restoreFields = true;

    // A full print starts at the first record, which also brings the data back after the list
    // table ran it to its end. A single record is refreshed instead.
    if (PrintAll)
        m_mainData->First();
    else
        m_mainData->Refresh();
    // The merge is not started without a record, so no document of bare headings results.
    if (!HasRecord(m_mainData))
        throw Exception(QStringLiteral("There is no information to report."));

    // The last template line lies outside the range given to RecordMerge, so it is not repeated
    // per record and is written by the loop below.
    if (Options & tpoNoDetail)
        ListMerge();
    else
        RecordMerge(0, int(DocLinesExt.size()) - 1, m_mainData, m_mainName, PrintAll);

    // The merge leaves the lines after its range (the document's closing lines) to here:
    // each comes once, as any other line.
    for (int i = m_lastLineDone + 1; i < DocLinesExt.size(); ++i) {
        const QString processed = ProcessLine(DocLinesExt.at(i));
        if (!m_controlFlag)
            AppendDocLine(processed);
    }
}

// ---------------------------------------------------------------- files

void ListTemplateFiles(QStringList& Strings, const QString& Dir)
{
    Strings.clear();
    // An empty path would make QDir list the current directory.
    if (Dir.isEmpty())
        return;
    static const QStringList extensions = {QStringLiteral("rtf"), QStringLiteral("txt"), QStringLiteral("htm"),
                                           QStringLiteral("html")};
    const QFileInfoList files = QDir(Dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : files) {
        // Takes the extension in any case and stores the bare file name; whoever opens the file
        // has to put the directory in front.
        if (extensions.contains(info.suffix().toLower()))
            Strings.append(info.fileName());
    }
}

QString InstalledTemplateDir()
{
    // Tries the directory beside the program first, then the shared one. The result ends with a
    // slash, or is empty when neither exists.
    const QString bin = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {bin + QStringLiteral("/Template"), bin + QStringLiteral("/../share/vesk/Template")}) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath() + QLatin1Char('/');
    }
    return QString();
}

QString ServerTemplateDir(const QString& ServerDir)
{
    const QString own = QDir(ServerDir).filePath(QStringLiteral("Template"));
    // The server's own directory wins over the installed one. The test for an empty ServerDir is
    // needed because "Template" alone would be looked up in the current directory.
    if (!ServerDir.isEmpty() && QFileInfo(own).isDir())
        return own + QLatin1Char('/');
    return InstalledTemplateDir();
}
