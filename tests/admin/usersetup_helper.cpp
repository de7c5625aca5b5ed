// The other desktop of the user setup tests: an administrator saving the notification
// rules of a system INI while a user's dialog is open elsewhere.
//   usersetup_helper <system ini> <rule id> <subject>
//       appends a rule with that ID and subject to the stored rules, writes them back and
//       advances the change stamp.
#include "data/inimemo.h"
#include "data/filter/filterlist.h"
#include "mail/notifications.h"
#include "platform/core/exception.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: <system ini> <rule id> <subject>\n");
        return 2;
    }
    try {
        TIniMemo ini(args.at(1));
        TZorvNotifications rules;
        rules.LoadFromIniMemo(&ini);
        TZorvNotify* rule = rules.AddNotify();
        rule->ID = args.at(2);
        rule->Subject = args.at(3);
        rule->SetMailTo(QStringLiteral("ADMIN"));
        rule->Conditions->AddValue(QStringLiteral("_STATUS"), QStringLiteral("New"));
        rules.SaveToIniMemo(&ini);
        rules.MarkUpdated(&ini);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
