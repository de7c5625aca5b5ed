// Pieces the benchmark programs share: the median of a set of timings, the generated
// request table that the list benchmarks measure on, its server directory and the view
// of it that the list benchmarks show.
#pragma once

#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace benchsupport {

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The machine's load averages (1, 5 and 15 minutes) as /proc/loadavg gives them, to be
// printed beside figures taken on a shared machine.
inline QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).split(QLatin1Char(' ')).mid(0, 3).join(QLatin1Char(' '));
}

// "<name>: <median> (min <lowest>, max <highest>; n <count>)" of a set of figures.
inline void PrintMedianSpread(const char* Name, std::vector<double> Values, int Decimals = 2)
{
    if (Values.empty())
        return;
    std::sort(Values.begin(), Values.end());
    std::printf("%s: %.*f (min %.*f, max %.*f; n %d)\n", Name, Decimals, Median(Values), Decimals, Values.front(), Decimals,
                Values.back(), int(Values.size()));
}

// `records` requests with IDs 1..records, always the same for the same count (fixed
// seed): five statuses (one of them closed), ten owners, twenty projects, open dates
// spread over about eight years, a short title and a longer description.
inline void FillRequests(TDatabase* db, int records)
{
    static const char* statuses[] = {"Open", "Pending", "Review", "Hold", "Closed"};
    static const char* owners[] = {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HANS", "IDA", "JON"};
    std::mt19937 rng(42);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_Project, fn_OPEN_DATE, fnClosed_)
                            .arg(fnDescription_);
    db->StartTransaction();
    for (int id = 1; id <= records; ++id) {
        const int status = int(rng() % 5);
        db->Execute(sql, {id, QStringLiteral("Request number %1 about something").arg(id), QString::fromLatin1(statuses[status]),
                          QString::number(1 + rng() % 5), QString::fromLatin1(owners[rng() % 10]),
                          QStringLiteral("Project %1").arg(rng() % 20), 40000.0 + (rng() % 3000) + (rng() % 1000) / 1000.0,
                          status == 4 ? 1 : 0,
                          QStringLiteral("A description of the request with a few words in it, as users write them. ").repeated(3)});
    }
    db->Commit();
}

// The database folder of the server directory a list benchmark measures on: a new one
// under Tmp filled with `records` requests, or, when VESK_BENCH_DIR names a server
// directory made by an earlier run, that one as it is (kept between runs).
inline QString RequestServer(const QString& Tmp, int records)
{
    const QString keep = qEnvironmentVariable("VESK_BENCH_DIR");
    const QString server = keep.isEmpty() ? Tmp + QStringLiteral("/server") : keep;
    const bool fresh = !QFileInfo::exists(server + QStringLiteral("/VeskSys.ini"));
    const QString dbDir = fresh ? CreateNewServerDirectory(server) : server + QStringLiteral("/Database");
    if (!fresh)
        BuildSchemaNames();
    if (fresh) {
        TFilterTable loader;
        loader.SetDatabaseName(dbDir);
        loader.SetTableName(tnLog);
        FillRequests(loader.Database(), records);
    }
    return dbDir;
}

// The view the list benchmarks show: the open requests of priority 1 to 3 by owner and
// open date ...
inline void PrepareListView(TFilterTable& view, const QString& dbDir)
{
    view.SetDatabaseName(dbDir);
    view.SetTableName(tnLog);
    view.Sorts = QStringList{fn_OWNER, fn_OPEN_DATE};
    view.Filters->AddValue(fnClosed_, QStringLiteral("0"))->MatchWhole = true;
    view.Filters->AddRange(fn_PRIORITY, QStringLiteral("1"), QStringLiteral("3"));
}

// ... with eight of its columns shown, once open.
inline void ShowListFields(TFilterTable& view)
{
    const QStringList shown{fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_Project, fn_OPEN_DATE, fnClosed_};
    for (int i = 0; i < view.FieldCount(); ++i)
        view.Fields(i)->SetVisible(shown.contains(view.Fields(i)->FieldName(), Qt::CaseInsensitive));
}

} // namespace benchsupport
