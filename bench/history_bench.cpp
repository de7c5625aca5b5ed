// Speed of the change-history writer on a local database: one save of a work request in
// which 10 fields changed, one of them a memo of 10 KB, written as one change row (the
// change table opened, the next change ID found, the row posted and the table closed).
// The change table already holds earlier rows, as it does in use.
// Run by hand: build/bin/history_bench [writes] [earlier rows] [folder]
// The folder (default: a temporary folder) decides the file system: on a RAM file system
// (/dev/shm) the figure is the writer's own work, on a disk it includes the database's
// durable commit.
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "services/changehistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int writes = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    const int earlier = argc > 2 ? std::max(0, atoi(argv[2])) : 10000;
    QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/history_bench-XXXXXX")
                               : QString());
    const QString dir = CreateNewServerDirectory(tmp.path() + QStringLiteral("/server"));
    std::printf("server directory: %s\n", qPrintable(tmp.path()));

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

    std::vector<double> ms;
    ms.reserve(size_t(writes));
    QElapsedTimer timer;
    for (int i = 0; i < writes; ++i) {
        timer.start();
        writer.WriteChangedRecord(1, &orig, false, QString(), QString(), QStringLiteral("Log"), &log);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("history writer, 10 changed fields with a 10 KB memo, %d writes after %d rows:\n", writes, earlier);
    std::printf("  median %.3f ms, 90th percentile %.3f ms, max %.3f ms\n", Percentile(ms, 0.5),
                Percentile(ms, 0.9), Percentile(ms, 1.0));
    return 0;
}
