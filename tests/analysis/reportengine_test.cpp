// The grid report engine: the page arithmetic as tables of cases, the [Report] settings
// round trip, and real reports of a SQLite request table: previews page by page and PDF
// files read back with the poppler tools (page count, job title, headings and records,
// the colour of a request due today).
#include "analysis/pageheaderfooter.h"
#include "analysis/reportengine.h"
#include "analysis/reportinfo.h"
#include "bench/benchsupport.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"
#include "services/analysis/crosstab.h"

#include "fixedlocale.h"
#include "pictures.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs a tool to its end and returns its standard output. A timeout of 60 seconds or a non-zero
// exit code marks the test as failed but does not stop it, since ASSERT cannot be used in a
// function that returns a value; the caller then goes on with whatever text arrived.
QString RunTool(const QString& Program, const QStringList& Arguments)
{
    QProcess p;
    p.start(Program, Arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << Program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << Program.toStdString() << " " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads one value from pdfinfo's "Key: value" lines. The key becomes part of the pattern, so it
// has to be a plain word; the multiline option lets it match at the start of any line. Without a
// match the result is an empty string, which toInt() in the callers turns into 0.
QString PdfInfo(const QString& File, const QString& Key)
{
    const QString text = RunTool(QStringLiteral("pdfinfo"), {File});
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(Key), QRegularExpression::MultilineOption);
    return re.match(text).captured(1).trimmed();
}

// The text of each page, split at form feeds.
QStringList PdfPages(const QString& File)
{
    // With -layout a table row stays together on one text line, which IDsOn relies on; the final
    // "-" sends the text to standard output instead of a file.
    QStringList pages = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), File, QStringLiteral("-")})
                            .split(QChar('\f'));
    // pdftotext closes each page with a form feed, so the split leaves an empty piece after the
    // last page. Without dropping it the list would be one longer than the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The arguments are page height, top margin, header height, line height, footer height and bottom
// margin. In the first case 1100 - 50 - 100 - 40 - 40 - 50 leaves 820, which holds 41 lines of 20.
TEST(ReportArithmetic, LinesPerPageAndPageCount)
{
    // Lines per page: (height - top - header - 2 lines - footer - bottom) / line, truncated.
    EXPECT_EQ(ReportLinesPerPage(1100, 50, 100, 20, 40, 50), (1100 - 50 - 100 - 40 - 40 - 50) / 20);
    EXPECT_EQ(ReportLinesPerPage(1000, 0, 0, 30, 0, 0), 31); // 940 / 30 = 31.3
    EXPECT_EQ(ReportLinesPerPage(100, 0, 0, 40, 0, 0), 0);   // 20 / 40: no line fits
    // 100 - 50 - 50 - 80 is -80, and -80 / 40 is -2: a negative result is passed on, not raised to
    // 0, so callers must treat zero and below alike.
    EXPECT_EQ(ReportLinesPerPage(100, 50, 50, 40, 0, 0), -2); // truncated toward zero
    // A line height of 0 gives 0 lines instead of a division by zero.
    EXPECT_EQ(ReportLinesPerPage(1000, 0, 0, 0, 0, 0), 0);

    struct PageCase
    {
        // A started page counts as a whole one: 81 records at 40 lines need 3 pages, 80 need 2. No
        // records, or a line count of zero or below as ReportLinesPerPage can return, give 0
        // pages.
        int records, lines, pages;
    } pageCases[] = {{100, 40, 3}, {80, 40, 2}, {81, 40, 3}, {1, 40, 1}, {0, 40, 0}, {10, 0, 0}, {10, -2, 0}};
    for (const PageCase& c : pageCases)
        EXPECT_EQ(ReportPageCount(c.records, c.lines), c.pages) << c.records << " at " << c.lines;
}

TEST(ReportArithmetic, PagesToPrint)
{
    struct Case
    {
        // A first page of -1 selects the whole report, whatever the last page says. Otherwise the
        // last page is cut to the page count: 3 to 5 of 4 pages becomes 4 - 3 + 1 = 2, and 6 to 9
        // of 4 gives 0, not a negative number.
        int count, first, last, pages;
    } cases[] = {
        {4, -1, 0, 4},   // all pages
        {4, 3, 5, 2},    // 3 to 5 of 4 pages: 3 and 4
        {20, 1, 12, 12}, // twelve pages: above the confirmation limit
        {20, 5, 5, 1},
        {4, 6, 9, 0}, // the range lies past the end
        {11, -1, 0, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportPagesToPrint(c.count, c.first, c.last), c.pages) << c.count << " " << c.first << "-" << c.last;
    // Ten pages are still within the limit and eleven are above it, which pins ReportConfirmPages
    // to exactly 10.
    EXPECT_LE(ReportPagesToPrint(10, -1, 0), ReportConfirmPages);
    EXPECT_GT(ReportPagesToPrint(11, -1, 0), ReportConfirmPages);
}

// Columns start half a spacing right of the left margin, and each one begins where the one before
// it ends: 75 + 5 = 80, then 80 + 100 = 180 and 180 + 200 = 380, with the right edge at 380 + 50 =
// 430. The widths therefore already contain the spacing. A column fits as long as its end does not
// pass page width less right margin, here 925.
TEST(ReportArithmetic, ColumnLayout)
{
    struct Case
    {
        const char* what;
        std::vector<int> widths;
        int pageWidth, left, right, spacing;
        bool center;
        std::vector<int> x;
        int leftEdge, rightEdge;
    } cases[] = {
        {"all fit, left", {100, 200, 50}, 1000, 75, 75, 10, false, {80, 180, 380}, 75, 430},
        {"right end exactly at the margin", {100, 745}, 1000, 75, 75, 10, false, {80, 180}, 75, 925},
        {"a wide column ends the layout even before a narrow one", {100, 900, 10}, 1000, 75, 75, 10, false, {80}, 75, 180},
        {"the first column too wide: nothing placed", {2000, 10}, 1000, 75, 75, 10, false, {}, 75, 80},
        // Table 75..430 is 355 wide: left edge (1000 - 355 - 1) / 2 = 322, shift 247.
        {"centred", {100, 200, 50}, 1000, 75, 75, 10, true, {327, 427, 627}, 322, 677},
        // 101 wide: (100 - 101 - 1) / 2 = -1 (toward zero).
        {"centred wider than the page", {96}, 100, 0, -1, 10, true, {4}, -1, 100},
    };
    for (const Case& c : cases) {
        // In the last case the right margin of -1 moves the limit to 101, so that the column
        // ending at 5 + 96 = 101 still fits and the centring of a table wider than its page can be
        // reached. The shift of -1 then moves 5 to 4 and 101 to 100.
        const TReportColumnLayout layout = LayoutReportColumns(c.widths, c.pageWidth, c.left, c.right, c.spacing, c.center);
        EXPECT_EQ(layout.X, c.x) << c.what;
        EXPECT_EQ(layout.LeftEdge, c.leftEdge) << c.what;
        EXPECT_EQ(layout.RightEdge, c.rightEdge) << c.what;
        // Since the layout stops at the first column that does not fit, the placed columns are an
        // unbroken run from the first one, and each entry equals its own index.
        for (size_t i = 0; i < layout.Column.size(); ++i)
            EXPECT_EQ(layout.Column[i], int(i)) << c.what;
    }
}

// Follows a page move through the three functions that a preview needs: page count, target page,
// first record of that page. Pages count from 1 and records from 0, so page 5 at 20 lines starts
// at record 80, the 81st.
TEST(ReportArithmetic, PageMoves)
{
    struct Case
    {
        int records;
        TReportPageMove move;
        int from, page, firstRecord, lines;
    } cases[] = {
        {80, TReportPageMove::Last, 1, 4, 60, 20},  // records 61 to 80
        {81, TReportPageMove::Last, 1, 5, 80, 1},   // record 81 alone
        {81, TReportPageMove::Prior, 5, 4, 60, 20}, // from the partial last page: the full one before
        {81, TReportPageMove::Next, 5, 5, 80, 1},   // Next stays on the last page
        {81, TReportPageMove::First, 3, 1, 0, 20},
        {81, TReportPageMove::Prior, 1, 1, 0, 20},
        {0, TReportPageMove::Last, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const int count = ReportPageCount(c.records, 20);
        const int page = ReportMovePage(c.move, c.from, count);
        EXPECT_EQ(page, c.page) << c.records << " records, move " << int(c.move);
        // An empty report has page 0, which has no first record, so the remaining checks do not
        // apply.
        if (page == 0)
            continue;
        const int first = ReportPageFirstRecord(page, 20);
        EXPECT_EQ(first, c.firstRecord);
        EXPECT_EQ(std::min(20, c.records - first), c.lines);
    }
}

// Saves and loads the settings once with a point and once with a comma as decimal mark. The file
// must hold the same point form both times, while the loaded texts carry the mark of the current
// locale.
TEST(ReportSettings, RoundTripWithEitherDecimalMark)
{
    // FormatSettings is global and the loop overwrites it, so a copy is kept and put back after
    // the loop for the tests that follow.
    const TFormatSettings saved = FormatSettings;
    for (const QChar mark : {QChar('.'), QChar(',')}) {
        FormatSettings = USFormatSettings();
        FormatSettings.DecimalSeparator = mark;
        // The Stale key is planted to show that saving clears the section first and does not merge
        // into it.
        const QString file = vesktest::newFile(QStringLiteral("r.zvr"), "[Report]\r\nStale=1\r\n");
        TZorvReportInformation info;
        info.LeftMargin = mark == ',' ? QStringLiteral("1,5") : QStringLiteral("1.5");
        info.TopMargin = QStringLiteral("0.3");
        info.Portrait = false;
        info.Center = false;
        info.RowLines = false;
        info.ColLines = false;
        info.TitleFont = QFont(QStringLiteral("Liberation Serif"), 11);
        info.TitleFont.setItalic(true);
        info.LineColor = 0x000080;
        PageHeaderFooter hf;
        hf.Footer.Blocks[2].Lines = QStringList{QStringLiteral("Page <$page#>")};
        {
            // The inner block ends the memo's life before the file is opened for reading below.
            TIniMemo ini(file);
            SaveReportSettings(&ini, info, &hf);
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Erased first; inch texts with a point whatever the locale says.
        EXPECT_FALSE(text.contains(QStringLiteral("Stale")));
        EXPECT_TRUE(text.contains(QStringLiteral("LeftMargin=1.5"))) << text.toStdString();
        // These comparisons fix the order in which the groups of keys are written: fonts, flags,
        // margins and offsets, line flags, then the header blocks.
        EXPECT_LT(text.indexOf(QStringLiteral("Title.FontName")), text.indexOf(QStringLiteral("Portrait")));
        EXPECT_LT(text.indexOf(QStringLiteral("Center Report")), text.indexOf(QStringLiteral("TopMargin")));
        EXPECT_LT(text.indexOf(QStringLiteral("FooterOffset")), text.indexOf(QStringLiteral("OuterBox")));
        // A plain search for "Header" would stop at HeaderOffset, which is written earlier. The
        // lookahead skips that key and HeaderUnderline, so the first hit is a key of the page
        // header's blocks.
        const QRegularExpression headerKeys(QStringLiteral("^Header(?!Offset|Underline)"), QRegularExpression::MultilineOption);
        EXPECT_LT(text.indexOf(QStringLiteral("ColLines")), text.indexOf(headerKeys));

        // Fresh objects, so that the values checked below can come only from the file or from the
        // defaults.
        TZorvReportInformation back;
        PageHeaderFooter hfBack;
        TIniMemo ini(file);
        LoadReportSettings(&ini, back, &hfBack);
        EXPECT_EQ(back.LeftMargin, QStringLiteral("1") + mark + QStringLiteral("5"));
        // TopMargin was given with a point in both passes, yet in the comma pass it comes back as
        // "0,3": loading converts to the current mark regardless of how the text was typed.
        EXPECT_EQ(back.TopMargin, QStringLiteral("0") + mark + QStringLiteral("3"));
        EXPECT_FALSE(back.Portrait);
        EXPECT_FALSE(back.Center);
        EXPECT_FALSE(back.RowLines);
        EXPECT_FALSE(back.ColLines);
        // OuterBox was left alone above, so its default of true has to survive the trip next to
        // the flags that were turned off.
        EXPECT_TRUE(back.OuterBox);
        EXPECT_EQ(back.TitleFont.family(), QStringLiteral("Liberation Serif"));
        EXPECT_EQ(back.TitleFont.pointSize(), 11);
        EXPECT_TRUE(back.TitleFont.italic());
        EXPECT_EQ(back.LineColor, 0x000080);
        EXPECT_EQ(hfBack.Footer.Blocks[2].Lines, QStringList{QStringLiteral("Page <$page#>")});
        // Either mark counts when the texts become device units.
        TZorvPageInformation page;
        // At 100 pixels per inch the inch texts are easy to check: 1.5 becomes 150 and 0.3 becomes
        // 30, also when written "1,5" and "0,3".
        page.PixelsPerInch = 100;
        ComputePageInformation(back, page, nullptr);
        EXPECT_EQ(page.LeftMargin, 150);
        EXPECT_EQ(page.TopMargin, 30);
    }
    FormatSettings = saved;
}

TEST(ReportSettings, MissingSectionReadsAsDefaultsAndLargeFontsAsEight)
{
    const QString file = vesktest::newFile(QStringLiteral("d.zvr"), "[Other]\r\nA=1\r\n");
    TZorvReportInformation info;
    // Three fields start away from their defaults, so the test fails if loading leaves a field
    // untouched when its key is absent.
    info.Portrait = false;
    info.OuterBox = false;
    info.TopMargin = QStringLiteral("2");
    {
        TIniMemo ini(file);
        LoadReportSettings(&ini, info, nullptr);
    }
    const TZorvReportInformation defaults;
    EXPECT_TRUE(info.Portrait);
    EXPECT_TRUE(info.Center);
    EXPECT_TRUE(info.OuterBox && info.RowLines && info.ColLines && info.HeadingUnderline);
    // Goes through the text fields by pointer to member, comparing the loaded object with a new
    // one; the literal values after the loop then pin some of those defaults themselves.
    for (auto text : {&TZorvReportInformation::TopMargin, &TZorvReportInformation::BottomMargin,
                      &TZorvReportInformation::LeftMargin, &TZorvReportInformation::RightMargin,
                      &TZorvReportInformation::RowSpacing, &TZorvReportInformation::ColSpacing,
                      &TZorvReportInformation::HeaderOffset, &TZorvReportInformation::FooterOffset})
        EXPECT_EQ(info.*text, defaults.*text);
    EXPECT_EQ(defaults.TopMargin, ".5");
    EXPECT_EQ(defaults.LeftMargin, ".75");
    EXPECT_EQ(defaults.RowSpacing, ".1");
    EXPECT_EQ(defaults.HeaderOffset, ".25");
    EXPECT_TRUE(defaults.TitleFont.bold());
    EXPECT_FALSE(defaults.LineFont.bold());
    EXPECT_EQ(defaults.LineFont.pointSize(), 8);

    // A line font of 72 points is read as 8, while a title font of 64 is kept as it is.
    const QString big = vesktest::newFile(QStringLiteral("b.zvr"), "[Report]\r\nLine.FontSize=72\r\nTitle.FontSize=64\r\n");
    TIniMemo ini(big);
    LoadReportSettings(&ini, info, nullptr);
    EXPECT_EQ(info.LineFont.pointSize(), 8);
    EXPECT_EQ(info.TitleFont.pointSize(), 64);
}

// Names are matched without regard to case, so "A" and "a" share one entry. Its width goes from 20
// to 40 and stays there when the blank text of width 30 arrives; that text is not counted either,
// which leaves the count at 2.
TEST(ReportColInfo, KeepsTheWidestTextAndCountsNonBlankOnes)
{
    TZorvColInfo info;
    info.Measure(QStringLiteral("A"), QStringLiteral("ab"), 20);
    info.Measure(QStringLiteral("a"), QStringLiteral("abcd"), 40);
    info.Measure(QStringLiteral("A"), QStringLiteral("   "), 30);
    // An empty text still creates the entry for B, with a count of 0, whereas a name that was not
    // measured, such as C, gives a null pointer.
    info.Measure(QStringLiteral("B"), QString(), 5);
    ASSERT_NE(info.Find(QStringLiteral("A")), nullptr);
    EXPECT_EQ(info.Find(QStringLiteral("A"))->Width, 40);
    EXPECT_EQ(info.Find(QStringLiteral("A"))->Text, "abcd");
    EXPECT_EQ(info.Find(QStringLiteral("A"))->Count, 2);
    EXPECT_EQ(info.Find(QStringLiteral("B"))->Count, 0);
    EXPECT_EQ(info.Find(QStringLiteral("C")), nullptr);
    info.Clear();
    EXPECT_EQ(info.Find(QStringLiteral("A")), nullptr);
}

// A request table of N requests in a new server folder, showing ID, title, status and owner.
class ReportFixture : public ::testing::Test
{
protected:
    // As the first member it is built before the table and the settings and destroyed after them,
    // so US formats apply during their whole life.
    vesktest::USFormatScope formats;

    // Builds a new database folder, fills the table and leaves it open with four visible columns.
    // The table has to be open once before the fill, because the records go in through its
    // database connection.
    void OpenRequests(int Records)
    {
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("report")));
        DataDatabaseName = dir;
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        benchsupport::FillRequests(log.Database(), Records);
        log.Close();
        // The sort is set while the table is closed and takes effect on the second Open. The tests
        // below rely on ID order, for example to find request 3 at index 2.
        log.Sorts = QStringList{fn_ID};
        log.Open();
        // Every field is hidden first, so the report's columns are just the four named next.
        for (int i = 0; i < log.FieldCount(); ++i)
            log.Fields(i)->SetVisible(false);
        for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER})
            log.FieldByName(name)->SetVisible(true);
    }

    // The records' IDs in the text of a page, in order.
    static QList<int> IDsOn(const QString& Page)
    {
        QList<int> ids;
        // Leading blanks are allowed because the ID column is right-aligned. Headings, titles and
        // footers do not match, as a line must start with a number followed by "Request number"
        // and a second number.
        const QRegularExpression re(QStringLiteral("^\\s*(\\d+)\\s+Request number (\\d+)"), QRegularExpression::MultilineOption);
        for (auto it = re.globalMatch(Page); it.hasNext();) {
            const auto m = it.next();
            // The title repeats the ID, so a difference would mean that cells of two records ended
            // up on one line.
            EXPECT_EQ(m.captured(1), m.captured(2));
            ids << m.captured(1).toInt();
        }
        return ids;
    }

    // Prints to a letter-size PDF at 300 dots per inch and expects the outcome Printed. The report
    // needs its DataSet before the call; its LinesPerPage, PageCount, Layout and LineColors can be
    // read afterwards.
    void PrintPdf(TGridReport& Report, const QString& File, bool Gray = false)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(File);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setResolution(300);
        if (Gray)
            printer.setColorMode(QPrinter::GrayScale);
        EXPECT_EQ(Report.Print(&printer), TGridReport::TPrintOutcome::Printed);
    }

    QString dir;
    TFilterTable log;
    // The reports get pointers to these settings, so a test can change info or hf between two
    // prints and the same report uses the new values.
    TZorvReportInformation info;
    PageHeaderFooter hf;
};

TEST_F(ReportFixture, PdfOfAListHasItsPagesHeadingsAndRecordsInOrder)
{
    OpenRequests(100);
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    report.SetTitle(QStringLiteral("Open Requests"));
    hf.Footer.Blocks[2].Lines = QStringList{QStringLiteral("Page <$page#> of <$#ofpages>")};
    const QString file = vesktest::newTempDir(QStringLiteral("pdf")) + QStringLiteral("/list.pdf");
    PrintPdf(report, file);
    // LinesPerPage is read after printing, once the printer's metrics are known. The lower bound
    // stops the test early if the layout went wrong, before the value is used for the expected
    // page count.
    ASSERT_GT(report.LinesPerPage, 10);
    const int pages = ReportPageCount(100, report.LinesPerPage);
    EXPECT_EQ(report.PageCount, pages);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")).toInt(), pages);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Title")), "Vesk Report: Open Requests");
    const QStringList text = PdfPages(file);
    ASSERT_EQ(text.size(), pages);
    // The expected ID runs on across the pages, so a record that is missing, doubled or out of
    // order shows up; ending at 101 proves that all 100 were found.
    int next = 1;
    for (int p = 0; p < pages; ++p) {
        for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER}) {
            const QString heading = log.FieldByName(name)->DisplayLabel();
            EXPECT_TRUE(text[p].contains(heading)) << "page " << p + 1 << " " << heading.toStdString();
        }
        EXPECT_TRUE(text[p].contains(QStringLiteral("Open Requests")));
        EXPECT_TRUE(text[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages))) << text[p].toStdString();
        const QList<int> ids = IDsOn(text[p]);
        // Full pages hold LinesPerPage records and the last one the rest: at 40 lines, pages of
        // 40, 40 and 20.
        ASSERT_EQ(ids.size(), std::min(report.LinesPerPage, 100 - p * report.LinesPerPage)) << "page " << p + 1;
        for (int id : ids)
            EXPECT_EQ(id, next++);
    }
    EXPECT_EQ(next, 101);

    // Pages 2 to 9 of this report: only the pages it has.
    info.FirstPage = 2;
    info.LastPage = 9;
    const QString range = vesktest::newTempDir(QStringLiteral("pdf")) + QStringLiteral("/range.pdf");
    PrintPdf(report, range);
    // Page 1 is left out and the last page is cut from 9 to the real count, which leaves one page
    // fewer than the whole report. The first record on it is the one right after a full first
    // page.
    EXPECT_EQ(PdfInfo(range, QStringLiteral("Pages")).toInt(), pages - 1);
    EXPECT_EQ(IDsOn(PdfPages(range).first()).first(), report.LinesPerPage + 1);
}

TEST_F(ReportFixture, ManyPagesAskFirstAndNoAnswerPrintsNothing)
{
    OpenRequests(60);
    info.RowSpacing = QStringLiteral("1.5"); // three lines a page on letter paper
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    int asked = 0;
    // The callback receives the number of pages about to be printed, and returning false declines.
    // At three lines a page 60 records need 20 pages, well above the limit of 10.
    report.ConfirmPages = [&](int Pages) {
        asked = Pages;
        return false;
    };
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    const QString file = vesktest::newTempDir(QStringLiteral("pdf")) + QStringLiteral("/many.pdf");
    printer.setOutputFileName(file);
    EXPECT_EQ(report.Print(&printer), TGridReport::TPrintOutcome::Declined);
    EXPECT_GT(asked, 10);
    EXPECT_EQ(asked, report.PageCount);
    // The question comes before printing starts, so a declined report leaves no file behind.
    EXPECT_FALSE(QFile::exists(file));

    // A page so short that not one line fits: nothing, silently.
    info.RowSpacing = QStringLiteral("12");
    // Reset so that the check below can tell that the NoLines case returns without asking. A row
    // spacing of 12 inches is more than the 11-inch height of the page.
    asked = 0;
    EXPECT_EQ(report.Print(&printer), TGridReport::TPrintOutcome::NoLines);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReportFixture, EmptyTablePrintsNothing)
{
    OpenRequests(0);
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(vesktest::newTempDir() + "/empty.pdf");
    EXPECT_EQ(report.Print(&printer), TGridReport::TPrintOutcome::Empty);
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    // The preview reports an empty table by returning false for page 1, in place of the Empty
    // outcome of Print.
    EXPECT_FALSE(report.DrawPreviewPage(painter, &printer, 1));
}

TEST_F(ReportFixture, ColumnsThatDoNotFitAreLeftOut)
{
    OpenRequests(5);
    log.FieldByName(fnDescription_)->SetVisible(true);
    // Index 1 puts the description directly after the ID, so that the narrower title, status and
    // owner columns come behind the one that does not fit.
    log.FieldByName(fnDescription_)->SetIndex(1);
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    const QString file = vesktest::newTempDir(QStringLiteral("pdf")) + QStringLiteral("/wide.pdf");
    PrintPdf(report, file);
    // The description (three long sentences) does not fit: it ends the layout after the ID,
    // even though the narrower columns after it would.
    EXPECT_TRUE(report.TooWide);
    EXPECT_EQ(report.Layout.X.size(), 1u);
    const QString text = PdfPages(file).first();
    EXPECT_TRUE(text.contains(log.FieldByName(fn_ID)->DisplayLabel()));
    EXPECT_FALSE(text.contains(log.FieldByName(fn_OWNER)->DisplayLabel()));
    EXPECT_FALSE(text.contains(QStringLiteral("Request number")));
}

TEST_F(ReportFixture, PreviewPagesHoldTheirRecordsAndRightAlignedNumbersEndBeforeTheSpacing)
{
    OpenRequests(81);
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(96);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // The image covers 8 by 11 inches at 96 dots per inch, and 3780 dots per metre is the same
    // density. With the printer also set to 96, printer units and image pixels agree, so layout
    // positions can be used as pixel columns below.
    QImage image(8 * 96, 11 * 96, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    // Clears the image before each page so that no ink of an earlier one remains. The painter ends
    // with the lambda, before the pixels are read.
    auto draw = [&](int Page) {
        image.fill(Qt::white);
        QPainter painter(&image);
        EXPECT_TRUE(report.DrawPreviewPage(painter, &printer, Page));
    };
    draw(1);
    // The line and page counts are worked out while drawing, so page 1 has to be drawn before they
    // can be used to find the last page.
    const int lpp = report.LinesPerPage;
    ASSERT_GT(lpp, 0);
    EXPECT_EQ(report.LinesOnPage, std::min(lpp, 81));
    vesktest::KeepPicture(image, QStringLiteral("report-page1-100.png"));
    const int count = report.PageCount;
    draw(count);
    EXPECT_EQ(report.PageNumber, count);
    EXPECT_EQ(report.LinesOnPage, 81 - (count - 1) * lpp);

    // The ID column is right-aligned: without lines, its ink ends one column spacing before
    // the next column.
    info.RowLines = info.ColLines = info.OuterBox = info.HeadingUnderline = false;
    // The same page is drawn again without lines, because the column lines and the box are dark
    // too and would be taken for text by the scan below.
    draw(1);
    const int spacing = ScalePercentText(96, 100, info.ColSpacing);
    // The measured width includes one column spacing, so taking it off gives the place where
    // right-aligned text should end.
    const int idEnd = report.Layout.X[0] + report.ColInfo.Find(fn_ID)->Width - spacing;
    int lastInk = 0;
    // Scans the full height between the starts of the first two columns and keeps the rightmost
    // dark pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = report.Layout.X[0]; x < report.Layout.X[1]; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                lastInk = std::max(lastInk, x);
    EXPECT_LE(lastInk, idEnd);
    // The last digit may end a few pixels early, since a glyph does not fill its whole advance
    // width.
    EXPECT_GE(lastInk, idEnd - 3);
}

// The clock is fixed at 46000.4, a time during the day numbered 46000. A date of 46000.0 counts as
// today although it is earlier than the clock, so whole days are compared; 46001.0 is tomorrow and
// stays black.
TEST_F(ReportFixture, ARequestDueTodayPrintsMaroonInColourAndBlackInGray)
{
    vesktest::FixedNowScope now(46000.4);
    OpenRequests(6);
    // The third request's intervention date is today, the fifth one's tomorrow.
    log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 3").arg(tnLog, fn_Nxt_Action, fn_ID), {46000.0});
    log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = 5").arg(tnLog, fn_Nxt_Action, fn_ID), {46001.0});
    // The dates were changed by SQL behind the open table, so it is reopened to read them, and the
    // column choice is made again.
    log.Close();
    log.Open();
    for (int i = 0; i < log.FieldCount(); ++i)
        log.Fields(i)->SetVisible(false);
    for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER})
        log.FieldByName(name)->SetVisible(true);
    // The date field itself stays hidden: the row takes its colour from the record even though no
    // printed column shows the date.
    log.FieldByName(fn_Nxt_Action)->SetDisplayLabel(QStringLiteral("Intervention Date"));
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    const QString folder = vesktest::newTempDir(QStringLiteral("pdf"));
    for (const bool gray : {false, true}) {
        const QString file = folder + (gray ? "/gray.pdf" : "/colour.pdf");
        PrintPdf(report, file, gray);
        // A fatal check, because the loop indexes six entries. Index 2 is the request with ID 3.
        ASSERT_EQ(report.LineColors.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(report.LineColors[i], (i == 2 && !gray) ? QColor(128, 0, 0) : QColor(Qt::black)) << i;
        const QString stem = folder + (gray ? "/gray" : "/colour");
        RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), file, stem});
        // pdftoppm adds the page number to the stem, so the single page is found as "-1.png".
        const QImage page(stem + QStringLiteral("-1.png"));
        ASSERT_FALSE(page.isNull());
        vesktest::KeepPicture(page, gray ? QStringLiteral("report-gray-100.png") : QStringLiteral("report-colour-100.png"));
        // The picture is checked as well as LineColors, so the colour must really reach the paper.
        // More than 50 pixels are asked for in colour, and not one in gray.
        const int red = vesktest::CountHue(page, QColor(128, 0, 0));
        if (gray)
            EXPECT_EQ(red, 0);
        else
            EXPECT_GT(red, 50);
    }
}

TEST_F(ReportFixture, ThreePagePdfPicturesForALook)
{
    OpenRequests(100);
    TGridReport report(&info, &hf);
    report.DataSet = &log;
    report.SetTitle(QStringLiteral("All Requests"));
    hf.Footer.Blocks[0].Lines = QStringList{QStringLiteral("<$date>")};
    hf.Footer.Blocks[2].Lines = QStringList{QStringLiteral("Page <$page#> of <$#ofpages>")};
    const QString folder = vesktest::newTempDir(QStringLiteral("pdf"));
    PrintPdf(report, folder + "/three.pdf");
    // Three pages for 100 records means between 34 and 50 lines a page; a change in the default
    // fonts, margins or spacing can break this.
    EXPECT_EQ(report.PageCount, 3);
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), folder + "/three.pdf", folder + "/p"});
    for (int p = 1; p <= report.PageCount; ++p) {
        // pdftoppm pads page numbers to the width of the last one, so names with a single digit
        // hold for up to nine pages.
        const QImage page(folder + QStringLiteral("/p-%1.png").arg(p));
        ASSERT_FALSE(page.isNull());
        vesktest::KeepPicture(page, QStringLiteral("report-pdfpage%1-100.png").arg(p));
    }
}

// Shows that the report takes a crosstab as its DataSet just like the request table: a row per
// owner, a column per status and the number of requests in the cells.
TEST_F(ReportFixture, CrosstabReportReadsTheResultTable)
{
    OpenRequests(40);
    TCrosstab cross;
    cross.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xtab")));
    cross.SetSourceDataSet(&log);
    cross.RowFieldName = fn_OWNER;
    cross.SetColumnFieldName(fn_STATUS);
    cross.SummaryType = xtCount;
    // The result table has to be built before the report reads it; on failure the test stops here
    // and shows the build error.
    ASSERT_TRUE(cross.Build()) << cross.BuildError.toStdString();
    ASSERT_GT(cross.RecNum(), 0);
    TGridReport report(&info, &hf);
    report.DataSet = &cross;
    report.SetTitle(QStringLiteral("Owners by Status"));
    const QString file = vesktest::newTempDir(QStringLiteral("pdf")) + QStringLiteral("/cross.pdf");
    PrintPdf(report, file);
    EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")).toInt(), 1);
    const QString text = PdfPages(file).first();
    for (const char* owner : {"ANNA", "BERT", "JON"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(owner))) << text.toStdString();
    for (const char* status : {"Closed", "Open", "Pending"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(status))) << text.toStdString();
    // The rows come out in order of owner, so ANNA stands above JON in the page text.
    EXPECT_LT(text.indexOf(QStringLiteral("ANNA")), text.indexOf(QStringLiteral("JON")));
}

} // namespace
