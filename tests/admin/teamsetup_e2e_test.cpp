// A new team sets itself up on a fresh server directory, through the windows only: the
// built-in ADMIN of the empty People table opens the welcome screen's "Register People" and
// registers three people (the first one is offered the System group, and refused outside
// it), gives the user a password with "Options..."; the System person then makes Product
// always required and Closed By required for a closed request in the Rules window; a request
// without them is refused, in a window opened before and after the rule, after a new start
// and as the plain user; and the Rules window opened from a request window leaves that
// window editable. The real program goes the road on a desktop of its own; the same road
// runs in process on the offscreen platform, where the rows, the refusals and the widgets
// are checked directly.
#include "admin/lookupform.h"
#include "admin/optsform.h"
#include "admin/rulesform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/request/probform.h"
#include "app/startup/programhost.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/tabledetail.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "controls/filter/requireform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/stringcipher.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "../app/inprocessvesk.h"
#include "../app/leavevesk.h"
#include "desktop.h"
#include "pictures.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

QVariant PeopleValue(const QString& Server, const QString& Id, const QString& Field)
{
    TQuery q;
    q.SetDatabaseName(Server + "/Database");
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'").arg(ToSQLNameOf(Field), tnPeople, ToSQLNameOf(fnPerson_), Id)};
    q.Open();
    return q.Eof() ? QVariant() : q.Fields(0)->Value();
}

void Keep(QWidget* Widget, const QString& Name)
{
    vesktest::KeepPicture(Widget->grab().toImage(), Name + "-100.png");
}

// The lookup window's new record: ID, names and group; Save. The captions of the boxes the
// save showed.
QStringList Register(TLookupForm* People, const QString& Id, const QString& Group)
{
    TDialogSeam::Reset();
    People->NewbuttonClick();
    EXPECT_EQ(People->Looktab->State(), dsInsert);
    People->Looktab->FieldByName(fnPerson_)->SetAsString(Id);
    People->Looktab->FieldByName(fn_First_Name)->SetAsString(Id.left(1) + Id.mid(1).toLower());
    People->Looktab->FieldByName(fn_Last_Name)->SetAsString("Team");
    People->Looktab->FieldByName(fn_Perm)->SetAsString(Group);
    People->SaveButtonClick();
    return Captions();
}

// A save of the request window; the captions of the boxes it showed.
QStringList Save(TProbForm* Form)
{
    TDialogSeam::Reset();
    try {
        Form->SaveButtonClick(true);
    } catch (const EAbort&) {
    }
    return Captions();
}

// A new request with a title only (and a status): the save is refused for the product.
void ExpectProductRequired(const QString& Status = QString())
{
    ShowWorkRequest(nullptr, "-1", true);
    ASSERT_NE(ProbForm, nullptr);
    TProbForm* form = ProbForm;
    form->TabLog->FieldByName(fn_Title)->SetAsString("Printer broken");
    if (!Status.isEmpty())
        form->TabLog->FieldByName(fn_STATUS)->SetAsString(Status);
    EXPECT_EQ(Save(form), QStringList{"Required Field"});
    EXPECT_EQ(TDialogSeam::ShownMessages().value(0).Text, "The 'Product' field is required.");
    EXPECT_NE(form->TabLog->State(), dsBrowse);
}

// The login dialog answered with an ID and a password; Main gets the main window.
void LogInAs(vesktest::Desktop& desktop, QProcess& vesk, const QString& Id, const QString& Password, QString& Main,
             const QString& Picture)
{
    const QString login = desktop.WaitForWindow("Zorvane Vesk Login", 90000);
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Keys(login, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", Id}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    if (!Password.isEmpty()) {
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", Password}));
    }
    desktop.Grab(Picture);
    Main = PressLoginOK(desktop, login);
    ASSERT_FALSE(Main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
}

// Waits until a People row of the ID exists (the program writes it).
bool WaitForPerson(const QString& Server, const QString& Id)
{
    for (int i = 0; i < 100; ++i) {
        if (PeopleValue(Server, Id, fn_Perm).isValid())
            return true;
        QTest::qWait(200);
    }
    return false;
}

} // namespace

TEST(TeamSetupEndToEnd, ThreePeopleAndTheirRulesOnARealDesktop)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    // No server named: the program makes its embedded default in the empty data folder.
    const QString server = desktop.Home() + "/.local/share/Vesk/Server";
    {
        QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {});
        QString main;
        ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, vesk, main, "desktop-team-login-100.png"));
        const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!", 20000);
        ASSERT_FALSE(welcome.isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.Activate(welcome));
        desktop.Grab("desktop-team-welcome-100.png");
        // "Register People", the second button of the welcome screen's right column.
        const QSize size = desktop.WindowSize(welcome);
        ASSERT_FALSE(size.isEmpty());
        ASSERT_TRUE(desktop.ClickAt(welcome, size.width() - 60, 52));
        const QString people = desktop.WaitForWindow("^People Table$");
        ASSERT_FALSE(people.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
        ASSERT_TRUE(desktop.Activate(people));
        desktop.Grab("desktop-team-people-100.png");
        // New (Insert) puts the cursor in the login ID; the group is offered; Save (F2).
        for (const QString id : {"ANN", "BOB", "CAROL"}) {
            ASSERT_TRUE(desktop.XDoTool({"key", "Insert"}));
            QTest::qWait(300);
            ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", id}));
            desktop.Grab("desktop-team-new-" + id.toLower() + "-100.png");
            ASSERT_TRUE(desktop.XDoTool({"key", "F2"}));
            ASSERT_TRUE(WaitForPerson(server, id)) << desktop.Grab("desktop-team-notsaved.png").toStdString();
        }
        desktop.Grab("desktop-team-registered-100.png");
        ASSERT_TRUE(desktop.KeyToClose(people, {"alt+F4"})) << desktop.Error().toStdString();
        ASSERT_NO_FATAL_FAILURE(CloseWelcomeAndExit(desktop, vesk, main, "desktop-team-stuck.png"));
    }
    EXPECT_EQ(PeopleValue(server, "ANN", fn_Perm).toString(), "System");
    EXPECT_EQ(PeopleValue(server, "BOB", fn_Perm).toString(), "User");
    EXPECT_EQ(PeopleValue(server, "CAROL", fn_Perm).toString(), "User");
    {
        // ANN: the rules are hers.
        QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {});
        QString main;
        ASSERT_NO_FATAL_FAILURE(LogInAs(desktop, vesk, "ANN", QString(), main, "desktop-team-ann-100.png"));
        ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
        // "&Admin" shares its letter with "T&abs": the Help menu by its letter, then two menus
        // to the left (Window, Admin); "R&ules...".
        const QString rules = desktop.MenuForWindow(main, "alt+h", {"Left", "Left", "u"}, "Work Request Rules$", vesk.processId());
        ASSERT_FALSE(rules.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
        ASSERT_TRUE(desktop.Activate(rules));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Product"}));
        ASSERT_FALSE(desktop.WaitForWindow("^Product - Work Request Rules$").isEmpty()) << desktop.Error().toStdString();
        desktop.Grab("desktop-team-rules-product-100.png");
        // Edit (F9); Required "Always" typed into its combo; Save (F2) asks first, Enter: Yes.
        ASSERT_TRUE(desktop.XDoTool({"key", "F9"}));
        QTest::qWait(300);
        ASSERT_TRUE(desktop.ClickAt(rules, 462, 343));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "A"}));
        ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
        QTest::qWait(300);
        desktop.Grab("desktop-team-rules-always-100.png");
        const QString confirm = desktop.KeyForWindow(rules, {"F2"}, "^Confirm Save Changes$", vesk.processId());
        ASSERT_FALSE(confirm.isEmpty()) << desktop.Grab("desktop-team-stuck2.png").toStdString();
        ASSERT_TRUE(desktop.KeyToClose(confirm, {"Return"})) << desktop.Error().toStdString();
        QTest::qWait(500);
        desktop.Grab("desktop-team-rules-saved-100.png");
        // Resolution required when the status is Closed: New (Insert), Tab through the page
        // to Required, "C" picks "Conditionally", Tab; the condition's Edit button.
        ASSERT_TRUE(desktop.Activate(rules));
        ASSERT_TRUE(desktop.ClickAt(rules, 100, 100));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Resolution"}));
        ASSERT_FALSE(desktop.WaitForWindow("^Resolution - Work Request Rules$").isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.XDoTool({"key", "Insert"}));
        QTest::qWait(300);
        ASSERT_TRUE(desktop.XDoTool(QStringList{"key", "--delay", "60"} + QStringList(11, "Tab")));
        ASSERT_TRUE(desktop.XDoTool({"type", "C"}));
        QTest::qWait(300);
        ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
        QTest::qWait(300);
        ASSERT_TRUE(desktop.ClickAt(rules, 565, 397));
        const QString require = desktop.WaitForWindow("^Requirement - Resolution$");
        ASSERT_FALSE(require.isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.Activate(require));
        ASSERT_TRUE(desktop.ClickAt(require, 200, 110));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Closed requests need a resolution."}));
        ASSERT_TRUE(desktop.ClickAt(require, 90, 186));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "Status"}));
        ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
        const QString filter = desktop.WaitForWindow("^Status - Required Condition$");
        ASSERT_FALSE(filter.isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.Activate(filter));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Closed"}));
        const QSize filterSize = desktop.WindowSize(filter);
        ASSERT_FALSE(filterSize.isEmpty());
        ASSERT_TRUE(desktop.ClickAt(filter, filterSize.width() - 225, filterSize.height() - 23));
        ASSERT_TRUE(desktop.WaitForHidden(filter)) << desktop.Grab("desktop-team-stuck2.png").toStdString();
        ASSERT_TRUE(desktop.Activate(require));
        desktop.Grab("desktop-team-rules-condition-100.png");
        ASSERT_TRUE(desktop.KeyToClose(require, {"Return"})) << desktop.Error().toStdString();
        const QString again = desktop.KeyForWindow(rules, {"F2"}, "^Confirm Save Changes$", vesk.processId());
        ASSERT_FALSE(again.isEmpty()) << desktop.Grab("desktop-team-stuck2.png").toStdString();
        ASSERT_TRUE(desktop.KeyToClose(again, {"Return"})) << desktop.Error().toStdString();
        QTest::qWait(500);
        desktop.Grab("desktop-team-rules-conditional-100.png");
        ASSERT_TRUE(MenuCommand(desktop, rules, "alt+f", "c"));
        ASSERT_TRUE(desktop.WaitForHidden(rules)) << desktop.Grab("desktop-team-stuck2.png").toStdString();

        // A new request (Ctrl+N) with a title only: F2 is refused for the product.
        const QString request = desktop.KeyForWindow(main, {"ctrl+n"}, "^New Work Request$", vesk.processId());
        ASSERT_FALSE(request.isEmpty()) << desktop.Grab("desktop-team-stuck2.png").toStdString();
        ASSERT_TRUE(desktop.TypeInto(request, "Printer broken"));
        const QString refused = desktop.KeyForWindow(request, {"F2"}, "^Required Field$", vesk.processId());
        ASSERT_FALSE(refused.isEmpty()) << desktop.Grab("desktop-team-stuck2.png").toStdString();
        desktop.Grab("desktop-team-request-refused-100.png");
        ASSERT_TRUE(desktop.KeyToClose(refused, {"Return"})) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.Keys(request, {"alt+F4"}));
        // Its question whether to save, when it comes (at whatever speed), is answered by a click.
        QElapsedTimer closing;
        closing.start();
        while (desktop.Shown(request) && closing.elapsed() < 30000) {
            const QString ask = desktop.WaitForWindowOf(vesk.processId(), "^Save Work Request$", 300);
            if (ask.isEmpty())
                continue;
            QTest::qWait(300);
            const QSize box = desktop.WindowSize(ask);
            ASSERT_FALSE(box.isEmpty()) << desktop.Error().toStdString();
            ASSERT_TRUE(desktop.ClickAt(ask, box.width() * 69 / 100, box.height() - 23));
            ASSERT_TRUE(desktop.WaitForHidden(ask, 10000)) << desktop.Grab("desktop-team-stuck2.png").toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, vesk, main, "desktop-team-stuck2.png"));
    }
    // Stored by the windows: Product always required, Resolution when Closed; no request.
    TQuery q;
    q.SetDatabaseName(server + "/Database");
    q.SQL() = QStringList{QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = 'LOG'")
                              .arg(ToSQLNameOf(rkFieldName), ToSQLNameOf(rkRequired), tnRules,
                                   ToSQLNameOf(rkTableName))};
    q.Open();
    QMap<QString, int> required;
    for (; !q.Eof(); q.Next())
        required.insert(ToSQLNameOf(q.Fields(0)->AsString()).toUpper(), q.Fields(1)->AsInteger());
    EXPECT_EQ(required.value(ToSQLNameOf(fn_Product).toUpper()), 1);
    EXPECT_EQ(required.value(ToSQLNameOf(fnResolution_).toUpper()), 2);
    TQuery log;
    log.SetDatabaseName(server + "/Database");
    log.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)};
    log.Open();
    EXPECT_EQ(log.Fields(0)->AsInteger(), 0);
}

TEST(TeamSetupEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("team") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    {
        // The built-in ADMIN of the empty People table; the welcome screen's Register People.
        vesktest::InProcessVesk road;
        ASSERT_NO_FATAL_FAILURE(road.LogIn(server));
        EXPECT_EQ(loginInformation.LoginID, "ADMIN");
        ASSERT_NO_FATAL_FAILURE(road.ShowMain(QSize(900, 600), true));
        ASSERT_NE(IntroForm(), nullptr);
        IntroForm()->peopleBtn->click();
        TLookupForm* people = LookupForm.data();
        ASSERT_NE(people, nullptr);
        ASSERT_TRUE(people->IsPeople());
        people->NewbuttonClick();
        EXPECT_EQ(people->Looktab->FieldByName(fn_Perm)->AsString(), "System") << "the first person's group";
        people->Looktab->Cancel();
        // The team's first choice, an Admin, is refused: nobody could edit the rules.
        EXPECT_EQ(Register(people, "ANN", "Admin"), QStringList{"System Group Required"});
        people->Looktab->FieldByName(fn_Perm)->SetAsString("System");
        TDialogSeam::Reset();
        people->SaveButtonClick();
        EXPECT_TRUE(Captions().isEmpty()) << Captions().join(",").toStdString();
        EXPECT_EQ(Register(people, "BOB", "User"), QStringList());
        EXPECT_EQ(Register(people, "CAROL", "Guest"), QStringList());
        EXPECT_EQ(PeopleValue(server, "ANN", fn_Perm).toString(), "System");
        EXPECT_EQ(PeopleValue(server, "BOB", fn_Perm).toString(), "User");
        EXPECT_EQ(PeopleValue(server, "CAROL", fn_Perm).toString(), "Guest");

        // BOB's password through "Options...": stored at once, the row shown as saved.
        ASSERT_TRUE(people->SearchValue("BOB"));
        bool ran = false;
        TDialogSeam::Reset();
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            auto& f = static_cast<TOptsForm&>(dialog);
            ran = true;
            f.newPass->setText("Tide42");
            f.NewPassConfirm->setText("Tide42");
            f.show();
            QApplication::processEvents();
            Keep(&f, "inprocess-team-options");
            f.OKButton->click();
            return f.result();
        });
        people->OptionsButton->click();
        ASSERT_TRUE(ran);
        EXPECT_EQ(people->Looktab->State(), dsBrowse);
        EXPECT_TRUE(CheckPasswordDigest("Tide42", PeopleValue(server, "BOB", fn_Password).toString()));
        Keep(people, "inprocess-team-people");
        people->close();
        QApplication::processEvents();
        road.Stop();
    }
    {
        // ANN, of the System group: Rules and Customize Work Request are hers.
        vesktest::InProcessVesk road;
        ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "ANN"));
        TTimForm* window = road.Window.get();
        QAction* customize = window->findChild<QAction*>("CustomizeWorkRequest1");
        ASSERT_NE(customize, nullptr);
        EXPECT_TRUE(customize->isEnabled());

        // A request window open before the rule changes.
        ShowWorkRequest(nullptr, "-1", true);
        ASSERT_NE(ProbForm, nullptr);
        TProbForm* before = ProbForm;
        // Rules... from the request window: Product always required.
        QAction* rulesItem = before->findChild<QAction*>("Rules1");
        ASSERT_NE(rulesItem, nullptr);
        rulesItem->trigger();
        TRulesForm* rules = RulesForm();
        ASSERT_NE(rules, nullptr);
        EXPECT_TRUE(rules->EditButton->isEnabled() || rules->NewButton->isEnabled());
        ASSERT_TRUE(rules->SelectField(fn_Product));
        (rules->EditButton->isEnabled() ? rules->EditButton : rules->NewButton)->click();
        ASSERT_TRUE(rules->Editing());
        rules->RuleTable()->FieldByName(rkRequired)->SetAsInteger(1);
        rules->RequiredChanged();
        EXPECT_EQ(rules->MandHeader->text(), " Product is always required");
        rules->SaveButton->click();
        ASSERT_FALSE(rules->Editing());
        // Closed By when the status is Closed.
        ASSERT_TRUE(rules->SelectField(fn_CLOSED_BY));
        (rules->EditButton->isEnabled() ? rules->EditButton : rules->NewButton)->click();
        ASSERT_TRUE(rules->Editing());
        rules->RuleTable()->FieldByName(rkRequired)->SetAsInteger(2);
        rules->RequiredChanged();
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& f = static_cast<TRequireForm&>(dialog);
            TFilterList condition;
            condition.AddValue(fn_STATUS, "Closed");
            f.ZorvCondition->LoadFilters(&condition);
            f.MessageMemo->setPlainText("A closed request names who closed it.");
            f.OKButton->click();
            return f.result();
        });
        rules->MandEditButton->click();
        rules->SaveButton->click();
        ASSERT_FALSE(rules->Editing());
        Keep(rules, "inprocess-team-rules");
        rules->close();
        QApplication::processEvents();

        // The request window is as editable as before, its Resolution page keeps its caption,
        // and its save is refused without a product.
        ASSERT_EQ(ProbForm, before);
        ASSERT_NE(before->ResolutionSheet, nullptr);
        const QString page = before->Notebook->tabText(before->Notebook->indexOf(before->ResolutionSheet));
        EXPECT_TRUE(page.trimmed().endsWith(" - none")) << page.toStdString();
        EXPECT_FALSE(before->Log_TITLE->isReadOnly());
        before->TabLog->FieldByName(fn_Title)->SetAsString("Printer broken");
        EXPECT_EQ(Save(before), QStringList{"Required Field"});
        EXPECT_EQ(TDialogSeam::ShownMessages().value(0).Text, "The 'Product' field is required.");
        Keep(before, "inprocess-team-request-refused");
        before->TabLog->FieldByName(fn_Product)->SetAsString("Laser");
        before->TabLog->FieldByName(fn_STATUS)->SetAsString("Closed");
        QStringList shown = Save(before);
        EXPECT_EQ(shown.value(0), "Required Field");
        EXPECT_TRUE(TDialogSeam::ShownMessages().value(0).Text.startsWith("The 'Closed By' field is required."))
            << TDialogSeam::ShownMessages().value(0).Text.toStdString();
        before->DiscardChanges();
        delete ProbForm;

        // A new window.
        ASSERT_NO_FATAL_FAILURE(ExpectProductRequired());
        ProbForm->DiscardChanges();
        delete ProbForm;
        if (IntroForm())
            IntroForm()->close();
        road.Stop();
    }
    {
        // BOB, a plain user, after a new start: the rule holds; the administration items are
        // greyed and say why.
        TDialogSeam::Reset();
        vesktest::InProcessVesk road;
        road.Host.reset();
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& login = static_cast<TLoginForm&>(dialog);
            login.LoginID->setText("BOB");
            login.PassWord->setText("Tide42");
            login.okButton->click();
            return dialog.result();
        });
        {
            TRegIniFile registry;
            registry.EraseSection(QStringLiteral("Login"));
            loginInformation = TLoginInformation();
            InstallProgramHooks();
            road.Host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
            road.Work = std::make_unique<TWorkData>();
            ExecuteLogin("Software\\Zorvane\\Vesk", false);
        }
        ASSERT_TRUE(loginInformation.LoggedIn);
        EXPECT_EQ(loginInformation.LoginID, "BOB");
        ASSERT_NO_FATAL_FAILURE(road.ShowMain(QSize(900, 600)));
        QAction* customize = road.Window->findChild<QAction*>("CustomizeWorkRequest1");
        ASSERT_NE(customize, nullptr);
        EXPECT_FALSE(customize->isEnabled());
        EXPECT_TRUE(customize->statusTip().contains("Only the System group may use it.")) << customize->statusTip().toStdString();
        ASSERT_NO_FATAL_FAILURE(ExpectProductRequired());
        ProbForm->DiscardChanges();
        delete ProbForm;
        if (IntroForm())
            IntroForm()->close();
        road.Stop();
    }
    TDialogSeam::Reset();
}
