/*
 * Writes template text made of bracketed tags, without reading any record values. BuildTabSections
 * takes the output format from the field block, has SetPieces choose the matching fragments, and
 * lets the section methods append to the shared Lines list, which it joins at the end. The section
 * methods are written once for plain text, rich text and HTML: a fragment that a format does not
 * use is an empty string, and NotHtml and HtmlOnly add whole lines for some formats only.
 * TPrintLookupHTML works apart from this and builds a complete page from the field list of a
 * dataset.
 */
#include "services/tabdetail.h"

#include "services/formdefs.h"
#include "services/formdetail.h"

#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString Tag(const QString& Name)
{
    return QLatin1Char('[') + Name + QLatin1Char(']');
}

} // namespace

// Sets the fragments for OutputFormat: 0 is plain text, 1 rich text, and the rest HTML. All of
// them except m_sep are emptied first, because the object can be used again and a fragment left
// from an HTML call would turn up in plain text. m_sep needs no reset, as every branch sets it.
void TZorvTabDetail::SetPieces(TZorvFormDetail* FieldBlock)
{
    const QString none;
    m_break = m_tab = m_leadCell = m_labelStart = m_valueStart = m_rowLead = m_lineEnd = none;
    m_tableStart = m_tableEnd = m_rowStart = m_rowEnd = m_headCell = m_cell = m_rightCell = m_cellEnd = none;
    m_noteIcon = m_attachIcon = none;
    switch (OutputFormat) {
    case 0:
        m_tab = QStringLiteral("\t");
        m_leadCell = QStringLiteral("\t");
        m_sep = QStringLiteral("   ");
        break;
    case 1:
        // Line breaks in rich text source do not show, so each visible paragraph break has to come
        // from these fragments and not from the CR LF between lines.
        m_break = QStringLiteral("\\par ");
        m_tab = QStringLiteral("\\tab ");
        m_labelStart = QStringLiteral("\\par \\pard\\nowidctlpar\\par\\cf1 ");
        m_valueStart = QStringLiteral("\\par \\pard\\nowidctlpar\\li180\\cf0 ");
        // Rich text gets no table: a row starts as a new indented paragraph, and m_tab parts its
        // columns.
        m_rowLead = m_valueStart;
        m_sep = QStringLiteral("   ");
        break;
    default: {
        // FieldBlock cannot be null here, since BuildTabSections falls back to format 0 without
        // one.
        const QString labelFont = QStringLiteral("<font ") + FieldBlock->LabelSpec->GetFontAttributes() + QLatin1Char('>');
        const QString valueFont = QStringLiteral("<font ") + FieldBlock->ValueSpec->GetFontAttributes() + QLatin1Char('>');
        m_break = QStringLiteral("<br>");
        m_labelStart = QStringLiteral("<p>") + labelFont;
        m_valueStart = QStringLiteral("<p>") + valueFont;
        m_lineEnd = QStringLiteral("</font></p>");
        // Must be set before m_cell and m_rightCell, which copy it into their own text.
        m_sep = QStringLiteral("&nbsp;&nbsp; ");
        m_tableStart = QStringLiteral("<table cellspacing=\"4\" cellpadding=\"0\">");
        m_tableEnd = QStringLiteral("</table>");
        m_rowStart = QStringLiteral("<tr>");
        m_rowEnd = QStringLiteral("</tr>");
        m_headCell = QStringLiteral("<td COLSPAN=3>") + labelFont;
        m_cell = QStringLiteral("<td>") + valueFont + m_sep;
        m_rightCell = QStringLiteral("<td align=right>") + valueFont + m_sep;
        m_cellEnd = QStringLiteral("</font></td>");
        m_noteIcon = QStringLiteral("<img src=\"note.gif\" align=\"middle\">");
        m_attachIcon = QStringLiteral("<img src=\"attach.gif\" align=\"middle\">");
        break;
    }
    }
}

void TZorvTabDetail::BuildTabSections(TPrintDetail*, TZorvFormDef* Layout, QString& ReplaceText,
                                      const QStringList& TagParams, TZorvFormDetail* FieldBlock)
{
    Lines.clear();
    OutputFormat = FieldBlock ? FieldBlock->OutputFormat : 0;
    // The options are read before SetPieces asks the block for its font attributes.
    if (FieldBlock)
        FieldBlock->ReadOptions();
    SetPieces(FieldBlock);

    // The tag's parameters are parsed as INI text: the section line put in front of them lets
    // ReadString find an entry such as Tabs=Notes;Time.
    TIniMemo options;
    options.TextOnly = true;
    options.Lines = QStringList{QStringLiteral("[Options]")} + TagParams;
    QStringList tabs;
    SplitToStringList(tabs, options.ReadString(QStringLiteral("Options"), QStringLiteral("Tabs"), QString()));
    // Tabs named by the tag replace those of the layout entirely. The kinds are then left empty
    // and traced as -1; they serve the trace only, as sections are chosen by tab name.
    const bool named = !tabs.isEmpty();
    QList<int> kinds;
    if (!named && Layout) {
        tabs = Layout->Tabs;
        kinds = Layout->TabKinds;
    }
    WriteTrace(QStringLiteral("ZorvTabDetail"),
               QStringLiteral("Address=%1, ParameterTabDefinition=%2, MemoDefinition=%3")
                   .arg(QStringLiteral("0x%1").arg(quintptr(Layout ? &Layout->Tabs : nullptr), 0, 16),
                        named ? QStringLiteral("true") : QStringLiteral("false"),
                        Layout ? Layout->Tabs.join(QLatin1Char(';')) : QString()));

    for (int i = 0; i < tabs.size(); ++i) {
        const QString& tab = tabs.at(i);
        WriteTrace(QStringLiteral("LoadMemoDefinition"), QStringLiteral("Tab=%1, tabType=%2, idx=%3")
                                                             .arg(tab)
                                                             .arg(i < kinds.size() ? kinds.at(i) : -1)
                                                             .arg(i));
        // Description_ and Resolution_ must match exactly, while the other names ignore case:
        // "notes" gives the notes section, but "description_" gives nothing. Any name that starts
        // with Memo counts as a memo tab. A name that matches no branch is skipped without an
        // error.
        if (tab == QLatin1String("Description_") || tab == QLatin1String("Resolution_") ||
            tab.startsWith(QLatin1String("Memo"), Qt::CaseInsensitive))
            MemoSection(tab);
        else if (tab.compare(QLatin1String("Notes"), Qt::CaseInsensitive) == 0)
            NotesSection();
        else if (tab.compare(QLatin1String("Related"), Qt::CaseInsensitive) == 0)
            RelatedSection();
        else if (tab.compare(QLatin1String("Attach"), Qt::CaseInsensitive) == 0)
            AttachSection();
        else if (tab.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            TimeSection();
    }
    ReplaceText = Lines.join(CRLF);
}

// Derives the tag names from the tab name by adding a suffix: for Description_ the heading uses
// Description_!Label, Description_Date_ and Description_Author_, and the body uses Description_
// itself. A new memo tab therefore needs no code here if its fields follow this pattern.
void TZorvTabDetail::MemoSection(const QString& Tab)
{
    // In plain text m_break is empty, but the empty line still counts in the join, so a blank line
    // parts this section from the one before.
    NotHtml(m_break);
    Lines.append(m_labelStart + Tag(Tab + QStringLiteral("!Label")) + QLatin1Char(':') + m_sep +
                 Tag(Tab + QStringLiteral("Date_")) + m_sep + Tag(Tab + QStringLiteral("Author_")) + m_lineEnd);
    HtmlOnly(QStringLiteral("<blockquote>"));
    Lines.append(m_valueStart + Tag(Tab) + m_lineEnd);
    HtmlOnly(QStringLiteral("</blockquote>"));
}

// The heading with the record count stands between the Start and Body tags, and the lines for a
// note between Body and End. The order of these tags has to be kept when lines are added.
void TZorvTabDetail::NotesSection()
{
    Lines.append(QStringLiteral("[Notes!Start]"));
    Lines.append(m_break);
    Lines.append(m_labelStart + QStringLiteral("[Notes!RecordCount] Note(s): "));
    Lines.append(QStringLiteral("[Notes!Body]"));
    Lines.append(m_labelStart + m_noteIcon + QStringLiteral(" Note [Notes._Note_ID]:  [Notes._Comment_Date]") + m_sep +
                 QStringLiteral("[Notes._Updated_By]") + m_sep +
                 QStringLiteral("([Notes._Updated_By:_First_Name] [Notes._Updated_By:_MI] "
                                "[Notes._Updated_By:_Last_Name])"));
    // HTML sets the comment text off with a block quote instead of the extra break used by the
    // other formats.
    NotHtml(m_break);
    HtmlOnly(QStringLiteral("<blockquote>"));
    Lines.append(m_valueStart + QStringLiteral("[Notes._Comments]"));
    HtmlOnly(QStringLiteral("</blockquote>"));
    Lines.append(QStringLiteral("[Notes!End]"));
}

// Uses the same row expression for all formats. In plain text the row becomes a tab followed by
// the relation name, the other ID and the title with tabs between them. In HTML m_tab and
// m_leadCell are empty and the cells part the columns, the first cell holding only the separator.
void TZorvTabDetail::RelatedSection()
{
    // Plain text gets one blank line from this, as both breaks are empty there; rich text gets two
    // paragraph breaks.
    NotHtml(m_break + m_break);
    Lines.append(QStringLiteral("[Related!Start]"));
    HtmlOnly(m_tableStart);
    HtmlOnly(m_rowStart);
    Lines.append(m_labelStart + m_headCell + QStringLiteral("[Related!RecordCount] Related:") + m_cellEnd);
    Lines.append(QStringLiteral("[Related!Body]"));
    HtmlOnly(m_rowStart);
    Lines.append(m_rowLead + m_cell + m_leadCell + m_cellEnd + m_cell + QStringLiteral("[Related.Relation_Name_]") +
                 m_cellEnd + m_tab + m_cell + QStringLiteral("[Related.Other_ID_]") + m_cellEnd + m_tab + m_cell +
                 QStringLiteral("[Related.Title_]") + m_cellEnd);
    HtmlOnly(m_rowEnd);
    Lines.append(QStringLiteral("[Related!Footer]"));
    HtmlOnly(m_tableEnd);
    Lines.append(QStringLiteral("[Related!End]"));
}

void TZorvTabDetail::AttachSection()
{
    NotHtml(m_break + m_break);
    Lines.append(QStringLiteral("[Attach!Start]"));
    HtmlOnly(m_tableStart);
    HtmlOnly(m_rowStart);
    Lines.append(m_headCell + m_labelStart + QStringLiteral("[Attach!RecordCount] Attachment(s):") + m_cellEnd);
    HtmlOnly(m_rowEnd);
    Lines.append(QStringLiteral("[Attach!Body]"));
    HtmlOnly(m_rowStart);
    // The icon appears in HTML only, in a cell of its own. In plain text m_leadCell indents the
    // row by one tab, and the name, date and description follow with tabs between them.
    Lines.append(m_cell + m_leadCell + m_attachIcon + m_cellEnd + m_rowLead + m_cell +
                 QStringLiteral("[Attach.Short_Name_]") + m_cellEnd + m_tab + m_cell +
                 QStringLiteral("[Attach._Attach_Date]") + m_cellEnd + m_tab + m_cell +
                 QStringLiteral("([Attach._Type_Desc][Attach._Name])") + m_cellEnd);
    HtmlOnly(m_rowEnd);
    Lines.append(QStringLiteral("[Attach!Footer]"));
    HtmlOnly(m_tableEnd);
    Lines.append(QStringLiteral("[Attach!End]"));
}

void TZorvTabDetail::TimeSection()
{
    NotHtml(m_break + m_break);
    Lines.append(QStringLiteral("[Time!Start]"));
    HtmlOnly(m_tableStart);
    HtmlOnly(m_rowStart);
    // The total is taken from a Log tag, while the count and the rows use Time tags.
    Lines.append(m_labelStart + m_headCell + QStringLiteral("[Time!RecordCount] Time Record(s):") + m_sep +
                 QStringLiteral("Total Work Time is [Log.Work_Time_Total_] (h:mm)") + m_cellEnd);
    // Column headings are written for HTML only; the other formats go straight from the section
    // heading to the rows. The third heading uses m_rightCell like the value below it, so both are
    // aligned right.
    if (Html()) {
        Lines.append(m_rowStart);
        Lines.append(m_rowLead + m_cell + m_leadCell + m_cellEnd + m_cell + QStringLiteral("Start Time") + m_cellEnd +
                     m_tab + m_cell + QStringLiteral("Person") + m_cellEnd + m_tab + m_rightCell +
                     QStringLiteral("Time Worked") + m_cellEnd);
    }
    Lines.append(QStringLiteral("[Time!Body]"));
    HtmlOnly(m_rowStart);
    Lines.append(m_rowLead + m_cell + m_leadCell + m_cellEnd + m_cell + QStringLiteral("[Time.Start_Time_]") + m_cellEnd +
                 m_tab + m_cell + QStringLiteral("[Time.Person_]") + m_cellEnd + m_tab + m_rightCell +
                 QStringLiteral("[Time.Time_]") + m_cellEnd);
    HtmlOnly(m_rowEnd);
    Lines.append(QStringLiteral("[Time!Footer]"));
    HtmlOnly(m_tableEnd);
    Lines.append(QStringLiteral("[Time!End]"));
}

// ---------------------------------------------------------------- lookup-row page

void TPrintLookupHTML::Build()
{
    HTMLLines.clear();
    // Without a dataset the page stays empty; the lines of an earlier call are already gone.
    if (!MainTable)
        return;
    // The lower-case name goes into both the Start and the End tag, which have to agree.
    const QString table = RegistryTableName(MainTable).toLower();
    HTMLLines << QStringLiteral("<html><head><meta http-equiv=\"Content-Type\"content=\"text/html; charset=utf-8\">"
                                "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">")
              << QStringLiteral("<title>&nbsp;") + Title + QStringLiteral("&nbsp;</title>")
              << QStringLiteral("</head><body bgcolor=\"#FFFFFF\">")
              << QStringLiteral("<p align=\"center\"><font FACE=\"Arial\" Size=\"3\" color=\"#000000\"><b>") + Title +
                     QStringLiteral("</b></font></p>")
              << QLatin1Char('[') + table + QStringLiteral("!Start]")
              << QStringLiteral("<table border=\"0\" cellspacing=\"5\" cellpadding=\"0\" height=\"122\">");
    const QString rowLead = QStringLiteral("<tr><td width=\"20\" height=\"10\"></td><td valign=\"top\" width=\"125\" "
                                           "height=\"10\">");
    const int count = MainTable->FieldCount();
    int first = -1;
    // Chooses the field for the highlighted first row: field 0 if it is visible or the only one,
    // otherwise field 1. With five fields and field 0 hidden, the page starts at field 1. With no
    // fields, first stays -1 and the loop does not run.
    if (count > 0)
        first = MainTable->Fields(0)->Visible() || count < 2 ? 0 : 1;
    for (int i = std::max(first, 0); first >= 0 && i < count; ++i) {
        TField* field = MainTable->Fields(i);
        const QString name = field->FieldName();
        // The first row is written even if its field is hidden; later fields are left out when
        // they are not visible.
        if (i == first) {
            HTMLLines << rowLead + QStringLiteral("<font FACE=\"Arial\" Size=\"2\" color=\"#000000\"><b>[") + name +
                             QStringLiteral("!Label]:</b></font></td><td valign=\"top\" height=\"10\">"
                                            "<font FACE=\"Arial\" Size=\"2\" color=\"Maroon\"><b>[") +
                             name + QStringLiteral("]</b></font></td></tr>");
        } else if (field->Visible()) {
            HTMLLines << rowLead + QStringLiteral("<font FACE=\"Arial\" Size=\"2\" COLOR=\"#000080\">[") + name +
                             QStringLiteral("!Label]:</font></td><td valign=\"top\" height=\"10\">"
                                            "<font FACE=\"Arial\" Size=\"2\" COLOR=\"#000000\">[") +
                             name + QStringLiteral("]</font></td></tr>");
        }
    }
    HTMLLines << QStringLiteral("</Table>") << QStringLiteral("<hr size=\"1\" align=\"left\" noshade>")
              << QLatin1Char('[') + table + QStringLiteral("!End]") << QStringLiteral("</body></html>");
}
