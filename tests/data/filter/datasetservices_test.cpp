// A dataset reaches its services through its owner: the owner's registered ones, a query
// twin without an owner its table's, anything else the program's; a registration goes with
// its owner. The index is bypassed on an SQL server whatever the windows.
#include "data/filter/datasetservices.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/zorvtables.h"

#include "testdatasetservices.h"
#include "valuescope.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Services that only tell which they are.
class Named final : public IDataSetServices
{
public:
    explicit Named(int* Alive = nullptr) : m_alive(Alive)
    {
        if (m_alive)
            ++*m_alive;
    }
    ~Named() override
    {
        if (m_alive)
            --*m_alive;
    }
    TFilterList* ExtraFilters(TDataSet*) override { return nullptr; }
    TZorvVariable* Variables() override { return nullptr; }
    void CalcFieldSQL(TFilterItem*, TDataSet*, QString&) override {}
    void CalcColumns(TDataSet*, QStringList&, int) override {}
    void QueryOpening(const QString&, TQuery*) override {}
    bool SetIndexRange(TFilterTable*) override { return false; }

private:
    int* m_alive;
};

} // namespace

TEST(DataSetServices, ADataSetFindsThemThroughItsOwner)
{
    vesktest::TestDataSetServices program;
    auto window = std::make_unique<QObject>();
    QObject other;
    auto owned = std::make_unique<Named>();
    IDataSetServices* windowServices = owned.get();
    RegisterDataSetServices(window.get(), std::move(owned));

    auto* table = new TFilterTable(window.get());
    TFilterQuery twin; // no owner: its table's
    twin.FilterTable = table;
    TFilterQuery ownedTwin(&other);
    ownedTwin.FilterTable = table;
    TFilterTable loose;
    struct Case
    {
        const char* what;
        const TDataSet* dataSet;
        IDataSetServices* expected;
    };
    for (const Case& c : {Case{"the owner's", table, windowServices}, Case{"a twin without owner: its table's", &twin, windowServices},
                          Case{"a twin with its own owner", &ownedTwin, &program}, Case{"no owner", &loose, &program},
                          Case{"no dataset", nullptr, &program}})
        EXPECT_EQ(DataSetServices(c.dataSet), c.expected) << c.what;
    EXPECT_EQ(OwnerDataSetServices(&other), &program);

    // The registration goes with its owner, after the owner's datasets.
    twin.FilterTable = nullptr;
    ownedTwin.FilterTable = nullptr;
    window.reset();
    EXPECT_EQ(OwnerDataSetServices(&other), &program);
}

TEST(DataSetServices, RegisteringAgainReplacesAndTheOwnerFreesThem)
{
    int alive = 0;
    {
        QObject window;
        RegisterDataSetServices(&window, std::make_unique<Named>(&alive));
        RegisterDataSetServices(&window, std::make_unique<Named>(&alive));
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    QObject none;
    IDataSetServices* before = ProgramDataSetServices();
    SetProgramDataSetServices(nullptr);
    EXPECT_EQ(OwnerDataSetServices(&none), nullptr) << "without program services the filter layer works alone";
    SetProgramDataSetServices(before);
}

// On an SQL server the table keeps its index name without the engine's index, with or
// without a main window (whose services once told it).
TEST(DataSetServices, TheIndexIsBypassedOnAnSQLServerAlone)
{
    vesktest::ValueScope sql(IsSQL, true);
    TFilterTable table;
    table.SetTableName(QStringLiteral("Log"));
    table.SetIndexName(QStringLiteral("_OWNER_IDX"));
    EXPECT_TRUE(table.IndexBypassed());
    EXPECT_EQ(table.IndexName(), QStringLiteral("_OWNER_IDX"));
    IsSQL = false;
    EXPECT_FALSE(table.IndexBypassed());
}
