// Another program changing requests of a server directory while a list shows them:
//   analysis_requests_helper <database dir> <id> <new title>
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/session.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: <database dir> <id> <title>\n");
        return 2;
    }
    BuildSchemaNames();
    try {
        TDatabase* db = Session().OpenDatabase(args.at(1));
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLog, fn_Title, fn_ID),
                    {args.at(3), args.at(2).toInt()});
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
