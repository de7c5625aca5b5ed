// The lookup window on real SQLite tables of a new server directory: new codes, Make
// Inactive against Delete, the inactive and the active duplicate, the search that ticks
// Show Inactive, the typed search, the save question, the refresh codes after a Target
// post, and the People table's groups, ADMIN row, web access and "Options...".
#include "lookupfixture.h"

#include "controls/buttons/indextabs.h"
#include "controls/data/tabledetail.h"
#include "controls/data/veskcomboedit.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/commandactions.h"
#include "controls/window/notesform.h"
#include "controls/window/zorvstatus.h"
#include "data/shell/refreshbroadcast.h"
#include "data/stringcipher.h"
#include "platform/core/exception.h"
#include "mail/notifications.h"
#include "platform/db/datasource.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lookuptest;

namespace {

class LookupFormTest : public LookupFixture
{
protected:
    QWidget* ValueControl(TLookupForm* f) { return f->TableDetail->FindFieldControl(f->ValueField()->FieldName()); }
    void TypeCode(TLookupForm* f, const QString& code)
    {
        QWidget* control = ValueControl(f);
        EXPECT_NE(control, nullptr);
        if (!control)
            return;
        control->setFocus();
        QTest::keyClicks(control, code);
    }
    void Press(TLookupForm* f, const QString& keys)
    {
        for (QChar c : keys)
            f->GDLookupKeyPress(c);
    }
};

TEST_F(LookupFormTest, NewCodeIsSavedByButtonWithoutQuestionAndEveryDesktopLearnsOfIt)
{
    AddCode(tnStatus, "Open", 0);
    TLookupForm* f = Open(tnStatus);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Status Table");
    EXPECT_TRUE(f->MayEdit());
    EXPECT_EQ(GridCodes(f), QStringList{"Open"});
    const QString before = revisions.ReadStoredRevision("status");

    f->NewbuttonClick();
    ASSERT_EQ(f->Looktab->State(), dsInsert);
    TypeCode(f, "Waiting");
    f->SaveButtonClick();
    QApplication::processEvents();

    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(Rows(tnStatus), (QList<Row>{{"Open", 0}, {"Waiting", 0}}));
    EXPECT_NE(revisions.ReadStoredRevision("status"), before);
    EXPECT_FALSE(Captions().contains("Confirm Save Changes"));
    EXPECT_EQ(Current(f), "Waiting");
    EXPECT_TRUE(GridCodes(f).contains("Waiting"));
    Grab(f, "lookupform-plain");
}

TEST_F(LookupFormTest, SharedLookupsTableKeepsItsLookupNameInTheFirstColumn)
{
    AddShared("Table1", "Red", 0);
    AddShared("Table2", "Other", 0);
    TLookupForm* f = Open("Table1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ValueField()->FieldName(), fnField_);
    EXPECT_EQ(GridCodes(f), QStringList{"Red"});
    f->NewbuttonClick();
    TypeCode(f, "Blue");
    f->SaveButtonClick();
    QApplication::processEvents();
    EXPECT_EQ(Stored(tnLookups, "table1", fnField_).toString().isEmpty(), false);
    QList<Row> rows = Rows(tnLookups);
    EXPECT_EQ(rows, (QList<Row>{{"Blue", 0}, {"Other", 0}, {"Red", 0}}));
    EXPECT_EQ(GridCodes(f), (QStringList{"Blue", "Red"}));

    // The window's usage notes go by the lookup it shows, not by the shared table.
    CommandAction(f, TCommandId::LookupUsageNotes)->trigger();
    QPointer<TNotesForm> notes = NotesForm();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->TableName, f->TableCache()->LookupName());
    EXPECT_EQ(notes->windowTitle(), f->ValueField()->DisplayLabel() + " Usage Notes");
    const QString first = notes->TableName;
    Open("Table2");
    CommandAction(f, TCommandId::LookupUsageNotes)->trigger();
    EXPECT_EQ(notes->TableName, f->TableCache()->LookupName());
    EXPECT_NE(notes->TableName, first);
    notes->hide();
    delete notes.data();
}

TEST_F(LookupFormTest, DeleteOffersMakeInactiveForActiveCodesAndAsksPlainlyForInactiveOnes)
{
    AddCode(tnStatus, "Hold", 0);
    AddCode(tnStatus, "Open", 0);
    TLookupForm* f = Open(tnStatus, "Hold");
    ASSERT_EQ(Current(f), "Hold");

    // Make Inactive: kept, flagged, hidden from the list.
    AnswerDialog(mrYes);
    f->DeleteButtonClick();
    QApplication::processEvents();
    EXPECT_EQ(titles, QStringList{"Confirm Delete Record"});
    EXPECT_EQ(Rows(tnStatus), (QList<Row>{{"Hold", 1}, {"Open", 0}}));
    EXPECT_EQ(GridCodes(f), QStringList{"Open"});
    EXPECT_FALSE(Captions().contains("Confirm Save Changes"));

    // Show Inactive brings it back; deleting it now asks the plain question.
    f->ShowInactiveCheckBox->click();
    EXPECT_EQ(GridCodes(f), (QStringList{"Hold", "Open"}));
    ASSERT_TRUE(f->SearchValue("Hold"));
    TDialogSeam::QueueMessageAnswer(mrYes);
    f->DeleteButtonClick();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, "Are you sure you want to delete this record?");
    EXPECT_EQ(Rows(tnStatus), (QList<Row>{{"Open", 0}}));

    // "Delete" in the first question deletes an active code at once.
    ASSERT_TRUE(f->SearchValue("Open"));
    AnswerDialog(mrNo);
    f->DeleteButtonClick();
    EXPECT_TRUE(Rows(tnStatus).isEmpty());
}

TEST_F(LookupFormTest, DuplicatesAreRefusedWithTheSameDialogAndTheRecordStaysInInsert)
{
    struct Case
    {
        const char* name;
        int existingInactive;
    };
    // Inactive: found by the second cursor before the post; active: the key violation.
    for (const Case& c : {Case{"inactive", 1}, Case{"active", 0}}) {
        SCOPED_TRACE(c.name);
        titles.clear();
        const QString code = QString("Dup") + c.name;
        AddCode(tnStatus, code, c.existingInactive);
        TLookupForm* f = Open(tnStatus);
        f->NewbuttonClick();
        TypeCode(f, code);
        AnswerDialog(mrOk);
        f->SaveButtonClick();
        EXPECT_EQ(titles, QStringList{"Duplicate Value"});
        EXPECT_EQ(f->Looktab->State(), dsInsert);
        int count = 0;
        for (const Row& r : Rows(tnStatus))
            count += r.code == code;
        EXPECT_EQ(count, 1);
        f->Looktab->Cancel();
    }
}

TEST_F(LookupFormTest, ShowTableFindsActiveTicksShowInactiveForInactiveAndStartsANewRecordForMissing)
{
    AddCode(tnStatus, "Hold", 1);
    AddCode(tnStatus, "Open", 0);
    struct Case
    {
        QString value;
        bool showInactive;
        TDataSetState state;
        QString current;
    };
    const QList<Case> cases = {
        {"Open", false, dsBrowse, "Open"},
        {"Hold", true, dsBrowse, "Hold"},
        {"Nope", false, dsInsert, "Nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        if (LookupForm) {
            if (LookupForm->Looktab->State() == dsInsert)
                LookupForm->Looktab->Cancel();
            LookupForm->ShowInactiveCheckBox->setChecked(false);
            LookupForm->ShowInactiveCheckBoxClick();
        }
        TLookupForm* f = Open(tnStatus, c.value);
        EXPECT_EQ(f->ShowInactiveCheckBox->isChecked(), c.showInactive);
        EXPECT_EQ(f->Looktab->State(), c.state);
        EXPECT_EQ(f->ValueField()->AsString(), c.current);
    }
    Grab(LookupForm.data(), "lookupform-newvalue");
}

TEST_F(LookupFormTest, TypedSearchFollowsTheTextAndTakesBackAKeyThatFindsNothing)
{
    for (const char* code : {"ALPHA", "BETA", "BRAVO"})
        AddCode(tnStatus, code, 0);
    TLookupForm* f = Open(tnStatus);
    Press(f, "b");
    EXPECT_EQ(f->TypedText(), "B");
    EXPECT_EQ(Current(f), "BETA");
    Press(f, "r");
    EXPECT_EQ(Current(f), "BRAVO");
    EXPECT_EQ(f->StatusPanel->LastMessage(), "Search for: BR");
    // "BRZ": no code from there on, the row stays, so the key is taken back.
    Press(f, "z");
    EXPECT_EQ(f->TypedText(), "BR");
    EXPECT_EQ(Current(f), "BRAVO");
    Press(f, QString(QChar(8)));
    EXPECT_EQ(f->TypedText(), "B");
    Press(f, QString(QChar(27)));
    EXPECT_EQ(f->TypedText(), "");
    EXPECT_EQ(Current(f), "ALPHA");
    // A row reached another way is no start for the search: "B" finds the first B code.
    ASSERT_TRUE(f->SearchValue("BRAVO"));
    Press(f, "b");
    EXPECT_EQ(Current(f), "BETA");
    Press(f, QString(QChar(27)));
    // Keys reach the search through the grid.
    f->show();
    QTest::keyClicks(f->GDlookup->StringGrid(), "be");
    EXPECT_EQ(Current(f), "BETA");
}

TEST_F(LookupFormTest, APostStartedByLeavingTheRowAsksButSaveDoesNot)
{
    AddCode(tnStatus, "Hold", 0);
    AddCode(tnStatus, "Open", 0);
    TLookupForm* f = Open(tnStatus, "Hold");
    f->show();
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QWidget* description = f->TableDetail->FindFieldControl(fnDescription_);
    ASSERT_NE(description, nullptr);

    // Leaving the row with No: the change is dropped.
    description->setFocus();
    QTest::keyClicks(description, "first");
    TDialogSeam::QueueMessageAnswer(mrNo);
    try {
        f->Looktab->Next();
    } catch (const Exception&) {
    }
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    EXPECT_EQ(Stored(tnStatus, "Hold", fnDescription_).toString(), "");

    // Save: no question, the change is stored.
    ASSERT_TRUE(f->SearchValue("Hold"));
    description = f->TableDetail->FindFieldControl(fnDescription_);
    description->setFocus();
    QTest::keyClicks(description, "second");
    f->SaveButtonClick();
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    EXPECT_EQ(Stored(tnStatus, "Hold", fnDescription_).toString(), "second");
}

TEST_F(LookupFormTest, ATargetPostTellsTheMainListAndRequestWindows)
{
    AddCode(tnTarget, "Q1", 0);
    CodeWindow main, list, request, other;
    RegisterWindow(&main, TWindowKind::Main);
    RegisterWindow(&list, TWindowKind::List);
    RegisterWindow(&request, TWindowKind::Request);
    RegisterWindow(&other, TWindowKind::Report);
    TLookupForm* f = Open(tnTarget, "Q1");
    f->EditButtonClick();
    f->TableDetail->FindFieldControl(fnDescription_)->setFocus();
    QTest::keyClicks(f->TableDetail->FindFieldControl(fnDescription_), "quarter");
    f->SaveButtonClick();
    EXPECT_EQ(main.Codes, QList<int>{rcTargetsChanged});
    EXPECT_EQ(list.Codes, QList<int>{rcTargetsChanged});
    EXPECT_EQ(request.Codes, QList<int>{rcLookupValuesChanged});
    EXPECT_TRUE(other.Codes.isEmpty());

    // Other tables tell nobody.
    main.Codes.clear();
    AddCode(tnStatus, "Open", 0);
    f = Open(tnStatus, "Open");
    f->EditButtonClick();
    f->SaveButtonClick();
    EXPECT_TRUE(main.Codes.isEmpty());
}

TEST_F(LookupFormTest, TheAdminRowKeepsSystemAndCannotBeDeleted)
{
    AddPerson("ADMIN", "System");
    AddPerson("BOB", "User");
    TLookupForm* f = Open(tnPeople, "ADMIN");
    ASSERT_TRUE(f->IsPeople());
    EXPECT_FALSE(f->DeleteButton->isEnabled());
    auto* id = qobject_cast<QLineEdit*>(f->TableDetail->FindFieldControl(fnPerson_));
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(id->isReadOnly());
    ASSERT_NE(f->InactiveBox, nullptr);
    EXPECT_FALSE(f->InactiveBox->isEnabled());

    f->EditButtonClick();
    f->Looktab->FieldByName(fn_Perm)->SetAsString("User");
    f->SaveButtonClick();
    EXPECT_EQ(Captions(), QStringList{"Repairing Admin Access"});
    EXPECT_EQ(Stored(tnPeople, "ADMIN", fn_Perm).toString(), "System");

    // A delete that reaches the table anyway is refused.
    try {
        f->Looktab->Delete();
    } catch (const Exception&) {
    }
    EXPECT_EQ(Captions().last(), "Cannot Delete");
    EXPECT_TRUE(Stored(tnPeople, "ADMIN", fn_Perm).isValid());

    ASSERT_TRUE(f->SearchValue("BOB"));
    EXPECT_TRUE(f->DeleteButton->isEnabled());
    EXPECT_FALSE(id->isReadOnly());
}

TEST_F(LookupFormTest, NobodyGivesAGroupAboveHisOwnNorChangesTheGroupOfSomeoneAbove)
{
    AddPerson("ADMIN", "System");
    AddPerson("ROOT", "System");
    AddPerson("ANN", "Admin");
    AddPerson("BOB", "User");
    struct Case
    {
        QString acting;
        QString row;
        QString group;
        bool allowed;
    };
    const QList<Case> cases = {
        {"Admin", "BOB", "Admin", true},   {"Admin", "BOB", "System", false}, {"Admin", "BOB", "Guest", true},
        {"Admin", "ROOT", "User", false},  {"Admin", "ANN", "User", true},    {"System", "BOB", "System", true},
        {"System", "ROOT", "Admin", true}, {"Admin", "NEW", "System", false}, {"Admin", "NEW", "Admin", true},
    };
    const QMap<QString, QStringList> offered = {
        {"Admin", {"Guest", "User", "Admin"}},
        {"System", {"Guest", "User", "Admin", "System"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.acting + " sets " + c.row + " to " + c.group).toStdString());
        TDialogSeam::Reset();
        CloseWindow();
        permission.SelectGroup(c.acting);
        TLookupForm* f = Open(tnPeople, c.row);
        ASSERT_NE(f->PermCombo, nullptr);
        EXPECT_EQ(f->PermCombo->Items(), offered.value(c.acting));
        const QString before = Stored(tnPeople, c.row, fn_Perm).toString();
        if (f->Looktab->State() != dsInsert)
            f->EditButtonClick();
        // The field is written directly: the combo is not the only way in.
        f->Looktab->FieldByName(fn_Perm)->SetAsString(c.group);
        f->SaveButtonClick();
        const QString after = Stored(tnPeople, c.row, fn_Perm).toString();
        if (c.allowed) {
            EXPECT_EQ(after, c.group);
            EXPECT_FALSE(Captions().contains("Group Not Allowed"));
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(Captions(), QStringList{"Group Not Allowed"});
            EXPECT_NE(f->Looktab->State(), dsBrowse);
            f->Looktab->Cancel();
        }
    }
}

TEST_F(LookupFormTest, ATeamAlwaysKeepsAnActivePersonInTheSystemGroup)
{
    // The built-in ADMIN of an empty People table registers the team. The first person is
    // offered the System group; one outside it is refused, so the team is never left without
    // someone who may edit the rules and the form.
    auto post = [&](TLookupForm* f, const QString& group, int inactive = 0) {
        TDialogSeam::Reset();
        if (f->Looktab->State() == dsBrowse)
            f->EditButtonClick();
        f->Looktab->FieldByName(fn_Perm)->SetAsString(group);
        f->Looktab->FieldByName(fn_Inactive)->SetAsInteger(inactive);
        f->SaveButtonClick();
        const bool refused = f->Looktab->State() != dsBrowse;
        if (refused)
            f->Looktab->Cancel();
        return refused ? Captions().join(",") : QString();
    };
    TLookupForm* f = Open(tnPeople, "ANN");
    ASSERT_EQ(f->Looktab->State(), dsInsert);
    EXPECT_EQ(f->Looktab->FieldByName(fn_Perm)->AsString(), "System");
    EXPECT_EQ(post(f, "Admin"), "System Group Required");
    EXPECT_TRUE(Rows(tnPeople).isEmpty());
    f = Open(tnPeople, "ANN");
    EXPECT_EQ(post(f, "System"), "");
    EXPECT_EQ(Stored(tnPeople, "ANN", fn_Perm).toString(), "System");
    f = Open(tnPeople, "BOB");
    EXPECT_EQ(f->Looktab->FieldByName(fn_Perm)->AsString(), "User");
    EXPECT_EQ(post(f, "User"), "");

    // Lowering, deactivating or deleting the last one is refused; with a second one it is not.
    ASSERT_TRUE(f->SearchValue("ANN"));
    EXPECT_EQ(post(f, "Admin"), "System Group Required");
    EXPECT_EQ(post(f, "System", 1), "System Group Required");
    TDialogSeam::Reset();
    EXPECT_THROW(f->Looktab->Delete(), EAbort);
    EXPECT_EQ(Captions(), QStringList{"System Group Required"});
    EXPECT_EQ(Stored(tnPeople, "ANN", fn_Perm).toString(), "System");
    ASSERT_TRUE(f->SearchValue("BOB"));
    EXPECT_EQ(post(f, "System"), "");
    ASSERT_TRUE(f->SearchValue("ANN"));
    EXPECT_EQ(post(f, "Admin"), "");
    EXPECT_EQ(Stored(tnPeople, "ANN", fn_Perm).toString(), "Admin");
}

TEST_F(LookupFormTest, ATeamWithNobodyInTheSystemGroupMayPutSomeoneThere)
{
    // A team that has lost its System person (its rows written before the rule held): the
    // one who may edit People can raise a person to System, and unrelated rows stay editable.
    AddPerson("ANN", "Admin");
    AddPerson("BOB", "User");
    permission.SelectGroup("Admin");
    TLookupForm* f = Open(tnPeople, "BOB");
    ASSERT_NE(f->PermCombo, nullptr);
    EXPECT_EQ(f->PermCombo->Items(), (QStringList{"Guest", "User", "Admin", "System"}));
    f->EditButtonClick();
    f->Looktab->FieldByName(fn_Title)->SetAsString("Clerk");
    f->SaveButtonClick();
    EXPECT_EQ(Stored(tnPeople, "BOB", fn_Title).toString(), "Clerk");
    ASSERT_TRUE(f->SearchValue("ANN"));
    f->EditButtonClick();
    f->Looktab->FieldByName(fn_Perm)->SetAsString("System");
    f->SaveButtonClick();
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(",").toStdString();
    EXPECT_EQ(Stored(tnPeople, "ANN", fn_Perm).toString(), "System");
}

TEST_F(LookupFormTest, WebAccessBoxWritesOnlyItsTwoBits)
{
    AddPerson("ADMIN", "System");
    AddPerson("BOB", "User", 0, 0x1005);
    TLookupForm* f = Open(tnPeople, "BOB");
    ASSERT_NE(f->WebAccessBox, nullptr);
    EXPECT_TRUE(f->WebAccessBox->isChecked());
    EXPECT_TRUE(f->WebAccessBox->isEnabled());
    f->WebAccessBox->click();
    EXPECT_EQ(f->Looktab->State(), dsEdit);
    f->SaveButtonClick();
    EXPECT_EQ(Stored(tnPeople, "BOB", fn_Profile_Type).toInt(), 0x2005);
    EXPECT_FALSE(f->WebAccessBox->isChecked());
    f->WebAccessBox->click();
    f->SaveButtonClick();
    EXPECT_EQ(Stored(tnPeople, "BOB", fn_Profile_Type).toInt(), 0x0005);

    // Without the right to edit tables the box is shown but cannot be changed.
    CloseWindow();
    permission.SelectGroup("User");
    lookups.GetTableCache(tnPeople)->SetLevel(0);
    f = Open(tnPeople, "BOB");
    EXPECT_TRUE(f->MayEdit());
    EXPECT_FALSE(f->WebAccessBox->isEnabled());
}

TEST_F(LookupFormTest, OptionsOpensTheUserSetupOfAnActivePersonOnly)
{
    AddPerson("ADMIN", "System");
    AddPerson("BOB", "User");
    AddPerson("GONE", "User", 1);
    TLookupForm* f = Open(tnPeople, "BOB");
    QStringList opened;
    f->UserSetupHook = [&](TFilterTable* people, const QString& login, bool& tabs, bool& restriction) {
        opened << login;
        EXPECT_EQ(people, f->Looktab);
        tabs = true;
        restriction = false;
    };
    ASSERT_NE(f->OptionsButton, nullptr);
    EXPECT_TRUE(f->OptionsButton->isEnabled());
    f->OptionsButton->click();
    EXPECT_EQ(opened, QStringList{"BOB"});
    EXPECT_TRUE(f->TabsChanged());

    // What the dialog leaves in the row of a shown person (a new password) is saved at once:
    // the window does not go on showing the row as not being edited.
    f->UserSetupHook = [&](TFilterTable* people, const QString&, bool&, bool&) {
        people->Edit();
        StoreStringHash("Tide42", people->FieldByName(fn_Password));
    };
    f->OptionsButton->click();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(",").toStdString();
    EXPECT_FALSE(Stored(tnPeople, "BOB", fn_Password).isNull());
    EXPECT_TRUE(CheckPasswordDigest("Tide42", Stored(tnPeople, "BOB", fn_Password).toString()));
    Grab(f, "lookupform-people");

    f = Open(tnPeople, "GONE");
    ASSERT_TRUE(f->ShowInactiveCheckBox->isChecked());
    EXPECT_FALSE(f->OptionsButton->isEnabled());
}

TEST_F(LookupFormTest, RenamingALoginIdAdvancesTheNotificationStampAndAPlainSaveDoesNot)
{
    AddPerson("ADMIN", "System");
    AddPerson("BOB", "User");
    TLookupForm* f = Open(tnPeople, "BOB");
    const TDateTime start = TZorvNotifications::ReadUpdated(systemIni.get());

    f->EditButtonClick();
    f->Looktab->FieldByName(fn_Title)->SetAsString("Clerk");
    f->SaveButtonClick();
    EXPECT_EQ(TZorvNotifications::ReadUpdated(systemIni.get()), start);

    ASSERT_TRUE(f->SearchValue("BOB"));
    f->EditButtonClick();
    f->Looktab->FieldByName(fnPerson_)->SetAsString("ROBERT");
    f->SaveButtonClick();
    EXPECT_GT(TZorvNotifications::ReadUpdated(systemIni.get()), start);
}

TEST_F(LookupFormTest, AUserBelowTheAccessLevelOnlyLooks)
{
    AddCode(tnStatus, "Open", 0);
    permission.SelectGroup("User");
    TLookupForm* f = Open(tnStatus, "Open");
    EXPECT_EQ(Current(f), "Open");
    EXPECT_FALSE(f->MayEdit());
    EXPECT_TRUE(f->Looktab->ReadOnly());
    for (QWidget* b : {static_cast<QWidget*>(f->Newbutton), static_cast<QWidget*>(f->EditButton),
                       static_cast<QWidget*>(f->DeleteButton), static_cast<QWidget*>(f->PropsButton)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(f->DetailButton->isEnabled());
    // A missing value does not start a record for him.
    f = Open(tnStatus, "Nope");
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
}

TEST_F(LookupFormTest, ACodeSavedByAnotherProgramShowsAtTheNextTick)
{
    AddCode(tnStatus, "Open", 0);
    TLookupForm* f = Open(tnStatus, "Open");
    f->RefreshTimerTick();
    EXPECT_EQ(GridCodes(f), QStringList{"Open"});
    QProcess other;
    other.start(vesktest::helperProgram("admin", "lookupadmin"), {"code", database, tnStatus, "Waiting"});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_EQ(GridCodes(f), QStringList{"Open"});
    f->RefreshTimerTick();
    EXPECT_EQ(GridCodes(f), (QStringList{"Open", "Waiting"}));
}

// The refresh tick between a search and Edit: other desktops added people that sort between
// the page's first row and the person found, so the page read again no longer holds him. The
// window stays on him (the grid shows him, Edit edits him) instead of on the person his row
// shows now.
TEST_F(LookupFormTest, TheRefreshTickBetweenSearchAndEditKeepsTheWindowOnThePersonFound)
{
    for (int n = 0; n < 60; ++n)
        AddPerson(QStringLiteral("P%1").arg(n, 2, 10, QLatin1Char('0')), "User");
    TLookupForm* f = Open(tnPeople, "P40");
    ASSERT_EQ(Current(f), "P40");
    const int rows = f->GDlookup->RowsPerPage();
    ASSERT_GT(rows, 4);
    ASSERT_EQ(f->GDlookup->GetCellText(0, f->GDlookup->CurrentRow()), "P40");
    ASSERT_NE(f->GDlookup->GetCellText(0, 0), "P00") << "the person found stands on the first page";

    // A page and more of people between the page's first row and him, the last by another
    // program that also stores the table's new revision.
    for (int n = 0; n <= rows; ++n)
        AddPerson(QStringLiteral("P39-%1").arg(n, 2, 10, QLatin1Char('0')), "User");
    QProcess other;
    other.start(vesktest::helperProgram("admin", "lookupadmin"), {"code", database, tnPeople, "P39-XX"});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    f->RefreshTimerTick();
    EXPECT_EQ(Current(f), "P40") << "the tick moved the window to another person";
    EXPECT_EQ(f->GDlookup->GetCellText(0, f->GDlookup->CurrentRow()), "P40");
    EXPECT_TRUE(GridCodes(f).contains("P39-XX")) << "the page was not read again";

    f->EditButtonClick();
    ASSERT_EQ(f->Looktab->State(), dsEdit);
    EXPECT_EQ(f->Looktab->FieldByName(fnPerson_)->AsString(), "P40");
    f->Looktab->FieldByName(fnBusiness_Phone_)->SetAsString("1");
    f->SaveButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(Stored(tnPeople, "P40", fnBusiness_Phone_).toString(), "1");
    Grab(f, "lookupform-people-after-tick");
}

// An Edit refused because another desktop edits the record leaves the window browsing as it
// was: the status says View and the Edit button comes up again; nothing is left to cancel.
TEST_F(LookupFormTest, AnEditRefusedForAnotherDesktopsLockLeavesTheWindowBrowsing)
{
    AddCode(tnStatus, "Open", 0);
    TLookupForm* f = Open(tnStatus, "Open");
    ASSERT_NE(f, nullptr);
    QProcess other;
    other.start(vesktest::helperProgram("admin", "lookupadmin"), {"edit", database, tnStatus, "Open"});
    ASSERT_TRUE(other.waitForReadyRead(30000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.readAllStandardOutput().trimmed(), "editing");

    // A click on Edit puts the button down, then edits.
    f->EditButton->SetDown(true);
    try {
        f->EditButtonClick();
        ADD_FAILURE() << "the edit was not refused";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("Record locked by another user")) << e.Message().toStdString();
    }
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(f->StatusBar()->Mode(), 0); // View
    EXPECT_FALSE(f->EditButton->Down());

    // Once the other desktop lets go, the same record is edited.
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(30000));
    f->EditButton->SetDown(true);
    f->EditButtonClick();
    EXPECT_EQ(f->Looktab->State(), dsEdit);
    EXPECT_EQ(f->StatusBar()->Mode(), 1); // Edit
    EXPECT_TRUE(f->EditButton->Down());
}

TEST_F(LookupFormTest, ANewArticleStartsFromItsFileAndKeywordsAreWrittenIntoTheRecord)
{
    TLookupForm* f = Open(tnKnowBase);
    ASSERT_TRUE(f->IsKnowBase());
    ASSERT_NE(f->Knowledge(), nullptr);
    EXPECT_TRUE(f->SearchBtn->isVisibleTo(f));

    // No file chosen: no record.
    TDialogSeam::QueueFileCancel();
    f->NewbuttonClick();
    EXPECT_EQ(f->Looktab->State(), dsBrowse);
    EXPECT_EQ(TDialogSeam::ShownFileDialogs().last().Caption, "Select Knowledge Base Article to Install");
    EXPECT_TRUE(Rows(tnKnowBase).isEmpty());

    const QString file = vesktest::newFile("guide.htm", "<html><head><title>Printer guide</title></head>"
                                                        "<body>Turn the printer off and on.</body></html>");
    TDialogSeam::QueueFileAnswer(file);
    f->NewbuttonClick();
    ASSERT_EQ(f->Looktab->State(), dsInsert);
    EXPECT_EQ(f->Looktab->FieldByName(fnTitle_)->AsString(), "Printer guide");
    f->SaveButtonClick();
    QApplication::processEvents();
    ASSERT_EQ(Rows(tnKnowBase).size(), 1);
    const QString id = Rows(tnKnowBase).first().code;
    EXPECT_FALSE(id.isEmpty());
    const QString stored = Stored(tnKnowBase, id, fnFile_Path_).toString();
    EXPECT_TRUE(QFile::exists(articles + "/" + stored)) << stored.toStdString();

    // Keywords while browsing: editing starts first, so the words are written.
    ASSERT_EQ(f->Looktab->State(), dsBrowse);
    QString offered;
    f->PickKeywordsHook = [&](QString& words) {
        offered = words;
        words = "Disk, Printer";
        return true;
    };
    ASSERT_NE(f->KeywordsButton, nullptr);
    f->KeywordsButton->click();
    EXPECT_EQ(f->Looktab->State(), dsEdit);
    f->SaveButtonClick();
    EXPECT_EQ(Stored(tnKnowBase, id, fnKeyWords_).toString(), "Disk, Printer");
    Grab(f, "lookupform-article");

    // Every value of the detail stands in one column, the file's times too.
    f->resize(600, 700);
    QApplication::processEvents();
    Grab(f, "lookupform-article-whole");
    QWidget* title = f->TableDetail->FindFieldControl(fnTitle_);
    ASSERT_NE(title, nullptr);
    for (const QString& name : {fnWord_Count_, fnFile_Created_, fnFile_Modified_, fnUpdated_, fnHit_Count_}) {
        QWidget* value = f->TableDetail->FindFieldControl(name);
        if (!value || !value->isVisibleTo(f))
            continue;
        EXPECT_EQ(value->x(), title->x()) << name.toStdString();
    }
}

// The People window's index bar is as wide as its font needs: every caption it shows
// stands whole on its button ("m-o" once showed as "m-c" on a bar of 22 pixels).
TEST_F(LookupFormTest, TheIndexBarShowsEveryCaptionWhole)
{
    TLookupForm* f = Open(tnPeople);
    ASSERT_NE(f->IndexTabs, nullptr);
    RunWindowCommand(f, TCommandId::IndexBar);
    ASSERT_TRUE(f->IndexTabs->isVisibleTo(f));
    Grab(f, "lookupform-people-indexbar");
    TIndexTabs* bar = f->IndexTabs;
    const QFontMetrics metrics = bar->fontMetrics();
    for (int buttons = 2; buttons <= TIndexTabs::PlaceCount; ++buttons) {
        bar->resize(bar->width(), buttons * (bar->ButtonHeight() + bar->ButtonGap()));
        ASSERT_EQ(bar->VisibleButtons(), buttons);
        for (int i = 0; i < buttons; ++i) {
            const QString caption = bar->GetButtonCaption(i);
            EXPECT_LE(metrics.horizontalAdvance(caption), bar->ButtonRect(i).width() - 2)
                << caption.toStdString() << " of " << buttons << " buttons";
        }
    }
    RunWindowCommand(f, TCommandId::IndexBar);
}

} // namespace
