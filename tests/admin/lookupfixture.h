// A new server directory with the program-wide objects the lookup window stands on: the
// lookup cache, the revisions tracker, the field rules, the system INI and a logged-in
// user; the chooser lists Status, the shared lookup "Table1", Target, People and the
// knowledge base.
#pragma once

#include "admin/lookupform.h"
#include "controls/buttons/speedbtn.h"
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/runtimemenus.h"
#include "controls/window/zorvform.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/knowbase.h"
#include "services/rules.h"

#include "lookuprows.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"
#include "testmaintabs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace lookuptest {

// A window that records the refresh codes it gets.
class CodeWindow : public TZorvForm
{
public:
    // Codes stay in order of arrival with repeats kept, so comparing the whole list with one
    // expected code also catches a second delivery.
    QList<int> Codes;

protected:
    bool RefreshMessage(int code) override
    {
        Codes << code;
        return true;
    }
};

// Both fields count for equality, so comparing two lists of rows checks the codes, their flags and
// their order at once.
struct Row
{
    QString code;
    int inactive;
    bool operator==(const Row& o) const { return code == o.code && inactive == o.inactive; }
};

class LookupFixture : public ::testing::Test
{
protected:
    // The program-wide pointers are set to members of this fixture, and each object is registered
    // before the steps that look things up through it: the database exists before the lookup cache
    // opens it, and the cache has its database and settings before the table caches are asked for.
    void SetUp() override
    {
        TDialogSeam::Reset();
        IsSQL = false;
        server = vesktest::newTempDir("server");
        database = CreateNewServerDirectory(server);
        DataDatabaseName = database;
        StartupValues.ServerDir = server;
        articles = server + "/Articles";
        QDir().mkpath(articles);
        // ArticlePath carries the closing slash while articles does not, so a test that builds a
        // path from articles adds its own.
        ArticlePath = articles + "/";
        systemIni = std::make_unique<TIniMemo>(server + "/VeskSys.ini");
        SystemIniMemo = systemIni.get();
        revisions.DatabaseName = database;
        SetZorvRevisions(&revisions);
        lookups.Database = Session().OpenDatabase(database);
        lookups.SettingsMemo = systemIni.get();
        SetZorvLookupCache(&lookups);
        ProgramPermission = &permission;
        permission.SelectGroup("System");
        loginInformation = TLoginInformation();
        // The login is ADMIN, but no People row is added here; tests that need ADMIN in the table
        // call AddPerson.
        loginInformation.LoginID = "ADMIN";
        ruleControl = std::make_unique<TRuleControl>(nullptr, QString(), database);
        ruleControl->Permission = &permission;
        SetProgramRuleControl(ruleControl.get());
        for (const QString& name : {tnStatus, QStringLiteral("Table1"), tnTarget, tnPeople, tnKnowBase})
            caches << lookups.GetTableCache(name);
        mainWindow = std::make_unique<vesktest::TestMainWindowTabs>();
        // The list is copied at the time of the call, through the captured fixture, so the main
        // window must not outlive the fixture.
        mainWindow->OnFormLookupTables = [this] { return caches; };
    }
    // The lookup window goes first, while the rules, cache, revisions and permission it was opened
    // with are still registered. The rule control is unregistered before it is freed, so the
    // global pointer never refers to a deleted object.
    void TearDown() override
    {
        CloseWindow();
        mainWindow.reset();
        SetProgramRuleControl(nullptr);
        ruleControl.reset();
        SetZorvLookupCache(nullptr);
        SetZorvRevisions(nullptr);
        SystemIniMemo = nullptr;
        ProgramPermission = nullptr;
        loginInformation = TLoginInformation();
        TDialogSeam::Reset();
    }

    // Frees the window (a new login would close it too).
    static void CloseWindow()
    {
        if (!LookupForm)
            return;
        // A record still being edited or inserted is dropped first, so a test may end in the
        // middle of an entry.
        if (LookupForm->Looktab->State() == dsEdit || LookupForm->Looktab->State() == dsInsert)
            LookupForm->Looktab->Cancel();
        // The window is freed by the delete below and by nothing else, and it is gone on return,
        // so the next Open starts with a new one.
        LookupForm->setAttribute(Qt::WA_DeleteOnClose, false);
        delete LookupForm.data();
    }
    // A second call may show another table in the window already open. A value that is not in the
    // table starts a new record holding it if the user may edit; otherwise the window keeps
    // browsing.
    TLookupForm* Open(const QString& table, const QString& value = QString())
    {
        ShowLookupWindow(table, nullptr, value);
        return LookupForm.data();
    }
    void AddCode(const QString& table, const QString& code, int inactive)
    {
        AddLookupRow(database, table, {code}, inactive);
    }
    void AddShared(const QString& lookup, const QString& code, int inactive)
    {
        // The shared table has the lookup name in lower case in its first column and the code in
        // its second: "Table1" with "Red" is stored as "table1", "Red".
        AddLookupRow(database, tnLookups, {lookup.toLower(), code}, inactive);
    }
    // The row is posted straight to the table, past the lookup window's own checks, so a test can
    // set up a team the window would refuse, such as one with nobody in System.
    void AddPerson(const QString& id, const QString& group, int inactive = 0, int profileType = 1)
    {
        TTable t;
        t.SetDatabaseName(database);
        t.SetTableName(tnPeople);
        t.Open();
        t.Append();
        t.FieldByName(fnPerson_)->SetAsString(id);
        t.FieldByName(fn_Perm)->SetAsString(group);
        t.FieldByName(fn_Inactive)->SetAsInteger(inactive);
        t.FieldByName(fn_Profile_Type)->SetAsInteger(profileType);
        t.Post();
    }
    // The rows of a table: its code (second column of Lookups) and inactive flag, in key order.
    QList<Row> Rows(const QString& table)
    {
        TTable t;
        t.SetDatabaseName(database);
        t.SetTableName(table);
        t.Open();
        const int code = table == tnLookups ? 1 : 0;
        QList<Row> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.append({t.Fields(code)->AsString(), t.FieldByName(fn_Inactive)->AsInteger()});
        // Sorting is by code alone, so rows of different shared lookups mix: Red of Table1 and
        // Other of Table2 come out as Other, Red.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
        return rows;
    }
    // The key is compared exactly with the first column and the first match wins; with no match
    // the result is an invalid QVariant, which tells a missing row apart.
    QVariant Stored(const QString& table, const QString& code, const QString& field)
    {
        TTable t;
        t.SetDatabaseName(database);
        t.SetTableName(table);
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.Fields(0)->AsString() == code)
                return t.FieldByName(field)->Value();
        return {};
    }
    // The codes the grid shows now.
    static QStringList GridCodes(TLookupForm* f)
    {
        QStringList codes;
        for (int row = 0; row < f->GDlookup->FilledRows(); ++row)
            for (int col = 0; col < f->GDlookup->ColCount(); ++col)
                if (const QString text = f->GDlookup->GetCellText(col, row).trimmed(); !text.isEmpty()) {
                    codes << text;
                    // Only the first cell with text counts, so a description in a later column is
                    // not taken for a code.
                    break;
                }
        return codes;
    }
    static QString Current(TLookupForm* f)
    {
        return f->ValueField() && !f->Looktab->IsEmpty() ? f->ValueField()->AsString() : QString();
    }
    static QStringList Captions()
    {
        QStringList captions;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            captions << m.Caption;
        return captions;
    }
    // Answers the next dialog run through the seam with Result; its title goes to Titles.
    void AnswerDialog(int result)
    {
        // The handler runs after this method has returned, hence the copy of result; the dialog
        // itself is not executed.
        TDialogSeam::QueueDialogHandler([this, result](QDialog& d) {
            titles << d.windowTitle();
            return result;
        });
    }
    // "<window>-<state>-<scale>.png" at the scale the run was started with (QT_SCALE_FACTOR).
    static QString PictureName(const QString& windowAndState)
    {
        // Without the variable the scale is 1.0 and the name ends in "-100.png"; 1.5 gives
        // "-150.png". Rounding matters because 1.15 * 100 falls just below 115 in floating point.
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
        return windowAndState + QStringLiteral("-%1.png").arg(qRound(scale * 100));
    }
    void Grab(QWidget* w, const QString& windowAndState)
    {
        w->show();
        QApplication::processEvents();
        vesktest::KeepPicture(w->grab().toImage(), PictureName(windowAndState));
    }

    QString server, database, articles;
    // Declared before lookups, which keeps a plain pointer to it, so it is destroyed after
    // lookups.
    std::unique_ptr<TIniMemo> systemIni;
    TZorvRevisions revisions;
    TZorvLookupCache lookups;
    TZorvPermission permission;
    std::unique_ptr<TRuleControl> ruleControl;
    QList<TZorvTableCache*> caches;
    std::unique_ptr<vesktest::TestMainWindowTabs> mainWindow;
    // Filled only by AnswerDialog and not cleared between answers; a test that loops over cases
    // clears it itself.
    QStringList titles;
    vesktest::ValueScope<QString> databaseName{DataDatabaseName};
    vesktest::ValueScope<QString> articlePath{ArticlePath};
};

} // namespace lookuptest
