// The rules window on the work-request table of a new server directory, with the program
// started in process (ADMIN in group System, BOB in group User): which fields it lists, the
// refused and confirmed saves, new rows, Cannot Delete, which controls may be edited per
// field kind, typing without the right to edit rules, the conditional requirement stored
// in [Required] of Data_, and the reload when another desktop saved a rule.
#include "admin/rulesform.h"
#include "controls/shell/windowclosing.h"
#include "controls/window/popuptextmenu.h"

#include "admin/lookupform.h"
#include "admin/tablepropform.h"
#include "analysis/reportwindow.h"
#include "controls/data/tabledetail.h"
#include "controls/shell/programwindows.h"

#include "app/request/probform.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/dbinccombo.h"
#include "controls/data/veskdbedit.h"
#include "controls/filter/requireform.h"
#include "controls/filter/zorvcondition.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/core/datetime.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shared/revisions.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/rules.h"

#include "../app/inprocessvesk.h"
#include "menutree.h"
#include "peoplerows.h"
#include "rulerows.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QContextMenuEvent>
#include <QAbstractScrollArea>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The widget at 100% and at 150% (rendered at a device pixel ratio of 1.5).
void KeepBoth(QWidget* Widget, const QString& Base)
{
    // Two passes over the same widget. A rules window of 660 by 520 gives an image of 660 by 520
    // pixels at ratio 1.0 and one of 990 by 780 pixels at 1.5, so both pictures show the same
    // layout at different pixel densities.
    for (const qreal ratio : {1.0, 1.5}) {
        QImage image(Widget->size() * ratio, QImage::Format_ARGB32);
        // The ratio must be set before the widget is rendered. With it, painting on the image uses
        // the widget's own coordinates, scaled up. Without it the 990 by 780 image would be filled
        // over 660 by 520 pixels and the rest would stay unpainted.
        image.setDevicePixelRatio(ratio);
        Widget->render(&image);
        // The ratio picks the suffix, so a base of "rulesform-status" gives
        // "rulesform-status-100.png" and "rulesform-status-150.png". Callers pass the base without
        // an extension.
        vesktest::KeepPicture(image, Base + (ratio > 1 ? "-150.png" : "-100.png"));
    }
}

// One row to be written by AddRules. The members after the field name have defaults, so a test
// names as much as it needs: {fn_Product, "Gadget", 1} sets the flags and leaves required at 0,
// and {fn_OWNER} alone gives an empty label and two zeros.
struct RuleRow
{
    // The field name constant as the tests use it (fn_STATUS and the like). AddRules hands it to
    // EditRuleRow unchanged, so no upper-casing or suffixing is done here.
    QString field;
    // An empty label means "leave the stored label alone", not "store an empty label"; see
    // AddRules.
    QString label;
    // The tests use 0 for a plain row, 1 for a row that keeps its field out of the list and 2 for
    // a row that may not be deleted.
    int flags = 0;
    // The stored setting behind the window's require combo: 0 shows as "Never" and 2 as
    // "Conditionally".
    int required = 0;
};

// Rows of Rules for Log, written straight into the database (over the rows a new server
// directory has for the fields).
void AddRules(const QString& Database, const QList<RuleRow>& Rows)
{
    // The database and table names have to be set before Open. The table works straight on the
    // directory, so the rows can be written before the program is started, and a window opened
    // later reads them as existing data.
    TTable table;
    table.SetDatabaseName(Database);
    table.SetTableName(tnRules);
    table.Open();
    for (const RuleRow& r : Rows) {
        // Brings the table to the row of this Log field, ready for its values to be set. The field
        // assignments and the Post below depend on it.
        EditRuleRow(table, QStringLiteral("LOG"), r.field);
        // Skipping an empty label keeps what the row already holds. The field-kind test uses this:
        // it passes bare field names and must not wipe the labels of those rows.
        if (!r.label.isEmpty())
            table.FieldByName(rkLabel)->SetAsString(r.label);
        // Unlike the label, the flags and the requirement are written for each row passed in. A
        // row given with just its field name therefore sets both to 0, whatever was stored there
        // before.
        table.FieldByName(rkFlags)->SetAsInteger(r.flags);
        table.FieldByName(rkRequired)->SetAsInteger(r.required);
        // The post belongs inside the loop, because the next pass moves on to the row of another
        // field.
        table.Post();
    }
}

// A copy of the values of one Rules row, taken by Stored. It holds no link to the table, so a test
// can keep it while the window goes on changing the data.
struct StoredRule
{
    // False means that no row has the field name. The strings are then empty and required is 0, so
    // a test that goes on to compare values checks this member first.
    bool found = false;
    QString table, field, label, data;
    int required = 0;
};

// Reads a rule back from the database through a table of its own, so the result is what was really
// saved and not what the window still holds in its edit buffer. The match is by field name alone
// and the first hit is returned. The table name is handed back for the caller to check.
StoredRule Stored(const QString& Database, const QString& Field)
{
    TTable table;
    table.SetDatabaseName(Database);
    table.SetTableName(tnRules);
    table.Open();
    // Both names go through ToSQLNameOf and are compared ignoring case, because the caller passes
    // a field constant while the window stores the column name in upper case. fn_STATUS thus finds
    // a row stored as "STATUS_". The braces below fill StoredRule in the order its members are
    // declared, so a new member there has to be matched here.
    for (table.First(); !table.Eof(); table.Next())
        if (ToSQLNameOf(table.FieldByName(rkFieldName)->AsString()).compare(ToSQLNameOf(Field), Qt::CaseInsensitive) == 0)
            return {true, table.FieldByName(rkTableName)->AsString(), table.FieldByName(rkFieldName)->AsString(),
                    table.FieldByName(rkLabel)->AsString(), table.FieldByName(rkData_)->AsString(),
                    table.FieldByName(rkRequired)->AsInteger()};
    // No row matched: a default StoredRule, with found still false.
    return {};
}

// The captions of the message boxes shown since the last TDialogSeam::Reset. Comparing the whole
// list, rather than looking for one caption, also proves that no other box came up, and an empty
// list proves that nothing was asked.
QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// Gives each test a new server directory with two people and three prepared rules. SetUp only
// writes data; the program starts when a test calls Open or road.Start itself. Rows that a window
// should find when it opens are therefore added before that call. TearDown takes down the rules
// window, then the program, then the recorded dialogs.
class RulesFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog seam is static and outlives a test. Resetting it first keeps messages or
        // queued answers from an earlier test out of the counts made here.
        TDialogSeam::Reset();
        server = vesktest::newTempDir("rules") + "/server";
        // The server directory has to exist before the next two calls, since both write into
        // tables of its Database folder.
        TProgramHost::CreateEmbeddedServerDirectory(server);
        database = server + "/Database";
        // The two people differ by group, and the tests rest on that: ADMIN in System may edit
        // rules, BOB in User may not.
        AddTestPeople(database, {{.id = "ADMIN", .group = "System"}, {.id = "BOB", .group = "User"}});
        // Three rows with different jobs: Status is a plain row labelled "State", Product has flag
        // 1 and is expected to be missing from the list, and Project has flag 2 (no delete) with
        // requirement 2 but no stored condition.
        AddRules(database, {{fn_STATUS, "State"}, {fn_Product, "Gadget", 1}, {fn_Project, "Venture", 2, 2}});
    }
    void TearDown() override
    {
        // RulesForm() gives null when no rules window is open, for instance after a test closed
        // it. The window is deleted before road.Stop() so that it does not outlive the program
        // whose table and rules it shows.
        if (RulesForm())
            delete RulesForm();
        road.Stop();
        TDialogSeam::Reset();
    }
    // Starts the program for the given login and opens the rules window on its current table. It
    // returns null if the start failed, so callers check the result with ASSERT_NE before using
    // it. An empty Field leaves the choice of the first selected field to the window.
    TRulesForm* Open(const QString& Login = QStringLiteral("ADMIN"), const QString& Field = QString())
    {
        road.Start(server, QSize(900, 600), Login);
        // A fatal googletest failure inside Start only returns from Start, not from here. Without
        // this check the lines below would go on to use road.Window after a failed start.
        if (HasFatalFailure())
            return nullptr;
        // The second argument is the name shown for the table. The tests meet it again in the
        // field panel ("Work Request Fields") and in the caption ("State - Work Request Rules").
        TRulesForm* form = ShowRulesForm(road.Window->CurrentTable(), "Work Request", Field);
        // A fixed size makes the kept pictures comparable from run to run.
        form->resize(660, 520);
        // Lets the pending show, resize and layout events run, so that the tests look at a window
        // that has settled.
        QApplication::processEvents();
        return form;
    }
    static int Row(TRulesForm* Form, const QString& Field)
    {
        return int(Form->ListedFields().indexOf(QRegularExpression(Field, QRegularExpression::CaseInsensitiveOption)));
    }

    // The temporary server directory and its "/Database" folder. AddRules, Stored and the helper
    // process take the second, while the program itself is started on the first.
    QString server, database;
    // The program running inside the test process. Open or the test starts it and TearDown stops
    // it. One test stops it halfway to log in again as somebody else.
    vesktest::InProcessVesk road;
};

} // namespace

// Checks the field list against the rules of SetUp and against the default form, then the caption,
// the column name and the combo as the selection moves between fields with and without a row.
TEST_F(RulesFormTest, ListFollowsRulesAndFormLayout)
{
    TRulesForm* form = Open();
    ASSERT_NE(form, nullptr);
    const QStringList fields = form->ListedFields();
    const QStringList labels = form->ListedLabels();
    // A row's label names the field; a Hidden row hides it; fields off the form are left out.
    EXPECT_TRUE(labels.contains("State"));
    // ListedFields holds database column names, so the constant is converted with ToSQLNameOf
    // before the search, and the case is ignored.
    EXPECT_FALSE(fields.contains(ToSQLNameOf(fn_Product), Qt::CaseInsensitive)) << "flagged Hidden";
    EXPECT_TRUE(fields.contains(ToSQLNameOf(fn_Project), Qt::CaseInsensitive)) << "Cannot Delete still lists";
    // A field that is missing for another reason than a rule: it is not on the form, so no flag is
    // involved.
    EXPECT_FALSE(fields.contains("Text1_", Qt::CaseInsensitive)) << "user fields are not on the default form";
    EXPECT_TRUE(fields.contains(ToSQLNameOf(fn_OWNER), Qt::CaseInsensitive));
    // The expected order is made by sorting a copy with a comparison that ignores case. The check
    // passes only if the window already listed its labels that way; a plain sort would put
    // lower-case labels after the upper-case ones.
    QStringList sorted = labels;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(labels, sorted);
    EXPECT_EQ(form->FieldPanel->text(), "Work Request Fields");
    // isVisibleTo asks whether the button would show if the form did, so the answer does not
    // depend on whether the window itself is on screen.
    EXPECT_FALSE(form->PropsButton->isVisibleTo(form)) << "the request table has no table properties";
    // The caller's field is selected, ignoring case; the caption names it.
    ASSERT_TRUE(form->SelectField("_status"));
    // The caption begins with the label from the rule row, "State", not with the column name,
    // although the field was selected by its column name in lower case.
    EXPECT_EQ(form->windowTitle(), "State - Work Request Rules");
    EXPECT_EQ(form->DatabaseColumn->text(), ToSQLNameOf(fn_STATUS));
    // The combos show the item of the stored value.
    EXPECT_EQ(form->RequireEdit->text(), "Never");
    ASSERT_TRUE(form->SelectField(fn_Project));
    // The row of Project was written with requirement 2 and no condition text. The combo must
    // follow the stored number and not conclude "Never" from the missing condition.
    EXPECT_EQ(form->RequireEdit->text(), "Conditionally") << "a condition-less row still shows its setting";
    KeepBoth(form, "rulesform-status");
    // A field without a row empties the combos; the next row shows its values again, also
    // the one the combo held before.
    ASSERT_TRUE(form->SelectField(fn_STATUS));
    // Ext_Ref_ID has no rule row in this data, which is why the combo is expected to be empty and
    // not to show "Never", the text for a stored 0.
    ASSERT_TRUE(form->SelectField(fn_Ext_Ref_ID));
    EXPECT_EQ(form->RequireEdit->text(), QString());
    ASSERT_TRUE(form->SelectField(fn_STATUS));
    // The sequence is "Never", empty, "Never". It would fail if the combo compared the new value
    // with the last one it held and skipped the update because the two are equal.
    EXPECT_EQ(form->RequireEdit->text(), "Never");
}

// Tries four labels on the Project row while the Status row already has "State". The comparison
// has to ignore case and surrounding blanks, and a label that merely begins with the used one must
// pass.
TEST_F(RulesFormTest, DuplicateLabelsAreRefused)
{
    TRulesForm* form = Open();
    ASSERT_NE(form, nullptr);
    struct Case { const char* label; bool refused; };
    // The accepted label stands last because it changes the stored row. The refused ones leave the
    // data as SetUp wrote it, so they can share one window and one database.
    const Case cases[] = {
        {"State", true}, {"  state ", true}, {"STATE", true}, {"Stated", false},
    };
    for (const Case& c : cases) {
        // Clears the messages of the pass before, so that Captions() below tells about this label
        // alone.
        TDialogSeam::Reset();
        ASSERT_TRUE(form->SelectField(fn_Project));
        form->EditButtonClick();
        ASSERT_TRUE(form->Editing());
        // Writes into the window's own table, which is what the label control edits, and so
        // reaches the save check without simulated typing.
        form->RuleTable()->FieldByName(rkLabel)->SetAsString(QString::fromUtf8(c.label));
        form->SaveButton->click();
        if (c.refused) {
            ASSERT_EQ(Captions(), QStringList{"Duplicate Field Name"}) << c.label;
            // The message quotes the label trimmed but with the case that was typed: "  state " is
            // reported as 'state' and "STATE" as 'STATE'. The field it names is the one that
            // already has the label, here STATUS_, not the one being edited.
            EXPECT_EQ(TDialogSeam::ShownMessages().first().Text,
                      "'" + QString::fromUtf8(c.label).trimmed() +
                          "' has already been used for the \r'STATUS_' Field.\r\rYou must use a different Field Label.\r");
            EXPECT_TRUE(form->Editing()) << "the row stays in edit with the typed label";
            // The refused save leaves the row in edit. Cancelling it lets the next pass select the
            // field again and start a new edit.
            form->RuleTable()->Cancel();
        } else {
            EXPECT_TRUE(Captions().isEmpty()) << c.label;
            EXPECT_FALSE(form->Editing());
            EXPECT_EQ(Stored(database, fn_Project).label, "Stated");
        }
    }
}

// Runs three edits of the same row: saved from the menu and answered No, saved from the menu and
// answered Yes, and saved with the tool button. The first two must show exactly one question and
// the third none.
TEST_F(RulesFormTest, MenuSaveAsksToolButtonDoesNot)
{
    TRulesForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->SelectField(fn_STATUS));
    // Menu, answered No: the change is dropped.
    form->EditButtonClick();
    form->RuleTable()->FieldByName(rkHint)->SetAsString("first");
    // The answer has to be queued before the menu item is triggered, because the question is asked
    // and answered inside trigger().
    TDialogSeam::QueueMessageAnswer(mrNo);
    // Item finds a menu action by its object name. These are the names in the third column of the
    // menu listings further down, such as Save1 and Delete1.
    form->Item("Save1")->trigger();
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, "Save changes to this record?");
    // Answering No does not return to the edit: the row has left the edit state, which is why the
    // next part can begin with EditButtonClick again.
    EXPECT_FALSE(form->Editing());
    EXPECT_TRUE(Stored(database, fn_STATUS).found);
    // Menu, answered Yes: stored.
    TDialogSeam::Reset();
    form->EditButtonClick();
    form->RuleTable()->FieldByName(rkLabel)->SetAsString("Condition");
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->Item("Save1")->trigger();
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    // Read back from the database, so the Yes answer is proved by the stored label and not by what
    // the window shows.
    EXPECT_EQ(Stored(database, fn_STATUS).label, "Condition");
    // The tool button saves without a question, and the list shows the new label.
    TDialogSeam::Reset();
    form->EditButtonClick();
    form->RuleTable()->FieldByName(rkLabel)->SetAsString("Phase");
    form->SaveButton->click();
    // No answer was queued for this save, and the empty list shows that none was needed.
    EXPECT_TRUE(Captions().isEmpty());
    EXPECT_EQ(Stored(database, fn_STATUS).label, "Phase");
    EXPECT_TRUE(form->ListedLabels().contains("Phase"));
    // The new label "Phase" can take another place in the sorted list than "Condition" had. The
    // selection must follow the field and not the line number. CurrentField gives the column name
    // in upper case.
    EXPECT_EQ(form->CurrentField(), ToSQLNameOf(fn_STATUS).toUpper());
}

// Follows one field from "no rule" through New, Save and Delete, and in between shows on the
// Project row that flag 2 holds against both the button and the menu command.
TEST_F(RulesFormTest, NewRowsAreUpperCaseAndCannotDeleteHolds)
{
    TRulesForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->SelectField(fn_Ext_Ref_ID));
    // The starting state without a row: New is the one way in, and Delete has nothing to act on.
    EXPECT_FALSE(form->HasRuleRow());
    EXPECT_FALSE(form->Rules_Hint->isEnabled()) << "nothing is editable before New";
    EXPECT_TRUE(form->NewButton->isEnabled());
    EXPECT_FALSE(form->DeleteButton->isEnabled());
    form->NewButton->click();
    ASSERT_TRUE(form->Editing());
    // The hint is the one value entered by the test. The table and field names checked below must
    // therefore come from New or from the save.
    form->RuleTable()->FieldByName(rkHint)->SetAsString("Where it goes");
    form->SaveButton->click();
    const StoredRule row = Stored(database, fn_Ext_Ref_ID);
    ASSERT_TRUE(row.found);
    EXPECT_EQ(row.table, "LOG");
    // The window stores the column name in upper case, whereas the constant may be in mixed case.
    // Programs that look up a rule by its upper-case name depend on this.
    EXPECT_EQ(row.field, ToSQLNameOf(fn_Ext_Ref_ID).toUpper());
    // Saving turns the field into one with a row, and the Delete button has to follow without the
    // field being selected again.
    EXPECT_TRUE(form->DeleteButton->isEnabled());

    // Cannot Delete: no Delete button; forced, the box and the row stays.
    ASSERT_TRUE(form->SelectField(fn_Project));
    // First the ordinary guard: with flag 2 the button is off, so a user does not reach the
    // question at all.
    EXPECT_FALSE(form->DeleteButton->isEnabled());
    TDialogSeam::Reset();
    // The Yes is meant for the first box, "Confirm Delete". The refusal comes as a second box
    // after it.
    TDialogSeam::QueueMessageAnswer(mrYes);
    // A disabled QAction ignores trigger(). The item is switched on by hand so that the command
    // really runs and its own check of the flag is tested, not just the greyed menu.
    form->Item("Delete1")->setEnabled(true);
    form->Item("Delete1")->trigger();
    // The order matters as well as the content: the question comes first and the refusal after the
    // Yes. The extra parentheses keep the comma inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Captions(), (QStringList{"Confirm Delete", "Cannot Delete"}));
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, "Cannot delete this rule.");
    EXPECT_TRUE(Stored(database, fn_Project).found);

    // A plain row goes after the question.
    ASSERT_TRUE(form->SelectField(fn_Ext_Ref_ID));
    // Needed again because the two boxes of the refused delete are still recorded.
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DeleteButton->click();
    EXPECT_FALSE(Stored(database, fn_Ext_Ref_ID).found);
    // The field itself stays selectable after its rule is gone; it is back in the state in which
    // the test began.
    EXPECT_FALSE(form->HasRuleRow());
}

// Selects fields of different kinds and checks which rule controls may be changed for them. The
// rows are added first and the window is opened afterwards, because a field without a row has no
// editable controls, whatever its kind.
TEST_F(RulesFormTest, EditableControlsFollowTheFieldKind)
{
    AddRules(database, {{fn_OWNER}, {fn_Est_Effort}, {fn_Ext_Ref_ID}, {fn_Title}});
    TRulesForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Two conditions are needed. A control counts as editable if Qt has it enabled and the form
    // has marked it with the RuleEditable property; the property tells what the rule allows apart
    // from the enabled state.
    auto editable = [](QWidget* w) { return w->isEnabled() && w->property("RuleEditable").toBool(); };
    // One expected answer for each control that can differ by kind, in the order in which the loop
    // checks them.
    struct Case { QString field; bool lookup, deflt, access, required, textCase; };
    const Case cases[] = {
        // A coded string field of 40 may take a lookup table.
        {fn_STATUS, true, true, true, true, true},
        // People fields never take a lookup table.
        {fn_OWNER, false, true, true, true, true},
        // A number: no lookup, no text case.
        {fn_Est_Effort, false, true, true, true, false},
        {fn_Ext_Ref_ID, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(form->SelectField(c.field)) << c.field.toStdString();
        EXPECT_EQ(editable(form->Rules_Lookup), c.lookup) << c.field.toStdString();
        EXPECT_EQ(editable(form->Rules_Default), c.deflt) << c.field.toStdString();
        EXPECT_EQ(editable(form->AccessEdit), c.access) << c.field.toStdString();
        EXPECT_EQ(editable(form->RequireEdit), c.required) << c.field.toStdString();
        EXPECT_EQ(editable(form->CaseEdit), c.textCase) << c.field.toStdString();
        // The label is not in the table of cases because it is expected to be editable for each of
        // the four fields.
        EXPECT_TRUE(editable(form->Rules_Label)) << c.field.toStdString();
    }
}

// Runs the same key press under two logins. Showing that nothing happens for BOB proves little by
// itself, so the second half shows that the same key on the same field does start a row for ADMIN.
TEST_F(RulesFormTest, WithoutTheRightNothingIsEditableAndTypingStartsNoRow)
{
    {
        TRulesForm* form = Open("BOB");
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->CanEdit());
        ASSERT_TRUE(form->SelectField(fn_Ext_Ref_ID));
        EXPECT_FALSE(form->NewButton->isEnabled());
        // Puts the focus on the column name, so the key is not swallowed by an editor for a rule
        // value. The key is then sent to the form itself.
        form->DatabaseColumn->setFocus();
        QTest::keyClick(form, Qt::Key_A);
        EXPECT_FALSE(form->Editing()) << "a key press must not start a row without right 4";
        // Checked in the database too, in case a row was started and posted at once.
        EXPECT_FALSE(Stored(database, fn_Ext_Ref_ID).found);
        ASSERT_TRUE(form->SelectField(fn_STATUS));
        // Ext_Ref_ID had no row, which alone would explain a locked control. Status has one, so
        // here the missing right is the reason.
        EXPECT_FALSE(form->Rules_Label->property("RuleEditable").toBool());
        // The same order as in TearDown: first the window, then the program. Open can then start
        // the program again on the same directory for the other login.
        delete form;
        road.Stop();
    }
    TRulesForm* form = Open("ADMIN");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->SelectField(fn_Ext_Ref_ID));
    form->DatabaseColumn->setFocus();
    QTest::keyClick(form, Qt::Key_A);
    EXPECT_TRUE(form->Editing()) << "with right 4 typing starts the row";
    // Drops the row that the key press started, so no edit is left open when the fixture deletes
    // the window.
    form->RuleTable()->Cancel();
}

// Follows a conditional requirement the whole way: entered through the dialog, shown in the
// window, saved, read back from the row's Data_ text and finally applied by the program's own
// rules. The last part switches the requirement off again without saving it.
TEST_F(RulesFormTest, ConditionalRequirementIsStoredInRequiredSection)
{
    TRulesForm* form = Open("ADMIN", fnResolution_);
    ASSERT_NE(form, nullptr);
    // The field passed to Open must be the selected one, because New creates the row for the
    // current field.
    ASSERT_EQ(form->CurrentField(), ToSQLNameOf(fnResolution_).toUpper());
    form->NewButton->click();
    form->RuleTable()->FieldByName(rkRequired)->SetAsInteger(2);
    // The value was set in the table and not through the combo, so the follow-up step is called by
    // hand. It enables the condition tree and its edit button and rewrites the header.
    form->RequiredChanged();
    EXPECT_TRUE(form->ZorvCondition->isEnabled());
    EXPECT_TRUE(form->MandEditButton->isEnabled());
    EXPECT_TRUE(form->MandHeader->text().endsWith(" is required when:"));
    // The dialog is opened and closed inside the click further down, so its handler must be queued
    // before that click. The handler plays the user: it fills in a condition and a message,
    // presses OK and returns the dialog's result.
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        // The cast is not checked at run time. It holds because the next dialog to open is the one
        // behind MandEditButton; another dialog opened before it would reach this handler instead.
        auto& f = static_cast<TRequireForm&>(dialog);
        // The condition is built on the fields of the table the rules belong to, so the Status
        // field has to be found in the data set given to the dialog.
        EXPECT_EQ(f.FieldDataSet->FindField(fn_STATUS) != nullptr, true);
        TFilterList list;
        list.AddValue(fn_STATUS, "Closed");
        // Replaces typing in the condition tree: one filter, Status equal to "Closed", is loaded
        // from the list. That one filter is the count of 1 expected in the window and again in the
        // stored text.
        f.ZorvCondition->LoadFilters(&list);
        f.MessageMemo->setPlainText("Say how it was solved.");
        f.OKButton->click();
        return f.result();
    });
    form->MandEditButton->click();
    // Both parts of the dialog must come back to the window: the filter into the condition tree
    // and the message into the lines of the requirement.
    EXPECT_EQ(form->ZorvCondition->RowCount(), 1);
    EXPECT_EQ(form->RequiredLines(), QStringList{"Say how it was solved."});
    KeepBoth(form, "rulesform-conditional");
    form->SaveButton->click();
    // Fatal on purpose: if the save was refused the row is not stored, and the checks that follow
    // would fail for a misleading reason.
    ASSERT_FALSE(form->Editing());

    const StoredRule row = Stored(database, fnResolution_);
    ASSERT_TRUE(row.found);
    EXPECT_EQ(row.required, 2);
    TIniMemo memo;
    memo.TextOnly = true;
    // Data_ holds sections of text in one field with "\r\n" between the lines. It is split on
    // exactly that, so that no stray "\r" stays at the line ends when the sections are read.
    memo.Lines = row.data.split("\r\n");
    QStringList lines;
    // Message and condition share the section "Required". The same memo is read twice, here for
    // the lines of the message and below for the filters, which shows that neither gets in the way
    // of the other.
    memo.ReadLines("Required", lines);
    EXPECT_EQ(lines, QStringList{"Say how it was solved."});
    TFilterList condition;
    condition.LoadFromIni(&memo, "Required");
    ASSERT_EQ(condition.Count(), 1);

    // The rules the program applies see the condition.
    TRules* rules = ProgramRuleControl()->GetRules(road.Window->CurrentTable());
    // Reads the rules again explicitly, so the check below rests on the row that was just saved
    // and not on what was loaded when the program started.
    rules->LoadRules(road.Window->CurrentTable(), nullptr);
    // With requirement 2 the field already counts as one that can be required; this call asks
    // about the field and passes no record.
    EXPECT_TRUE(rules->IsRequiredField(fnResolution_));

    // Back to Never: the tree empties and the header says so.
    form->EditButtonClick();
    form->RuleTable()->FieldByName(rkRequired)->SetAsInteger(0);
    // Called by hand again after setting the value directly. The tree empties at this point, while
    // the row is still in edit, not at the save.
    form->RequiredChanged();
    EXPECT_EQ(form->ZorvCondition->RowCount(), 0);
    EXPECT_FALSE(form->ZorvCondition->isEnabled());
    EXPECT_TRUE(form->MandHeader->text().endsWith(" is not required"));
    // Leaves the stored row as it was saved above; the change to 0 existed only in the edit.
    form->RuleTable()->Cancel();
}

namespace {

// A window of the program as the broadcasts see it: it notes every refresh code.
class ProbeWindow : public TZorvForm
{
public:
    // Registering under a window kind is what makes the probe a receiver of broadcasts. The kind
    // decides which ones it should get, as the two probes of the next test show.
    explicit ProbeWindow(TWindowKind Kind) { RegisterWindow(this, Kind); }
    // The codes in the order of arrival. An empty list means that no broadcast has reached the
    // window.
    QList<int> Codes;

protected:
    // Takes the place of a real window's reaction: it notes the code, does nothing else and
    // returns true for whatever code comes in.
    bool RefreshMessage(int code) override
    {
        Codes << code;
        return true;
    }
};

} // namespace

// Uses a second process as the other desktop and calls the timer's tick directly. One tick before
// the change must do nothing. A tick after it, with the clock moved on, must reload the list, keep
// the selection and tell the other windows.
TEST_F(RulesFormTest, ARuleSavedOnAnotherDesktopReloadsOnTheNextTick)
{
    TRulesForm* form = Open("ADMIN", fn_STATUS);
    ASSERT_NE(form, nullptr);
    // Two probes of different kinds, since a changed rule is announced with different codes to
    // list windows and to the lookup window. They are locals and go away before TearDown stops the
    // program.
    ProbeWindow list(TWindowKind::List);
    ProbeWindow lookup(TWindowKind::Lookup);
    // The test does not wait for the timer, so it checks separately that it runs, at an interval
    // of 30000 milliseconds, that is 30 seconds.
    EXPECT_TRUE(form->Timer()->isActive());
    EXPECT_EQ(form->Timer()->interval(), 30000);
    // The label must be absent beforehand, or finding it after the reload would prove nothing.
    ASSERT_FALSE(form->ListedLabels().contains("Next Step"));

    // Nothing changed: a tick reloads nothing.
    const int reloads = form->ReloadCount();
    // With the revision unchanged the tick has to be cheap: no reload and no broadcast, so a
    // window left open does not disturb the others twice a minute.
    form->RefreshTimerTick();
    EXPECT_EQ(form->ReloadCount(), reloads);
    EXPECT_TRUE(list.Codes.isEmpty());

    // Another desktop saves a rule; this one's next check (a minute on) finds it.
    QProcess other;
    // The helper gets the database directory, the field and the label. It posts the rule row first
    // and then writes a new revision for LOG. Running as a process of its own, it shares no memory
    // with this program, so the change can be noticed only through the database.
    other.start(vesktest::helperProgram("admin", "rulesform"), {database, fn_Nxt_Action, "Next Step"});
    // waitForFinished gives false both when the helper could not be started and when it is still
    // running after 60 seconds.
    ASSERT_TRUE(other.waitForFinished(60000));
    // The helper returns 0 when the row and the revision are written, 1 when either fails and 2
    // for missing arguments. Its error text is added to the failure message.
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // Dates are counted in days and a day has 1440 minutes, so 2.0 / 1440 puts the clock two
    // minutes ahead. That is past the minute between two checks, and the test need not wait for
    // it. The replacement belongs to this test's scope.
    vesktest::ValueScope clock(ZorvRevisions()->Clock, [] { return Now() + 2.0 / 1440; });
    form->RefreshTimerTick();
    // Compared with the count taken before the quiet tick. The test asks for at least one more
    // reload and does not fix the number.
    EXPECT_GT(form->ReloadCount(), reloads);
    EXPECT_TRUE(form->ListedLabels().contains("Next Step"));
    EXPECT_EQ(form->CurrentField(), ToSQLNameOf(fn_STATUS).toUpper()) << "the selection stays";
    EXPECT_TRUE(list.Codes.contains(rcRulesChanged)) << "code 4 reaches the windows of Log";
    EXPECT_TRUE(lookup.Codes.contains(rcTablePropsChanged)) << "code 12 reaches the lookup window";
}

namespace {

// The report windows open now, newest last.
QList<TPrtImage*> ReportWindows()
{
    QList<TPrtImage*> windows;
    // Goes through the top-level windows of the whole application. The cast drops those that are
    // not report windows, and the visibility check drops reports that were closed but are not yet
    // deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* report = qobject_cast<TPrtImage*>(w); report && report->isVisible())
            windows << report;
    return windows;
}

// The texts of one field over the rows of a report's table.
QStringList ReportColumn(TPrtImage* Report, const QString& Field)
{
    QStringList texts;
    // This is the report's own data set and not a copy. The walk moves its current row and leaves
    // it at the end.
    TDataSet* table = Report->ReportTable();
    for (table->First(); !table->Eof(); table->Next())
        texts << table->FieldByName(Field)->AsString();
    return texts;
}

// Run before and after each report, so that a count of one window afterwards means the one just
// opened.
void CloseReports()
{
    // ReportWindows returns a list of its own, so closing a window does not disturb the loop that
    // goes over it.
    for (TPrtImage* report : ReportWindows())
        report->close();
    QApplication::processEvents();
}

// Adds one code to the Status table directly in the database. The tests call it before the program
// starts, so the lookup window finds the code on opening. Inactive is 0 for a code in use and 1
// for a retired one.
void AddStatus(const QString& Database, const QString& Code, int Inactive)
{
    TTable table;
    table.SetDatabaseName(Database);
    table.SetTableName(tnStatus);
    table.Open();
    table.Append();
    table.FieldByName(fn_STATUS)->SetAsString(Code);
    table.FieldByName(fn_Inactive)->SetAsInteger(Inactive);
    table.Post();
}

} // namespace

// Walks from the lookup window to everything it opens for its table: the pop-up menu, the rules
// window at the focused field, the table properties and both reports. The parts build on each
// other: the rename in the properties dialog happens before the reports are made.
TEST_F(RulesFormTest, TheLookupWindowOpensTheRulesTablePropertiesAndReportsOfItsTable)
{
    // Two active codes and one inactive. They are added in an order that is neither alphabetical
    // nor the expected report order, so the report has to sort them itself.
    for (const auto& [code, inactive] : QList<QPair<QString, int>>{{"Open", 0}, {"Closed", 0}, {"Retired", 1}})
        AddStatus(database, code, inactive);
    {
        // A rule of the Status table, beside the three of Log.
        TTable rules;
        rules.SetDatabaseName(database);
        rules.SetTableName(tnRules);
        rules.Open();
        rules.Append();
        // The table name is stored in upper case like "LOG" in the other rows. It is the column by
        // which the window and its report pick the rules of one table.
        rules.FieldByName(rkTableName)->SetAsString("STATUS");
        rules.FieldByName(rkFieldName)->SetAsString(fnNotes_.toUpper());
        rules.FieldByName(rkLabel)->SetAsString("Remarks");
        rules.FieldByName(rkFlags)->SetAsInteger(0);
        rules.Post();
    }
    // Started directly instead of through Open, which would open the rules window on the request
    // table. Here the lookup window has to open it.
    road.Start(server, QSize(900, 600), "ADMIN");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ProgramWindows());
    ProgramWindows()->ShowLookupEditor(tnStatus, nullptr, "Open");
    // The pointer is taken after the call that creates the window. It stays valid up to the end of
    // the test, where the window is closed.
    TLookupForm* lookup = LookupForm.data();
    ASSERT_NE(lookup, nullptr);
    QApplication::processEvents();
    // The shown name of the table, read once before it is changed. The captions, the menu item and
    // the report title below are compared with this text, so the test does not fix the wording.
    const QString label = lookup->SetupFieldButton->text();

    // Rules, with the focus in the notes: the rules of Status, at that field.
    ASSERT_TRUE(lookup->RulesButton->isEnabled());
    QWidget* notes = lookup->TableDetail->FindFieldControl(fnNotes_);
    ASSERT_NE(notes, nullptr);
    // setFocus takes effect only in the active window. Without this line the notes might not get
    // the focus, and the rules window would open at another field.
    QApplication::setActiveWindow(lookup);
    notes->setFocus();
    QApplication::processEvents();
    // A right click in the detail shows the shared edit pop-up with the table's commands.
    {
        // For a scroll area the mouse hits the viewport inside it and not the frame, so the event
        // is sent there. Any other control gets the event itself.
        auto* area = qobject_cast<QAbstractScrollArea*>(notes);
        QWidget* target = area ? area->viewport() : notes;
        QContextMenuEvent click(QContextMenuEvent::Mouse, target->rect().center(), target->mapToGlobal(target->rect().center()));
        // sendEvent delivers at once, so the pop-up is already open when the next line asks for
        // it.
        QApplication::sendEvent(target, &click);
        auto* popup = qobject_cast<MyPopUpTextMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        QStringList items;
        // Hidden items and separators are left out, so the last entry of the list is the last
        // command a user would see.
        for (QAction* a : popup->actions())
            if (a->isVisible() && !a->isSeparator())
                items << a->text();
        EXPECT_TRUE(items.contains("Rules Setup...")) << items.join(", ").toStdString();
        QString props = label;
        // In a menu text a single ampersand marks the shortcut letter. One that belongs to the
        // table's name is doubled, so a name like "A & B" is expected as "A && B".
        props.replace('&', "&&");
        EXPECT_EQ(items.value(items.size() - 1), props + " &Table Properties...");
        // The picture has to be taken while the pop-up is still open; it is hidden right after.
        vesktest::KeepPicture(vesktest::GrabWithPopup(lookup, popup, 0), "lookupform-popup.png");
        popup->hide();
    }
    lookup->RulesButton->click();
    TRulesForm* rules = RulesForm();
    ASSERT_NE(rules, nullptr);
    rules->resize(660, 520);
    EXPECT_EQ(rules->TableName(), "STATUS");
    // The window opened for Status and not for the request table, although the request table is
    // still the program's current one.
    EXPECT_EQ(rules->FieldPanel->text(), label + " Fields");
    EXPECT_EQ(rules->CurrentField(), fnNotes_.toUpper());
    EXPECT_TRUE(rules->HasRuleRow());
    // "Remarks" is the label from the rule row added above, and the part after the dash is the
    // table's shown name.
    EXPECT_EQ(rules->windowTitle(), "Remarks - " + label + " Rules");
    ASSERT_TRUE(rules->SelectField(fn_STATUS));
    EXPECT_TRUE(rules->LookupFieldName->isVisibleTo(rules)) << "the code's label is the table's field label";

    // Props: the table's properties; on OK the caption follows the new label.
    ASSERT_TRUE(rules->PropsButton->isVisibleTo(rules));
    ASSERT_TRUE(rules->PropsButton->isEnabled());
    // Plays the user in the table properties dialog. It is queued ahead of the click because the
    // dialog runs inside it.
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& f = static_cast<TTablePropForm&>(dialog);
        f.TableEdit->setText("Work State");
        f.OKButton->click();
        return f.result();
    });
    rules->PropsButton->click();
    // Only the end of the caption is compared: the front part is the label of the selected field,
    // which this step does not change.
    EXPECT_TRUE(rules->windowTitle().endsWith(" - Work State Rules")) << rules->windowTitle().toStdString();
    KeepBoth(rules, "rulesform-lookup");

    // The rules as a report: the rows of Status only, without the usage notes.
    CloseReports();
    ASSERT_TRUE(rules->ReportButton->isEnabled());
    rules->ReportButton->click();
    // Fatal because the next line takes the first window of the list.
    ASSERT_EQ(ReportWindows().size(), 1);
    TPrtImage* report = ReportWindows().first();
    // The title is compared with the name read before the rename to "Work State".
    EXPECT_EQ(report->windowTitle().contains("Rules for " + label + " Fields"), true)
        << report->windowTitle().toStdString();
    // An exact list with one entry: the rules of Log are filtered out, and Status has the single
    // rule added by this test.
    EXPECT_EQ(ReportColumn(report, rkTableName), QStringList{"STATUS"});
    // The column is still in the report's table and can be found by name; it is merely not shown.
    EXPECT_FALSE(report->ReportTable()->FieldByName(rkHelp)->Visible());
    CloseReports();
    rules->close();
    QApplication::processEvents();

    // The lookup window's report: the active codes in code order; with Show Inactive all.
    ASSERT_TRUE(lookup->ReportButton->isEnabled());
    lookup->ReportButton->click();
    ASSERT_EQ(ReportWindows().size(), 1);
    // Two things at once: Retired is missing because it is inactive, and Closed comes before Open
    // although Open was added first.
    EXPECT_EQ(ReportColumn(ReportWindows().first(), fn_STATUS), (QStringList{"Closed", "Open"}));
    CloseReports();
    // A click toggles the box like a user would. The state is checked before the next report,
    // since a box that stayed off would give the shorter list again.
    lookup->ShowInactiveCheckBox->click();
    ASSERT_TRUE(lookup->ShowInactiveCheckBox->isChecked());
    lookup->ReportButton->click();
    ASSERT_EQ(ReportWindows().size(), 1);
    EXPECT_EQ(ReportColumn(ReportWindows().first(), fn_STATUS), (QStringList{"Closed", "Open", "Retired"}));
    CloseReports();
    lookup->close();
    QApplication::processEvents();
}

// The button beside the lookup combo leads to the properties of the table chosen there. Renaming
// that table must change what the combo shows, but neither the stored table name nor the state of
// the rule row.
TEST_F(RulesFormTest, TheLookupTableButtonOpensThePropertiesOfTheChosenTable)
{
    {
        TTable rules;
        rules.SetDatabaseName(database);
        rules.SetTableName(tnRules);
        rules.Open();
        // Locate must succeed before Edit, or the lookup table would be written into the rule of
        // whatever row is current.
        ASSERT_TRUE(rules.Locate(rkFieldName, fn_STATUS.toUpper(), {}));
        rules.Edit();
        // Written in lower case on purpose: the combo has to find the table without regard to
        // case. It is posted before the window opens, so the window loads it as stored data.
        rules.FieldByName(rkLookupTab)->SetAsString("status");
        rules.Post();
    }
    TRulesForm* form = Open("ADMIN", fn_STATUS);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->TablePropBtn->isVisibleTo(form));
    ASSERT_TRUE(form->TablePropBtn->isEnabled());
    // The shown name of the table, as opposed to its stored name "status". It is kept to be
    // compared with what the dialog offers.
    const QString before = form->Rules_Lookup->text();
    ASSERT_FALSE(before.isEmpty());
    QString shown;
    // The reference to the local is valid when the handler runs, because the dialog opens and
    // closes within the click below, while this function is still active.
    TDialogSeam::QueueDialogHandler([&shown](QDialog& dialog) {
        auto& f = static_cast<TTablePropForm&>(dialog);
        shown = f.TableEdit->text();
        f.TableEdit->setText("Work State");
        f.OKButton->click();
        return f.result();
    });
    form->TablePropBtn->click();
    EXPECT_EQ(shown, before);
    EXPECT_EQ(form->Rules_Lookup->text(), "Work State") << "the combo is filled again and keeps the table";
    // Text and value part here: the text is now "Work State", while the value is still the table's
    // name, compared in lower case because its case is not the point.
    EXPECT_EQ(form->Rules_Lookup->Value().toLower(), "status");
    // Changing the table's properties is no change to the rule, so the row must not have gone into
    // edit.
    EXPECT_FALSE(form->Editing());
}

// Before another user logs in, the Rules Administration and lookup windows close with the
// analysis windows.
TEST_F(RulesFormTest, AnotherLoginClosesTheRulesAndLookupWindows)
{
    // Closing may also delete the windows. A QPointer turns null in that case, where a plain
    // pointer would dangle in the checks at the end.
    QPointer<TRulesForm> form = Open();
    ASSERT_TRUE(form);
    ASSERT_TRUE(ProgramWindows());
    ProgramWindows()->ShowLookupEditor(tnStatus, nullptr, QString());
    QPointer<TLookupForm> lookup = LookupForm.data();
    // Both windows must be seen open first, otherwise the final checks would pass without anything
    // having been closed.
    ASSERT_TRUE(lookup && lookup->isVisible());
    ASSERT_TRUE(form->isVisible());
    CloseAnalysisWindows();
    // Objects released with deleteLater wait for their event. This delivers it now, so that the
    // pointers are up to date and no half-closed window is left for TearDown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome is accepted: the window is gone, or it still exists but is no longer visible.
    EXPECT_TRUE(!form || !form->isVisible());
    EXPECT_TRUE(!lookup || !lookup->isVisible());
}

// The rules window's and the lookup window's menus, shortcuts, states and tool buttons,
// with the menus every data window shares, as the program shows them to ADMIN.
TEST_F(RulesFormTest, RulesAndLookupWindowMenusAndToolButtonsStayAsTheyWere)
{
    // Gives the lookup window a record to stand on, so that its record commands show their state
    // for an existing row.
    AddStatus(database, "Open", 0);
    TRulesForm* rules = Open();
    ASSERT_NE(rules, nullptr);
    // One line for each item. "bar" lines are the top menus with text and object name. Item lines
    // give the owning menu, the text, the object name, the shortcut and on or off, then "checked"
    // or "hidden" if it applies; "-" is a separator. Pop-up menus and "button" lines follow. Here
    // Edit and Delete are off and New is on, because the field selected at opening has no rule
    // row.
    const QString rulesExpected = QStringLiteral(R"(bar|&File|File1
File1|&New|New1|Ins|on
File1|&Edit|Edit2|F9|off
File1|&Save|Save1|F2|off
File1|C&ancel|Cancel1||off
File1|&Delete|Delete1||off
File1|-
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|&Table Properties...|TableProp1||off|hidden
File1|-
File1|&Close|Close1||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on
Edit1|&Copy|Copy1|Ctrl+C|on
Edit1|&Paste|Paste1|Ctrl+V|on
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked
View1|Status &Bar|StatusBar1||on|checked
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off
Help1|&Search for Help on...|HelpSearch1||off
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on
Help1|-
Help1|System &Information...|SystemInfo1||on
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on
Help1|&About...|About1||on
MyPopupTextMenu|Undo|UndoMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on
MyPopupTextMenu|Copy|CopyMenuItem||on
MyPopupTextMenu|Paste|PasteMenuItem||on
MyPopupTextMenu|Delete|deleteMenuItem||on
MyPopupTextMenu|Select All|SelectMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on
MyPopupTextMenu|Paste From File...|loadMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on
MyPopupTextMenu|Table|FieldMenuItem||on
button|NewButton|on
button|EditButton|off
button|SaveButton|off
button|CancelButton|off
button|DeleteButton|off
button|ReportButton|on)");
    // Compared as one text of many lines, so a failure shows which lines differ. A changed
    // caption, order, shortcut or state is enough to fail.
    EXPECT_EQ(vesktest::MenuTree(rules).join(QLatin1Char('\n')), rulesExpected);
    // An empty list means that no two items of the window claim the same accelerator.
    EXPECT_EQ(vesktest::SharedItemAccelerators(rules), QStringList());

    ShowLookupWindow(tnStatus, nullptr, "Open");
    TLookupForm* lookup = LookupForm.data();
    ASSERT_NE(lookup, nullptr);
    QApplication::processEvents();
    // The same line format for the lookup window. Unlike the rules window it has Save and Cancel
    // on while a record is merely browsed. It also has menus of its own, such as Admin and
    // PopupMenu1, and adds a Table Properties item to the shared text pop-up.
    const QString lookupExpected = QStringLiteral(R"(bar|&File|File1
File1|&New|New1|Ins|on
File1|&Edit|Edit2|F9|on
File1|&Save|Save1|F2|on
File1|C&ancel|Cancel1||on
File1|Dele&te|Delete1||on
File1|-
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|View All Deta&il...|ViewAllDetail1||on
File1|Detai&l Report...|DetailReport1||on
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|Sen&d...|SendView1||on
File1|-
File1|&Close|ExitItem||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on
Edit1|&Copy|Copy1|Ctrl+C|on
Edit1|&Paste|Paste1|Ctrl+V|on
Edit1|Select A&ll|SelectAll1|Ctrl+A|on
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked
View1|Status &Bar|StatusBar1||on|checked
View1|&Index Bar|IndexBar1||on
View1|-
View1|Show In&active|ShowInactive1||on
View1|Select Table...|SelectTable1||on
View1|-
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on
bar|&Admin|Admin1
Admin1|&People...|People1||on
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on
Admin1|&Table Properties...|TableProperties1||on
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on
Admin1|&Database Utility...|DBUtility1||on
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on
bar|&Help|Help1
Help1|Usage &Notes...|Notes1||on
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off
Help1|&Search for Help on...|HelpSearch1||off
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on
Help1|-
Help1|System &Information...|SystemInfo1||on
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on
Help1|&About...|About1||on
PopupMenu1|Table Properties...|TableProperties3||on
MyPopupTextMenu|Undo|UndoMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on
MyPopupTextMenu|Copy|CopyMenuItem||on
MyPopupTextMenu|Paste|PasteMenuItem||on
MyPopupTextMenu|Delete|deleteMenuItem||on
MyPopupTextMenu|Select All|SelectMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on
MyPopupTextMenu|Paste From File...|loadMenuItem||on
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on
MyPopupTextMenu|Table|FieldMenuItem||on
MyPopupTextMenu|&Table Properties...|TableProperties2||on
button|Newbutton|on
button|EditButton|on
button|SaveButton|on
button|cancelButton|on
button|DeleteButton|on
button|DetailButton|on
button|PrintButton|on
button|ReportButton|on
button|RulesButton|on
button|PropsButton|on
button|LeftShiftButton|off
button|RightShiftButton|off)");
    EXPECT_EQ(vesktest::MenuTree(lookup).join(QLatin1Char('\n')), lookupExpected);
    EXPECT_EQ(vesktest::SharedItemAccelerators(lookup), QStringList());
    // The picture is an extra. If the menu could not be shown the block is skipped and the
    // comparisons above still stand.
    if (QMenu* file = vesktest::ShowBarMenu(lookup, QStringLiteral("&File"))) {
        vesktest::KeepPicture(vesktest::GrabWithPopup(lookup, file, 0), "lookupform-file-menu.png");
        file->hide();
    }
    lookup->close();
    QApplication::processEvents();
}

namespace {

// The lines of After that differ from Before at the same place; the whole of After when the
// number of lines differs.
QString ChangedLines(const QStringList& Before, const QStringList& After)
{
    // With a line added or removed, places no longer correspond and nearly everything after it
    // would count as changed. Returning the whole list keeps the expected text readable. The rules
    // window of a lookup table is such a case, since it has one more button.
    if (Before.size() != After.size())
        return After.join(QLatin1Char('\n'));
    QStringList changed;
    // Compares place by place and keeps the later version of a line. If Edit goes from off to on,
    // the result holds its line with "on". Equal lists give an empty text.
    for (int i = 0; i < After.size(); ++i)
        if (Before[i] != After[i])
            changed << After[i];
    return changed.join(QLatin1Char('\n'));
}

QString Joined(const QStringList& Lines)
{
    return Lines.join(QLatin1Char('\n'));
}

} // namespace

// The two windows' items and buttons with their hints and help contexts, and how their
// states move with the record's state, the table and the user: each later state is given
// by the lines that differ from the first.
TEST_F(RulesFormTest, RulesAndLookupWindowHintsAndStatesStayAsTheyWere)
{
    // Takes one full listing of each window as the base and describes the later states by
    // ChangedLines against that base, not against the state just before. A line missing from an
    // expected text is therefore as it was in the first listing.
    AddStatus(database, "Open", 0);
    TRulesForm* rules = Open();
    ASSERT_NE(rules, nullptr);
    // The second argument adds the hints and help contexts as "tip:" and "help:" parts. A hint can
    // contain a bar itself, as in "tip:Cut|Cuts the selection and puts it on the Clipboard", so
    // these lines cannot be split by counting bars.
    const QStringList rulesFirst = vesktest::MenuTree(rules, true);
    EXPECT_EQ(Joined(rulesFirst), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|on
File1|&Edit|Edit2|F9|off
File1|&Save|Save1|F2|off
File1|C&ancel|Cancel1||off
File1|&Delete|Delete1||off
File1|-
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|&Table Properties...|TableProp1||off|hidden
File1|-
File1|&Close|Close1||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
button|NewButton|on
button|EditButton|off
button|SaveButton|off
button|CancelButton|off
button|DeleteButton|off
button|ReportButton|on)dump")) << "rules, no row";
    ASSERT_TRUE(rules->SelectField(fn_STATUS));
    // With a row under the selection New gives way to Edit and Delete, in the menu and on the tool
    // bar alike, hence three pairs. Save and Cancel stay off and so do not appear.
    EXPECT_EQ(ChangedLines(rulesFirst, vesktest::MenuTree(rules, true)), QStringLiteral(R"dump(File1|&New|New1|Ins|off
File1|&Edit|Edit2|F9|on
File1|&Delete|Delete1||on
button|NewButton|off
button|EditButton|on
button|DeleteButton|on)dump")) << "rules, a row";
    rules->EditButtonClick();
    ASSERT_TRUE(rules->Editing());
    // Still compared with the first listing. Edit and Delete have gone off again, as they were
    // there, and so are not listed. What remains is New off and Save and Cancel on.
    EXPECT_EQ(ChangedLines(rulesFirst, vesktest::MenuTree(rules, true)), QStringLiteral(R"dump(File1|&New|New1|Ins|off
File1|&Save|Save1|F2|on
File1|C&ancel|Cancel1||on
button|NewButton|off
button|SaveButton|on
button|CancelButton|on)dump")) << "rules, editing";
    // Cancelling asks for confirmation, so the answer is queued first. The row has to be out of
    // edit before the window is closed.
    TDialogSeam::QueueMessageAnswer(mrYes);
    rules->cancelButtonClick();
    ASSERT_FALSE(rules->Editing());
    rules->close();
    QApplication::processEvents();

    ShowLookupWindow(tnStatus, nullptr, "Open");
    TLookupForm* lookup = LookupForm.data();
    ASSERT_NE(lookup, nullptr);
    QApplication::processEvents();
    // The base for the later lookup states, taken while the Status table is browsed at the code
    // "Open".
    const QStringList lookupFirst = vesktest::MenuTree(lookup, true);
    EXPECT_EQ(Joined(lookupFirst), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|on|tip:Creates a new record
File1|&Edit|Edit2|F9|on|tip:Edits the current record
File1|&Save|Save1|F2|on|tip:Saves the current record
File1|C&ancel|Cancel1||on|tip:Cancels the changes to the current record
File1|Dele&te|Delete1||on|tip:Deletes the current record
File1|-
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|View All Deta&il...|ViewAllDetail1||on
File1|Detai&l Report...|DetailReport1||on
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|Sen&d...|SendView1||on
File1|-
File1|&Close|ExitItem||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Index Bar|IndexBar1||on
View1|-
View1|Show In&active|ShowInactive1||on|tip:Shows or hides inactive values
View1|Select Table...|SelectTable1||on|tip:Selects a Table to display
View1|-
View1|&Refresh|Refresh1|F5|on|tip:Reads the table again
bar|F&ormat|Format1
Format1|Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Admin|Admin1
Admin1|&People...|People1||on|tip:Set Up People|Set up user registrations|help:282
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
Admin1|&Table Properties...|TableProperties1||on|tip:Changes the Lookup Table access permission|help:387
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on|tip:Sets the database backup reminder interval|help:667
Admin1|&Database Utility...|DBUtility1||on|tip:Opens the Database Utility for database maintenance and shutdown|help:295
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Usage &Notes...|Notes1||on
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
PopupMenu1|Table Properties...|TableProperties3||on
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
MyPopupTextMenu|&Table Properties...|TableProperties2||on|tip:Changes the Lookup Table access permission
button|Newbutton|on|tip:New
button|EditButton|on|tip:Edit
button|SaveButton|on|tip:Save
button|cancelButton|on|tip:Cancel
button|DeleteButton|on|tip:Delete
button|DetailButton|on|tip:Detail
button|PrintButton|on|tip:Print
button|ReportButton|on|tip:Report
button|RulesButton|on|tip:Set Up Field Rules
button|PropsButton|on|tip:Status Table Properties
button|LeftShiftButton|off
button|RightShiftButton|off)dump")) << "lookup, browsing";
    lookup->EditButtonClick();
    // Nothing changes in this window when an edit begins: New, Edit, Save, Cancel and Delete were
    // already on while browsing.
    EXPECT_EQ(ChangedLines(lookupFirst, vesktest::MenuTree(lookup, true)), QString()) << "lookup, editing";
    TDialogSeam::QueueMessageAnswer(mrYes);
    lookup->cancelButtonClick();
    // The rules of a lookup table have its table properties.
    lookup->RulesClick();
    QApplication::processEvents();
    ASSERT_NE(RulesForm(), nullptr);
    // The button PropsButton is new compared with the request table's window, so the line counts
    // differ and the whole list is returned. Apart from that button, the difference is that the
    // Table Properties item is now on and no longer hidden.
    EXPECT_EQ(ChangedLines(rulesFirst, vesktest::MenuTree(RulesForm(), true)), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|on
File1|&Edit|Edit2|F9|off
File1|&Save|Save1|F2|off
File1|C&ancel|Cancel1||off
File1|&Delete|Delete1||off
File1|-
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|&Table Properties...|TableProp1||on
File1|-
File1|&Close|Close1||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
button|NewButton|on
button|EditButton|off
button|SaveButton|off
button|CancelButton|off
button|DeleteButton|off
button|ReportButton|on
button|PropsButton|on|tip:Status Table Properties)dump")) << "rules of a lookup table";
    RulesForm()->close();
    QApplication::processEvents();
    // Moves the open lookup window to another table, at a given record, without opening a second
    // window.
    lookup->ShowTable(tnPeople, "ADMIN");
    QApplication::processEvents();
    // Only Delete goes off, because the ADMIN record may not be deleted. The hint of PropsButton
    // names the table shown, so it changes with each table.
    EXPECT_EQ(ChangedLines(lookupFirst, vesktest::MenuTree(lookup, true)), QStringLiteral(R"dump(File1|Dele&te|Delete1||off|tip:Deletes the current record
button|DeleteButton|off|tip:Delete
button|PropsButton|on|tip:People Table Properties)dump")) << "lookup, the Admin row";
    lookup->ShowTable(tnKnowBase, QString());
    QApplication::processEvents();
    // The knowledge base adds a search button, so the whole list is given. Beyond that button, the
    // detail report is off and hidden, and the hint of PropsButton names this table.
    EXPECT_EQ(ChangedLines(lookupFirst, vesktest::MenuTree(lookup, true)), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|on|tip:Creates a new record
File1|&Edit|Edit2|F9|on|tip:Edits the current record
File1|&Save|Save1|F2|on|tip:Saves the current record
File1|C&ancel|Cancel1||on|tip:Cancels the changes to the current record
File1|Dele&te|Delete1||on|tip:Deletes the current record
File1|-
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|View All Deta&il...|ViewAllDetail1||on
File1|Detai&l Report...|DetailReport1||off|hidden
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|Sen&d...|SendView1||on
File1|-
File1|&Close|ExitItem||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Index Bar|IndexBar1||on
View1|-
View1|Show In&active|ShowInactive1||on|tip:Shows or hides inactive values
View1|Select Table...|SelectTable1||on|tip:Selects a Table to display
View1|-
View1|&Refresh|Refresh1|F5|on|tip:Reads the table again
bar|F&ormat|Format1
Format1|Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Admin|Admin1
Admin1|&People...|People1||on|tip:Set Up People|Set up user registrations|help:282
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
Admin1|&Table Properties...|TableProperties1||on|tip:Changes the Lookup Table access permission|help:387
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on|tip:Sets the database backup reminder interval|help:667
Admin1|&Database Utility...|DBUtility1||on|tip:Opens the Database Utility for database maintenance and shutdown|help:295
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Usage &Notes...|Notes1||on
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
PopupMenu1|Table Properties...|TableProperties3||on
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
MyPopupTextMenu|&Table Properties...|TableProperties2||on|tip:Changes the Lookup Table access permission
button|Newbutton|on|tip:New
button|EditButton|on|tip:Edit
button|SaveButton|on|tip:Save
button|cancelButton|on|tip:Cancel
button|DeleteButton|on|tip:Delete
button|DetailButton|on|tip:Detail
button|PrintButton|on|tip:Print
button|ReportButton|on|tip:Report
button|RulesButton|on|tip:Set Up Field Rules
button|PropsButton|on|tip:Knowledge Base Table Properties
button|SearchBtn|on|tip:Search
button|LeftShiftButton|off
button|RightShiftButton|off)dump")) << "lookup, the knowledge base";
    // Puts the window into the state where the user picks a table and no record is shown.
    lookup->SelectFieldClick();
    QApplication::processEvents();
    // While a table is being chosen, the commands that need a record or a settled table are off:
    // editing, detail, reports, printing, sending, rules and table properties. Close, Select Table
    // and Refresh stay on. The list is whole again because the search button is still there,
    // although off.
    EXPECT_EQ(ChangedLines(lookupFirst, vesktest::MenuTree(lookup, true)), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|off|tip:Creates a new record
File1|&Edit|Edit2|F9|off|tip:Edits the current record
File1|&Save|Save1|F2|off|tip:Saves the current record
File1|C&ancel|Cancel1||off|tip:Cancels the changes to the current record
File1|Dele&te|Delete1||off|tip:Deletes the current record
File1|-
File1|&View Detail...|ViewDetail1|Ctrl+D|off
File1|View All Deta&il...|ViewAllDetail1||off
File1|Detai&l Report...|DetailReport1||off|hidden
File1|&Report...|Report1||off
File1|&Print|Print1|Ctrl+P|off
File1|Sen&d...|SendView1||off
File1|-
File1|&Close|ExitItem||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Index Bar|IndexBar1||on
View1|-
View1|Show In&active|ShowInactive1||off|tip:Shows or hides inactive values
View1|Select Table...|SelectTable1||on|tip:Selects a Table to display
View1|-
View1|&Refresh|Refresh1|F5|on|tip:Reads the table again
bar|F&ormat|Format1
Format1|Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Admin|Admin1
Admin1|&People...|People1||on|tip:Set Up People|Set up user registrations|help:282
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||off|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
Admin1|&Table Properties...|TableProperties1||off|tip:Changes the Lookup Table access permission|help:387
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on|tip:Sets the database backup reminder interval|help:667
Admin1|&Database Utility...|DBUtility1||on|tip:Opens the Database Utility for database maintenance and shutdown|help:295
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Usage &Notes...|Notes1||on
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
PopupMenu1|Table Properties...|TableProperties3||on
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
MyPopupTextMenu|&Table Properties...|TableProperties2||on|tip:Changes the Lookup Table access permission
button|Newbutton|off|tip:New
button|EditButton|off|tip:Edit
button|SaveButton|off|tip:Save
button|cancelButton|off|tip:Cancel
button|DeleteButton|off|tip:Delete
button|DetailButton|off|tip:Detail
button|PrintButton|off|tip:Print
button|ReportButton|off|tip:Report
button|RulesButton|off|tip:Set Up Field Rules
button|PropsButton|off|tip:Knowledge Base Table Properties
button|SearchBtn|off|tip:Search
button|LeftShiftButton|off
button|RightShiftButton|off)dump")) << "lookup, choosing a table";
    lookup->close();
    QApplication::processEvents();
}

// The same for a user who may not edit rules.
TEST_F(RulesFormTest, RulesAndLookupWindowStatesForAPlainUserStayAsTheyWere)
{
    AddStatus(database, "Open", 0);
    // Opened at Status, which has a rule row. For ADMIN this field has Edit and Delete on, so here
    // their being off comes from the user's group and not from a missing row.
    TRulesForm* rules = Open("BOB", fn_STATUS);
    ASSERT_NE(rules, nullptr);
    // New, Edit and Save explain themselves with a hint that names the System group, while Cancel
    // and Delete are off without one. Looking stays possible: Report, Print and Refresh are on.
    EXPECT_EQ(Joined(vesktest::MenuTree(rules, true)), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|off|tip:Only the System group may use it.
File1|&Edit|Edit2|F9|off|tip:Only the System group may use it.
File1|&Save|Save1|F2|off|tip:Only the System group may use it.
File1|C&ancel|Cancel1||off
File1|&Delete|Delete1||off
File1|-
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|&Table Properties...|TableProp1||off|hidden
File1|-
File1|&Close|Close1||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
button|NewButton|off
button|EditButton|off
button|SaveButton|off
button|CancelButton|off
button|DeleteButton|off
button|ReportButton|on)dump")) << "rules";
    // Closed before the lookup window opens, so the second listing is taken with that window
    // alone.
    rules->close();
    QApplication::processEvents();
    ShowLookupWindow(tnStatus, nullptr, "Open");
    TLookupForm* lookup = LookupForm.data();
    ASSERT_NE(lookup, nullptr);
    QApplication::processEvents();
    // Whatever changes a record is off, with the same hints as for ADMIN, while detail, report,
    // print and send stay on. Rules is on too, since this user may open the rules window to read
    // it. Backup Reminder and Database Utility are off and have the permitted groups added to
    // their usual hint.
    EXPECT_EQ(Joined(vesktest::MenuTree(lookup, true)), QStringLiteral(R"dump(bar|&File|File1
File1|&New|New1|Ins|off|tip:Creates a new record
File1|&Edit|Edit2|F9|off|tip:Edits the current record
File1|&Save|Save1|F2|off|tip:Saves the current record
File1|C&ancel|Cancel1||off|tip:Cancels the changes to the current record
File1|Dele&te|Delete1||off|tip:Deletes the current record
File1|-
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|View All Deta&il...|ViewAllDetail1||on
File1|Detai&l Report...|DetailReport1||on
File1|&Report...|Report1||on
File1|&Print|Print1|Ctrl+P|on
File1|Sen&d...|SendView1||on
File1|-
File1|&Close|ExitItem||on
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select A&ll|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Index Bar|IndexBar1||on
View1|-
View1|Show In&active|ShowInactive1||on|tip:Shows or hides inactive values
View1|Select Table...|SelectTable1||on|tip:Selects a Table to display
View1|-
View1|&Refresh|Refresh1|F5|on|tip:Reads the table again
bar|F&ormat|Format1
Format1|Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
bar|&Tools|Tools1
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Admin|Admin1
Admin1|&People...|People1||on|tip:Set Up People|Set up user registrations|help:282
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
Admin1|&Table Properties...|TableProperties1||off|tip:Changes the Lookup Table access permission|help:387
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||off|tip:Sets the database backup reminder interval - Only the Admin and System groups may use it.|help:667
Admin1|&Database Utility...|DBUtility1||off|tip:Opens the Database Utility for database maintenance and shutdown - Only the Admin and System groups may use it.|help:295
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Usage &Notes...|Notes1||on
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Displays program information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
PopupMenu1|Table Properties...|TableProperties3||on
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
MyPopupTextMenu|&Table Properties...|TableProperties2||on|tip:Changes the Lookup Table access permission
button|Newbutton|off|tip:New
button|EditButton|off|tip:Edit
button|SaveButton|off|tip:Save
button|cancelButton|off|tip:Cancel
button|DeleteButton|off|tip:Delete
button|DetailButton|on|tip:Detail
button|PrintButton|on|tip:Print
button|ReportButton|on|tip:Report
button|RulesButton|on|tip:Set Up Field Rules
button|PropsButton|off|tip:Status Table Properties
button|LeftShiftButton|off
button|RightShiftButton|off)dump")) << "lookup";
    lookup->close();
    QApplication::processEvents();
}
