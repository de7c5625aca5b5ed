// Field rules read from a real Rules table: labels, lookup tables, protection by user
// group, check-box captions, required and conditionally required fields, the required
// marks, defaults and the reload after the rules changed elsewhere.
#include "data/filter/filterlist.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/revisions.h"
#include "data/shell/permission.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"
#include "services/formdefs.h"
#include "services/rules.h"

#include "testenv.h"
#include "tracescope.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A tab page as the rules see it.
class Page : public TRulePageLink
{
public:
    QString Caption() const override { return caption; }
    void SetCaption(const QString& c) override { caption = c; }
    int Tag() const override { return tag; }
    void SetTag(int t) override { tag = t; }
    // Records only that the call came; MissingRequiredFieldsAndMessages reads the flag to see that
    // the page of the missing field was brought forward.
    void Activate() override { active = true; }
    void Repaint() override {}
    void RepaintPageControl() override {}
    bool HasRequiredFlag() const override { return true; }
    void SetRequired(bool r) override { required = r; }
    QString caption;
    int tag = 0;
    bool active = false;
    bool required = false;
};

// A data control as plain data: what the rules set on it can be read back.
class Control : public TRuleControlLink
{
public:
    // Keeps the table by plain pointer, so the table has to outlive the control. The tests pass
    // the fixture's log, which is destroyed after their local forms.
    Control(TRuleControlKind k, TTable* t, const QString& field) : kind(k), table(t), dataField(field) {}
    TRuleControlKind Kind() const override { return kind; }
    QString ControlName() const override { return QStringLiteral("Edit") + dataField; }
    QString ClassName() const override { return QStringLiteral("TTestControl"); }
    // Looks the field up by name on each call, so the answer follows the table's present state. An
    // unknown name may give null, which is why Text() tests Field() before reading it.
    TField* Field() const override { return table->FindField(dataField); }
    QString DataField() const override { return dataField; }
    // A null text means nothing was typed, and the field's own value counts. Any other text hides
    // the field, even an empty but non-null one or blanks: "   " is returned as it stands, while
    // QString() falls back to the record.
    QString Text() const override { return text.isNull() && Field() ? Field()->AsString() : text; }
    bool HasDisplayLabel() const override { return kind != TRuleControlKind::VeskDBCheckBox; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString& c) override { caption = c; }
    TRuleCaptionColor CaptionColor() const override { return color; }
    void SetCaptionColor(TRuleCaptionColor c) override { color = c; }
    int CharCase() const override { return charCase; }
    void SetCharCase(int c) override { charCase = c; }
    QString RuleHint() const override { return ruleHint; }
    void SetRuleHint(const QString& h) override { ruleHint = h; }
    QString FirstHint() const override { return QStringLiteral("first hint"); }
    void SetHint(const QString& h) override { hint = h; }
    void SetReadOnlyColor(bool ro) override { grey = ro; }
    void SetReadOnly(bool ro) override { readOnly = ro; }
    TRulePageLink* ParentTabSheet() const override { return page; }

    TRuleControlKind kind;
    TTable* table;
    QString dataField;
    QString text;
    // Starts with a word no rule uses, so a caption the rules have set can be told from an
    // untouched one.
    QString caption = QStringLiteral("caption");
    TRuleCaptionColor color = TRuleCaptionColor::Black;
    int charCase = 0;
    QString ruleHint, hint;
    bool grey = false;
    bool readOnly = false;
    // Not owned; null stands for a control that is on no tab page.
    Page* page = nullptr;
};

// The form as the rules see it: it owns its controls and hands out plain pointers to them. Those
// pointers are good only as long as the form lives.
class Form : public TRuleFormLink
{
public:
    QList<TRuleControlLink*> RuleControls() const override
    {
        QList<TRuleControlLink*> list;
        for (const auto& c : controls)
            list << c.get();
        return list;
    }
    // The returned pointer stays valid when more controls are added: a growing vector moves the
    // unique_ptrs, not the controls they point to.
    Control* Add(TRuleControlKind kind, TTable* table, const QString& field)
    {
        controls.push_back(std::make_unique<Control>(kind, table, field));
        return controls.back().get();
    }
    std::vector<std::unique_ptr<Control>> controls;
};

// Installs the revisions object globally for the length of one test and takes it out again, so
// that no pointer to a destroyed fixture member is left for the next test.
struct RevisionsScope {
    explicit RevisionsScope(TZorvRevisions* revisions) { SetZorvRevisions(revisions); }
    ~RevisionsScope() { SetZorvRevisions(nullptr); }
};

// Frees the form definitions when a test ends, also when an ASSERT leaves it early, so that one
// test's definitions don't reach the next.
struct FormDefsScope {
    ~FormDefsScope() { FreeFormDefs(); }
};

// One row of the Rules table. The tests fill it by position, so the order of the members matters:
// {"_STATUS", 2, 0, "", "", "Status"} sets required to 2 and lookup to "Status". A member put in
// between would shift the values of the rows below without a compile error wherever the types
// still fit.
struct RuleRow {
    QString field;
    int required = 0;
    int protectedLevel = 0;
    QString label;
    QString hint;
    QString lookup;
    QString defaultValue;
    // The INI text of the row's condition, as ClosedCondition() makes it; needed for required = 2
    // to have effect.
    QString data;
    int flags = 0;
    int charCase = 0;
};

class RulesTest : public ::testing::Test
{
protected:
    // Builds a new database directory for each test and leaves log standing on a single posted
    // record, ID 1 with status Open. The other fields are not filled in, so a required title or
    // description counts as missing until a test supplies it.
    void SetUp() override
    {
        IsSQL = false;
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        revisions.DatabaseName = databaseDir;
        // Reads the fixture's now at each call, so a test moves the time simply by adding to that
        // member.
        revisions.Clock = [this] { return now; };

        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(1);
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
        log.Post();
        // The usual group for the tests; ProtectionByGroupAndCheckBoxCaptions switches to Guest
        // later on.
        permission.SelectGroup(QStringLiteral("User"));
    }

    // The INI text of a condition "Status is Closed" with its wording.
    static QString ClosedCondition()
    {
        // Both the filter and its wording go into the same memo under the name Required: first the
        // machine-readable condition on the status, then the two lines shown to the user. The
        // whole memo, joined with CR LF, becomes the row's data.
        TIniMemo memo;
        memo.TextOnly = true;
        TFilterList condition;
        condition.AddValue(fn_STATUS, QStringLiteral("Closed"));
        condition.SaveToIni(&memo, QStringLiteral("Required"));
        memo.WriteLines(QStringLiteral("Required"), QStringLiteral("Status is Closed\r\nand nothing else"));
        return memo.Lines.join(QStringLiteral("\r\n"));
    }

    // Adds to the rows already in the table and replaces none. It writes through a table object of
    // its own, which is gone on return, so the rows are posted before Load() reads them.
    void AddRules(const QList<RuleRow>& rows, const QString& tableName = QStringLiteral("LOG"))
    {
        TTable rules;
        rules.SetDatabaseName(databaseDir);
        rules.SetTableName(tnRules);
        rules.Open();
        for (const RuleRow& row : rows) {
            rules.Append();
            rules.FieldByName(rkTableName)->SetAsString(tableName);
            rules.FieldByName(rkFieldName)->SetAsString(row.field);
            rules.FieldByName(rkRequired)->SetAsInteger(row.required);
            rules.FieldByName(rkProtected)->SetAsInteger(row.protectedLevel);
            rules.FieldByName(rkLabel)->SetAsString(row.label);
            rules.FieldByName(rkHint)->SetAsString(row.hint);
            rules.FieldByName(rkLookupTab)->SetAsString(row.lookup);
            rules.FieldByName(rkDefault)->SetAsString(row.defaultValue);
            rules.FieldByName(rkData_)->SetAsString(row.data);
            rules.FieldByName(rkFlags)->SetAsInteger(row.flags);
            rules.FieldByName(rkCharCase)->SetAsInteger(row.charCase);
            rules.FieldByName(rkCalendar)->SetAsInteger(0);
            rules.Post();
        }
    }

    // Makes the TRuleControl on the first call and uses the same one afterwards, so a second call
    // alone doesn't start from nothing. The test must not delete the result. Without a form the
    // rules are loaded for the table only, and no control is touched.
    TRules* Load(TRuleFormLink* form = nullptr)
    {
        if (!control) {
            control = std::make_unique<TRuleControl>(nullptr, QString(), databaseDir);
            // Has to be set before LoadRules, which already applies the protection by user group
            // to the form's controls.
            control->Permission = &permission;
        }
        TRules* rules = control->GetRules(&log);
        rules->LoadRules(&log, form);
        return rules;
    }

    QString server, databaseDir;
    // A TDateTime counts in days, so .5 is noon, and the 0.01 added by the reload tests is 14.4
    // minutes.
    TDateTime now = 46000.5;
    // The order of these members matters because they are destroyed from the last to the first:
    // the rules go before the table and the permission they point to, and the scope clears the
    // global pointer before revisions itself is destroyed.
    TZorvRevisions revisions;
    RevisionsScope revisionsScope{&revisions};
    FormDefsScope formDefsScope;
    TZorvPermission permission;
    TTable log;
    std::unique_ptr<TRuleControl> control;
};

} // namespace

TEST_F(RulesTest, RowsBecomeRulesAndLabels)
{
    // Four kinds of row: plainly required, required by condition but without one, a lookup into
    // the table itself, and required with a condition.
    AddRules({{QStringLiteral("_Title"), 1, 0, QStringLiteral("Headline"), QStringLiteral("What it is about")},
              {QStringLiteral("_STATUS"), 2, 0, QString(), QString(), QStringLiteral("Status")},
              {QStringLiteral("_PRIORITY"), 0, 0, QString(), QString(), QStringLiteral("log")},
              {QStringLiteral("Description_"), 2, 0, QString(), QString(), QString(), QString(), ClosedCondition()}});
    TRules* rules = Load();
    EXPECT_EQ(rules->TableName, QStringLiteral("LOG"));
    EXPECT_EQ(rules->GetFieldLabel(fn_Title), QStringLiteral("Headline"));
    EXPECT_EQ(log.FieldByName(fn_Title)->DisplayLabel(), QStringLiteral("Headline"));
    EXPECT_TRUE(rules->IsRequiredField(fn_Title));
    // Required 2 without a condition is not required.
    EXPECT_FALSE(rules->IsRequiredField(fn_STATUS));
    // The loaded rule itself is set back to 0, not just the answer of IsRequiredField.
    EXPECT_EQ(rules->FindRule(fn_STATUS)->Required, 0);
    EXPECT_TRUE(rules->IsRequiredField(fnDescription_));
    // The wording stored in the row with CR LF comes back split into its lines.
    EXPECT_EQ(rules->FindRule(fnDescription_)->ConditionText,
              (QStringList{QStringLiteral("Status is Closed"), QStringLiteral("and nothing else")}));
    // A lookup table naming the table itself is none.
    EXPECT_EQ(rules->GetLookupTable(fn_STATUS), QStringLiteral("Status"));
    // The row says "log" and the table is "LOG", so the two names are compared without regard to
    // case.
    EXPECT_EQ(rules->GetLookupTable(fn_PRIORITY), QString());
    // A field without a row still gets a rule and a label made from its name.
    TZorvFieldRule* text = rules->FindRule(QStringLiteral("Text1_"));
    ASSERT_NE(text, nullptr);
    // The trailing underscore of the field name is left out of the label.
    EXPECT_EQ(text->Label, QStringLiteral("Text1"));

    QStringList lookups;
    // The row names the table "Status", but the list holds it in lower case. Since filter()
    // ignores case here, a size of 1 also rules out a second entry in another spelling.
    rules->ListLookupTables(lookups, {fn_STATUS});
    EXPECT_TRUE(lookups.contains(QStringLiteral("status")));
    EXPECT_EQ(lookups.filter(QStringLiteral("status"), Qt::CaseInsensitive).size(), 1);
}

// Rules are found by their field's name in any case: with plain names only, and with a
// rule whose name has other letters (compared as Qt compares them without case).
TEST_F(RulesTest, RulesAreFoundByNameInAnyCase)
{
    for (const bool otherLetters : {false, true}) {
        SCOPED_TRACE(otherLetters);
        // The second round adds the rule with other letters and loads the rules again.
        control.reset();
        // The rows of the first round are still in the table, so the second round only adds one
        // and the Headline and Third rules are expected both times.
        if (otherLetters)
            AddRules({{u"Gr\u00f6\u00dfe_"_qs, 0, 0, QStringLiteral("Size")}});
        else
            AddRules({{QStringLiteral("_title"), 0, 0, QStringLiteral("Headline")},
                      {QStringLiteral("MARKER3_"), 0, 0, QStringLiteral("Third")}});
        TRules* rules = Load();
        const std::vector<std::pair<QString, QString>> cases = {
            {fn_Title, QStringLiteral("Headline")}, {fn_Title.toUpper(), QStringLiteral("Headline")},
            {QStringLiteral("marker3_"), QStringLiteral("Third")}, {QStringLiteral("Marker3_"), QStringLiteral("Third")}};
        for (const auto& [name, label] : cases) {
            TZorvFieldRule* rule = rules->FindRule(name);
            ASSERT_NE(rule, nullptr) << name.toStdString();
            EXPECT_EQ(rule->Label, label) << name.toStdString();
        }
        // Compares pointers: both spellings must lead to the same rule object, not to two rules
        // with equal labels.
        EXPECT_EQ(rules->FindRule(fn_Title), rules->FindRule(fn_Title.toLower()));
        EXPECT_EQ(rules->FindRule(QStringLiteral("No_Such_Field_")), nullptr);
        // Only case is ignored, not accents: with U+00EF in place of the i the name belongs to no
        // field.
        EXPECT_EQ(rules->FindRule(QString(fn_Title).replace(QLatin1Char('i'), QChar(0xef))), nullptr);
        if (otherLetters) {
            // The row was written with a small o umlaut and is looked for with the capital one.
            // The sharp s is the same character in both names, as case folding here doesn't turn
            // it into two letters.
            TZorvFieldRule* size = rules->FindRule(u"GR\u00d6\u00dfE_"_qs);
            ASSERT_NE(size, nullptr);
            EXPECT_EQ(size->Label, QStringLiteral("Size"));
        }
    }
}

TEST_F(RulesTest, ProtectionByGroupAndCheckBoxCaptions)
{
    // Protection level 1 on the title is enough to lock it for the group User; the check box has
    // level 0 and the status has no row at all.
    AddRules({{QStringLiteral("_Title"), 0, 1, QStringLiteral("Headline"), QStringLiteral("Hint text")},
              {QStringLiteral("Marker1_"), 0, 0, QStringLiteral("Approved?")}});
    Form form;
    Control* title = form.Add(TRuleControlKind::VeskDBEdit, &log, fn_Title);
    Control* status = form.Add(TRuleControlKind::VeskDBEdit, &log, fn_STATUS);
    Control* marker = form.Add(TRuleControlKind::VeskDBCheckBox, &log, QStringLiteral("Marker1_"));

    TRules* rules = Load(&form);
    EXPECT_TRUE(title->readOnly);
    EXPECT_TRUE(title->grey);
    EXPECT_TRUE(rules->IsProtected(fn_Title));
    EXPECT_FALSE(status->readOnly);
    EXPECT_EQ(title->caption, QStringLiteral("Headline"));
    EXPECT_EQ(title->ruleHint, QStringLiteral("Hint text"));
    // Without a hint in the rule, the control's FirstHint() is used.
    EXPECT_EQ(status->ruleHint, QStringLiteral("first hint"));
    EXPECT_EQ(marker->caption, QStringLiteral("Approved?"));
    EXPECT_FALSE(marker->grey);

    // Option bit 1 leaves check-box captions alone; the hint still follows the rule.
    marker->caption = QStringLiteral("own caption");
    rules->Options = 1;
    rules->ReapplyToForm(&log);
    EXPECT_EQ(marker->caption, QStringLiteral("own caption"));
    EXPECT_EQ(marker->ruleHint, QStringLiteral("first hint"));

    // A guest sees every rule-bearing control read-only and grey.
    permission.SelectGroup(QStringLiteral("Guest"));
    // Choosing another group changes only the permission; the controls follow when the rules are
    // applied again.
    rules->ReapplyToForm(&log);
    EXPECT_TRUE(status->readOnly);
    EXPECT_TRUE(status->grey);
    EXPECT_TRUE(marker->readOnly);
    // The check box becomes read-only like the others but isn't given the grey colour.
    EXPECT_FALSE(marker->grey);
}

TEST_F(RulesTest, MissingRequiredFieldsAndMessages)
{
    // The rows stand here in another order than they are checked in: Marker2_ comes before _Title
    // in the table.
    AddRules({{QStringLiteral("_Title"), 1, 0, QStringLiteral("Headline")},
              {QStringLiteral("Description_"), 2, 0, QString(), QString(), QString(), QString(), ClosedCondition()},
              {QStringLiteral("Marker2_"), 1, 0, QStringLiteral("Checked")}});
    Form form;
    Control* title = form.Add(TRuleControlKind::VeskDBEdit, &log, fn_Title);
    Control* description = form.Add(TRuleControlKind::VeskDBMemo, &log, fnDescription_);
    Page page;
    description->page = &page;
    Control* marker = form.Add(TRuleControlKind::VeskDBCheckBox, &log, QStringLiteral("Marker2_"));
    TRules* rules = Load(&form);

    // Rules are checked in the order of their rows: by field name.
    log.Edit();
    // A check box holding 0 counts as not filled in. The title is empty too at this point, so
    // getting the marker back proves the order.
    log.FieldByName(QStringLiteral("Marker2_"))->SetAsInteger(0);
    EXPECT_EQ(rules->FindMissingRequired(&log), marker);
    log.FieldByName(QStringLiteral("Marker2_"))->SetAsInteger(1);
    // Blanks alone don't satisfy a required field.
    title->text = QStringLiteral("   ");
    EXPECT_EQ(rules->FindMissingRequired(&log), title);
    // Takes no argument: the message is about the field found by the last FindMissingRequired,
    // which must therefore be called first.
    EXPECT_EQ(rules->GetRequiredMessage(), QStringLiteral("The 'Headline' field is required."));
    title->text = QStringLiteral("A title");
    // Open request: the description is not required.
    EXPECT_EQ(rules->FindMissingRequired(&log), nullptr);

    // The condition is tested against the record being edited; the new status needn't be posted to
    // make the description required.
    log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Closed"));
    EXPECT_EQ(rules->FindMissingRequired(&log), description);
    // The row has no label, so "Description" is made from the field name. The condition's wording
    // follows after two CRs, each of its lines ending in CR LF.
    EXPECT_EQ(rules->GetRequiredMessage(),
              QStringLiteral("The 'Description' field is required.\r\rStatus is Closed\r\nand nothing else\r\n"));
    EXPECT_TRUE(page.active);
    EXPECT_EQ(page.tag, 1);

    // Only the control's text changes, not the record, so the check goes by what the control
    // shows.
    description->text = QStringLiteral("written");
    EXPECT_EQ(rules->FindMissingRequired(&log), nullptr);

    // A field the layout does not place is never missing.
    description->text = QString();
    title->text = QString();
    // The layout is a local object and the rules keep only a pointer to it, so FormDef is set back
    // to null before the test ends. Title and description are empty again, but only Marker2_ is
    // placed, and that holds 1.
    TZorvFormDef layout(nullptr, QStringLiteral("Small"), nullptr);
    layout.ActiveFields = {QStringLiteral("Marker2_")};
    rules->FormDef = &layout;
    EXPECT_EQ(rules->FindMissingRequired(&log), nullptr);
    rules->FormDef = nullptr;
    // Gives up the edit, and with it the status Closed and the marker's value.
    log.Cancel();
}

TEST_F(RulesTest, RequiredMarksComeAndGo)
{
    AddRules({{QStringLiteral("_Title"), 1, 0, QStringLiteral("Headline")},
              {QStringLiteral("Marker2_"), 1, 0, QStringLiteral("Checked")}});
    Form form;
    Control* title = form.Add(TRuleControlKind::VeskDBEdit, &log, fn_Title);
    Control* marker = form.Add(TRuleControlKind::VeskDBCheckBox, &log, QStringLiteral("Marker2_"));
    TRules* rules = Load(&form);

    // Marks belong to editing: on a record that is merely shown, this call leaves the captions as
    // they are.
    rules->MarkRequiredLabels(&log);
    EXPECT_EQ(title->caption, QStringLiteral("Headline"));
    log.Edit();
    // Edit() and Cancel() alone aren't relied on to change the marks; the method is called after
    // each change of state and works out from the table whether to set or remove them.
    rules->MarkRequiredLabels(&log);
    EXPECT_EQ(title->caption, QStringLiteral("*Headline"));
    EXPECT_EQ(title->color, TRuleCaptionColor::Maroon);
    EXPECT_EQ(marker->caption, QStringLiteral("*Checked"));
    EXPECT_TRUE(rules->MarksShown);
    log.Cancel();
    rules->MarkRequiredLabels(&log);
    EXPECT_EQ(title->caption, QStringLiteral("Headline"));
    EXPECT_EQ(title->color, TRuleCaptionColor::Black);
    // Every Control starts out black, so navy was set by the rules: check boxes have another
    // normal colour than edits.
    EXPECT_EQ(marker->color, TRuleCaptionColor::Navy);
    EXPECT_FALSE(rules->MarksShown);
    // No marks shown and not editing: nothing is touched.
    title->caption = QStringLiteral("*left alone");
    rules->MarkRequiredLabels(&log);
    EXPECT_EQ(title->caption, QStringLiteral("*left alone"));
}

TEST_F(RulesTest, DefaultsAndUnknownControls)
{
    AddRules({{QStringLiteral("Marker3_"), 0, 0, QString(), QString(), QString(), QStringLiteral("Yes")},
              {QStringLiteral("Text2_"), 0, 0, QString(), QString(), QString(), QStringLiteral("plain")},
              {QStringLiteral("Number1_"), 0, 0, QString(), QString(), QString(), QStringLiteral("not a number")}});
    TRules* rules = Load();
    // Has to exist before ApplyDefaults, since the complaint about the bad number is looked for in
    // the captured trace.
    vesktest::TraceCaptureScope trace;
    log.Append();
    log.FieldByName(fn_ID)->SetAsInteger(2);
    rules->ApplyDefaults(&log);
    // The default is kept as text in the row; "Yes" becomes 1 in this field.
    EXPECT_EQ(log.FieldByName(QStringLiteral("Marker3_"))->AsInteger(), 1);
    EXPECT_EQ(log.FieldByName(QStringLiteral("Text2_"))->AsString(), QStringLiteral("plain"));
    // A default that doesn't fit the field leaves it null and is traced under the field's name. No
    // exception reaches the caller.
    EXPECT_TRUE(log.FieldByName(QStringLiteral("Number1_"))->IsNull());
    EXPECT_TRUE(trace.Contains(QStringLiteral("Number1_")));
    log.Cancel();

    Control other(TRuleControlKind::Other, &log, fn_Title);
    QString text;
    TField* field = nullptr;
    try {
        GetControlValue(&other, &log, fn_Title, text, field);
        // FAIL() returns from the test instead of throwing, so the handler below can't swallow it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid control") + other.ControlName() + QStringLiteral(" of TTestControl"));
    }
}

TEST_F(RulesTest, RulesReloadWhenTheirRevisionChanged)
{
    AddRules({{QStringLiteral("_Title"), 0, 0, QStringLiteral("Headline")}});
    TRules* rules = Load();
    EXPECT_EQ(rules->GetFieldLabel(fn_Title), QStringLiteral("Headline"));

    TTable table;
    table.SetDatabaseName(databaseDir);
    table.SetTableName(tnRules);
    table.Open();
    // The row is found by table name and field name together.
    ASSERT_TRUE(table.FindKey({QStringLiteral("LOG"), QStringLiteral("_Title")}));
    table.Edit();
    table.FieldByName(rkLabel)->SetAsString(QStringLiteral("Subject"));
    table.Post();
    // The row already says Subject, but the revision is unchanged, so the rules loaded before are
    // kept and the old label stays.
    rules->LoadRules(&log, nullptr);
    EXPECT_EQ(rules->GetFieldLabel(fn_Title), QStringLiteral("Headline"));

    // Plays another program on the same database: a revisions object of its own, with a clock
    // 0.001 day, about 86 seconds, ahead.
    TZorvRevisions other;
    other.DatabaseName = databaseDir;
    other.Clock = [this] { return now + 0.001; };
    ASSERT_TRUE(other.NewRevision(rules->RevisionKey, true));
    // Takes the fixture's clock to 46000.51, past the other's 46000.501. This time LoadRules
    // notices the new revision and reads the row again.
    now += 0.01;
    rules->LoadRules(&log, nullptr);
    EXPECT_EQ(rules->GetFieldLabel(fn_Title), QStringLiteral("Subject"));
}

TEST_F(RulesTest, AnotherWindowOnTheTableLeavesTheFormsControlsAlone)
{
    // The request window's controls stand on its own record; the rules window, a list or a
    // detail view load the same rules for a copy of the table of their own. Neither a load
    // nor a reload there may make the form's controls read-only, retitle its pages or lose
    // them for the required check.
    AddRules({{QStringLiteral("_Title"), 0, 0, QStringLiteral("Headline")},
              {QStringLiteral("Resolution_"), 0, 0, QStringLiteral("Resolution")}});
    Form form;
    Control* title = form.Add(TRuleControlKind::VeskDBEdit, &log, fn_Title);
    Control* resolution = form.Add(TRuleControlKind::VeskDBMemo, &log, fnResolution_);
    Page page;
    page.caption = QStringLiteral("Resolution - none");
    resolution->page = &page;
    TRules* rules = Load(&form);
    // Set once more because the load with the form may have changed the title; the later
    // comparisons need a known starting point.
    page.caption = QStringLiteral("Resolution - none");
    ASSERT_FALSE(title->readOnly);

    TTable copy;
    copy.SetDatabaseName(databaseDir);
    copy.SetTableName(tnLog);
    // Makes a mix-up visible: if the form's controls were set up for this table instead of log,
    // they would turn read-only.
    copy.SetReadOnly(true);
    copy.Open();
    rules->LoadRules(&copy, nullptr);
    EXPECT_FALSE(title->readOnly);
    EXPECT_FALSE(resolution->readOnly);
    EXPECT_EQ(page.caption, QStringLiteral("Resolution - none"));
    // What the load for the copy does change is the labels of the copy's own fields.
    EXPECT_EQ(copy.FieldByName(fn_Title)->DisplayLabel(), QStringLiteral("Headline"));

    // A rule saved in the rules window: the copy reloads first; the form's record is checked
    // with the new rule at once.
    TTable table;
    table.SetDatabaseName(databaseDir);
    table.SetTableName(tnRules);
    table.Open();
    ASSERT_TRUE(table.FindKey({QStringLiteral("LOG"), QStringLiteral("_Title")}));
    table.Edit();
    table.FieldByName(rkRequired)->SetAsInteger(1);
    table.Post();
    TZorvRevisions other;
    other.DatabaseName = databaseDir;
    other.Clock = [this] { return now + 0.001; };
    ASSERT_TRUE(other.NewRevision(rules->RevisionKey, true));
    now += 0.01;
    // This is the only load after the rule was changed, and it is made for the copy. The check on
    // log below must still find the new rule tied to the form's title control.
    rules->LoadRules(&copy, nullptr);
    EXPECT_FALSE(title->readOnly);
    EXPECT_EQ(page.caption, QStringLiteral("Resolution - none"));
    log.Edit();
    // Null text falls back to the record, whose title was never filled in.
    title->text = QString();
    EXPECT_EQ(rules->FindMissingRequired(&log), title);
    EXPECT_EQ(rules->GetRequiredMessage(), QStringLiteral("The 'Headline' field is required."));
    log.Cancel();

    // The form goes away: nothing of it is kept.
    rules->DetachForm(&form);
    // Loading once more after the form was detached must not bring its controls back into the
    // rules.
    rules->LoadRules(&copy, nullptr);
    EXPECT_EQ(rules->FindRule(fn_Title)->Control, nullptr);
}
