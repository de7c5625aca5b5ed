// The floor of the start to the main window: a plain Qt Widgets program that opens the
// same SQLite file, reads the first page of the same list with one SELECT (the statement
// is given on the command line), shows it in a table widget in a main window of the same
// size with a status bar, and writes "first list painted" on standard error once the table
// has been painted with its rows; then it ends. Given a third statement (a SELECT COUNT(*)
// of the whole list), it also counts the list as the program does for its status bar, and
// shows "<n> Records" there before the window is painted. Like the program, it reports
// its stages on standard error ("stage main" at the top of main, "stage painted" with the
// painted list), so that the bench splits both alike.
// Started by mainwindow_bench: mainwindow_floor <database file> <SELECT> [<SELECT COUNT(*)>]
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

// "stage <name> <monotonic clock in ns> <peak memory so far in kB> <processor time so far
// in ns>" on standard error, as the program reports its stages, so that the bench splits
// both the same way.
long long PeakMemoryKB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

void ReportStage(const char* Name)
{
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "stage %s %lld %lld %lld\n", Name, (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                 PeakMemoryKB(), (long long)cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
    std::fflush(stderr);
}

class TPaintReport : public QObject
{
public:
    explicit TPaintReport(QTableWidget* Table) : m_table(Table) { Table->viewport()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!m_reported && Event->type() == QEvent::Paint && m_table->rowCount() > 0) {
            m_reported = true;
            QTimer::singleShot(0, this, [] {
                ReportStage("painted");
                std::fputs("first list painted\n", stderr);
                std::fflush(stderr);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QTableWidget* m_table;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    ReportStage("main");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: mainwindow_floor <database file> <SELECT> [<SELECT COUNT(*)>]\n");
        return 2;
    }
    QMainWindow window;
    window.resize(1000, 700);
    auto* table = new QTableWidget(&window);
    window.setCentralWidget(table);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.show();

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        return 1;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QString::fromUtf8(argv[2])))
        return 1;
    const QSqlRecord record = q.record();
    table->setColumnCount(record.count());
    QStringList headers;
    for (int c = 0; c < record.count(); ++c)
        headers << record.fieldName(c);
    table->setHorizontalHeaderLabels(headers);
    int row = 0;
    while (q.next()) {
        table->insertRow(row);
        for (int c = 0; c < record.count(); ++c)
            table->setItem(row, c, new QTableWidgetItem(q.value(c).toString()));
        ++row;
    }
    table->resizeColumnsToContents();
    if (argc > 3) {
        QSqlQuery count(db);
        count.setForwardOnly(true);
        if (!count.exec(QString::fromUtf8(argv[3])) || !count.next())
            return 1;
        window.statusBar()->showMessage(QStringLiteral("%1 Records").arg(count.value(0).toLongLong()));
    }
    TPaintReport report(table);
    return app.exec();
}
