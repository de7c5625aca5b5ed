// Speed of the change-history writer on a local database: one save of a work request in
// which 10 fields changed, one of them a memo of 10 KB, written as one change row (the
// change table opened, the next change ID found, the row posted and the table closed).
// The change table already holds earlier rows, as it does in use.
// Each save runs in turn with the same write through SQLite's C API on a connection of its
// own with the same journal mode, sync setting and cache: the change ID looked up and the
// same row inserted, one transaction each, so both sides pay the same durable commit.
// Both run on a disk (the folder given, default a temporary folder) and on a RAM file
// system (/dev/shm), where the figure is the writer's own work without the disk's sync.
// Run by hand: build/bin/history_bench [writes] [earlier rows] [folder]
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "services/changehistory.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <sqlite3.h>

namespace {

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

QString Memo(int bytes, const QString& changedWord)
{
    QString text;
    int line = 0;
    while (text.size() < bytes) {
        text += QStringLiteral("Line %1 of the description, with the words users write about a request.\r\n").arg(++line);
        if (line == 60)
            text += changedWord + QStringLiteral(" was seen on the second floor printer.\r\n");
    }
    return text;
}

// The writer's saves in turn with the same writes through the C API, in a server
// directory made in `folder`; returns the median of the pairs' ratios.
double Measure(const QString& folder, int writes, int earlier, const char* where)
{
    QTemporaryDir tmp(folder.isEmpty() ? QString() : folder + QStringLiteral("/history_bench-XXXXXX"));
    const QString dir = CreateNewServerDirectory(tmp.path() + QStringLiteral("/server"));
    std::printf("%s: server directory %s\n", where, qPrintable(tmp.path()));

    TTable log;
    log.SetDatabaseName(dir);
    log.SetTableName(tnLog);
    log.Open();
    log.Insert();
    log.FieldByName(fn_ID)->SetAsInteger(1);
    log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer jams"));
    log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
    log.FieldByName(fn_PRIORITY)->SetAsString(QStringLiteral("3"));
    log.FieldByName(fn_OWNER)->SetAsString(QStringLiteral("ANNA"));
    log.FieldByName(fn_Est_Effort)->SetAsFloat(2.5);
    log.FieldByName(fn_Target_Date)->SetAsDateTime(45000);
    log.FieldByName(QStringLiteral("Marker1_"))->SetAsInteger(0);
    log.FieldByName(QStringLiteral("Text1_"))->SetAsString(QStringLiteral("first"));
    log.FieldByName(QStringLiteral("Number1_"))->SetAsFloat(10);
    log.FieldByName(fnDescription_)->SetAsString(Memo(10240, QStringLiteral("A paper jam")));
    log.FieldByName(fn_UPDATED)->SetAsDateTime(45000.5);
    log.Post();

    QStringList orig;
    for (int i = 0; i < log.FieldCount(); ++i)
        orig << log.Fields(i)->FieldName() + QLatin1Char('=') + TZorvChangeHistory::GetFieldValueText(log.Fields(i));

    // The 10 changed fields.
    log.Edit();
    log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer jams on every page"));
    log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Closed"));
    log.FieldByName(fn_PRIORITY)->SetAsString(QStringLiteral("1"));
    log.FieldByName(fn_OWNER)->SetAsString(QStringLiteral("BERT"));
    log.FieldByName(fn_Est_Effort)->SetAsFloat(4);
    log.FieldByName(fn_Target_Date)->SetAsDateTime(45007);
    log.FieldByName(QStringLiteral("Marker1_"))->SetAsInteger(1);
    log.FieldByName(QStringLiteral("Text1_"))->SetAsString(QStringLiteral("second"));
    log.FieldByName(QStringLiteral("Number1_"))->SetAsFloat(12.5);
    log.FieldByName(fnDescription_)->SetAsString(Memo(10240, QStringLiteral("A second paper jam")));
    log.FieldByName(fn_UPDATED)->SetAsDateTime(45001.5);
    log.Post();

    TTable changes;
    changes.SetDatabaseName(dir);
    changes.SetTableName(tnLogChg);
    TZorvChangeHistory writer;
    writer.SetChangeTable(&changes);
    writer.LoginId = QStringLiteral("BERT");
    if (earlier > 0) {
        TDatabase* db = log.Database();
        const QString info = QStringLiteral("[Log.Edits]\r\nStatus_.1=Open\r\nStatus_.2=Closed\r\n").repeated(20);
        db->StartTransaction();
        for (int n = 1; n <= earlier; ++n)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                            .arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED, fn_UPDATED_BY, fn_Change_Info),
                        {n % 500 + 2, n, 45000.0, QStringLiteral("ANNA"), info});
        db->Commit();
    }

    writer.WriteChangedRecord(1, &orig, false, QString(), QString(), QStringLiteral("Log"), &log);

    // The peer: its own connection with the settings the layer's connection has, and the
    // row the writer wrote last, written again under the next change ID.
    TDatabase* db = log.Database();
    auto pragma = [db](const char* name) {
        QSqlQuery q(db->Connection());
        q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        return q.next() ? q.value(0).toString() : QString();
    };
    sqlite3* c = nullptr;
    sqlite3_open_v2(db->DatabaseFile().toUtf8().constData(), &c, SQLITE_OPEN_READWRITE,
                    nullptr);
    sqlite3_busy_timeout(c, 15000);
    for (const char* name : {"journal_mode", "synchronous", "cache_size", "temp_store"}) {
        const QByteArray sql = QByteArray("PRAGMA ") + name + "=" + pragma(name).toUtf8();
        sqlite3_exec(c, sql.constData(), nullptr, nullptr, nullptr);
    }
    const QByteArray table = tnLogChg.toUtf8();
    sqlite3_stmt* last = nullptr;
    sqlite3_prepare_v2(c, "SELECT * FROM " + table + " ORDER BY rowid DESC LIMIT 1", -1, &last, nullptr);
    sqlite3_step(last);
    const int columns = sqlite3_column_count(last);
    QByteArray marks = "?";
    for (int i = 1; i < columns; ++i)
        marks += ",?";
    sqlite3_stmt* maxId = nullptr;
    sqlite3_prepare_v2(c, "SELECT max(" + fn_Change_ID.toUtf8() + ") FROM " + table + " WHERE " + fn_ID.toUtf8() + " = 1",
                       -1, &maxId, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(c, "INSERT INTO " + table + " VALUES (" + marks + ")", -1, &insert, nullptr);
    int changeColumn = -1;
    for (int i = 0; i < columns; ++i) {
        if (QString::fromUtf8(sqlite3_column_name(last, i)).compare(fn_Change_ID, Qt::CaseInsensitive) == 0)
            changeColumn = i;
        else
            sqlite3_bind_value(insert, i + 1, sqlite3_column_value(last, i));
    }
    // The bound values are copies: the read ends here, so its lock does not hold off the
    // writer.
    sqlite3_reset(last);
    auto peerWrite = [&] {
        sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_step(maxId);
        const qint64 next = sqlite3_column_int64(maxId, 0) + 1;
        sqlite3_reset(maxId);
        sqlite3_bind_int64(insert, changeColumn + 1, next);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || rc != SQLITE_DONE)
            std::printf("C API write failed: %s\n", sqlite3_errmsg(c));
    };

    std::vector<double> ms, peer, ratio;
    ms.reserve(size_t(writes));
    QElapsedTimer timer;
    for (int i = 0; i < writes; ++i) {
        timer.start();
        writer.WriteChangedRecord(1, &orig, false, QString(), QString(), QStringLiteral("Log"), &log);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        peerWrite();
        peer.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratio.push_back(ms.back() / peer.back());
    }
    sqlite3_finalize(last);
    sqlite3_finalize(maxId);
    sqlite3_finalize(insert);
    sqlite3_close(c);
    std::printf("history writer, 10 changed fields with a 10 KB memo, %d writes after %d rows (%s, journal_mode=%s, "
                "synchronous=%s):\n",
                writes, earlier, where, qPrintable(pragma("journal_mode")), qPrintable(pragma("synchronous")));
    std::printf("  median %.3f ms, 90th percentile %.3f ms, max %.3f ms\n", Percentile(ms, 0.5),
                Percentile(ms, 0.9), Percentile(ms, 1.0));
    std::printf("  C API, same row and settings: median %.3f ms, 90th percentile %.3f ms, max %.3f ms\n",
                Percentile(peer, 0.5), Percentile(peer, 0.9), Percentile(peer, 1.0));
    return Percentile(ratio, 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int writes = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    const int earlier = argc > 2 ? std::max(0, atoi(argv[2])) : 10000;
    const QString disk = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const double onDisk = Measure(disk, writes, earlier, "disk");
    const double inRam = Measure(QStringLiteral("/dev/shm"), writes, earlier, "RAM file system");
    std::printf("durable write/C API: %.2f\n", onDisk);
    std::printf("RAM write/C API: %.2f\n", inRam);
    return 0;
}
