// A team's first working day on a real desktop, with the mistakes people make, checked step
// by step against the database. The real program starts with empty folders and makes its
// embedded server directory; ADMIN logs in, registers himself and a colleague in People and
// adds the status and project codes; five requests are filed with values from the lists, one
// of them after a next-action date that does not exist, which the program refuses while it
// stays up and keeps the edit; request 1 gets a note, an attachment and a child; closing it
// is refused while the child is open and accepted once the child is closed; a tab of open
// requests is made and View Detail shows its request; a request and the default report are
// printed to PDF files that pdftotext reads back. A second session finds the tab and the
// window sizes as they were left and a new request that stays unsaved until saved; then a
// colleague in a second program saves a request that ADMIN has open, and ADMIN's window
// prints the colleague's title. Every window passed is grabbed (run it again with
// QT_SCALE_FACTOR=1.5 for the 150 % pictures), every failed check grabs the screen, and the
// time from the save key to the saved caption of each new request is printed as "desktop
// save ms", and the time until the window answers the next key as "desktop save ready ms".
#include "data/schema/schemanames.h"
#include "platform/db/query.h"

#include "desktop.h"
#include "leavevesk.h"
#include "runtool.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <vector>

namespace {

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

// The screen at every failed check, so a failure far from a window wait still shows what
// the user would have seen.
class TGrabOnFailure : public ::testing::EmptyTestEventListener
{
public:
    explicit TGrabOnFailure(vesktest::Desktop& Desktop) : m_desktop(Desktop) {}
    void OnTestPartResult(const ::testing::TestPartResult& Result) override
    {
        if (!Result.failed() || m_grabbing)
            return;
        m_grabbing = true;
        const QString shot = m_desktop.Grab(QStringLiteral("workday-failure-%1-%2.png").arg(++m_count).arg(Scale()));
        std::cerr << "screen at the failure: " << shot.toStdString() << std::endl;
        m_grabbing = false;
    }

private:
    vesktest::Desktop& m_desktop;
    int m_count = 0;
    bool m_grabbing = false;
};

// Keeps the listener for the length of the test.
struct TListenerScope
{
    explicit TListenerScope(::testing::TestEventListener* Listener) : Listener(Listener)
    {
        ::testing::UnitTest::GetInstance()->listeners().Append(Listener);
    }
    ~TListenerScope() { delete ::testing::UnitTest::GetInstance()->listeners().Release(Listener); }
    ::testing::TestEventListener* Listener;
};

// One day's road: the desktop, the program on it, and the database it writes.
class TDay
{
public:
    TDay(vesktest::Desktop& Desktop) : D(Desktop) {}

    vesktest::Desktop& D;
    QProcess* Vesk = nullptr;
    QString Main;
    QString Server;
    // The times from the save key to the saved caption, and to the window answering the
    // next key.
    std::vector<double> SaveTimes;
    std::vector<double> ReadyTimes;

    QString Database() const { return Server + QStringLiteral("/Database"); }

    QList<QVariantList> Rows(const QString& Sql) const
    {
        TQuery q;
        q.SetDatabaseName(Database());
        q.SQL() = QStringList{Sql};
        q.Open();
        QList<QVariantList> rows;
        for (; !q.Eof(); q.Next()) {
            QVariantList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i)->Value();
            rows << row;
        }
        return rows;
    }

    QVariant Value(const QString& Sql) const
    {
        const auto rows = Rows(Sql);
        return rows.isEmpty() || rows[0].isEmpty() ? QVariant() : rows[0][0];
    }

    // Polls the database until the query's first value reads Expected.
    bool WaitForValue(const QString& Sql, const QVariant& Expected, int TimeoutMs = 30000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < TimeoutMs) {
            if (Value(Sql).toString() == Expected.toString())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The screen as the user sees it at this step.
    void Shot(const QString& Step) { D.Grab(QStringLiteral("workday-") + Step + QLatin1Char('-') + Scale() + QStringLiteral(".png")); }

    std::string Why() { return D.Error().toStdString() + (Vesk ? Vesk->readAllStandardError().toStdString() : std::string()); }

    // A shown window of this program whose title matches, polled until the time is out.
    QString Find(const QString& Title, int TimeoutMs) { return D.WaitForWindowOf(Vesk->processId(), Title, TimeoutMs); }

    // Waits for a window; on a time-out the test fails with the screen and the program's
    // messages.
    QString Wait(const QString& Title, int TimeoutMs = 60000)
    {
        const QString id = Find(Title, TimeoutMs);
        if (id.isEmpty())
            D.WaitForWindow(Title, 0);
        EXPECT_FALSE(id.isEmpty()) << "waiting for " << Title.toStdString() << ": " << Why();
        return id;
    }

    // Keys to a window: activated first, then pressed one after the other.
    bool Keys(const QString& Window, const QStringList& Keys, int DelayMs = 80) { return D.Keys(Window, Keys, DelayMs); }

    bool Type(const QString& Text) { return D.XDoTool({"type", "--delay", "30", Text}); }

    // A key that opens a window, sent again when the window it should open did not come
    // (the focus reached the window after the key on a busy machine).
    QString KeyForWindow(const QString& Window, const QStringList& Keys, const QString& Title, int Tries = 3)
    {
        const QString id = D.KeyForWindow(Window, Keys, Title, Vesk->processId(), Tries);
        if (!id.isEmpty())
            return id;
        ADD_FAILURE() << "no window " << Title.toStdString() << " after " << Keys.join(' ').toStdString() << ": " << Why();
        return QString();
    }

    // A menu item (the menu's key, then the item's keys once the menu shows) that opens a
    // window, given again when the window did not come.
    QString MenuForWindow(const QString& Window, const QString& Menu, const QStringList& Item, const QString& Title)
    {
        const QString id = D.MenuForWindow(Window, Menu, Item, Title, Vesk->processId());
        if (!id.isEmpty())
            return id;
        ADD_FAILURE() << "no window " << Title.toStdString() << " after " << Menu.toStdString() << " "
                      << Item.join(' ').toStdString() << ": " << Why();
        return QString();
    }

    // Admin > the item Downs below People, the menu opened by its letter.
    QString AdminItem(int Downs, const QString& Title)
    {
        return MenuForWindow(Main, "alt+a", QStringList(Downs, QStringLiteral("Down")) << "Return", Title);
    }

    // F2 in a new request: the time until its caption names the saved request. With
    // Ready, Prior follows F2 at once and the time until the window shows the request
    // before it is the time until the window answers keys again (the work after the save,
    // the main window's refresh among it, is done). The window's caption is returned.
    QString SaveNew(const QString& Window, int Id, bool Ready = false)
    {
        const QString saved = QStringLiteral("Work Request %1").arg(Id);
        const QString prior = QStringLiteral("Work Request %1").arg(Id - 1);
        EXPECT_TRUE(D.Activate(Window));
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(D.XDoTool(Ready ? QStringList{"key", "--delay", "0", "F2", "Prior"} : QStringList{"key", "F2"}));
        double savedMs = -1;
        QString caption;
        while (clock.elapsed() < 60000) {
            caption = D.WindowName(Window);
            if (savedMs < 0 && (caption == saved || (Ready && caption == prior)))
                savedMs = clock.nsecsElapsed() / 1e6;
            if (caption == (Ready ? prior : saved))
                break;
            QThread::msleep(5);
        }
        EXPECT_EQ(caption, Ready ? prior : saved) << "after the save: " << Why();
        if (caption != (Ready ? prior : saved))
            return QString();
        SaveTimes.push_back(savedMs);
        if (Ready)
            ReadyTimes.push_back(clock.nsecsElapsed() / 1e6);
        return caption;
    }

    bool Running() const { return Vesk && Vesk->state() == QProcess::Running; }

    // The login dialog answered with the ID and no password; Main gets the main window.
    void LogIn(const QString& Id, const QString& Step)
    {
        ASSERT_EQ(Vesk->state(), QProcess::Running) << Vesk->errorString().toStdString();
        const QString login = Wait("^Zorvane Vesk Login$", 90000);
        ASSERT_FALSE(login.isEmpty());
        ASSERT_TRUE(Keys(login, {"ctrl+a"}));
        ASSERT_TRUE(Type(Id));
        Shot(Step);
        ASSERT_TRUE(Keys(login, {"Tab"}));
        Main = KeyForWindow(login, {"Return"}, " - Zorvane Vesk$");
        ASSERT_FALSE(Main.isEmpty());
    }

    // The request window moved with Prior or Next to request Id, then the title clicked,
    // where the form's keys start.
    void GoTo(const QString& Window, int Id)
    {
        const QString caption = QStringLiteral("Work Request %1").arg(Id);
        for (int i = 0; i < 10 && D.WindowName(Window) != caption; ++i) {
            const QString was = D.WindowName(Window);
            const int at = was.section(QLatin1Char(' '), -1).toInt();
            ASSERT_TRUE(Keys(Window, {at > Id ? "Prior" : "Next"}));
            // The next key only once this one moved the window: a slow move is not overrun.
            QElapsedTimer clock;
            clock.start();
            while (D.WindowName(Window) == was && clock.elapsed() < 10000)
                QTest::qWait(100);
        }
        ASSERT_EQ(D.WindowName(Window), caption) << Why();
        const QSize size = D.WindowSize(Window);
        ASSERT_TRUE(D.ClickAt(Window, size.width() / 2, qRound(Scale().toInt() * 0.66)));
    }

    // Print through the print dialog's file printer into Pdf: the keys to Window open the
    // dialog; the printed message and the detail window left behind are closed.
    bool PrintToFile(const QString& Window, const QStringList& Keys, const QString& Pdf)
    {
        const QString step = QFileInfo(Pdf).completeBaseName();
        // Keys after a menu's accelerator are its items: they wait for the menu to show.
        const QString print = Keys.size() > 1 && Keys.first().startsWith(QLatin1String("alt+"))
                                  ? MenuForWindow(Window, Keys.first(), Keys.mid(1), "^Print")
                                  : KeyForWindow(Window, Keys, "^Print");
        if (print.isEmpty())
            return false;
        Shot(QStringLiteral("print-dialog-") + step);
        if (!this->Keys(print, {"alt+f", "ctrl+a"}) || !Type(Pdf))
            return false;
        Shot(QStringLiteral("print-file-") + step);
        if (!this->Keys(print, {"Return"}))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (QFileInfo(Pdf).size() == 0 && clock.elapsed() < 30000)
            QTest::qWait(200);
        QTest::qWait(500);
        Shot(QStringLiteral("print-done-") + step);
        // A list wider than the page is printed cut, after a word that says so.
        for (int i = 0; i < 3; ++i) {
            const QString shown = Find(QStringLiteral("^Report Too Wide$|Printed$"), 2000);
            if (!shown.isEmpty())
                this->Keys(shown, {"Return"});
        }
        for (const QString& w : {QStringLiteral(" - Detail$"), QStringLiteral(" - Untitled$")}) {
            const QString left = Find(w, 1000);
            if (!left.isEmpty())
                this->Keys(left, {"alt+F4"});
        }
        EXPECT_GT(QFileInfo(Pdf).size(), 0) << Pdf.toStdString() << " " << Why();
        return QFileInfo(Pdf).size() > 0;
    }

    // File > Exit: the welcome screen closed when it is up, the tab settings saved when
    // asked, the backup reminder put off; the program ends with code 0.
    void Exit()
    {
        const QString welcome = Find("^Zorvane Vesk Welcome!$", 0);
        if (!welcome.isEmpty()) {
            ASSERT_TRUE(D.KeyToClose(welcome, {"alt+F4"})) << Why();
        }
        ASSERT_TRUE(D.Menu(Main, "alt+f", "x")) << Why();
        QElapsedTimer clock;
        clock.start();
        while (Running() && clock.elapsed() < 90000) {
            if (const QString tabs = Find("^Confirm Save Tab Settings$", 0); !tabs.isEmpty()) {
                Shot("exit-savetabs");
                ASSERT_TRUE(D.KeyToClose(tabs, {"Return"})) << Why();
            } else if (const QString backup = Find("^Backup Reminder!$", 0); !backup.isEmpty()) {
                ASSERT_TRUE(D.KeyToClose(backup, {"Escape"})) << Why();
            }
            Vesk->waitForFinished(300);
        }
        ASSERT_FALSE(Running()) << D.Grab("workday-exit-stuck.png").toStdString();
        EXPECT_EQ(Vesk->exitCode(), 0) << Why();
    }

    // Where the tab settings of ADMIN were kept: his People row, or the server directory's
    // file of the built-in ADMIN.
    QString TabsStored() const
    {
        QFile admin(Server + QStringLiteral("/Admin.zvp"));
        const QString file = admin.open(QIODevice::ReadOnly) ? QString::fromUtf8(admin.readAll()) : QString();
        return Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'ADMIN'").arg(fn_Profile_Info, tnPeople, fnPerson_)).toString() + file;
    }
};

// The request's stored field, by ID.
QString LogSql(const QString& Field, int Id)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(Field, tnLog, fn_ID).arg(Id);
}

// One request of the day: its title and the values picked from the lists.
struct TRequest
{
    QString Title;
    QString Status;
    QString Project;
    QString Owner;
};

// From the title of a new request (the focus on opening) on to the form's first field,
// Status, past the priority; then forward over the fields of the first two columns to
// Project, and on over the next action date, the author and the co-owner to the owner.
// From the title to the page tabs Tab passes the priority and the form's fifteen fields.
constexpr int TitleToStatus = 2;
constexpr int TitleToPages = 1 + 15 + 1;
constexpr int StatusToProject = 6;
constexpr int ProjectToOwner = 4;
constexpr int StatusToNextAction = StatusToProject + 1;

QStringList Repeat(const QString& Key, int Count) { return QStringList(Count, Key); }

} // namespace

TEST(WorkDayEndToEnd, ADayOfWorkWithItsMistakes)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    TListenerScope grabs(new TGrabOnFailure(desktop));
    TDay day(desktop);
    day.Server = desktop.Home() + "/.local/share/Vesk/Server";
    BuildSchemaNames();

    // ---- First start: the embedded server directory is made; ADMIN logs in with OK.
    day.Vesk = &desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_EQ(day.Vesk->state(), QProcess::Running) << day.Vesk->errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, *day.Vesk, day.Main, "workday-login-" + Scale() + ".png"));
    ASSERT_TRUE(QFileInfo(day.Database()).isDir());
    {
        const QString welcome = day.Wait("Zorvane Vesk Welcome!", 20000);
        day.Shot("welcome");
        if (!welcome.isEmpty()) {
            ASSERT_TRUE(desktop.KeyToClose(welcome, {"alt+F4"})) << day.Why();
        }
    }
    day.Shot("main");
    EXPECT_EQ(day.Value(QStringLiteral("SELECT %1 FROM %2").arg(fnPerson_, tnLogin)).toString(), "ADMIN");

    // ---- People: ADMIN registers himself (the built-in ADMIN stands only while People is
    // empty) and a colleague; Insert, the ID, the first and last names, F2.
    {
        const QString people = day.AdminItem(0, "^People Table$");
        ASSERT_FALSE(people.isEmpty());
        day.Shot("people");
        for (const auto& [id, first, last] : {std::tuple{"ADMIN", "Ann", "Admin"}, std::tuple{"JSMITH", "John", "Smith"}}) {
            ASSERT_TRUE(day.Keys(people, {"Insert"}));
            QTest::qWait(300);
            ASSERT_TRUE(day.Type(id));
            ASSERT_TRUE(day.Keys(people, {"Tab"}));
            ASSERT_TRUE(day.Type(first));
            ASSERT_TRUE(day.Keys(people, {"Tab", "Tab"}));
            ASSERT_TRUE(day.Type(last));
            day.Shot(QStringLiteral("people-") + QString::fromLatin1(id).toLower());
            ASSERT_TRUE(day.Keys(people, {"F2"}));
            ASSERT_TRUE(day.WaitForValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'").arg(fn_Last_Name, tnPeople, fnPerson_, id), last))
                << id;
            // The first person of a team starts in the System group, so that somebody holds
            // every right; the next one is a User.
            EXPECT_TRUE(day.WaitForValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'").arg(fn_Perm, tnPeople, fnPerson_, id),
                                         QString::fromLatin1(QLatin1String(id) == QLatin1String("ADMIN") ? "System" : "User")))
                << id;
        }
        day.Shot("people-saved");
        EXPECT_EQ(day.Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'JSMITH'").arg(fn_Perm, tnPeople, fnPerson_)).toString(), "User");
        ASSERT_TRUE(desktop.KeyToClose(people, {"alt+F4"})) << day.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^People Table$")) << day.Why();
    }

    // ---- Codes: the statuses, "Closed" closing (its Action ticked), and two projects
    // (Admin > Status... and Project..., ten and eight items below People).
    for (const auto& [downs, title, table, field, codes] :
         {std::tuple{10, "Status", tnStatus, fn_STATUS, QStringList{"Open", "Closed"}},
          std::tuple{8, "Project", tnProject, fn_Project, QStringList{"Printers", "Network"}}}) {
        const QString window = day.AdminItem(downs, QStringLiteral("^%1 Table$").arg(QLatin1String(title)));
        ASSERT_FALSE(window.isEmpty());
        for (const QString& code : codes) {
            ASSERT_TRUE(day.Keys(window, {"Insert"}));
            QTest::qWait(300);
            ASSERT_TRUE(day.Type(code));
            // Past the description and the sort order to Action.
            if (code == "Closed") {
                ASSERT_TRUE(day.Keys(window, {"Tab", "Tab", "Tab", "space"}));
            }
            day.Shot(QStringLiteral("codes-") + code.toLower());
            ASSERT_TRUE(day.Keys(window, {"F2"}));
            ASSERT_TRUE(day.WaitForValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'").arg(table, field, code), 1))
                << code.toStdString();
        }
        ASSERT_TRUE(desktop.KeyToClose(window, {"alt+F4"})) << day.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone(QStringLiteral("^%1 Table$").arg(QLatin1String(title)))) << day.Why();
    }
    EXPECT_EQ(day.Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'Closed'").arg(fn_Action, tnStatus, fn_STATUS)).toInt(), 1);
    EXPECT_NE(day.Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'Open'").arg(fn_Action, tnStatus, fn_STATUS)).toInt(), 1);

    // ---- Five requests with their values from the lists (typed letters complete a code of
    // the list). The fourth first gets a next-action date that does not exist: the program
    // says so, stays up and keeps the edit; the date is cleared and the request saved.
    const std::vector<TRequest> requests{
        {"Printer on floor 2 jams", "Open", "Printers", "JSMITH"},
        {"Laptop will not charge", "Open", "Network", "JSMITH"},
        {"Network drive is slow", "Open", "Network", "JSMITH"},
        {"Order toner for printer 4", "Open", "Printers", "JSMITH"},
        {"New starter needs an account", "Open", "Network", "JSMITH"},
    };
    for (int i = 0; i < int(requests.size()); ++i) {
        const TRequest& r = requests[i];
        const int id = i + 1;
        const QString form = day.KeyForWindow(day.Main, {"ctrl+n"}, "^New Work Request$");
        ASSERT_FALSE(form.isEmpty());
        ASSERT_TRUE(day.Keys(form, {}));
        ASSERT_TRUE(day.Type(r.Title));
        ASSERT_TRUE(day.Keys(form, Repeat("Tab", TitleToStatus)));
        ASSERT_TRUE(day.Type(r.Status));
        if (id == 4) {
            ASSERT_TRUE(day.Keys(form, Repeat("Tab", StatusToNextAction)));
            ASSERT_TRUE(day.Type("31/02/2026"));
            day.Shot("request-baddate");
            ASSERT_TRUE(day.Keys(form, {"Tab"}));
            const QString box = day.Wait("^(Vesk|Zorvane Vesk|Error)$", 20000);
            day.Shot("request-baddate-message");
            ASSERT_FALSE(box.isEmpty());
            ASSERT_TRUE(desktop.KeyToClose(box, {"Return"})) << day.Why();
            ASSERT_TRUE(desktop.WaitForWindowGone("^(Vesk|Zorvane Vesk|Error)$", 20000)) << day.Why();
            QTest::qWait(1000);
            ASSERT_TRUE(day.Running()) << "the program ended after the date's message: " << day.Why();
            ASSERT_EQ(desktop.WindowName(form), "New Work Request") << "the edit was lost: " << day.Why();
            day.Shot("request-baddate-after");
            // The date keeps the focus: it is cleared, and the project is one field back.
            ASSERT_TRUE(day.Keys(form, {"ctrl+a", "BackSpace", "shift+Tab"}));
        } else {
            ASSERT_TRUE(day.Keys(form, Repeat("Tab", StatusToProject)));
        }
        ASSERT_TRUE(day.Type(r.Project));
        ASSERT_TRUE(day.Keys(form, Repeat("Tab", ProjectToOwner)));
        ASSERT_TRUE(day.Type(r.Owner));
        ASSERT_TRUE(day.Keys(form, {"Tab"}));
        day.Shot(QStringLiteral("request-%1-typed").arg(id));
        ASSERT_FALSE(day.SaveNew(form, id, id > 1).isEmpty());
        day.Shot(QStringLiteral("request-%1-saved").arg(id));
        const auto row = day.Rows(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %8 = %9")
                                      .arg(fn_Title, fn_STATUS, fn_Project, fn_OWNER, fn_AUTHOR, fn_Nxt_Action, tnLog, fn_ID)
                                      .arg(id));
        ASSERT_EQ(row.size(), 1) << "request " << id;
        EXPECT_EQ(row[0][0].toString(), r.Title);
        EXPECT_EQ(row[0][1].toString(), r.Status);
        EXPECT_EQ(row[0][2].toString(), r.Project);
        EXPECT_EQ(row[0][3].toString(), r.Owner);
        EXPECT_EQ(row[0][4].toString(), "ADMIN");
        EXPECT_TRUE(row[0][5].isNull()) << row[0][5].toString().toStdString();
        ASSERT_TRUE(desktop.KeyToClose(form, {"alt+F4"})) << day.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone("^Work Request [0-9]+$")) << day.Why();
    }
    EXPECT_EQ(day.Value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)).toInt(), 5);

    // ---- Request 1 from the list (Open Work Request, then Prior to it): a note, an
    // attachment copied into the attachment folder, and a child request.
    QString request = day.KeyForWindow(day.Main, {"F5", "ctrl+w"}, "^Work Request [0-9]+$");
    ASSERT_FALSE(request.isEmpty());
    for (int i = 0; i < 6 && desktop.WindowName(request) != "Work Request 1"; ++i)
        ASSERT_TRUE(day.Keys(request, {"Prior"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Work Request 1$", 20000).isEmpty()) << day.Why();
    day.Shot("request-1-opened");
    // Notes: from the title past the priority and the fields into the page tabs, on to
    // Notes, to Add.
    ASSERT_TRUE(day.Keys(request, Repeat("Tab", TitleToPages) + QStringList{"Right", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, 100));
    ASSERT_TRUE(day.Type("Paper tray 2 is bent"));
    day.Shot("request-1-note");
    ASSERT_TRUE(day.Keys(request, {"F2"}));
    ASSERT_TRUE(day.WaitForValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Comments, tnLogCmt, fn_ID), "Paper tray 2 is bent"))
        << day.Why();
    day.Shot("request-1-notesaved");
    // Attachments: three pages on, Attach, the file's path, "Co&py and link to the file".
    const QString file = vesktest::newFile("tray.txt", "the bent tray");
    ASSERT_TRUE(day.Keys(request, {"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "Tab"}, 100));
    const QString attach = day.KeyForWindow(request, {"space"}, "^New Attachment$", 1);
    ASSERT_FALSE(attach.isEmpty());
    ASSERT_TRUE(day.Keys(attach, {"alt+f"}));
    ASSERT_TRUE(day.Type(file));
    day.Shot("request-1-attach");
    ASSERT_TRUE(desktop.KeyToClose(attach, {"Return"})) << day.Why();
    ASSERT_TRUE(desktop.WaitForWindowGone("^New Attachment$")) << day.Why();
    ASSERT_TRUE(day.WaitForValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Name, tnLogAtt, fn_ID), "Req_00001_01_tray.txt"))
        << day.Why();
    EXPECT_TRUE(QFileInfo::exists(day.Server + "/Attach/Req_00001_01_tray.txt"));
    day.Shot("request-1-attached");
    // File > New > New Child: its title and status, F2.
    const QString child = day.MenuForWindow(request, "alt+f", {"n", "c"}, "^Child of 1 - Printer on floor 2 jams$");
    ASSERT_FALSE(child.isEmpty());
    ASSERT_TRUE(day.Keys(child, {}));
    ASSERT_TRUE(day.Type("Order a new tray"));
    ASSERT_TRUE(day.Keys(child, Repeat("Tab", TitleToStatus)));
    ASSERT_TRUE(day.Type("Open"));
    ASSERT_TRUE(day.Keys(child, {"Tab"}));
    day.Shot("request-child");
    ASSERT_FALSE(day.SaveNew(child, 6).isEmpty());
    day.Shot("request-child-saved");
    EXPECT_EQ(day.Rows(QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1").arg(fnID_, fnRelation_, fnOther_ID_, tnLogRel)),
              (QList<QVariantList>{{1, 2, 6}, {6, 1, 1}}));

    // ---- Closing request 1 is refused while its child is open; the child is closed, then
    // request 1. The focus stays on Status while Prior and Next move between them.
    const auto setStatus = [&](const QString& Status) {
        ASSERT_TRUE(day.Keys(request, Repeat("Tab", TitleToStatus)));
        ASSERT_TRUE(day.Keys(request, {"ctrl+a"}));
        ASSERT_TRUE(day.Type(Status));
        ASSERT_TRUE(day.Keys(request, {"Tab", "F2"}));
    };
    const auto go = [&](int Id, const QString& Key) {
        for (int i = 0; i < 8 && desktop.WindowName(request) != QStringLiteral("Work Request %1").arg(Id); ++i) {
            ASSERT_TRUE(day.Keys(request, {Key}));
            QTest::qWait(200);
        }
        ASSERT_FALSE(desktop.WaitForWindow(QStringLiteral("^Work Request %1$").arg(Id), 20000).isEmpty()) << day.Why();
        // Back to the title, where the form's keys start.
        const QSize size = desktop.WindowSize(request);
        ASSERT_TRUE(desktop.ClickAt(request, size.width() / 2, qRound(Scale().toInt() * 0.66)));
    };
    ASSERT_NO_FATAL_FAILURE(go(1, "Prior"));
    ASSERT_NO_FATAL_FAILURE(setStatus("Closed"));
    const QString refused = day.Wait("^Cannot Save Changes$", 20000);
    day.Shot("close-refused");
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_TRUE(desktop.KeyToClose(refused, {"Return"})) << day.Why();
    EXPECT_EQ(day.Value(LogSql(fn_STATUS, 1)).toString(), "Open");
    // Cancel the refused edit (Escape asks first).
    const QString cancel = day.KeyForWindow(request, {"Escape"}, "^Confirm Cancel Changes$");
    ASSERT_FALSE(cancel.isEmpty());
    ASSERT_TRUE(desktop.KeyToClose(cancel, {"Return"})) << day.Why();
    ASSERT_NO_FATAL_FAILURE(go(6, "Next"));
    ASSERT_NO_FATAL_FAILURE(setStatus("Closed"));
    ASSERT_TRUE(day.WaitForValue(LogSql(fn_STATUS, 6), "Closed")) << day.Why();
    ASSERT_NO_FATAL_FAILURE(go(1, "Prior"));
    ASSERT_NO_FATAL_FAILURE(setStatus("Closed"));
    ASSERT_TRUE(day.WaitForValue(LogSql(fn_STATUS, 1), "Closed")) << day.Why();
    day.Shot("close-accepted");
    for (int id : {1, 6}) {
        EXPECT_EQ(day.Value(LogSql(fn_CLOSED_BY, id)).toString(), "ADMIN") << id;
        EXPECT_FALSE(day.Value(LogSql(fn_CLOSE_DATE, id)).isNull()) << id;
    }
    const QSize requestSize = desktop.WindowSize(request);
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << day.Why();
    ASSERT_TRUE(desktop.WaitForWindowGone("^Work Request 1$")) << day.Why();

    // ---- A tab of the open requests (Tabs > New Tab..., "All Open Records" from its record
    // sets); View Detail shows its first request.
    {
        // The record set is picked with keys alone and its list never opens, so no popup
        // can come late and take the keys: two shift+Tabs from the label reach the list
        // (the radio buttons before it are one stop), End takes its last entry and Up the
        // one above, "All Open Records". The tab's first request tells whether the pick
        // took: with "All Records" it is the closed request 1. Keys lost on a busy machine
        // leave such a tab; it is deleted (Tabs > Delete Tab..., Delete, Yes) and made again.
        const QRegularExpression named("^[0-9]+  ");
        QString detail;
        QString shown;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const QString tab = day.MenuForWindow(day.Main, "alt+b", {"n"}, "^New Tab Properties$");
            ASSERT_FALSE(tab.isEmpty());
            ASSERT_TRUE(day.Keys(tab, {"ctrl+a"}));
            ASSERT_TRUE(day.Type("Open work"));
            ASSERT_TRUE(day.Keys(tab, {"shift+Tab", "shift+Tab", "End", "Up"}));
            day.Shot("tab-new");
            ASSERT_TRUE(desktop.KeyToClose(tab, {"Return"})) << day.Why();
            ASSERT_TRUE(desktop.WaitForWindowGone("^New Tab Properties$", 20000)) << day.Why();
            day.Main = day.Wait("^Open work - Zorvane Vesk$", 20000);
            ASSERT_FALSE(day.Main.isEmpty());
            day.Shot("tab-open");
            detail = day.KeyForWindow(day.Main, {"ctrl+d"}, " - Detail$");
            ASSERT_FALSE(detail.isEmpty());
            EXPECT_TRUE(desktop.WaitForWindow("There is no information", 2000).isEmpty()) << "the filtered tab gave no detail";
            QElapsedTimer clock;
            clock.start();
            do {
                QTest::qWait(300);
                shown = desktop.WindowName(detail);
            } while (!named.match(shown).hasMatch() && clock.elapsed() < 20000);
            if (!shown.startsWith(QLatin1String("1  ")) || attempt == 3)
                break;
            std::cout << "the tab kept all records (attempt " << attempt << "); it is made again" << std::endl;
            day.Shot(QStringLiteral("tab-allrecords-%1").arg(attempt));
            ASSERT_TRUE(desktop.KeyToClose(detail, {"alt+F4"})) << day.Why();
            ASSERT_TRUE(desktop.WaitForWindowGone(" - Detail$")) << day.Why();
            const QString remove = day.MenuForWindow(day.Main, "alt+b", {"d"}, "^Delete Tab$");
            ASSERT_FALSE(remove.isEmpty());
            const QString sure = day.KeyForWindow(remove, {"Return"}, "^Confirm Delete Tab$");
            ASSERT_FALSE(sure.isEmpty());
            ASSERT_TRUE(desktop.KeyToClose(sure, {"Return"})) << day.Why();
            ASSERT_TRUE(desktop.WaitForWindowGone("^Open work - Zorvane Vesk$", 20000)) << day.Why();
        }
        QTest::qWait(1000);
        day.Shot("tab-detail");
        ASSERT_TRUE(QRegularExpression("^[2-5]  ").match(shown).hasMatch()) << "the tab's first request: " << shown.toStdString();
        const QRect place = desktop.WindowGeometry(detail);
        EXPECT_GE(place.top(), 0);
        ASSERT_TRUE(desktop.KeyToClose(detail, {"alt+F4"})) << day.Why();
        ASSERT_TRUE(desktop.WaitForWindowGone(" - Detail$")) << day.Why();
    }

    // ---- Printed twice to PDF files: the current request (File > Print Work Request) and
    // the default report of the list (Ctrl+P), each through the print dialog's file printer.
    const QString out = vesktest::newTempDir("workday-print");
    for (const auto& [keys, name, text] : {std::tuple{QStringList{"alt+f", "r"}, "request.pdf", "Laptop will not charge"},
                                           std::tuple{QStringList{"ctrl+p"}, "report.pdf", "Order toner for printer 4"}}) {
        const QString pdf = out + "/" + name;
        ASSERT_TRUE(day.PrintToFile(day.Main, keys, pdf)) << name;
        EXPECT_TRUE(RunTool("pdftotext", {"-layout", pdf, "-"}).contains(QLatin1String(text))) << name;
    }

    ASSERT_TRUE(day.Running());
    for (auto [name, times] : {std::pair{"desktop save ms", day.SaveTimes}, std::pair{"desktop save ready ms", day.ReadyTimes}}) {
        std::sort(times.begin(), times.end());
        if (!times.empty())
            std::cout << name << ": " << times[times.size() / 2] << " (min " << times.front() << ", max " << times.back()
                      << ", " << times.size() << " saves)" << std::endl;
    }

    // ---- The end of the first session: the new tab is saved when asked; the backup
    // reminder is put off.
    const QSize mainSize = desktop.WindowSize(day.Main);
    ASSERT_NO_FATAL_FAILURE(day.Exit());
    EXPECT_TRUE(day.TabsStored().contains(QLatin1String("Open work"))) << day.TabsStored().toStdString();

    // ---- The second session: ADMIN logs in with his ID. The tab and the window sizes are
    // as they were left; a new request stays unsaved until it is saved.
    day.Vesk = &desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_NO_FATAL_FAILURE(day.LogIn("ADMIN", "session2-login"));
    day.Shot("session2-main");
    EXPECT_EQ(desktop.WindowSize(day.Main), mainSize);
    const int before = day.Value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)).toInt();
    {
        const QString fresh = day.KeyForWindow(day.Main, {"ctrl+n"}, "^New Work Request$");
        ASSERT_FALSE(fresh.isEmpty());
        QTest::qWait(3000);
        day.Shot("session2-new");
        EXPECT_EQ(desktop.WindowName(fresh), "New Work Request");
        EXPECT_EQ(day.Value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)).toInt(), before) << "an empty request was saved";
        EXPECT_EQ(desktop.WindowSize(fresh), requestSize);
        ASSERT_TRUE(day.Keys(fresh, {"Escape"}));
        // The question whether to cancel, when it comes (at whatever speed), is answered Yes.
        QElapsedTimer closing;
        closing.start();
        while (desktop.Shown(fresh) && closing.elapsed() < 30000) {
            if (const QString ask = day.Find("^Confirm Cancel Changes$", 300); !ask.isEmpty()) {
                ASSERT_TRUE(desktop.KeyToClose(ask, {"Return"})) << day.Why();
            }
        }
        ASSERT_TRUE(desktop.WaitForWindowGone("^New Work Request$")) << day.Why();
        EXPECT_EQ(day.Value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)).toInt(), before);
    }

    // ---- A second user: ADMIN has request 3 open; JSMITH, in a second program on the same
    // server directory, gives it a new title and saves; ADMIN's window, printed after the
    // program's change poll, shows JSMITH's title.
    request = day.KeyForWindow(day.Main, {"ctrl+w"}, "^Work Request [0-9]+$");
    ASSERT_FALSE(request.isEmpty());
    ASSERT_NO_FATAL_FAILURE(day.GoTo(request, 3));
    TDay colleague(desktop);
    colleague.Server = day.Server;
    colleague.Vesk = &desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_NO_FATAL_FAILURE(colleague.LogIn("JSMITH", "colleague-login"));
    const QString theirs = colleague.KeyForWindow(colleague.Main, {"ctrl+w"}, "^Work Request [0-9]+$");
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_NO_FATAL_FAILURE(colleague.GoTo(theirs, 3));
    ASSERT_TRUE(colleague.Keys(theirs, {"ctrl+a"}));
    ASSERT_TRUE(colleague.Type("Network drive is slow on floor 3"));
    ASSERT_TRUE(colleague.Keys(theirs, {"F2"}));
    ASSERT_TRUE(day.WaitForValue(LogSql(fn_Title, 3), "Network drive is slow on floor 3")) << colleague.Why();
    colleague.Shot("colleague-saved");
    ASSERT_NO_FATAL_FAILURE(colleague.Exit());
    {
        const QString pdf = vesktest::newTempDir("workday-stale") + "/request3.pdf";
        QString text;
        QElapsedTimer clock;
        clock.start();
        // The change poll runs every 15 seconds.
        while (!text.contains(QLatin1String("slow on floor 3")) && clock.elapsed() < 60000) {
            QFile::remove(pdf);
            ASSERT_TRUE(day.PrintToFile(request, {"ctrl+p"}, pdf));
            text = RunTool("pdftotext", {"-layout", pdf, "-"});
            if (!text.contains(QLatin1String("slow on floor 3")))
                QTest::qWait(5000);
        }
        day.Shot("stale-after-poll");
        EXPECT_TRUE(text.contains(QLatin1String("Network drive is slow on floor 3"))) << text.toStdString();
    }
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << day.Why();
    ASSERT_TRUE(desktop.WaitForWindowGone("^Work Request 3$")) << day.Why();
    ASSERT_TRUE(day.Running());
    ASSERT_NO_FATAL_FAILURE(day.Exit());
}
