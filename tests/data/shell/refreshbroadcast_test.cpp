// The refresh broadcasts: who receives a code, in which order, and who never does.
#include "data/shell/refreshbroadcast.h"

#include "platform/db/table.h"
#include "platform/ui/refreshevent.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every window writes "<name>:<code>" into one shared journal for the codes it handles.
QStringList journal;

// Joins the window register on construction and has no code of its own to leave it, yet a later
// check expects a destroyed window to be gone, so the register itself must drop it. An empty set
// of codes means that the window handles every code.
class RecordingWindow : public QObject
{
public:
    RecordingWindow(const QString& name, TWindowKind kind, QSet<int> handled = {})
        : handled(std::move(handled))
    {
        // The journal entry is built from the object name, so each window needs a distinct one for
        // the expected lists to tell them apart.
        setObjectName(name);
        RegisterWindow(this, kind);
    }
    bool event(QEvent* e) override
    {
        // The cast below relies on this check: only an event with the refresh type carries a code
        // to read.
        if (e->type() != TRefreshEvent::EventType())
            return QObject::event(e);
        const int code = static_cast<TRefreshEvent*>(e)->Code();
        // A code outside a non-empty set goes to the base class and leaves no journal line.
        if (!handled.isEmpty() && !handled.contains(code))
            return QObject::event(e);
        journal << objectName() + QLatin1Char(':') + QString::number(code);
        e->accept();
        return true;
    }
    QSet<int> handled;
};

class RefreshBroadcastTest : public ::testing::Test
{
protected:
    // The journal lives outside the fixture and would otherwise carry lines from one test into the
    // next.
    void SetUp() override { journal.clear(); }
    // One window of each kind, created in a mixed order, the main window second.
    void OpenWindows()
    {
        // The creation order matters, because the tests compare whole journals. Being second, the
        // main window shows whether a broadcast follows the register or puts it first.
        list1 = std::make_unique<RecordingWindow>("list1", TWindowKind::List);
        main = std::make_unique<RecordingWindow>(
            "main", TWindowKind::Main, QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11});
        report = std::make_unique<RecordingWindow>("report", TWindowKind::Report);
        crosstab = std::make_unique<RecordingWindow>("crosstab", TWindowKind::Crosstab);
        lookup = std::make_unique<RecordingWindow>("lookup", TWindowKind::Lookup);
        chart = std::make_unique<RecordingWindow>("chart", TWindowKind::Chart);
        list2 = std::make_unique<RecordingWindow>("list2", TWindowKind::List);
    }
    // The request window is not created by OpenWindows, so a test opts in to it by filling this
    // pointer.
    std::unique_ptr<RecordingWindow> list1, main, report, crosstab, lookup, chart, list2, request;
};

} // namespace

TEST_F(RefreshBroadcastTest, ListBroadcastGoesToMainThenListsSkippingTheSender)
{
    OpenWindows();
    // With a null sender nobody is skipped. The main window comes first although list1 registered
    // before it, and report, crosstab, lookup and chart get nothing.
    BroadcastToListWindows(nullptr, rcRecordsChangedElsewhere);
    EXPECT_EQ(journal, (QStringList{"main:6", "list1:6", "list2:6"}));

    journal.clear();
    BroadcastToListWindows(list1.get(), rcTargetsChanged);
    EXPECT_EQ(journal, (QStringList{"main:7", "list2:7"}));

    journal.clear();
    BroadcastToListWindows(main.get(), rcLogTableChanged);
    EXPECT_EQ(journal, (QStringList{"list1:10", "list2:10"}));

    // A code the main window does not handle changes nothing there.
    journal.clear();
    // Code 8 is missing from the main window's set, so only the two lists write a line.
    BroadcastToListWindows(nullptr, rcShowFoundRecord);
    EXPECT_EQ(journal, (QStringList{"list1:8", "list2:8"}));

    // A closed window leaves the register.
    list1.reset();
    journal.clear();
    BroadcastToListWindows(nullptr, rcSortChanged);
    EXPECT_EQ(journal, (QStringList{"main:1", "list2:1"}));
}

TEST_F(RefreshBroadcastTest, TableChangeReachesTheKindsOfItsTableButNeverTheOwner)
{
    OpenWindows();
    request = std::make_unique<RecordingWindow>("request", TWindowKind::Request);
    struct Case
    {
        QString table;
        RecordingWindow* owner;
        QStringList expected;
    };
    // "LOG" and "Log" must select the same windows, so the table name is matched without regard to
    // case. The request window registered last but is expected first; the others follow in
    // creation order.
    const QList<Case> cases{
        {"Log", nullptr, {"request:5", "list1:5", "main:5", "report:5", "chart:5", "list2:5"}},
        {"LOG", list1.get(), {"request:5", "main:5", "report:5", "chart:5", "list2:5"}},
        {"Log", main.get(), {"request:5", "list1:5", "report:5", "chart:5", "list2:5"}},
        {"Log", request.get(), {"list1:5", "main:5", "report:5", "chart:5", "list2:5"}},
        {"Target", nullptr, {"report:5", "lookup:5"}},
        {"Target", lookup.get(), {"report:5"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        // The window to leave out is not passed to the broadcast: it is known only as the owner
        // given to the table here.
        auto* table = new TTable(c.owner);
        table->SetTableName(c.table);
        BroadcastTableChange(table, rcUserChanged);
        delete table;
        EXPECT_EQ(journal, c.expected) << c.table.toStdString() << " owned by "
                                       << (c.owner ? c.owner->objectName().toStdString() : "none");
    }
}

TEST_F(RefreshBroadcastTest, WithoutARequestWindowChangesStillReachMainAndLists)
{
    OpenWindows();
    TTable table;
    table.SetTableName("Log");
    BroadcastTableChange(&table, rcRecordsChangedElsewhere);
    EXPECT_EQ(journal, (QStringList{"list1:6", "main:6", "report:6", "chart:6", "list2:6"}));
    // A kind without an open window yields null here, while the list kind returns its windows in
    // the order they registered.
    EXPECT_EQ(FindWindowOfKind(TWindowKind::Request), nullptr);
    EXPECT_EQ(WindowsOfKind(TWindowKind::List), (QList<QObject*>{list1.get(), list2.get()}));
}
