// Speed of the two views of this folder, in-process on the offscreen platform:
//  - the change history of a request with 2,000 change rows (10 changed fields each, a
//    memo excerpt in every fifth) built from the change table and set into the viewer, until
//    its first screen is painted (the time to lay out the whole page is printed after it);
//  - the detail view of a 200-request list through "Table.htm": the window made, the
//    document built and shown and painted.
// Each is run five times in a process that first showed a window, as the main window is
// shown before either view opens. The first open of the process is printed beside the
// median of the five, since the user meets it once in every session ("history first open
// ms", "history ms", "list detail first open ms", "list detail ms"). Run as a whole, the
// benchmark starts itself once per view and round, the two views in turn in fresh
// processes, and prints min, median and max of the first opens and of the medians.
// Those processes write their rows and open the views on them at once, so the rows are in
// the page cache. As a user's first open of a session meets them, each round also has a
// cold run of each view beside the warm one: the server directory written by a process of
// its own, every one of its files dropped from the page cache once written and closed
// (posix_fadvise DONTNEED), then the view opened in a fresh process; printed as the same
// figures "(cold files)", with the load.
// The figures the user meets are the first screens: each round also opens each view once
// in a fresh process on a server directory dropped from the page cache, as the program
// opens it (the history through its command's routine, the list detail through the
// detail view's), and times the call until the view's first screen with the page on it
// has been painted ("history first screen ms", "list detail first screen ms").
// Run by hand: build/bin/views_bench [rounds]   (VIEWS_BENCH_HISTORY_ONLY or
// VIEWS_BENCH_LIST_ONLY runs one view in this process; with VIEWS_BENCH_PREPARE=folder the
// process only writes the server directory there, with VIEWS_BENCH_COLD=folder it opens
// the views on the one written there; VIEWS_BENCH_FIRST_SCREEN=history or list with
// VIEWS_BENCH_COLD times that view's first screen alone)
#include "app/detail/changeinfoform.h"
#include "app/detail/htmlview.h"
#include "app/detail/printviewform.h"

#include "benchsupport.h"

#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/logins.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/changehtml.h"
#include "services/printdetail.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPointer>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

// With VIEWS_BENCH_DUMP set, the pages built are written into that folder, so that a change
// of speed can be checked to leave them as they were.
void Dump(const QString& Name, const QStringList& Lines)
{
    const QString dir = qEnvironmentVariable("VIEWS_BENCH_DUMP");
    if (dir.isEmpty())
        return;
    QFile file(dir + QLatin1Char('/') + Name);
    if (file.open(QIODevice::WriteOnly))
        file.write(Lines.join(QLatin1Char('\n')).toUtf8());
}

QString ChangeText(int Row)
{
    QString text = QStringLiteral("[Log.Edits]\r\n");
    for (int f = 1; f <= 10; ++f)
        text += QStringLiteral("Text%1_.1=old value %2\r\nText%1_.2=new value %3 <b>\r\n").arg(f % 5 + 1).arg(Row).arg(Row + 1);
    if (Row % 5 == 0)
        text += QStringLiteral("[Log.Description_]\r\nInf=0,0,12,5,7,3,,\r\nThe printer on the second floor\r\n"
                               "jams removed inserted on every page\r\nsince Monday.\r\n");
    return text;
}

// Drops every file below Folder from the page cache (written and closed before).
void DropFromPageCache(const QString& Folder)
{
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Runs this program as a child with one more variable set; its standard output. Ok tells
// whether it ran to its end.
QByteArray RunChild(const char* Variable, const QString& Value, bool& Ok)
{
    Ok = false;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(Variable), Value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) {
        std::printf("%s run failed\n", Variable);
        return QByteArray();
    }
    Ok = true;
    return child.readAllStandardOutput();
}

// Notes the end of the first paint of a viewer that shows a page: the paint is delivered
// from here, and the time taken once it returns.
class TFirstScreenWatch : public QObject
{
public:
    explicit TFirstScreenWatch(const QElapsedTimer& Clock) : m_clock(Clock) {}
    // The ms from the clock's start to the end of the first paint; negative until then.
    double PaintedMs = -1;

    void Watch(THtmlView* Viewer)
    {
        m_viewer = Viewer;
        Viewer->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint && m_viewer && m_viewer->isVisible()
            && m_viewer->document()->characterCount() > 1) {
            Watched->removeEventFilter(this);
            QCoreApplication::sendEvent(Watched, Event);
            PaintedMs = double(m_clock.nsecsElapsed()) / 1e6;
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    const QElapsedTimer& m_clock;
    QPointer<THtmlView> m_viewer;
};

// With VIEWS_BENCH_DUMP set, pictures of a view's window: at its first screen, and once the
// whole page has arrived (scrolled to its end).
void DumpPictures(QWidget* Window, THtmlView* Viewer, const QString& Name, const std::function<bool()>& Complete)
{
    const QString dir = qEnvironmentVariable("VIEWS_BENCH_DUMP");
    if (dir.isEmpty())
        return;
    Window->grab().save(dir + QLatin1Char('/') + Name + QStringLiteral("-first-screen.png"));
    QElapsedTimer limit;
    limit.start();
    while (!Complete() && limit.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Viewer->document()->documentLayout()->documentSize();
    QApplication::processEvents();
    Viewer->verticalScrollBar()->setValue(Viewer->verticalScrollBar()->maximum());
    Window->grab().save(dir + QLatin1Char('/') + Name + QStringLiteral("-whole-end.png"));
    Dump(Name + QStringLiteral("-shown.txt"), {Viewer->toPlainText()});
}

// Opens the requests of Database as the list detail shows them: the columns of the main
// window's default list.
void OpenListOfRequests(TFilterTable& Log, const QString& Database)
{
    Log.SetDatabaseName(Database);
    Log.SetTableName(tnLog);
    Log.Open();
    const QStringList columns{fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_Project, fn_OPEN_DATE};
    for (int i = 0; i < Log.FieldCount(); ++i)
        Log.Fields(i)->SetVisible(columns.contains(Log.Fields(i)->FieldName(), Qt::CaseInsensitive));
}

// Runs the event loop until the watched viewer's first paint has ended (two minutes at
// most) and prints the time as "<Name> first screen ms"; false without a paint.
bool WaitForFirstScreen(const TFirstScreenWatch& Watch, const char* Name)
{
    QElapsedTimer limit;
    limit.start();
    while (Watch.PaintedMs < 0 && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (Watch.PaintedMs < 0) {
        std::printf("%s: no first screen within two minutes\n", Name);
        return false;
    }
    std::printf("%s first screen ms: %.1f\n", Name, Watch.PaintedMs);
    std::fflush(stdout);
    return true;
}

// The first screen of one view in this fresh process: from the call that opens it until
// its page is painted.
int TimeFirstScreen(const QString& View, const QString& Database)
{
    QElapsedTimer t;
    TFirstScreenWatch watch(t);
    if (View == QLatin1String("history")) {
        t.start();
        OpenChangeHistory(QStringLiteral("7"), true);
        if (TChangeInfoForm* form = ChangeInfoForm())
            watch.Watch(form->HTMLViewer1);
        if (!WaitForFirstScreen(watch, "history"))
            return 1;
        TChangeInfoForm* form = ChangeInfoForm();
        DumpPictures(form, form->HTMLViewer1, QStringLiteral("history"), [form] { return form->PageComplete(); });
        delete form;
        return 0;
    }
    TemplateInfo.PrintTemplate = QStringLiteral("Table.htm");
    TFilterTable log;
    OpenListOfRequests(log, Database);
    t.start();
    ShowRecordDetail(&log, QString(), QString(), pvShow, pvChooser, nullptr, QStringLiteral("All requests"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TPrintViewForm*>(w))
            watch.Watch(f->HTMLViewer);
    if (!WaitForFirstScreen(watch, "list detail"))
        return 1;
    QList<QPointer<TPrintViewForm>> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TPrintViewForm*>(w))
            forms.append(f);
    if (!forms.isEmpty()) {
        TPrintViewForm* form = forms.first();
        DumpPictures(form, form->HTMLViewer, QStringLiteral("list"), [form] { return form->HTMLViewer->PageComplete(); });
    }
    for (const QPointer<TPrintViewForm>& f : forms)
        delete f.data();
    return 0;
}

// The parent: each view alone in a fresh process, the two in turn; the figures each
// child printed are gathered by their names. Each warm run is followed by a cold one.
int RunRounds(int Rounds)
{
    std::map<std::string, std::vector<double>> figures;
    auto gather = [&](const QByteArray& Output, const std::string& Suffix) {
        for (const QByteArray& line : Output.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                figures[line.left(colon).toStdString() + Suffix].push_back(line.mid(colon + 1).trimmed().split(' ').value(0).toDouble());
        }
    };
    for (int round = 0; round < Rounds; ++round) {
        for (const char* only : {"VIEWS_BENCH_HISTORY_ONLY", "VIEWS_BENCH_LIST_ONLY"}) {
            bool ok = false;
            const QByteArray warm = RunChild(only, QStringLiteral("1"), ok);
            if (!ok)
                return 1;
            gather(warm, std::string());
            QTemporaryDir cold;
            const QString server = cold.filePath(QStringLiteral("server"));
            RunChild("VIEWS_BENCH_PREPARE", server, ok);
            if (!ok)
                return 1;
            DropFromPageCache(server);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(only), QStringLiteral("1"));
            env.insert(QStringLiteral("VIEWS_BENCH_COLD"), server);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            if (!child.waitForFinished(300000) || child.exitCode() != 0) {
                std::printf("%s cold run failed\n", only);
                return 1;
            }
            gather(child.readAllStandardOutput(), " (cold files)");
            // The first screen, in a fresh process on files dropped from the page cache.
            DropFromPageCache(server);
            QProcess first;
            env.remove(QString::fromLatin1(only));
            env.insert(QStringLiteral("VIEWS_BENCH_FIRST_SCREEN"),
                       QLatin1String(only) == QLatin1String("VIEWS_BENCH_HISTORY_ONLY") ? QStringLiteral("history")
                                                                                         : QStringLiteral("list"));
            first.setProcessEnvironment(env);
            first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            first.start(QCoreApplication::applicationFilePath(), {});
            if (!first.waitForFinished(300000) || first.exitCode() != 0) {
                std::printf("%s first screen run failed\n", only);
                return 1;
            }
            gather(first.readAllStandardOutput(), std::string());
        }
    }
    std::printf("%d rounds, each view in a fresh process, in turn (min / median / max):\n", Rounds);
    for (const char* name : {"history first open ms", "history ms", "list detail first open ms", "list detail ms"}) {
        std::vector<double> v = figures[name];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        std::printf("%s: %.1f (min %.1f, max %.1f)\n", name, benchsupport::Median(v), v.front(), v.back());
    }
    for (const char* name : {"history first open ms", "list detail first open ms", "history ms", "list detail ms"})
        benchsupport::PrintMedianSpread((std::string(name) + " (cold files)").c_str(), figures[std::string(name) + " (cold files)"], 1);
    // From the call that opens the view to its painted first screen, each in a fresh
    // process on files dropped from the page cache.
    for (const char* name : {"history first screen ms", "list detail first screen ms"}) {
        std::vector<double> v = figures[name];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        std::printf("%s: %.1f (min %.1f, max %.1f)\n", name, benchsupport::Median(v), v.front(), v.back());
    }
    std::printf("load (1, 5, 15 min): %s\n", qPrintable(benchsupport::LoadAverage()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString prepare = qEnvironmentVariable("VIEWS_BENCH_PREPARE");
    const QString coldServer = qEnvironmentVariable("VIEWS_BENCH_COLD");
    const QString firstScreen = qEnvironmentVariable("VIEWS_BENCH_FIRST_SCREEN");
    if (prepare.isEmpty() && firstScreen.isEmpty() && !qEnvironmentVariableIsSet("VIEWS_BENCH_HISTORY_ONLY")
        && !qEnvironmentVariableIsSet("VIEWS_BENCH_LIST_ONLY"))
        return RunRounds(argc > 1 ? std::max(1, atoi(argv[1])) : 5);
    QTemporaryDir tmp;
    const QString server = !prepare.isEmpty() ? prepare : !coldServer.isEmpty() ? coldServer : tmp.path() + QStringLiteral("/server");
    QString database;
    if (coldServer.isEmpty()) {
        database = CreateNewServerDirectory(server);
    } else {
        database = server + QStringLiteral("/Database");
        BuildSchemaNames();
    }
    StartupValues.ServerDir = server;
    StartupValues.DatabaseDir = database;
    TDatabase* db = Session().OpenDatabase(database);
    DataDatabaseName = database;
    if (coldServer.isEmpty()) {
        benchsupport::FillRequests(db, 200);
        db->StartTransaction();
        const int rows =
            qEnvironmentVariableIntValue("VIEWS_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("VIEWS_BENCH_ROWS") : 2000;
        for (int row = 1; row <= rows; ++row)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                            .arg(tnLogChg, fn_Change_ID, fn_ID, fn_UPDATED, fn_UPDATED_BY, fn_Change_Info),
                        {row, 7, 45000.0 + row / 700.0, row % 3 ? QStringLiteral("ANNA") : QStringLiteral("BERT"),
                         ChangeText(row)});
        db->Commit();
    }
    if (!prepare.isEmpty()) {
        db->Close();
        return 0;
    }
    // The program's lookup cache, as after a login.
    TZorvLookupCache cache;
    cache.Database = db;
    SetZorvLookupCache(&cache);

    // The session's main window is on the screen before a view opens: a window with text
    // was shown and painted.
    {
        QLabel shown(QStringLiteral("Vesk: All Records"));
        shown.resize(400, 100);
        shown.show();
        QApplication::processEvents();
        shown.repaint();
    }
    if (!firstScreen.isEmpty()) {
        const int code = TimeFirstScreen(firstScreen, database);
        SetZorvLookupCache(nullptr);
        return code;
    }

    std::vector<double> history, whole;
    for (int run = 0; run < (qEnvironmentVariableIsSet("VIEWS_BENCH_LIST_ONLY") ? 0 : 5); ++run) {
        TChangeInfoForm form;
        form.resize(700, 600);
        form.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        form.ZorvChangeHTML1->DatabaseName = database;
        form.ZorvChangeHTML1->ID = QStringLiteral("7");
        form.ZorvChangeHTML1->BuildPage();
        std::fprintf(stderr, "  page built: %.1f ms, %lld characters\n", double(t.nsecsElapsed()) / 1e6,
                     qlonglong(form.ZorvChangeHTML1->MarkedPage.size()));
        form.ShowPage();
        std::fprintf(stderr, "  page set: %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
        // The viewer lays out what it shows and the rest of the page in steps while the
        // user reads (its scroll bar grows meanwhile): the page is there once its first
        // screen is painted.
        form.repaint();
        history.push_back(double(t.nsecsElapsed()) / 1e6);
        // The whole page laid out, for the record.
        form.HTMLViewer1->document()->documentLayout()->documentSize();
        whole.push_back(double(t.nsecsElapsed()) / 1e6);
        if (run == 0) {
            Dump(QStringLiteral("history.htm"), form.ZorvChangeHTML1->HTMLLines());
            Dump(QStringLiteral("history-shown.txt"), {form.HTMLViewer1->toPlainText()});
        }
        std::fprintf(stderr, "history run %d: %.1f ms shown, %.1f ms laid out whole\n", run, history.back(), whole.back());
    }
    if (qEnvironmentVariableIsSet("VIEWS_BENCH_LIST_ONLY"))
        history.clear();
    else
        std::printf("history first open ms: %.1f\nhistory ms: %.1f (whole page laid out: %.1f)\n", history.front(),
                    benchsupport::Median(history), benchsupport::Median(whole));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("VIEWS_BENCH_HISTORY_ONLY"))
        return 0;

    TemplateInfo.PrintTemplate = QStringLiteral("Table.htm");
    std::vector<double> list;
    for (int run = 0; run < 5; ++run) {
        TFilterTable log;
        OpenListOfRequests(log, database);
        QElapsedTimer t;
        t.start();
        ShowRecordDetail(&log, QString(), QString(), pvShow, pvChooser, nullptr, QStringLiteral("All requests"));
        TPrintViewForm* form = nullptr;
        QElapsedTimer limit;
        limit.start();
        while ((!form || !form->Built) && limit.elapsed() < 120000) {
            QApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TPrintViewForm*>(w))
                    form = f;
        }
        if (!form || !form->Built) {
            std::printf("list detail: not built within two minutes\n");
            return 1;
        }
        form->repaint();
        if (run == 0) {
            // Where the time goes: the merge alone, then the page set and laid out alone.
            QElapsedTimer part;
            part.start();
            form->PrintDetail1->BuildDocument();
            std::fprintf(stderr, "  list merged: %.1f ms, %lld lines\n", double(part.nsecsElapsed()) / 1e6,
                         qlonglong(form->PrintDetail1->DocLines.size()));
            part.restart();
            form->HTMLViewer->LoadLines(form->PrintDetail1->DocLines);
            std::fprintf(stderr, "  list page set: %.1f ms\n", double(part.nsecsElapsed()) / 1e6);
            form->HTMLViewer->document()->documentLayout()->documentSize();
            std::fprintf(stderr, "  list page laid out: %.1f ms\n", double(part.nsecsElapsed()) / 1e6);
            Dump(QStringLiteral("list.htm"), form->PrintDetail1->DocLines);
            Dump(QStringLiteral("list-shown.txt"), {form->HTMLViewer->toPlainText()});
        }
        list.push_back(double(t.nsecsElapsed()) / 1e6);
        std::fprintf(stderr, "list run %d: %.1f ms\n", run, list.back());
        delete form;
    }
    std::printf("list detail first open ms: %.1f\nlist detail ms: %.1f\n", list.front(), benchsupport::Median(list));
    SetZorvLookupCache(nullptr);
    return 0;
}
