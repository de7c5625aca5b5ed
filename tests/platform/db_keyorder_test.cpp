// A table's walk in index order around any of its rows, on SQLite files and on the
// PostgreSQL server the test command starts: indexes whose first column holds long runs
// of equal values and NULLs, case-insensitive and descending columns, ranges. The order
// each walk must give is the one the table's statement reads from a record number (no key
// involved); every walk from a row, in either direction, every record number and every
// nearest key must agree with it.
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace {

enum class Server { SQLite, PostgreSQL };

struct OrderCase
{
    const char* Label;
    QString IndexFields;    // empty: the primary key
    QString Columns;        // the order's key columns
    QVariantList RangeStart, RangeEnd;
    bool Exclusive = false;
    bool NameNoCase = false;   // the name column compares ignoring case (SQLite)
};

constexpr int Rows = 150;

class KeyOrderTest : public ::testing::TestWithParam<Server>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("KO%1").arg(++counter));
        if (GetParam() == Server::PostgreSQL) {
            const QString conn = vesktest::pgConnectionString();
            ASSERT_FALSE(conn.isEmpty());
            db->SetDriverName(QStringLiteral("ODBC"));
            db->Params() << QStringLiteral("ODBC CONNECT STRING=") + conn;
        } else {
            db->SetDirectory(vesktest::newTempDir(QStringLiteral("keyorder")));
        }
        db->Open();
        table = QStringLiteral("K%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        MakeTable();
    }
    void TearDown() override
    {
        t.reset();
        if (db && db->Connected() && GetParam() == Server::PostgreSQL) {
            try {
                db->Execute(QStringLiteral("DROP TABLE %1").arg(table));
            } catch (...) {
            }
        }
        db.reset();
    }

    // ID_ primary key; Flag_ 0 or 1 in long runs, NULL in every fifth row; Name_ with
    // letter-case variants of the same text, NULL in every eleventh; Score_ with many
    // equal values and NULLs.
    void MakeTable()
    {
        t = std::make_unique<TTable>();
        t->SetDatabaseName(db->DatabaseName());
        t->SetTableName(table);
        t->FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t->FieldDefs().Add(QStringLiteral("Flag_"), ftSmallint);
        t->FieldDefs().Add(QStringLiteral("Name_"), ftString, 20);
        t->FieldDefs().Add(QStringLiteral("Score_"), ftFloat);
        t->IndexDefs().Add(QStringLiteral("PK_") + table, QStringLiteral("ID_"), ixPrimary | ixUnique);
        t->IndexDefs().Add(table + QStringLiteral("_FN"), QStringLiteral("Flag_;Name_"), ixCaseInsensitive);
        t->IndexDefs().Add(table + QStringLiteral("_ND"), QStringLiteral("Name_"), ixDescending);
        TIndexDef* mixed = t->IndexDefs().Add(table + QStringLiteral("_FS"), QStringLiteral("Flag_;Score_"), 0);
        mixed->DescFields = QStringLiteral("Score_");
        t->CreateTable();
        db->StartTransaction();
        for (int i = 1; i <= Rows; ++i) {
            const QVariant flag = i % 5 == 0 ? QVariant() : QVariant(i % 3 == 0 ? 1 : 0);
            QString name = QStringLiteral("%1%2").arg(QChar('a' + (i * 7) % 26)).arg(i % 4);
            if (i % 2)
                name = name.toUpper();
            const QVariant nameValue = i % 11 == 0 ? QVariant() : QVariant(name);
            const QVariant score = i % 13 == 0 ? QVariant() : QVariant((i % 9) * 0.5);
            db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Flag_, Name_, Score_) VALUES (?, ?, ?, ?)").arg(table),
                        {i, flag, nameValue, score});
        }
        db->Commit();
        t->Open();
    }

    int Id() const { return t->FieldByName(QStringLiteral("ID_"))->AsInteger(); }

    // The rows in the table's order as read by record number: one statement from an offset,
    // no key involved.
    QList<int> ByRecordNumber()
    {
        QList<int> ids;
        const int count = t->RecordCount();
        for (int k = 1; k <= count; ++k) {
            t->SetRecNo(k);
            ids.append(Id());
        }
        return ids;
    }

    // From the current row on, in one direction, the rows after it.
    QList<int> WalkOn(bool forward)
    {
        QList<int> ids;
        while (true) {
            if (forward)
                t->Next();
            else
                t->Prior();
            if (forward ? t->Eof() : t->Bof())
                break;
            ids.append(Id());
        }
        return ids;
    }

    // Puts the table on one row by a lookup, so the rows around it are read by its key.
    void StandOn(int id)
    {
        ASSERT_TRUE(t->Locate(QStringLiteral("ID_"), id, {}));
        ASSERT_EQ(Id(), id);
    }

    QVariantList KeyOfRow(const QStringList& columns)
    {
        QVariantList key;
        for (const QString& name : columns)
            key.append(t->FieldByName(name)->Value());
        return key;
    }

    bool SameKey(const QVariantList& a, const QVariantList& b, bool noCase) const
    {
        for (int i = 0; i < a.size(); ++i) {
            if (a[i].isNull() || b[i].isNull()) {
                if (a[i].isNull() != b[i].isNull())
                    return false;
            } else if (a[i].typeId() == QMetaType::QString) {
                if (a[i].toString().compare(b[i].toString(), noCase ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
                    return false;
            } else if (a[i].toDouble() != b[i].toDouble()) {
                return false;
            }
        }
        return true;
    }

    static int counter;
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> t;
    QString table;
};

int KeyOrderTest::counter = 0;

TEST_P(KeyOrderTest, WalksFromEveryRowAgreeWithTheOrder)
{
    const bool sqlite = GetParam() == Server::SQLite;
    const QString fn = QStringLiteral("Flag_;Name_");
    const QList<OrderCase> cases = {
        {"flag and name", fn, fn, {}, {}, false, sqlite},
        {"name descending", QStringLiteral("Name_"), QStringLiteral("Name_"), {}, {}, false, false},
        {"flag up, score down", QStringLiteral("Flag_;Score_"), QStringLiteral("Flag_;Score_"), {}, {}, false, false},
        {"primary key", QString(), QStringLiteral("ID_"), {}, {}, false, false},
        {"active rows", fn, fn, {0}, {0}, false, sqlite},
        {"rows of no flag", fn, fn, {QVariant()}, {QVariant()}, false, sqlite},
        {"flag and name range", fn, fn, {0, QStringLiteral("c")}, {1, QStringLiteral("K")}, false, sqlite},
        {"exclusive range", fn, fn, {0, QStringLiteral("c")}, {1, QStringLiteral("K")}, true, sqlite},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.Label);
        if (t->RangeActive())
            t->CancelRange();
        t->SetIndexFieldNames(c.IndexFields);
        if (!c.RangeStart.isEmpty()) {
            t->SetKeyExclusive(c.Exclusive);
            t->SetRange(c.RangeStart, c.RangeEnd);
        }
        const QList<int> order = ByRecordNumber();
        ASSERT_GT(order.size(), 10);
        if (c.RangeStart.isEmpty()) {
            ASSERT_EQ(order.size(), Rows);
        }

        t->First();
        QList<int> forward{Id()};
        forward += WalkOn(true);
        EXPECT_EQ(forward, order);
        t->Last();
        QList<int> backward{Id()};
        backward += WalkOn(false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, order);

        const QStringList columns = c.Columns.split(QLatin1Char(';'));
        QList<QVariantList> keys;
        for (int id : order) {
            StandOn(id);
            keys.append(KeyOfRow(columns));
        }
        for (int p = 0; p < order.size(); p += 3) {
            SCOPED_TRACE(p);
            StandOn(order[p]);
            EXPECT_EQ(t->RecNo(), p + 1);
            EXPECT_EQ(WalkOn(true), order.mid(p + 1));
            StandOn(order[p]);
            QList<int> before = WalkOn(false);
            std::reverse(before.begin(), before.end());
            EXPECT_EQ(before, order.mid(0, p));

            // The nearest row to this row's key (whole, or its first column) is the first
            // row of that key, and the walk goes on from there in order.
            for (int n = 1; n <= columns.size(); ++n) {
                const QVariantList key = keys[p].mid(0, n);
                int first = p;
                while (first > 0 && SameKey(keys[first - 1].mid(0, n), key, c.NameNoCase))
                    --first;
                StandOn(order[p]);
                t->FindNearest(key);
                EXPECT_EQ(Id(), order[first]) << "key of " << n << " columns";
                EXPECT_EQ(WalkOn(true), order.mid(first + 1));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, KeyOrderTest, ::testing::Values(Server::SQLite, Server::PostgreSQL),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return info.param == Server::PostgreSQL ? std::string("PostgreSQL") : std::string("SQLite");
                         });

} // namespace
