// A save of a view file in a program of its own, so that the file-size limit it sets
// touches nothing else:
//   analysis_viewfile_helper <server dir> <view file> list|crosstab|crosstab-raise <limit>
// Builds a list (or a crosstab) over Log whose file is far larger than <limit> bytes,
// marks its view as changed, limits the size of the files it may write to <limit> bytes
// (SIGXFSZ ignored, so a write past it fails instead of ending the program) and saves.
// Prints "written=<0|1> changed=<0|1>" and, when the save raised, "error=<text>".
#include "analysis/viewfiles.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "services/analysis/crosstab.h"

#include <QApplication>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: <server dir> <file> list|crosstab|crosstab-raise <limit>\n");
        return 2;
    }
    BuildSchemaNames();
    const QString dir = args.at(1), file = args.at(2), mode = args.at(3);
    DataDatabaseName = dir;
    TFilterTable log;
    log.SetDatabaseName(dir);
    log.SetTableName(tnLog);
    log.Open();
    // Long title lines make the text far larger than the limit.
    for (int i = 0; i < 200; ++i)
        log.TitleLines << QStringLiteral("Title line %1 ").arg(i).repeated(8);
    log.Filters->AddValue(fn_STATUS, QStringLiteral("Open"));
    log.RangeList = QStringList{fn_ID + QStringLiteral("=1=30")};
    log.Reapply();
    TFilterTable* saved = &log;
    QTemporaryDir results;
    TCrosstab crosstab;
    if (mode.startsWith(QLatin1String("crosstab"))) {
        crosstab.SetDatabaseName(results.path());
        crosstab.SetSourceDataSet(&log);
        crosstab.RowFieldName = fn_OWNER;
        crosstab.SetColumnFieldName(fn_PRIORITY);
        crosstab.SetOptions(RowTotals);
        if (!crosstab.Build()) {
            std::fprintf(stderr, "build failed: %s (%s)\n", qPrintable(crosstab.BuildError),
                         qPrintable([&] {
                             QStringList names;
                             for (int i = 0; i < log.FieldCount(); ++i)
                                 names << log.Fields(i)->FieldName();
                             return names.join(' ');
                         }()));
            return 2;
        }
        crosstab.TitleLines = log.TitleLines;
        SetCrosstabViewIniOptions(&crosstab);
        if (mode == QLatin1String("crosstab-raise"))
            log.BeforeIniSaveRange = [](TFilterTable*, QStringList&) { throw Exception(QStringLiteral("range writer broke")); };
        saved = &crosstab;
    }
    saved->TitleChanged = true;
    saved->FiltersChanged = true;

    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit lim = unlimited;
    lim.rlim_cur = args.at(4).toULongLong();
    std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    bool written = false;
    QString error;
    try {
        written = SaveTableViewFile(file, saved);
    } catch (const Exception& e) {
        error = e.Message();
    }
    // The crosstab's result table is dropped at the end, without the limit.
    unlimited.rlim_cur = unlimited.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::printf("written=%d changed=%d\n", written ? 1 : 0, saved->ViewChanged() ? 1 : 0);
    if (!error.isEmpty())
        std::printf("error=%s\n", qPrintable(error));
    std::fflush(stdout);
    return 0;
}
