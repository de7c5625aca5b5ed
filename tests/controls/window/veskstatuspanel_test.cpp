// The list status panel over a real view: record counts of plain, one-record and filtered
// views, hook filters, the records read while a scan runs, record-set captions and widths.
#include "controls/window/veskstatuspanel.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"
#include "testdatasetservices.h"

#include <QDir>
#include <QFontMetrics>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Builds the directory with its 30 log records on the first call and returns the same one
// afterwards. The tests share it, so they may filter and sort but must not change records, or the
// counts expected elsewhere stop matching.
QString Db()
{
    static QString db = [] {
        const QString d = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("status")) + QStringLiteral("/s"));
        // Serves only to reach the database object behind the directory; the table itself is never
        // opened.
        TFilterTable loader;
        loader.SetDatabaseName(d);
        loader.SetTableName(tnLog);
        TDatabase* db = loader.Database();
        db->StartTransaction();
        // Every third id is open: 3, 6 and so on up to 30, which makes 10 open and 20 closed
        // records.
        for (int id = 1; id <= 30; ++id)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_STATUS),
                        {id, id % 3 == 0 ? QStringLiteral("Open") : QStringLiteral("Closed")});
        db->Commit();
        return d;
    }();
    return db;
}

// The order of the members matters: the names are in place before the bar is built, and the bar,
// which is given the table's address, is destroyed before the table.
struct StatusFixture : ::testing::Test
{
    vesktest::ValueScope<QStringList> names{TVeskStatusPanel::RecordSetNames,
                                            QStringList{QStringLiteral("Owner Records"), QStringLiteral("Co-owner Records"),
                                                        QStringLiteral("Records Closed"), QStringLiteral("All Open Records"),
                                                        QStringLiteral("All Records")}};
    TFilterTable table;
    TVeskStatusPanel bar;

    void SetUp() override
    {
        table.SetDatabaseName(Db());
        table.SetTableName(tnLog);
        bar.resize(900, 20);
        bar.SetOptions(ShowAuxPanel1 | ShowAuxPanel2 | ShowAuxPanel3 | ShowAuxPanel4);
        bar.LayoutPanels();
        bar.SetTable(&table);
    }
    // GetPanel turns a fixed panel number into the panel's present position, and Panel takes that
    // position. Going through both keeps the tests independent of the layout.
    QString CountText() { return bar.Panel(bar.GetPanel(0)).Text; }
    QString RecordSetText() { return bar.Panel(bar.GetPanel(3)).Text; }
};

} // namespace

TEST_F(StatusFixture, CountsPlainOneRecordAndFilteredViews)
{
    EXPECT_EQ(bar.GetPanel(3), 1) << "record set first after the message";
    const QFontMetrics fm(bar.font());
    // Before any count is known, the width is set aside for two six-digit numbers with " of "
    // between them, " Se" and 10 pixels.
    EXPECT_EQ(bar.Panel(bar.GetPanel(0)).Width, 2 * fm.horizontalAdvance(QStringLiteral("000000"))
                                                     + fm.horizontalAdvance(QStringLiteral(" of "))
                                                     + fm.horizontalAdvance(QStringLiteral(" Se")) + 10);
    EXPECT_EQ(bar.Panel(bar.GetPanel(2)).Width, 24);

    table.Open();
    bar.UpdateCounts();
    EXPECT_EQ(CountText(), QStringLiteral("30 Records"));
    EXPECT_FALSE(bar.IsPanelImageShown(bar.GetPanel(1)));
    EXPECT_FALSE(bar.IsPanelImageShown(bar.GetPanel(2)));

    // The view is closed before its filters and sorting change, so that both take effect with the
    // next Open.
    table.Close();
    // A range from 7 to 7 picks exactly one record, and the text sets it against the 30 of the
    // whole table.
    table.Filters->AddRange(fn_ID, QStringLiteral("7"), QStringLiteral("7"));
    table.Sorts << fn_STATUS;
    table.Open();
    bar.UpdateCounts();
    EXPECT_EQ(CountText(), QStringLiteral("1 of 30 Selected"));
    EXPECT_TRUE(bar.IsPanelImageShown(bar.GetPanel(1)));
    EXPECT_TRUE(bar.IsPanelImageShown(bar.GetPanel(2)));
    EXPECT_GE(bar.Panel(bar.GetPanel(0)).Width, 155);
    bar.SetRecordSetIndex(3);
    bar.UpdateCounts();
    vesktest::KeepPicture(bar.grab().toImage(), QStringLiteral("list-status.png"));

    // The same count with the one-record caption when the only filters are the dataset
    // services' extra ones.
    TFilterList extra;
    vesktest::TestDataSetServices services;
    // Hands out the address of extra, which is declared before services and therefore outlives it.
    services.OnExtraFilters = [&](TDataSet*) { return &extra; };
    extra.AddRange(fn_ID, QStringLiteral("1"), QStringLiteral("5"));
    table.Close();
    table.Filters->Clear();
    table.Filters->AddRange(fn_ID, QStringLiteral("3"), QStringLiteral("3"));
    table.Open();
    bar.UpdateCounts();
    EXPECT_EQ(CountText(), QStringLiteral("1 Record"));

    table.Close();
    bar.UpdateCounts();
    EXPECT_EQ(CountText(), QString());
}

TEST_F(StatusFixture, RecordsReadWhileAScanRuns)
{
    table.Open();
    bar.StartProgress(QStringLiteral("Reading"), 100);
    // Calls the timer's step by hand, so the test does not have to wait for real time to pass.
    bar.ProgressTimerTick();
    bar.show();
    bar.StepProgress(40);
    EXPECT_EQ(CountText(), QStringLiteral("40 Read"));
    // Hides the bar while the scan is still going on. The panel then shows neither the records
    // read nor a total, and the total returns only after EndProgress.
    bar.ProgressBar()->hide();
    bar.UpdateCounts();
    EXPECT_EQ(CountText(), QString());
    bar.EndProgress();
    bar.UpdateCounts();
    EXPECT_EQ(CountText(), QStringLiteral("30 Records"));
}

TEST_F(StatusFixture, RecordSetCaptions)
{
    // The caption is the part of the name before "Records": "All Open Records" gives "All Open".
    // Entry 2, "Records Closed", has nothing before that word and comes out empty. An index of -1
    // gives the same caption as the last entry, and 5, one past the end, gives none.
    const struct { int index; QString caption; } cases[] = {
        {3, QStringLiteral("All Open")}, {4, QStringLiteral("All")}, {-1, QStringLiteral("All")},
        {0, QStringLiteral("Owner")},    {2, QString()},             {5, QString()},
    };
    for (const auto& c : cases) {
        bar.SetRecordSetIndex(c.index);
        bar.UpdateCounts();
        EXPECT_EQ(RecordSetText(), c.caption) << c.index;
    }
    // The caption depends on the index and the list of names alone, so it must also appear without
    // a table.
    bar.SetTable(nullptr);
    bar.SetRecordSetIndex(3);
    bar.UpdateCounts();
    EXPECT_EQ(RecordSetText(), QStringLiteral("All Open"));
    EXPECT_GE(bar.Panel(bar.GetPanel(3)).Width, 155);
}
