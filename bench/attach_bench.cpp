// Speed of stored attachments: a 20 MB file attached as a copy kept in the attachment row
// (the row posted, with its change-history row), and opened back (written into the user's
// private folder), each against the sqlite3 command line doing the same on a copy of the
// same server directory in the same run: readfile() into a new LogAtt row, and writefile()
// of that row's contents. Each pair runs in turn; the figures are the medians of the pairs'
// ratios. Run by hand: build/bin/attach_bench [runs] [megabytes] [folder]
#include "app/request/attachdialog.h"
#include "app/request/attachpage.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "services/workdata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir() ? !CopyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target))
            return false;
    }
    return true;
}

// Runs sqlite3 on the database file with one statement; the elapsed milliseconds.
double Sqlite3(const QString& file, const QString& sql)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int megabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir tmp(folder.isEmpty() ? QString() : folder + QStringLiteral("/attach_bench-XXXXXX"));

    // The file: random bytes, so nothing in the way compresses it.
    const QString file = tmp.path() + QStringLiteral("/drawing.dat");
    {
        QByteArray bytes(megabytes * 1024 * 1024, Qt::Uninitialized);
        std::mt19937 rng(7);
        for (char& c : bytes)
            c = char(rng());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }

    const QString server = tmp.path() + QStringLiteral("/server");
    const QString dir = CreateNewServerDirectory(server);
    const QString copy = tmp.path() + QStringLiteral("/copy");
    if (!CopyTree(server, copy))
        return 1;
    const QString copyFile = copy + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName);
    DataDatabaseName = dir;
    AttachFolder = server + QStringLiteral("/Attach/");
    QDir().mkpath(AttachFolder);
    StartupValues.PrivateDir = tmp.path() + QStringLiteral("/private");
    QDir().mkpath(StartupValues.PrivateDir);
    // Opened attachments are written only into a folder of the user's own, as the program's
    // start-up makes it.
    QFile::setPermissions(StartupValues.PrivateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    loginInformation.LoginID = QStringLiteral("BENCH");
    TZorvPermission permission;
    permission.SelectGroup(QStringLiteral("User"));
    ProgramPermission = &permission;
    DesktopOpenHook = [](const QString&, const QString&) { return true; };
    TWorkData work;

    TFilterTable log;
    log.SetDatabaseName(dir);
    log.SetTableName(tnLog);
    log.Open();
    log.Append();
    log.FieldByName(fn_ID)->SetAsInteger(1);
    log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Drawings"));
    log.Post();
    TDataSource source;
    source.SetDataSet(&log);
    TAttachPage page(&log, &source);
    Sqlite3(copyFile, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (1, 1, 'warm')").arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name));

    std::vector<double> attachRatios, openRatios;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        page.AddAttachment(file, akStored);
        const double ours = double(timer.nsecsElapsed()) / 1e6;
        const int attachNo = run + 2;
        const double theirs = Sqlite3(copyFile, QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (1, %7, '%8', 1, readfile('%8'))")
                                                    .arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name, fn_Type, fn_Object)
                                                    .arg(attachNo)
                                                    .arg(file));
        attachRatios.push_back(ours / theirs);

        page.CountAttachments();
        page.ListView->setCurrentRow(page.ListView->count() - 1);
        timer.restart();
        page.AttOpenClick();
        const double oursOpen = double(timer.nsecsElapsed()) / 1e6;
        const QString out = tmp.path() + QStringLiteral("/private/sqlite3-out.bin");
        const double theirsOpen = Sqlite3(copyFile, QStringLiteral("SELECT writefile('%1', %2) FROM %3 WHERE %4 = 1 AND %5 = %6")
                                                        .arg(out, fn_Object, tnLogAtt, fn_ID, fn_Attach_ID)
                                                        .arg(attachNo));
        openRatios.push_back(oursOpen / theirsOpen);
        std::printf("run %d: attach %.1f ms vs %.1f ms, open %.1f ms vs %.1f ms\n", run + 1, ours, theirs, oursOpen, theirsOpen);
    }
    std::printf("attach/sqlite3: %.2f\n", Median(attachRatios));
    std::printf("open/sqlite3: %.2f\n", Median(openRatios));
    return 0;
}
