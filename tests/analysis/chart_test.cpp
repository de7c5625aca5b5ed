// Charts of a crosstab over a real SQLite request table: the chart model by rows, by
// columns and as a pie; the [Chart] settings round trip; the Chart Properties rules; the
// exports read back (PNG with its title, SVG, BMP, CSV) and a failing save.
#include "analysis/chartlegend.h"
#include "analysis/chartmodel.h"
#include "analysis/chartprops.h"
#include "analysis/chartwindow.h"
#include "analysis/datapropform.h"
#include "bench/benchsupport.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "fixedlocale.h"
#include "menutree.h"
#include "toolbarlines.h"
#include "pictures.h"
#include "testenv.h"
#include "filesizelimit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>
#include <QtCharts/QChartView>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTest>
#include <QtCharts/QChart>
#include <gtest/gtest.h>

namespace {

// Part of the picture names, so that pictures taken at normal and at enlarged scaling lie side by
// side. A ratio of 1 gives "100", a ratio of 1.25 or 1.5 gives "150".
QString Scale()
{
    return qApp->devicePixelRatio() > 1.2 ? QStringLiteral("150") : QStringLiteral("100");
}

// Holds a request table of 60 generated records and a count crosstab of owner by status built over
// it. Tests either pass the crosstab straight to BuildChartModel or open a chart window on it with
// OpenWindow, and TearDown takes the window away before the crosstab's result table is dropped.
class ChartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("chart")));
        DataDatabaseName = dir;
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        benchsupport::FillRequests(log.Database(), 60);
        // The table was opened before the rows were written, to reach its database. Closing and
        // opening it again makes it read them before the crosstab is built.
        log.Close();
        log.Open();
        cross.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xtab")));
        cross.SetSourceDataSet(&log);
        cross.RowFieldName = fn_OWNER;
        cross.SetColumnFieldName(fn_STATUS);
        cross.SummaryType = xtCount;
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // whether there is a window.
        ASSERT_TRUE(cross.Build()) << cross.BuildError.toStdString();
    }
    void TearDown() override
    {
        if (window) {
            // Both marks of unsaved changes, the chart's and its crosstab's, are cleared so that
            // the window closes with nothing left to save.
            window->ChartChanged = false;
            window->Crosstab()->SetViewChanged(false);
            window->close();
        }
        // A deletion put off with deleteLater waits for an event loop, and none is running here.
        // Delivering it now destroys the window before the crosstab it shows loses its table.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TCrosstab::DropResultTable(&cross);
        TDialogSeam::Reset();
    }

    // Result rows as (row value, count per status column), read straight from the crosstab.
    QList<QPair<QString, QList<int>>> Cells()
    {
        QList<QPair<QString, QList<int>>> rows;
        for (cross.First(); !cross.Eof(); cross.Next()) {
            QList<int> values;
            // Column 0 is the row label. The totals column is left out by its name, whatever the
            // case, because a chart does not draw it.
            for (int i = 1; i < cross.FieldCount(); ++i)
                if (cross.Fields(i)->FieldName().compare(cross.TotalsColumn, Qt::CaseInsensitive) != 0)
                    values << cross.Fields(i)->AsInteger();
            rows << qMakePair(cross.Fields(0)->DisplayText(), values);
        }
        return rows;
    }

    // The events are processed so that showing and resizing have taken effect before a test looks
    // at the window.
    void OpenWindow()
    {
        window = OpenChartWindow(nullptr, &cross);
        window->resize(640, 420);
        QCoreApplication::processEvents();
    }

    // As the first member it is destroyed last, so the tables and the crosstab are also taken down
    // under US formats.
    vesktest::USFormatScope formats;
    QString dir;
    TFilterTable log;
    TCrosstab cross;
    // A guarded pointer: it becomes null when the window is destroyed, which lets TearDown and the
    // reopening test see whether the window is gone.
    QPointer<TChartForm> window;
};

TEST_F(ChartTest, ModelByRowsByColumnsAndAsAPie)
{
    // With no totals column the check further down that "Totals" is no category would prove
    // nothing.
    ASSERT_FALSE(cross.TotalsColumn.isEmpty());
    const auto cells = Cells();
    ASSERT_GE(cells.size(), 5);
    const int columns = int(cells[0].second.size());
    ASSERT_EQ(columns, 5); // five statuses, the totals column left out

    // The default settings chart by rows: one series for each owner, with one point for each
    // status.
    TChartSettings s;
    TChartModel byRows = BuildChartModel(&cross, s);
    ASSERT_EQ(int(byRows.Series.size()), int(cells.size()));
    // By rows, the series keep the order of the crosstab's rows. By columns the owners become
    // categories and run backwards, as checked below.
    for (int r = 0; r < cells.size(); ++r) {
        EXPECT_EQ(byRows.Series[size_t(r)].Title, cells[r].first);
        ASSERT_EQ(int(byRows.Series[size_t(r)].Points.size()), columns);
        for (int c = 0; c < columns; ++c)
            EXPECT_EQ(byRows.Series[size_t(r)].Points[size_t(c)].Value, cells[r].second[c]);
    }
    EXPECT_EQ(byRows.Categories.size(), columns);
    EXPECT_FALSE(byRows.Categories.contains(QStringLiteral("Totals")));
    EXPECT_EQ(byRows.ValueAxisTitle, cross.SummaryCaption());
    EXPECT_EQ(byRows.ValueFormat, "#,##0.###");
    EXPECT_NE(byRows.Series[0].Color, byRows.Series[1].Color);

    // Rows and columns change places: the five statuses are now the series and the owners their
    // points.
    s.ByRows = false;
    TChartModel byCols = BuildChartModel(&cross, s);
    ASSERT_EQ(int(byCols.Series.size()), columns);
    // Categories run from the last crosstab row back to the first.
    EXPECT_EQ(byCols.Categories.first(), cells.last().first);
    EXPECT_EQ(byCols.Series[0].Points.front().Label, cells.last().first);
    // Series 0 is the first status. Its first point belongs to the last owner and its last point
    // to the first owner.
    EXPECT_EQ(byCols.Series[0].Points.front().Value, cells.last().second[0]);
    EXPECT_EQ(byCols.Series[0].Points.back().Value, cells.first().second[0]);

    // A pie: one series, each point "[row, column]".
    s.ChartType = ctPie;
    // ByRows is still false from the step above, so the pie also starts with the last crosstab
    // row.
    TChartModel pie = BuildChartModel(&cross, s);
    ASSERT_EQ(pie.Series.size(), 1u);
    // A cell gives one slice, so five statuses by the number of owners make up the single series.
    EXPECT_EQ(int(pie.Series[0].Points.size()), columns * int(cells.size()));
    const QString firstColumn = byRows.Categories.first();
    EXPECT_EQ(pie.Series[0].Points.front().Label, "[" + cells.last().first + ", " + firstColumn + "]");
    // One series: every point in its own colour.
    EXPECT_NE(pie.Series[0].Points[0].Color, pie.Series[0].Points[1].Color);

    // Stacked 100% on a count is titled "Percent" and formatted with "%".
    s.ChartType = ctColumn;
    s.Stacked = csStacked100;
    TChartModel percent = BuildChartModel(&cross, s);
    EXPECT_EQ(percent.ValueAxisTitle, "Percent");
    EXPECT_EQ(percent.ValueFormat, "#,##0.###%");
    // The second argument asks for the percent form. At most three decimals remain, so 12.3456
    // becomes "12.346%", while 1234567.5 gets its thousands separators and no trailing zeros. Zero
    // still prints a digit.
    EXPECT_EQ(FormatChartValue(1234567.5, false), "1,234,567.5");
    EXPECT_EQ(FormatChartValue(12.3456, true), "12.346%");
    EXPECT_EQ(FormatChartValue(0, false), "0");
}

TEST_F(ChartTest, OneValueColumnByColumnsGivesOneSeriesOfColouredPoints)
{
    TCrosstab one;
    one.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xtab")));
    one.SetSourceDataSet(&log);
    one.RowFieldName = fn_OWNER;
    one.SetColumnFieldName(fnClosed_); // 0 or 1: two columns, then filtered to one below
    // With the field at 0 in all records the crosstab has a single value column. The update goes
    // past the open data set, so log has to be refreshed before Build reads it.
    log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 0").arg(tnLog, fnClosed_));
    log.Refresh();
    ASSERT_TRUE(one.Build()) << one.BuildError.toStdString();
    TChartSettings s;
    s.ByRows = false;
    const TChartModel model = BuildChartModel(&one, s);
    // One value column charted by columns gives a single series, with the owners as its points.
    // The points then need colours of their own, or the whole chart would have one colour.
    ASSERT_EQ(model.Series.size(), 1u);
    // Three points are needed for the two colour comparisons that follow.
    ASSERT_GE(model.Series[0].Points.size(), 3u);
    EXPECT_NE(model.Series[0].Points[0].Color, model.Series[0].Points[1].Color);
    EXPECT_NE(model.Series[0].Points[1].Color, model.Series[0].Points[2].Color);
    // TearDown drops the table of the shared crosstab alone, so a test that builds another one
    // drops it itself.
    TCrosstab::DropResultTable(&one);
}

TEST_F(ChartTest, SettingsRoundTripAndDefaults)
{
    const QString empty = vesktest::newFile(QStringLiteral("empty.zvc"), "[Crosstab]\r\nRowField=_OWNER\r\n");
    TChartSettings read;
    // Set to something other than the defaults beforehand. Loading must overwrite both even though
    // the file has no such keys, or the settings of an earlier chart would show through.
    read.ChartType = ctPie;
    read.Legend = false;
    {
        TIniMemo ini(empty);
        LoadChartSettings(&ini, read);
    }
    // No [Chart]: a stacked column chart by rows with legend and 3D at 15 percent; the fonts
    // read as size 8, regular.
    EXPECT_EQ(read.TitleFont.pointSize(), 8);
    EXPECT_FALSE(read.TitleFont.bold());
    TChartSettings expected;
    // The fonts were checked by themselves above. Taking them over lets the comparison below cover
    // the remaining settings.
    expected.TitleFont = read.TitleFont;
    expected.LabelFont = read.LabelFont;
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.ChartType, ctColumn);
    EXPECT_EQ(read.Stacked, csStacked);
    EXPECT_TRUE(read.ByRows && read.Legend && read.Chart3D);
    EXPECT_EQ(read.Percent3D, 15);

    // All defaults written and read back: the same chart; so with every key changed.
    TChartSettings changed;
    // The values differ from the defaults, so a key that is not written or not read back breaks
    // the comparison. The gradient colour has three different bytes, 12, 34 and 56, so a change in
    // their order would show as well.
    changed.ChartType = ctLine;
    changed.Chart3D = false;
    changed.Percent3D = 40;
    changed.Portrait = true;
    changed.ByRows = false;
    changed.Markers = true;
    changed.Stacked = csStacked100;
    changed.LineStairs = true;
    changed.LinePoints = true;
    changed.BarStyle = 3;
    changed.LabelPosition = -20;
    changed.LabelArrow = false;
    changed.VertLines = true;
    changed.Gradient = true;
    changed.GradientStart = 0x123456;
    changed.GradientDirection = 3;
    changed.LabelFont = QFont(QStringLiteral("Liberation Serif"), 12);
    for (const TChartSettings& original : {TChartSettings(), changed}) {
        // The file already has a [Chart] section with a key that is no chart setting. Saving
        // replaces the section as a whole, so "Old" must no longer be found afterwards.
        const QString file = vesktest::newFile(QStringLiteral("c.zvc"), "[Chart]\r\nOld=1\r\n");
        {
            TIniMemo ini(file);
            SaveChartSettings(&ini, original);
        }
        // The writer's block has ended by now, so these settings come from what it left in the
        // file and not from its memory.
        TChartSettings back;
        TIniMemo ini(file);
        LoadChartSettings(&ini, back);
        EXPECT_EQ(back, original);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Chart"), QStringLiteral("Old"), QStringLiteral("gone")), "gone");
    }
    // A font size of 72 is not taken from the file: the title font reads as size 8.
    const QString big = vesktest::newFile(QStringLiteral("big.zvc"), "[Chart]\r\nTitle.FontSize=72\r\n");
    TIniMemo ini(big);
    LoadChartSettings(&ini, read);
    EXPECT_EQ(read.TitleFont.pointSize(), 8);
}

TEST_F(ChartTest, PropertiesRules)
{
    OpenWindow();
    TGraphProps dialog(window);
    dialog.show();
    // A reference to the window's own settings, so what the dialog changes can be read here
    // without asking again.
    TChartSettings& s = window->Settings();

    // "% 3D": above 100 says so and keeps the depth; below 5 with cylinder bars gives 5.
    struct DepthCase
    {
        const char* text;
        int barStyle;
        int depth;
        bool message;
    } depths[] = {{"120", 0, 15, true}, {"3", 3, 5, false}, {"3", 0, 3, false}, {"0", 0, 15, false}, {"x", 0, 15, false}, {"100", 0, 100, false}};
    // The depth starts at 15 for each case, so an expected 15 means the edit was not taken. "120"
    // is refused with a message, "0" and "x" silently, and 100 is still allowed. "3" becomes 5
    // with bar style 3, the cylinder, but stays 3 with style 0.
    for (const DepthCase& c : depths) {
        TDialogSeam::Reset();
        s.Percent3D = 15;
        s.BarStyle = c.barStyle;
        // As the box reports an edit of its whole text.
        dialog.Percent3D->setText(QString::fromLatin1(c.text));
        // setText does not send textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand.
        emit dialog.Percent3D->textEdited(dialog.Percent3D->text());
        EXPECT_EQ(s.Percent3D, c.depth) << c.text;
        EXPECT_EQ(TDialogSeam::ShownMessages().size(), c.message ? 1 : 0) << c.text;
        if (c.barStyle == 3 && c.depth == 5) {
            // The raised depth is also written back into the box, so the user sees the value in
            // use.
            EXPECT_EQ(dialog.Percent3D->text(), "5");
        }
    }
    s.BarStyle = 0;

    // "Position" (enabled with the labels): "-" alone is no error; -51 is.
    dialog.ShowLabels->click();
    ASSERT_TRUE(dialog.Position->isEnabled());
    struct PositionCase
    {
        const char* text;
        int position;
        int messages;
    } positions[] = {{"-", 16, 0}, {"-51", 16, 1}, {"-50", -50, 0}, {"51", -50, 1}, {"", -50, 0}, {"12", 12, 0}};
    // The position is not set back between the cases, so a refused text shows the last accepted
    // value: "51" leaves the -50 of the case before, and so does the empty text. The accepted
    // range runs from -50 to 50, and going past either end brings one message.
    for (const PositionCase& c : positions) {
        TDialogSeam::Reset();
        dialog.Position->setText(QString::fromLatin1(c.text));
        emit dialog.Position->textEdited(dialog.Position->text());
        EXPECT_EQ(s.LabelPosition, c.position) << c.text;
        EXPECT_EQ(TDialogSeam::ShownMessages().size(), c.messages) << c.text;
    }

    // An area chart cannot stand side by side: front to back instead.
    dialog.StackButtons[csSideBySide]->click();
    EXPECT_EQ(s.Stacked, csSideBySide);
    // Choosing the area type has to change a stacking that was already chosen, not just disable
    // its button. The setting and the checked button must move to front to back together.
    dialog.TypeButtons[ctArea]->click();
    EXPECT_EQ(s.ChartType, ctArea);
    EXPECT_EQ(s.Stacked, csFrontToBack);
    EXPECT_TRUE(dialog.StackButtons[csFrontToBack]->isChecked());
    EXPECT_FALSE(dialog.StackButtons[csSideBySide]->isEnabled());
    EXPECT_FALSE(dialog.BarStyle->isVisibleTo(&dialog));

    // A pie: the axis, grid and frame choices are off.
    dialog.TypeButtons[ctPie]->click();
    // No Redraw is called here: the click on the type button alone brings the window's model up to
    // date.
    EXPECT_EQ(window->Model().Series.size(), 1u);
    for (QCheckBox* c : {dialog.ShowAxis, dialog.HorzLines, dialog.VertLines, dialog.ShowFrame})
        EXPECT_FALSE(c->isEnabled()) << c->text().toStdString();
    EXPECT_TRUE(dialog.PieOptions->isVisibleTo(&dialog));
    // Going back to a column chart must return the choices that the pie took away.
    dialog.TypeButtons[ctColumn]->click();
    EXPECT_TRUE(dialog.ShowAxis->isEnabled());
    EXPECT_TRUE(dialog.BarStyle->isVisibleTo(&dialog));
    // The grid lines depend on the axis: switching it off disables their box as well.
    dialog.ShowAxis->click();
    EXPECT_FALSE(s.AxisVisible);
    EXPECT_FALSE(dialog.HorzLines->isEnabled());

    // Bar styles in the list's order carry their numbers.
    EXPECT_EQ(TGraphProps::BarStyleOfItem(1), 6);
    // A style's place in the list and its number differ: style 3 stands at item 4, and item 1 is
    // style 6. The settings hold the number, so the place must be converted both ways.
    EXPECT_EQ(TGraphProps::ItemOfBarStyle(3), 4);

    // Each page is brought to the front and its events are processed first, so that the picture
    // shows it laid out.
    for (int i = 0; i < dialog.NoteBook->count(); ++i) {
        dialog.NoteBook->setCurrentIndex(i);
        QCoreApplication::processEvents();
        vesktest::KeepPicture(dialog.grab().toImage(), QStringLiteral("chartproperties-page%1-%2.png").arg(i).arg(Scale()));
    }
}

TEST_F(ChartTest, FiveChartTypesDrawn)
{
    OpenWindow();
    // Indexed by the chart type itself, so the names must keep the order of the type constants
    // from ctArea to ctPie.
    const char* names[] = {"area", "bar", "column", "line", "pie"};
    for (int type = ctArea; type <= ctPie; ++type) {
        window->Settings().ChartType = type;
        // Settings() gives direct access and draws nothing, so the new type has to be drawn
        // explicitly.
        window->Redraw();
        QTest::qWait(100); // the chart lays itself out on the next rounds of the event loop
        const QImage image = window->grab().toImage();
        vesktest::KeepPicture(image, QStringLiteral("chart-%1-%2.png").arg(QString::fromLatin1(names[type]), Scale()));
        EXPECT_FALSE(window->Chart()->series().isEmpty()) << names[type];
        // Only the axes of this type: none for a pie, category and value axes (and the
        // hidden positions of lines and areas) for the others.
        const int axes = type == ctPie ? 0 : (type == ctLine || type == ctArea) ? 3 : 2;
        // The five types are drawn one after the other in the same window. Axes left over from the
        // type before would make this count too high, most plainly for the pie, which has none.
        EXPECT_EQ(int(window->Chart()->axes().size()), axes) << names[type];
        // Something coloured was drawn (the series' red).
        EXPECT_GT(vesktest::CountHue(image, QColor(255, 0, 0)), 50) << names[type];
    }
}

TEST_F(ChartTest, ExportsReadBackAndAFailedSaveKeepsTheOldFile)
{
    OpenWindow();
    const QString folder = vesktest::newTempDir(QStringLiteral("exports"));
    const QString title = window->Crosstab()->TitleLines.join(QChar(' '));
    ASSERT_FALSE(title.isEmpty());
    // A known text on the clipboard, looked at again after the exports to show that none of them
    // replaced it.
    QApplication::clipboard()->setText(QStringLiteral("keep me"));

    // The number chooses the format: 5 is PNG, 4 SVG, 3 BMP, 2 CSV and 1 the chart file itself.
    ASSERT_TRUE(window->SaveChartInFormat(folder + "/c.png", 5));
    QImageReader png(folder + "/c.png");
    EXPECT_EQ(png.format(), "png");
    // The title is carried inside the PNG as a text entry, so it can be read without looking at
    // the picture.
    EXPECT_EQ(png.text(QStringLiteral("Title")), title);
    EXPECT_FALSE(png.read().isNull());

    ASSERT_TRUE(window->SaveChartInFormat(folder + "/c.svg", 4));
    QSvgRenderer svg(folder + "/c.svg");
    EXPECT_TRUE(svg.isValid());
    EXPECT_GT(svg.defaultSize().width(), 100);

    ASSERT_TRUE(window->SaveChartInFormat(folder + "/c.bmp", 3));
    EXPECT_EQ(QImageReader(folder + "/c.bmp").format(), "bmp");
    EXPECT_FALSE(QImage(folder + "/c.bmp").isNull());

    ASSERT_TRUE(window->SaveChartInFormat(folder + "/c.csv", 2));
    QFile csv(folder + "/c.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("ANNA"))) << text.toStdString();
    // Exports never go through the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), "keep me");

    // The chart file; then a save that cannot replace it keeps it whole and the marks set.
    ASSERT_TRUE(window->SaveChartInFormat(folder + "/c.zvc", 1));
    QFile zvc(folder + "/c.zvc");
    ASSERT_TRUE(zvc.open(QIODevice::ReadOnly));
    // Kept to compare byte for byte after the failed save. The file is closed right after because
    // the same QFile object is opened a second time below.
    const QByteArray saved = zvc.readAll();
    zvc.close();
    EXPECT_TRUE(saved.contains("[Crosstab]"));
    EXPECT_GT(saved.indexOf("[Chart]"), saved.indexOf("[Crosstab]"));
    EXPECT_FALSE(window->ChartChanged);
    // The chart now differs from the saved file, so a save that got through would leave other
    // bytes behind.
    window->Settings().ChartType = ctPie;
    window->Redraw();
    TDialogSeam::Reset();
    {
        // Writes fail half way: the file size limit.
        vesktest::FileSizeLimit limit(64);
        EXPECT_FALSE(window->SaveChartFile(folder + "/c.zvc"));
        EXPECT_FALSE(window->SaveChartInFormat(folder + "/c.png", 5));
    }
    const auto shown = TDialogSeam::ShownMessages();
    // Two failed saves, two messages, in the order of the calls: the chart file first, then the
    // PNG.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Caption, "Cannot Save Chart");
    EXPECT_EQ(shown[0].Text, "Unable to write Chart file: " + folder + "/c.zvc");
    ASSERT_TRUE(zvc.open(QIODevice::ReadOnly));
    EXPECT_EQ(zvc.readAll(), saved);
    EXPECT_TRUE(window->ChartChanged);
    // The picture from the first export is still whole, title included, though the second export
    // to the same name failed.
    EXPECT_EQ(QImageReader(folder + "/c.png").text(QStringLiteral("Title")), title);

    // Copy SVG puts the picture on the clipboard as image/svg+xml.
    window->CopySvg();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->data(QStringLiteral("image/svg+xml")).startsWith("<?xml"));
}

// What a model shows, as text: series by series, their titles, points and colours, and the
// axis titles.
QStringList Describe(const TChartModel& Model)
{
    // The first line holds both axis titles and the value format, the second the categories; a
    // line for each series follows. Two models can then be compared as lists, and a failing test
    // prints the difference in readable form. Values are written with QString::number's default of
    // six digits, ample for counts.
    QStringList lines{Model.CategoryAxisTitle + " | " + Model.ValueAxisTitle + " | " + Model.ValueFormat,
                      Model.Categories.join(',')};
    for (const TChartSeriesData& s : Model.Series) {
        QStringList points;
        for (const TChartPoint& p : s.Points)
            points << p.Label + "=" + QString::number(p.Value) + " " + p.Color.name();
        lines << s.Title + ": " + points.join(", ");
    }
    return lines;
}

// A pie of fifty slices (ten owners by five statuses) keeps a readable legend: its entries
// stand in columns beside the pie, inside the chart, with their whole texts at a usual
// window size; hidden, it gives its room back to the pie.
TEST_F(ChartTest, AFiftySliceLegendStandsInReadableColumns)
{
    OpenWindow();
    window->Settings().ChartType = ctPie;
    // The type above was set directly on the settings; this call brings the window's model up to
    // date with it, as the slice count below requires.
    window->SetByRows(false);
    for (const QSize size : {QSize(900, 600), QSize(640, 420)}) {
        window->resize(size);
        // The legend and the pie find their places during the event loop, so the rectangles are
        // read after a short wait.
        QTest::qWait(100);
        ASSERT_EQ(window->Model().Series.size(), 1u);
        ASSERT_EQ(window->Model().Series[0].Points.size(), 50u);
        TChartLegend* legend = window->Legend;
        ASSERT_TRUE(legend && legend->isVisible());
        EXPECT_GT(legend->Columns(), 1);
        const QStringList shown = legend->ShownTexts();
        // All fifty entries must be there: none may be dropped to make the legend fit.
        ASSERT_EQ(shown.size(), 50);
        const QRectF chart = window->Chart()->rect();
        const QRectF pie = window->Chart()->plotArea();
        for (int i = 0; i < 50; ++i) {
            EXPECT_TRUE(chart.contains(legend->EntryRect(i))) << i;
            // An entry starts to the right of the plot area, so the legend never covers the pie,
            // even in the smaller window.
            EXPECT_LT(pie.right(), legend->EntryRect(i).left()) << i;
        }
        // The last slice first (the legend is inverted), its value on the left.
        const TChartPoint& last = window->Model().Series[0].Points.back();
        // An entry reads as the value, two spaces and the slice's "[row, column]" label.
        EXPECT_EQ(shown[0], FormatChartValue(last.Value, false) + "  " + last.Label);
        // U+2026 is the ellipsis that marks shortened text; an entry holding one was cut to fit
        // its column.
        for (const QString& text : shown)
            EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
        vesktest::KeepPicture(window->grab().toImage(),
                              QStringLiteral("chart-pie50-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(Scale()));
    }
    // Measured at the smaller size, the last one of the loop, while the legend is still shown. The
    // pie must be wider once the legend is hidden.
    const qreal width = window->Chart()->plotArea().width();
    window->ToggleLegend();
    QTest::qWait(50);
    EXPECT_FALSE(window->Legend->isVisible());
    EXPECT_GT(window->Chart()->plotArea().width(), width);
}

// A chart counts exactly the records of the view it was made from: a filtered list, a
// crosstab over the filtered list, and the chart file of either opened again.
TEST_F(ChartTest, AChartCountsOnlyTheRecordsOfItsFilteredView)
{
    // A code with an accent, quotes and a comma, on every third request.
    const QString project = QStringLiteral("Caf\u00e9, \"Nord\"");
    log.Close();
    // The project is bound as a parameter, so its quotes need no escaping. "% 3", with its space,
    // is no place marker for arg() and stays in the SQL as the remainder: ids 3, 6, 9 and so on
    // get the project.
    log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 % 3 = 0").arg(tnLog, fn_Project, fn_ID), {project});
    log.Open();
    // Both numbers are counted before the filter is set. Here open means the records that carry
    // the project; it has nothing to do with their status.
    int all = 0, open = 0;
    for (log.First(); !log.Eof(); log.Next()) {
        ++all;
        if (log.FieldByName(fn_Project)->AsString() == project)
            ++open;
    }
    ASSERT_GT(open, 0);
    // The filter must keep some records and leave some out. Otherwise a chart that ignored it
    // would reach the same total.
    ASSERT_LT(open, all);
    log.Filters->AddValue(fn_Project, project);
    log.SetSortOrFilter(true);
    // These are count charts without the totals column, so the points of all the series add up to
    // the number of records counted.
    auto total = [](const TChartModel& model) {
        double sum = 0;
        for (const auto& series : model.Series)
            for (const TChartPoint& point : series.Points)
                sum += point.Value;
        return int(sum);
    };
    TCrosstab filtered;
    filtered.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xtab")));
    filtered.SetSourceDataSet(&log);
    filtered.RowFieldName = fn_OWNER;
    filtered.SetColumnFieldName(fn_PRIORITY);
    filtered.SummaryType = xtCount;
    ASSERT_TRUE(filtered.Build()) << filtered.BuildError.toStdString();
    // The crosstab itself must have applied the list's filter; the chart totals below build on
    // that.
    ASSERT_EQ(filtered.CountedRecords, open);

    const QString folder = vesktest::newTempDir(QStringLiteral("filtered"));
    // A chart can be opened on a plain list as well as on a crosstab, and both have to keep the
    // filter.
    const QList<QPair<QString, TDataSet*>> views{{QStringLiteral("list"), &log}, {QStringLiteral("crosstab"), &filtered}};
    for (const auto& [name, view] : views) {
        SCOPED_TRACE(name.toStdString());
        window = OpenChartWindow(nullptr, view);
        window->resize(640, 420);
        QCoreApplication::processEvents();
        EXPECT_EQ(total(window->Model()), open);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".zvc");
        ASSERT_TRUE(window->SaveChartFile(path));
        window->close();
        // The first window is really destroyed before the file is opened, so the next total comes
        // from the file and not from a window still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = OpenChartFileWindow(path);
        ASSERT_TRUE(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(total(window->Model()), open) << "after reopening the file";
        // Computing again goes back to the records, so this shows that the filter came along with
        // the file and not just the finished numbers.
        window->ComputeChart(true);
        EXPECT_EQ(total(window->Model()), open) << "after Refresh";
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TCrosstab::DropResultTable(&filtered);
}

// A chart file opens again in a new window with its crosstab and its settings, unchanged;
// one whose crosstab cannot be read says so and the window goes.
TEST_F(ChartTest, ChartFileOpensAgainAsItWasSaved)
{
    // Captioned as the program's request table is.
    log.FieldByName(fn_OWNER)->SetDisplayLabel(QStringLiteral("Owner"));
    OpenWindow();
    // Chosen to differ from the defaults, so a setting that was lost in the file would come back
    // changed.
    window->Settings().ChartType = ctHorzBar;
    window->Settings().Stacked = csSideBySide;
    window->Settings().Percent3D = 40;
    window->Settings().Markers = true;
    window->SetByRows(false);
    window->ToggleLegend();
    // A copy, not a reference: the window that owns the settings is destroyed before they are
    // compared.
    const TChartSettings settings = window->Settings();
    const QStringList model = Describe(window->Model());
    const QString title = window->Crosstab()->TitleLines.join(' ');
    const QString path = vesktest::newTempDir(QStringLiteral("reopen")) + QStringLiteral("/owners.zvc");
    ASSERT_TRUE(window->SaveChartFile(path));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The guarded pointer is null once the window is destroyed, so what follows can come from the
    // file alone.
    ASSERT_FALSE(window);

    window = OpenChartFileWindow(path);
    ASSERT_TRUE(window);
    window->resize(640, 420);
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Settings(), settings);
    // Compares points, colours, categories and axis titles, so the "Owner" caption given to the
    // field above has to survive the file too.
    EXPECT_EQ(Describe(window->Model()), model);
    EXPECT_EQ(window->Crosstab()->TitleLines.join(' '), title);
    EXPECT_EQ(window->FileName, path);
    // The window is named after the file without its folder and extension: "owners.zvc" gives
    // "owners Chart".
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - owners Chart"))) << window->windowTitle().toStdString();
    EXPECT_FALSE(window->ChartChanged);
    // A chart just read from its file has nothing to save. The legend command must likewise show
    // the state that was read, here off.
    EXPECT_FALSE(window->SaveAction->isEnabled());
    EXPECT_FALSE(window->LegendAction->isChecked());
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("chart-reopened-%1.png").arg(Scale()));

    // The source table is gone from the file: the engine's message, then ours.
    const int charts = int(WindowsOfKind(TWindowKind::Chart).size());
    // The sections and the chart settings are readable; what fails is building the crosstab,
    // because the source names a table that does not exist.
    const QString bad = vesktest::newFile(
        QStringLiteral("bad.zvc"),
        "[Crosstab]\r\nRowField=_OWNER\r\nColField=_STATUS\r\n[Crosstab_Source:Table]\r\nTableName=NoSuchTable\r\n"
        "DatabaseName=" + dir.toUtf8() + "\r\n[Chart]\r\nChartType=2\r\nByRows=1\r\n");
    TDialogSeam::Reset();
    EXPECT_EQ(OpenChartFileWindow(bad), nullptr);
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_FALSE(shown.isEmpty());
    // The last message is the one checked, since the database engine may have put up its own
    // before it.
    EXPECT_EQ(shown.last().Caption, "Cannot Open File");
    EXPECT_EQ(shown.last().Text, "Corrupt Chart File. \r\r" + bad);
    EXPECT_EQ(shown.last().Icon, miStop);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window made for the bad file is deleted later, so the count is compared after the
    // deferred deletions have run. It must be back at its earlier number.
    EXPECT_EQ(int(WindowsOfKind(TWindowKind::Chart).size()), charts);
}

} // namespace

// Filter, Recs and Table stand on the tool bar after Save; they and the chart's own menu
// open the Data Properties window on their pages.
TEST_F(ChartTest, DataButtonsAndTheChartPopup)
{
    OpenWindow();
    QStringList captions;
    // Separators have no caption and are skipped. The blanks around "By Rows" and "By Cols" are
    // part of their captions and are compared too.
    for (QAction* a : window->ToolBar->actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Open", "Print", "Save", "Filter", "Recs", "Table", "Refresh", " By Rows ",
                                     " By Cols ", "Labels", "Legend", "Props"}));
    // The number is the page of the Data Properties window that the button must bring to the
    // front.
    const QList<QPair<QString, int>> buttons{{"Filter", dpFilters}, {"Recs", dpRecords}, {"Table", dpTable}};
    for (const auto& [caption, page] : buttons) {
        SCOPED_TRACE(caption.toStdString());
        for (QAction* a : window->ToolBar->actions())
            if (a->text() == caption)
                a->trigger();
        ASSERT_NE(DataPropForm(), nullptr);
        EXPECT_TRUE(DataPropForm()->isVisible());
        EXPECT_EQ(DataPropForm()->Pages->currentIndex(), page);
        // Hidden again, so that its being visible in the next round is the work of the next
        // button.
        DataPropForm()->hide();
    }
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("chart-toolbar-%1.png").arg(Scale()));

    // A right click on the chart opens its menu.
    QWidget* view = window->ChartView->viewport();
    // The event goes to the viewport, the child of a scroll area that receives mouse input. It
    // carries the same point twice, in the viewport's coordinates and in those of the screen.
    QContextMenuEvent click(QContextMenuEvent::Mouse, view->rect().center(), view->mapToGlobal(view->rect().center()));
    QApplication::sendEvent(view, &click);
    ASSERT_TRUE(window->PopupMenu1->isVisible());
    QStringList items;
    for (QAction* a : window->PopupMenu1->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Data Properties...", "Chart Properties..."}));
    vesktest::KeepPicture(vesktest::GrabWithPopup(window, window->PopupMenu1, 0),
                          QStringLiteral("chart-popup-%1.png").arg(Scale()));
    // The popup is put away first; its first command is then triggered directly and must open the
    // window on the filter page.
    window->PopupMenu1->hide();
    window->PopupMenu1->actions().at(0)->trigger();
    EXPECT_EQ(DataPropForm()->Pages->currentIndex(), int(dpFilters));
    DataPropForm()->close();
}

// The chart window's menus, hints and tool bar, and Save once the chart changed.
TEST_F(ChartTest, MenusAndToolBarStayAsTheyWere)
{
    OpenWindow();
    // No two items of a menu share a letter.
    EXPECT_EQ(vesktest::SharedItemAccelerators(window), QStringList());
    // The picture is taken only when the menu was found and shown; the menu is hidden again so
    // that it is not open during the checks below.
    if (QMenu* view = vesktest::ShowBarMenu(window, QStringLiteral("&View"))) {
        vesktest::KeepPicture(vesktest::GrabWithPopup(window, view, 0), QStringLiteral("chart-view-menu-%1.png").arg(Scale()));
        view->hide();
    }
    // Every tool button shows the picture of its command.
    EXPECT_EQ(vesktest::ToolBarPictures(window->ToolBar),
              (QStringList{"document-open", "document-print", "document-save", "view-filter", "view-list-text",
                           "insert-table", "view-refresh", "view-split-top-bottom", "view-split-left-right", "tag",
                           "format-list-unordered", "document-properties"}));
    // The menus come first, then the tool bar, as one list of lines. Taking it through the same
    // function twice lets the two states be compared line by line.
    const auto dump = [this] {
        return vesktest::MenuTree(window, true) + vesktest::ToolBarLines(window->ToolBar);
    };
    const QStringList first = dump();
    // The text holds captions, shortcuts, states and hints. A wanted change to one of these in the
    // chart window has to be made here as well.
    EXPECT_EQ(first.join(QLatin1Char('\n')), QStringLiteral(R"dump(bar|&File|
|&Open...||Ctrl+O|on|tip:Open File|Opens a List, Crosstab, Chart, or Report file
|&Save...||Ctrl+S|on|tip:Save Chart|Saves the chart to a file
|Save &As...|||on|tip:Save Chart|Saves the chart to a file with a new name
|-
|&Print||Ctrl+P|on|tip:Print|Prints the chart
|-
|&Close|||on|tip:Close|Closes this window
bar|&Edit|
|Copy &Bitmap|||on|tip:Copies the chart as a bitmap
|Copy &SVG|||on|tip:Copies the chart as a scalable picture
bar|&View|
|&Refresh||F5|on|tip:Refresh|Computes the chart again
|By Ro&ws|||on|checked|tip:A series for each row
|By &Columns|||on|tip:A series for each column
|&Value Labels|||on|tip:Shows or hides the value labels
|Chart &Legend|||on|checked|tip:Shows or hides the legend
|-
|Chart &Properties...|||on|tip:Chart Properties|Sets the chart's type and look
bar|&Data|
|&Filter...|||on|tip:Filter|Modifies the number of items by filtering
|&Records...|||on|tip:Records|Selects the initial set of items before filters are applied
|&Table...|||on|tip:Table Properties|Defines the Data Table row, column and calculation
PopupMenu1|Data Properties...|DataProperties1||on
PopupMenu1|Chart Properties...|ChartProperties1||on
button|qt_toolbar_ext_button|off
tool|Open|on|tip:Open File|Opens a List, Crosstab, Chart, or Report file
tool|Print|on|tip:Print|Prints the chart
tool|Save|on|tip:Save Chart|Saves the chart to a file
tool|Filter|on|tip:Filter|Modifies the number of items by filtering
tool|Recs|on|tip:Records|Selects the initial set of items before filters are applied
tool|Table|on|tip:Table Properties|Defines the Data Table row, column and calculation
tool|Refresh|on|tip:Refresh|Computes the chart again
tool| By Rows |on|checked|tip:A series for each row
tool| By Cols |on|tip:A series for each column
tool|Labels|on|tip:Shows or hides the value labels
tool|Legend|on|checked|tip:Shows or hides the legend
tool|Props|on|tip:Chart Properties|Sets the chart's type and look)dump"));
    // Both commands stand in the menus and on the tool bar, so their checks must change in both
    // places.
    window->LegendAction->trigger();
    window->ByColsAction->trigger();
    const QStringList changedChart = dump();
    QStringList changed;
    // Collects just the lines that differ, so the expected text also says that nothing else
    // changed. The loop stops at the shorter list; the size check after it catches lines added or
    // lost.
    for (int i = 0; i < changedChart.size() && i < first.size(); ++i)
        if (changedChart[i] != first[i])
            changed << changedChart[i];
    EXPECT_EQ(changedChart.size(), first.size());
    // Six lines change, three in the menus and the same three on the tool bar. By Rows loses its
    // check as By Columns gains one: the two exclude each other.
    EXPECT_EQ(changed.join(QLatin1Char('\n')), QStringLiteral(R"dump(|By Ro&ws|||on|tip:A series for each row
|By &Columns|||on|checked|tip:A series for each column
|Chart &Legend|||on|tip:Shows or hides the legend
tool| By Rows |on|tip:A series for each row
tool| By Cols |on|checked|tip:A series for each column
tool|Legend|on|tip:Shows or hides the legend)dump")) << "after the legend and By Columns";
}
