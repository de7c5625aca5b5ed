// The Data Properties window over real SQLite tables, under a test owner window that
// records the refresh codes it receives: the code per kind of change, the column rules,
// the save question when another window takes the dialog, and the crosstab's Table page.
#include "analysis/datapropform.h"
#include "analysis/proplist.h"
#include "bench/benchsupport.h"
#include "controls/data/veskdblist.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "fixedlocale.h"
#include "pictures.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An owner window that keeps the codes it is sent.
class TOwnerWindow : public TZorvForm
{
public:
    // Codes in order of arrival. The tests compare the list as a whole, so a refresh sent twice or
    // left out fails them too.
    QList<int> Codes;

protected:
    bool RefreshMessage(int Code) override
    {
        // The base class is not called: the code is recorded and reported as handled, and the
        // window refreshes nothing of its own.
        Codes << Code;
        return true;
    }
};

// Fixture with one open request table of 30 rows and two owner windows. The properties window is
// reached through the global DataPropForm(), so it has to be gone before the tables and owners it
// points at are destroyed.
class DataPropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("dataprops")));
        DataDatabaseName = dir;
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        // The table is opened before its Database() is used for filling, then closed and opened
        // again so that it starts out with the rows in place.
        log.Open();
        benchsupport::FillRequests(log.Database(), 30);
        log.Close();
        log.Open();
        // Hiding all fields and then showing four gives a known start: ID, Title, STATUS, OWNER.
        // Row numbers in the tests rest on this order, so row 1 is Title and row 3 is OWNER.
        for (int i = 0; i < log.FieldCount(); ++i)
            log.Fields(i)->SetVisible(false);
        for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER})
            log.FieldByName(name)->SetVisible(true);
        owner.show();
        other.show();
    }
    void TearDown() override
    {
        if (DataPropForm())
            DataPropForm()->CloseNow();
        // Deferred deletes need an event loop, and none runs here, so they are delivered by hand
        // while the members are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TDialogSeam::Reset();
    }

    // The default columns passed here, ID, Title and PRIORITY, differ on purpose from the four
    // visible ones, so a return to the defaults can be told from the starting state.
    TDataPropForm* Open(TOwnerWindow& Owner, int Page, int Flags = 0)
    {
        ShowDataProperties(&Owner, QStringLiteral("Requests"), &log, Flags, Page,
                           {fn_ID, fn_Title, fn_PRIORITY}, nullptr);
        return DataPropForm();
    }
    // Finds an entry by its field name rather than by its label. Gives nullptr when the list does
    // not hold the field, as for a column that has moved to the shown list.
    static QListWidgetItem* Entry(QListWidget* list, const QString& FieldName)
    {
        for (int i = 0; i < list->count(); ++i)
            if (ListEntryField(list->item(i))->FieldName() == FieldName)
                return list->item(i);
        return nullptr;
    }

    // Declared first, so the format settings are in force before the table and windows are built
    // and last until these are gone.
    vesktest::USFormatScope formats;
    QString dir;
    TFilterTable log;
    TOwnerWindow owner, other;
};

// The steps build on one another: the window stays open, log keeps what was applied, and the
// recorded codes add up.
TEST_F(DataPropTest, EachKindOfChangeSendsItsCode)
{
    TDataPropForm* form = Open(owner, dpColumns);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Data Properties - Requests");
    EXPECT_EQ(form->ShownColumns(), QStringList({fn_ID, fn_Title, fn_STATUS, fn_OWNER}));
    EXPECT_FALSE(form->ApplyButton->isEnabled());

    // Columns only: 0, and the table shows the new columns in order.
    form->flds->setCurrentRow(1);
    // Row 1 is Title, so ID, STATUS and OWNER remain. PRIORITY then goes in at position 0, which
    // gives PRIORITY, ID, STATUS, OWNER.
    form->RemoveColumn();
    form->FldList->setCurrentItem(Entry(form->FldList, fn_PRIORITY));
    form->AddColumn(0);
    EXPECT_TRUE(form->ApplyButton->isEnabled());
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes, QList<int>{0});
    EXPECT_EQ(log.FieldList, QStringList({fn_PRIORITY, fn_ID, fn_STATUS, fn_OWNER}));
    EXPECT_TRUE(log.FieldsChanged);
    EXPECT_FALSE(form->ApplyButton->isEnabled());

    // Sorts: 1.
    form->Pages->setCurrentIndex(dpSorts);
    // FldList is shared by the pages and refilled for the current one: OWNER is a shown column,
    // yet it can be picked here because no sort uses it.
    form->FldList->setCurrentItem(Entry(form->FldList, fn_OWNER));
    form->AddSort();
    form->FldList->setCurrentItem(Entry(form->FldList, fn_STATUS));
    form->AddSort();
    EXPECT_EQ(form->SortTexts(), QStringList({"Sort by  \"" + log.FieldByName(fn_OWNER)->DisplayLabel() + "\"",
                                              "then sort by  \"" + log.FieldByName(fn_STATUS)->DisplayLabel() + "\""}));
    form->SortList->setCurrentRow(0);
    form->RemoveSort();
    // With the OWNER sort gone, STATUS moves up to first place and its text changes from "then
    // sort by" to "Sort by".
    EXPECT_EQ(form->SortTexts(), QStringList{"Sort by  \"" + log.FieldByName(fn_STATUS)->DisplayLabel() + "\""});
    EXPECT_TRUE(Entry(form->FldList, fn_OWNER));
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes, QList<int>({0, 1}));
    EXPECT_EQ(log.Sorts, QStringList{fn_STATUS});

    // A filter: 3, the record filter holds it.
    form->Pages->setCurrentIndex(dpFilters);
    form->FldList->setCurrentItem(Entry(form->FldList, fn_STATUS));
    // The handler must be queued before the click, because the filter dialog runs inside it. It
    // plays the user: it types the value in the first cell, presses OK and hands back the dialog's
    // result.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        f.ValueList->SetCells(0, 0, QStringLiteral("Open"));
        f.OKButton->click();
        return d.result();
    });
    form->AddButton->click();
    EXPECT_EQ(form->FilterTree->RowCount(), 1);
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes, QList<int>({0, 1, 3}));
    ASSERT_EQ(log.Filters->Count(), 1);
    EXPECT_EQ(log.Filters->GetItem(0)->Values, QStringList{"Open"});

    // Sorts and a filter together: the filter's 3 wins.
    form->Pages->setCurrentIndex(dpSorts);
    // Nothing is applied between this and the filter's removal, so both changes wait across the
    // page switch and go into the table with a single Apply.
    form->ClearSorts();
    form->Pages->setCurrentIndex(dpFilters);
    form->FilterTree->SelectRow(0);
    form->RemoveButton->click();
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes.last(), 3);
    EXPECT_EQ(log.Filters->Count(), 0);
    EXPECT_TRUE(log.Sorts.isEmpty());

    // Another record set: 3.
    form->Pages->setCurrentIndex(dpRecords);
    ASSERT_EQ(form->RecordSets->count(), 5);
    EXPECT_EQ(form->RecordSets->currentRow(), 4);
    // Rows of this list carry the same numbers as FindRecordSetIndex, so picking row 3 must read
    // back as 3 from the table.
    form->RecordSets->setCurrentRow(3);
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes.last(), 3);
    EXPECT_EQ(FindRecordSetIndex(&log), 3);
}

TEST_F(DataPropTest, ColumnRules)
{
    TDataPropForm* form = Open(owner, dpColumns, dpFixedFirstColumn);
    // The fixed first column: Remove leaves it, Clear keeps it, nothing moves above it.
    form->flds->setCurrentRow(0);
    form->ColRemoveButton->click();
    EXPECT_EQ(form->ShownColumns().first(), fn_ID);
    form->flds->setCurrentRow(1);
    // Row 1 stands directly below the fixed column, so moving it up would push that column from
    // its place.
    EXPECT_FALSE(form->UpButton->isEnabled());
    form->ColClearButton->click();
    EXPECT_EQ(form->ShownColumns(), QStringList{fn_ID});
    // Default brings back the list handed over in Open, hence PRIORITY and not STATUS or OWNER.
    form->DefaultButton->click();
    EXPECT_EQ(form->ShownColumns(), QStringList({fn_ID, fn_Title, fn_PRIORITY}));
    form->AddAllButton->click();
    // The remaining fields are appended behind the columns already shown, and the list of
    // available ones runs empty.
    EXPECT_EQ(form->ShownColumns().mid(0, 3), QStringList({fn_ID, fn_Title, fn_PRIORITY}));
    EXPECT_EQ(form->FldList->count(), 0);
    // A window still open would be taken over by the next call instead of being made anew. After
    // the deferred delete the old pointer is dead, so form is set again below.
    form->CloseNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without a fixed column everything can go, and then nothing is applied.
    form = Open(owner, dpColumns);
    form->ColClearButton->click();
    // Queued first, because the message comes up while Apply is still running.
    TDialogSeam::QueueMessageAnswer(mrOk);
    form->ApplyButton->click();
    // Called directly as well, since a button click does not tell whether the changes were
    // applied.
    EXPECT_FALSE(form->ApplyChanges());
    ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "No Columns Selected");
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, "Select at least one column.");
    EXPECT_TRUE(owner.Codes.isEmpty());
    // A field dropped on the shown list goes in at the drop row.
    form->FldList->setCurrentItem(Entry(form->FldList, fn_OWNER));
    QMimeData mime;
    // The drag data is the source list's name, a line break and the row: row 7 would give
    // "FldList\n7".
    mime.setData(kPropListMime, "FldList\n" + QByteArray::number(form->FldList->currentRow()));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Enter goes before drop, as in a real drag, and both go to the viewport, the part of an item
    // view that receives drag events.
    QCoreApplication::sendEvent(form->flds->viewport(), &enter);
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->flds->viewport(), &drop);
    // Clear had emptied the list, so the dropped field stands alone.
    EXPECT_EQ(form->ShownColumns(), QStringList{fn_OWNER});
}

TEST_F(DataPropTest, AnotherWindowTakingTheDialogAsksToSaveTheChanges)
{
    for (const int answer : {int(mrYes), int(mrNo)}) {
        // The owner lives through both rounds, so the code from the Yes round must not be counted
        // in the No round.
        owner.Codes.clear();
        TDataPropForm* form = Open(owner, dpColumns);
        form->flds->setCurrentRow(1);
        form->RemoveColumn();
        ASSERT_TRUE(form->HasChanges());
        // Reset has to come before the answer is queued. It also drops earlier messages, so the
        // count below covers just the save question.
        TDialogSeam::Reset();
        TDialogSeam::QueueMessageAnswer(answer);
        TFilterTable second;
        second.SetDatabaseName(dir);
        second.SetTableName(tnLog);
        second.Open();
        ShowDataProperties(&other, QStringLiteral("Others"), &second, 0, dpColumns, {}, nullptr);
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
        EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Confirm Save Changes");
        EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Save changes to 'Requests' data properties?");
        // Yes applies the column change and sends 0 to the old owner; No drops the change and the
        // old owner hears nothing.
        EXPECT_EQ(owner.Codes, answer == mrYes ? QList<int>{0} : QList<int>{});
        // The same window object goes over to the new owner, so form is still valid here.
        EXPECT_EQ(form->OwnerWindow(), &other);
        EXPECT_EQ(form->windowTitle(), "Data Properties - Others");
        // second ends with this round of the loop, so the window showing it is closed first.
        form->CloseNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(DataPropForm());
    }
}

TEST_F(DataPropTest, ColumnsOfAnotherTableNeverBecomeTheRequestTabsDefaults)
{
    TOwnerWindow main;
    // Belongs to main as its child and is deleted with it.
    auto* tabs = new TZorvTabList(&main);
    tabs->SetDefaultColumns({fn_ID, fn_Title});
    // The global pointer is kept and put back at the end, because main is a local object.
    QObject* saved = ApplicationMainForm;
    ApplicationMainForm = &main;
    // A request list's columns do.
    TDataPropForm* form = Open(owner, dpColumns);
    // Row 3 is OWNER. Removing it leaves ID, Title and STATUS, which differs from the two defaults
    // set above, so the takeover shows.
    form->flds->setCurrentRow(3);
    form->RemoveColumn();
    form->ApplyChanges();
    EXPECT_EQ(tabs->DefaultColumns(), QStringList({fn_ID, fn_Title, fn_STATUS}));
    form->CloseNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Those of the People table do not.
    TFilterTable people;
    people.SetDatabaseName(dir);
    people.SetTableName(tnPeople);
    people.Open();
    ShowDataProperties(&owner, QStringLiteral("People"), &people, 0, dpColumns, {}, nullptr);
    form = DataPropForm();
    form->flds->setCurrentRow(0);
    form->RemoveColumn();
    // The change itself succeeds; what must stay as it was is the tab list's defaults.
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_EQ(tabs->DefaultColumns(), QStringList({fn_ID, fn_Title, fn_STATUS}));
    ApplicationMainForm = saved;
}

TEST_F(DataPropTest, CrosstabTablePage)
{
    const QString results = vesktest::newTempDir(QStringLiteral("results"));
    TCrosstab xt;
    // The crosstab's result table gets a directory of its own, apart from the request database it
    // reads.
    xt.SetDatabaseName(results);
    xt.SetSourceDataSet(&log);
    xt.RowFieldName = fn_OWNER;
    xt.SetColumnFieldName(fn_STATUS);
    ASSERT_TRUE(xt.Build()) << xt.BuildError.toStdString();
    // The crosstab is passed twice: as the table whose properties are shown and as the definition
    // for the Table page.
    ShowDataProperties(&owner, QStringLiteral("Owners"), &xt, 0, dpTable, {}, &xt);
    TDataPropForm* form = DataPropForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Pages->currentIndex(), int(dpTable));
    EXPECT_TRUE(form->Pages->isTabVisible(dpTable));
    // Opened on the Table page, nothing of the other pages stands over the page control.
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != form->Pages && w->isVisible())
            EXPECT_FALSE(w->geometry().intersects(form->Pages->geometry()))
                << w->objectName().toStdString() << " " << w->metaObject()->className();
    // The combo boxes keep the field name as item data, so the checks do not depend on the labels.
    EXPECT_EQ(form->RowCombo->currentData().toString(), fn_OWNER);
    // Count: no summary field, no blanks box.
    EXPECT_EQ(form->SumType->currentText(), "Count");
    EXPECT_FALSE(form->SumField->isEnabled());
    EXPECT_FALSE(form->IncludeBlanksBox->isEnabled());
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    form->SumType->setCurrentIndex(xtAverage);
    EXPECT_TRUE(form->SumField->isEnabled());
    EXPECT_TRUE(form->IncludeBlanksBox->isEnabled());
    form->SumType->setCurrentIndex(xtCount);
    // Going to Average and back to Count leaves nothing different from the crosstab, so Apply
    // stays off.
    EXPECT_FALSE(form->ApplyButton->isEnabled());

    // The same field for rows and columns warns and is no usable definition.
    TDialogSeam::QueueMessageAnswer(mrOk);
    // Both boxes list the fields in the same order, so equal indexes mean the same field. The
    // warning comes at once on the change, not on Apply, so its answer is queued beforehand.
    form->ColCombo->setCurrentIndex(form->RowCombo->currentIndex());
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Warning");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text,
              "You have selected the same field for the row and column values.\n"
              "Selecting another field for the row or column values produces more meaningful results.");
    EXPECT_FALSE(form->CrosstabValid);
    EXPECT_FALSE(form->ApplyButton->isEnabled());

    // Another column field: 2, and the crosstab is to be built again.
    const int priority = form->ColCombo->findData(fn_PRIORITY);
    // findData gives -1 when the field is not in the list, and setting that index would just clear
    // the choice.
    ASSERT_GE(priority, 0);
    form->ColCombo->setCurrentIndex(priority);
    EXPECT_TRUE(form->CrosstabValid);
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes, QList<int>{2});
    EXPECT_EQ(xt.ColumnFieldName(), fn_PRIORITY);
    // Apply stores the new definition and marks it; the rebuild is left to the owner. The test
    // owner only records the code, so the flag is still set here.
    EXPECT_TRUE(xt.NeedsBuild);

    // A filter on the crosstab's records goes to its source: 3.
    form->Pages->setCurrentIndex(dpFilters);
    form->FldList->setCurrentItem(Entry(form->FldList, fn_OWNER));
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        f.ValueList->SetCells(0, 0, QStringLiteral("ANNA"));
        f.OKButton->click();
        return d.result();
    });
    form->AddFilter();
    form->ApplyButton->click();
    EXPECT_EQ(owner.Codes, QList<int>({2, 3}));
    // The window was opened on xt, yet the condition lands in log, its source, and xt's own list
    // stays empty.
    EXPECT_EQ(log.Filters->Count(), 1);
    EXPECT_EQ(xt.Filters->Count(), 0);
}

// Keeps a picture of each page for viewing; the one check is that the crosstab builds.
TEST_F(DataPropTest, Pictures)
{
    // What counts is whether the variable is set, not its value: a factor of 2 would also be named
    // 150.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
    TFilterList filters;
    filters.AddFirstValue(fn_STATUS, QStringLiteral("Open"));
    filters.AddValue(fn_OWNER, QStringLiteral("ANNA"));
    // Filters and sorts are put on the table before the window opens, so those pages have entries
    // to show.
    log.Filters->Assign(filters);
    log.Sorts = QStringList{fn_OWNER, fn_ID};
    TDataPropForm* form = Open(owner, dpSorts);
    // Indexed by page number, so the order must follow the tabs. The Table page needs a crosstab
    // and is taken separately below.
    const char* names[] = {"sorts", "filters", "columns", "records"};
    for (int page = 0; page < 4; ++page) {
        form->Pages->setCurrentIndex(page);
        // Gives layout and painting a moment to run before the window is grabbed.
        QTest::qWait(20);
        vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("dataprops-%1-%2.png").arg(names[page], scale));
    }
    const QString results = vesktest::newTempDir(QStringLiteral("results"));
    TCrosstab xt;
    xt.SetDatabaseName(results);
    xt.SetSourceDataSet(&log);
    xt.RowFieldName = fn_OWNER;
    xt.SetColumnFieldName(fn_STATUS);
    ASSERT_TRUE(xt.Build());
    // Takes over the window still open on log. Nothing was changed in it, so no save question
    // comes and no answer is queued.
    ShowDataProperties(&owner, QStringLiteral("Owners"), &xt, 0, dpTable, {}, &xt);
    QTest::qWait(20);
    vesktest::KeepPicture(DataPropForm()->grab().toImage(), QStringLiteral("dataprops-table-%1.png").arg(scale));
}

} // namespace
