#include "dbutil/netconnections.h"

#include "data/shell/appglobals.h"
#include "dbutil/utilityhost.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QMap>

QStringList OtherDatabaseUsers(const TUtilityPaths& Paths)
{
    QMap<QString, int> users;
    auto name = [](const QString& login, const QString& network) {
        return (login.isEmpty() ? network : login).toUpper();
    };
    if (Paths.UseSQL) {
        for (const TSessionInfo& session : Session().GetRunningSessions(Paths.NetFileDir))
            if (!session.OwnSession && session.ProgramName.compare(ApplicationTitle, Qt::CaseInsensitive) == 0)
                users[name(session.LoginName, session.UserName)] += 1;
    } else {
        TTable log;
        log.SetDatabaseName(Paths.MainAlias.toUpper());
        log.SetTableName(QStringLiteral("Log"));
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
