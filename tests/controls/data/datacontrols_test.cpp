// The labelled data controls on a real work-request table of a new server directory: typing,
// leaving and posting; protection and read-only states from real rows of the Rules table;
// the check box's label; rule hints; the RTF of rich memos; the data-window routines.
#include "controls/window/datawindow.h"
#include "controls/window/recordstates.h"
#include "controls/data/rtftext.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesklabel.h"
#include "controls/data/windowrulelink.h"
#include "controls/data/zorvdbrichedit.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/rules.h"

#include "pictures.h"
#include "datacontrolfixture.h"
#include "testenv.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Installs the revisions object globally for the life of the scope. The end sets null and not the
// earlier pointer, so these scopes must not be nested.
struct RevisionsScope {
    explicit RevisionsScope(TZorvRevisions* revisions) { SetZorvRevisions(revisions); }
    ~RevisionsScope() { SetZorvRevisions(nullptr); }
};
// Frees the form definitions when a test ends, so that none loaded by one test are still there in
// the next.
struct FormDefsScope {
    ~FormDefsScope() { FreeFormDefs(); }
};
// Resets the dialog seam at both ends: a test must not find answers or messages from an earlier
// one, nor leave its own behind.
struct SeamScope {
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};

// One row for the Rules table. Level 0 leaves a field open; level 1 protects it from the User
// group but not from Admin. Parts left out of an initialiser stay empty.
struct RuleRow {
    QString field;
    int protectedLevel = 0;
    QString label;
    QString hint;
};

// A request window with real data controls on the Log table of a new server directory.
class DataControlsTest : public DataControlFixture
{
protected:
    void SetUp() override
    {
        // This comes first because it opens the log table on which the rest is built, with record
        // 1 as its one row. The directory name used on the next line is expected to be known by
        // then.
        OpenLog("datactl", 1, QStringLiteral("Printer jams"), QStringLiteral("Open"));
        revisions.DatabaseName = databaseDir;
        // A fixed clock makes time stamps the same on every run; the fraction .5 is noon.
        revisions.Clock = [] { return TDateTime(46000.5); };
        permission.SelectGroup(QStringLiteral("User"));

        window = std::make_unique<TZorvForm>();
        window->resize(400, 300);
        window->DataSet = &log;
        title = Make<TVeskDBEdit>(fn_Title, 20);
        status = Make<TVeskDBEdit>(fn_STATUS, 60);
        memo = Make<TVeskDBMemo>(fnDescription_, 100);
        marker = Make<TVeskDBCheckBox>(QStringLiteral("Marker1_"), 200);
        // Each value is a list divided by semicolons. The first entry is the one written to the
        // field: 1 when checked, 0 when unchecked, as the rules test shows.
        marker->SetValueChecked(QStringLiteral("1;Yes"));
        marker->SetValueUnchecked(QStringLiteral("0;No;"));
        for (TVeskDataControl* control : std::initializer_list<TVeskDataControl*>{title, status, memo}) {
            // The window is the parent and deletes the label, so no pointer is kept here.
            auto* label = new TVeskLabel(window.get());
            label->setText(control->DataField());
            control->SetDisplayLabel(label);
            control->SetAlignLabel(LabelAlignLeft);
        }
        markerLabel = new TVeskLabel(window.get());
        markerLabel->setText(QStringLiteral("Approved"));
        // The box is tied from the label's side, unlike the three edits above, which are given
        // their labels. This tie lets a click on the label act on the box.
        markerLabel->SetControl(marker);
    }
    void TearDown() override
    {
        // The window goes first, since its controls are linked to the base fixture's source and
        // table and its Rules pointer came from the rule control. That control is freed last.
        window.reset();
        DataControlFixture::TearDown();
        control.reset();
    }

    // Creates a data control that the window owns, so the pointer returned must not be deleted or
    // used after the window is gone.
    template <typename T>
    T* Make(const QString& field, int top)
    {
        auto* c = new T(window.get());
        // The name is built from the field, for example EditMarker1_, and also identifies the
        // control in the trace of the paste test.
        c->setObjectName(QStringLiteral("Edit") + field);
        // The check goes by class name through Qt's meta object, because T may be a one-line
        // control. Memos based on QPlainTextEdit get 80 pixels of height, others 20.
        c->setGeometry(100, top, 200, c->inherits("QPlainTextEdit") ? 80 : 20);
        c->SetDataSource(&source);
        c->SetDataField(field);
        return c;
    }

    // Has to run before LoadRules, which reads these rows. The table is local, so it is gone again
    // by the time the rules are loaded.
    void AddRules(const QList<RuleRow>& rows)
    {
        TTable rules;
        rules.SetDatabaseName(databaseDir);
        rules.SetTableName(tnRules);
        rules.Open();
        for (const RuleRow& row : rows) {
            rules.Append();
            rules.FieldByName(rkTableName)->SetAsString(QStringLiteral("LOG"));
            rules.FieldByName(rkFieldName)->SetAsString(row.field);
            // The columns that no test varies are written as 0 so that they do not stay null.
            rules.FieldByName(rkRequired)->SetAsInteger(0);
            rules.FieldByName(rkProtected)->SetAsInteger(row.protectedLevel);
            rules.FieldByName(rkLabel)->SetAsString(row.label);
            rules.FieldByName(rkHint)->SetAsString(row.hint);
            rules.FieldByName(rkFlags)->SetAsInteger(0);
            rules.FieldByName(rkCharCase)->SetAsInteger(0);
            rules.FieldByName(rkCalendar)->SetAsInteger(0);
            rules.Post();
        }
    }

    // Builds a new rule control and applies its rules to the window through ruleLink, which the
    // test must have pointed at the window beforehand. A second call replaces the control, so
    // rules from an earlier call must not be used any more. The caller does not own the result.
    TRules* LoadRules()
    {
        control = std::make_unique<TRuleControl>(nullptr, QString(), databaseDir);
        // Protection depends on the user's group, so the permission has to be in place before the
        // rules are fetched and loaded.
        control->Permission = &permission;
        TRules* rules = control->GetRules(&log);
        rules->LoadRules(&log, &ruleLink);
        window->Rules = rules;
        return rules;
    }

    // Key and focus tests need an active window. A failed ASSERT leaves only this helper, not the
    // test that called it, so the test still runs on and may report further failures.
    void ShowWindow()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Declared ahead of its scope object, because members are destroyed in reverse order: the
    // global pointer is cleared before the object it points to goes away.
    TZorvRevisions revisions;
    RevisionsScope revisionsScope{&revisions};
    FormDefsScope formDefsScope;
    SeamScope seamScope;
    TZorvPermission permission;
    std::unique_ptr<TZorvForm> window;
    // Starts without a window, as members are built before SetUp creates one. A test that uses
    // rules assigns a real link first.
    TWindowRuleLink ruleLink{nullptr};
    std::unique_ptr<TRuleControl> control;
    // The window owns this and the four controls below; the pointers dangle once TearDown has
    // reset it.
    TVeskDBEdit* title = nullptr;
    TVeskDBEdit* status = nullptr;
    TVeskDBMemo* memo = nullptr;
    TVeskDBCheckBox* marker = nullptr;
    TVeskLabel* markerLabel = nullptr;
};

// The colour a widget shows for a colour value (system colours resolved).
TColor Shown(const QWidget* widget, TColor color)
{
    // Qt returns the application's palette for the widget's class here, not the widget's own, so
    // recolouring the widget does not shift the expected value.
    return QColorToColor(ColorToQColor(color, QApplication::palette(widget)));
}

} // namespace

TEST_F(DataControlsTest, TypeTabAwayAndPost)
{
    ShowWindow();
    EXPECT_EQ(title->text(), QStringLiteral("Printer jams"));
    title->setFocus(Qt::TabFocusReason);
    // With everything selected, the typing replaces the old title instead of adding to it.
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Paper jam"));
    // Typing puts the record into edit state; the value reaches the field on leaving.
    EXPECT_EQ(log.State(), dsEdit);
    EXPECT_EQ(log.FieldByName(fn_Title)->AsString(), QStringLiteral("Printer jams"));
    // Tab moves the focus away, and leaving the edit is what passes the text on to the field.
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_EQ(log.FieldByName(fn_Title)->AsString(), QStringLiteral("Paper jam"));

    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(memo, QStringLiteral("Line one"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("Line two"));
    // Posting writes what the focused memo holds, without leaving it.
    log.Post();
    EXPECT_EQ(log.State(), dsBrowse);

    // A second table object reads the record as stored, so the checks do not depend on what the
    // first one still holds in memory.
    TTable check;
    check.SetDatabaseName(databaseDir);
    check.SetTableName(tnLog);
    check.Open();
    EXPECT_EQ(check.FieldByName(fn_Title)->AsString(), QStringLiteral("Paper jam"));
    // The Return key typed into the memo has to be stored as a single line feed, without a
    // carriage return.
    EXPECT_EQ(check.FieldByName(fnDescription_)->AsString(), QStringLiteral("Line one\nLine two"));

    // Escape drops what was typed before it reached the field.
    title->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(title, QStringLiteral("xyz"));
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_EQ(title->text(), QStringLiteral("Paper jam"));
    // Typing after the post begins a new edit, so it is cancelled and the row stays as posted.
    log.Cancel();
}

TEST_F(DataControlsTest, EnterPressesTheDefaultButtonAndMaxLengthComesFromTheField)
{
    auto* ok = new QPushButton(QStringLiteral("OK"), window.get());
    // The button is registered with the window's key handling, since a plain window, unlike a
    // QDialog, has no default button in Qt.
    TDialogKeys::Of(window.get())->SetDefaultButton(ok);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    ShowWindow();
    title->setFocus(Qt::TabFocusReason);
    // Return is pressed in the edit, not on the button: the edit has to let the key go on to the
    // window, and must not take it as text.
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(title->text().contains(QLatin1Char('\n')));

    const int size = log.FieldByName(fn_Title)->Size();
    // The test sets no length itself; the control must have taken it from the field it was tied
    // to.
    EXPECT_EQ(title->MaxLength(), size);
    title->selectAll();
    // Types five characters more than fit. For a size of 50 that is 55 keys, of which the last
    // five must be refused.
    QTest::keyClicks(title, QString(size + 5, QLatin1Char('a')));
    EXPECT_EQ(title->text().size(), size);
    log.Cancel();
}

TEST_F(DataControlsTest, LabelsAlignAndRuleHintsKeepTheFirstHint)
{
    const int line = QFontMetrics(title->DisplayLabel()->font()).height();
    // Left alignment puts the label above the edit with the left edges in line. The edit is at
    // 100, 20, so a line height of 15 gives y = 20 - 15 - 1 = 4.
    EXPECT_EQ(title->DisplayLabel()->pos(), QPoint(100, 20 - line - 1));
    title->SetAlignLabel(LabelAlignTop);
    // Moved off its place first, to show which part is corrected: top alignment keeps the label's
    // x of 10 and takes over the edit's y of 20.
    title->DisplayLabel()->move(10, 0);
    title->AlignTheLabel();
    EXPECT_EQ(title->DisplayLabel()->pos(), QPoint(10, 20));

    EXPECT_EQ(status->GetBaseHint(), QString());
    status->setToolTip(QStringLiteral("Own hint"));
    EXPECT_EQ(status->GetBaseHint(), QStringLiteral("Own hint"));
    // An empty rule hint must not wipe out the control's own tooltip.
    status->SetRuleHintText(QString());
    EXPECT_EQ(status->toolTip(), QStringLiteral("Own hint"));
    status->SetRuleHintText(QStringLiteral("First rule"));
    // The second rule hint must replace the first and not take it for the control's own. The base
    // hint therefore has to be kept apart from the tooltip now showing.
    status->SetRuleHintText(QStringLiteral("Second rule"));
    EXPECT_EQ(status->toolTip(), QStringLiteral("Second rule"));
    EXPECT_EQ(status->GetBaseHint(), QStringLiteral("Own hint"));
    EXPECT_EQ(status->GetRuleHint(), QStringLiteral("Second rule"));

    // The person's name joins the short part of a hint, or the end of one without "|".
    EXPECT_EQ(PersonHintText(QStringLiteral("Owner|Who handles it"), QStringLiteral("Ann Lee")),
              QStringLiteral("Owner - Ann Lee|Who handles it"));
    EXPECT_EQ(PersonHintText(QStringLiteral("Owner"), QStringLiteral("Ann Lee")), QStringLiteral("Owner - Ann Lee"));
    // Without a hint the name stands alone, with no dash before it.
    EXPECT_EQ(PersonHintText(QString(), QStringLiteral("Ann Lee")), QStringLiteral("Ann Lee"));
    EXPECT_EQ(PersonHintText(QStringLiteral("Owner"), QString()), QStringLiteral("Owner"));
}

TEST_F(DataControlsTest, RulesProtectControlsForTheUsersGroup)
{
    // The rows differ on purpose: the title has label and hint, the box only a label, the status
    // only a hint at level 0, so each effect can be seen by itself.
    AddRules({{fn_Title, 1, QStringLiteral("Headline"), QStringLiteral("What it is about")},
              {QStringLiteral("Marker1_"), 1, QStringLiteral("Approved?")},
              {fn_STATUS, 0, QString(), QStringLiteral("State of the request")}});
    // The link has to know the window before the rules are loaded, since it is what LoadRules
    // passes on to reach the controls.
    ruleLink = TWindowRuleLink(window.get());
    TRules* rules = LoadRules();
    ASSERT_TRUE(rules->IsProtected(fn_Title));
    EXPECT_EQ(title->DisplayLabel()->text(), QStringLiteral("Headline"));
    EXPECT_EQ(title->toolTip(), QStringLiteral("What it is about"));
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_EQ(WidgetColor(title), Shown(title, clBtnFace));
    EXPECT_FALSE(status->isReadOnly());
    EXPECT_EQ(WidgetColor(status), Shown(status, clWindow));
    // A check box shows the rule's label as its own text, not in a separate label.
    EXPECT_EQ(marker->text(), QStringLiteral("Approved?"));
    EXPECT_FALSE(marker->isEnabled());

    ShowWindow();
    // Typing into the protected edit changes nothing.
    title->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(title, QStringLiteral("x"));
    EXPECT_EQ(log.State(), dsBrowse);
    EXPECT_EQ(title->text(), QStringLiteral("Printer jams"));

    // Clicking the label of the protected box neither edits nor toggles.
    int clicks = 0;
    markerLabel->OnClick = [&](TVeskLabel*) { ++clicks; };
    markerLabel->Click();
    // The label's own handler is called even though the box is protected; only the editing is held
    // back.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(log.State(), dsBrowse);
    // The field was null from the start, so null also shows that no unchecked value of 0 was
    // written.
    EXPECT_TRUE(log.FieldByName(QStringLiteral("Marker1_"))->IsNull());

    // An administrator may edit: the same label click starts editing and toggles the box.
    permission.SelectGroup(QStringLiteral("Admin"));
    // The rules already loaded are applied again for the new group; the Rules table needs no
    // second reading.
    rules->ReapplyToForm(&log);
    EXPECT_FALSE(title->isReadOnly());
    EXPECT_TRUE(marker->isEnabled());
    markerLabel->Click();
    EXPECT_EQ(log.State(), dsEdit);
    EXPECT_TRUE(marker->isChecked());
    EXPECT_EQ(log.FieldByName(QStringLiteral("Marker1_"))->AsInteger(), 1);
    marker->click();
    // Unchecking writes 0, so the field does not go back to being null.
    EXPECT_EQ(log.FieldByName(QStringLiteral("Marker1_"))->AsInteger(), 0);
    log.Post();
}

TEST_F(DataControlsTest, ReadOnlyTableAndFieldsColourButtonFace)
{
    ShowWindow();
    InitDataWindow(window.get(), title);
    // Here the field itself is read-only while the control was never told so; the colour has to
    // come from the field.
    log.FieldByName(fn_STATUS)->SetReadOnly(true);
    status->setFocus(Qt::TabFocusReason);
    // Lets events that are still waiting after the focus change run before the colour is checked.
    QApplication::processEvents();
    EXPECT_EQ(WidgetColor(status), Shown(status, clBtnFace));
    // A WindowColor edit whose field can be modified keeps the active colour even while
    // its own read-only state is on.
    title->SetWindowColor(true);
    title->ApplyReadOnly(true);
    // Set before the focus moves to the title, because entering a control is when this colour is
    // put on it.
    window->ActiveColor = EditColor;
    title->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(WidgetColor(title), Shown(title, EditColor));
    // Colours by state alone: the title still has the focus, yet it loses the active colour.
    // WindowColor gives clWindow, and without it the read-only state gives clBtnFace.
    ColorControlByState(title);
    EXPECT_EQ(WidgetColor(title), Shown(title, clWindow));
    title->SetWindowColor(false);
    ColorControlByState(title);
    EXPECT_EQ(WidgetColor(title), Shown(title, clBtnFace));
}

TEST_F(DataControlsTest, RecordStatesFollowTheStatusMode)
{
    auto* statusBar = new TZorvStatus(window.get());
    // The bar gets its object name before the data window is initialised, so that it can already
    // be found by that name.
    statusBar->setObjectName(QStringLiteral("StatusPanel"));
    ShowWindow();
    InitDataWindow(window.get(), title);
    // Browsing: ending asks nothing and reports browsing; cancelling asks nothing.
    EXPECT_TRUE(EndEditRecord(window.get()));
    EXPECT_TRUE(CancelEditRecord(window.get()));
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());

    BeginEditRecord(window.get());
    EXPECT_EQ(log.State(), dsEdit);
    // The modes checked in this test are 0 for browsing, 1 for editing, 2 for inserting and 3 for
    // busy.
    EXPECT_EQ(statusBar->Mode(), 1);
    EXPECT_EQ(window->ActiveColor, EditColor);
    // Gives the record a real change, so that cancelling has something to ask about.
    log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Changed"));
    // No: the handler ends silently and the record stays in edit.
    TDialogSeam::QueueMessageAnswer(mrNo);
    // EAbort is the silent exception: it stops the caller without an error message. Cancelling
    // refused is thus not reported as false.
    EXPECT_THROW(CancelEditRecord(window.get()), EAbort);
    EXPECT_EQ(log.State(), dsEdit);
    TDialogSeam::QueueMessageAnswer(mrYes);
    EXPECT_TRUE(CancelEditRecord(window.get()));
    EXPECT_EQ(log.FieldByName(fn_Title)->AsString(), QStringLiteral("Printer jams"));
    EXPECT_EQ(statusBar->Mode(), 0);
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, QStringLiteral("Cancel changes to this record?"));

    // An insert cancelled with Yes leaves no record behind.
    EXPECT_TRUE(BeginInsertRecord(window.get()));
    EXPECT_EQ(statusBar->Mode(), 2);
    // Fills in the new record before it is cancelled, so the question comes up here too and uses
    // the queued Yes.
    log.FieldByName(fn_ID)->SetAsInteger(2);
    TDialogSeam::QueueMessageAnswer(mrYes);
    CancelEditRecord(window.get());
    // Only the record from SetUp is left.
    EXPECT_EQ(log.RecordCount(), 1);

    BeginInsertRecord(window.get());
    log.FieldByName(fn_ID)->SetAsInteger(3);
    EXPECT_TRUE(EndEditRecord(window.get()));
    // Ending an insert posts it, without a question: the first record and the one with ID 3.
    EXPECT_EQ(log.RecordCount(), 2);
    EXPECT_EQ(window->ActiveColor, ViewColor);

    SetBusyDisabled(window.get(), true);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(statusBar->Mode(), 3);
    SetBusyDisabled(window.get(), false);
    EXPECT_TRUE(window->isEnabled());
    // After the busy time the mode returns to browsing, which was the state before it.
    EXPECT_EQ(statusBar->Mode(), 0);
}

TEST_F(DataControlsTest, EditMenuFollowsTheFocusedControl)
{
    auto* editMenu = new QAction(QStringLiteral("Edit"), window.get());
    // The menu items are found by object name, so these names must match those UpdateEditMenu
    // looks for.
    editMenu->setObjectName(QStringLiteral("Edit1"));
    QMap<QString, QAction*> items;
    for (const char* name : {"Cut1", "Copy1", "Paste1", "Undo1", "SelectAll1"}) {
        items[QLatin1String(name)] = new QAction(QLatin1String(name), window.get());
        items[QLatin1String(name)]->setObjectName(QLatin1String(name));
    }
    ShowWindow();
    // With text on the clipboard, a disabled Paste can only be due to the read-only memo and not
    // to an empty clipboard.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    memo->setPlainText(QStringLiteral("Some text"));
    memo->ApplyReadOnly(true);
    memo->setFocus(Qt::TabFocusReason);
    // Copy needs a selection; a read-only memo still allows selecting and copying.
    memo->selectAll();
    UpdateEditMenu(window.get(), !memo->isReadOnly());
    EXPECT_TRUE(items["Copy1"]->isEnabled());
    EXPECT_FALSE(items["Cut1"]->isEnabled());
    EXPECT_FALSE(items["Paste1"]->isEnabled());
    EXPECT_TRUE(items["SelectAll1"]->isEnabled());

    // A control that is no edit: everything off.
    marker->setFocus(Qt::TabFocusReason);
    // Passing true shows that the focused control decides: the items stay off even though editing
    // is said to be allowed.
    UpdateEditMenu(window.get(), true);
    for (QAction* item : items)
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("datacontrols.png"));
}

TEST_F(DataControlsTest, ReLoginRestoresTheKeptUserOnFailureOrCancel)
{
    vesktest::ValueScope loginScope(loginInformation);
    // The program's permission is the fixture's own object, so group changes made during the login
    // can be checked on it.
    vesktest::ValueScope permissionScope(ProgramPermission, &permission);
    loginInformation.LoginID = QStringLiteral("ann");
    loginInformation.LoggedIn = true;
    permission.SelectGroup(QStringLiteral("Admin"));
    int answer = mrCancel;
    QString newUser;
    vesktest::TestProgramHost hook;
    // Takes the place of the login dialog. It captures answer and newUser by reference, so each
    // step below sets its own outcome. It overwrites the user and the group even when it reports a
    // cancel, so getting them back is up to ReLoginUser.
    hook.OnExecuteLogin = [&](const QString& key, bool) {
        EXPECT_EQ(key, QStringLiteral("Software\\Zorvane\\Vesk"));
        loginInformation.LoginID = newUser;
        loginInformation.LoggedIn = !newUser.isEmpty();
        permission.SelectGroup(QStringLiteral("Guest"));
        return answer;
    };
    // No status bar on this window: the outcome still decides.
    EXPECT_FALSE(ReLoginUser(window.get()));
    EXPECT_EQ(loginInformation.LoginID, QStringLiteral("ann"));
    EXPECT_EQ(permission.GroupName(), QStringLiteral("Admin"));
    // A cancelled login is no error, so nothing is shown.
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());

    answer = mrOk;
    // The dialog now ends with OK but without a user, which counts as a failed login. That brings
    // up one message, and this is its answer.
    TDialogSeam::QueueMessageAnswer(mrOk);
    EXPECT_FALSE(ReLoginUser(window.get()));
    EXPECT_EQ(loginInformation.LoginID, QStringLiteral("ann"));
    EXPECT_TRUE(loginInformation.LoggedIn);
    EXPECT_EQ(permission.GroupName(), QStringLiteral("Admin"));
    // This has to stop the test if the list is empty, because first() on the next line needs an
    // entry.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, QStringLiteral("Invalid User ID"));

    newUser = QStringLiteral("bob");
    EXPECT_TRUE(ReLoginUser(window.get()));
    EXPECT_EQ(loginInformation.LoginID, QStringLiteral("bob"));
    // After a good login the new group stays, and the kept one is not put back.
    EXPECT_EQ(permission.GroupName(), QStringLiteral("Guest"));
}

TEST(RtfText, ReadsWhatItWritesAndWhatTheTemplatesWrite)
{
    QTextDocument doc;
    LoadRtfText(&doc, QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n"
                                     "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}\r\n"
                                     "{\\colortbl;\\red0\\green0\\blue128;}\r\n"
                                     "\\plain\\f0\\fs28\\b Title\\plain\\f0\\fs20 \\par "
                                     "plain {\\i italic} \\cf1 navy\\cf0  caf\\'e9 \\u8364\\'3f \\{x\\}\\tab end\\par }"));
    // The text has two \par marks but must give two blocks, not three: the last mark closes its
    // paragraph without opening an empty one.
    ASSERT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(doc.firstBlock().text(), QStringLiteral("Title"));
    EXPECT_EQ(doc.lastBlock().text(), QString::fromUtf8("plain italic navy café € {x}\tend"));
    QTextCursor cursor(doc.firstBlock());
    // Qt reports the format of the character before the cursor, so it has to step past the T
    // first.
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    // RTF gives sizes in half points, so \fs28 is 14 points.
    EXPECT_EQ(cursor.charFormat().fontPointSize(), 14.0);
    EXPECT_EQ(cursor.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    // "plain " takes six characters, so italic covers offsets 6 to 11. Position 8 looks at the
    // character before it, offset 7, which is inside the word.
    const int italicAt = doc.lastBlock().position() + 8;
    cursor.setPosition(italicAt);
    EXPECT_TRUE(cursor.charFormat().fontItalic());
    // navy starts at offset 13, after "plain italic ", so position 15 looks at its second letter.
    // \cf1 is the first colour after the empty entry that opens the table.
    cursor.setPosition(doc.lastBlock().position() + 15);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 128));

    // Round trip: written and read again gives the same text and formats.
    const QString rtf = SaveRtfText(&doc);
    EXPECT_TRUE(IsRtfText(rtf));
    QTextDocument again;
    LoadRtfText(&again, rtf);
    EXPECT_EQ(again.toPlainText(), doc.toPlainText());
    QTextCursor c2(again.lastBlock());
    // The same offsets as above serve here, because the plain text was just found to be equal.
    c2.setPosition(again.lastBlock().position() + 8);
    EXPECT_TRUE(c2.charFormat().fontItalic());
    c2.setPosition(again.lastBlock().position() + 15);
    EXPECT_EQ(c2.charFormat().foreground().color(), QColor(0, 0, 128));

    // Text that is no RTF is shown as it is.
    LoadRtfText(&again, QStringLiteral("just {text}"));
    EXPECT_EQ(again.toPlainText(), QStringLiteral("just {text}"));
}

TEST_F(DataControlsTest, RichMemoWritesRtfIntoTheField)
{
    auto* rich = Make<TZorvDBRichEdit>(fnResolution_, 120);
    ShowWindow();
    rich->setFocus(Qt::TabFocusReason);
    // Braces open and close groups in RTF, so typed ones must be escaped in the field and come
    // back as plain braces.
    QTest::keyClicks(rich, QStringLiteral("Fixed {it}"));
    // Moving the focus away makes the memo write its text to the field.
    title->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(log.State(), dsEdit);
    const QString stored = log.FieldByName(fnResolution_)->AsString();
    EXPECT_TRUE(IsRtfText(stored)) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("Fixed \\{it\\}")));
    log.Post();
    // A second control on the same field reads it back as text.
    auto* other = Make<TZorvDBRichEdit>(fnResolution_, 220);
    // The second control shows the text as soon as it is tied to the field, with no move to
    // another record.
    EXPECT_EQ(other->toPlainText(), QStringLiteral("Fixed {it}"));
}

namespace {

// Clipboard or dragged data that notes the state of the row at each read of it.
class TWatchedData : public QMimeData
{
public:
    TWatchedData(const TDataSet* DataSet, const QString& Text) : m_dataSet(DataSet) { setText(Text); }
    // Mutable because Qt reads the data through a const method, which still has to note the state.
    mutable QList<TDataSetState> ReadIn;

protected:
    // QMimeData comes here whenever its data is asked for, so this one place sees the reads by
    // paste and drop alike. The base class then returns the real text.
    QVariant retrieveData(const QString& Type, QMetaType Preferred) const override
    {
        ReadIn << m_dataSet->State();
        return QMimeData::retrieveData(Type, Preferred);
    }

private:
    // Not owned. The data set has to outlive this object, also while the clipboard holds it.
    const TDataSet* m_dataSet;
};

} // namespace

// A paste or a drop into a browsed row starts its edit (the row read again under its lock);
// what it brings is read before that, while the clipboard's data is still the one that was
// pasted (another program's data may be gone by then), and is then put in at the cursor:
// by Ctrl+V, by the Edit menu's Paste (the control's paste) and by a drop, into the
// one-line edit, the memo and the rich memo.
TEST_F(DataControlsTest, APasteOrDropReadsItsDataBeforeTheEditStarts)
{
    auto* rich = Make<TZorvDBRichEdit>(fnResolution_, 200);
    ShowWindow();
    // The values index the roads array below, so both must keep the same order.
    enum TRoad { CtrlV, MenuPaste, Drop };
    struct TCase
    {
        QWidget* Control;
        TRoad Road;
    };
    const QList<TCase> cases{{title, CtrlV}, {title, MenuPaste}, {title, Drop}, {memo, CtrlV}, {memo, MenuPaste},
                             {memo, Drop},   {rich, CtrlV},      {rich, MenuPaste}, {rich, Drop}};
    const char* roads[] = {"Ctrl+V", "Paste", "drop"};
    QClipboard* clipboard = QApplication::clipboard();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Control->objectName().toStdString() + " " + roads[c.Road]);
        // The case before leaves the row in edit. Each one has to start from browsing, or a read
        // after the start of the edit would prove nothing.
        if (log.State() != dsBrowse)
            log.Cancel();
        ASSERT_EQ(log.State(), dsBrowse);
        c.Control->setFocus(Qt::OtherFocusReason);
        // A new object for each case, so the list of reads starts empty.
        auto* data = new TWatchedData(&log, QStringLiteral("pasted"));
        std::unique_ptr<TWatchedData> dropped;
        if (c.Road == CtrlV) {
            // The clipboard takes ownership, so the object must not be deleted here. It stays
            // readable for the checks below until the clipboard's content is replaced.
            clipboard->setMimeData(data);
            QTest::keyClick(c.Control, Qt::Key_V, Qt::ControlModifier);
        } else if (c.Road == MenuPaste) {
            clipboard->setMimeData(data);
            // QWidget has no paste of its own, so the slot is called by name. The result is
            // checked because a missing slot would otherwise just do nothing.
            ASSERT_TRUE(QMetaObject::invokeMethod(c.Control, "paste"));
        } else {
            // Nobody takes ownership of dropped data, so it is held here until the end of the
            // case, after the checks that read it.
            dropped.reset(data);
            auto* area = qobject_cast<QAbstractScrollArea*>(c.Control);
            // A scroll area receives its drops on the viewport, while the one-line edit takes them
            // itself.
            QWidget* target = area ? area->viewport() : c.Control;
            const QPoint at(target->width() - 4, 4);
            // The drag enters first: the drop goes to the widget that took it.
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        EXPECT_EQ(log.State(), dsEdit);
        // Without at least one read the next check would pass with 0 equal to 0.
        EXPECT_FALSE(data->ReadIn.isEmpty());
        // Each read must have happened while browsing: with three reads, one made in edit state
        // would give 2 against 3.
        EXPECT_EQ(data->ReadIn.count(dsBrowse), data->ReadIn.size()) << "read after the edit started";
        const QString shown = c.Control == title ? title->text()
            : c.Control == memo                  ? memo->toPlainText()
                                                 : rich->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("pasted"))) << shown.toStdString();
    }
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("datacontrols-pasted.png"));
    // Makes the clipboard let go of its watched data while the table it points to still exists.
    clipboard->clear();
    log.Cancel();
}
