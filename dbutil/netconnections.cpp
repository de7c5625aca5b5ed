/*
 * Finds who else is using the databases and words the result for display. With a SQL server the
 * names come from two sources, the registered sessions and then the server's own connection
 * labels; with local databases they come from the lock holders of one table. Both ways collect
 * into one map, so a user found twice is listed once.
 */
#include "dbutil/netconnections.h"

#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "dbutil/utilityhost.h"
#include "platform/db/database.h"
#include "platform/db/servertraits.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QMap>

QStringList OtherDatabaseUsers(const TUtilityPaths& Paths)
{
    // The keys give the sorted, unique names; the counts are not returned. Names are upper-cased
    // before they become keys, so that spellings differing only in case fall together.
    QMap<QString, int> users;
    auto name = [](const QString& login, const QString& network) {
        return (login.isEmpty() ? network : login).toUpper();
    };
    if (Paths.UseSQL) {
        for (const TSessionInfo& session : Session().GetRunningSessions(Paths.NetFileDir))
            if (!session.OwnSession && session.ProgramName.compare(ApplicationTitle, Qt::CaseInsensitive) == 0)
                users[name(session.LoginName, session.UserName)] += 1;
        // The desktops elsewhere register nowhere this desktop sees: the server names their
        // connections. A server out of reach leaves the count to the registrations.
        if (TDatabase* database = Session().FindDatabase(Paths.MainAlias.toUpper())) {
            QStringList labels;
            try {
                labels = OtherConnectionLabels(*database);
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("Server Connections"), e);
            }
            for (const QString& label : labels) {
                const qsizetype colon = label.indexOf(QLatin1Char(':'));
                // A label counts only with the program title before its first colon: the title
                // followed by ":ann" adds ANN. A label with no colon, or starting with one, is
                // passed over.
                if (colon > 0 && label.left(colon).compare(ApplicationTitle, Qt::CaseInsensitive) == 0)
                    users[label.mid(colon + 1).toUpper()] += 1;
            }
        }
    } else {
        TTable log;
        log.SetDatabaseName(Paths.MainAlias.toUpper());
        log.SetTableName(QStringLiteral("Log"));
        // Errors from here on are not caught, unlike those of the server's labels above, and reach
        // the caller.
        log.Open();
        for (const TLockHolder& holder : log.GetLockHolders(true, true))
            if (!holder.OwnSession)
                users[name(holder.LoginName, holder.UserName)] += 1;
    }
    return users.keys();
}

QString NetworkConnectionsText(const QStringList& Users)
{
    const int count = int(Users.size());
    // Seven users A to G give "7 network connections: A,B,C,D,E...": the number counts everyone,
    // the list stops at five.
    QString list = Users.mid(0, 5).join(QLatin1Char(','));
    if (count > 5)
        list += QStringLiteral("...");
    QString text;
    if (count == 1)
        text = QStringLiteral("1") + QStringLiteral(" network connection: ") + list;
    else if (count == 0)
        text = QStringLiteral("No network connections");
    else
        text = QString::number(count) + QStringLiteral(" network connections: ") + list;
    return text + QLatin1Char('\r');
}
