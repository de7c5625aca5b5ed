// The work-request services object on one shared fixture, on the local database, on SQLite
// through ODBC and on PostgreSQL through ODBC: the calculated columns of a request list and
// their SQL conditions select the same requests; the close rules over relations; the
// cascade delete, all or nothing.
#include "services/fieldchoices.h"
#include "services/requestformfields.h"
#include "services/myapputils.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/calcfiltersql.h"
#include "services/relations.h"
#include "services/rules.h"
#include "services/timerecords.h"
#include "services/windowservices.h"
#include "data/filter/filterquery.h"
#include "data/filter/zorvvariable.h"
#include "data/formlayoutinfo.h"

#include "dialectscope.h"
#include "testenv.h"
#include "valuescope.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <map>
#include <set>

namespace {

// The window's dataset services without the SQL form of calculated fields, for the scope:
// the rows' own test decides on them.
class NoCalcFieldSQL
{
public:
    // Wraps a new set of the normal services and registers it for the window. While the object
    // lives, a list owned by that window gets no server condition for its calculated fields.
    explicit NoCalcFieldSQL(QObject* Window) : m_window(Window)
    {
        RegisterDataSetServices(Window, std::make_unique<Services>(NewWorkDataSetServices(Window)));
    }
    // Registers a fresh normal set; it does not bring back the object that was registered before.
    ~NoCalcFieldSQL() { RegisterDataSetServices(m_window, NewWorkDataSetServices(m_window)); }

private:
    // Passes each call on to the wrapped services except CalcFieldSQL, so the lists behave as
    // usual apart from that one point.
    class Services final : public IDataSetServices
    {
    public:
        explicit Services(std::unique_ptr<IDataSetServices> Work) : m_work(std::move(Work)) {}
        TFilterList* ExtraFilters(TDataSet* DataSet) override { return m_work->ExtraFilters(DataSet); }
        TZorvVariable* Variables() override { return m_work->Variables(); }
        // An empty text means that there is no condition for the server; the rows then have to be
        // tested one by one.
        void CalcFieldSQL(TFilterItem*, TDataSet*, QString& SQL) override { SQL.clear(); }
        void CalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode) override
        {
            m_work->CalcColumns(DataSet, Columns, Mode);
        }
        void QueryOpening(const QString& TableName, TQuery* Query) override { m_work->QueryOpening(TableName, Query); }
        bool SetIndexRange(TFilterTable* Table) override { return m_work->SetIndexRange(Table); }

    private:
        std::unique_ptr<IDataSetServices> m_work;
    };
    // Not owned; the window must outlive this object because the destructor registers with it
    // again.
    QObject* m_window;
};

enum class Backend { Local, SQLiteODBC, PostgreSQL };

// The name becomes part of the test's name, where gtest accepts letters, digits and underscores.
// The default branch covers PostgreSQL and gives every path a return value.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    switch (info.param) {
    case Backend::Local:
        return "Local";
    case Backend::SQLiteODBC:
        return "SQLiteODBC";
    default:
        return "PostgreSQL";
    }
}

// Builds a complete small environment for each test: an empty database with the request tables, a
// logged-in user, the lookup cache and the services object, which is registered for the window
// that owns the lists.
class MyAppUtilsTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // Comes first, since the table and field names are used from here on.
        BuildSchemaNames();
        // Both ODBC servers run with the MSSQL dialect, so the conditions tested here must be ones
        // that SQLite and PostgreSQL understand as well.
        dialect = std::make_unique<vesktest::DialectScope>(GetParam() != Backend::Local, DriverMSSQL);
        // Numbered so that each test opens a connection under a name of its own.
        const QString name = QStringLiteral("MAU%1").arg(++counter);
        if (GetParam() == Backend::Local) {
            // The directory is made with its tables. The database object comes from the session,
            // so the owned pointer stays empty and TearDown leaves it alone.
            dbName = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
            db = Session().OpenDatabase(dbName);
        } else {
            owned = std::make_unique<TDatabase>();
            owned->SetDatabaseName(name);
            owned->SetDriverName(QStringLiteral("ODBC"));
            QString connect;
            // A new file in a new directory, so no SQLite test sees the rows of another.
            if (GetParam() == Backend::SQLiteODBC)
                connect = vesktest::sqliteOdbcConnectionString(vesktest::newTempDir() + QStringLiteral("/data.db"));
            else
                connect = vesktest::pgConnectionString();
            owned->Params() << QStringLiteral("ODBC CONNECT STRING=") + connect;
            owned->Open();
            db = owned.get();
            dbName = name;
            if (GetParam() == Backend::PostgreSQL) {
                // The server outlives the test: a schema of its own holds its tables.
                schema = QStringLiteral("mau_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
                // The random part of the name keeps runs that share the server at the same time
                // apart.
                db->Execute(QStringLiteral("CREATE SCHEMA ") + schema);
                // Makes the unqualified table names of the code under test resolve to this schema.
                db->Execute(QStringLiteral("SET search_path TO ") + schema);
            }
            // On an ODBC server the tables have to be created one by one, while the local
            // directory comes with them.
            for (const QString& t : {tnLog, tnLogCmt, tnLogRel, tnTarget, tnStatus, tnLogChg, tnLogAtt, tnLogTime,
                                     tnPeople, tnRules}) {
                // Named first: naming a table clears its index definitions. Every index:
                // the lookup tables' indexes have the same names, which the server gets
                // with the table's name in front.
                TTable table;
                table.SetDatabaseName(dbName);
                table.SetTableName(t);
                DefineSchemaTable(&table, t);
                table.CreateTable();
            }
        }
        // Points the program-wide database name at this test's database; the scope puts the old
        // name back when the fixture is destroyed.
        dataName = std::make_unique<vesktest::ValueScope<QString>>(DataDatabaseName, dbName);
        // Tests may assign another LoginID later; the scope still restores the value from before
        // the test.
        login = std::make_unique<vesktest::ValueScope<QString>>(loginInformation.LoginID, QStringLiteral("BOB"));
        cache = std::make_unique<TZorvLookupCache>();
        cache->Database = db;
        // Installed before the services object is created and removed after it is gone, so the
        // services have a cache for their whole life.
        SetZorvLookupCache(cache.get());
        utils = std::make_unique<TMyAppUtils>(nullptr, nullptr, nullptr, QString());
        // Links the window to the services object; the tables below name the window as their
        // owner.
        RegisterWindowServices(&window, utils.get());
    }

    // The order counts: the services go before the cache, the global pointer is cleared before the
    // cache is freed, and the schema is dropped while the connection that owned holds is still
    // open.
    void TearDown() override
    {
        utils.reset();
        SetZorvLookupCache(nullptr);
        cache.reset();
        if (!schema.isEmpty())
            db->Execute(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
        owned.reset();
    }

    // Inserts a request by plain SQL, without the services under test. Values maps column names to
    // values; the key "closed" stands for the closed flag.
    void AddRequest(int ID, const QVariantMap& Values)
    {
        QStringList cols{fn_ID, fnClosed_};
        // The flag is written for every request and is 0 unless given. An empty QVariant under
        // that key stores NULL, which the Yes/No test needs.
        QVariantList vals{ID, Values.value(QStringLiteral("closed"), 0)};
        for (auto it = Values.begin(); it != Values.end(); ++it) {
            // Already placed at the front; without this the insert would name a column "closed".
            if (it.key() == QStringLiteral("closed"))
                continue;
            cols << it.key();
            vals << it.value();
        }
        // One mark per column, in step with the values, which are bound and not written into the
        // SQL text. Quotes in a value need no care here.
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        db->Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tnLog, cols.join(','), marks.join(',')), vals);
    }
    // A request points to a note by number through Flag_Cmt or Discuss_Cmt. The fixture uses
    // negative numbers for its notes. Recipients are one per line, separated by CR LF.
    void AddNote(int ID, int CommentID, const QString& Recipients, const QString& By = QStringLiteral("ANNA"))
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                        .arg(tnLogCmt, fn_ID, fn_Comment_ID, fn_Recipients, fn_Updated_By),
                    {ID, CommentID, Recipients, By});
    }
    // A target code carries the delivery date from which a request without a date of its own takes
    // its due date.
    void AddTarget(const QString& Code, TDateTime Delivery, int Inactive)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnTarget, fn_Target, fn_Delivery_Date, fn_Inactive),
                    {Code, QDateTimeFromDateTime(Delivery), Inactive});
    }
    // Writes one direction only: Relate(1, RelationChild, 2) says that 2 is a child of 1. The
    // tests add the opposite row themselves and can leave it out to build broken relations.
    void Relate(int ID, int Kind, int Other)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLogRel, fnID_, fnRelation_, fnOther_ID_),
                    {ID, Kind, Other});
    }
    // Turns the day-count value into a QDateTime, so that the driver binds a real timestamp and
    // not a number.
    static QVariant At(TDateTime Value) { return QDateTimeFromDateTime(Value); }
    // The end is computed from the length: a day counts as 1, so 1.5 hours add 0.0625.
    void AddTime(int ID, int TimeID, const QString& Person, TDateTime Start, double Hours)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                        .arg(tnLogTime, fnID_, fnTime_ID_, fnPerson_, fnStart_Time_, fnEnd_Time_),
                    {ID, TimeID, Person, At(Start), At(Start + Hours / 24.0)});
    }
    // The condition is put into the SQL as it stands and must not be empty, since the word "where"
    // is always written.
    int CountRows(const QString& Table, const QString& Where)
    {
        TQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(QStringLiteral("Select count(*) from ") + Table + QStringLiteral(" where ") + Where);
        q.Open();
        return q.Fields(0)->AsInteger();
    }

    // The shared fixture: one request per case that the calculated fields tell apart.
    void BuildFixture()
    {
        // Midnight of today; every due date in the fixture is placed relative to it, so the
        // expected sets hold on any day.
        const TDateTime today = Date();
        AddTarget(QStringLiteral("SOON"), today, 0);
        AddTarget(QStringLiteral("LATER"), today + 10, 0);
        // OLD lies in the past but is inactive, so a request that uses it must not become overdue
        // through it.
        AddTarget(QStringLiteral("OLD"), today - 1, 1);
        // Due today, so overdue. The flag note names JIMBOB, which contains BOB but must not count
        // as BOB.
        AddRequest(1, {{fn_Nxt_Action, At(today)}, {fn_Flag_Cmt, -1}});
        AddNote(1, -1, QStringLiteral("JIMBOB\r\nALICE\r\n"));
        // Due tomorrow, so not overdue. It has two notes: number -1 is the discussion, and number
        // -2 flags bob in lower case.
        AddRequest(2, {{fn_Nxt_Action, At(today + 1)}, {fn_Discuss_Cmt, -1}, {fn_Flag_Cmt, -2}});
        AddNote(2, -1, QString(), QStringLiteral("CARL"));
        AddNote(2, -2, QStringLiteral("bob\r\n"));
        // Past its date but closed, so not overdue. BOB stands on the last recipient line, which
        // has no line break after it.
        AddRequest(3, {{QStringLiteral("closed"), 1}, {fn_CLOSE_DATE, At(today - 1)}, {fn_Nxt_Action, At(today - 2)},
                       {fn_Discuss_Cmt, 0}, {fn_Flag_Cmt, -1}});
        AddNote(3, -1, QStringLiteral("ANNA\r\nBOB"));
        // Overdue through the code SOON alone. Its discussion number -5 has no note, so it does
        // not count as a discussion.
        AddRequest(4, {{fn_Target, QStringLiteral("SOON")}, {fn_Discuss_Cmt, -5}});
        AddRequest(5, {{fn_Target, QStringLiteral("LATER")}});
        // The inactive code gives no due date. The recipients carry an underscore and a quote for
        // the login cases.
        AddRequest(6, {{fn_Target, QStringLiteral("OLD")}, {fn_Flag_Cmt, -1}});
        AddNote(6, -1, QStringLiteral("B_B\r\nO'B\r\n"));
        // The target is a typed date three days back and not a code; the request is overdue by
        // Target_Date.
        AddRequest(7, {{fn_Target, DateToStr(today - 3)}, {fn_Target_Date, At(today - 3)}});
        // Due today at 15:00 (0.625 of a day), which counts as overdue even before that hour. Note
        // -1 serves both as discussion and as flag; note -2 belongs to the request but is neither.
        AddRequest(8, {{fn_Nxt_Action, At(today + 0.625)}, {fn_Discuss_Cmt, -1}, {fn_Flag_Cmt, -1}});
        AddNote(8, -2, QStringLiteral("x"));
        AddNote(8, -1, QStringLiteral("B%\r\n"));
        // Both dates lie ahead, the next action in two days and the target in ten.
        AddRequest(9, {{fn_Nxt_Action, At(today + 2)}, {fn_Target, QStringLiteral("LATER")}});
    }

    // The requests whose calculated field reads 1, computed record by record.
    std::set<int> RecordSide(const QString& Field)
    {
        // Owned by the window, through which the list finds the services registered for it.
        TFilterTable table(&window);
        table.SetDatabaseName(dbName);
        table.SetTableName(tnLog);
        table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
        // The request table also stores columns named like the discussion fields; a list
        // that does not read them calculates them.
        table.FieldDefs().Update();
        // The fields are made by hand before Open, so that two of them can be taken out again; the
        // calculated fields of those names can then take their place.
        table.CreateFieldsFromDefs();
        delete table.FindField(fn_Discuss);
        delete table.FindField(fn_DISCUSS_BY);
        table.Open();
        // Makes sure that the value comes from the calculation and not from a stored column of the
        // same name.
        EXPECT_TRUE(table.FieldByName(Field)->Calculated());
        // Shown before the scan starts, as the other tests do before they read a calculated
        // column.
        table.FieldByName(Field)->SetVisible(true);
        std::set<int> ids;
        for (table.First(); !table.Eof(); table.Next())
        {
            const int id = table.FieldByName(fn_ID)->AsInteger();
            // A null reads as 0 here, so it counts as not set.
            if (table.FieldByName(Field)->AsInteger() == 1)
                ids.insert(id);
        }
        return ids;
    }

    // The requests the SQL condition of a one-value item on the field selects.
    std::set<int> SQLSide(const QString& Field, const QString& Value)
    {
        // Uses the condition as the whole where clause, so an empty text would not even give a
        // valid query; the EXPECT names that case first.
        TFilterItem item;
        item.FieldName = Field;
        item.Values << Value;
        QString sql;
        utils->GetCalcSQLText(&item, nullptr, sql);
        EXPECT_FALSE(sql.isEmpty());
        TQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(QStringLiteral("Select ") + fn_ID + QStringLiteral(" from ") + tnLog + QStringLiteral(" where ") + sql);
        q.Open();
        std::set<int> ids;
        for (q.First(); !q.Eof(); q.Next())
            ids.insert(q.Fields(0)->AsInteger());
        return ids;
    }

    // Counts over all tests and backends of the program run, so connection names do not repeat.
    static int counter;
    // The window that owns the lists: the services object is registered with it.
    QObject window;
    std::unique_ptr<vesktest::DialectScope> dialect;
    // Set for the ODBC backends only.
    std::unique_ptr<TDatabase> owned;
    // Points to the session's database on Local and to the owned object otherwise; TearDown must
    // not use it once owned is reset.
    TDatabase* db = nullptr;
    // The schema name is filled on PostgreSQL alone; TearDown takes an empty name to mean that
    // there is nothing to drop.
    QString dbName, schema;
    std::unique_ptr<vesktest::ValueScope<QString>> dataName, login;
    std::unique_ptr<TZorvLookupCache> cache;
    std::unique_ptr<TMyAppUtils> utils;
};

int MyAppUtilsTest::counter = 0;

// Has to match the requests that BuildFixture creates; a tenth request there would need its number
// here.
std::set<int> All()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9};
}

// The requests in A that are not in B. The tests use it to demand that "No" selects exactly what
// "Yes" does not, so that no request drops out of both through a NULL.
std::set<int> Minus(const std::set<int>& A, const std::set<int>& B)
{
    std::set<int> r;
    for (int x : A)
        if (!B.count(x))
            r.insert(x);
    return r;
}

} // namespace

TEST_P(MyAppUtilsTest, RecordTestAndSQLSelectTheSameRequests)
{
    // The same question is put twice for each field: computed on every record, and as a condition
    // run by the server. Both have to give the expected set, not merely agree with each other.
    BuildFixture();
    // Due today (also later on today) counts as overdue; a closed request never is; an
    // inactive target code gives no date.
    const std::set<int> overdue{1, 4, 7, 8};
    const bool records = true;
    if (records)
        EXPECT_EQ(RecordSide(fn_OVERDUE), overdue);
    // 1 is due today, 4 through its target code, 7 through a typed date and 8 later today.
    EXPECT_EQ(SQLSide(fn_OVERDUE, QStringLiteral("Yes")), overdue);
    // Includes the closed request 3 and request 6 with its inactive code, neither of which may
    // fall out because of a missing date.
    EXPECT_EQ(SQLSide(fn_OVERDUE, QStringLiteral("No")), Minus(All(), overdue));

    // A discussion needs its note; NULL and missing notes are "No" on both sides.
    const std::set<int> discuss{2, 8};
    if (records)
        EXPECT_EQ(RecordSide(fn_Discuss), discuss);
    // Requests 2 and 8 have their note -1. The others hold NULL, 0 or the number of a note that
    // does not exist.
    EXPECT_EQ(SQLSide(fn_Discuss, QStringLiteral("Yes")), discuss);
    EXPECT_EQ(SQLSide(fn_Discuss, QStringLiteral("No")), Minus(All(), discuss));

    // A recipient line must equal the login: BOB is not on "JIMBOB"; letter case is ignored;
    // the last line may lack its line break; quotes and wildcards in a login only compare.
    struct Case
    {
        QString login;
        std::set<int> flagged;
    };
    // Read as a pattern, B_B would also match BOB in requests 2 and 3, and so would B%. JIM is the
    // start of JIMBOB and must find nothing.
    for (const Case& c : {Case{QStringLiteral("BOB"), {2, 3}}, Case{QStringLiteral("B_B"), {6}},
                          Case{QStringLiteral("O'B"), {6}}, Case{QStringLiteral("B%"), {8}},
                          Case{QStringLiteral("JIM"), {}}}) {
        // Changed while the services object lives, so both sides have to read the login at the
        // time of the call.
        loginInformation.LoginID = c.login;
        if (records)
            EXPECT_EQ(RecordSide(fn_Flag), c.flagged) << c.login.toStdString();
        EXPECT_EQ(SQLSide(fn_Flag, QStringLiteral("Yes")), c.flagged) << c.login.toStdString();
        EXPECT_EQ(SQLSide(fn_Flag, QStringLiteral("No")), Minus(All(), c.flagged)) << c.login.toStdString();
    }
}

TEST_P(MyAppUtilsTest, ListFilteredOnACalculatedField)
{
    BuildFixture();
    TFilterTable table(&window);
    table.SetDatabaseName(dbName);
    table.SetTableName(tnLog);
    table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    // The filter is added before Open, which is when the list turns its filters into a condition.
    table.Filters->AddValue(fn_OVERDUE, QStringLiteral("Yes"));
    table.Open();
    std::set<int> ids;
    for (table.First(); !table.Eof(); table.Next())
        ids.insert(table.FieldByName(fn_ID)->AsInteger());
    EXPECT_EQ(ids, (std::set<int>{1, 4, 7, 8}));

    // The server selects the requests with a time row of the person; the rows' own test
    // then has the last word: ANNA's row of request 4 is not in the range.
    AddTime(3, 1, QStringLiteral("ANNA"), Date() - 1 + 0.5, 1);
    // Request 4 has a row by ANNA that is too old and one by BOB in the range. No single row meets
    // both filters, so it must not be listed, while request 3 has one row that meets both.
    AddTime(4, 1, QStringLiteral("ANNA"), Date() - 9 + 0.5, 1);
    AddTime(4, 2, QStringLiteral("BOB"), Date() - 1 + 0.5, 1);
    TFilterTable worked(&window);
    worked.SetDatabaseName(dbName);
    worked.SetTableName(tnLog);
    worked.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    // The person has to match as a whole name, not as a part of one.
    worked.Filters->AddValue(fnWork_Person_, QStringLiteral("ANNA"))->MatchWhole = true;
    // The range covers the day before yesterday up to today. ANNA's row of yesterday lies inside,
    // the one nine days back does not.
    worked.Filters->AddRange(fnWork_Date, DateToStr(Date() - 2), DateToStr(Date()));
    worked.Open();
    ids.clear();
    for (worked.First(); !worked.Eof(); worked.Next())
        ids.insert(worked.FieldByName(fn_ID)->AsInteger());
    // Each filter alone would also accept request 4; only testing them on the same time row leaves
    // 3.
    EXPECT_EQ(ids, (std::set<int>{3}));
}

// The Yes/No column shows "Yes"/"No" through its own text handler; the list still filters
// and sorts it by the stored value on the fast scan, and must list exactly what the scan
// through the fields lists: a null flag reads "No" and never matches the empty value.
TEST_P(MyAppUtilsTest, YesNoColumnListsTheSameWithAndWithoutTheFastScan)
{
    BuildFixture();
    // Two requests with a NULL flag and a second closed one join the fixture, so each kind of flag
    // value occurs more than once and the sort has ties.
    AddRequest(10, {{QStringLiteral("closed"), QVariant()}});
    AddRequest(11, {{QStringLiteral("closed"), 1}});
    AddRequest(12, {{QStringLiteral("closed"), QVariant()}});
    struct Case
    {
        // Shown when a case fails, to tell the eight cases apart.
        const char* name;
        QStringList values;
        // With range set, the two values are its bounds; otherwise they are a list of values of
        // which one must match.
        bool range, matchNot;
        QStringList sorts;
        // True for the case that must list nothing; in the other cases an empty list counts as a
        // failure.
        bool none = false;
    };
    const QStringList byClosed{fnClosed_};
    // Sorts by the flag and then by ID, so that requests with the same flag have a fixed order.
    const QStringList byClosedDesc{fnClosed_, fn_ID};
    const Case cases[] = {
        {"No", {QStringLiteral("No")}, false, false, {}},
        {"Yes", {QStringLiteral("Yes")}, false, false, byClosed},
        {"empty", {QString()}, false, false, {}, true},
        {"not empty", {QString()}, false, true, byClosed},
        {"empty or Yes", {QString(), QStringLiteral("Yes")}, false, false, {}},
        {"not No", {QStringLiteral("No")}, false, true, byClosedDesc},
        {"range 0 to 0", {QStringLiteral("0"), QStringLiteral("0")}, true, false, byClosed},
        {"sorted only", {}, false, false, byClosed},
    };
    // Opens the list once with the given filter and sorting and returns the IDs in list order. The
    // fast switch leaves or removes the mark that allows the scan on stored values; everything
    // else is the same.
    auto list = [this](const Case& c, bool fast) {
        TFilterTable table(&window);
        table.SetDatabaseName(dbName);
        table.SetTableName(tnLog);
        table.BeforeOpen = [this, fast](TDataSet* d) {
            utils->PrepareDataSet(d);
            // Without the mark the handler counts as one that may show anything, and the
            // list tests every record through its fields.
            if (TField* f = d->FindField(fnClosed_))
                f->GetTextShowsValue = fast && f->GetTextShowsValue;
        };
        // An empty value list means no filter at all, which is not the same as a filter on the
        // empty value.
        if (!c.values.isEmpty()) {
            TFilterItem* item = c.range ? table.Filters->AddRange(fnClosed_, c.values.at(0), c.values.at(1))
                                        : table.Filters->AddValue(fnClosed_, c.values.at(0));
            // AddValue takes one value; the whole list replaces it here, which matters for the
            // case with two values.
            if (!c.range)
                item->Values = c.values;
            item->MatchNot = c.matchNot;
        }
        table.Sorts = c.sorts;
        table.Open();
        // Without a text handler on the column both runs would take the same way, and the
        // comparison would prove nothing.
        EXPECT_TRUE(table.FieldByName(fnClosed_)->OnGetText);
        // A list and not a set, because the two scans must also agree on the order.
        QList<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids << table.FieldByName(fn_ID)->AsInteger();
        return ids;
    };
    for (const Case& c : cases) {
        const QList<int> fast = list(c, true);
        EXPECT_EQ(fast, list(c, false)) << c.name;
        // Guards against both scans being wrong in the same way: two empty lists would compare
        // equal. The empty value must find nothing even though requests 10 and 12 store NULL.
        EXPECT_EQ(fast.isEmpty(), c.none) << c.name;
    }
}

TEST_P(MyAppUtilsTest, CalculatedColumnsOfOneRequest)
{
    // The time of day is kept on purpose, to show where the columns cut to whole days.
    const TDateTime now = Now();
    // Five days ahead, later than the next action, so the due date shows which of the two was
    // used.
    AddTarget(QStringLiteral("T5"), Date() + 5, 0);
    AddRequest(1, {{fn_OPEN_DATE, At(now - 10.5)}, {fn_Nxt_Action, At(now + 2)}, {fn_Target, QStringLiteral("T5")},
                   {fn_Est_Effort, 4.0}, {fn_Act_Effort, 1.0}, {fn_Flag_Cmt, -1}});
    AddNote(1, -1, QStringLiteral("USER1\r\nUSER2\r\n"), QStringLiteral("CARL"));
    AddRequest(2, {{fn_OPEN_DATE, At(now - 9)}, {fn_Act_Effort, 2.0}});
    AddRequest(3, {{fn_OPEN_DATE, At(now - 9)}, {fn_Act_Effort, 3.0}});
    // A chain 1, 2, 3 from the root down, each link stored in both directions.
    Relate(1, RelationChild, 2);
    Relate(2, RelationParent, 1);
    Relate(2, RelationChild, 3);
    Relate(3, RelationParent, 2);
    // Lower case, while the recipients are in capitals; the login is also the second name, so the
    // first line alone would not find it.
    loginInformation.LoginID = QStringLiteral("user2");

    TFilterTable table(&window);
    table.SetDatabaseName(dbName);
    table.SetTableName(tnLog);
    table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    table.Open();
    // The calculated columns are switched on together, so that the calculation runs for each of
    // them on every row.
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Fields(i)->Calculated())
            table.Fields(i)->SetVisible(true);
    table.First();
    auto f = [&](const QString& n) { return table.FieldByName(n); };
    // Opened ten and a half days ago; the half day is dropped.
    EXPECT_EQ(f(fn_Days_Open)->AsInteger(), 10);
    // Taken from the next action two days ahead and cut to midnight.
    EXPECT_EQ(f(fn_Due_Date)->AsDateTime(), std::floor(now + 2));
    // Counted from now and not from midnight: at noon the due date is 1.5 days away, which gives 1
    // day left and -1 days overdue.
    EXPECT_EQ(f(fn_Days_LEFT)->AsInteger(), 1);
    EXPECT_EQ(f(fn_Days_Overdue)->AsInteger(), -1);
    EXPECT_EQ(f(fn_OVERDUE)->AsInteger(), 0);
    EXPECT_EQ(f(fn_OVERDUE)->DisplayText(), QStringLiteral("No"));
    EXPECT_EQ(f(fn_Flag)->AsInteger(), 1);
    // The author of the flag note, not the person who owns the request.
    EXPECT_EQ(f(fn_Flagged_By)->AsString(), QStringLiteral("CARL"));
    // The recipient lines joined by semicolons, without an empty part for the line break at the
    // end.
    EXPECT_EQ(f(fn_Flag_Names)->AsString(), QStringLiteral("USER1;USER2"));
    // Estimated 4.0 less the 1.0 spent on this request itself; the effort of its children does not
    // enter.
    EXPECT_EQ(f(fn_Rem_Effort)->AsFloat(), 3.0);
    EXPECT_EQ(f(fn_ROOT)->AsInteger(), 1);
    // Its own 1.0 plus 2.0 and 3.0 from the requests below it.
    EXPECT_EQ(f(fn_Tot_Act_Effort)->AsFloat(), 6.0);
    // Counts every level: the child 2 and the grandchild 3.
    EXPECT_EQ(f(fn_Children)->AsInteger(), 2);
    EXPECT_EQ(f(fn_Current_User)->AsString(), QStringLiteral("user2"));
    table.Next();
    // Request 2 has a parent and is no root. It has no flag note, no next action and no target, so
    // the flag reads 0 and the due date is null.
    EXPECT_EQ(f(fn_ROOT)->AsInteger(), 0);
    EXPECT_EQ(f(fn_Flag)->AsInteger(), 0);
    EXPECT_TRUE(f(fn_Due_Date)->IsNull());

    // A child link to a request that is gone adds nothing; the subtree below it still counts.
    Relate(2, RelationChild, 9);
    // Request 9 does not exist, yet 4 hangs below it. The count goes to 3 for requests 2, 3 and 4,
    // and the effort to 6.0 + 0.5.
    Relate(9, RelationChild, 4);
    AddRequest(4, {{fn_OPEN_DATE, At(now - 9)}, {fn_Act_Effort, 0.5}});
    // Going back to the first row calculates it anew, so the relations added after Open are seen.
    table.First();
    EXPECT_EQ(f(fn_Children)->AsInteger(), 3);
    EXPECT_EQ(f(fn_Tot_Act_Effort)->AsFloat(), 6.5);

    // A loop in the child links stops the calculation with its error.
    Relate(3, RelationChild, 2);
    // Request 3 now has its own parent 2 as a child. Following the links would not end, so the
    // calculation has to notice it and throw.
    EXPECT_THROW(table.Refresh(), Exception);
}

TEST_P(MyAppUtilsTest, CloseAndReopenRulesFollowTheTree)
{
    // The Action column tells what a status means: 1 closes a request and 0 leaves it open.
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('Closed', 1)").arg(tnStatus, fn_STATUS, fn_Action));
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('Open', 0)").arg(tnStatus, fn_STATUS, fn_Action));
    // The status is the only value given, and the closed flag stays 0 even for "Closed". The rules
    // must therefore go by the status and its Action, not by the flag.
    auto request = [&](int id, const QString& status) { AddRequest(id, {{fn_STATUS, status}}); };
    request(1, QStringLiteral("Closed"));
    request(2, QStringLiteral("Open"));
    request(3, QStringLiteral("Closed"));
    // A status without a row in the lookup table.
    request(4, QStringLiteral("Unknown"));
    Relate(1, RelationChild, 2);
    Relate(2, RelationParent, 1);
    Relate(2, RelationChild, 3);
    Relate(3, RelationParent, 2);
    // A peer is neither parent nor child. Request 4 counts as open, yet it must not stop request 2
    // from closing.
    Relate(2, RelationPeer, 4);
    Relate(4, RelationPeer, 2);
    QString message;
    // Request 3 has no children, so nothing stands against closing it.
    utils->ValidateCloseState(3, true, message);
    EXPECT_EQ(message, QString());
    // The one child, request 3, is closed, so request 2 may close.
    utils->ValidateCloseState(2, true, message);
    EXPECT_EQ(message, QString());
    // The root is closed, the direct parent open: the chain is checked from the root down.
    utils->ValidateCloseState(3, false, message);
    EXPECT_EQ(message, QStringLiteral("A Parent of this record is closed: Work Request 1.\r\rYou must open all Parents "
                                      "of this item before you can\r open the Work Request."));
    // Opened directly in the table, which no rule prevents, so that there are now open requests on
    // both levels below the root.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = 'Open' WHERE %3 = 3").arg(tnLog, fn_STATUS, fn_ID));
    utils->ValidateCloseState(1, true, message);
    // Both 2 and 3 are open; the message names the first one met on the way down.
    EXPECT_EQ(message, QStringLiteral("A Child of this item is open: Work Request 2.\r\rYou cannot close this item "
                                      "until all child items are closed."));
    // A status the lookup does not know counts as open.
    Relate(3, RelationChild, 4);
    // With 2 and 3 closed, request 4 three levels down is the only one left that can stop the
    // root.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = 'Closed' WHERE %3 IN (2, 3)").arg(tnLog, fn_STATUS, fn_ID));
    utils->ValidateCloseState(1, true, message);
    // The first 45 characters are exactly the sentence that names the request.
    EXPECT_EQ(message.left(45), QStringLiteral("A Child of this item is open: Work Request 4."));
    // A child that is gone from the requests.
    Relate(3, RelationChild, 99);
    // Closed through its status, so that the check gets past 4 and reaches the link to 99.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = 'Closed' WHERE %3 = 4").arg(tnLog, fn_STATUS, fn_ID));
    utils->ValidateCloseState(1, true, message);
    // A broken link blocks the closing and does not count as closed; the message tells the user
    // which relation to remove.
    EXPECT_EQ(message, QStringLiteral("Cannot find related record: 99.\r\rDelete the relationship before trying to close this item."));
}

TEST_P(MyAppUtilsTest, CascadeDeleteIsAllOrNothing)
{
    AddRequest(1, {{fn_Title, QStringLiteral("one")}});
    AddRequest(2, {{fn_Title, QStringLiteral("two")}});
    for (int n = 1; n <= 3; ++n)
        AddNote(1, n, QString());
    // Both directions exist, so deleting request 1 also has to remove the row that belongs to
    // request 2.
    Relate(1, RelationPeer, 2);
    Relate(2, RelationPeer, 1);
    // One older entry with number 7; the deletion below must continue from it.
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (1, 7, 'x')").arg(tnLogChg, fn_ID, fn_Change_ID, fn_Change_Info));

    QString text;
    utils->GetDeletePrompt(1, QStringLiteral("Request 1"), text);
    // Kinds with a count of zero are left out, and the change history is not mentioned although
    // request 1 has an entry there. The pair of relation rows counts as one, from this request's
    // side.
    EXPECT_EQ(text, QStringLiteral("Are you sure you want to delete:\r\rRequest 1      \r\rThis operation can NOT be "
                                   "undone!\r\rYou will be deleting:\r      3  Note(s)\r      1  Related(s)\r\r"));
    utils->GetDeletePrompt(2, QStringLiteral("Request 2"), text);
    // The same string is passed again; it must be replaced and not extended, so the heading occurs
    // once.
    EXPECT_EQ(text.count(QStringLiteral("You will be deleting")), 1);

    // The relation table has its own name for the ID column, so the column is chosen by table.
    auto count = [&](const QString& table, int id) {
        TQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(QStringLiteral("Select count(*) from %1 where %2 = %3").arg(table, table == tnLogRel ? fnID_ : fn_ID).arg(id));
        q.Open();
        return q.Fields(0)->AsInteger();
    };

    // A failure half-way (the time records cannot be deleted) leaves everything in place.
    db->Execute(QStringLiteral("DROP TABLE ") + tnLogTime);
    // The exception alone is not enough: the transaction must be closed too, and every row counted
    // below must be back.
    EXPECT_THROW(utils->DeleteWorkRequest(1), Exception);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(count(tnLog, 1), 1);
    EXPECT_EQ(count(tnLogCmt, 1), 3);
    // The opposite row, stored under request 2, has to survive as well.
    EXPECT_EQ(count(tnLogRel, 2), 1);
    EXPECT_EQ(count(tnLogChg, 1), 1);

    // Brings the dropped table back, so that the same deletion can run to its end.
    TTable time;
    DefineSchemaTable(&time, tnLogTime);
    time.SetDatabaseName(dbName);
    time.SetTableName(tnLogTime);
    time.CreateTable();
    // Two requests in one call. They are peers of each other, so the relation rows of the second
    // may already be gone when its turn comes.
    utils->DeleteWorkRequest(QVariantList{1, 2});
    EXPECT_EQ(count(tnLog, 1) + count(tnLog, 2), 0);
    EXPECT_EQ(count(tnLogCmt, 1), 0);
    EXPECT_EQ(count(tnLogRel, 1) + count(tnLogRel, 2), 0);
    TQuery q;
    q.SetDatabaseName(dbName);
    q.SetSQLText(QStringLiteral("Select %1, %2, %3 from %4 order by %2").arg(fn_ID, fn_Change_ID, fn_Change_Info, tnLogChg));
    q.Open();
    // One row for each deleted request; the older entry with number 7 was removed with request 1.
    ASSERT_EQ(q.RecordCount(), 2);
    // Sorted by change number, so the first row is the one written for request 1.
    EXPECT_EQ(q.Fields(0)->AsInteger(), 1);
    // The deleted request's change IDs are not given out again.
    EXPECT_EQ(q.Fields(1)->AsInteger(), 8);
    // What stays in the history is a short note of the deletion, not the old text.
    EXPECT_EQ(q.Fields(2)->AsString(), QStringLiteral("Deleted"));

    // The row of the delete stores its time as every other row does (date and time apart by a
    // blank); a row that holds a "T" between them, as earlier deletes wrote, still reads.
    TQuery stamp;
    // Joining an empty text makes the server return the stored time as text; read as a date, the
    // separator would not be visible.
    stamp.SetDatabaseName(dbName);
    stamp.SetSQLText(QStringLiteral("Select %1 || '' from %2 where %3 = 8").arg(fn_UPDATED, tnLogChg, fn_Change_ID));
    stamp.Open();
    const QString stored = stamp.Fields(0)->AsString();
    // Anchored at the start only, so fractions of a second may follow.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")).match(stored).hasMatch())
        << stored.toStdString();
    stamp.Close();
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (3, 20, '2026-12-16T13:41:50.126', 'Deleted')")
                    .arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED, fn_Change_Info));
    TQuery both;
    both.SetDatabaseName(dbName);
    both.SetSQLText(QStringLiteral("Select %1 from %2 where %3 in (8, 20) order by %3").arg(fn_UPDATED, tnLogChg, fn_Change_ID));
    both.Open();
    ASSERT_EQ(both.RecordCount(), 2);
    // Within an hour of now, one twenty-fourth of a day; this catches a time read in the wrong
    // zone but not the time the test itself takes.
    EXPECT_LT(std::abs(both.Fields(0)->AsDateTime() - Now()), 1.0 / 24);
    both.Next();
    // Compared as a QDateTime with its milliseconds, because the day count is a floating-point
    // number and might differ in its last digits.
    EXPECT_EQ(QDateTimeFromDateTime(both.Fields(0)->AsDateTime()), QDateTime(QDate(2026, 12, 16), QTime(13, 41, 50, 126)));
}


namespace {

// Stands in for the program's form layouts: the fields and pages placed.
class Layouts : public TFormLayoutInfo
{
public:
    // The two lists a test fills: the fields placed on a layout, and the pages that exist. The
    // other questions are answered with false, so they cannot influence the result.
    QStringList Fields, Tabs;
    bool IsMemoSubField(const QString&, QString&) override { return false; }
    bool IsFieldOnAnyTab(const QString&) override { return false; }
    bool IsFieldInLayouts(const QString& Name) override { return Fields.contains(Name, Qt::CaseInsensitive); }
    bool IsInTabFields(const QString& Name) override { return Tabs.contains(Name, Qt::CaseInsensitive); }
    bool IsStandardField(const QString&) override { return false; }
};

// Makes the given layouts the program-wide ones and puts the former pointer back at the end. It
// does not own them, so the layouts must be declared before the scope.
struct LayoutScope
{
    explicit LayoutScope(TFormLayoutInfo* Info) : saved(FormLayoutInfo()) { SetFormLayoutInfo(Info); }
    ~LayoutScope() { SetFormLayoutInfo(saved); }
    TFormLayoutInfo* saved;
};

} // namespace

// Time rows of the shared fixture: who worked on which request, when.
TEST_P(MyAppUtilsTest, WorkPersonAndDateSelectTheSameRequestsByRecordAndBySQL)
{
    BuildFixture();
    const TDateTime today = Date();
    // Requests 1 to 4 get time rows and 5 to 9 none. Request 1 has two people, and request 4 has
    // the same person in two spellings, one row old and one recent.
    AddTime(1, 1, QStringLiteral("BOB"), today - 5 + 0.375, 2);
    AddTime(1, 2, QStringLiteral("ANNA"), today - 1 + 0.375, 1.5);
    AddTime(2, 1, QStringLiteral("JIMBOB"), today - 1 + 0.5, 1);
    AddTime(3, 1, QStringLiteral("ANNA"), today - 3 + 0.5, 0.5);
    AddTime(4, 1, QStringLiteral("CARL"), today - 10 + 0.5, 3);
    AddTime(4, 2, QStringLiteral("carl"), today - 2 + 0.5, 1);

    // One filter on a work column with the requests it must select; the same case is run by record
    // and by SQL.
    struct Case
    {
        const char* name;
        QString field;
        QStringList values;
        bool range, matchNot;
        std::set<int> expected;
    };
    const QString yesterday = DateToStr(today - 1);
    // "Other than ANNA" asks for a time row by someone else: request 1 passes through BOB, while 3
    // has ANNA alone and 5 to 9 have no row, so they fail. An empty value asks for requests
    // without rows, and so does a time of 0. In the three-day range request 4 counts through its
    // row of two days ago.
    const Case cases[] = {
        {"person BOB", fnWork_Person_, {QStringLiteral("bob")}, false, false, {1}},
        {"a person other than ANNA", fnWork_Person_, {QStringLiteral("ANNA")}, false, true, {1, 2, 4}},
        {"no time rows", fnWork_Person_, {QString()}, false, false, {5, 6, 7, 8, 9}},
        {"some time rows", fnWork_Date, {QString()}, false, true, {1, 2, 3, 4}},
        {"worked yesterday", fnWork_Date, {yesterday}, false, false, {1, 2}},
        {"worked in the last three days", fnWork_Date, {DateToStr(today - 3), yesterday}, true, false, {1, 2, 3, 4}},
        {"no time worked", fnWork_Time_, {QStringLiteral("0")}, false, false, {5, 6, 7, 8, 9}},
        {"some time worked", fnWork_Time_, {QStringLiteral("0:00")}, false, true, {1, 2, 3, 4}},
        {"no time worked at all", fnWork_Time_Total_, {QStringLiteral("0")}, false, false, {5, 6, 7, 8, 9}},
    };
    // Fills the item of the list and the free one in the same way, so that both sides test the
    // same filter.
    auto fill = [](TFilterItem* item, const Case& c) {
        // A person is compared whole (a part of a name needs a server text function).
        item->MatchWhole = c.field == fnWork_Person_;
        item->Kind = c.range ? fkRange : fkSingleValue;
        item->Values = c.values;
        item->MatchNot = c.matchNot;
    };
    // Record side: the SQL form of the items is left out, the rows' own test decides.
    NoCalcFieldSQL noSQL(&window);
    // Each case gets a new table, so no filter is carried over from the case before.
    for (const Case& c : cases) {
        TFilterTable table(&window);
        table.SetDatabaseName(dbName);
        table.SetTableName(tnLog);
        table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
        // The item is added empty, because it has to be in the list first; fill then sets its kind
        // and values.
        fill(table.Filters->AddValue(c.field, QString()), c);
        table.Open();
        std::set<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids.insert(table.FieldByName(fn_ID)->AsInteger());
        EXPECT_EQ(ids, c.expected) << "record " << c.name;

        // Built apart from the list and given straight to the services object. The wrapper above
        // replaced the window's dataset services, so this call still returns SQL.
        TFilterItem item;
        item.FieldName = c.field;
        fill(&item, c);
        QString sql;
        utils->GetCalcSQLText(&item, nullptr, sql);
        // ASSERT, because the query below would be invalid with an empty condition.
        ASSERT_FALSE(sql.isEmpty()) << c.name;
        TQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(QStringLiteral("Select ") + fn_ID + QStringLiteral(" from ") + tnLog + QStringLiteral(" where ") + sql);
        q.Open();
        std::set<int> selected;
        for (q.First(); !q.Eof(); q.Next())
            selected.insert(q.Fields(0)->AsInteger());
        EXPECT_EQ(selected, c.expected) << "SQL " << c.name;
    }
}

TEST_P(MyAppUtilsTest, WorkTimeOfAListFilteredOnAPerson)
{
    const TDateTime today = Date();
    AddRequest(1, {});
    AddRequest(2, {});
    AddRequest(3, {});
    // BOB has 2:00 and 0:15 on request 1 and ANNA 1:30. Request 2 has other people, and request 3
    // has no time at all.
    AddTime(1, 1, QStringLiteral("BOB"), today - 2 + 0.375, 2);
    AddTime(1, 2, QStringLiteral("ANNA"), today - 1 + 0.375, 1.5);
    AddTime(1, 3, QStringLiteral("BOB"), today - 1 + 0.5, 0.25);
    AddTime(2, 1, QStringLiteral("ANNA"), today - 3 + 0.5, 1);
    AddTime(2, 2, QStringLiteral("CARL"), today - 2 + 0.5, 1);

    // The person filter is then decided on the rows, and the work columns have to follow the same
    // choice of time records.
    NoCalcFieldSQL noSQL(&window);
    // Prepares the table but does not open it, so that the caller can still add a filter.
    auto open = [this](TFilterTable& table) {
        table.SetDatabaseName(dbName);
        table.SetTableName(tnLog);
        table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    };
    {
        TFilterTable table(&window);
        open(table);
        table.Filters->AddValue(fnWork_Person_, QStringLiteral("BOB"))->MatchWhole = true;
        table.Open();
        // Made visible after Open and before First, so the first row is calculated with them.
        for (const QString& n : {fnWork_Time_, fnWork_Time_Total_, fnWork_Person_, fnWork_Date})
            table.FieldByName(n)->SetVisible(true);
        table.First();
        ASSERT_FALSE(table.Eof());
        EXPECT_EQ(table.FieldByName(fn_ID)->AsInteger(), 1);
        // The two columns differ by the filter: BOB's 2:00 and 0:15 make 2:15, while the total
        // adds ANNA's 1:30 and gives 3:45.
        EXPECT_EQ(table.FieldByName(fnWork_Time_)->DisplayText(), QStringLiteral("2:15"));
        EXPECT_EQ(table.FieldByName(fnWork_Time_Total_)->DisplayText(), QStringLiteral("3:45"));
        EXPECT_EQ(table.FieldByName(fnWork_Person_)->AsString(), QStringLiteral("BOB"));
        // The later of BOB's two starts, yesterday at noon. ANNA's row of the same day does not
        // enter.
        EXPECT_NEAR(table.FieldByName(fnWork_Date)->AsFloat(), today - 1 + 0.5, 1e-6);

        // The crosstab cells of that row: one per passing record, the last unassigned.
        QList<QVariantList> cells;
        // Works on the row calculated last, so it has to be called while the table stands on
        // request 1. The three lists are the column values, the row values and the times.
        ASSERT_TRUE(utils->GetTimeRecordCells(fnWork_Person_, fn_ID, cells, fnWork_Time_));
        ASSERT_EQ(cells.size(), 3);
        // Two records of BOB, then an empty cell for the part that belongs to no one.
        EXPECT_EQ(cells[0], (QVariantList{QStringLiteral("BOB"), QStringLiteral("BOB"), QVariant()}));
        EXPECT_EQ(cells[1].value(0).toInt(), 1);
        // The order of the two records is left open, so their sum is tested: 2.25 hours as a part
        // of a day.
        EXPECT_NEAR(cells[2].value(0).toDouble() + cells[2].value(1).toDouble(), 2.25 / 24, 1e-6);
        EXPECT_FALSE(cells[2].value(2).isValid());
        // Neither field comes from the time records, so the answer is false; the list from the
        // call before must be emptied as well.
        EXPECT_FALSE(utils->GetTimeRecordCells(fn_ID, fn_Title, cells, QString()));
        EXPECT_TRUE(cells.isEmpty());
        table.Next();
        // Requests 2 and 3 have no time by BOB and are not listed.
        EXPECT_TRUE(table.Eof());
    }
    {
        // Without a filter every record counts; several people show as "*".
        TFilterTable table(&window);
        open(table);
        table.Open();
        for (const QString& n : {fnWork_Time_, fnWork_Person_, fnWork_Date})
            table.FieldByName(n)->SetVisible(true);
        // Keyed by ID, so the order in which the requests arrive does not matter.
        std::map<int, QString> person, worked;
        for (table.First(); !table.Eof(); table.Next()) {
            const int id = table.FieldByName(fn_ID)->AsInteger();
            person[id] = table.FieldByName(fnWork_Person_)->AsString();
            worked[id] = table.FieldByName(fnWork_Time_)->DisplayText();
            // Without time rows there is no date to show, so the field must be null and not day
            // zero.
            if (id == 3)
                EXPECT_TRUE(table.FieldByName(fnWork_Date)->IsNull());
        }
        // Two different people give "*" and no row gives an empty text; a single name would stand
        // for itself, as in the filtered list.
        EXPECT_EQ(person, (std::map<int, QString>{{1, "*"}, {2, "*"}, {3, ""}}));
        // Request 1 now shows 3:45, the sum of all its records, where the filtered list had 2:15.
        EXPECT_EQ(worked, (std::map<int, QString>{{1, "3:45"}, {2, "2:00"}, {3, "0:00"}}));
    }
}

// Changes through the time table are written into the request's change history, also a
// delete, whose request comes from the row as it was before.
TEST_P(MyAppUtilsTest, TimeTableChangesGoIntoTheChangeHistory)
{
    AddRequest(5, {});
    // The request's time table is the recorder's own object, so changes made through either are
    // the same changes.
    EXPECT_EQ(utils->FindTableByName(tnLogTime), utils->TimeRecorder()->TimeTable());
    // The name has to match exactly; a file extension is not stripped.
    EXPECT_EQ(utils->FindTableByName(tnLogTime + QStringLiteral(".db")), nullptr);
    TZorvTimeRecorder* recorder = utils->TimeRecorder();
    TZorvTimeRecord record(nullptr, recorder);
    record.ID = 5;
    record.Person = QStringLiteral("BOB");
    record.Start = Date() - 1 + 0.375;
    // One hour. Set after Start, since the end depends on both.
    record.SetDuration(1.0 / 24);
    // Returns the number given to the new row, which the deletion below needs to find it.
    const int timeID = recorder->AddRecord(&record);
    // The add has left one entry in the history of request 5.
    EXPECT_EQ(CountRows(tnLogChg, fn_ID + QStringLiteral(" = 5")), 1);
    recorder->DeleteTimeRecord(5, timeID);
    EXPECT_EQ(CountRows(tnLogTime, fnID_ + QStringLiteral(" = 5")), 0);
    // The delete adds a second entry and does not remove the first.
    EXPECT_EQ(CountRows(tnLogChg, fn_ID + QStringLiteral(" = 5")), 2);
    // No entry may lack its request or carry a wrong one, which would happen if the delete read
    // the ID after the row was gone.
    EXPECT_EQ(CountRows(tnLogChg, QStringLiteral("%1 <> 5 or %1 is null").arg(fn_ID)), 0);
}

TEST_P(MyAppUtilsTest, RulesAndPeopleListsShowTheirOwnColumns)
{
    // Stored codes 1, 2 and 1 for access, required and flags; further down they must appear as the
    // words Admin, Conditionally and Hidden.
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES ('Log', '_OWNER', 'Owner', 1, 2, 1)")
                    .arg(tnRules, rkTableName, rkFieldName, rkLabel, rkProtected, rkRequired, rkFlags));
    // No label is stored here, so the caption has to be made. The zeros are the lowest codes,
    // shown as User and Mixed Case.
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES ('Log', '_Nxt_Action', 0, 0)")
                    .arg(tnRules, rkTableName, rkFieldName, rkProtected, rkCharCase));
    {
        TFilterTable rules(&window);
        rules.SetDatabaseName(dbName);
        rules.SetTableName(tnRules);
        rules.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
        // Puts "_Nxt_Action" before "_OWNER", so the test knows which rule is on which row.
        rules.Sorts = QStringList{rkFieldName};
        rules.Open();
        TField* current = rules.FieldByName(rkCurrentLabel);
        // The calculated label stands third in the list under the heading "Label".
        EXPECT_EQ(current->Index(), 2);
        EXPECT_EQ(current->DisplayLabel(), QStringLiteral("Label"));
        EXPECT_EQ(rules.FieldByName(rkProtected)->DisplayLabel(), QStringLiteral("Access Level"));
        EXPECT_EQ(rules.FieldByName(rkFieldName)->DisplayLabel(), QStringLiteral("Database Column"));
        EXPECT_FALSE(rules.FieldByName(rkCalendar)->Visible());
        rules.First();
        EXPECT_EQ(rules.FieldByName(rkFieldName)->AsString(), QStringLiteral("_Nxt_Action"));
        // No stored label: the caption made from the field name.
        EXPECT_EQ(current->AsString(), FieldNameToCaption(QStringLiteral("_Nxt_Action")));
        EXPECT_EQ(rules.FieldByName(rkProtected)->DisplayText(), QStringLiteral("User"));
        EXPECT_EQ(rules.FieldByName(rkCharCase)->DisplayText(), QStringLiteral("Mixed Case"));
        // The second rule has a stored label, which is shown as it is.
        rules.Next();
        EXPECT_EQ(current->AsString(), QStringLiteral("Owner"));
        EXPECT_EQ(rules.FieldByName(rkProtected)->DisplayText(), QStringLiteral("Admin"));
        EXPECT_EQ(rules.FieldByName(rkRequired)->DisplayText(), QStringLiteral("Conditionally"));
        EXPECT_EQ(rules.FieldByName(rkFlags)->DisplayText(), QStringLiteral("Hidden"));
    }

    // Adds a person by SQL; the profile is the same for each one, so it can be tested inside the
    // loop.
    auto person = [&](const QString& login, const QString& perm, int inactive) {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                        .arg(tnPeople, fnPerson_, fn_Perm, fn_Inactive, fn_Profile),
                    {login, perm, inactive, QStringLiteral("Team.zvp")});
    };
    // A guest by permission but named admin. The expected type 0 shows that the login name
    // outweighs the permission.
    person(QStringLiteral("admin"), QStringLiteral("Guest"), 0);
    person(QStringLiteral("ANNA"), QStringLiteral("User"), 0);
    person(QStringLiteral("GUS"), QStringLiteral("Guest"), 0);
    person(QStringLiteral("OLD"), QStringLiteral("Admin"), 1);
    person(QStringLiteral("OLDADMIN"), QStringLiteral("Guest"), 1);
    TFilterTable people(&window);
    people.SetDatabaseName(dbName);
    people.SetTableName(tnPeople);
    people.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    people.Sorts = QStringList{fnPerson_};
    people.Open();
    EXPECT_TRUE(people.FieldByName(fn_Tab_Settings)->Visible());
    // The settings column is placed directly ahead of the inactive flag.
    EXPECT_EQ(people.FieldByName(fn_Tab_Settings)->Index() + 1, people.FieldByName(fn_Inactive)->Index());
    // FindField and not FieldByName, because a column that this table does not have is no error
    // here; one that exists must be hidden.
    for (const QString& n : {fn_User_Type, fn_Profile, fn_Profile_Info, fn_Profile_Type, fn_Settings, fn_Password})
        if (TField* f = people.FindField(n))
            EXPECT_FALSE(f->Visible()) << n.toStdString();
    // Switched on only after the check that it starts out hidden, so that its values can be read.
    people.FieldByName(fn_User_Type)->SetVisible(true);
    std::map<QString, int> types;
    for (people.First(); !people.Eof(); people.Next()) {
        types[people.FieldByName(fnPerson_)->AsString()] = people.FieldByName(fn_User_Type)->AsInteger();
        // The settings column repeats the profile's file name from the row.
        EXPECT_EQ(people.FieldByName(fn_Tab_Settings)->AsString(), QStringLiteral("Team.zvp"));
    }
    // An inactive person gets type 1 whatever the permission says: OLD is an Admin and OLDADMIN a
    // Guest. For active people User gives 4 and Guest 3.
    EXPECT_EQ(types, (std::map<QString, int>{{"admin", 0}, {"ANNA", 4}, {"GUS", 3}, {"OLD", 1}, {"OLDADMIN", 1}}));
}

TEST_P(MyAppUtilsTest, FieldChoicesAndLookupCaches)
{
    // Added out of order and with one inactive person, so the choices below prove both the sorting
    // and the filtering.
    for (const char* name : {"ZED", "ANNA", "OLD"})
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnPeople, fnPerson_, fn_Inactive),
                    {QString::fromLatin1(name), QString::fromLatin1(name) == QStringLiteral("OLD") ? 1 : 0});
    AddRequest(1, {});
    // Limits the fields that hold people to the owner for this test; the scope restores the list.
    vesktest::ValueScope people(PeopleFieldList, QStringList{fn_OWNER});
    TFilterTable table(&window);
    table.SetDatabaseName(dbName);
    table.SetTableName(tnLog);
    table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    table.Open();

    // The owner is looked up in the people table, because it is in the list set above.
    TZorvTableCache* owners = utils->GetLookupCache(tnLog, fn_OWNER);
    ASSERT_NE(owners, nullptr);
    EXPECT_EQ(owners->LookupName().compare(tnPeople, Qt::CaseInsensitive), 0);
    // An ordinary text field has no lookup, and a people field counts only for the request table,
    // not for the notes.
    EXPECT_EQ(utils->GetLookupCache(tnLog, fn_Title), nullptr);
    EXPECT_EQ(utils->GetLookupCache(tnLogCmt, fn_OWNER), nullptr);

    QStringList choices;
    // The variable comes first, then the active people in order; OLD is left out.
    utils->LoadFieldChoices(choices, table.FieldByName(fn_OWNER));
    EXPECT_EQ(choices, (QStringList{"[Current User]", "ANNA", "ZED"}));
    utils->LoadFieldChoices(choices, table.FieldByName(fn_OWNER), false);
    EXPECT_EQ(choices.first(), QStringLiteral("[Current User]"));
    // Replaces the list from the call before; a Yes/No field offers its two words in this order.
    utils->LoadFieldChoices(choices, table.FieldByName(fnClosed_));
    EXPECT_EQ(choices, (QStringList{"Yes", "No"}));
    utils->LoadFieldChoices(choices, table.FieldByName(fn_Nxt_Action));
    EXPECT_EQ(choices, DateVariableNames());
    // A field without choices must also empty the list, or the owner's or date's choices would
    // remain.
    utils->LoadFieldChoices(choices, table.FieldByName(fn_Title));
    EXPECT_TRUE(choices.isEmpty());
    // A cache of something other than people leaves the list alone.
    QStringList items{QStringLiteral("X")};
    AddCurrentUserChoice(cache->GetTableCache(tnStatus), items, false);
    EXPECT_EQ(items, QStringList{"X"});
}

TEST_P(MyAppUtilsTest, NotesAndAttachmentsOfOneRequest)
{
    // Stored with the numbers -1 to -3; the query shows them as 1 to 3.
    for (int n = 1; n <= 3; ++n)
        AddNote(4, -n, QString());
    // A note of another request, which the ID parameter must keep out.
    AddNote(5, -1, QString());
    const QString att = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (4, ?, ?, ?, ?)")
                            .arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name, fnLong_Name_, fn_Type);
    // One attachment of each type: 2 is copied and linked, 0 linked and 1 copied.
    db->Execute(att, {1, QString(), QStringLiteral("Req_00004_01_plan.txt"), 2});
    db->Execute(att, {2, QStringLiteral(" Minutes "), QStringLiteral("/x/minutes.doc"), 0});
    db->Execute(att, {3, QString(), QStringLiteral("Req_00004_03_copy.txt"), 1});

    TFilterQuery* notes = nullptr;
    TQuery* attachments = nullptr;
    // The queries depend on the services object, so a null one is refused.
    EXPECT_THROW(TMyAppUtils::CreateDetailQueries(nullptr, notes, attachments), Exception);
    TMyAppUtils::CreateDetailQueries(utils.get(), notes, attachments);
    ASSERT_TRUE(notes && attachments);
    notes->ParamByName(QStringLiteral("ID"))->SetAsInteger(4);
    notes->Open();
    QList<int> numbers;
    // Calls the TQuery versions by name, past any that TFilterQuery has of its own, so the rows
    // are read just as the SQL returned them.
    for (notes->TQuery::First(); !notes->TQuery::Eof(); notes->TQuery::Next())
        numbers << notes->FieldByName(fn_Note_ID)->AsInteger();
    // The note added last comes first, and the numbers are shown without their sign.
    EXPECT_EQ(numbers, (QList<int>{3, 2, 1}));

    attachments->ParamByName(QStringLiteral("ID"))->SetAsInteger(4);
    attachments->SetSQLText(attachments->SQLText() + QStringLiteral(" order by ") + fn_Attach_ID);
    // Set again because the SQL text was replaced after the first assignment.
    attachments->ParamByName(QStringLiteral("ID"))->SetAsInteger(4);
    attachments->Open();
    QStringList shown;
    for (attachments->First(); !attachments->Eof(); attachments->Next())
        shown << attachments->FieldByName(fn_Type_Desc)->AsString() + attachments->FieldByName(fnShort_Name_)->AsString();
    // For the copied and linked file the prefix with request and attachment number is cut off. The
    // linked one shows its own name, trimmed and in place of the path. The copied one keeps the
    // full file name.
    EXPECT_EQ(shown, (QStringList{"Copied and linked to: plan.txt", "Linked to: Minutes", "Copied from: Req_00004_03_copy.txt"}));
}

TEST_P(MyAppUtilsTest, UnusedFieldsOfTheRequestFormAreHidden)
{
    TFilterTable table(&window);
    table.SetDatabaseName(dbName);
    table.SetTableName(tnLog);
    table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    table.Open();
    // Two user fields of the same kind; the single difference between them is that the layout
    // contains the first.
    const QString placed = UserFieldNames.at(0), unplaced = UserFieldNames.at(1);
    Layouts layouts;
    layouts.Fields << placed;
    {
        LayoutScope scope(&layouts);
        // The bit is set beforehand to show that HideUnusedFields also clears it on a field that
        // is in use again.
        table.FieldByName(placed)->SetTag(0x8000);
        HideUnusedFields(&table, nullptr);
        EXPECT_EQ(table.FieldByName(placed)->Tag() & 0x8000, 0);
        EXPECT_FALSE(table.FieldByName(unplaced)->Visible());
        // Hiding leaves a mark on the field as well, bit 0x8000, and not just the changed
        // visibility.
        EXPECT_EQ(table.FieldByName(unplaced)->Tag() & 0x8000, 0x8000);
        EXPECT_EQ(table.FieldByName(fn_Flag_Cmt)->Tag() & 0x8000, 0x8000);
        EXPECT_EQ(table.FieldByName(fnClosed_)->Tag() & 0x4000, 0x4000);
        // The mask takes both bits at once: 0x4000 must be set and 0x8000 must not.
        EXPECT_EQ(table.FieldByName(fn_UPDATED)->Tag() & 0xC000, 0x4000);
        // Nothing in these layouts shows time, so the work time counts as unused; the second half
        // of the test changes that.
        EXPECT_EQ(table.FieldByName(fnWork_Time_)->Tag() & 0x8000, 0x8000);
        // The title is used although the layout does not list it.
        EXPECT_EQ(table.FieldByName(fn_Title)->Tag() & 0x8000, 0);
    }
    // A page named Time is enough; the work field itself is still not placed.
    layouts.Tabs << QStringLiteral("Time");
    // A new table, so the marks left on the first one cannot affect the result.
    TFilterTable other(&window);
    other.SetDatabaseName(dbName);
    other.SetTableName(tnLog);
    other.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    other.Open();
    LayoutScope scope(&layouts);
    HideUnusedFields(&other, nullptr);
    EXPECT_EQ(other.FieldByName(fnWork_Time_)->Tag() & 0x8000, 0);
}

// A window's own extra filter and variables stand in for the program-wide ones.
TEST_P(MyAppUtilsTest, WindowExtraFilterAndVariables)
{
    BuildFixture();
    TZorvVariable programWide, windowWide;
    // Kept so that the program-wide services can be put back; programWide is local and must not
    // stay installed after the test.
    IDataSetServices* previous = ProgramDataSetServices();
    InstallWorkRequestServices(&programWide);
    // Runs at every way out of the test, also after a failed ASSERT, and before programWide is
    // destroyed, as it is declared later.
    const auto restore = qScopeGuard([previous] {
        InstallWorkRequestServices();
        SetProgramDataSetServices(previous);
    });
    // The list carries a filter of its own, IDs 2 to 8, and is opened anew each time so that it
    // picks up the window's current filters.
    auto list = [this] {
        TFilterTable table(&window);
        table.SetDatabaseName(dbName);
        table.SetTableName(tnLog);
        table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
        table.Filters->AddRange(fn_ID, QStringLiteral("2"), QStringLiteral("8"));
        table.Open();
        std::set<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids.insert(table.FieldByName(fn_ID)->AsInteger());
        return ids;
    };
    EXPECT_EQ(list(), (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
    // Set on the services object and not on the list: each request list of the window has to take
    // it up when it opens.
    utils->WindowFilters = std::make_unique<TFilterList>();
    utils->WindowFilters->IsMergedList = true;
    utils->WindowFilters->AddValue(fnClosed_, QStringLiteral("Yes"))->MatchWhole = true;
    // Both filters apply together; request 3 is the closed one within 2 to 8.
    EXPECT_EQ(list(), (std::set<int>{3}));
    TTable notes;
    notes.SetDatabaseName(dbName);
    notes.SetTableName(tnLogCmt);
    IDataSetServices* services = OwnerDataSetServices(&window);
    ASSERT_NE(services, nullptr);
    // The closed filter belongs to the request list, so the table of notes gets no extra filter.
    EXPECT_EQ(services->ExtraFilters(&notes), nullptr);

    // As long as the window has no variables of its own, the program-wide ones are used.
    EXPECT_EQ(services->Variables(), &programWide);
    utils->WindowVariables = &windowWide;
    EXPECT_EQ(services->Variables(), &windowWide);
    // A list without an owner has no window to ask and keeps the program-wide variables, even now
    // that this window has its own.
    EXPECT_EQ(OwnerDataSetServices(nullptr)->Variables(), &programWide);
}

TEST_P(MyAppUtilsTest, TargetTypedAsADateOrACode)
{
    AddRequest(1, {});
    TFilterTable table(&window);
    table.SetDatabaseName(dbName);
    table.SetTableName(tnLog);
    table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    table.Open();
    table.First();
    table.Edit();
    const TDateTime day = Date() + 7;
    // The blank in front is ignored. Text that reads as a date fills two fields: the target in its
    // standard form and the date behind it.
    TargetTextEntry(&table, QStringLiteral(" ") + DateToStr(day));
    EXPECT_EQ(table.FieldByName(fn_Target)->AsString(), DateToStr(day));
    EXPECT_EQ(table.FieldByName(fn_Target_Date)->AsDateTime(), day);
    // A code must clear the date of the entry before; otherwise the request would keep a due date
    // that no longer belongs to its target.
    TargetTextEntry(&table, QStringLiteral("RELEASE"));
    EXPECT_EQ(table.FieldByName(fn_Target)->AsString(), QStringLiteral("RELEASE"));
    EXPECT_TRUE(table.FieldByName(fn_Target_Date)->IsNull());
    // Drops the edit, since the test looks at the fields and not at the stored row.
    table.Cancel();
}

// Runs every TEST_P of the suite once on each of the three backends.
INSTANTIATE_TEST_SUITE_P(Backends, MyAppUtilsTest,
                         ::testing::Values(Backend::Local, Backend::SQLiteODBC, Backend::PostgreSQL), BackendName);

TEST(CalcFilterSQLTest, YesNoAndWorkTimeItems)
{
    TFilterItem item;
    item.Values << QStringLiteral("Yes") << QStringLiteral("No");
    // One condition per value, in the order of the values, joined by OR.
    EXPECT_EQ(YesNoItemSQL(&item, QStringLiteral("T"), QStringLiteral("F")), QStringLiteral("T OR F"));
    // Negating exchanges the two conditions value by value: Yes takes the one for No and the other
    // way round.
    item.MatchNot = true;
    EXPECT_EQ(YesNoItemSQL(&item, QStringLiteral("T"), QStringLiteral("F")), QStringLiteral("F OR T"));
    item.Kind = fkRange;
    // A range makes no sense for Yes and No, and the empty text says that there is no SQL for it.
    EXPECT_EQ(YesNoItemSQL(&item, QStringLiteral("T"), QStringLiteral("F")), QString());

    BuildSchemaNames();
    // Describes one work time filter and which form of condition it must give.
    struct Case
    {
        unsigned char kind;
        QStringList values;
        bool matchNot, excludeStart;
        int expect; // 0 Not base, 1 base, 2 all
    };
    // Zero decides the form, because a request without time rows has a time of 0. A filter on "0"
    // alone asks for no rows and one on "1:00" for some. The list of "0" and "1:00" and the range
    // from 0 to 2:00 accept both kinds, so every request passes to the test on the rows. Leaving
    // out the start of that range removes the zero, and rows are needed again.
    const Case cases[] = {{fkSingleValue, {"0"}, false, false, 0},      {fkSingleValue, {"0"}, true, false, 1},
                          {fkSingleValue, {"1:00"}, false, false, 1},   {fkSingleValue, {"1:00"}, true, false, 0},
                          {fkValueList, {"0", "1:00"}, false, false, 2}, {fkRange, {"0", "2:00"}, false, false, 2},
                          {fkRange, {"0", "2:00"}, false, true, 1},      {fkRange, {"3:00", "2:00"}, false, false, 0}};
    for (const Case& c : cases) {
        TFilterItem w;
        w.Kind = c.kind;
        w.Values = c.values;
        w.MatchNot = c.matchNot;
        w.ExcludeStart = c.excludeStart;
        const QString sql = WorkTimeItemSQL(&w);
        // A condition that is true for every row; the server then selects nothing away.
        if (c.expect == 2)
            EXPECT_EQ(sql, QStringLiteral("(1 > 0)")) << c.values.join(',').toStdString();
        else
            EXPECT_EQ(sql.startsWith(QStringLiteral("( Not")), c.expect == 0) << c.values.join(',').toStdString();
    }
    // The exclamation mark is the escape sign, so one in the text has to be doubled as well.
    EXPECT_EQ(EscapeLikeText(QStringLiteral("a%b_c!")), QStringLiteral("a!%b!_c!!"));
}

// A list ordered by a user index gets the logged-in user's range wherever it stands, also
// with no main window open (a list window left after the main window, a window of its own).
TEST_P(MyAppUtilsTest, AListWithoutAMainWindowTakesTheUsersRange)
{
    // States the precondition: with a main window open the test would not show what it is about.
    ASSERT_EQ(FindWindowOfKind(TWindowKind::Main), nullptr);
    // One request that fits, one of the same owner that is closed, and one of another owner.
    AddRequest(1, {{fn_OWNER, QStringLiteral("BOB")}});
    AddRequest(2, {{fn_OWNER, QStringLiteral("BOB")}, {QStringLiteral("closed"), 1}});
    AddRequest(3, {{fn_OWNER, QStringLiteral("ANN")}});
    TFilterTable table(&window);
    table.SetDatabaseName(dbName);
    table.SetTableName(tnLog);
    table.BeforeOpen = [this](TDataSet* d) { utils->PrepareDataSet(d); };
    // An index that starts with the owner is what calls for the user's range.
    table.SetIndexName(ix_OWNER_IDX);
    table.Open();
    // Switching the range on fills RangeFilters, which is read below.
    table.SetRangeActive(true);
    QStringList ranges;
    for (int i = 0; i < table.RangeFilters->Count(); ++i)
        ranges << table.RangeFilters->GetItem(i)->FieldName + QLatin1Char('=')
                      + table.RangeFilters->GetItem(i)->Values.join(QLatin1Char(','));
    // The range takes the logged-in user, BOB from SetUp, and adds the open requests only.
    EXPECT_EQ(ranges, (QStringList{fn_OWNER + QStringLiteral("=BOB"), fnClosed_ + QStringLiteral("=No")}));
    // The rows are compared on the local database alone; the filters above are checked on every
    // backend.
    if (GetParam() == Backend::Local) {
        std::set<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids.insert(table.FieldByName(fn_ID)->AsInteger());
        EXPECT_EQ(ids, std::set<int>{1});
    }
}
