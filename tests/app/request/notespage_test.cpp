// Notes of a request on a real server directory: negative note IDs and numbered tabs, the
// discussion and flag notes written in the Attention window (answered through the dialog
// seam), removing oneself from a flag, deleting the discussion note, and the notes summary.
#include "app/request/attentionform.h"
#include "app/request/notespage.h"
#include "services/workdata.h"

#include "controls/data/veskdbmemo.h"
#include "controls/mail/mailcompose.h"
#include "controls/window/zorvtabcontrol.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "lookuprows.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// One stored note as Notes() reads it back from the table; dated is true when the comment date is
// not null.
struct NoteRow
{
    int id, type;
    QString text, author, recipients;
    bool dated;
};

// Each test works on one request, number 42, in a newly made server directory. The page holds
// pointers to log and source, so the tests change the request through log and see what the page
// wrote to it there. Stored notes are checked through Notes(), which reads them with a table of
// its own.
class NotesPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests count ShownMessages() and queue answers, so nothing may be left over from an
        // earlier test.
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        // The member named database was built before SetUp() runs, so it was given this global
        // while the old value was still in it.
        DataDatabaseName = databaseDir;
        revisions.DatabaseName = databaseDir;
        SetZorvRevisions(&revisions);
        // These are the known users. A flag test relies on ANN and USER1 being found and on
        // "nobody" not being one of them.
        for (const char* person : {"ANN", "BOB", "USER1"})
            AddLookupRow(databaseDir, tnPeople, {person}, 0);
        lookups.Database = Session().OpenDatabase(databaseDir);
        SetZorvLookupCache(&lookups);
        loginInformation.LoginID = "USER1";
        permission.SelectGroup("User");
        work = std::make_unique<TWorkData>();
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        // The only request in the table, so the cursor of log stays on it and LogInt() and
        // LogText() need no search.
        log.FieldByName(fn_ID)->SetAsInteger(42);
        log.FieldByName(fn_Title)->SetAsString("Printer jams");
        log.Post();
        source.SetDataSet(&log);
        page = std::make_unique<TNotesPage>(&log, &source);
        page->resize(520, 260);
        page->TabComments->Open();
        page->UpdateNoteTabs();
    }
    void TearDown() override
    {
        // The page goes first because it points at log and source; then the source lets go of the
        // table before that is closed. The global cache and revisions pointers are cleared because
        // their objects die with the fixture.
        page.reset();
        source.SetDataSet(nullptr);
        log.Close();
        SetZorvLookupCache(nullptr);
        SetZorvRevisions(nullptr);
        TDialogSeam::Reset();
    }
    // Adds a note with text and saves the request with it, as the window does.
    void AddNote(const QString& text)
    {
        // The IDs count down from -1, so the first note added is -1, the second -2 and the third
        // -3.
        page->AddComment();
        page->TabComments->FieldByName(fn_Comments)->SetAsString(text);
        Save();
    }
    void Save()
    {
        // The note is posted before its request. The request is posted only if it is being edited
        // or inserted, and the tabs are updated last, from the saved state.
        page->PostPendingNote();
        if (log.State() != dsBrowse)
            log.Post();
        page->UpdateNoteTabs();
    }
    QList<NoteRow> Notes()
    {
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(tnLogCmt);
        // The IDs are negative and the order is ascending, so Notes()[0] is the newest note: for
        // three notes the rows are -3, -2, -1.
        t.SetIndexFieldNames(fn_ID + ";" + fn_Comment_ID);
        t.Open();
        QList<NoteRow> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.append({t.FieldByName(fn_Comment_ID)->AsInteger(), t.FieldByName(fn_Comment_Type)->AsInteger(),
                         t.FieldByName(fn_Comments)->AsString(), t.FieldByName(fn_Updated_By)->AsString(),
                         t.FieldByName(fn_Recipients)->AsString(), !t.FieldByName(fn_Comment_Date)->IsNull()});
        return rows;
    }
    QStringList TabCaptions()
    {
        QStringList captions;
        for (int i = 0; i < page->Comtab->count(); ++i)
            captions << page->Comtab->tabText(i);
        return captions;
    }
    int LogInt(const QString& field) { return log.FieldByName(field)->AsInteger(); }
    QString LogText(const QString& field) { return log.FieldByName(field)->AsString(); }
    // Answers the next Attention window: Work changes it, then OK (true) or Cancel.
    void Attention(const std::function<void(TAttentionForm&)>& work, bool ok)
    {
        // Call this before the click that opens the window. The handler runs later, so it copies
        // work and ok; locals that work itself captures by reference must live until that click.
        // The cast relies on the next dialog being an Attention window.
        TDialogSeam::QueueDialogHandler([work, ok](QDialog& d) {
            auto& form = static_cast<TAttentionForm&>(d);
            // An empty std::function would throw when called.
            if (work)
                work(form);
            if (ok)
                form.accept();
            else
                form.reject();
            return form.result();
        });
    }
    // Used in picture names only. It tells whether the variable is set, not what it holds: any
    // value gives "150".
    QString scale() const { return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"; }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    TZorvPermission permission;
    // Declared after permission, so it is destroyed before the object it points to.
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    QString databaseDir;
    TZorvRevisions revisions;
    TZorvLookupCache lookups;
    std::unique_ptr<TWorkData> work;
    TFilterTable log;
    TDataSource source;
    std::unique_ptr<TNotesPage> page;
};

} // namespace

TEST_F(NotesPageTest, NotesGetFallingIdsAndTabsNumberedFromTheOldest)
{
    AddNote("first");
    AddNote("second");
    AddNote("third");
    const QList<NoteRow> rows = Notes();
    // An assertion that stops the test, since the lines below index the list up to rows[2].
    ASSERT_EQ(rows.size(), 3);
    // Ordered by ID: the newest (lowest ID) first.
    EXPECT_EQ(rows[0].id, -3);
    EXPECT_EQ(rows[0].text, "third");
    EXPECT_EQ(rows[2].id, -1);
    for (const NoteRow& row : rows) {
        EXPECT_EQ(row.author, "USER1");
        EXPECT_TRUE(row.dated);
    }
    // Tabs run opposite to the rows: tab 0 is the oldest note, -1, while rows[0] is the newest,
    // -3.
    EXPECT_EQ(TabCaptions(), (QStringList{" 1 ", " 2 ", " 3 "}));
    EXPECT_EQ(page->Comtab->GetTabInfo(0)->Value.toInt(), -1);
    EXPECT_EQ(page->Caption, " Notes - 3 ");
    EXPECT_TRUE(page->DeleteMemoButton->isEnabled());

    // A discussion note shows its mark instead of its number.
    log.Edit();
    log.FieldByName(fn_Discuss_Cmt)->SetAsInteger(-2);
    log.Post();
    // Brings the tabs up to date with the new mark and moves TabComments to note -2, the second
    // oldest, hence "Note 2" in the label.
    page->SelectNoteTab(-2);
    EXPECT_EQ(TabCaptions(), (QStringList{" 1 ", "", " 3 "}));
    EXPECT_FALSE(page->Comtab->tabIcon(1).isNull());
    EXPECT_EQ(page->TabComments->FieldByName(fn_Comments)->AsString(), "second");
    EXPECT_EQ(page->MemoLabel->text(), "Note 2 of Request");
    vesktest::KeepPicture(page->grab().toImage(), "notespage-tabs-" + scale() + ".png");

    // An empty new note is removed after its post.
    page->AddComment();
    // Save() would not do here, because it does not call ChildTablePosted(), the step that follows
    // the post.
    page->PostPendingNote();
    page->ChildTablePosted();
    log.Post();
    EXPECT_EQ(Notes().size(), 3);
}

TEST_F(NotesPageTest, ADiscussionNoteMarksTheRequestAndCancelLeavesItAsItWas)
{
    AddNote("plain");
    Attention([](TAttentionForm&) {}, false);
    page->DiscussBtnClick();
    // Checked before log.Cancel(), so the empty values come from the page itself and not from
    // dropping the edit.
    EXPECT_EQ(LogInt(fn_Discuss), 0);
    EXPECT_EQ(LogText(fn_DISCUSS_BY), "") << "a cancelled discussion leaves no name behind";
    EXPECT_EQ(LogInt(fn_Discuss_Cmt), 0);
    log.Cancel();
    EXPECT_EQ(Notes().size(), 1);

    QString caption;
    Attention(
        [&](TAttentionForm& form) {
            caption = form.windowTitle();
            // The form is not shown yet, so isVisible() would be false for every child;
            // isVisibleTo() tells whether the panel would show along with the form.
            EXPECT_FALSE(form.RecipientsPanel->isVisibleTo(&form));
            form.show();
            vesktest::KeepPicture(form.grab().toImage(), "attention-discuss-" + scale() + ".png");
            // Appended, not set, so that the header line already in the memo stays first; the
            // stored text is checked for it below.
            form.DBMemo->appendPlainText("Shall we replace it?");
        },
        true);
    page->DiscussBtnClick();
    EXPECT_EQ(caption, " New Discuss Note");
    EXPECT_EQ(LogInt(fn_Discuss), 1);
    EXPECT_EQ(LogText(fn_DISCUSS_BY), "USER1");
    const int noteID = LogInt(fn_Discuss_Cmt);
    // The plain note took -1, and the cancelled discussion used up no number.
    EXPECT_EQ(noteID, -2);
    Save();
    NoteRow note = Notes()[0];
    EXPECT_EQ(note.id, -2);
    EXPECT_EQ(note.type, ctDiscuss);
    EXPECT_TRUE(note.text.startsWith("--- [Discussed by USER1] ---")) << note.text.toStdString();
    EXPECT_TRUE(note.text.contains("Shall we replace it?"));

    // Deleting the discussion note clears every mark of it.
    page->SelectNoteTab(noteID);
    EXPECT_EQ(page->DeletePrompt(), "Delete note and clear discuss?\r\rThis operation cannot be undone.");
    // The answer to the delete question must be queued before the click that asks it.
    TDialogSeam::QueueMessageAnswer(mrYes);
    EXPECT_TRUE(page->DeleteMemoButtonClick());
    Save();
    EXPECT_EQ(Notes().size(), 1);
    EXPECT_EQ(LogInt(fn_Discuss), 0);
    EXPECT_EQ(LogText(fn_DISCUSS_BY), "");
    EXPECT_EQ(LogInt(fn_Discuss_Cmt), 0);
}

TEST_F(NotesPageTest, AFlagNoteNamesItsRecipientsAndAsksAboutUnknownOnes)
{
    QString header;
    Attention(
        [&](TAttentionForm& form) {
            EXPECT_EQ(form.windowTitle(), " New Flag");
            EXPECT_FALSE(form.OKButton->isEnabled()) << "a new flag needs recipients";
            form.AddrBox->setPlainText("ann; nobody; user1");
            EXPECT_TRUE(form.OKButton->isEnabled());
            // The header is the memo's first line. It is read inside the handler, after the
            // recipients were typed, because it changes with them.
            header = form.DBMemo->toPlainText().section(QLatin1Char(0x0a), 0, 0).trimmed();
            form.show();
            vesktest::KeepPicture(form.grab().toImage(), "attention-flag-" + scale() + ".png");
        },
        true);
    TDialogSeam::QueueMessageAnswer(mrOk);
    page->FlagButtonClick();
    // Names match whatever their case and appear as in the people table; the unknown one is left
    // out of the header, while the recipients field below holds all three.
    EXPECT_EQ(header, "--- [ANN, USER1 flagged by USER1] ---");
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Unknown Recipients");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text,
              "The following names are not valid users:\r\rnobody\r\rThese users will not be included.\r\r");
    const int flagID = LogInt(fn_Flag_Cmt);
    EXPECT_LT(flagID, 0);
    Save();
    const NoteRow note = Notes()[0];
    EXPECT_EQ(note.type, ctFlag);
    EXPECT_EQ(note.recipients, "ann\r\nnobody\r\nuser1") << "stored as typed";

    // A long list of names: the header stops with "..." within 255 characters.
    QStringList many;
    // PERSON00 to PERSON39 are 8 characters each: 40 names make 320, and 39 separators of two
    // characters add 78. The 398 in total cannot fit in 255.
    for (int i = 0; i < 40; ++i) {
        const QString name = QString("PERSON%1").arg(i, 2, 10, QChar('0'));
        AddLookupRow(databaseDir, tnPeople, {name}, 0);
        many << name;
    }
    // The cache was in use before these people were added, so it has to read the table again to
    // know them.
    lookups.GetTableCache(tnPeople)->Reload();
    Attention(
        [&](TAttentionForm& form) {
            // The request already has its flag note, so the same button now edits that one.
            EXPECT_EQ(form.windowTitle(), " Edit Flag");
            form.AddrBox->setPlainText(many.join("; "));
            header = form.DBMemo->toPlainText().section(QLatin1Char(0x0a), 0, 0).trimmed();
        },
        true);
    page->FlagButtonClick();
    EXPECT_LE(header.length(), 255);
    EXPECT_TRUE(header.contains("...")) << header.toStdString();
    // The first letter is left out so that both "flagged" and "Flagged" match.
    EXPECT_TRUE(header.endsWith("lagged by USER1] ---")) << header.toStdString();
    // The second flag edit is not saved; both the request and the note are put back before the
    // tables close.
    log.Cancel();
    page->CancelPendingNote();
}

TEST_F(NotesPageTest, RemovingOneselfAsTheLastRecipientKeepsTheNoteButDropsTheFlag)
{
    Attention([](TAttentionForm& form) { form.AddrBox->setPlainText("USER1"); }, true);
    page->FlagButtonClick();
    Save();
    const int flagID = LogInt(fn_Flag_Cmt);
    ASSERT_LT(flagID, 0);
    page->SelectNoteTab(flagID);
    TDialogSeam::QueueMessageAnswer(mrYes);
    page->ClearMarkButtonClick();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Confirm Remove Flag");
    Save();
    EXPECT_EQ(LogInt(fn_Flag_Cmt), 0);
    const QList<NoteRow> rows = Notes();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].recipients, "");
    // With no recipient left, the header starts at "Flagged" with no names before it.
    EXPECT_TRUE(rows[0].text.startsWith("--- [Flagged by USER1] ---")) << rows[0].text.toStdString();
}

TEST_F(NotesPageTest, TheSummaryPointsTheMarkersAtTheNewestNoteOfEachKind)
{
    AddNote("--- [Discussed by ANN] ---\r\nolder");
    AddNote("--- [Discussed by BOB] ---\r\nnewer");
    AddNote("--- [Flagged by ANN] ---\r\nflag");
    {
        // A separate table in its own block sets types and recipients behind the page's back, and
        // is gone before the summary is made.
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(tnLogCmt);
        t.SetIndexFieldNames(fn_ID + ";" + fn_Comment_ID);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            const int id = t.FieldByName(fn_Comment_ID)->AsInteger();
            // Note -3 becomes the flag, -1 and -2 discussions. The newest discussion is the lower
            // ID, so the marker is expected at -2.
            t.FieldByName(fn_Comment_Type)->SetAsInteger(id == -3 ? ctFlag : ctDiscuss);
            if (id == -3)
                t.FieldByName(fn_Recipients)->SetAsString("ANN");
            t.Post();
        }
    }
    page->UpdateNotesSummary();
    EXPECT_EQ(log.State(), dsBrowse) << "stored at once";
    EXPECT_EQ(LogInt(fn_Discuss_Cmt), -2);
    EXPECT_EQ(LogInt(fn_Flag_Cmt), -3);
}

TEST_F(NotesPageTest, ANoteThatCannotBeStampedIsNotStored)
{
    page->AddComment();
    page->TabComments->FieldByName(fn_Comments)->SetAsString("unsigned");
    // Makes stamping the date fail, so the post has to be given up with a message and EAbort.
    page->TabComments->FieldByName(fn_Comment_Date)->SetReadOnly(true);
    EXPECT_THROW(page->PostPendingNote(), EAbort);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Save Note");
    EXPECT_TRUE(Notes().isEmpty());
    // Made writable again before the pending note and the request edit are cancelled.
    page->TabComments->FieldByName(fn_Comment_Date)->SetReadOnly(false);
    page->CancelPendingNote();
    log.Cancel();
}
