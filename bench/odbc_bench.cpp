// The dataset layer on PostgreSQL through ODBC, at 100,000 rows, each figure next to the
// form the layer used to take, measured in the same run on the same server:
//  - a fill of 100,000 rows through TDatabase::Execute (one statement reused) next to a
//    fresh statement prepared for every row;
//  - opening the table and moving to its last page: ordering by the NOT NULL key without
//    NULLS FIRST/LAST (the index serves it) next to the same SELECT with the clause;
//  - opening a table whose structure this connection has read, next to reading the
//    structure again on every open.
// Run: build/bin/odbc_bench "<ODBC connection string>" (or VESK_TEST_PG_ODBC set, as
// scripts/pg-server.sh start prints it). Plain main: the figures are printed in ms.
#include "platform/db/database.h"
#include "platform/db/dbimpl.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

namespace {

constexpr int Rows = 100000;

double Ms(const std::function<void()>& work, int repeat = 1)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeat; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / repeat;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString connect = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VESK_TEST_PG_ODBC");
    if (connect.isEmpty()) {
        std::fprintf(stderr, "usage: odbc_bench <ODBC connection string>\n");
        return 2;
    }
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("ODBCBENCH"));
    db.SetDriverName(QStringLiteral("ODBC"));
    db.Params() << QStringLiteral("ODBC CONNECT STRING=") + connect;
    db.Open();
    const QString table = QStringLiteral("BenchRequests");
    db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    db.Execute(QStringLiteral("CREATE TABLE %1 (ID_ integer NOT NULL, Title_ varchar(60), Status_ integer, "
                              "OPEN_DATE_ timestamp, PRIMARY KEY (ID_))").arg(table));
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?)").arg(table);
    auto row = [](int i) -> QVariantList {
        return {i, QStringLiteral("Request %1").arg(i), i % 7, QDateTime(QDate(2020, 1, 1).addDays(i % 900), QTime(9, 30))};
    };
    const double fillReused = Ms([&] {
        db.StartTransaction();
        for (int i = 1; i <= Rows; ++i)
            db.Execute(insert, row(i));
        db.Commit();
    });
    db.Execute(QStringLiteral("DELETE FROM %1").arg(table));
    const double fillFresh = Ms([&] {
        db.StartTransaction();
        for (int i = 1; i <= Rows; ++i) {
            QSqlQuery q(db.Connection());
            q.prepare(insert);
            const QVariantList v = row(i);
            for (int k = 0; k < v.size(); ++k)
                q.bindValue(k, v[k]);
            q.exec();
        }
        db.Commit();
    });
    db.Execute(QStringLiteral("ANALYZE %1").arg(table));

    auto lastPage = [&](const QString& nulls) {
        QSqlQuery q(db.Connection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT ID_, Title_, Status_, OPEN_DATE_ FROM %1 ORDER BY ID_ DESC%2 LIMIT 64").arg(table, nulls));
        while (q.next()) {
        }
    };
    const double lastWith = Ms([&] { lastPage(QStringLiteral(" NULLS LAST")); }, 20);
    const double lastWithout = Ms([&] { lastPage(QString()); }, 20);

    TTable t;
    t.SetDatabaseName(QStringLiteral("ODBCBENCH"));
    t.SetTableName(table);
    const double openLast = Ms([&] {
        t.Open();
        t.Last();
        t.Close();
    }, 20);
    const double openReread = Ms([&] {
        db.Internal()->Forget(table);
        t.Open();
        t.Last();
        t.Close();
    }, 20);
    db.Execute(QStringLiteral("DROP TABLE %1").arg(table));

    std::printf("PostgreSQL through ODBC, %d rows\n", Rows);
    std::printf("fill, TDatabase::Execute (statement reused)   %9.1f ms\n", fillReused);
    std::printf("fill, a statement prepared per row            %9.1f ms   (%.2fx)\n", fillFresh, fillFresh / fillReused);
    std::printf("last page, ORDER BY key DESC                  %9.2f ms\n", lastWithout);
    std::printf("last page, ORDER BY key DESC NULLS LAST       %9.2f ms   (%.1fx)\n", lastWith, lastWith / lastWithout);
    std::printf("TTable Open+Last, structure read once         %9.2f ms\n", openLast);
    std::printf("TTable Open+Last, structure read every open   %9.2f ms   (%.1fx)\n", openReread, openReread / openLast);
    return 0;
}
