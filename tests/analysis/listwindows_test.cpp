// The list and crosstab windows offscreen over a real server directory: opening a list and
// a crosstab (cells against SQL counts), "Save..." offered only for unsaved changes, the
// save question on closing, the refresh codes (a hidden window ignores them), requests
// changed by another program, the crosstab's width over an empty result, grid lines that
// come back independently, the cell list of a double-clicked cell, and pictures.
#include "analysis/crosstabform.h"
#include "analysis/datapropform.h"
#include "analysis/listviewform.h"
#include "analysis/viewfileopen.h"
#include "analysis/viewfiles.h"
#include "bench/benchsupport.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"
#include "platform/ui/refreshevent.h"
#include "services/analysis/crosstab.h"

#include "fixedlocale.h"
#include "menutree.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// "-100.png", or "-150.png" when the test runs with QT_SCALE_FACTOR=1.5.
QString Scale()
{
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    return QStringLiteral("-%1.png").arg(qRound(factor * 100));
}

class ListWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        RegistrySettings = &registry;
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("lists")));
        DataDatabaseName = dir;
        Session().SetPrivateDir(vesktest::newTempDir(QStringLiteral("private")));
        db = Session().OpenDatabase(dir);
        benchsupport::FillRequests(db, 60);
        // Requests without an owner make a blank row.
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 IN (3, 7)").arg(tnLog, fn_OWNER, fn_ID), {});
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        for (int i = 0; i < log.FieldCount(); ++i)
            log.Fields(i)->SetVisible(false);
        for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER, fn_PRIORITY})
            log.FieldByName(name)->SetVisible(true);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TViewGridForm*>(w)) {
                TDialogSeam::QueueMessageAnswer(mrNo);
                w->close();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RegistrySettings = nullptr;
        TDialogSeam::Reset();
    }

    int Count(const QString& Where)
    {
        QSqlQuery q(db->Connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tnLog, Where)));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // The grid's texts of one column, row by row.
    static QStringList Column(TViewGridForm* w, int Col)
    {
        QStringList texts;
        for (int r = 0; r < w->Grid->FilledRows(); ++r)
            texts << w->Grid->GetCellText(Col, r);
        return texts;
    }
    static void Keep(QWidget* w, const QString& Name)
    {
        QApplication::processEvents();
        vesktest::KeepPicture(w->grab().toImage(), Name + Scale());
    }

    vesktest::USFormatScope formats;
    TRegIniFile registry;
    QString dir;
    TDatabase* db = nullptr;
    TFilterTable log;
};

TEST_F(ListWindowTest, AListOpensOffersSaveOnlyForChangesAndAsksOnClose)
{
    QPointer<TListViewForm> w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("All requests")));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "All requests - Untitled List");
    EXPECT_EQ(w->TabSource->RecNum(), 60);
    // The status bar counts the list's records once the window has been painted (the
    // window shows without waiting for the count).
    const int count = w->StatusPanel->GetPanel(0);
    ASSERT_GE(count, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->StatusPanel->Panel(count).Text == "60 Records"; }, 10000))
        << w->StatusPanel->Panel(count).Text.toStdString();
    EXPECT_GT(w->Grid->FilledRows(), 5);
    EXPECT_EQ(w->TitlePanel->caption(), "All requests");
    EXPECT_FALSE(w->Item("Save1")->isEnabled());
    EXPECT_TRUE(w->Item("SaveAs1")->isEnabled());
    // A list copies its view: the main table is left alone.
    EXPECT_NE(w->TabSource, &log);
    // The report and chart commands open their windows.
    EXPECT_TRUE(w->Item("Report1")->isEnabled());
    EXPECT_TRUE(w->Item("Chart1")->isEnabled());
    Keep(w, QStringLiteral("list-window"));

    w->TabSource->SortsChanged = true;
    w->SetButtons();
    EXPECT_TRUE(w->Item("Save1")->isEnabled());

    // Save As through the dialog: the file, the caption, and "Save..." greyed again.
    const QString path = QDir(vesktest::newTempDir()).filePath(QStringLiteral("weekly.zvl"));
    TDialogSeam::QueueFileAnswer(path);
    w->Item("SaveAs1")->trigger();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(w->windowTitle(), "All requests - weekly List");
    EXPECT_FALSE(w->Item("Save1")->isEnabled());
    TIniMemo ini(path);
    EXPECT_EQ(ini.ReadString("Table", "TitleLine.0", ""), "All requests");

    // A save that cannot be written says so and leaves "Save..." offered.
    w->TabSource->SortsChanged = true;
    EXPECT_FALSE(w->SaveViewFile(QDir(vesktest::newTempDir()).filePath(QStringLiteral("no/such/folder.zvl")), w->TabSource));
    EXPECT_TRUE(w->Item("Save1")->isEnabled());
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Cannot Save List");
    w->SaveDialog->FileName = path;

    // Closing with unsaved changes asks; Cancel keeps the window.
    w->TabSource->FiltersChanged = true;
    TDialogSeam::QueueMessageAnswer(mrCancel);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Save List");
    // Yes saves to the window's file at once, then the window goes.
    w->TabSource->SetTitle(QStringLiteral("Renamed"));
    TDialogSeam::QueueMessageAnswer(mrYes);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    TIniMemo again(path);
    EXPECT_EQ(again.ReadString("Table", "TitleLine.0", ""), "Renamed");
}

TEST_F(ListWindowTest, ACrosstabShowsTheCountsOfSqlAndItsCellsOpenTheirRecords)
{
    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));
    ASSERT_TRUE(x->Crosstab->Active());
    const int columns = x->Grid->ColCount();
    ASSERT_GE(columns, 3);
    EXPECT_EQ(x->windowTitle().right(9), " Crosstab");
    EXPECT_FALSE(x->Item("Save1")->isEnabled());
    int checked = 0;
    bool blankRow = false;
    for (int r = 0; r < x->Grid->FilledRows(); ++r) {
        const QString owner = x->Grid->GetCellText(0, r);
        const QString ownerWhere = owner == "Blank" ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(fn_OWNER)
                                                    : QStringLiteral("%1 = '%2'").arg(fn_OWNER, owner);
        blankRow |= owner == "Blank";
        for (int c = 1; c < columns - 1; ++c) {
            const QString priority = x->Crosstab->Fields(c)->DisplayLabel();
            const int expected = Count(ownerWhere + QStringLiteral(" AND %1 = '%2'").arg(fn_PRIORITY, priority));
            const QString text = x->Grid->GetCellText(c, r);
            EXPECT_EQ(text.isEmpty() ? 0 : text.toInt(), expected) << owner.toStdString() << "/" << priority.toStdString();
            ++checked;
        }
        EXPECT_EQ(x->Grid->GetCellText(columns - 1, r).toInt(), Count(ownerWhere)) << owner.toStdString();
    }
    EXPECT_TRUE(blankRow);
    EXPECT_GT(checked, 10);
    // The status bar counts the records the crosstab summarised, not its rows.
    EXPECT_EQ(x->StatusPanel->Panel(x->StatusPanel->GetPanel(0)).Text, "60 Records");
    Keep(x, QStringLiteral("crosstab-window"));

    // Report... and Chart... open their windows on the crosstab.
    for (const auto& [item, kind] : {std::pair{"Report1", TWindowKind::Report}, std::pair{"Chart1", TWindowKind::Chart}}) {
        const QList<QObject*> before = WindowsOfKind(kind);
        x->Item(QLatin1String(item))->trigger();
        const QList<QObject*> after = WindowsOfKind(kind);
        ASSERT_EQ(after.size(), before.size() + 1) << item;
        for (QObject* w : after)
            if (!before.contains(w))
                qobject_cast<QWidget*>(w)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A double click on a cell opens its records, titled with the owner and the priority.
    x->Grid->StringGrid()->SetRow(0);
    x->Grid->StringGrid()->SetCol(1);
    const QString owner = x->Grid->GetCellText(0, 0);
    const QString priority = x->Crosstab->Fields(1)->DisplayLabel();
    const int before = QApplication::topLevelWidgets().size();
    x->Item("List1")->trigger();
    TListViewForm* cells = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<TListViewForm*>(w); l && l->isVisible())
            cells = l;
    ASSERT_TRUE(cells);
    EXPECT_GT(QApplication::topLevelWidgets().size(), before);
    const QString ownerLabel = x->TabSource->FieldByName(fn_OWNER)->DisplayLabel();
    const QString priorityLabel = x->TabSource->FieldByName(fn_PRIORITY)->DisplayLabel();
    EXPECT_EQ(cells->TitlePanel->caption(),
              ownerLabel + " is '" + owner + "' and " + priorityLabel + " is '" + priority + "'");
    EXPECT_EQ(cells->TabSource->RecNum(),
              Count(QStringLiteral("%1 = '%2' AND %3 = '%4'").arg(fn_OWNER, owner, fn_PRIORITY, priority)));
    EXPECT_TRUE(x->isEnabled());
    EXPECT_FALSE(x->Button(TCommandId::List)->Down());
    Keep(cells, QStringLiteral("cell-list"));

    // The result table goes with the window, inside its database; no file is removed.
    const QString name = x->Crosstab->TableName();
    const QString resultDir = x->Crosstab->DatabaseName();
    const QStringList files = QDir(resultDir).entryList(QDir::Files);
    ASSERT_TRUE(Session().OpenDatabase(resultDir)->TableExists(name));
    TDialogSeam::QueueMessageAnswer(mrNo);
    x->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Session().OpenDatabase(resultDir)->TableExists(name));
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(QDir(resultDir).filePath(f))) << f.toStdString();
}

// The crosstab window reads only the fields its rows, columns, values and filter use: a
// column shown through its translations and a date column with blank dates, with and
// without a filter, still get their texts, cell for cell as the table holds them.
TEST_F(ListWindowTest, ACrosstabOnATranslatedFieldCountsWhatTheTableHolds)
{
    // Remaining effort (estimate less actual) of -1, 0 (blank), 1 or 2 hours.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = %4 % 3, %3 = %4 % 2").arg(tnLog, fn_Est_Effort, fn_Act_Effort, fn_ID), {});
    // Closing dates on three days, none on every fourth request (a blank column).
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = CASE WHEN %3 % 4 = 0 THEN NULL ELSE 45000 + %3 % 3 END").arg(tnLog, fn_CLOSE_DATE, fn_ID), {});
    log.Close();
    log.Translations = QStringList{fn_PRIORITY + QStringLiteral("=None\r\nLow\r\nMid\r\nHigh\r\nUrgent\r\nTop")};
    log.Open();
    const QStringList words{"None", "Low", "Mid", "High", "Urgent", "Top"};
    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));

    // "row|column" -> count, from the result table (the totals column left out).
    auto cells = [&] {
        QMap<QString, int> m;
        TCrosstab* t = x->Crosstab;
        for (t->First(); !t->Eof(); t->Next())
            for (int c = 1; c < t->FieldCount(); ++c)
                if (!t->Fields(c)->Calculated() && !t->Fields(c)->IsNull() && t->Fields(c)->AsInteger() != 0)
                    m[t->Fields(0)->AsString() + "|" + t->Fields(c)->DisplayLabel()] = t->Fields(c)->AsInteger();
        return m;
    };
    // The same from the table by SQL: Column is the SQL of the column's text.
    auto expected = [&](const QString& Column, const QString& Where) {
        QMap<QString, int> m;
        QSqlQuery q(db->Connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT COALESCE(NULLIF(%1, ''), 'Blank'), %2, COUNT(*) FROM %3 WHERE %4 GROUP BY 1, 2")
                               .arg(fn_OWNER, Column, tnLog, Where)));
        while (q.next())
            m[q.value(0).toString() + "|" + q.value(1).toString()] = q.value(2).toInt();
        return m;
    };
    QString translated = QStringLiteral("CASE CAST(%1 AS INTEGER)").arg(fn_PRIORITY);
    for (int i = 0; i < words.size(); ++i)
        translated += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(words[i]);
    translated += QStringLiteral(" END");

    struct Case
    {
        const char* what;
        QString column, filterField, filterValue, columnSql, where;
    };
    // The closing day in the short date format (45000 is 15 March 2023), blank without one.
    const QString closed = QStringLiteral("CASE CAST(%1 AS INTEGER) WHEN 45000 THEN '3/15/2023' WHEN 45001 THEN '3/16/2023'"
                                          " WHEN 45002 THEN '3/17/2023' ELSE 'Blank' END")
                               .arg(fn_CLOSE_DATE);
    const Case cases[] = {
        {"translated column", fn_PRIORITY, {}, {}, translated, "1 = 1"},
        {"translated column, filter on a stored field", fn_PRIORITY, fn_STATUS, "Open", translated,
         QStringLiteral("%1 = 'Open'").arg(fn_STATUS)},
        {"date column with blank dates", fn_CLOSE_DATE, {}, {}, closed, "1 = 1"},
        {"date column, filter on a stored field", fn_CLOSE_DATE, fn_STATUS, "Open", closed,
         QStringLiteral("%1 = 'Open'").arg(fn_STATUS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x->TabSource->Filters->Clear();
        if (!c.filterField.isEmpty())
            x->TabSource->Filters->AddValue(c.filterField, c.filterValue)->MatchWhole = true;
        x->Crosstab->SetColumnFieldName(c.column);
        ASSERT_TRUE(x->ComputeCrosstab()) << x->Crosstab->BuildError.toStdString();
        const QMap<QString, int> want = expected(c.columnSql, c.where);
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(cells(), want);
        int total = 0;
        for (int n : want)
            total += n;
        EXPECT_EQ(x->Crosstab->CountedRecords, total);
    }
}

TEST_F(ListWindowTest, ACrosstabOverNoRecordsIsAtLeast400Wide)
{
    log.Filters->AddValue(fn_STATUS, QStringLiteral("No such status"))->MatchWhole = true;
    log.SetSortOrFilter(true);
    TCrossTabForm* x = CreateCrossTabForm();
    x->resize(200, 200);
    x->ShowCrosstab(&log);
    EXPECT_GE(x->width(), 400);
}

TEST_F(ListWindowTest, RefreshCodes)
{
    TListViewForm* w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("Requests")));
    const int open = Count(QStringLiteral("%1 = 'Open'").arg(fn_STATUS));
    ASSERT_GT(open, 0);
    ASSERT_LT(open, 60);

    // Codes 1 to 3 re-apply the view: a changed filter takes effect; 0 and 7 redisplay it.
    struct Case
    {
        int code;
        bool openOnly;
    };
    for (const Case& c : {Case{rcRecordSetChanged, true}, Case{rcViewChanged, true}, Case{rcTargetsChanged, true},
                          Case{rcSortChanged, false}}) {
        if (c.openOnly && w->TabSource->Filters->Count() == 0)
            w->TabSource->Filters->AddValue(fn_STATUS, QStringLiteral("Open"))->MatchWhole = true;
        if (!c.openOnly)
            w->TabSource->Filters->Clear();
        SendRefresh(w, c.code);
        EXPECT_EQ(w->TabSource->RecNum(), c.openOnly ? open : 60) << c.code;
        EXPECT_GT(w->Grid->FilledRows(), 0) << c.code;
    }

    // Code 6: another program changed a request; the list shows its new title.
    const int id = w->Grid->GetCellText(0, 0).toInt();
    QProcess other;
    other.start(vesktest::helperProgram(QStringLiteral("analysis"), QStringLiteral("requests")),
                {dir, QString::number(id), QStringLiteral("Changed by the other desk")});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    QList<int> changed{id};
    ChangedRecords = &changed;
    SendRefresh(w, rcRecordsChangedElsewhere);
    ChangedRecords = nullptr;
    const int titleColumn = [&] {
        for (int c = 0; c < w->Grid->ColCount(); ++c)
            if (Column(w, c).contains(QStringLiteral("Changed by the other desk")))
                return c;
        return -1;
    }();
    EXPECT_GE(titleColumn, 0);

    // A crosstab: code 6 leaves it alone; code 2 computes it again, unless it is hidden.
    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));
    EXPECT_EQ(x->Crosstab->CountedRecords, 60);
    x->TabSource->Filters->AddValue(fn_STATUS, QStringLiteral("Open"))->MatchWhole = true;
    SendRefresh(x, rcRecordsChangedElsewhere);
    EXPECT_EQ(x->Crosstab->CountedRecords, 60);
    x->hide();
    for (int code : {rcViewChanged, rcSortChanged, rcDefinitionChanged, rcRecordSetChanged, rcRulesChanged})
        SendRefresh(x, code);
    EXPECT_EQ(x->Crosstab->CountedRecords, 60);
    x->show();
    SendRefresh(x, rcDefinitionChanged);
    EXPECT_EQ(x->Crosstab->CountedRecords, open);
}

// A list's Data Properties window takes no input while the list reads its records: when a
// refresh code from another window re-reads the view, and when Refresh reads a view that is
// not open; after the scan it takes input again. Another list's scan leaves it alone.
TEST_F(ListWindowTest, TheDataPropertiesWindowWaitsWhileItsListScans)
{
    TListViewForm* w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("Requests")));
    TListViewForm* other = CreateListViewForm();
    ASSERT_TRUE(other->OpenList(&log, QStringLiteral("Others")));
    w->Item("Filter1")->trigger();
    TDataPropForm* props = DataPropForm();
    ASSERT_TRUE(props && props->isVisible());
    ASSERT_EQ(props->OwnerWindow(), w);
    auto takesInput = [props] {
        return props->isEnabled() && props->CancelButton->isEnabled() && props->HelpButton->isEnabled();
    };
    QList<bool> inputDuringScans;
    for (TListViewForm* list : {w, other})
        list->TabSource->BeforeScan = [&](QObject*) { inputDuringScans << takesInput(); };
    struct Case
    {
        const char* road;
        TListViewForm* list;
        std::function<void(TListViewForm*)> scan;
        bool input;
    };
    const auto recordSetChanged = [](TListViewForm* list) {
        list->TabSource->Filters->AddValue(fn_STATUS, QStringLiteral("Open"))->MatchWhole = true;
        SendRefresh(list, rcRecordSetChanged);
    };
    const auto refreshClosed = [](TListViewForm* list) {
        list->TabSource->Close();
        list->Item("Refresh1")->trigger();
    };
    for (const Case& c : {Case{"re-read", w, recordSetChanged, false}, Case{"refresh of a closed view", w, refreshClosed, false},
                          Case{"another list's re-read", other, recordSetChanged, true}}) {
        SCOPED_TRACE(c.road);
        inputDuringScans.clear();
        c.scan(c.list);
        ASSERT_FALSE(inputDuringScans.isEmpty()) << "no scan";
        EXPECT_EQ(inputDuringScans, QList<bool>(inputDuringScans.size(), c.input));
        EXPECT_TRUE(takesInput());
    }
    for (TListViewForm* list : {w, other})
        list->TabSource->BeforeScan = nullptr;
    props->CloseNow();
}

// The paging row moves the list a set or a record at a time and to its ends.
TEST_F(ListWindowTest, ThePagingRowMovesTheList)
{
    TListViewForm* w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("Pages")));
    w->resize(w->width(), 400);
    QApplication::processEvents();
    auto top = [&] { return w->Grid->GetCellText(0, 0).trimmed().toInt(); };
    auto click = [&](TCommandId Id) {
        QTest::mouseClick(w->Button(Id), Qt::LeftButton);
        QApplication::processEvents();
        return top();
    };
    const int rows = w->Grid->FilledRows();
    ASSERT_GT(rows, 5);
    ASSERT_LT(rows, 60);
    ASSERT_EQ(top(), 1);
    const int second = click(TCommandId::NextPage);
    EXPECT_GT(second, 1);
    EXPECT_EQ(click(TCommandId::Next), second + 1);
    EXPECT_EQ(click(TCommandId::Prior), second);
    EXPECT_EQ(click(TCommandId::PriorPage), 1);
    click(TCommandId::Last);
    EXPECT_EQ(w->Grid->GetCellText(0, w->Grid->FilledRows() - 1).trimmed(), "60");
    EXPECT_EQ(click(TCommandId::First), 1);
}

TEST_F(ListWindowTest, RowAndColumnLinesComeBackIndependently)
{
    struct Case
    {
        bool rows, columns;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}, Case{true, true}}) {
        {
            TListViewForm* w = CreateListViewForm();
            ASSERT_TRUE(w->OpenList(&log, QStringLiteral("Lines")));
            if (w->Item("RowLines1")->isChecked() != c.rows)
                w->Item("RowLines1")->trigger();
            if (w->Item("ColumnLines1")->isChecked() != c.columns)
                w->Item("ColumnLines1")->trigger();
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TListViewForm* w = CreateListViewForm();
        ASSERT_TRUE(w->OpenList(&log, QStringLiteral("Lines")));
        EXPECT_EQ(w->Item("RowLines1")->isChecked(), c.rows);
        EXPECT_EQ(w->Item("ColumnLines1")->isChecked(), c.columns);
        EXPECT_EQ(bool(w->Grid->Options() & gridRowLines), c.rows);
        EXPECT_EQ(bool(w->Grid->Options() & gridColLines), c.columns);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ListWindowTest, ViewFilesOpenInTheirWindowsWithTheSameContent)
{
    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));
    const QString path = QDir(vesktest::newTempDir()).filePath(QStringLiteral("owners.zvx"));
    // The Save button of a window without a file asks for one.
    TDialogSeam::QueueFileAnswer(path);
    x->Button(TCommandId::SaveRecord)->Click();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(x->Button(TCommandId::SaveRecord)->Down());
    QStringList cells;
    for (int c = 0; c < x->Grid->ColCount(); ++c)
        cells << Column(x, c);
    EXPECT_TRUE(x->windowTitle().endsWith(" - owners Crosstab")) << x->windowTitle().toStdString();

    QWidget* opened = OpenViewFilePath(path);
    auto* y = qobject_cast<TCrossTabForm*>(opened);
    ASSERT_TRUE(y);
    EXPECT_FALSE(qobject_cast<TListViewForm*>(opened));
    QStringList again;
    for (int c = 0; c < y->Grid->ColCount(); ++c)
        again << Column(y, c);
    EXPECT_EQ(again, cells);
    EXPECT_FALSE(y->Item("Save1")->isEnabled());

    // A list file opens as a list with the file's columns.
    TListViewForm* w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("Few columns")));
    w->TabSource->FieldList = QStringList{fn_ID, fn_Title};
    const QString listPath = QDir(vesktest::newTempDir()).filePath(QStringLiteral("few.zvl"));
    ASSERT_TRUE(w->SaveViewFile(listPath, w->TabSource));
    auto* z = qobject_cast<TListViewForm*>(OpenViewFilePath(listPath));
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->FromFile);
    QStringList visible;
    for (int i = 0; i < z->TabSource->FieldCount(); ++i)
        if (z->TabSource->Fields(i)->Visible())
            visible << z->TabSource->Fields(i)->FieldName();
    EXPECT_EQ(visible, QStringList({fn_ID, fn_Title}));
    EXPECT_EQ(z->windowTitle(), "Few columns - few List");

    // A report file (its extension in any case) goes to the report window, which says
    // when it cannot read one: nothing opens.
    const QString report = vesktest::newFile(QStringLiteral("weekly.ZVR"), "[Report]\r\n");
    EXPECT_EQ(OpenViewFilePath(report), nullptr);
    ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Cannot Open File");
    EXPECT_TRUE(TDialogSeam::ShownMessages().last().Text.startsWith("Corrupt Report File."))
        << TDialogSeam::ShownMessages().last().Text.toStdString();
}

// A view file cut short (a copy or a save that stopped half way) would open as another
// view: a list without its filter shows every request. Each kind says that the file is
// damaged and opens nothing.
TEST_F(ListWindowTest, ViewFilesCutShortSayTheyAreDamaged)
{
    const QString folder = vesktest::newTempDir(QStringLiteral("cut"));
    TListViewForm* w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("High priority")));
    w->TabSource->Filters->AddValue(fn_PRIORITY, QStringLiteral("1"));
    const QString listPath = folder + QStringLiteral("/high.zvl");
    ASSERT_TRUE(w->SaveViewFile(listPath, w->TabSource));
    w->close();
    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));
    const QString crosstabPath = folder + QStringLiteral("/owners.zvx");
    TDialogSeam::QueueFileAnswer(crosstabPath);
    x->Button(TCommandId::SaveRecord)->Click();
    ASSERT_TRUE(QFileInfo::exists(crosstabPath));
    x->close();

    struct Case
    {
        QString path;
        QString text;
    };
    const Case cases[] = {
        {listPath, QStringLiteral("The list file is damaged: ")},
        {crosstabPath, QStringLiteral("Corrupt Crosstab File.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Whole, the file opens; cut anywhere but at a line's end, it does not.
        bytes.chop(bytes.size() / 2);
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        // Cut in a key: a cut in a value cannot be told from a whole line without its break.
        bytes.truncate(bytes.lastIndexOf('='));
        const QString cut = c.path + QStringLiteral(".cut.") + QFileInfo(c.path).suffix();
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        TDialogSeam::Reset();
        QWidget* whole = OpenViewFilePath(c.path);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
        whole->close();
        EXPECT_EQ(OpenViewFilePath(cut), nullptr);
        ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
        EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Cannot Open File");
        EXPECT_TRUE(TDialogSeam::ShownMessages().last().Text.startsWith(c.text))
            << TDialogSeam::ShownMessages().last().Text.toStdString();
        EXPECT_TRUE(TDialogSeam::ShownMessages().last().Text.endsWith(cut))
            << TDialogSeam::ShownMessages().last().Text.toStdString();
    }
    // The saved list opens with its filter.
    auto* high = qobject_cast<TListViewForm*>(OpenViewFilePath(listPath));
    ASSERT_TRUE(high);
    EXPECT_EQ(high->TabSource->Filters->Count(), 1);
    high->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A list file cut exactly at a line's end has no half line to give it away: a title count
// its title lines do not back, a key or a section cut short are refused as damaged. Cut
// right before its filters it reads as a view saved sorted or filtered with none of its
// own (as a user with a record restriction saves one) and opens unfiltered. A whole file
// whose last line lacks its line break (as an editor or a script may write it) opens as
// saved.
TEST_F(ListWindowTest, ListFilesCutAtALineEndAreDamagedAndWholeOnesOpen)
{
    const QString folder = vesktest::newTempDir(QStringLiteral("cutline"));
    TListViewForm* w = CreateListViewForm();
    ASSERT_TRUE(w->OpenList(&log, QStringLiteral("High priority")));
    w->TabSource->Filters->AddValue(fn_PRIORITY, QStringLiteral("1"));
    w->TabSource->Sorts = QStringList{fn_OWNER};
    w->TabSource->SetSortOrFilter(true);
    w->TabSource->TitleLines = QStringList{QStringLiteral("High"), QStringLiteral("priority")};
    const QString listPath = folder + QStringLiteral("/high.zvl");
    ASSERT_TRUE(w->SaveViewFile(listPath, w->TabSource));
    w->close();
    QFile file(listPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    ASSERT_TRUE(whole.endsWith("\r\n"));
    const qsizetype filters = whole.indexOf("[Filters]");
    const qsizetype title = whole.indexOf("TitleLine.1=");
    ASSERT_GT(filters, 0) << whole.toStdString();
    ASSERT_GT(title, 0) << whole.toStdString();

    struct Case
    {
        const char* name;
        QByteArray text;
        bool opens;
        int filters = 1;   // what it opens with
    };
    const Case cases[] = {
        {"cut before its filters", whole.left(filters), true, 0},
        {"cut before its second title line", whole.left(title), false},
        {"whole without the last line break", whole.chopped(2), true},
        {"cut in a key", whole.left(filters + 14), false},
        {"cut in a section's name", whole.left(filters + 4), false},
        {"a NUL byte at its end", whole + QByteArray(1, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/case.zvl");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.text);
        out.close();
        TDialogSeam::Reset();
        auto* opened = qobject_cast<TListViewForm*>(OpenViewFilePath(path));
        if (c.opens) {
            ASSERT_TRUE(opened);
            EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
            EXPECT_EQ(opened->TabSource->Filters->Count(), c.filters);
            EXPECT_EQ(opened->TabSource->Sorts, c.filters ? QStringList{fn_OWNER} : QStringList());
            opened->close();
            continue;
        }
        EXPECT_EQ(opened, nullptr);
        ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
        EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Cannot Open File");
        EXPECT_TRUE(TDialogSeam::ShownMessages().last().Text.startsWith("The list file is damaged: "))
            << TDialogSeam::ShownMessages().last().Text.toStdString();
        EXPECT_TRUE(TDialogSeam::ShownMessages().last().Text.endsWith(path));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The menus, the grid's menu and the tool buttons of a list and of a crosstab as the
// windows have always had them: every caption, object name, shortcut and state in order
// (the desktop roads press these keys and the tests find the items by these names).
TEST_F(ListWindowTest, MenusAndToolButtonsStayAsTheyWere)
{
    TListViewForm* list = CreateListViewForm();
    ASSERT_TRUE(list->OpenList(&log, QStringLiteral("Requests")));
    const QString listExpected = QStringLiteral(R"(bar|&File|File1
File1|&New Work Request...|NewWorkRequest1|Ctrl+N|off
File1|Open &WorkRequest...|OpenWorkRequest1|Ctrl+W|on
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|-
File1|&Open...|Open1|Ctrl+O|on
File1|&Save...|Save1|Ctrl+S|off
File1|Save &As...|SaveAs1||on
File1|D&elete All|DeleteAll1||off|hidden
File1|-
File1|P&rint Work Request|PrintWorkRequest1||on
File1|&Print Default Report|PrintDefaultReport1|Ctrl+P|on
File1|Sen&d...|Send1||on
File1|-
File1|&Close|Close1|Alt+F4|on
bar|&View|View1
View1|&Refresh|Refresh1|F5|on
View1|Reloa&d|Reload1||on
bar|F&ormat|Format1
Format1|&Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
Format1|&Set Title|SetTitle1||on
Format1|-
Format1|&Row Lines|RowLines1||on|checked
Format1|&Column Lines|ColumnLines1||on|checked
Format1|&Autosize Columns|AutosizeColumns1||on|checked
Format1|Fit &Width|FitWidth1||on|checked
bar|&Tools|Tools1
Tools1|&Crosstab...|Crosstab1||on
Tools1|Char&t...|Chart1||on
Tools1|&Report...|Report1||on
Tools1|&Detail Report...|DetailReport1||on
Tools1|-
Tools1|&Search Work Requests...|SearchWorkRequests1||on
Tools1|Search &Knowledge Base...|SearchKnowledgeBase1||on
Tools1|&Project Tree...|ProjectTree1||on
Tools1|Change &History...|ChangeHistory1||off
bar|&Data|Data1
Data1|&Sort...|Sort1||on
Data1|&Filter...|Filter1||on
Data1|&Columns...|Columns1||on
Data1|&Records...|Records1||on
bar|&Window|Window
PopupMenu|Open...|PopOpen1||on
PopupMenu|View Detail...|PopViewDetail1||on
PopupMenu|Print...|PopPrint1||on
PopupMenu|-
PopupMenu|Detail Report...|PopDetailReport1||on
PopupMenu|Data Properties...|DataProperties1||on
button|NewButton|off
button|ViewButton|on
button|DetailButton|on
button|OpenButton|on
button|SaveButton|on
button|PrintButton|on
button|RefreshButton|on
button|SearchButton|on
button|btnFirst|on
button|BtnPriorPage|on
button|BtnPrior|on
button|BtnNext|on
button|BtnNextPage|on
button|BtnLast|on
button|SortButton|on
button|FilterButton|on
button|ColsButton|on
button|RecsButton|on
button|SizeButton|on
button|CrosstabButton|on
button|ChartButton|on
button|ReportButton|on
button|ProjectButton|on
button|LeftShiftButton|off
button|RightShiftButton|on)");
    EXPECT_EQ(vesktest::MenuTree(list, true).join(QLatin1Char('\n')), listExpected);
    EXPECT_EQ(vesktest::SharedItemAccelerators(list), QStringList());

    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));
    const QString crosstabExpected = QStringLiteral(R"(bar|&File|File1
File1|&New Work Request...|NewWorkRequest1|Ctrl+N|off|hidden
File1|Open &WorkRequest...|OpenWorkRequest1|Ctrl+W|off|hidden
File1|&List...|List1||on
File1|&View Detail...|ViewDetail1|Ctrl+D|on
File1|-
File1|&Open...|Open1|Ctrl+O|on
File1|&Save...|Save1|Ctrl+S|off
File1|Save &As...|SaveAs1||on
File1|-
File1|&Print Default Report|PrintDefaultReport1|Ctrl+P|on
File1|Sen&d...|Send1||on
File1|-
File1|&Close|Close1|Alt+F4|on
bar|&View|View1
View1|&Refresh|Refresh1|F5|on
bar|F&ormat|Format1
Format1|&Font...|Font1||on
Format1|&Bold Font|BoldFont1||on
Format1|&Set Title|SetTitle1||on
Format1|-
Format1|&Row Lines|RowLines1||on|checked
Format1|&Column Lines|ColumnLines1||on|checked
Format1|&Autosize Columns|AutosizeColumns1||on
Format1|Fit &Width|FitWidth1||on|checked
bar|&Tools|Tools1
Tools1|&Crosstab...|Crosstab1||off|hidden
Tools1|Char&t...|Chart1||on
Tools1|&Report...|Report1||on
Tools1|&Detail Report...|DetailReport1||on
Tools1|-
bar|&Data|Data1
Data1|&Sort...|Sort1||on
Data1|&Filter...|Filter1||on
Data1|&Columns...|Columns1||on
Data1|&Records...|Records1||on
Data1|&Table...|Table1||on
bar|&Window|Window
PopupMenu|List...|PopOpen1||on
PopupMenu|View Detail...|PopViewDetail1||on
PopupMenu|-
PopupMenu|Detail Report...|PopDetailReport1||on
PopupMenu|Data Properties...|DataProperties1||on
button|CellListButton|on
button|DetailButton|on
button|OpenButton|on
button|SaveButton|on
button|PrintButton|on
button|RefreshButton|on
button|btnFirst|on
button|BtnPriorPage|on
button|BtnPrior|on
button|BtnNext|on
button|BtnNextPage|on
button|BtnLast|on
button|SortButton|on
button|FilterButton|on
button|ColsButton|on
button|RecsButton|on
button|TableButton|on
button|SizeButton|on
button|ChartButton|on
button|ReportButton|on
button|LeftShiftButton|off
button|RightShiftButton|off)");
    EXPECT_EQ(vesktest::MenuTree(x, true).join(QLatin1Char('\n')), crosstabExpected);
}

TEST_F(ListWindowTest, SaveDialogsPictures)
{
    for (bool list : {true, false}) {
        TViewGridForm* w = list ? static_cast<TViewGridForm*>(CreateListViewForm()) : CreateCrossTabForm();
        QFileDialog* dialog = w->SaveDialog->CreateDialog(w);
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->windowTitle(), list ? "Save List" : "Save Crosstab");
        vesktest::KeepPicture(dialog->grab().toImage(),
                              QStringLiteral("%1-save-dialog").arg(list ? "list" : "crosstab") + Scale());
        dialog->close();
        delete dialog;
        w->close();
    }
}

} // namespace

namespace {
// The key of each shown item of a menu ("&" and the letter after it), with the captions
// that share one.
QMap<QChar, QStringList> Accelerators(QMenu* Menu)
{
    QMap<QChar, QStringList> keys;
    for (QAction* a : Menu->actions()) {
        const QString text = a->text();
        const int at = text.indexOf(QLatin1Char('&'));
        if (a->isVisible() && !a->isSeparator() && at >= 0 && at + 1 < text.size())
            keys[text.at(at + 1).toUpper()] << text;
    }
    return keys;
}
} // namespace

// An administrator's crosstab: its File menu has no Delete All (the crosstab removes it and
// the administrator's menu commands do not bring it back), and no key is on two items. The
// list window keeps Delete All, as "D&elete All": "Save &As..." holds the A.
TEST_F(ListWindowTest, TheCrosstabFileMenuHasNoDeleteAllAndNoKeyTwice)
{
    TZorvPermission permission;
    permission.SelectGroup(QStringLiteral("System"));
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    TCrossTabForm* x = CreateCrossTabForm();
    ASSERT_TRUE(x->ShowCrosstab(&log));
    auto* file = x->findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(file, nullptr);
    const auto keys = Accelerators(file);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.value().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(file->actions().contains(x->Item(QStringLiteral("DeleteAll1"))));

    TListViewForm* list = CreateListViewForm();
    ASSERT_TRUE(list->OpenList(&log, QStringLiteral("Requests")));
    auto* listFile = list->findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(listFile, nullptr);
    EXPECT_EQ(Accelerators(listFile).value(QLatin1Char('A')), (QStringList{"Save &As..."}));
    EXPECT_EQ(Accelerators(listFile).value(QLatin1Char('E')), (QStringList{"D&elete All"}));
    EXPECT_EQ(vesktest::SharedItemAccelerators(list), QStringList());
    EXPECT_EQ(vesktest::SharedItemAccelerators(x), QStringList());
}
