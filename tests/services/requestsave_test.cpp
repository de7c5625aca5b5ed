// The request's save without a window: a real server directory, a request row edited in
// a table whose events call the save as the request window's do, and a window that
// records what the save asked of it and answers from a list.
#include "services/requestsave.h"

#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "platform/core/exception.h"
#include "data/inimemo.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/rules.h"
#include "services/workdata.h"

#include "testenv.h"
#include "valuescope.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// A bound control as the rules see it: the field's own text.
class FieldControl : public TRuleControlLink
{
public:
    FieldControl(TDataSet* t, const QString& field) : table(t), dataField(field) {}
    TRuleControlKind Kind() const override { return TRuleControlKind::VeskDBEdit; }
    QString ControlName() const override { return QStringLiteral("Edit") + dataField; }
    QString ClassName() const override { return QStringLiteral("TTestControl"); }
    TField* Field() const override { return table->FindField(dataField); }
    QString DataField() const override { return dataField; }
    QString Text() const override { return Field() ? Field()->AsString() : QString(); }
    bool HasDisplayLabel() const override { return true; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString& c) override { caption = c; }
    TRuleCaptionColor CaptionColor() const override { return TRuleCaptionColor::Black; }
    void SetCaptionColor(TRuleCaptionColor) override {}
    int CharCase() const override { return 0; }
    void SetCharCase(int) override {}
    QString RuleHint() const override { return QString(); }
    void SetRuleHint(const QString&) override {}
    QString FirstHint() const override { return QString(); }
    void SetHint(const QString&) override {}
    void SetReadOnlyColor(bool) override {}
    void SetReadOnly(bool) override {}
    TRulePageLink* ParentTabSheet() const override { return nullptr; }

    TDataSet* table;
    QString dataField;
    QString caption;
};

class OneControlForm : public TRuleFormLink
{
public:
    QList<TRuleControlLink*> RuleControls() const override { return {control}; }
    TRuleControlLink* control = nullptr;
};

// The window's side: every call is written down as "what: caption", with whether the
// table was inside its post when the call came. The boxes the save shows are answered
// through the dialog seam.
class RecordingWindow : public TRequestSaveWindow
{
public:
    TRequestSaveForm SaveForm() const override
    {
        const_cast<RecordingWindow*>(this)->Note("form");
        TRequestSaveForm form;
        form.FormDef = formDef;
        form.ChildRowsChanged = childRowsChanged;
        return form;
    }
    bool CheckLookupValues() override
    {
        Note("lookups");
        return lookupsValid;
    }
    void FocusRequired(TRuleControlLink* Control) override { Note("focus", Control->DataField()); }
    void ShowProgress(bool On) override { Note(On ? "progress" : "end progress"); }
    void UpdateEditButtons() override { Note("buttons"); }
    bool StorePendingWork() override
    {
        Note("store pending work");
        return false;
    }
    void SaveEnded(const TRequestSaveEnd& End) override
    {
        Note(End.Kept ? "saved" : End.ShowAgain ? "show again" : "ended");
        ends << End;
    }
    QString Caption() const override { return caption; }

    void Note(const char* What, const QString& Caption = QString())
    {
        calls << (Caption.isEmpty() ? QString::fromLatin1(What) : QString::fromLatin1(What) + ": " + Caption);
        if (inPost && *inPost)
            callsInPost << calls.last();
    }
    // The boxes shown, as "error: caption" or "confirm: caption" (a box with a choice).
    static QStringList Boxes()
    {
        QStringList boxes;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            boxes << (m.Buttons.size() > 1 ? QStringLiteral("confirm: ") : QStringLiteral("error: ")) + m.Caption;
        return boxes;
    }
    static QStringList Texts()
    {
        QStringList texts;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            texts << m.Text;
        return texts;
    }

    QStringList calls, callsInPost;
    QList<TRequestSaveEnd> ends;
    const bool* inPost = nullptr;
    bool lookupsValid = true;
    bool childRowsChanged = false;
    TZorvFormDef* formDef = nullptr;
    QString caption;
};

struct RevisionsScope {
    explicit RevisionsScope(TZorvRevisions* revisions) { SetZorvRevisions(revisions); }
    ~RevisionsScope() { SetZorvRevisions(nullptr); }
};

struct GlobalsScope {
    ~GlobalsScope()
    {
        FreeFormDefs();
        SetZorvLookupCache(nullptr);
    }
};

class RequestSaveTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        DataDatabaseName = databaseDir;
        loginInformation.LoginID = QStringLiteral("JOE");
        revisions.DatabaseName = databaseDir;
        permission.SelectGroup(QStringLiteral("User"));
        ProgramPermission = &permission;
        ProgramUserOptions = &options;

        Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('Open', 0), ('Closed', 1)")
                    .arg(tnStatus, fn_STATUS, fn_Action));
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        cache.Database = log.Database();
        SetZorvLookupCache(&cache);
        log.SetUseOrigValues(true);
        search.SetDatabaseName(databaseDir);
        search.SetTableName(tnLog);
        TTable logRows;
        logRows.SetDatabaseName(databaseDir);
        logRows.SetTableName(tnLog);
        logRows.Open();
        for (int id : {1, 2}) {
            logRows.Append();
            logRows.FieldByName(fn_ID)->SetAsInteger(id);
            logRows.FieldByName(fn_Title)->SetAsString(QStringLiteral("request %1").arg(id));
            logRows.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
            logRows.FieldByName(fn_OWNER)->SetAsString(QStringLiteral("ANN"));
            logRows.Post();
        }
        logRows.Close();
        ini = std::make_unique<TIniMemo>(server + QStringLiteral("/VeskSys.ini"));
        formDefs = CreateFormDefs(nullptr, &search, ini.get());
        window.formDef = formDefs ? formDefs->DefaultFormDef() : nullptr;

        work = std::make_unique<TWorkData>();
        save = std::make_unique<TRequestSave>(&log, &window);
        save->Search = &search;
        log.BeforeEdit = [](TDataSet* d) { static_cast<TFilterTable*>(d)->SaveOrigValues(); };
        // The save owns the post events; around them the test marks the table's post.
        auto before = log.BeforePost;
        auto after = log.AfterPost;
        log.BeforePost = [this, before](TDataSet* d) {
            inPost = true;
            before(d);
        };
        log.AfterPost = [this, after](TDataSet* d) {
            after(d);
            inPost = false;
        };
        window.inPost = &inPost;
        TDialogSeam::Reset();
        log.Open();
    }
    void TearDown() override
    {
        log.Close();
        save.reset();
        TDialogSeam::Reset();
    }

    void Execute(const QString& Sql)
    {
        TTable any;
        any.SetDatabaseName(databaseDir);
        any.SetTableName(tnLog);
        any.Database()->Execute(Sql);
    }
    QVariantList Row(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(databaseDir);
        q.SQL() = QStringList{Sql};
        q.Open();
        QVariantList row;
        if (!q.Eof())
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i)->Value();
        return row;
    }
    QVariant Value(const QString& Sql)
    {
        const QVariantList row = Row(Sql);
        return row.isEmpty() ? QVariant() : row.first();
    }
    int HistoryRows(int ID)
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(tnLogChg, fn_ID).arg(ID)).toInt();
    }
    // Edits request ID with the change and saves it as Save does; false when the save
    // stopped (the edit stays open).
    bool SaveEdit(int ID, const std::function<void()>& Change)
    {
        EXPECT_TRUE(log.LocateID(ID));
        log.Edit();
        Change();
        try {
            save->Post();
        } catch (const EAbort&) {
            inPost = false;
            return false;
        }
        return true;
    }
    void Set(const QString& Field, const QString& Value) { log.FieldByName(Field)->SetAsString(Value); }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    vesktest::ValueScope<TZorvPermission*> programPermission{ProgramPermission};
    vesktest::ValueScope<TVeskUserOptions*> programOptions{ProgramUserOptions};
    QString server, databaseDir;
    TZorvRevisions revisions;
    RevisionsScope revisionsScope{&revisions};
    GlobalsScope globals;
    TZorvPermission permission;
    TVeskUserOptions options;
    TZorvLookupCache cache;
    std::unique_ptr<TIniMemo> ini;
    TZorvFormDefs* formDefs = nullptr;
    RecordingWindow window;
    std::unique_ptr<TWorkData> work;
    TFilterTable log;
    TTable search;
    std::unique_ptr<TRequestSave> save;
    bool inPost = false;
};

} // namespace

// The rules that stop a save: each leaves the edit open, keeps the stored row as it was,
// writes no history row and says why in the box the window is asked to show.
struct RefusedCase
{
    const char* name;
    std::function<void(RequestSaveTest&)> arrange;
    std::function<void(RequestSaveTest&)> change;
    QStringList boxes;
};

void PrintTo(const RefusedCase& Case, std::ostream* Out)
{
    *Out << Case.name;
}

class RefusedSaveTest : public RequestSaveTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedSaveTest, KeepsTheEditAndWritesNothing)
{
    const RefusedCase& c = GetParam();
    c.arrange(*this);
    log.Refresh();
    const QString row = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = 1").arg(fn_Title, fn_STATUS, tnLog, fn_ID);
    const QVariantList before = Row(row);
    EXPECT_FALSE(SaveEdit(1, [&] { c.change(*this); }));
    EXPECT_EQ(window.Boxes(), c.boxes) << window.calls.join(", ").toStdString();
    EXPECT_EQ(TDialogSeam::PendingMessageAnswers(), 0);
    EXPECT_EQ(log.State(), dsEdit);
    EXPECT_FALSE(save->Saving());
    EXPECT_TRUE(window.calls.contains("buttons")) << window.calls.join(", ").toStdString();
    EXPECT_EQ(Row(row), before);
    EXPECT_EQ(HistoryRows(1), 0);
    EXPECT_FALSE(log.Database()->InTransaction());
    log.Cancel();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedSaveTest,
    ::testing::Values(
        RefusedCase{"LookupValueNotInItsTable", [](RequestSaveTest& t) { t.window.lookupsValid = false; },
                    [](RequestSaveTest& t) { t.Set(fn_Title, "changed"); }, {}},
        RefusedCase{"ClosingByOneWhoIsNotTheCloser",
                    [](RequestSaveTest& t) {
                        t.Execute(QStringLiteral("UPDATE %1 SET %2 = 'ANN'").arg(tnLog, fn_CLOSED_BY));
                    },
                    [](RequestSaveTest& t) { t.Set(fn_STATUS, "Closed"); }, {"error: Cannot Close"}},
        RefusedCase{"EditingARequestAnotherClosed",
                    [](RequestSaveTest& t) {
                        t.Execute(QStringLiteral("UPDATE %1 SET %2 = 'Closed', %3 = 'ANN', %4 = '2026-01-02 10:00:00'")
                                      .arg(tnLog, fn_STATUS, fn_CLOSED_BY, fn_CLOSE_DATE));
                    },
                    [](RequestSaveTest& t) { t.Set(fn_Title, "changed"); }, {"error: Cannot Edit"}},
        RefusedCase{"CoOwnerEqualToOwnerNotCleared", [](RequestSaveTest&) { TDialogSeam::QueueMessageAnswer(mrCancel); },
                    [](RequestSaveTest& t) { t.Set(fn_CO_OWNER, "ANN"); }, {"confirm: Duplicate Assignment"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A required field left empty: its control takes the focus before the box names it.
TEST_F(RequestSaveTest, RequiredFieldMissing)
{
    TTable rulesTable;
    rulesTable.SetDatabaseName(databaseDir);
    rulesTable.SetTableName(tnRules);
    rulesTable.Open();
    rulesTable.Append();
    rulesTable.FieldByName(rkTableName)->SetAsString(QStringLiteral("LOG"));
    rulesTable.FieldByName(rkFieldName)->SetAsString(fn_Title);
    rulesTable.FieldByName(rkRequired)->SetAsInteger(1);
    rulesTable.FieldByName(rkLabel)->SetAsString(QStringLiteral("Headline"));
    rulesTable.Post();
    rulesTable.Close();
    TRuleControl ruleControl(nullptr, QString(), databaseDir);
    ruleControl.Permission = &permission;
    FieldControl title(&log, fn_Title);
    OneControlForm form;
    form.control = &title;
    TRules* rules = ruleControl.GetRules(&log);
    rules->LoadRules(&log, &form);
    save->Rules = rules;

    EXPECT_FALSE(SaveEdit(1, [&] { Set(fn_Title, QString()); }));
    EXPECT_TRUE(window.calls.contains("focus: " + fn_Title)) << window.calls.join(", ").toStdString();
    EXPECT_EQ(window.Boxes(), QStringList{"error: Required Field"});
    EXPECT_EQ(window.Texts(), QStringList{"The 'Headline' field is required."});
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID)).toString(),
              "request 1");

    // Filled in, the same save goes through.
    window.calls.clear();
    TDialogSeam::Reset();
    Set(fn_Title, QStringLiteral("named"));
    save->Post();
    EXPECT_TRUE(window.Boxes().isEmpty()) << window.calls.join(", ").toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID)).toString(), "named");
}

// The stamps of a save that goes through: closing stamps the date, an agreed
// duplicate co-owner is cleared, the change is stamped, and the work after the post runs
// in its order.
TEST_F(RequestSaveTest, StampsAndTheWorkAfterThePost)
{
    // JOE is the request's assigned closer.
    Execute(QStringLiteral("UPDATE %1 SET %2 = 'JOE'").arg(tnLog, fn_CLOSED_BY));
    log.Refresh();
    TDialogSeam::QueueMessageAnswer(mrOk);
    ASSERT_TRUE(SaveEdit(1, [&] {
        Set(fn_STATUS, "Closed");
        Set(fn_CO_OWNER, "ANN");
    }));
    EXPECT_EQ(window.Boxes(), QStringList{"confirm: Duplicate Assignment"});
    const QVariantList row = Row(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 WHERE %8 = 1")
                                     .arg(fn_CLOSED_BY, fn_CLOSE_DATE, fnClosed_, fn_CO_OWNER, fn_UPDATED_BY,
                                          fn_UPDATED, tnLog, fn_ID));
    ASSERT_EQ(row.size(), 6);
    EXPECT_EQ(row[0].toString(), "JOE");
    EXPECT_FALSE(row[1].isNull());
    EXPECT_EQ(row[2].toInt(), 1);
    EXPECT_TRUE(row[3].toString().isEmpty());
    EXPECT_EQ(row[4].toString(), "JOE");
    EXPECT_FALSE(row[5].isNull());
    EXPECT_TRUE(save->ChangedAtSave());
    EXPECT_FALSE(save->Saving());
    EXPECT_EQ(HistoryRows(1), 1);
    // The window is asked what it shows before the post, and hears of the save once the
    // post has returned: nothing of the window runs inside the post.
    EXPECT_EQ(window.calls.first(), "form");
    EXPECT_TRUE(window.callsInPost.isEmpty()) << window.callsInPost.join(", ").toStdString();
    EXPECT_EQ(window.calls.mid(window.calls.size() - 2), (QStringList{"store pending work", "saved"}));
    ASSERT_EQ(window.ends.size(), 1);
    EXPECT_FALSE(window.ends[0].ChildRowsChanged);
}

// A kept save is notified once the window has shown its end, on the saved row and with the
// window's title; a notification that fails is shown and the save stays kept; a save that
// keeps nothing is not notified.
TEST_F(RequestSaveTest, AKeptSaveIsNotified)
{
    struct Notifications final : IAfterRequestSave
    {
        void RequestSaved(TFilterTable* Log, TRules*, const QString& Caption) override
        {
            window->Note("notified", Caption + QStringLiteral(" / ") + Log->FieldByName(fn_Title)->AsString());
            if (fail)
                throw Exception(QStringLiteral("The mail server did not answer"));
        }
        RecordingWindow* window = nullptr;
        bool fail = false;
    } notifications;
    notifications.window = &window;
    IAfterRequestSave* before = AfterRequestSave();
    SetAfterRequestSave(&notifications);
    struct Restore
    {
        IAfterRequestSave* step;
        ~Restore() { SetAfterRequestSave(step); }
    } restore{before};
    window.caption = QStringLiteral("Work Request 1");

    ASSERT_TRUE(SaveEdit(1, [&] { Set(fn_Title, QStringLiteral("renamed")); }));
    EXPECT_EQ(window.calls.mid(window.calls.size() - 2), (QStringList{"saved", "notified: Work Request 1 / renamed"}));
    EXPECT_TRUE(window.callsInPost.isEmpty()) << window.callsInPost.join(", ").toStdString();
    EXPECT_TRUE(window.Boxes().isEmpty());

    notifications.fail = true;
    ASSERT_TRUE(SaveEdit(2, [&] { Set(fn_Title, QStringLiteral("kept anyway")); }));
    EXPECT_EQ(window.Boxes(), QStringList{"error: Notification"});
    EXPECT_EQ(window.Texts(), QStringList{"The mail server did not answer"});
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fn_Title, tnLog, fn_ID)).toString(),
              "kept anyway");
    EXPECT_FALSE(save->Saving());

    window.calls.clear();
    window.lookupsValid = false;
    EXPECT_FALSE(SaveEdit(1, [&] { Set(fn_Title, QStringLiteral("refused")); }));
    EXPECT_FALSE(window.calls.join(",").contains("notified")) << window.calls.join(", ").toStdString();
    log.Cancel();
}

// The user's option to confirm a save: a post that Save did not give asks, and a No keeps
// the edit; Save itself does not ask.
TEST_F(RequestSaveTest, ConfirmationOfASave)
{
    options.ConfirmWorkSave = true;
    TDialogSeam::QueueMessageAnswer(mrNo);
    ASSERT_TRUE(log.LocateID(2));
    log.Edit();
    Set(fn_Title, QStringLiteral("not wanted"));
    EXPECT_THROW(log.Post(), EAbort);
    EXPECT_EQ(window.Boxes(), QStringList{"confirm: Confirm Save Changes"});
    EXPECT_EQ(log.State(), dsEdit);
    EXPECT_EQ(HistoryRows(2), 0);
    inPost = false;

    window.calls.clear();
    TDialogSeam::Reset();
    save->Post();
    EXPECT_TRUE(window.Boxes().isEmpty());
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fn_Title, tnLog, fn_ID)).toString(),
              "not wanted");
}

// A new request takes the highest ID there is; the key violation adds one.
TEST_F(RequestSaveTest, NewRequestTakesTheNextID)
{
    log.Append();
    Set(fn_Title, QStringLiteral("new one"));
    save->Post();
    EXPECT_EQ(log.FieldByName(fn_ID)->AsInteger(), 3);
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 3").arg(fn_Title, tnLog, fn_ID)).toString(),
              "new one");
    EXPECT_FALSE(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 3").arg(fn_OPEN_DATE, tnLog, fn_ID)).isNull());
    EXPECT_EQ(HistoryRows(3), 1);
    EXPECT_TRUE(window.Boxes().isEmpty()) << window.calls.join(", ").toStdString();
    // A new request's pages read their rows.
    ASSERT_FALSE(window.ends.isEmpty());
    EXPECT_TRUE(window.ends.back().ChildRowsChanged);
}

// The request's row and its history row are written in one transaction: a history table
// that refuses the row takes the request's change back with it.
TEST_F(RequestSaveTest, HistoryRowGoesWithTheRequest)
{
    ASSERT_TRUE(SaveEdit(1, [&] { Set(fn_Title, QStringLiteral("first save")); }));
    EXPECT_EQ(HistoryRows(1), 1);
    EXPECT_FALSE(log.Database()->InTransaction());

    Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'history refused'); END")
                .arg(tnLogChg));
    window.calls.clear();
    ASSERT_TRUE(SaveEdit(1, [&] { Set(fn_Title, QStringLiteral("second save")); }));
    EXPECT_EQ(window.Boxes(), QStringList{"error: Cannot Save Changes"});
    EXPECT_TRUE(window.Texts().last().startsWith("The change history could not be written: "));
    EXPECT_TRUE(window.Texts().last().contains("history refused"));
    EXPECT_TRUE(window.callsInPost.isEmpty()) << window.callsInPost.join(", ").toStdString();
    EXPECT_FALSE(log.Database()->InTransaction());
    EXPECT_FALSE(save->Saving());
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID)).toString(),
              "first save");
    EXPECT_EQ(HistoryRows(1), 1);
    EXPECT_EQ(log.FieldByName(fn_Title)->AsString(), "first save");
    // The window shows the request again; nothing of a kept save's end runs (no pending
    // work stored, no poll, no notifications).
    EXPECT_EQ(window.calls.last(), "show again");
    EXPECT_FALSE(window.calls.contains("store pending work"));
}

// The end of an edit before a move, through the save: an unchanged edit is cancelled with
// nothing asked; a changed one is checked before the post (the user's option asks, as
// for any post that Save did not give) and saved with nothing of the window inside the post.
TEST_F(RequestSaveTest, CheckBrowseModeSavesAChangedEditOnly)
{
    options.ConfirmWorkSave = true;
    ASSERT_TRUE(log.LocateID(2));
    log.Edit();
    save->CheckBrowseMode();
    EXPECT_EQ(log.State(), dsBrowse);
    EXPECT_TRUE(window.Boxes().isEmpty());
    EXPECT_EQ(HistoryRows(2), 0);

    log.Edit();
    Set(fn_Title, QStringLiteral("moved away"));
    TDialogSeam::QueueMessageAnswer(mrYes);
    save->CheckBrowseMode();
    EXPECT_EQ(log.State(), dsBrowse);
    EXPECT_EQ(window.Boxes(), QStringList{"confirm: Confirm Save Changes"});
    EXPECT_TRUE(window.callsInPost.isEmpty()) << window.callsInPost.join(", ").toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fn_Title, tnLog, fn_ID)).toString(),
              "moved away");
    EXPECT_EQ(HistoryRows(2), 1);
}
