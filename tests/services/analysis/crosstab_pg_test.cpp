// The crosstab and the CSV export on an SQL server (PostgreSQL through ODBC): the narrowed
// query with the filter in its WHERE clause, and the export read through the browse query.
#include "services/analysis/crosstab.h"
#include "services/analysis/csvexport.h"
#include "data/filter/filterquery.h"
#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "fixedlocale.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Runs a crosstab and a CSV export against a real PostgreSQL table reached through ODBC. SetUp
// switches the process-wide SQL settings, creates a uniquely named table of five rows and prepares
// a filter table on it, still closed. A test sets its filter or sort, opens the source and
// compares the output with exact texts. TearDown drops the table and puts the settings back, so
// tests of local tables in the same process are not affected.
class CrosstabPgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedIsSQL = IsSQL;
        savedDriver = DriverType;
        IsSQL = true;
        SetSQLDialect(DriverMSSQL);
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("XTPG"));
        db->SetDriverName(QStringLiteral("ODBC"));
        db->Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
        db->Open();
        // Ten hex digits of a fresh UUID keep runs sharing a server apart. The primary key's name
        // is built from the same text, since PostgreSQL wants index names unique within a schema.
        name = QStringLiteral("XT") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(name);
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Owner_"), ftString, 20);
        t.FieldDefs().Add(QStringLiteral("Status_"), ftString, 20);
        t.FieldDefs().Add(QStringLiteral("Hours_"), ftFloat);
        t.IndexDefs().Add(QStringLiteral("PK_") + name, QStringLiteral("ID_"), ixPrimary);
        t.CreateTable();
        // Values stand in the order of the field definitions, because the INSERT names no columns.
        // Row 4 has NULL hours, the blank case for both tests.
        const QVariantList rows[] = {{1, "ANN", "Open", 1.5}, {2, "ANN", "Closed", 2.0}, {3, "BOB", "Open", 4.0},
                                     {4, "BOB", "Open", QVariant()}, {5, "CY", "Open", 8.0}};
        for (const QVariantList& r : rows)
            db->Execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?)").arg(name), r);
        source = std::make_unique<TFilterTable>();
        source->SetDatabaseName(db->DatabaseName());
        source->SetTableName(name);
    }
    void TearDown() override
    {
        // The source goes before its table is dropped: DROP TABLE needs an exclusive lock, which a
        // reader's open transaction would hold up.
        source.reset();
        try {
            db->Execute(QStringLiteral("DROP TABLE ") + name);
        } catch (const Exception& e) {
            // The server is per run: a table left behind does no harm.
            WriteTrace(QStringLiteral("Test"), e.Message());
        }
        db.reset();
        IsSQL = savedIsSQL;
        SetSQLDialect(savedDriver);
    }

    vesktest::USFormatScope formats;
    bool savedIsSQL = false;
    int savedDriver = 0;
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TFilterTable> source;
    QString name;
};

} // namespace

TEST_F(CrosstabPgTest, FilteredSumThroughTheServerQuery)
{
    // Both ends are included, so IDs 2 to 5 remain and ANN keeps only her Closed row of 2 hours.
    source->Filters->AddRange(QStringLiteral("ID_"), QStringLiteral("2"), QStringLiteral("5"));
    source->Open();
    TCrosstab xt;
    xt.SetDatabaseName(vesktest::newTempDir());
    xt.SetSourceDataSet(source.get());
    xt.RowFieldName = QStringLiteral("Owner_");
    xt.SetColumnFieldName(QStringLiteral("Status_"));
    xt.SummaryType = xtSum;
    xt.SummaryFieldName = QStringLiteral("Hours_");
    ASSERT_TRUE(xt.Build()) << xt.BuildError.toStdString();
    QStringList rows;
    // Field 0 is the owner; fields 1 and 2 are Closed and Open, in text order. A cell without a
    // value shows as empty text, hence "ANN=2/".
    for (xt.First(); !xt.Eof(); xt.Next())
        rows << xt.Fields(0)->AsString() + "=" + xt.Fields(1)->DisplayText() + "/" + xt.Fields(2)->DisplayText();
    EXPECT_EQ(rows, (QStringList{"ANN=2/", "BOB=/4", "CY=/8"}));
    EXPECT_EQ(xt.CountedRecords, 3); // ID 1 is filtered out, BOB's blank hours do not count
    EXPECT_FALSE(xt.IsSQLTable());   // the result is a local table
}

TEST_F(CrosstabPgTest, CsvThroughTheBrowseQueryLeavesTheTableAsItWas)
{
    source->Sorts = QStringList{QStringLiteral("Owner_"), QStringLiteral("ID_")};
    source->Open();
    source->SetSortOrFilter(true);
    // A hidden field is left out of the export, header and values alike.
    source->FieldByName(QStringLiteral("Status_"))->SetVisible(false);
    const QString file = QDir(vesktest::newTempDir()).filePath("pg.csv");
    ASSERT_TRUE(WriteTableCSV(source.get(), file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Names come back in lower case, as PostgreSQL folds unquoted identifiers. Texts are quoted
    // and numbers bare, and row 4's blank hours leave nothing after the last comma.
    EXPECT_EQ(f.readAll(), QByteArray("\"id_\",\"owner_\",\"hours_\"\r\n"
                                      "1,\"ANN\",1.5\r\n2,\"ANN\",2\r\n3,\"BOB\",4\r\n4,\"BOB\",\r\n5,\"CY\",8\r\n"));
    EXPECT_FALSE(source->UseQuery());
    EXPECT_EQ(source->BrowseQuery, nullptr);
    QStringList ids;
    // Walking the source again shows it is still open and readable after the export.
    for (source->First(); !source->Eof(); source->Next())
        ids << source->Fields(0)->AsString();
    EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4", "5"}));
}
