// A second desktop relating requests.
//   relations_helper <database dir> <kind> <id:other,id:other,...>
// Prints "ready"; then for each pair waits for a line on standard input, relates the pair
// with the kind and prints "ok <id> <other>" or "refused <id> <other> <reason>"; prints
// "done" at the end.
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "services/relations.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: <database dir> <kind> <pairs>\n");
        return 2;
    }
    BuildSchemaNames();
    TZorvRelated related(nullptr, QString(), args.at(1), fn_Title, tnLog, tnLogRel);
    const int kind = args.at(2).toInt();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    for (const QString& pair : args.at(3).split(QLatin1Char(','))) {
        if (!std::getline(std::cin, line))
            break;
        const QString id = pair.section(QLatin1Char(':'), 0, 0);
        const QString other = pair.section(QLatin1Char(':'), 1, 1);
        try {
            related.Relate(id, other, kind);
            std::printf("ok %s %s\n", qPrintable(id), qPrintable(other));
        } catch (const Exception& e) {
            std::printf("refused %s %s %s\n", qPrintable(id), qPrintable(other),
                        qPrintable(QString(e.Message()).replace(QLatin1Char(0x0d), QLatin1Char(0x20))));
        }
        std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
