// The project tree window and the Add Relationship dialog over a real server directory:
// the tree's lines, selection and buttons, Delete with its question, the dialog's OK rule
// and the links it stores.
#include "app/detail/detailtreeform.h"
#include "app/detail/relateform.h"

#include "controls/data/zorvcontrols.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/relations.h"

#include "pictures.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the project tree window and the relate dialog over five stored requests. SetUp links 42
// as parent of 44, 44 as parent of 45 and 43 as peer of 44, and leaves 46 without links. The tests
// open the window through ShowProjectTree, press its buttons, and read the stored links back
// through Relations. The boxes and dialogs on the way are answered from TDialogSeam, whose queue
// has to be filled before the call that opens them.
class ProjectTreeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        DataDatabaseName = databaseDir;
        loginInformation.LoginID = "USER1";
        permission.SelectGroup("User");
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        // Only 44 gets the status Closed, so a status shown on the wrong line of the tree is
        // noticed.
        for (int id : {42, 43, 44, 45, 46}) {
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            log.FieldByName(fn_Title)->SetAsString(QString("Request %1").arg(id));
            log.FieldByName(fn_STATUS)->SetAsString(id == 44 ? "Closed" : "Open");
            log.Post();
        }
        related = std::make_unique<TZorvRelated>(nullptr, QString(), databaseDir, fn_Title, tnLog, tnLogRel);
        // The kind says what the second request is to the first: 44 is the child of 42. Read from
        // the other side the same link turns round, so 45 lists 44 as its parent.
        related->Relate("42", "44", RelationChild);
        related->Relate("44", "45", RelationChild);
        related->Relate("44", "43", RelationPeer);
    }
    void TearDown() override
    {
        // The window goes here, before the fixture's members do, so the permission object and the
        // table still exist while it is destroyed.
        if (DetailTreeForm())
            delete DetailTreeForm();
        TDialogSeam::Reset();
    }
    QStringList Relations(int id)
    {
        // LoadRelations refills the shared object for one request, so a list holds only that
        // request's links, each as "other ID:kind". The result is a copy and stays good after the
        // next call.
        related->LoadRelations(id);
        QStringList list;
        for (int i = 0; i < related->Count(); ++i)
            list << QString("%1:%2").arg(related->GetRelation(i)->OtherID).arg(RelationKindToText(related->GetRelation(i)->Relation));
        return list;
    }
    QString Scale() const { return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"; }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    TZorvPermission permission;
    // Takes the address of permission, so permission has to stay declared above it: members are
    // built in this order and destroyed in reverse.
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    QString databaseDir;
    TTable log;
    std::unique_ptr<TZorvRelated> related;
};

} // namespace

// A click on a request's line shows it in the work-request window when that is open (the
// program's windows decide); headings show nothing; Open opens the request.
TEST_F(ProjectTreeWindowTest, TheRequestWindowFollowsClickedLinesAndOpenOpensTheRequest)
{
    vesktest::TestWindows windows;
    QStringList followed, opened;
    windows.OnFollowWorkRequest = [&](const QString& ID) { followed << ID; };
    windows.OnShowWorkRequest = [&](const QString& ID) { opened << ID; };
    ShowProjectTree("45", true);
    TDetailTreeForm* tree = DetailTreeForm();
    ASSERT_TRUE(tree);
    // Lets the new window lay out its tree, since the clicks below aim at the rectangles of its
    // items.
    QApplication::processEvents();
    // Selects the line first, because currentItem is what gives the rectangle to click. The
    // rectangle is in viewport coordinates, so the click goes to the viewport and not to the tree
    // itself.
    const auto click = [tree](int Line) {
        tree->SelectLine(Line);
        QTest::mouseClick(tree->Outline->viewport(), Qt::LeftButton, {},
                          tree->Outline->visualItemRect(tree->Outline->currentItem()).center());
    };
    click(0);
    click(3);
    click(1);
    EXPECT_EQ(followed, (QStringList{"42", "44"}));
    EXPECT_TRUE(opened.isEmpty());
    tree->OpenButton->click();
    EXPECT_EQ(opened, QStringList{"44"});
}

// Walks one window through its states in a fixed order: the full family, the buttons by line and
// by group, then two deletions that change the stored links. Later checks depend on earlier
// deletions, so steps cannot be moved freely.
TEST_F(ProjectTreeWindowTest, ShowsTheFamilyAndDeletesAParentLinkAfterItsQuestion)
{
    ShowProjectTree("45", false);
    EXPECT_FALSE(DetailTreeForm()) << "without the show flag no window is made";
    ShowProjectTree("45", true);
    TDetailTreeForm* tree = DetailTreeForm();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->windowTitle(), "Project Tree - Work Request 45");
    // Each generation is indented by one more blank. Below the family stands the heading for the
    // peers of the window's request, with "None" under it when there are none. Both of these count
    // as lines, with an empty status.
    EXPECT_EQ(tree->Lines(), (QStringList{"42   Request 42", " 44   Request 44", "  45   Request 45",
                                          "Peers of Work Request 45", " None"}));
    EXPECT_EQ(tree->Statuses(), (QStringList{"Open", "Closed", "Open", "", ""}));
    EXPECT_EQ(tree->SelectedLine(), 2);
    EXPECT_EQ(tree->Outline->currentItem()->text(1), "Open");
    EXPECT_TRUE(tree->OpenButton->isEnabled());
    EXPECT_TRUE(tree->AddRelButton->isEnabled());
    EXPECT_TRUE(tree->DelRelButton->isEnabled());
    tree->resize(535, 360);
    // Gives the resize and the painting time to happen before the picture is taken.
    QTest::qWait(20);
    vesktest::KeepPicture(tree->grab().toImage(), "projecttree-family-" + Scale() + ".png");

    // Buttons by line: the root cannot lose a parent; headings open nothing; a guest only opens.
    struct Case
    {
        int line;
        bool open, add, del;
    };
    for (const Case& c : QList<Case>{{0, true, true, false}, {1, true, true, false}, {3, false, false, false},
                                     {4, false, false, false}}) {
        SCOPED_TRACE(c.line);
        tree->SelectLine(c.line);
        EXPECT_EQ(tree->OpenButton->isEnabled(), c.open);
        EXPECT_EQ(tree->AddRelButton->isEnabled(), c.add);
        EXPECT_EQ(tree->DelRelButton->isEnabled(), c.del);
    }
    // The group changes first and a line is selected after it, so the buttons checked are those
    // set under the new rights.
    permission.SelectGroup("Guest");
    tree->SelectLine(2);
    EXPECT_TRUE(tree->OpenButton->isEnabled());
    EXPECT_FALSE(tree->AddRelButton->isEnabled());
    EXPECT_FALSE(tree->DelRelButton->isEnabled());
    permission.SelectGroup("User");

    // Delete on 45: the link to its parent line 44, after the question.
    tree->SelectLine(2);
    // Queued before the click, because DeleteClick asks its question and reads the answer within
    // the same call. With No the link 44:Parent must still be stored.
    TDialogSeam::QueueMessageAnswer(mrNo);
    tree->DeleteClick();
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Confirm Delete Relationship");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, GetDeleteRelationPrompt(RelationParent));
    EXPECT_EQ(Relations(45), QStringList{"44:Parent"});
    TDialogSeam::QueueMessageAnswer(mrYes);
    tree->DeleteClick();
    EXPECT_TRUE(Relations(45).isEmpty());
    // Only the link between 44 and 45 is gone; 44 keeps its peer and its own parent. The tree of
    // 45 is rebuilt at once, with 45 now as its root.
    EXPECT_EQ(Relations(44), (QStringList{"43:Peer", "42:Parent"}));
    EXPECT_EQ(tree->Lines(), (QStringList{"45   Request 45", "Peers of Work Request 45", " None"}));

    // A peer line deletes the current request's peer link.
    ShowProjectTree("44", true);
    EXPECT_EQ(tree->Lines(), (QStringList{"42   Request 42", " 44   Request 44", "Peers of Work Request 44",
                                          " 43   Request 43"}));
    tree->SelectLine(3);
    TDialogSeam::QueueMessageAnswer(mrYes);
    tree->DeleteClick();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, GetDeleteRelationPrompt(RelationPeer));
    EXPECT_EQ(Relations(44), QStringList{"42:Parent"});
    EXPECT_EQ(tree->Lines().last(), " None");

    // A hidden window is rebuilt only with the show flag.
    tree->hide();
    ShowProjectTree("42", false);
    EXPECT_EQ(tree->CurrentID(), 44);
}

TEST_F(ProjectTreeWindowTest, TheRelateDialogAcceptsOnlyAnotherRequestAndStoresTheLink)
{
    TRelateForm dialog;
    // The last argument tells the dialog that the request already has a parent: true disables the
    // Parent choice, false in the later Prepare leaves it open.
    dialog.Prepare(44, "Request 44", true);
    EXPECT_EQ(dialog.windowTitle(), "Add Relationship");
    EXPECT_EQ(dialog.TitleEdit->text(), "44 Request 44");
    EXPECT_EQ(dialog.PeerButton->text(), "Peer of 44");
    EXPECT_EQ(dialog.ChildButton->text(), "Child of 44");
    EXPECT_EQ(dialog.ParentButton->text(), "Parent of 44");
    EXPECT_TRUE(dialog.PeerButton->isChecked());
    EXPECT_FALSE(dialog.ParentButton->isEnabled()) << "44 has a parent";
    EXPECT_TRUE(dialog.ChildButton->isEnabled());
    struct Case
    {
        QString text;
        bool ok;
    };
    // OK needs a whole number above zero that is not the dialog's own request; blanks around it do
    // not matter. "1" passes although no request 1 is stored, since the dialog does not look the
    // request up. That check comes later, in AddRelationship.
    for (const Case& c : QList<Case>{{"", false}, {"0", false}, {"-3", false}, {"44", false}, {"4.5", false},
                                     {"abc", false}, {"1", true}, {" 46 ", true}}) {
        SCOPED_TRACE(c.text.toStdString());
        dialog.ID->setText(c.text);
        EXPECT_EQ(dialog.OKButton->isEnabled(), c.ok);
    }
    dialog.show();
    QTest::qWait(20);
    vesktest::KeepPicture(dialog.grab().toImage(), "relate-dialog-" + Scale() + ".png");
    dialog.hide();
    // The same dialog is prepared a second time, so the Parent choice disabled for 44 has to come
    // back for 46.
    dialog.Prepare(46, "Request 46", false);
    EXPECT_TRUE(dialog.ParentButton->isEnabled());

    // Through the dialog: 46 becomes a child of 42; a missing request is refused.
    ASSERT_TRUE(log.FindKey({42}));
    // The handler takes the place of the user and its return value is the dialog's result. The
    // cast holds only while the relate dialog is the next dialog AddRelationship opens. The
    // request it relates is the table's current row, which FindKey has just set to 42.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& relate = static_cast<TRelateForm&>(d);
        EXPECT_TRUE(relate.ParentButton->isEnabled()) << "42 has no parent";
        relate.ID->setText("46");
        relate.ChildButton->setChecked(true);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(AddRelationship(&log, related.get()));
    EXPECT_EQ(Relations(46), QStringList{"42:Parent"});
    // 99 is a number the OK rule accepts, but no such request is stored, so AddRelationship itself
    // refuses it with a box.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        static_cast<TRelateForm&>(d).ID->setText("99");
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(AddRelationship(&log, related.get()));
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Relate");
    // A cancelled dialog gives false just as a refused request does; the return value alone does
    // not tell them apart.
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(AddRelationship(&log, related.get()));
}
