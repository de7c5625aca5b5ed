// The default field block: placement of layout columns into output columns and bands,
// the options of the producer tag, and a column longer than the grid.
#include "services/formdetail.h"
#include "services/pageproducer.h"

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// The block keeps pointers to log and layout. Both are declared before it and so are destroyed
// after it.
class FormDetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        block.DataSet = &log;
        block.Layout = &layout;
        // Names are in lower case while the output uses the table's own spelling, such as STATUS_
        // and Title_. The name no_field_ is not in the table and tests how a missing field takes
        // up a row.
        layout.Columns = {QStringLiteral("status_;owner_"), QStringLiteral("priority_"), QStringLiteral("est_effort_"),
                          QStringLiteral("no_field_;title_;company_")};
        // The pairs make est_effort_ bring Act_Effort_ along as an extra row after it.
        layout.AliasMap = EffortPairs;
    }
    // Format 0 is text, 1 is RTF and 2 is HTML. The format is set before ReadOptions because the
    // permitted ColCount depends on it. Splitting at line ends turns a leading or trailing line
    // end into an empty string in the list.
    QStringList Build(int format, const QStringList& options)
    {
        block.OutputFormat = format;
        block.OptionsText = options;
        block.ReadOptions();
        return block.BuildBlock().split(QStringLiteral("\r\n"));
    }

    QString databaseDir;
    TTable log;
    TFormDetailLayout layout;
    TZorvFormDetail block;
};

} // namespace

TEST_F(FormDetailTest, TextHasOneLinePerFieldAfterAnEmptyLine)
{
    // Each layout column starts after an empty line. Before Title_ there are two: one for the new
    // column and one for the row of no_field_.
    EXPECT_EQ(Build(0, {}), (QStringList{QString(), QStringLiteral("[STATUS_!Label]:\t[STATUS_]"),
                                         QStringLiteral("[OWNER_!Label]:\t[OWNER_]"), QString(),
                                         QStringLiteral("[PRIORITY_!Label]:\t[PRIORITY_]"), QString(),
                                         QStringLiteral("[Est_Effort_!Label]:\t[Est_Effort_]"),
                                         QStringLiteral("[Act_Effort_!Label]:\t[Act_Effort_]"), QString(), QString(),
                                         QStringLiteral("[Title_!Label]:\t[Title_]"),
                                         QStringLiteral("[Company_!Label]:\t[Company_]")}));
    // BlankLines=0 leaves just the seven fields: 2 + 1 + 2 + 2. ColCount=2 has no effect on text,
    // which has one output column.
    EXPECT_EQ(Build(0, {QStringLiteral("BlankLines=0"), QStringLiteral("ColCount=2")}).size(), 7);
}

TEST_F(FormDetailTest, TwoHtmlColumnsMakeTwoBands)
{
    // Options change single font attributes: the label gets a new colour, and an empty Value.face
    // drops the face attribute while size and colour keep their defaults.
    const QStringList lines = Build(2, {QStringLiteral("Label.color=#000080"), QStringLiteral("Value.face=")});
    EXPECT_EQ(block.ColCount, 2);
    EXPECT_EQ(lines.value(0), QStringLiteral("<tr><td height=\"10\"></td></tr>"));
    // Label and value take 24% + 26%, half the width for each of the two output columns.
    EXPECT_EQ(lines.value(2),
              QStringLiteral("<td valign=\"bottom\" width=24%><font color=#000080 size=1 face=Arial>[STATUS_!Label]:</font></td> "
                             "<td valign=\"bottom\" width=26%><font color=#000000 size=1>[STATUS_]</font></td>"));
    // Band 1 (columns 1 and 2): rows status/priority, owner/empty; an empty row; band 2
    // (columns 3 and 4): est effort/no field, act effort/title, empty/company.
    const QString text = lines.join(QLatin1Char('\n'));
    // Positions in the joined text stand for row order: fields of the first band must come before
    // the first field of the second.
    const qsizetype band2 = text.indexOf(QStringLiteral("[Est_Effort_]"));
    EXPECT_LT(text.indexOf(QStringLiteral("[PRIORITY_]")), band2);
    EXPECT_LT(text.indexOf(QStringLiteral("[OWNER_]")), band2);
    EXPECT_GT(text.indexOf(QStringLiteral("[Company_]")), text.indexOf(QStringLiteral("[Title_]")));
    // One spacer row, two rows in band 1, one empty row and three rows in band 2 make seven.
    EXPECT_EQ(text.count(QStringLiteral("<tr>")), 7);
    EXPECT_EQ(text.count(QStringLiteral("</tr>")), 7);
}

TEST_F(FormDetailTest, OptionsClampAndReplaceTheLayout)
{
    // Too large a count is lowered to the format's limit: RTF takes two columns and text one,
    // while HTML accepts four.
    Build(1, {QStringLiteral("ColCount=3")});
    EXPECT_EQ(block.ColCount, 2);
    Build(2, {QStringLiteral("ColCount=4")});
    EXPECT_EQ(block.ColCount, 4);
    Build(0, {QStringLiteral("ColCount=2")});
    EXPECT_EQ(block.ColCount, 1);
    // Col1 replaces all four layout columns. Col3, with no Col2 before it, adds nothing to the
    // output. The last empty string comes from the closing line end.
    EXPECT_EQ(Build(1, {QStringLiteral("Col1=title_;owner_"), QStringLiteral("ColCount=1"),
                        QStringLiteral("Col3=status_")}),
              (QStringList{QStringLiteral("\\par "),
                           QStringLiteral("\\par \\plain\\f2\\fs16\\cf1 [Title_!Label]:\\tab \\plain\\f2\\fs16\\cf0 [Title_]"),
                           QStringLiteral("\\par \\plain\\f2\\fs16\\cf1 [OWNER_!Label]:\\tab \\plain\\f2\\fs16\\cf0 [OWNER_]"),
                           QString()}));
}

// The grid holds 101 rows an output column: names below are left out, not written past it.
TEST_F(FormDetailTest, ColumnLongerThanTheGrid)
{
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names.append(i % 2 ? QStringLiteral("title_") : QStringLiteral("owner_"));
    layout.Columns = {names.join(QLatin1Char(';')), QStringLiteral("status_")};
    const QStringList lines = Build(0, {});
    // Of 150 names 101 fit, so 49 are dropped. Text stacks the layout columns into one output
    // column, which is already full, so status_ is dropped too.
    EXPECT_EQ(block.DroppedNames, 49 + 1);
    // The leading empty line plus the 101 rows.
    EXPECT_EQ(lines.size(), 1 + 101);
}

TEST(PageProducerTest, TagsAndParameters)
{
    TPageProducer producer;
    QStringList seen;
    // The NAME replacement looks like a tag itself, which shows that inserted text is not scanned
    // again. For LIST, replace stays empty and the tag vanishes.
    producer.OnHTMLTag = [&](const QString& tag, const QStringList& params, QString& replace) {
        seen.append(tag + QLatin1Char('|') + params.join(QLatin1Char('|')));
        if (tag == QLatin1String("NAME"))
            replace = QStringLiteral("<#NAME>");
    };
    // Parameters split at blanks and line breaks, and either kind of quote keeps blanks and ">"
    // inside a value. A tag without a name right after "#", or with an unclosed quote, stays as
    // text and never reaches the handler.
    EXPECT_EQ(producer.ContentFromString(QStringLiteral("a <#NAME> b <#LIST Cols=2 Face=\"Arial Black\"\nBlank='x > y'>c "
                                                        "<# no> <#open x=\"1>")),
              QStringLiteral("a <#NAME> b c <# no> <#open x=\"1>"));
    // Checked before the next call, which runs the same handler and would append to seen.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("NAME|"), QStringLiteral("LIST|Cols=2|Face=Arial Black|Blank=x > y")}));
    EXPECT_EQ(producer.ContentFromLines({QStringLiteral("x<#NAME>y"), QStringLiteral("z")}),
              (QStringList{QStringLiteral("x<#NAME>y"), QStringLiteral("z")}));
    producer.OnHTMLTag = [](const QString&, const QStringList&, QString& replace) {
        replace = QStringLiteral("1\r\n2\r\n");
    };
    // A replacement with line ends is split into separate lines. The empty third line is what
    // remains of the tag's line after the last line end.
    EXPECT_EQ(producer.ContentFromLines({QStringLiteral("<#B>"), QStringLiteral("end")}),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QString(), QStringLiteral("end")}));
    // Without a handler a well-formed tag is replaced by nothing.
    producer.OnHTMLTag = nullptr;
    EXPECT_EQ(producer.ContentFromString(QStringLiteral("[<#UNKNOWN a=b>]")), QStringLiteral("[]"));
}
