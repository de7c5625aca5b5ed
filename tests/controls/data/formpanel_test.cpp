// The form panel on the work-request table of a new server directory: a full request form
// laid out from the default layout of the directory's own system INI, column geometry by
// weights, pairs, flags without labels, design mode, protection from real rules, and
// typing, leaving and posting through the controls the panel placed.
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/vesklabel.h"
#include "controls/data/windowrulelink.h"
#include "controls/window/zorvform.h"
#include "controls/data/zorvformpanel.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/session.h"
#include "data/shell/permission.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/formdefs.h"
#include "services/rules.h"

#include "pictures.h"
#include "datacontrolfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds request forms from lists of field names and checks where the controls land, how they are
// bound and what reaches the table. The fixture opens a one-row request table, puts a panel in a
// window and supplies OnCreateField, which the panel calls for a control while LoadForm runs.
// Tests set the field lists, weights, pairs or mode first and then call LoadForm, since the layout
// is made there. The tests of typing also show and activate the window, send keys to the controls,
// post, and read the row back through a second table. This small guard sets the global revisions
// pointer and clears it again.
struct RevisionsScope {
    explicit RevisionsScope(TZorvRevisions* revisions) { SetZorvRevisions(revisions); }
    ~RevisionsScope() { SetZorvRevisions(nullptr); }
};
// Frees the form definitions when the fixture object dies, so those made by LoadDefaultLayout do
// not carry over into the next test. It also runs after tests that made none.
struct FormDefsScope {
    ~FormDefsScope() { FreeFormDefs(); }
};

// Holds the window, the panel and the services around them. The default OnCreateField gives flag
// fields a check box and other fields a plain edit; the combo tests replace it before LoadForm.
class FormPanelTest : public DataControlFixture
{
protected:
    void SetUp() override
    {
        OpenLog("formpanel", 7, QStringLiteral("Printer on floor 3 jams"), QStringLiteral("Open"));
        ini = std::make_unique<TIniMemo>(server + QStringLiteral("/VeskSys.ini"));
        revisions.DatabaseName = databaseDir;
        // A fixed time makes the clock that revisions reads give the same value in every run.
        revisions.Clock = [] { return TDateTime(46000.5); };
        // The rule tests pass this permission to their TRuleControl, so their rules are judged for
        // the User group.
        permission.SelectGroup(QStringLiteral("User"));

        window = std::make_unique<TZorvForm>();
        window->resize(900, 400);
        // The window owns the panel as its Qt parent; the raw pointer is valid until TearDown
        // resets the window.
        panel = new TZorvFormPanel(window.get());
        panel->setGeometry(0, 0, 900, 400);
        panel->Datasource = &source;
        // The control is handed back through the reference parameter and is created as a child of
        // the panel, so its geometry is in panel coordinates. Each field name is noted in created,
        // which shows that the panel did ask for controls.
        panel->OnCreateField = [this](TField* field, QWidget*& control, TVeskLabel*) {
            created << field->FieldName();
            if (IsFlagField(field))
                control = new TVeskDBCheckBox(panel);
            else
                control = new TVeskDBEdit(panel);
        };
    }
    void TearDown() override
    {
        // Deletes the panel and its bound controls before the base fixture's teardown runs, so no
        // control is still attached at that point.
        window.reset();
        DataControlFixture::TearDown();
    }

    // The default request form of the directory's system INI.
    TZorvFormDef* LoadDefaultLayout()
    {
        TZorvFormDefs* defs = CreateFormDefs(nullptr, &log, ini.get());
        TZorvFormDef* def = defs->DefaultFormDef();
        // The request window's table gives its fields their captions.
        for (int i = 0; i < log.FieldCount(); ++i)
            log.Fields(i)->SetDisplayLabel(FieldNameToCaption(log.Fields(i)->FieldName()));
        panel->SetCurrentFields(def->Columns);
        panel->Autosize = def->Autosize;
        // Copies the weights of the first four columns; a further column would keep the panel's
        // own default weight.
        for (int i = 0; i < 4; ++i)
            panel->SetColumnWeight(i, def->GetColSize(i));
        panel->SetPairedFields(EffortPairs);
        panel->LoadForm();
        return def;
    }

    // Writes a rule row for the LOG table straight into the rules table. Every setting but the
    // protection is 0, so a control that turns read-only does so because of protectedLevel. Call
    // it before LoadRules, so that the row is there to be read.
    void AddRule(const QString& field, int protectedLevel)
    {
        TTable rules;
        rules.SetDatabaseName(databaseDir);
        rules.SetTableName(tnRules);
        rules.Open();
        rules.Append();
        rules.FieldByName(rkTableName)->SetAsString(QStringLiteral("LOG"));
        rules.FieldByName(rkFieldName)->SetAsString(field);
        rules.FieldByName(rkRequired)->SetAsInteger(0);
        rules.FieldByName(rkProtected)->SetAsInteger(protectedLevel);
        rules.FieldByName(rkFlags)->SetAsInteger(0);
        rules.FieldByName(rkCharCase)->SetAsInteger(0);
        rules.FieldByName(rkCalendar)->SetAsInteger(0);
        rules.Post();
    }

    std::unique_ptr<TIniMemo> ini;
    TZorvRevisions revisions;
    // Members are destroyed in reverse order: the form definitions are freed first, then the
    // global revisions pointer is cleared, and only then do revisions and ini go. Moving either
    // guard above the object it depends on would leave a pointer to a destroyed object for a
    // moment.
    RevisionsScope revisionsScope{&revisions};
    FormDefsScope formDefsScope;
    TZorvPermission permission;
    std::unique_ptr<TZorvForm> window;
    TZorvFormPanel* panel = nullptr;
    QStringList created;
};

} // namespace

TEST_F(FormPanelTest, LaysOutTheDefaultRequestForm)
{
    TZorvFormDef* def = LoadDefaultLayout();
    ASSERT_FALSE(created.isEmpty());
    const int columns = int(def->Columns.size());
    for (int i = 0; i < columns; ++i) {
        for (const QString& name : def->Columns.at(i).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QWidget* control = panel->FindFieldControl(MapLegacyFieldNameOf(name.trimmed()));
            // The layout may name fields that this table does not have; they get no control and
            // are passed over.
            if (!log.FindField(MapLegacyFieldNameOf(name.trimmed())))
                continue;
            ASSERT_NE(control, nullptr) << name.toStdString();
            // Every control stays inside its column and inside the panel.
            EXPECT_GE(control->x(), panel->ColumnLeft(i)) << name.toStdString();
            EXPECT_LE(control->geometry().right(), panel->ColumnLeft(i) + panel->ColumnWidth(i))
                << name.toStdString();
        }
    }
    // Bevels stand only between neighbouring columns, so four columns have three.
    EXPECT_EQ(panel->Bevels().size(), columns - 1);
    // No two controls or labels overlap.
    QList<QWidget*> placed;
    // Plain frames, such as the bevels, are left out. QLabel is itself a QFrame, so the second
    // cast lets the labels back in. Only direct children count, because the inner widgets of a
    // control have geometry relative to that control and could not be compared.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QFrame*>(child) || qobject_cast<QLabel*>(child))
            placed << child;
    for (int a = 0; a < placed.size(); ++a)
        for (int b = a + 1; b < placed.size(); ++b)
            EXPECT_FALSE(placed.at(a)->geometry().intersects(placed.at(b)->geometry()))
                << placed.at(a)->objectName().toStdString() << " / "
                << placed.at(b)->objectName().toStdString();

    auto* status = qobject_cast<TVeskDBEdit*>(panel->FindFieldControl(fn_STATUS));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Open"));
    ASSERT_NE(status->DisplayLabel(), nullptr);
    EXPECT_EQ(status->DisplayLabel()->objectName(), fn_STATUS + QStringLiteral("Label"));
    // QRect::bottom() is the last row inside the label, so + 2 means one free pixel between the
    // label and its control.
    EXPECT_EQ(status->DisplayLabel()->geometry().bottom() + 2, status->y());

    // The layout checks above ran on a window not yet shown: LoadForm sets the geometry by itself.
    // Showing it here serves the picture.
    window->show();
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("formpanel.png"));
}

TEST_F(FormPanelTest, ColumnWidthsFollowTheWeights)
{
    panel->SetCurrentFields({fn_ID, fn_Title, fn_STATUS, fn_OWNER});
    panel->LoadForm();
    // Four columns have three gaps of 20 pixels and a margin of 16 on each side. With a contents
    // width of 900 that leaves 900 - 60 - 32 = 808 pixels to share.
    const int usable = panel->contentsRect().width() - 3 * 20 - 32;
    // The default weights are 40, 10, 20 and 30 and add up to 100. Integer division drops the
    // fractions: 808 pixels give 323, 80, 161 and 242.
    const int widths[] = {usable * 40 / 100, usable * 10 / 100, usable * 20 / 100, usable * 30 / 100};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel->ColumnWidth(i), widths[i]) << i;
    EXPECT_EQ(panel->ColumnLeft(0), 16);
    // The bevel stands 10 pixels after the column and the next column starts 11 after the bevel's
    // x. With 808 usable pixels the first bevel is at 16 + 323 + 10 = 349, column 1 at 360 and the
    // second bevel at 349 + 80 + 20 = 449.
    EXPECT_EQ(panel->Bevels().at(0)->x(), 16 + widths[0] + 10);
    EXPECT_EQ(panel->ColumnLeft(1), panel->Bevels().at(0)->x() + 11);
    EXPECT_EQ(panel->Bevels().at(1)->x(), 16 + widths[0] + 10 + widths[1] + 10 + 10);

    // A weight of 0 gives no width but counts as 10.
    panel->SetColumnWeight(1, 0);
    panel->LoadForm();
    EXPECT_EQ(panel->ColumnWidth(1), 0);
    EXPECT_EQ(panel->ColumnWidth(0), usable * 40 / 100);
    // Autosize shares the width equally; a sixth column weighs 25.
    panel->Autosize = true;
    panel->LoadForm();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(panel->ColumnWidth(i), usable / 4);
    EXPECT_EQ(panel->GetColumnWeight(5), 25);
}

TEST_F(FormPanelTest, UnknownNamesPairsAndFlags)
{
    // Names may be parted by semicolons, a line break or a space: the tests below find separate
    // controls for the status, Marker1_ and the owner. Blanks around a name do not count.
    panel->SetCurrentFields({fn_Title + QStringLiteral("; NoSuchField ;") + fn_STATUS +
                             QStringLiteral("\nMarker1_ ") + fn_OWNER,
                             fn_Est_Effort + QStringLiteral(";") + fn_PRIORITY});
    // Each entry reads field=partner. The partner is not in the column list; the pair alone brings
    // it onto the form.
    panel->SetPairedFields({fn_Est_Effort + QStringLiteral("=") + fn_Act_Effort,
                            fn_PRIORITY + QStringLiteral("=NoSuchField")});
    panel->LoadForm();
    const int row = panel->RowHeight();
    const int labelHeight = row;
    QWidget* title = panel->FindFieldControl(fn_Title);
    QWidget* status = panel->FindFieldControl(fn_STATUS);
    ASSERT_TRUE(title && status);
    EXPECT_EQ(panel->FindFieldControl(QStringLiteral("NoSuchField")), nullptr);
    // The unknown name leaves no gap.
    EXPECT_EQ(status->y(), title->geometry().bottom() + 1 + 3 + labelHeight + 1);
    // A flag field has no label: the next row follows its control directly.
    auto* marker = qobject_cast<TVeskDBCheckBox*>(panel->FindFieldControl(QStringLiteral("Marker1_")));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->text(), log.FieldByName(QStringLiteral("Marker1_"))->DisplayLabel());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("Marker1_Label")), nullptr);
    auto* owner = qobject_cast<TVeskDBEdit*>(panel->FindFieldControl(fn_OWNER));
    EXPECT_EQ(owner->DisplayLabel()->y(), marker->geometry().bottom() + 1 + 3);
    EXPECT_TRUE(marker->isEnabled());

    // The pair shares the row; a partner that is no field keeps the full width.
    const int width = panel->ColumnWidth(1);
    QWidget* est = panel->FindFieldControl(fn_Est_Effort);
    QWidget* act = panel->FindFieldControl(fn_Act_Effort);
    ASSERT_TRUE(est && act);
    // Each half gives up 5 pixels, which makes the gap of 10 between the two. A column 200 wide
    // has an edit of 95, the gap and then the partner.
    EXPECT_EQ(est->width(), width / 2 - 5);
    EXPECT_EQ(act->x(), est->x() + est->width() + 10);
    EXPECT_EQ(act->y(), est->y());
    EXPECT_EQ(panel->FindFieldControl(fn_PRIORITY)->width(), width);

    // Clearing hides the fields again and frees everything.
    panel->ClearForm();
    EXPECT_FALSE(log.FieldByName(fn_Title)->Visible());
    EXPECT_TRUE(panel->Labels().isEmpty());
    EXPECT_TRUE(panel->Bevels().isEmpty());
    EXPECT_EQ(panel->FindFieldControl(fn_Title), nullptr);
}

TEST_F(FormPanelTest, DesignModeLeavesCheckBoxesUnbound)
{
    // Set before LoadForm, which decides there whether a control is bound.
    panel->DesignMode = true;
    panel->SetCurrentFields({fn_Title + QStringLiteral(";Marker1_")});
    panel->LoadForm();
    auto* title = qobject_cast<TVeskDBEdit*>(panel->FindFieldControl(fn_Title));
    auto* marker = qobject_cast<TVeskDBCheckBox*>(panel->FindFieldControl(QStringLiteral("Marker1_")));
    ASSERT_TRUE(title && marker);
    EXPECT_EQ(title->text(), QStringLiteral("Printer on floor 3 jams"));
    // Only the data source is withheld; the check box still knows its field by name. The edit
    // beside it is bound as usual and shows the row's text.
    EXPECT_EQ(marker->DataSource(), nullptr);
    EXPECT_EQ(marker->DataField(), QStringLiteral("Marker1_"));
}

TEST_F(FormPanelTest, TypeTabAwayPostAndProtectionFromRules)
{
    // The rule is stored now but has no effect on the controls until LoadRules runs further down.
    AddRule(fn_STATUS, 1);
    panel->SetCurrentFields({fn_Title + QStringLiteral(";") + fn_STATUS + QStringLiteral(";Marker1_")});
    // A field the system keeps read-only.
    log.FieldByName(fn_ID)->SetTag(0x4000);
    panel->SetCurrentFields({fn_ID + QStringLiteral(";") + fn_Title + QStringLiteral(";") + fn_STATUS +
                             QStringLiteral(";Marker1_")});
    panel->LoadForm();
    auto* id = qobject_cast<TVeskDBEdit*>(panel->FindFieldControl(fn_ID));
    auto* title = qobject_cast<TVeskDBEdit*>(panel->FindFieldControl(fn_Title));
    auto* status = qobject_cast<TVeskDBEdit*>(panel->FindFieldControl(fn_STATUS));
    ASSERT_TRUE(id && title && status);
    // No rules are loaded yet, so this read-only state comes from the field's tag alone.
    EXPECT_TRUE(id->isReadOnly());

    // The link is declared before the rule control and is therefore destroyed after it, so rules
    // that still refer to the link never outlive it.
    TWindowRuleLink link(window.get());
    TRuleControl ruleControl(nullptr, QString(), databaseDir);
    ruleControl.Permission = &permission;
    TRules* rules = ruleControl.GetRules(&log);
    rules->LoadRules(&log, &link);
    EXPECT_TRUE(status->isReadOnly());
    EXPECT_FALSE(title->isReadOnly());

    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    title->setFocus(Qt::TabFocusReason);
    // With the old title selected, the first key replaces it; otherwise the new text would be
    // added to it.
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Scanner jams"));
    QTest::keyClick(title, Qt::Key_Tab);
    // QTest sends the key to the named widget, whichever control Tab moved the focus to. The
    // status is protected by the rule, so the key must leave it alone.
    QTest::keyClicks(status, QStringLiteral("x"));
    log.Post();

    // A second table reads the row from the database, so the check does not rest on what log holds
    // in memory.
    TTable check;
    check.SetDatabaseName(databaseDir);
    check.SetTableName(tnLog);
    check.Open();
    EXPECT_EQ(check.FieldByName(fn_Title)->AsString(), QStringLiteral("Scanner jams"));
    EXPECT_EQ(check.FieldByName(fn_STATUS)->AsString(), QStringLiteral("Open"));
    log.FieldByName(fn_ID)->SetTag(0);
}

// Lookup fields get the combo edit: bound, labelled, its choices from the lookup cache,
// free text accepted, and posted like any edit.
TEST_F(FormPanelTest, ComboEditsOfLookupFields)
{
    // Two active codes and one inactive one, stored out of alphabetical order so that the sorting
    // of the choices shows.
    for (const auto& [code, inactive] : {std::pair{QStringLiteral("Open"), 0},
                                         std::pair{QStringLiteral("Closed"), 0},
                                         std::pair{QStringLiteral("Hold"), 1}}) {
        TTable status;
        status.SetDatabaseName(databaseDir);
        status.SetTableName(tnStatus);
        status.Open();
        status.Append();
        status.Fields(0)->SetAsString(code);
        status.FieldByName(fn_Inactive)->SetAsInteger(inactive);
        status.Post();
    }
    TZorvLookupCache cache;
    cache.Database = Session().OpenDatabase(databaseDir);
    cache.Revisions = &revisions;
    // Instances are counted against this starting value, so combo edits that exist elsewhere do
    // not upset the test.
    const int before = TVeskDBComboEdit::InstanceCount();
    panel->OnCreateField = [&](TField* field, QWidget*& control, TVeskLabel*) {
        if (field->FieldName() == fn_STATUS) {
            auto* combo = new TVeskDBComboEdit(panel);
            combo->SetTableCache(cache.GetTableCache(tnStatus));
            control = combo;
        } else {
            control = new TVeskDBEdit(panel);
        }
    };
    panel->SetCurrentFields({fn_Title + QStringLiteral(";") + fn_STATUS});
    panel->LoadForm();
    auto* combo = qobject_cast<TVeskDBComboEdit*>(panel->FindFieldControl(fn_STATUS));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(TVeskDBComboEdit::InstanceCount(), before + 1);
    EXPECT_EQ(combo->DataSource(), &source);
    EXPECT_EQ(combo->text(), QStringLiteral("Open"));
    ASSERT_NE(combo->DisplayLabel(), nullptr);
    EXPECT_EQ(combo->DisplayLabel()->x(), combo->x());
    EXPECT_LE(combo->DisplayLabel()->geometry().bottom(), combo->y());
    EXPECT_EQ(combo->ShowComboButton(), scFocused);
    EXPECT_FALSE(combo->IsReadOnly());

    // Lives on the stack although the panel becomes its parent. It is destroyed when the test
    // returns, before TearDown deletes the window, and Qt then takes it off the panel's list of
    // children, so it is not deleted twice.
    QPushButton info(QStringLiteral("i"));
    info.resize(12, 12);
    combo->SetInfoButton(&info);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    combo->setFocus(Qt::TabFocusReason);
    // Hold is inactive and therefore not offered, and the two others come back sorted, not in the
    // order they were added.
    EXPECT_EQ(combo->Choices(), (QStringList{QStringLiteral("Closed"), QStringLiteral("Open")}));
    EXPECT_TRUE(combo->IsKnownValue());
    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.parentWidget(), panel);
    // The button sits above the combo edit: its own height of 12 and 1 free pixel.
    EXPECT_EQ(info.y(), combo->y() - 12 - 1);
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("formpanel-combo.png"));

    // An inactive code is still known; free text is taken as it is.
    combo->selectAll();
    QTest::keyClicks(combo, QStringLiteral("Hold"));
    EXPECT_TRUE(combo->IsKnownValue());
    combo->selectAll();
    QTest::keyClicks(combo, QStringLiteral("Waiting"));
    // The info button follows the known state while the user types: it goes as soon as the text is
    // no known code, before the focus leaves.
    EXPECT_FALSE(combo->IsKnownValue());
    EXPECT_FALSE(info.isVisible());
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.parentWidget(), panel);
    log.Post();
    TTable check;
    check.SetDatabaseName(databaseDir);
    check.SetTableName(tnLog);
    check.Open();
    EXPECT_EQ(check.FieldByName(fn_STATUS)->AsString(), QStringLiteral("Waiting"));

    // Clearing the form hides the field and ends the instance.
    combo->SetInfoButton(nullptr);
    panel->ClearForm();
    EXPECT_FALSE(log.FieldByName(fn_STATUS)->Visible());
    EXPECT_EQ(TVeskDBComboEdit::InstanceCount(), before);

    // Without a cache the combo button never shows.
    TVeskComboEdit plain;
    EXPECT_EQ(plain.ShowComboButton(), scNever);
}

TEST_F(FormPanelTest, RulesProtectComboEdits)
{
    AddRule(fn_STATUS, 1);
    panel->OnCreateField = [&](TField* field, QWidget*& control, TVeskLabel*) {
        if (field->FieldName() == fn_STATUS)
            control = new TVeskDBComboEdit(panel);
        else
            control = new TVeskDBEdit(panel);
    };
    panel->SetCurrentFields({fn_Title + QStringLiteral(";") + fn_STATUS});
    panel->LoadForm();
    auto* combo = qobject_cast<TVeskDBComboEdit*>(panel->FindFieldControl(fn_STATUS));
    ASSERT_NE(combo, nullptr);
    combo->setToolTip(QStringLiteral("Where the request stands"));
    // Checked before the rules are loaded, so the read-only state seen afterwards is the work of
    // the rule.
    EXPECT_FALSE(combo->IsReadOnly());

    TWindowRuleLink link(window.get());
    TRuleControl ruleControl(nullptr, QString(), databaseDir);
    ruleControl.Permission = &permission;
    TRules* rules = ruleControl.GetRules(&log);
    rules->LoadRules(&log, &link);
    EXPECT_TRUE(combo->IsReadOnly());

    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(combo, QStringLiteral("x"));
    EXPECT_EQ(combo->text(), QStringLiteral("Open"));
    // The rejected key did not even start an edit: the table is still browsing and has nothing to
    // post or cancel.
    EXPECT_EQ(log.State(), dsBrowse);

    // Rule hints keep the control's own hint as the base.
    combo->SetRuleHint(QString());
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Where the request stands"));
    combo->SetRuleHint(QStringLiteral("Set by the help desk"));
    // A second hint in a row replaces the first. The base must stay the control's own tool tip and
    // not become the earlier rule hint, or clearing the rule would bring back the wrong text.
    combo->SetRuleHint(QStringLiteral("Set by the help desk only"));
    EXPECT_EQ(combo->GetBaseHint(), QStringLiteral("Where the request stands"));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Set by the help desk only"));
}
