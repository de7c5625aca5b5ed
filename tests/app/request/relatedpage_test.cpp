// The Related page over the relation table of a real server directory: the grid, Goto,
// Add and Delete, new related requests with their mirrored rows after the first save, and
// the four duplicates.
#include "app/request/relatedpage.h"

#include "controls/data/zorvcontrols.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"
#include "services/relations.h"

#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Each test starts on a new server directory with requests 42, 43 and 44, where 42 has 43 as peer
// and 44 as child, and the page stands on 42. The page, the helpers and the tests share one
// cursor, log, so its position and state after a page call are part of what is checked.
class RelatedPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog seam is static and so outlives a test; it is reset before and after, because
        // tests count the messages shown and queue answers of their own.
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        DataDatabaseName = databaseDir;
        loginInformation.LoginID = "USER1";
        permission.SelectGroup("User");
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        // GoTo hands FindKey nothing but an ID, so the cursor has to be indexed by that field.
        log.SetIndexFieldNames(fn_ID);
        log.Open();
        for (int id : {42, 43, 44}) {
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            log.FieldByName(fn_Title)->SetAsString(QString("Request %1").arg(id));
            log.Post();
        }
        related = std::make_unique<TZorvRelated>(nullptr, QString(), databaseDir, fn_Title, tnLog, tnLogRel);
        related->Relate("42", "43", RelationPeer);
        related->Relate("42", "44", RelationChild);
        page = std::make_unique<TRelatedPage>(&log, related.get(), nullptr);
        page->resize(460, 160);
        // A new request is just an Append on the shared cursor here, which is why the tests look
        // for dsInsert on log and then fill in the ID themselves.
        page->NewRecord = [this] { log.Append(); };
        // LoadRelations takes no ID and works from the record log stands on, so the move has to
        // come first. The same pair recurs wherever a test changes request.
        GoTo(42);
        page->LoadRelations();
    }
    void TearDown() override
    {
        // The page was built on pointers to log and related, so it goes first, while both still
        // exist.
        page.reset();
        TDialogSeam::Reset();
    }
    // A fatal assertion needs a void function and leaves just this helper: after a failed move the
    // calling test still runs on, already marked as failed.
    void GoTo(int id) { ASSERT_TRUE(log.FindKey({id})); }
    // Gives the relations of id as "OtherID:kind", for 42 at the start one entry for 43 and one
    // for 44. It reloads the same object the page was built with, which stays loaded for id
    // afterwards.
    QStringList Relations(int id)
    {
        related->LoadRelations(id);
        QStringList list;
        for (int i = 0; i < related->Count(); ++i)
            list << QString("%1:%2").arg(related->GetRelation(i)->OtherID).arg(RelationKindToText(related->GetRelation(i)->Relation));
        return list;
    }
    void PostNew(int id)
    {
        log.FieldByName(fn_ID)->SetAsInteger(id);
        log.Post();
    }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    TZorvPermission permission;
    // Declared after permission, whose address it takes, so it is destroyed before permission is.
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    QString databaseDir;
    TFilterTable log;
    std::unique_ptr<TZorvRelated> related;
    std::unique_ptr<TRelatedPage> page;
};

} // namespace

TEST_F(RelatedPageTest, TheGridListsTheRelationsAndGotoReportsARequestDeletedMeanwhile)
{
    EXPECT_EQ(page->Caption, " Related - 2 ");
    // Two relations make three rows: they begin at row 1, so SetRow(1) picks 43 and SetRow(2)
    // picks 44.
    ASSERT_EQ(page->RelGrid->RowCount(), 3);
    EXPECT_EQ(page->RelGrid->Rows(1), (QStringList{"43", "Request 43", RelationKindToText(RelationPeer)}));
    EXPECT_EQ(page->RelGrid->Rows(2), (QStringList{"44", "Request 44", RelationKindToText(RelationChild)}));
    EXPECT_TRUE(page->GotoRelButton->isEnabled());
    EXPECT_TRUE(page->DelRelButton->isEnabled());
    EXPECT_FALSE(page->AddRelButton->isEnabled()) << "the Add Relationship dialog is not installed";
    // Only whether the variable is set counts, not its value; the suffix keeps the pictures of the
    // two kinds of run apart.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(page->grab().toImage(), "relatedpage-two-" + scale + ".png");

    page->RelGrid->SetRow(1);
    EXPECT_TRUE(page->GotoRelated());
    EXPECT_EQ(log.FieldByName(fn_ID)->AsInteger(), 43);

    // The successful Goto has moved log to 43, so the page must be brought back to 42 before the
    // next step.
    GoTo(42);
    page->LoadRelations();
    {
        // Deleting through a separate cursor leaves log on 42 and the grid as loaded, so row 2
        // still lists 44 when Goto tries it.
        TTable other;
        other.SetDatabaseName(databaseDir);
        other.SetTableName(tnLog);
        other.SetIndexFieldNames(fn_ID);
        other.Open();
        ASSERT_TRUE(other.FindKey({44}));
        other.Delete();
    }
    page->RelGrid->SetRow(2);
    EXPECT_FALSE(page->GotoRelated());
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Not Found");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "44 not found");
    // A failed Goto must leave the cursor where it was.
    EXPECT_EQ(log.FieldByName(fn_ID)->AsInteger(), 42);

    // A guest sees the relations but may not delete them.
    permission.SelectGroup("Guest");
    page->LoadRelations();
    EXPECT_TRUE(page->GotoRelButton->isEnabled());
    EXPECT_FALSE(page->DelRelButton->isEnabled());
}

// Add runs the Add Relationship dialog on a second cursor that stands on the request as it
// is stored; a request deleted meanwhile is reported and the dialog never runs.
TEST_F(RelatedPageTest, AddRunsOnTheStoredRequestAndReportsARequestDeletedMeanwhile)
{
    QList<int> ranOn;
    // With this callback set, the Add button is expected to be enabled after the next
    // LoadRelations; the first test, which sets none, expects it disabled.
    page->AddRelationship = [&](TDataSet* Requests) {
        ranOn << Requests->Fields(0)->AsInteger();
        EXPECT_EQ(Requests->FieldByName(fn_Title)->AsString(), QString("Request %1").arg(ranOn.last()));
    };
    // The page starts on 42, so taking 43 first shows that Add follows the cursor and not the
    // request the page was first loaded with.
    for (int id : {43, 42}) {
        GoTo(id);
        page->LoadRelations();
        ASSERT_TRUE(page->AddRelButton->isEnabled());
        page->AddRelButton->click();
        EXPECT_EQ(log.State(), dsEdit) << "a relation change puts the request into edit state";
        log.Cancel();
    }
    EXPECT_EQ(ranOn, (QList<int>{43, 42}));
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());

    // Another desktop deletes the request the page stands on while the user edits it.
    GoTo(42);
    // The edit begins before the deletion, so log still holds 42 in its buffer while the stored
    // row is gone.
    log.Edit();
    log.FieldByName(fn_Title)->SetAsString("Being edited");
    {
        TTable other;
        other.SetDatabaseName(databaseDir);
        other.SetTableName(tnLog);
        other.SetIndexFieldNames(fn_ID);
        other.Open();
        ASSERT_TRUE(other.FindKey({42}));
        other.Delete();
    }
    ranOn.clear();
    page->AddRelButton->click();
    EXPECT_TRUE(ranOn.isEmpty()) << "the dialog ran for a request that is gone";
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Relate the Work Request");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "The work request is not found: 42");
    // The test leaves open which state the report ends in, so it cancels only an edit that is
    // still open.
    if (log.State() != dsBrowse)
        log.Cancel();
}

TEST_F(RelatedPageTest, DeleteAsksAndRemovesTheRelationWithItsMirror)
{
    page->RelGrid->SetRow(1);
    // Answers are queued before the click, since the question is asked and answered within the
    // call.
    TDialogSeam::QueueMessageAnswer(mrNo);
    page->DeleteRelationClick();
    EXPECT_EQ(Relations(42).size(), 2);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Confirm Delete Relationship");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, GetDeleteRelationPrompt(RelationPeer));
    // The answer was No and both relations remain, yet the request is already expected in edit
    // state.
    EXPECT_EQ(log.State(), dsEdit) << "a relation change puts the request into edit state";

    TDialogSeam::QueueMessageAnswer(mrYes);
    page->RelGrid->SetRow(1);
    page->DeleteRelationClick();
    EXPECT_EQ(Relations(42), QStringList{"44:" + RelationKindToText(RelationChild)});
    // The relation was deleted from 42's side; the empty list for 43 shows that its mirrored row
    // went too.
    EXPECT_TRUE(Relations(43).isEmpty());
    EXPECT_EQ(page->Caption, " Related - 1 ");
    log.Cancel();
}

TEST_F(RelatedPageTest, ANewRelatedRequestIsRelatedWithItsMirrorAfterItsFirstSave)
{
    // The tag says what the existing request is to the new one. With RelationParent on 42, the new
    // request 51 gets "42:parent", its caption reads "Child of 42", and 42 gets the mirrored row
    // "51:child".
    struct Case
    {
        int tag;
        const char* caption;
        const char* mine;
        const char* theirs;
    } cases[] = {{RelationPeer, "Peer of 42 - Request 42", "42:peer", "peer"},
                 {RelationParent, "Child of 42 - Request 42", "42:parent", "child"},
                 {RelationChild, "Parent of 43 - Request 43", "43:child", "parent"}};
    int next = 50;
    for (const Case& c : cases) {
        GoTo(c.tag == RelationChild ? 43 : 42);
        page->NewRelated(c.tag);
        EXPECT_EQ(log.State(), dsInsert);
        EXPECT_EQ(page->PendingCaption(), c.caption);
        page->LoadRelations();
        EXPECT_EQ(page->Count, 0) << "a request being inserted has no relations yet";
        const int id = next++;
        // The relation can be stored only after the post, because the new request has no ID until
        // then.
        PostNew(id);
        page->StorePendingRelation();
        EXPECT_FALSE(page->HasPendingRelation());
        // The kinds in the table are placeholders, swapped for the program's own texts so that the
        // test does not depend on their wording.
        const QString mine = QString(c.mine).replace("peer", RelationKindToText(RelationPeer))
                                 .replace("parent", RelationKindToText(RelationParent))
                                 .replace("child", RelationKindToText(RelationChild));
        EXPECT_EQ(Relations(id), QStringList{mine}) << c.caption;
        const QString theirs = QString("%1:").arg(id)
                               + RelationKindToText(QString(c.theirs) == "peer"     ? RelationPeer
                                                    : QString(c.theirs) == "child" ? RelationChild
                                                                                   : RelationParent);
        // Looks for the one row among others: 42 already has 43 and 44, and the rows of earlier
        // cases pile up.
        EXPECT_TRUE(Relations(c.tag == RelationChild ? 43 : 42).contains(theirs)) << c.caption;
    }
    // Cancelled before its save: nothing is related.
    GoTo(42);
    // The pending relation is dropped by its own call after the cancel, and an empty caption shows
    // that none is left.
    page->NewRelated(RelationPeer);
    log.Cancel();
    page->ClearPendingRelation();
    EXPECT_TRUE(page->PendingCaption().isEmpty());
}

TEST_F(RelatedPageTest, TheFourDuplicatesCopyTheRequestButNotItsStateOrMarks)
{
    GoTo(42);
    log.Edit();
    // Priority and owner are to be copied; the other values are state, marks and authorship that a
    // duplicate must not take over.
    const struct
    {
        QString field;
        QVariant value;
    } source[] = {{fn_PRIORITY, "High"},         {fn_STATUS, "Closed"},      {fn_OPEN_DATE, 46000.5},
                  {fn_CLOSE_DATE, 46010.5},      {fn_Discuss, 1},            {fn_DISCUSS_BY, "ANN"},
                  {fn_Approved, 1},              {fn_Approve_By, "BOB"},     {fn_AUTHOR, "CAROL"},
                  {fnDescription_Author_, "ANN"}, {fnDescription_Date_, 46001.0}, {fn_OWNER, "DAVE"}};
    for (const auto& s : source)
        log.FieldByName(s.field)->SetValue(s.value);
    log.Post();

    // The author is neither copied nor emptied: CAROL gives way to USER1, the login set in SetUp.
    const struct
    {
        const char* field;
        const char* expected; // "" for empty or 0
    } after[] = {{"_Title", "Request 42"}, {"_PRIORITY", "High"}, {"_OWNER", "DAVE"}, {"_STATUS", ""},
                 {"_OPEN_DATE", ""},       {"_CLOSE_DATE", ""},   {"_DISCUSS_BY", ""}, {"_Approve_By", ""},
                 {"_AUTHOR", "USER1"},     {"Description_Author_", ""}};
    int next = 60;
    // Here -1 is a plain duplicate without a relation; the other tags also leave a pending
    // relation to 42.
    for (int tag : {-1, RelationPeer, RelationParent, RelationChild}) {
        GoTo(42);
        page->Duplicate1Click(tag);
        ASSERT_EQ(log.State(), dsInsert) << tag;
        for (const auto& a : after) {
            QString name = a.field;
            // ToSQLName changes its argument in place, hence the copy in name.
            ToSQLName(name);
            TField* field = log.FieldByName(name);
            EXPECT_EQ(field->IsNull() ? QString() : field->AsString(), QString(a.expected)) << a.field << " tag " << tag;
        }
        EXPECT_EQ(log.FieldByName(fn_Discuss)->AsInteger(), 0);
        EXPECT_EQ(log.FieldByName(fn_Approved)->AsInteger(), 0);
        EXPECT_EQ(page->HasPendingRelation(), tag >= 0);
        if (tag >= 0) {
            EXPECT_EQ(page->PendingID, "42");
            EXPECT_EQ(page->PendingKind, tag);
        }
        const int id = next++;
        PostNew(id);
        page->StorePendingRelation();
        // StorePendingRelation is also called for the plain duplicate and must then add nothing. A
        // count of 1 for the others shows that 42's own relations are not copied along.
        EXPECT_EQ(Relations(id).size(), tag >= 0 ? 1 : 0) << tag;
    }

    // Cancelling the save question leaves the edit alone and creates nothing.
    GoTo(42);
    log.Edit();
    // The unsaved change is what brings up the save question, answered here with Cancel.
    log.FieldByName(fn_Title)->SetAsString("changed");
    TDialogSeam::QueueMessageAnswer(mrCancel);
    page->Duplicate1Click(RelationParent);
    EXPECT_EQ(log.State(), dsEdit);
    EXPECT_EQ(log.FieldByName(fn_Title)->AsString(), "changed");
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Save Work Request");
    EXPECT_FALSE(page->HasPendingRelation());
    log.Cancel();
}

// The title column takes the width the ID and the relationship leave, whenever the page
// changes size: a long title shows whole on a wide page.
TEST_F(RelatedPageTest, TheTitleColumnFillsTheGrid)
{
    // The width shrinks and then grows, so the column has to follow in both directions.
    for (const int width : {700, 520, 900}) {
        SCOPED_TRACE(width);
        page->resize(width, 160);
        page->show();
        // Lets pending resize and layout events run before the widths are read.
        QApplication::processEvents();
        TZorvStringGrid* grid = page->RelGrid;
        const int rest = grid->viewport()->width() - grid->ColWidths(0) - grid->ColWidths(2) - 3;
        // With a viewport of 500 and outer columns of 60 and 90, rest is 347 and the title gets it
        // all; with a viewport of 200 rest is 47 and the minimum of 60 applies.
        EXPECT_EQ(grid->ColWidths(1), std::max(60, rest));
        // The equation above would also hold at the minimum, so this check makes sure there is
        // real room, more than twice a short title.
        EXPECT_GT(grid->ColWidths(1), QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("Request 43")) * 2);
    }
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(page->grab().toImage(), "relatedpage-wide-" + scale + ".png");
}
