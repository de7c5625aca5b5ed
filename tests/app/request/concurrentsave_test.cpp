// Several desktops saving one request at once, each a real process with the request window,
// on one server directory (the embedded tables) and on the PostgreSQL server: every save a
// window reports as done is in the stored row, and every history row names exactly the
// change of its own save. The rounds start the edit with F9 and, as a person also does, by
// typing into the Description of a window that was only browsing.
//
// Beside the Description edits, desktops that add notes and attachments to the same
// request: each is stored once, and no history row of theirs names a Description change.
// Desktops each on a request of their own add the same request as a child at the same
// moment through the Related page: one of them links it, the others are refused with the
// box the relation service gives, and the child has one parent.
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

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct TLoopResult
{
    QStringList Saved;
    int Refused = 0;
    QStringList Refusals;   // the captions of the boxes shown, once each
    QStringList Texts;      // the text of the first box of each refusal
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

// Runs one desktop of the loop per mode at once, each with a home of its own; desktop k
// gets the seed Seed + k. With Barrier every round starts on all desktops together.
TLoopResult RunDesktops(const QString& Server, const QString& Login, const QString& Password, const QStringList& Modes,
                        int Rounds, int Seed = 1000, bool Barrier = false)
{
    std::vector<std::unique_ptr<QProcess>> desktops;
    const QString barrier = vesktest::newTempDir(QStringLiteral("barrier"));
    for (int k = 0; k < Modes.size(); ++k) {
        const QString& mode = Modes[k];
        auto p = std::make_unique<QProcess>();
        const QString home = vesktest::newTempDir(QStringLiteral("desk"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("HOME"), home);
        if (Barrier)
            env.insert(QStringLiteral("VESK_LOOP_BARRIER"), barrier + QLatin1Char(':') + QString::number(Modes.size()));
        p->setProcessEnvironment(env);
        if (qEnvironmentVariableIsSet("SAVELOOP_DEBUG"))
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(vesktest::helperProgram("app", "saveloop"),
                 {Server, Login, Password, QStringLiteral("%1P%2").arg(mode == QLatin1String("extra") ? QStringLiteral("X") : mode.left(1).toUpper()).arg(k), QString::number(Rounds),
                  QString::number(Seed + k), mode});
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
                // Every refusal tells the user why.
                EXPECT_FALSE(captions.trimmed().isEmpty()) << "a round was refused without a message: " << line.toStdString();
                if (!result.Refusals.contains(captions))
                    result.Refusals << captions;
            } else if (line.startsWith(QLatin1String("text "))) {
                result.Texts << line.section(QLatin1Char(' '), 2);
            }
        }
    }
    return result;
}

TLoopResult RunDesktops(const QString& Server, const QString& Login, const QString& Password, int Count,
                        const QString& Mode, int Rounds)
{
    return RunDesktops(Server, Login, Password, QStringList(Count, Mode), Rounds);
}

// Checks the stored Description and the history rows of request 1 against the saves the
// windows reported; prints the figures.
void CheckRequest(TDatabase* Db, const QString& Backend, int Count, const QString& Mode, const TLoopResult& All)
{
    // The Description saves; the desktops of notes and attachments ("X...") change none.
    TLoopResult Result = All;
    Result.Saved.clear();
    for (const QString& mark : All.Saved)
        if (!mark.startsWith(QLatin1Char('X')))
            Result.Saved << mark;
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

namespace {

// The notes and attachments of request 1 against the saves of the "extra" desktops: each
// saved one is stored once. Returns the number checked.
int CheckNotesAndAttachments(TDatabase* Db, const TLoopResult& Result)
{
    QStringList stored;
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Comments, tnLogCmt, fn_ID)};
    q.Open();
    for (; !q.Eof(); q.Next())
        stored << q.Fields(0)->AsString().trimmed();
    q.Close();
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Name, tnLogAtt, fn_ID)};
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const QString name = q.Fields(0)->AsString();
        stored << name.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    }
    q.Close();
    int checked = 0;
    for (const QString& mark : Result.Saved) {
        if (!mark.startsWith(QLatin1Char('X')))
            continue;
        ++checked;
        EXPECT_EQ(stored.count(mark), 1) << "the note or attachment " << mark.toStdString() << " is stored "
                                         << stored.count(mark) << " times";
    }
    return checked;
}

// Requests 1 (shared), 10 .. 10 + desktops (each desktop's own) and 101 .. 100 + rounds
// (the children the desktops add).
void AddRequests(TDatabase* Db, int Desktops, int Rounds)
{
    AddRequestOne(Db);
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLogRel));
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLogCmt));
    Db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLogAtt));
    for (int id : [&] {
             QList<int> ids;
             for (int k = 0; k < Desktops; ++k)
                 ids << 10 + k;
             for (int n = 1; n <= Rounds; ++n)
                 ids << 100 + n;
             return ids;
         }())
        Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, 'Part', 'Open', 'x')")
                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_),
                    {id});
}

// Every child has one parent at most, with its mirror; every link a window reported saved
// is stored; every refusal is the box of the relation service. Prints the figures.
void CheckRelations(TDatabase* Db, const QString& Backend, int Count, int Rounds, const TLoopResult& Result)
{
    int linked = 0, twoParents = 0;
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    for (int n = 1; n <= Rounds; ++n) {
        const int child = 100 + n;
        QList<int> parents, mirrors;
        q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 AND %5 = 1").arg(fnOther_ID_, tnLogRel, fnID_).arg(child).arg(fnRelation_)};
        q.Open();
        for (; !q.Eof(); q.Next())
            parents << q.Fields(0)->AsInteger();
        q.Close();
        q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 AND %5 = 2").arg(fnID_, tnLogRel, fnOther_ID_).arg(child).arg(fnRelation_)};
        q.Open();
        for (; !q.Eof(); q.Next())
            mirrors << q.Fields(0)->AsInteger();
        q.Close();
        std::sort(parents.begin(), parents.end());
        std::sort(mirrors.begin(), mirrors.end());
        EXPECT_EQ(parents, mirrors) << "child " << child;
        EXPECT_LE(parents.size(), 1) << "child " << child << " has the parents " << parents.size();
        if (parents.size() > 1)
            ++twoParents;
        // The desktop that reported the link saved is the parent.
        QStringList savers;
        for (const QString& mark : Result.Saved)
            if (mark.section(QLatin1Char('-'), 1).toInt() == n)
                savers << mark;
        EXPECT_EQ(savers.size(), parents.size()) << "child " << child << ": saved by " << savers.join(QLatin1Char(',')).toStdString();
        for (const QString& mark : savers)
            EXPECT_TRUE(parents.contains(10 + mark.section(QLatin1Char('-'), 0, 0).mid(2).toInt())) << mark.toStdString();
        linked += parents.isEmpty() ? 0 : 1;
    }
    const QRegularExpression box(QStringLiteral("^Cannot Relate: Cannot relate items\\. Record 1\\d\\d already has a parent\\.$"));
    for (const QString& text : Result.Texts)
        EXPECT_TRUE(box.match(text).hasMatch()) << text.toStdString();
    for (const QString& captions : Result.Refusals)
        EXPECT_EQ(captions, QStringLiteral("Cannot Relate"));
    std::printf("%s, %d desktops, relations: children %d, linked %d, links saved %lld, refused %d (%s), with two parents %d\n",
                qPrintable(Backend), Count, Rounds, linked, static_cast<long long>(Result.Saved.size()), Result.Refused,
                qPrintable(Result.Refusals.join(QStringLiteral("; "))), twoParents);
    EXPECT_EQ(linked, Rounds);
}

QStringList MixedModes(int Count)
{
    QStringList modes;
    for (int k = 0; k < Count; ++k)
        modes << (k % 2 == 0 ? QStringLiteral("edit") : QStringLiteral("extra"));
    return modes;
}

void RunSharedWork(TDatabase* Db, const QString& Server, const QString& Password, const QString& Backend)
{
    for (int count : ProcessCounts()) {
        AddRequests(Db, count, Rounds());
        const TLoopResult mixed = RunDesktops(Server, QStringLiteral("ADMIN"), Password, MixedModes(count), Rounds());
        CheckRequest(Db, Backend, count, QStringLiteral("edit beside notes and attachments"), mixed);
        const int extras = CheckNotesAndAttachments(Db, mixed);
        std::printf("%s, %d desktops: notes and attachments saved and stored once %d\n", qPrintable(Backend), count, extras);
        EXPECT_GT(extras, 0);

        AddRequests(Db, count, Rounds());
        const TLoopResult links =
            RunDesktops(Server, QStringLiteral("ADMIN"), Password, QStringList(count, QStringLiteral("relate")), Rounds(), 10, true);
        CheckRelations(Db, Backend, count, Rounds(), links);
    }
}

} // namespace

TEST(SharedWork, NotesAttachmentsAndRelationsOfSeveralDesktopsOnTheEmbeddedTables)
{
    const QString server = vesktest::newTempDir(QStringLiteral("server"));
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString database = server + QStringLiteral("/Database");
    AddMissingTestStatuses(database, {{"Open", 0}});
    TTable log;
    log.SetDatabaseName(database);
    RunSharedWork(log.Database(), server, QString(), QStringLiteral("SQLite"));
}

TEST_F(ConcurrentSaveSqlTest, NotesAttachmentsAndRelationsOfSeveralDesktopsOnTheServer)
{
    UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
    AddMissingTestStatuses(db->DatabaseName(), {{"Open", 0}});
    RunSharedWork(db.get(), server, QStringLiteral("a"), QStringLiteral("PostgreSQL"));
}
