// A second user for the multi-user tests: reads one command per line on stdin, answers
// "OK" or "ERR <engine code> <message>" on stdout.
//   user NAME | login NAME | netdir DIR | open DIR TABLE [x] | edit ID | post | cancel | insert ID | quit
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QStringList>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Runs a command loop that holds its state between lines: opened tables pile up in a vector, and
// the edit, post, cancel and insert commands act on the one opened last. Each command has its own
// try block, so a failed one is answered and the loop goes on with the tables still open. Session
// settings persist in the same way for later commands.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DbHelper"));
    std::vector<std::unique_ptr<TTable>> tables;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList args = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A blank line gets no answer, so a caller must not wait for one.
        if (args.isEmpty())
            continue;
        const QString cmd = args[0];
        try {
            if (cmd == QLatin1String("quit")) {
                // Tables are destroyed before the session they were opened under is closed.
                tables.clear();
                Session().Close();
                std::cout << "OK" << std::endl;
                break;
            } else if (cmd == QLatin1String("user")) {
                Session().SetUserName(args.value(1));
            } else if (cmd == QLatin1String("login")) {
                Session().SetLoginName(args.value(1));
            } else if (cmd == QLatin1String("netdir")) {
                Session().SetNetFileDir(args.value(1));
                Session().Open();
            } else if (cmd == QLatin1String("open")) {
                auto t = std::make_unique<TTable>();
                t->SetDatabaseName(args.value(1));
                t->SetTableName(args.value(2));
                // QStringList::value gives an empty string past the end, so "open DIR TABLE"
                // without the x asks for shared access.
                t->SetExclusive(args.value(3) == QLatin1String("x"));
                t->Open();
                // Kept only once Open has succeeded; after a failed open the previous table stays
                // current.
                tables.push_back(std::move(t));
            } else if (cmd == QLatin1String("edit")) {
                TTable* t = tables.back().get();
                if (!t->FindKey({args.value(1).toInt()}))
                    throw EDatabaseError(QStringLiteral("not found"));
                // The edit stays pending across commands until post or cancel arrives.
                t->Edit();
            } else if (cmd == QLatin1String("post")) {
                tables.back()->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("by helper"));
                tables.back()->Post();
            } else if (cmd == QLatin1String("cancel")) {
                tables.back()->Cancel();
            } else if (cmd == QLatin1String("insert")) {
                TTable* t = tables.back().get();
                t->Append();
                t->FieldByName(QStringLiteral("_ID"))->SetAsInteger(args.value(1).toInt());
                t->Post();
            } else {
                throw EDatabaseError(QStringLiteral("unknown command"));
            }
            // std::endl flushes, so a caller reading through a pipe sees the answer at once.
            std::cout << "OK" << std::endl;
        } catch (const EDBEngineError& e) {
            // simplified() folds line breaks into spaces, keeping the answer on one line.
            std::cout << "ERR " << e.ErrorCode() << ' ' << e.Message().simplified().toStdString() << std::endl;
        } catch (const std::exception& e) {
            std::cout << "ERR 0 " << e.what() << std::endl;
        }
    }
    return 0;
}
