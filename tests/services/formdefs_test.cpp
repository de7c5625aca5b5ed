// Work-request form layouts: the INI form (old single section and the layout list), the
// defaults, the standard pages, the placement tests and the reload when another desktop
// saved.
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/revisions.h"
#include "platform/db/table.h"
#include "services/formdefs.h"

#include "fixedlocale.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The program-wide revisions tracker for one test; cleared again afterwards.
struct RevisionsScope {
    // The constructor stores the pointer without taking ownership, so the tracker passed in has to
    // outlive this scope.
    explicit RevisionsScope(TZorvRevisions* revisions) { SetZorvRevisions(revisions); }
    ~RevisionsScope() { SetZorvRevisions(nullptr); }
};

// Frees the layouts made by CreateFormDefs when the test ends, also when an ASSERT leaves the test
// body early.
struct FormDefsScope {
    ~FormDefsScope() { FreeFormDefs(); }
};

// Members are destroyed in reverse order of declaration. FormDefsScope therefore frees the layouts
// while the tracker is still registered, and the tracker is unregistered before it is destroyed.
// Keep revisions, revisionsScope and formDefsScope in this order.
class FormDefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // IsSQL is a global, so each test sets it instead of relying on what ran before in the
        // same process.
        IsSQL = false;
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        iniPath = server + QStringLiteral("/VeskSys.ini");
        ini = std::make_unique<TIniMemo>(iniPath);
        revisions.DatabaseName = databaseDir;
        // The lambda reads now at each call, so a test moves the tracker's time by assigning to
        // now.
        revisions.Clock = [this] { return now; };
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        // The table stays closed: the tests add no rows, only its field definitions are brought
        // in.
        log.FieldDefs().Update();
    }

    // Replaces the whole INI file, then makes the shared ini object read it. The file is closed
    // first so that buffered text is on disk before Refresh. Call this before Create, which loads
    // the layouts from ini.
    void WriteIni(const QString& text)
    {
        QFile file(iniPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        ini->Refresh();
    }

    // The returned pointer belongs to the program-wide form definitions, so a test must not delete
    // it.
    TZorvFormDefs* Create() { return CreateFormDefs(nullptr, &log, ini.get()); }

    QString server, databaseDir, iniPath;
    std::unique_ptr<TIniMemo> ini;
    // Days with the time as a fraction: .5 is noon, and 0.001 is 86.4 seconds.
    TDateTime now = 46000.5;
    TZorvRevisions revisions;
    RevisionsScope revisionsScope{&revisions};
    FormDefsScope formDefsScope;
    TTable log;
};

} // namespace

TEST_F(FormDefsTest, OldSingleSectionIsConvertedIntoTheLayoutList)
{
    // The old section is deliberately incomplete: one column, one size and two pages, so the rest
    // has to come from defaults.
    WriteIni(QStringLiteral("[Settings]\r\nDatabaseLevel=14\r\n\r\n[LogForm]\r\nCol0=_title;_status\r\n"
                            "Autosize=0\r\nColSize0=40\r\nTab0=Time\r\nTab1=Memo2_\r\n"));
    TZorvFormDefs* defs = Create();
    ASSERT_EQ(defs->Count(), 1);
    TZorvFormDef* def = defs->GetFormDef(0);
    EXPECT_EQ(def->Name, QStringLiteral("Log.1.Form"));
    EXPECT_EQ(def->DisplayName, QStringLiteral("Default"));

    // A second TIniMemo reads the file from disk, which shows that the conversion was saved and
    // not just held in memory.
    TIniMemo reread(iniPath);
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("Log.Forms"), QStringLiteral("Count"), 0), 1);
    EXPECT_EQ(reread.ReadString(QStringLiteral("Log.Forms"), QStringLiteral("Log.1.Form"), QString()),
              QStringLiteral("Default"));
    EXPECT_EQ(reread.FindSection(QStringLiteral("LogForm")), -1);
    EXPECT_EQ(reread.ReadString(QStringLiteral("Log.1.Form"), QStringLiteral("Col0"), QString()),
              QStringLiteral("_title;_status"));
    // Missing columns keep the default column text.
    EXPECT_EQ(reread.ReadString(QStringLiteral("Log.1.Form"), QStringLiteral("Col1"), QString()),
              DefaultFormLayout.at(1));
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("Log.1.Form"), QStringLiteral("ColSize0"), 0), 40);
    // ColSize1 was not in the old section. With Autosize=0 sizes are written, and a missing one
    // becomes 25.
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("Log.1.Form"), QStringLiteral("ColSize1"), 0), 25);

    // Standard pages in front, in their order, then the layout's own pages.
    EXPECT_EQ(def->Tabs, (QStringList{fnDescription_, QStringLiteral("Notes"), fnResolution_,
                                      QStringLiteral("Related"), QStringLiteral("Attach"),
                                      QStringLiteral("Time"), QStringLiteral("Memo2_")}));
    // TabKinds runs parallel to Tabs: 0 for Description_ and Resolution_, 1 for Notes, Related and
    // Attach, 2 for Time and Memo2_, which came from Tab0 and Tab1.
    EXPECT_EQ(def->TabKinds, (QList<int>{0, 1, 0, 1, 1, 2, 2}));
    // The layout says "_title", the query "Title_": the place of the underscore and the case do
    // not matter.
    EXPECT_TRUE(def->IsActiveField(QStringLiteral("Title_")));
    EXPECT_TRUE(def->IsActiveField(QStringLiteral("Memo2_")));
    // A memo's author field counts as placed through the page of its memo; Memo3_ has no page
    // here.
    EXPECT_TRUE(def->IsTabField(QStringLiteral("Memo2_Author_")));
    EXPECT_FALSE(def->IsTabField(QStringLiteral("Memo3_")));
    EXPECT_TRUE(defs->IsInTabFields(QStringLiteral("Time")));
}

TEST_F(FormDefsTest, LayoutListNamesTypesAndRoundTrip)
{
    // Covers gaps in the list: layout 1 has no name, layout 3 has neither a name nor a section,
    // and its type is padded with blanks. Tab1 and Tab2 are missing before Tab3.
    WriteIni(QStringLiteral("[Log.Forms]\r\nCount=3\r\nLog.2.Form=Bugs\r\nLog.2.Form.Type=Bug\r\n"
                            "Log.3.Form.Type= Feature \r\n\r\n"
                            "[Log.1.Form]\r\nCol0=_title\r\nTab0=Notes\r\nTab3=Memo1_\r\n"
                            "Tab11=Memo5_\r\n\r\n[Log.2.Form]\r\nCol0=_est_effort\r\nAutosize=1\r\n"));
    TZorvFormDefs* defs = Create();
    ASSERT_EQ(defs->Count(), 3);
    EXPECT_EQ(defs->GetFormDef(0)->DisplayName, QStringLiteral("Default"));
    EXPECT_EQ(defs->GetFormDef(1)->DisplayName, QStringLiteral("Bugs"));
    // The fallback name uses the zero-based index, so Log.3.Form becomes "Form2".
    EXPECT_EQ(defs->GetFormDef(2)->DisplayName, QStringLiteral("Form2"));

    // Types match without regard to case or surrounding blanks. An empty or unknown type falls
    // back to the first layout.
    EXPECT_EQ(defs->GetFormDefForType(QStringLiteral("bug")), defs->GetFormDef(1));
    EXPECT_EQ(defs->GetFormDefForType(QStringLiteral("Feature")), defs->GetFormDef(2));
    EXPECT_EQ(defs->GetFormDefForType(QString()), defs->GetFormDef(0));
    EXPECT_EQ(defs->GetFormDefForType(QStringLiteral("Unknown")), defs->GetFormDef(0));

    // "Tab11" is beyond the eleven pages read.
    TZorvFormDef* first = defs->GetFormDef(0);
    EXPECT_TRUE(first->Tabs.contains(QStringLiteral("Memo1_")));
    EXPECT_FALSE(first->Tabs.contains(QStringLiteral("Memo5_")));

    // Alias: only the estimate is placed, the actual effort counts as shown.
    TZorvFormDef* bugs = defs->GetFormDef(1);
    EXPECT_TRUE(bugs->IsAnyActiveField(fn_Act_Effort));
    EXPECT_FALSE(bugs->IsAnyActiveField(QStringLiteral("Text7_")));
    // With nothing placed, a layout reports Text7_ as shown, unlike the Bugs layout, which has a
    // placement.
    TZorvFormDef empty(nullptr, QStringLiteral("Empty"), nullptr);
    EXPECT_TRUE(empty.IsAnyActiveField(QStringLiteral("Text7_")));

    // Autosize layouts write no sizes; reading them back gives 25.
    defs->SaveDefinitions(ini.get());
    TIniMemo reread(iniPath);
    EXPECT_EQ(reread.ReadString(QStringLiteral("Log.2.Form"), QStringLiteral("ColSize0"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("Log.Forms"), QStringLiteral("Log.2.Form.Type"), QString()),
              QStringLiteral("Bug"));
    // Built directly instead of through CreateFormDefs, so the page lists and the callback are
    // copied by hand. This has to precede LoadDefinitions so that both lists load under the same
    // settings and their Tabs can be compared.
    TZorvFormDefs again(nullptr, &log);
    again.StandardPages = defs->StandardPages;
    again.UserMemoFields = defs->UserMemoFields;
    again.OnFormDefCreated = defs->OnFormDefCreated;
    again.LoadDefinitions(&reread);
    ASSERT_EQ(again.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.GetFormDef(i)->Columns, defs->GetFormDef(i)->Columns) << i;
        EXPECT_EQ(again.GetFormDef(i)->Tabs, defs->GetFormDef(i)->Tabs) << i;
        EXPECT_EQ(again.GetFormDef(i)->ColSizes[0], 25);
    }
}

TEST_F(FormDefsTest, GridAndMemoNames)
{
    WriteIni(QStringLiteral("[Log.Forms]\r\nCount=1\r\n\r\n[Log.1.Form]\r\nCol0=_title; _status\r\n"
                            "Col1=_owner\r\nCol2=\r\nCol3=_project;_target;_product\r\n"));
    TZorvFormDefs* defs = Create();
    const TZorvFormGrid& grid = defs->GetFormDef(0)->Grid;
    // The longest column, Col3 with three names, sets the row count. Cell takes column, then row,
    // both from zero; a place below a shorter column or in an empty one gives an empty string.
    // "_status" after a blank is stored as "status_".
    EXPECT_EQ(grid.RowCount, 3);
    EXPECT_EQ(grid.Cell(0, 1), QStringLiteral("status_"));
    EXPECT_EQ(grid.Cell(1, 1), QString());
    EXPECT_EQ(grid.Cell(2, 0), QString());
    EXPECT_EQ(grid.Cell(3, 2), QStringLiteral("product_"));

    QString base;
    EXPECT_TRUE(defs->IsMemoSubField(fnDescription_, base));
    // The memo itself and its date and author fields are accepted, and base receives the memo's
    // name. OPEN_DATE_ has a similar ending but no memo in front, so it is refused.
    EXPECT_TRUE(defs->IsMemoSubField(QStringLiteral("Description_Date_"), base));
    EXPECT_EQ(base, fnDescription_);
    EXPECT_TRUE(defs->IsMemoSubField(QStringLiteral("memo3_author_"), base));
    EXPECT_FALSE(defs->IsMemoSubField(QStringLiteral("OPEN_DATE_"), base));
    EXPECT_FALSE(defs->IsMemoField(QStringLiteral("Description_Date_")));
    EXPECT_TRUE(IsTimePage(QStringLiteral("TIME")));
}

TEST_F(FormDefsTest, AnotherDesktopsSaveIsLoadedAgain)
{
    WriteIni(QStringLiteral("[Log.Forms]\r\nCount=1\r\n\r\n[Log.1.Form]\r\nCol0=_title\r\n"));
    TZorvFormDefs* defs = Create();
    // Taken before the reload to check below that UpdateDefinition does not change existing
    // layouts in place.
    TZorvFormDef* held = defs->GetFormDef(0);
    EXPECT_FALSE(defs->UpdateDefinition(ini.get()));

    // The other desktop: its own tracker and INI, a new layout saved.
    TZorvRevisions other;
    other.DatabaseName = databaseDir;
    // This clock runs 86.4 seconds ahead, so the revision is stamped 46000.501.
    other.Clock = [this] { return now + 0.001; };
    {
        TIniMemo otherIni(iniPath);
        otherIni.WriteString(QStringLiteral("Log.1.Form"), QStringLiteral("Col0"), QStringLiteral("_status"));
        // The INI is written before the revision is announced, so a desktop that notices the
        // revision finds the new text. Both trackers must use the same key and database directory.
        ASSERT_TRUE(other.NewRevision(defs->LayoutRevisionKey, true));
    }
    // Moves this desktop to 46000.51, past the other's stamp. The test does not call Refresh on
    // ini before the update.
    now += 0.01;
    EXPECT_TRUE(defs->UpdateDefinition(ini.get()));
    EXPECT_EQ(defs->GetFormDef(0)->Columns.at(0), QStringLiteral("_status"));
    // The layout a window still holds stays valid.
    EXPECT_EQ(held->Columns.at(0), QStringLiteral("_title"));
    // The revision was taken up by the previous call, so asking again reports no change.
    EXPECT_FALSE(defs->UpdateDefinition(ini.get()));
}
