// A person added to People from the request window's Quick Add, followed through the next
// login: the group the new row gets, and what the login dialog offers afterwards.
#include "tests/app/request/requestwindowfixture.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/badvalueform.h"
#include "data/stringcipher.h"

#include "peoplerows.h"
#include "pictures.h"

#include <QLabel>
#include <QTest>

namespace {

class QuickAddPersonTest : public vesktest::RequestWindowFixture
{
protected:
    // Files a new request with Owner typed in, saved with F2; the Bad Value dialog is
    // answered with its Quick Add button. Returns the captions of the dialogs it met.
    QStringList FileWithOwner(const QString& Owner)
    {
        TProbForm* form = Open("-1");
        EXPECT_NE(form, nullptr);
        if (!form)
            return {};
        QStringList asked;
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            auto& bad = static_cast<TBadValueForm&>(dialog);
            asked << bad.windowTitle();
            EXPECT_TRUE(bad.FixChoiceBtn->isVisibleTo(&bad));
            EXPECT_EQ(bad.FixChoiceBtn->text(), "Quick Add");
            bad.FixChoiceBtn->click();
            return bad.result();
        });
        form->Log_TITLE->setFocus();
        QTest::keyClicks(form->Log_TITLE, "Owner " + Owner);
        auto* owner = qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(fn_OWNER));
        EXPECT_NE(owner, nullptr);
        if (!owner)
            return asked;
        owner->setFocus();
        QTest::keyClicks(owner, Owner);
        QTest::keyClick(owner, Qt::Key_F2);
        EXPECT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
        EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
        return asked;
    }
    // Ends the session as the program's end does, keeping the server directory.
    void EndSession()
    {
        if (ProbForm) {
            if (ProbForm->TabLog->State() != dsBrowse)
                ProbForm->TabLog->Cancel();
            delete ProbForm.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        work.reset();
        host.reset();
        TDialogSeam::Reset();
        loginInformation = TLoginInformation();
    }
    // The People row of ID: its group and whether it has a password; empty when missing.
    QStringList Person(const QString& ID)
    {
        TTable people;
        people.SetDatabaseName(Database());
        people.SetTableName(tnPeople);
        people.Open();
        for (people.First(); !people.Eof(); people.Next())
            if (people.Fields(0)->AsString() == ID)
                return {people.FieldByName(fn_Perm)->AsString(),
                        people.FieldByName(fn_Password)->AsString().trimmed().isEmpty() ? "no password" : "password"};
        return {};
    }
    // Starts a new session and answers the login dialog with OK as it is offered,
    // without a password; OfferedID and Note get what the dialog showed.
    bool LogInAsOffered(QString& OfferedID, QString& Note)
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            OfferedID = form.LoginID->text();
            Note = form.NoteLabel->isVisibleTo(&form) ? form.NoteLabel->text() : QString();
            vesktest::KeepPicture(form.grab().toImage(), "login-offers-" + OfferedID.toLower() + "-" + Scale() + ".png");
            form.PassWord->clear();
            form.okButton->click();
            // One try: an OK that does not log in leaves the dialog up.
            if (form.result() == 0)
                form.CancelButton->click();
            return form.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        return loginInformation.LoggedIn;
    }
};

} // namespace

// In a team that has its System person, "ADMIN" typed as an Owner and Quick Added is a
// person like any other: a guest, and logging in as ADMIN without a password gives a guest's
// rights, not the System group's.
TEST_F(QuickAddPersonTest, AnAdminTypedInATeamWithASystemPersonComesInAsAGuest)
{
    AddTestPeople(Database(), {{"ANN", "System", 1, {}, {}, "secret"}, {"JOE", "Admin"}});
    ASSERT_TRUE(Login("JOE"));
    ASSERT_EQ(loginInformation.GroupName, "Admin");
    const QStringList asked = FileWithOwner("ADMIN");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(" Not Found")) << asked[0].toStdString();
    EXPECT_EQ(Person("ADMIN"), (QStringList{"Guest", "no password"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_OWNER, tnLog)), (QList<QVariantList>{{"ADMIN"}}));

    EndSession();
    ASSERT_TRUE(Login("ADMIN"));
    EXPECT_EQ(loginInformation.LoginID, "ADMIN");
    EXPECT_EQ(loginInformation.GroupName, "Guest");
}

// The first person Quick Added on a new server directory, by the built-in ADMIN, goes into
// the System group (else nobody would hold its rights), and is the one person the next login
// offers: OK with no password logs that person in, whatever the name.
TEST_F(QuickAddPersonTest, TheFirstPersonOfANewServerDirectoryIsSystemAndTheNextLoginOffersThem)
{
    for (const QString& first : {QStringLiteral("JSMITH"), QStringLiteral("ADMIN")}) {
        SCOPED_TRACE(first.toStdString());
        TearDown();
        SetUp();
        ASSERT_TRUE(Login());
        ASSERT_EQ(loginInformation.LoginID, "ADMIN");
        ASSERT_EQ(FileWithOwner(first).size(), 1);
        EXPECT_EQ(Person(first), (QStringList{"System", "no password"}));

        EndSession();
        QString offered, note;
        EXPECT_TRUE(LogInAsOffered(offered, note));
        EXPECT_EQ(offered, first);
        EXPECT_EQ(note, "Note: There is no password for the " + first + " user, press OK to log in.");
        EXPECT_EQ(loginInformation.LoginID, first);
        EXPECT_EQ(loginInformation.GroupName, "System");
        EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    }
}
