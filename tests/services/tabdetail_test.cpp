// The tab sections of the detail templates and the generated lookup-row page: what each
// document kind writes, which tabs are written, and a real merge of the sections.
#include "services/tabdetail.h"

#include "services/formdefs.h"
#include "services/formdetail.h"
#include "services/printdetail.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"
#include "tracescope.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Result of one build: the joined text and a copy of the builder's line list, kept because the
// builder itself ends with Build.
struct Sections
{
    QString text;
    QStringList lines;
};

// Runs the builder for one document kind with the tag's parameters over a layout whose
// tabs are LayoutTabs.
Sections Build(int Kind, const QStringList& Params, const QStringList& LayoutTabs = {})
{
    TZorvFormDefs defs(nullptr, nullptr);
    TZorvFormDef layout(nullptr, QStringLiteral("Test"), &defs);
    // Tabs and TabKinds run in parallel, so the loop below appends one kind for each tab name.
    layout.Tabs = LayoutTabs;
    for (int i = 0; i < LayoutTabs.size(); ++i)
        layout.TabKinds.append(1);
    TZorvFormDetail block;
    block.OutputFormat = Kind;
    // The parameters reach the builder twice, here through the block and again as an argument of
    // BuildTabSections. Both carry the same list, so the tag's options are the same whichever one
    // is read.
    block.OptionsText = Params;
    TZorvTabDetail builder;
    Sections s;
    // The null first argument shows that the sections are built from names and options alone, with
    // no open data behind them.
    builder.BuildTabSections(nullptr, &layout, s.text, Params, &block);
    s.lines = builder.Lines;
    return s;
}

// The section tags in the order they appear ("Notes", "Time", "Description_" ...).
QStringList SectionOrder(const QString& Text)
{
    QStringList order;
    // Takes one match per section. Table sections open with Start, while memo sections have no
    // Start and are found by their Label. Tags such as [Notes!RecordCount] or [Notes._Note_ID] do
    // not match, so a section is not counted twice.
    static const QRegularExpression start(QStringLiteral("\\[(\\w+)!(Start|Label)\\]"));
    auto it = start.globalMatch(Text);
    while (it.hasNext())
        order.append(it.next().captured(1));
    return order;
}

} // namespace

// Which tabs get a section: the tag's own list wins over the layout, unknown tabs write
// nothing, memo tabs are recognised by name, and every kind keeps to its own markup.
TEST(TabDetail, TabChoiceAndMarkupPerDocumentKind)
{
    // Mixes the kinds of names a layout can hold: fixed sections, memo names with a trailing
    // underscore in either letter case, Summary, which yields no section, and ATTACH, which must
    // come out as Attach.
    const QStringList layoutTabs{QStringLiteral("Description_"), QStringLiteral("Related"), QStringLiteral("Summary"),
                                 QStringLiteral("memo3_"), QStringLiteral("Resolution_"), QStringLiteral("ATTACH")};
    struct Case
    {
        QStringList params;
        QStringList order;
    };
    // The order of the sections follows the list, not a fixed order. Names in the tag are trimmed
    // and matched without regard to case, so "Time; notes" gives Time, then Notes. Empty
    // parameters fall back to the layout. A list that names only Summary writes nothing and does
    // not fall back.
    const Case cases[] = {
        {{QStringLiteral("Tabs=Notes;Time")}, {QStringLiteral("Notes"), QStringLiteral("Time")}},
        {{QStringLiteral("Tabs=Time; notes")}, {QStringLiteral("Time"), QStringLiteral("Notes")}},
        {{},
         {QStringLiteral("Description_"), QStringLiteral("Related"), QStringLiteral("memo3_"),
          QStringLiteral("Resolution_"), QStringLiteral("Attach")}},
        {{QStringLiteral("Tabs=Summary")}, {}},
    };
    // The kinds are 0 for plain text, 1 for RTF and 2 for HTML. The choice of tabs must be the
    // same for all three.
    for (int kind = 0; kind <= 2; ++kind) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("kind %1, %2").arg(kind).arg(c.params.join(QLatin1Char(','))).toStdString());
            const Sections s = Build(kind, c.params, layoutTabs);
            EXPECT_EQ(SectionOrder(s.text), c.order);
            // Lines are joined with CR LF between them and none after the last. When no tab is
            // written both sides are empty.
            EXPECT_EQ(s.text, s.lines.join(QStringLiteral("\r\n")));
            // An angle bracket may appear only in HTML and a backslash only in RTF. Plain text
            // passes through both checks and must have neither.
            if (kind != 2)
                EXPECT_FALSE(s.text.contains(QLatin1Char('<'))) << s.text.toStdString();
            if (kind != 1)
                EXPECT_FALSE(s.text.contains(QLatin1Char('\\'))) << s.text.toStdString();
        }
    }
    // A layout-free call without a list writes nothing.
    TZorvFormDetail block;
    TZorvTabDetail builder;
    // Starts with content to show that the call replaces the caller's text and does not append to
    // it.
    QString text = QStringLiteral("old");
    builder.BuildTabSections(nullptr, nullptr, text, {}, &block);
    EXPECT_TRUE(text.isEmpty());
}

// The whole text of every section in text kind, and the lines that differ by kind.
TEST(TabDetail, SectionLinesAsWritten)
{
    // No layout tabs are given, so the five sections come from the tag's list alone. Memo1_ is
    // recognised as a memo by its name.
    const Sections text = Build(0, {QStringLiteral("Tabs=Memo1_;Notes;Related;Attach;Time")});
    // Each section begins with an empty line, except Notes, which writes its own after the Start
    // tag. A memo takes a label line and a text line. The others are blocks from Start to End in
    // which the Body part stands for one row, with tabs between its columns.
    const QStringList expected{
        QString(),
        QStringLiteral("[Memo1_!Label]:   [Memo1_Date_]   [Memo1_Author_]"),
        QStringLiteral("[Memo1_]"),
        QStringLiteral("[Notes!Start]"),
        QString(),
        QStringLiteral("[Notes!RecordCount] Note(s): "),
        QStringLiteral("[Notes!Body]"),
        QStringLiteral(" Note [Notes._Note_ID]:  [Notes._Comment_Date]   [Notes._Updated_By]   "
                       "([Notes._Updated_By:_First_Name] [Notes._Updated_By:_MI] [Notes._Updated_By:_Last_Name])"),
        QString(),
        QStringLiteral("[Notes._Comments]"),
        QStringLiteral("[Notes!End]"),
        QString(),
        QStringLiteral("[Related!Start]"),
        QStringLiteral("[Related!RecordCount] Related:"),
        QStringLiteral("[Related!Body]"),
        QStringLiteral("\t[Related.Relation_Name_]\t[Related.Other_ID_]\t[Related.Title_]"),
        QStringLiteral("[Related!Footer]"),
        QStringLiteral("[Related!End]"),
        QString(),
        QStringLiteral("[Attach!Start]"),
        QStringLiteral("[Attach!RecordCount] Attachment(s):"),
        QStringLiteral("[Attach!Body]"),
        QStringLiteral("\t[Attach.Short_Name_]\t[Attach._Attach_Date]\t([Attach._Type_Desc][Attach._Name])"),
        QStringLiteral("[Attach!Footer]"),
        QStringLiteral("[Attach!End]"),
        QString(),
        QStringLiteral("[Time!Start]"),
        QStringLiteral("[Time!RecordCount] Time Record(s):   Total Work Time is [Log.Work_Time_Total_] (h:mm)"),
        QStringLiteral("[Time!Body]"),
        QStringLiteral("\t[Time.Start_Time_]\t[Time.Person_]\t[Time.Time_]"),
        QStringLiteral("[Time!Footer]"),
        QStringLiteral("[Time!End]"),
    };
    EXPECT_EQ(text.lines, expected);

    const Sections rtf = Build(1, {QStringLiteral("Tabs=Description_;Related")});
    // The first \par stands for the empty line that plain text has before a section. The label and
    // the memo text use separate paragraph settings: colour 1 for the label, colour 0 and an
    // indent for the text.
    EXPECT_EQ(rtf.lines.mid(0, 3),
              (QStringList{QStringLiteral("\\par "),
                           QStringLiteral("\\par \\pard\\nowidctlpar\\par\\cf1 [Description_!Label]:   "
                                          "[Description_Date_]   [Description_Author_]"),
                           QStringLiteral("\\par \\pard\\nowidctlpar\\li180\\cf0 [Description_]")}));
    // The same Related row as in plain text, with \tab in place of the tab character.
    EXPECT_TRUE(rtf.lines.contains(QStringLiteral("\\par \\pard\\nowidctlpar\\li180\\cf0 [Related.Relation_Name_]\\tab "
                                                  "[Related.Other_ID_]\\tab [Related.Title_]")))
        << rtf.text.toStdString();

    // HTML takes its fonts from the tag's Label./Value. options.
    const Sections html = Build(2, {QStringLiteral("Tabs=Attach;Time"), QStringLiteral("Label.size=3"),
                                    QStringLiteral("Value.face=Verdana")});
    // Only the named attribute changes. Value.face replaces the face and leaves the value size at
    // 1; Label.size replaces the size and leaves the label face at Arial, as the Time heading
    // below shows.
    const QString valueCell = QStringLiteral("<td><font color=#000000 size=1 face=Verdana>&nbsp;&nbsp; ");
    // A whole row is a single entry in Lines, its four cells following each other without a break,
    // so the match has to cover the full string.
    EXPECT_TRUE(html.lines.contains(valueCell + QStringLiteral("<img src=\"attach.gif\" align=\"middle\"></font></td>") +
                                    valueCell + QStringLiteral("[Attach.Short_Name_]</font></td>") + valueCell +
                                    QStringLiteral("[Attach._Attach_Date]</font></td>") + valueCell +
                                    QStringLiteral("([Attach._Type_Desc][Attach._Name])</font></td>")))
        << html.text.toStdString();
    EXPECT_TRUE(html.text.contains(QStringLiteral("<td align=right><font color=#000000 size=1 face=Verdana>&nbsp;&nbsp; "
                                                  "Time Worked</font></td>")))
        << html.text.toStdString();
    EXPECT_TRUE(html.text.contains(QStringLiteral("<p><font color=#000000 size=3 face=Arial><td COLSPAN=3><font color=#000000 size=3 face=Arial>"
                                                  "[Time!RecordCount]")))
        << html.text.toStdString();
}

// The builder traces the layout it was given and each tab it classifies.
TEST(TabDetail, TracesTabsItClassifies)
{
    // Must exist before Build runs, as it captures what is traced during its lifetime.
    vesktest::TraceCaptureScope trace;
    Build(0, {QStringLiteral("Tabs=Notes;Other")}, {QStringLiteral("Time")});
    // The layout's tabs are traced even though the tag's own list decides what is written.
    EXPECT_TRUE(trace.Contains(QStringLiteral("ParameterTabDefinition=true, MemoDefinition=Time")));
    // Type -1 marks a name that is no known section. The index counts from 0 within the tag's
    // list: Notes is 0, Other is 1.
    EXPECT_TRUE(trace.Contains(QStringLiteral("Tab=Other, tabType=-1, idx=1")));
}

// A lookup table whose first field is hidden: the second field is the title row and only
// visible fields follow; the page names its table in lower case and its encoding.
TEST(TabDetail, LookupPageSkipsHiddenFields)
{
    const QString server = vesktest::newTempDir(QStringLiteral("server"));
    // Creates a real server directory, so the page is built from the actual field list of the
    // status table.
    const QString databaseDir = CreateNewServerDirectory(server);
    TTable table;
    table.SetDatabaseName(databaseDir);
    table.SetTableName(tnStatus);
    table.Open();
    // Fields 0 and 2 get hidden and field 1 becomes the title, so a fourth field is needed for at
    // least one ordinary row to remain.
    ASSERT_GE(table.FieldCount(), 4);
    QStringList visible;
    for (int i = 0; i < table.FieldCount(); ++i) {
        // One hidden field comes before the title and one after it. This tells a title taken from
        // the first visible field apart from one taken from field 0, and checks that a gap further
        // on leaves no empty row.
        table.Fields(i)->SetVisible(i != 0 && i != 2);
        // Collects the ordinary rows only, that is fields 3 and up; field 1 is left out because it
        // has the title row.
        if (i > 1 && i != 2)
            visible.append(table.Fields(i)->FieldName());
    }
    TPrintLookupHTML page;
    page.MainTable = &table;
    page.Title = QStringLiteral("Status & more");
    page.Build();
    const QStringList& lines = page.HTMLLines;
    // Seven lines come before the ordinary rows, the title row being the last of them at index 6,
    // and four close the page. With 3 ordinary fields that makes 14 lines: rows at 7 to 9, closing
    // lines at 10 to 13.
    ASSERT_EQ(lines.size(), 11 + visible.size());
    EXPECT_TRUE(lines[0].contains(QStringLiteral("charset=utf-8"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("<title>&nbsp;Status & more&nbsp;</title>"));
    EXPECT_EQ(lines[4], QStringLiteral("[") + tnStatus.toLower() + QStringLiteral("!Start]"));
    const QString second = table.Fields(1)->FieldName();
    // The title row differs from the ordinary rows in that both its label and its value are bold.
    EXPECT_EQ(lines[6], QStringLiteral("<tr><td width=\"20\" height=\"10\"></td><td valign=\"top\" width=\"125\" "
                                       "height=\"10\"><font FACE=\"Arial\" Size=\"2\" color=\"#000000\"><b>[") +
                            second +
                            QStringLiteral("!Label]:</b></font></td><td valign=\"top\" height=\"10\"><font FACE=\"Arial\" "
                                           "Size=\"2\" color=\"Maroon\"><b>[") +
                            second + QStringLiteral("]</b></font></td></tr>"));
    for (int i = 0; i < visible.size(); ++i)
        EXPECT_TRUE(lines[7 + i].contains(QLatin1Char('[') + visible[i] + QStringLiteral("!Label]:</font>")))
            << lines[7 + i].toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{QStringLiteral("</Table>"), QStringLiteral("<hr size=\"1\" align=\"left\" noshade>"),
                           QStringLiteral("[") + tnStatus.toLower() + QStringLiteral("!End]"),
                           QStringLiteral("</body></html>")}));
}
