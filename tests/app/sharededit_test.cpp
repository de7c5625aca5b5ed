// Several desktops, each a real process driving the program's windows, on one server
// directory, on the embedded tables and on the PostgreSQL server:
// - administrators keeping one code of a lookup table, and one person of People, at once
//   (Edit, the change, Save; New, Save): every save a window reports done is stored once,
//   every code added exists once, and every refusal carries a message;
// - eight administrators editing one person while others add people that push him off the
//   page between each one's search and Edit, the window's refresh tick in between: every
//   edit lands on the person found;
// - a request deleted beside an edit of it, through the request window and the main
//   window's Delete All: while the edit lasts the delete is refused at once with the edit's
//   own "Record locked by another user." (Delete All before it deletes any request, naming
//   the request), the edit's save is kept, a later delete goes through, and the editing
//   window moves off the deleted request at its next poll;
// - a Description typed into a request that another desktop has just deleted, the typing
//   after the poll that finds it gone or its first key finding it gone: the typing desktop
//   is told, and no save lands on a request other than the one typed into;
// - two desktops editing requests while the PostgreSQL server restarts, and while it stays
//   down over several polls: the polls after a restart go on without a box, an outage shows
//   one box however many polls meet it, a save during it is refused in plain words with the
//   typed text kept in the window, and the saves once the server is back are stored.
//
// VESK_SHAREDEDIT_ROUNDS runs the lookup rounds longer by hand; the figures are printed.
#include "app/startup/programhost.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "tests/app/pgserverdir.h"
#include "helperdesktop.h"
#include "lookuprows.h"
#include "ownpgserver.h"
#include "peoplerows.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

int Rounds()
{
    const int rounds = qEnvironmentVariableIntValue("VESK_SHAREDEDIT_ROUNDS");
    return rounds > 0 ? rounds : 10;
}

using Desktop = vesktest::HelperDesktop;
using vesktest::AddRequests;
using vesktest::Scalar;
constexpr int RunMs = Desktop::RunMs;

struct TLookupRun
{
    QStringList Saved, Added;
    int Refused = 0;
    QStringList Kinds;   // the refusals' texts, once each
};

TLookupRun RunLookupDesktops(const QString& Server, const QString& Login, const QString& Password, int Count,
                             const QString& Table, const QString& Code)
{
    // Every run marks its texts and codes with markers of its own: a code added by an
    // earlier run would be refused as a duplicate, and a text of an earlier run counted.
    static int runs = 0;
    ++runs;
    std::vector<std::unique_ptr<Desktop>> desktops;
    for (int k = 0; k < Count; ++k)
        desktops.push_back(std::make_unique<Desktop>(
            QStringList{QStringLiteral("lookup"), Server, Login, Password, QStringLiteral("R%1D%2").arg(runs).arg(k),
                        QString::number(Rounds()), QString::number(2000 + k), Table, Code}));
    TLookupRun run;
    const QDeadlineTimer deadline(RunMs);
    for (auto& d : desktops)
        for (const QString& line : d->Finish(deadline)) {
            if (line.startsWith(QLatin1String("saved ")))
                run.Saved << line.mid(6);
            else if (line.startsWith(QLatin1String("added ")))
                run.Added << line.mid(6);
            else if (line.startsWith(QLatin1String("refused "))) {
                ++run.Refused;
                const QString text = line.section(QLatin1Char(' '), 2).trimmed();
                EXPECT_FALSE(text.isEmpty()) << "a refusal without a message: " << line.toStdString();
                // The kind of refusal: its first sentence.
                const QString kind = text.section(QLatin1Char('.'), 0, 0);
                if (!run.Kinds.contains(kind))
                    run.Kinds << kind;
            }
        }
    return run;
}

QString Text(TDatabase* Db, const QString& Sql)
{
    TQuery q;
    q.SetDatabaseName(Db->DatabaseName());
    q.SQL() = QStringList{Sql};
    q.Open();
    return q.IsEmpty() ? QString() : q.Fields(0)->AsString();
}

// Every save reported done is in the stored row once; every code added exists once.
void CheckLookup(TDatabase* Db, const QString& Backend, int Count, const QString& Table, const QString& KeyField,
                 const QString& Code, const TLookupRun& Run)
{
    int lost = 0;
    const QString where = QStringLiteral(" FROM %1 WHERE %2 = '%3'").arg(Table, KeyField, Code);
    if (Table == tnPeople) {
        // Each save added one to the number in the person's Business Phone.
        const int stored = Text(Db, QStringLiteral("SELECT ") + fnBusiness_Phone_ + where).toInt();
        lost = int(Run.Saved.size()) - stored;
        EXPECT_EQ(stored, Run.Saved.size()) << "saves reported done against the count stored";
    } else {
        const QString notes = Text(Db, QStringLiteral("SELECT ") + fnNotes_ + where);
        for (const QString& mark : Run.Saved) {
            int times = 0;
            for (auto it = QRegularExpression(QStringLiteral(" %1( |$)").arg(QRegularExpression::escape(mark))).globalMatch(notes);
                 it.hasNext(); it.next())
                ++times;
            if (times != 1) {
                ++lost;
                ADD_FAILURE() << "save " << mark.toStdString() << " is stored " << times << " times";
            }
        }
    }
    int missing = 0;
    for (const QString& code : Run.Added) {
        const int rows = Scalar(Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'").arg(Table, KeyField, code));
        if (rows != 1) {
            ++missing;
            ADD_FAILURE() << "added " << code.toStdString() << " is stored " << rows << " times";
        }
    }
    std::printf("%s, lookup window on %s, %d desktops: saves %lld, lost %d, added %lld, missing %d, refused %d (%s)\n",
                qPrintable(Backend), qPrintable(Table), Count, static_cast<long long>(Run.Saved.size()), lost,
                static_cast<long long>(Run.Added.size()), missing, Run.Refused, qPrintable(Run.Kinds.join(QStringLiteral("; "))));
    EXPECT_GT(Run.Saved.size(), 0);
}

// Eight desktops on one person of People, in two halves: while four stand on the person their
// search found, the other four add people that sort just before him, more than a page of them
// together; then each of the four has the window's refresh tick and edits. Every edit lands on
// the person found, none on a person added meanwhile.
void EditOnePersonAcrossTicks(TDatabase* Db, const QString& Backend, const QString& Server, const QString& Password,
                              const QString& Person)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Desktop>> desktops;
    for (int k = 0; k < 8; ++k)
        desktops.push_back(std::make_unique<Desktop>(
            QStringList{QStringLiteral("steps"), Server, QStringLiteral("ADMIN"), Password, tnPeople}));
    int rows = 0;
    for (auto& d : desktops) {
        const QString line = d->Line();
        ASSERT_TRUE(line.startsWith(QLatin1String("ready "))) << line.toStdString();
        rows = std::max(rows, line.mid(6).toInt());
    }
    ASSERT_GT(rows, 0);
    // The codes sort just before the person's: his code with its last character one lower.
    const QString before = Person.chopped(1) + QChar(Person.back().unicode() - 1);
    const int adds = rows / 4 + 2;
    int saved = 0;
    QStringList edited;
    for (int half : {0, 1}) {
        std::vector<Desktop*> editors, adders;
        for (int k = 0; k < 8; ++k)
            ((k < 4) == (half == 0) ? editors : adders).push_back(desktops[size_t(k)].get());
        for (Desktop* e : editors) {
            e->Send("search " + Person.toUtf8());
            ASSERT_EQ(e->Line(), QStringLiteral("found ") + Person);
        }
        // The adders work at once, each through its own window.
        QList<QStringList> codes;
        for (int a = 0; a < int(adders.size()); ++a) {
            codes << QStringList();
            for (int n = 0; n < adds; ++n) {
                const QString code = QStringLiteral("%1-%2-%3-%4").arg(before).arg(half).arg(a).arg(n, 2, 10, QLatin1Char('0'));
                codes.last() << code;
                adders[size_t(a)]->Send("add " + code.toUtf8());
            }
        }
        for (int a = 0; a < int(adders.size()); ++a)
            for (const QString& code : codes[a])
                EXPECT_EQ(adders[size_t(a)]->Line(), QStringLiteral("added ") + code);
        for (Desktop* e : editors) {
            e->Send("tick");
            EXPECT_EQ(e->Line(), QStringLiteral("shows ") + Person) << "the refresh tick moved the window off the person";
            e->Send("edit");
            const QString line = e->Line();
            if (line.startsWith(QLatin1String("saved "))) {
                ++saved;
                edited << line.mid(6);
            }
            EXPECT_EQ(line, QStringLiteral("saved ") + Person);
        }
    }
    for (auto& d : desktops)
        d->Send("quit");
    for (auto& d : desktops)
        d->Finish();
    const int stored = Text(Db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'").arg(fnBusiness_Phone_, tnPeople, fnPerson_, Person)).toInt();
    const int others = Scalar(Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 <> '' AND %3 <> '%4'")
                                      .arg(tnPeople, fnBusiness_Phone_, fnPerson_, Person));
    EXPECT_EQ(saved, 8);
    EXPECT_EQ(stored, saved) << "edits reported done against the count stored on " << Person.toStdString();
    EXPECT_EQ(others, 0) << "edits stored on other people: " << edited.join(QLatin1Char(' ')).toStdString();
    std::printf("%s, refresh tick between search and edit, 8 desktops, %d rows a page, %d people added: edits %d, "
                "on the person %d, on others %d (%lld ms)\n",
                qPrintable(Backend), rows, 8 * adds, saved, stored, others, static_cast<long long>(clock.elapsed()));
}

bool Exists(TDatabase* Db, int ID)
{
    return Scalar(Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(tnLog, fn_ID).arg(ID)) == 1;
}

// A delete run beside an edit must end long before the edit does: the edit waits for the
// test, so a delete that waits for the edit is seen here.
constexpr int PromptMs = 20000;

// The line of a delete desktop run while an edit holds its request.
QString DeleteBesideEdit(const QStringList& Arguments, Desktop& Editor)
{
    Desktop deleter(Arguments);
    QElapsedTimer clock;
    clock.start();
    QString line = deleter.Line(PromptMs);
    if (line.isEmpty()) {
        ADD_FAILURE() << "the delete waited for the other desktop's edit";
        Editor.Send("save");
        line = deleter.Line();
    }
    deleter.Finish();
    std::printf("  %s beside an edit: %s (%lld ms)\n", qPrintable(Arguments.value(0)), qPrintable(line),
                static_cast<long long>(clock.elapsed()));
    return line;
}

void ExpectLockRefusal(const QString& Line, const QString& Editor)
{
    EXPECT_TRUE(Line.startsWith(QLatin1String("refused "))) << Line.toStdString();
    EXPECT_TRUE(Line.contains(QLatin1String("Record locked by another user."))) << Line.toStdString();
    // The lock area names the desktop's user, and so does the server through the label of
    // the connection that holds the row; never the server's own words.
    EXPECT_TRUE(Line.contains(QStringLiteral("Table: ") + tnLog, Qt::CaseInsensitive)) << Line.toStdString();
    EXPECT_TRUE(Line.contains(QStringLiteral("User: ") + Editor)) << Line.toStdString();
    EXPECT_FALSE(Line.contains(QLatin1String("could not obtain lock"))) << Line.toStdString();
}

// Two desktops: one edits request 1, the other deletes it through the request window.
// Four: two edit requests 2 and 4; a third deletes request 2 through the request window
// and the fourth deletes all of the main window's list, which is refused whole at request 2.
void DeleteBesideEdits(TDatabase* Db, const QString& Server, const QString& Password, bool Embedded)
{
    const QString login = QStringLiteral("ADMIN");
    int refusals = 0, deletes = 0, saves = 0;
    {
        AddRequests(Db, 1);
        Desktop editor({QStringLiteral("edit"), Server, login, Password, QStringLiteral("1"), QStringLiteral(" kept")});
        ASSERT_EQ(editor.Line(), QStringLiteral("editing"));
        ExpectLockRefusal(DeleteBesideEdit({QStringLiteral("delete"), Server, login, Password, QStringLiteral("1")}, editor),
                          login);
        ++refusals;
        EXPECT_TRUE(Exists(Db, 1));
        editor.Send("save");
        EXPECT_EQ(editor.Line(), QStringLiteral("saved"));
        ++saves;
        EXPECT_EQ(Text(Db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fnDescription_, tnLog, fn_ID)),
                  QStringLiteral("start kept"));
        // The edit has ended: the delete goes through, before the editing window has polled
        // since its own save.
        Desktop deleter({QStringLiteral("delete"), Server, login, Password, QStringLiteral("1")});
        EXPECT_EQ(deleter.Line(), QStringLiteral("deleted"));
        deleter.Finish();
        ++deletes;
        EXPECT_FALSE(Exists(Db, 1));
        editor.Send("poll");
        EXPECT_EQ(editor.Line(), QStringLiteral("shows none")) << "the window stays on the deleted request";
        editor.Send("quit");
        editor.Finish();
    }
    {
        AddRequests(Db, 4);
        Desktop second({QStringLiteral("edit"), Server, login, Password, QStringLiteral("2"), QStringLiteral(" two")});
        Desktop fourth({QStringLiteral("edit"), Server, login, Password, QStringLiteral("4"), QStringLiteral(" four")});
        ASSERT_EQ(second.Line(), QStringLiteral("editing"));
        ASSERT_EQ(fourth.Line(), QStringLiteral("editing"));
        ExpectLockRefusal(DeleteBesideEdit({QStringLiteral("delete"), Server, login, Password, QStringLiteral("2")}, second),
                          login);
        // Delete All takes every request's lock before it deletes any: it is refused whole,
        // naming the first request edited elsewhere, and every request stays.
        const QString all = DeleteBesideEdit({QStringLiteral("deleteall"), Server, login, Password}, second);
        ExpectLockRefusal(all, login);
        EXPECT_TRUE(all.contains(QLatin1String("Request 2 is being edited on another desktop: no request was deleted.")))
            << all.toStdString();
        refusals += 2;
        for (int id = 1; id <= 4; ++id)
            EXPECT_TRUE(Exists(Db, id)) << "request " << id << " was deleted by a refused Delete All";
        for (Desktop* editor : {&second, &fourth}) {
            editor->Send("save");
            EXPECT_EQ(editor->Line(), QStringLiteral("saved"));
            ++saves;
        }
        EXPECT_EQ(Text(Db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fnDescription_, tnLog, fn_ID)),
                  QStringLiteral("start two"));
        EXPECT_EQ(Text(Db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 4").arg(fnDescription_, tnLog, fn_ID)),
                  QStringLiteral("start four"));
        Desktop again({QStringLiteral("deleteall"), Server, login, Password});
        EXPECT_EQ(again.Line(), QStringLiteral("deleted 0"));
        again.Finish();
        deletes += 4;
        for (Desktop* editor : {&second, &fourth}) {
            editor->Send("poll");
            EXPECT_EQ(editor->Line(), QStringLiteral("shows none")) << "the window stays on the deleted request";
            editor->Send("quit");
            editor->Finish();
        }
    }
    std::printf("%s, delete beside an edit, 2 and 4 desktops: saves %d, lost 0 checked, deletes %d, refused %d\n",
                Embedded ? "SQLite" : "PostgreSQL", saves, deletes, refusals);
}

// Two desktops: one shows request 2 of three on its Description page, the other deletes
// request 2 through the request window; then the first types a Description and saves (F2),
// once after its poll has found request 2 gone and once with the first key finding it gone.
// The typing desktop is told each time, and no other request takes the Description.
void DescribeBesideDeletes(TDatabase* Db, const QString& Server, const QString& Password, bool Embedded)
{
    const QString login = QStringLiteral("ADMIN");
    int told = 0, carried = 0;
    for (const bool pollFirst : {true, false}) {
        SCOPED_TRACE(pollFirst ? "typed after the poll" : "typed before the poll");
        AddRequests(Db, 3);
        Desktop typist({QStringLiteral("describe"), Server, login, Password, QStringLiteral("2"), QStringLiteral(" typed on")});
        ASSERT_EQ(typist.Line(), QStringLiteral("ready"));
        {
            Desktop deleter({QStringLiteral("delete"), Server, login, Password, QStringLiteral("2")});
            ASSERT_EQ(deleter.Line(), QStringLiteral("deleted"));
            deleter.Finish();
        }
        QList<QByteArray> commands{"type", "save"};
        if (pollFirst)
            commands.prepend("poll");
        QStringList lines;
        for (const QByteArray& command : commands) {
            typist.Send(command);
            lines << typist.Line();
        }
        typist.Send("quit");
        typist.Finish();
        // The first command that met the deleted request told of it; nothing else was shown.
        ASSERT_EQ(lines.size(), pollFirst ? 3 : 2);
        EXPECT_TRUE(lines[0].contains(QLatin1String(" | Record Deleted: "))) << lines[0].toStdString();
        if (pollFirst) {
            EXPECT_TRUE(lines[0].contains(QLatin1String("Work Request 2 has been deleted by another user.")))
                << lines[0].toStdString();
        }
        for (const QString& line : lines.mid(1))
            EXPECT_FALSE(line.contains(QLatin1String(" | "))) << line.toStdString();
        told += lines[0].contains(QLatin1String("Record Deleted")) ? 1 : 0;
        EXPECT_FALSE(Exists(Db, 2));
        const int moved = Scalar(Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 <> 'start'").arg(tnLog, fnDescription_));
        EXPECT_EQ(moved, 0) << "a Description typed into request 2 was saved on another request: " << lines.join(" / ").toStdString();
        carried += moved;
    }
    std::printf("%s, Description typed beside a delete, 2 desktops: told %d of 2, carried into another request %d\n",
                Embedded ? "SQLite" : "PostgreSQL", told, carried);
}

// A server directory on the embedded tables with ADMIN and BOB, code "1" of Priority and the Open
// status.
QString EmbeddedServer()
{
    const QString server = vesktest::newTempDir(QStringLiteral("server"));
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString database = server + QStringLiteral("/Database");
    AddMissingTestStatuses(database, {{"Open", 0}});
    AddLookupRow(database, tnPriority, {QStringLiteral("1")}, 0);
    TTable people;
    people.SetDatabaseName(database);
    people.SetTableName(tnPeople);
    people.Open();
    for (const auto& [id, group] : QList<QPair<QString, QString>>{{"ADMIN", "System"}, {"BOB", "User"}}) {
        people.Append();
        people.FieldByName(fnPerson_)->SetAsString(id);
        people.FieldByName(fn_Perm)->SetAsString(group);
        people.FieldByName(fn_Inactive)->SetAsInteger(0);
        people.FieldByName(fn_Profile_Type)->SetAsInteger(1);
        people.Post();
    }
    return server;
}

} // namespace

TEST(SharedEdit, LookupSavesOfSeveralAdministratorsAreKeptOnTheEmbeddedTables)
{
    const QString server = EmbeddedServer();
    TTable any;
    any.SetDatabaseName(server + QStringLiteral("/Database"));
    for (int count : {2, 4}) {
        CheckLookup(any.Database(), QStringLiteral("SQLite"), count, tnPriority, fn_PRIORITY, QStringLiteral("1"),
                    RunLookupDesktops(server, QStringLiteral("ADMIN"), QString(), count, tnPriority, QStringLiteral("1")));
        CheckLookup(any.Database(), QStringLiteral("SQLite"), count, tnPeople, fnPerson_, QStringLiteral("BOB"),
                    RunLookupDesktops(server, QStringLiteral("ADMIN"), QString(), count, tnPeople, QStringLiteral("BOB")));
        any.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = NULL").arg(tnPeople, fnBusiness_Phone_));
    }
}

TEST(SharedEdit, EditsAfterTheRefreshTickStayOnThePersonFoundOnTheEmbeddedTables)
{
    const QString server = EmbeddedServer();
    TTable any;
    any.SetDatabaseName(server + QStringLiteral("/Database"));
    EditOnePersonAcrossTicks(any.Database(), QStringLiteral("SQLite"), server, QString(), QStringLiteral("BOB"));
}

TEST(SharedEdit, ADeleteBesideAnEditIsRefusedOnTheEmbeddedTables)
{
    const QString server = EmbeddedServer();
    TTable any;
    any.SetDatabaseName(server + QStringLiteral("/Database"));
    DeleteBesideEdits(any.Database(), server, QString(), true);
}

TEST(SharedEdit, ADescriptionTypedBesideADeleteStaysOffTheOtherRequestsOnTheEmbeddedTables)
{
    const QString server = EmbeddedServer();
    TTable any;
    any.SetDatabaseName(server + QStringLiteral("/Database"));
    DescribeBesideDeletes(any.Database(), server, QString(), true);
}

namespace {

class SharedEditSqlTest : public vesktest::PgServerDirTest
{
protected:
    void SetUp() override
    {
        PgServerDirTest::SetUp();
        if (HasFatalFailure())
            return;
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
        AddMissingTestStatuses(db->DatabaseName(), {{"Open", 0}});
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('1', 0)").arg(tnPriority, fn_PRIORITY, fn_Inactive));
    }
};

} // namespace

TEST_F(SharedEditSqlTest, LookupSavesOfSeveralAdministratorsAreKeptOnTheServer)
{
    for (int count : {2, 4}) {
        CheckLookup(db.get(), QStringLiteral("PostgreSQL"), count, tnPriority, fn_PRIORITY, QStringLiteral("1"),
                    RunLookupDesktops(server, QStringLiteral("ADMIN"), QStringLiteral("a"), count, tnPriority, QStringLiteral("1")));
        CheckLookup(db.get(), QStringLiteral("PostgreSQL"), count, tnPeople, fnPerson_, QStringLiteral("USER1"),
                    RunLookupDesktops(server, QStringLiteral("ADMIN"), QStringLiteral("a"), count, tnPeople, QStringLiteral("USER1")));
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = NULL").arg(tnPeople, fnBusiness_Phone_));
    }
}

TEST_F(SharedEditSqlTest, EditsAfterTheRefreshTickStayOnThePersonFoundOnTheServer)
{
    EditOnePersonAcrossTicks(db.get(), QStringLiteral("PostgreSQL"), server, QStringLiteral("a"), QStringLiteral("USER1"));
}

TEST_F(SharedEditSqlTest, ADeleteBesideAnEditIsRefusedAtOnceOnTheServer)
{
    DeleteBesideEdits(db.get(), server, QStringLiteral("a"), false);
}

TEST_F(SharedEditSqlTest, ADescriptionTypedBesideADeleteStaysOffTheOtherRequestsOnTheServer)
{
    DescribeBesideDeletes(db.get(), server, QStringLiteral("a"), false);
}

namespace {

// The server directory's settings send the desktops to a server of the test's own, which
// the test stops and starts under them.
class ServerRestartTest : public vesktest::PgServerDirTest
{
protected:
    static void SetUpTestSuite() { own = new vesktest::OwnPgServer; }
    static void TearDownTestSuite()
    {
        delete own;
        own = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(own->Ok()) << own->Error().toStdString();
        PgServerDirTest::SetUp();
        if (HasFatalFailure())
            return;
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
        AddMissingTestStatuses(db->DatabaseName(), {{"Open", 0}});
    }
    // A request's Description as stored, read on a connection of its own (the fixture's
    // went with the restarts).
    QString Description(int ID)
    {
        db->Close();
        db->Open();
        return Text(db.get(), QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4 = %5")
                                  .arg(fnDescription_, pg->Name(), tnLog, fn_ID)
                                  .arg(ID));
    }

    static vesktest::OwnPgServer* own;
};

vesktest::OwnPgServer* ServerRestartTest::own = nullptr;

} // namespace

TEST_F(ServerRestartTest, EditingDesktopsGoOnAfterTheServerRestartsAndOneBoxTellsOfAnOutage)
{
    AddRequests(db.get(), 2);
    const QString login = QStringLiteral("ADMIN"), password = QStringLiteral("a");
    Desktop first({QStringLiteral("edit"), server, login, password, QStringLiteral("1"), QStringLiteral(" one")});
    Desktop second({QStringLiteral("edit"), server, login, password, QStringLiteral("2"), QStringLiteral(" two")});
    ASSERT_EQ(first.Line(), QStringLiteral("editing"));
    ASSERT_EQ(second.Line(), QStringLiteral("editing"));

    // A restart between two polls: nobody is told, and the first desktop's save is kept.
    ASSERT_TRUE(own->Stop()) << own->Error().toStdString();
    ASSERT_TRUE(own->Start()) << own->Error().toStdString();
    for (Desktop* desktop : {&first, &second}) {
        desktop->Send("tick");
        EXPECT_EQ(desktop->Line(), QStringLiteral("boxes 0"));
    }
    first.Send("save");
    EXPECT_EQ(first.Line(), QStringLiteral("saved"));

    // An outage over several polls: one box, then quiet polls; a save meanwhile is refused
    // plainly and the typed text stays in the window.
    ASSERT_TRUE(own->Stop()) << own->Error().toStdString();
    QStringList ticks;
    for (int i = 0; i < 4; ++i) {
        second.Send("tick");
        ticks << second.Line();
    }
    EXPECT_EQ(ticks, QStringList({QStringLiteral("boxes 1 Database Connection Lost"), QStringLiteral("boxes 0"),
                                  QStringLiteral("boxes 0"), QStringLiteral("boxes 0")}));
    second.Send("save");
    const QString refused = second.Line();
    EXPECT_TRUE(refused.startsWith(QLatin1String("refused Database Connection Lost: The connection to the database server was lost.")))
        << refused.toStdString();
    second.Send("text");
    EXPECT_EQ(second.Line(), QStringLiteral("text kept"));

    // The server is back: the polls and the save go through.
    ASSERT_TRUE(own->Start()) << own->Error().toStdString();
    second.Send("tick");
    EXPECT_EQ(second.Line(), QStringLiteral("boxes 0"));
    second.Send("save");
    EXPECT_EQ(second.Line(), QStringLiteral("saved"));
    for (Desktop* desktop : {&first, &second}) {
        desktop->Send("quit");
        desktop->Finish();
    }
    EXPECT_EQ(Description(1), QStringLiteral("start one"));
    EXPECT_EQ(Description(2), QStringLiteral("start two"));
}
