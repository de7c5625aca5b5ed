// Several desktops saving one request at once, each a real process with the request window,
// on one server directory (the embedded tables) and on the PostgreSQL server: every save a
// window reports as done is in the stored row, and every history row names exactly the
// change of its own save. The rounds start the edit with F9 and, as a person also does, by
// typing into the Description of a window that was only browsing.
//
// VESK_SAVELOOP_PROCESSES (a list such as "2,4,8") and VESK_SAVELOOP_ROUNDS run it larger
// by hand; the figures are printed.
#include "app/startup/programhost.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "tests/app/pgserverdir.h"
#include "peoplerows.h"
#include "testenv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TLoopResult
{
    QStringList Saved;
    int Refused = 0;
    QStringList Refusals;   // the captions of the boxes shown, once each
};

QList<int> ProcessCounts()
{
    QList<int> counts;
    for (const QString& n : qEnvironmentVariable("VESK_SAVELOOP_PROCESSES").split(QLatin1Char(','), Qt::SkipEmptyParts))
        counts << n.toInt();
    return counts.isEmpty() ? QList<int>{2, 4} : counts;
}

int Rounds()
{
    const int rounds = qEnvironmentVariableIntValue("VESK_SAVELOOP_ROUNDS");
    return rounds > 0 ? rounds : 12;
}

// Runs Count desktops of the loop at once, each with a home of its own.
TLoopResult RunDesktops(const QString& Server, const QString& Login, const QString& Password, int Count,
                        const QString& Mode, int Rounds)
{
    std::vector<std::unique_ptr<QProcess>> desktops;
    for (int k = 0; k < Count; ++k) {
        auto p = std::make_unique<QProcess>();
        const QString home = vesktest::newTempDir(QStringLiteral("desk"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("HOME"), home);
        p->setProcessEnvironment(env);
        if (qEnvironmentVariableIsSet("SAVELOOP_DEBUG"))
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(vesktest::helperProgram("app", "saveloop"),
                 {Server, Login, Password, QStringLiteral("%1P%2").arg(Mode.left(1)).arg(k), QString::number(Rounds),
                  QString::number(1000 + k), Mode});
        desktops.push_back(std::move(p));
    }
    TLoopResult result;
    for (auto& p : desktops) {
        EXPECT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        for (const QString& line : QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("saved ")))
                result.Saved << line.mid(6);
            else if (line.startsWith(QLatin1String("refused "))) {
                ++result.Refused;
                const QString captions = line.section(QLatin1Char(' '), 2);
                if (!result.Refusals.contains(captions))
                    result.Refusals << captions;
            }
        }
    }
    return result;
}

// Checks the stored Description and the history rows of request 1 against the saves the
// windows reported; prints the figures.
void CheckRequest(TDatabase* Db, const QString& Backend, int Count, const QString& Mode, const TLoopResult& Result)
{
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fnDescription_, tnLog, fn_ID)};
    q.Open();
    const QString stored = q.Fields(0)->AsString();
    q.Close();
    int lost = 0;
    for (const QString& mark : Result.Saved)
        if (!stored.contains(QRegularExpression(QStringLiteral(" %1( |$)").arg(QRegularExpression::escape(mark))))) {
            ++lost;
            ADD_FAILURE() << "save " << mark.toStdString() << " is not in the stored row";
        }

    // Each save appended one marker: its history row shows exactly that text inserted and
    // nothing removed.
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Change_Info, tnLogChg, fn_ID)};
    q.Open();
    int rows = 0, wrong = 0;
    QStringList named;
    for (; !q.Eof(); q.Next()) {
        const QStringList lines = q.Fields(0)->AsString().split(QStringLiteral("\r\n"));
        const int at = lines.indexOf(QRegularExpression(QStringLiteral("^\\[Log\\.%1\\]$").arg(fnDescription_),
                                                         QRegularExpression::CaseInsensitiveOption));
        if (at < 0 || at + 1 >= lines.size())
            continue;
        ++rows;
        // "Inf=start,end,before,removed,inserted,lines": the excerpt is the words before,
        // the removed text, the inserted text and the words after.
        const QStringList info = lines[at + 1].mid(4).split(QLatin1Char(','));
        const QString excerpt = lines.mid(at + 2).join(QStringLiteral("\r\n"));
        const QString inserted = info.size() >= 5 ? excerpt.mid(info[2].toInt() + info[3].toInt(), info[4].toInt()) : QString();
        const bool right = info.size() >= 5 && info[3] == QLatin1String("0") && inserted.startsWith(QLatin1Char(' '))
                           && Result.Saved.contains(inserted.mid(1));
        if (right)
            named << inserted.mid(1);
        else {
            ++wrong;
            ADD_FAILURE() << "history row names another change: " << lines.join(QStringLiteral(" / ")).toStdString();
        }
    }
    named.removeDuplicates();
    EXPECT_EQ(named.size(), rows - wrong);
    EXPECT_EQ(rows, Result.Saved.size());
    std::printf("%s, %d desktops, edit by %s: saves %lld, lost %d, refused %d (%s), history rows checked %d, wrong %d\n",
                qPrintable(Backend), Count, qPrintable(Mode), static_cast<long long>(Result.Saved.size()), lost,
                Result.Refused, qPrintable(Result.Refusals.join(QStringLiteral("; "))), rows, wrong);
    EXPECT_GT(Result.Saved.size(), 0);
}

void AddRequestOne(TDatabase* Db)
{
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLogChg));
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLog));
    Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (1, 'Shared printer', 'Open', 'start')")
                    .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_));
}

class ConcurrentSaveTest : public ::testing::TestWithParam<QString>
{
};

} // namespace

TEST_P(ConcurrentSaveTest, EverySaveOfSeveralDesktopsIsKeptOnTheEmbeddedTables)
{
    const QString server = vesktest::newTempDir(QStringLiteral("server"));
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString database = server + QStringLiteral("/Database");
    AddMissingTestStatuses(database, {{"Open", 0}});
    TTable log;
    log.SetDatabaseName(database);
    for (int count : ProcessCounts()) {
        AddRequestOne(log.Database());
        const TLoopResult result = RunDesktops(server, QStringLiteral("ADMIN"), QString(), count, GetParam(), Rounds());
        CheckRequest(log.Database(), QStringLiteral("SQLite"), count, GetParam(), result);
    }
}

INSTANTIATE_TEST_SUITE_P(EditStarts, ConcurrentSaveTest, ::testing::Values(QStringLiteral("edit"), QStringLiteral("type")),
                         [](const auto& info) { return info.param.toStdString(); });

namespace {

class ConcurrentSaveSqlTest : public vesktest::PgServerDirTest
{
};

} // namespace

TEST_F(ConcurrentSaveSqlTest, EverySaveOfSeveralDesktopsIsKeptOnTheServer)
{
    UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
    AddMissingTestStatuses(db->DatabaseName(), {{"Open", 0}});
    for (const QString& mode : {QStringLiteral("edit"), QStringLiteral("type")})
        for (int count : ProcessCounts()) {
            AddRequestOne(db.get());
            const TLoopResult result = RunDesktops(server, QStringLiteral("ADMIN"), QStringLiteral("a"), count, mode, Rounds());
            CheckRequest(db.get(), QStringLiteral("PostgreSQL"), count, mode, result);
        }
}
