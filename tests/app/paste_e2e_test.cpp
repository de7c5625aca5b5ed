// Text another program put on the clipboard, pasted into a browsed request on a real
// desktop: a second process owns the X clipboard (app_clipboardowner_helper) while the real
// program opens a request from the main list; a click goes into the Description and Ctrl+V
// pastes, the request is saved, then the same in the Notes page's note. Each paste starts
// the edit of the request (its row read again under its lock): the other program is asked
// for its text before that (it tells whether a row was locked when it handed the text out),
// the program stays up, and the saves store both pasted texts.
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Scale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

QString Value(const QString& Database, const QString& Sql)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{Sql};
    q.Open();
    return q.Eof() ? QString() : q.Fields(0)->AsString();
}

// One note on each request, so that the Notes page shows a note to click into.
void AddNotes(const QString& Database, int Requests)
{
    TTable notes;
    notes.SetDatabaseName(Database);
    notes.SetTableName(tnLogCmt);
    notes.Open();
    for (int id = 1; id <= Requests; ++id) {
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(id);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(id);
        notes.FieldByName(fn_Comment_Date)->SetAsDateTime(46000.5);
        notes.FieldByName(fn_Updated_By)->SetAsString(QStringLiteral("ADMIN"));
        notes.FieldByName(fn_Comments)->SetAsString(QStringLiteral("First look: "));
        notes.Post();
    }
}

// The other program that owns the clipboard, with the text it serves, and what it told.
struct TClipboardOwner
{
    QProcess* Process = nullptr;
    QStringList Said;

    // Reads what it wrote until a line says Line or the time is out.
    bool WaitFor(const QString& Line, int TimeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!Said.contains(Line) && Process->state() == QProcess::Running && clock.elapsed() < TimeoutMs) {
            Process->waitForReadyRead(100);
            while (Process->canReadLine())
                Said << QString::fromUtf8(Process->readLine()).trimmed();
        }
        return Said.contains(Line);
    }
    // Each time it handed the text out since the last call: "served", or "served locked"
    // with the tables whose rows were locked for an edit by then. Waits for the first.
    QStringList Served()
    {
        QElapsedTimer clock;
        clock.start();
        QStringList served;
        while (served.isEmpty() && Process->state() == QProcess::Running && clock.elapsed() < 20000) {
            Process->waitForReadyRead(100);
            while (Process->canReadLine())
                Said << QString::fromUtf8(Process->readLine()).trimmed();
            for (const QString& line : std::as_const(Said))
                if (line.startsWith("served"))
                    served << line;
        }
        Said.clear();
        return served;
    }
    // Drops what it told so far.
    void Forget()
    {
        while (Process->waitForReadyRead(0) || Process->canReadLine())
            Process->readAll();
        Said.clear();
    }
};

// F2. On the first save, Quick Add on each " Not Found" box: the fixture's lookup values
// (priority, status, project, owner) are not in their lists until then.
void Save(vesktest::Desktop& desktop, QProcess& vesk, const QString& request, bool First)
{
    if (!First) {
        ASSERT_TRUE(desktop.Keys(request, {"F2"})) << desktop.Error().toStdString();
        return;
    }
    QString box = desktop.KeyForWindow(request, {"F2"}, " Not Found$", vesk.processId());
    for (int boxes = 0; !box.isEmpty() && boxes < 8; ++boxes) {
        const QString name = desktop.WindowName(box);
        ASSERT_TRUE(desktop.Keys(box, {"shift+Tab", "shift+Tab", "space"})) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.WaitForWindowGone("^" + name + "$")) << desktop.Error().toStdString();
        box = desktop.WaitForWindowOf(vesk.processId(), " Not Found$", 3000);
    }
    ASSERT_TRUE(box.isEmpty());
}

// Waits until the query's value ends with Text; the value.
QString WaitForStored(const QString& Database, const QString& Sql, const QString& Text)
{
    QElapsedTimer clock;
    clock.start();
    QString value;
    while (!(value = Value(Database, Sql)).endsWith(Text) && clock.elapsed() < 20000)
        QTest::qWait(200);
    return value;
}

} // namespace

TEST(PasteEndToEnd, TextOwnedByAnotherProgramPastesIntoDescriptionAndNote)
{
    const QString server = vesktest::newTempDir("paste") + "/server";
    MakeRequestServer(server, 3, true);
    BuildSchemaNames();
    const QString database = server + "/Database";
    AddNotes(database, 3);
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    auto why = [&] { return desktop.Error().toStdString() + vesk->readAllStandardError().toStdString(); };

    // Request 2 opened from the main list.
    QString request;
    ASSERT_NO_FATAL_FAILURE(OpenRequestWindow(desktop, main, *vesk, 2, request));
    desktop.Grab("desktop-paste-opened-" + Scale() + ".png");
    const QSize size = desktop.WindowSize(request);
    ASSERT_TRUE(size.isValid()) << why();

    // Another program puts text on the clipboard and keeps it.
    TClipboardOwner owner;
    owner.Process =
        &desktop.Start(vesktest::helperProgram("app", "clipboardowner"), {"Pasted from elsewhere", database});
    ASSERT_TRUE(owner.WaitFor("owned")) << owner.Process->readAllStandardError().toStdString();

    // The Description of the browsed request: a click in it, Ctrl+End, Ctrl+V. The text is
    // asked for before the paste starts the edit, and put in.
    ASSERT_TRUE(desktop.ClickAt(request, size.width() * 45 / 100, size.height() * 75 / 100));
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+End", "ctrl+v"})) << why();
    const QStringList descriptionServed = owner.Served();
    desktop.Grab("desktop-paste-description-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();
    ASSERT_FALSE(descriptionServed.isEmpty()) << why();
    EXPECT_EQ(descriptionServed.filter("locked").join("; ").toStdString(), "") << "asked for after the edit started";
    ASSERT_NO_FATAL_FAILURE(Save(desktop, *vesk, request, true)) << why();
    const QString descriptionSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fnDescription_, tnLog, fn_ID);
    const QString description = WaitForStored(database, descriptionSql, "Pasted from elsewhere");
    EXPECT_TRUE(description.startsWith("A description of the request")) << description.toStdString();
    EXPECT_TRUE(description.endsWith("them. Pasted from elsewhere")) << description.toStdString();

    // The Notes page, the request browsed again after its save: past the priority and the
    // form's fields to the page tabs, on to Notes; a click in the note, Ctrl+End, Ctrl+V.
    ASSERT_TRUE(desktop.ClickAt(request, size.width() / 2, qRound(Scale().toInt() * 0.66)));
    QStringList toNotes{"key", "--delay", "50"};
    for (int i = 0; i < 17; ++i)
        toNotes << "Tab";
    toNotes << "Right";
    ASSERT_TRUE(desktop.XDoTool(toNotes));
    ASSERT_TRUE(desktop.ClickAt(request, size.width() * 45 / 100, size.height() * 70 / 100));
    desktop.Grab("desktop-paste-notes-" + Scale() + ".png");
    owner.Forget();
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+End", "ctrl+v"})) << why();
    const QStringList noteServed = owner.Served();
    desktop.Grab("desktop-paste-note-" + Scale() + ".png");
    ASSERT_EQ(vesk->state(), QProcess::Running) << why();
    ASSERT_FALSE(noteServed.isEmpty()) << why();
    EXPECT_EQ(noteServed.filter("locked").join("; ").toStdString(), "") << "asked for after the edit started";
    ASSERT_NO_FATAL_FAILURE(Save(desktop, *vesk, request, false)) << why();
    const QString noteSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fn_Comments, tnLogCmt, fn_ID);
    EXPECT_EQ(WaitForStored(database, noteSql, "Pasted from elsewhere"), "First look: Pasted from elsewhere");
    desktop.Grab("desktop-paste-saved-" + Scale() + ".png");

    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << why();
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, "desktop-paste-stuck.png"));
}
