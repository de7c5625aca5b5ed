// Seeded damaged files read by every reader of a file in the server directory or a
// user's folders: list, crosstab, chart and report files opened in their windows (the
// report's pages and the chart painted), tab settings, the system INI file (form
// layouts, notifications, mail and SQL settings) and detail templates. The files start
// as the program writes them; each round changes a few lines: a value taken to a limit
// (counts, sizes, margins, tab stops: 2147483647, -2147483648, 1000000, 1e308, a text of
// 100,000 characters ...), a count key added, lines dropped or doubled, a filter nested
// deep (up to 20,000 items, or a level taken to a limit), many template lines padded to
// the farthest tab stop, the file cut short anywhere or exactly at a line's end, or
// without its last line break. Every read ends within 2 s (a watchdog ends the program naming the input when
// one does not), raises nothing but the program's Exception, and the program never holds
// more than 200 MB.
//
// The suite runs a few seconds of it. By hand, longer or with another seed:
//   VESK_FUZZ_SECONDS=600 VESK_FUZZ_SEED=7 build/bin/analysis_viewreaders_fuzz_test
#include "analysis/chartwindow.h"
#include "analysis/crosstabform.h"
#include "analysis/listviewform.h"
#include "analysis/reportwindow.h"
#include "analysis/viewfileopen.h"
#include "bench/benchsupport.h"
#include "controls/buttons/speedbtn.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/sqlsettings.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/useroptions.h"
#include "mail/mailinfo.h"
#include "mail/notifications.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"
#include "services/analysis/crosstab.h"
#include "services/formdefs.h"
#include "services/printdetail.h"

#include "fixedlocale.h"
#include "hangwatch.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr long long kMemoryLimit = 200LL * 1024 * 1024;

// The resident size of this program, from /proc.
long long ResidentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

long long PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024LL;
}

// Ends the program, naming the input, as soon as it holds more than the limit: a read
// that runs away with memory fails here instead of taking the machine with it.
class MemoryWatch
{
public:
    MemoryWatch()
        : m_thread([this] {
              while (!m_stop) {
                  if (ResidentBytes() > kMemoryLimit) {
                      std::fprintf(stderr, "MEMORY: more than %lld MB while reading: %s\n", kMemoryLimit >> 20,
                                   m_what.load());
                      std::fflush(stderr);
                      std::_Exit(125);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~MemoryWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    void Reading(const char* what) { m_what = what; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<const char*> m_what{"set-up"};
    std::thread m_thread;
};

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The values a damaged or hostile file puts where the program wrote a number or a text.
const char* const kLimits[] = {"2147483647", "1000000", "20000", "-2147483648", "2147483648", "65536", "-1", "0",
                               "99999999999999999999", "1e308", "-1e308", "nan", "0.0000001", "'", "", "x"};

// Count keys of the readers, each added with a limit value.
const char* const kCountKeys[] = {"Count", "LineCount", "Lines", "TitleLines", "ColCount", "Header.Section.0.LineCount",
                                  "Footer.Section.2.LineCount", "Log.Status_.1.Count", "ColSize0", "FontSize",
                                  "Title.FontSize", "Line.FontSize", "ZoomScale", "Percent3D", "TopMargin",
                                  "RowSpacing", "LeftMargin", "ChartType", "SummaryType", "Tab1.Position"};

class ViewReadersFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        RegistrySettings = &registry;
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
        DataDatabaseName = dir;
        Session().SetPrivateDir(vesktest::newTempDir(QStringLiteral("private")));
        db = Session().OpenDatabase(dir);
        benchsupport::FillRequests(db, 40);
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        for (int i = 0; i < log.FieldCount(); ++i)
            log.Fields(i)->SetVisible(false);
        for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_OWNER, fn_PRIORITY})
            log.FieldByName(name)->SetVisible(true);
        files = vesktest::newTempDir(QStringLiteral("files"));
    }
    void TearDown() override
    {
        CloseViewWindows();
        RegistrySettings = nullptr;
        TDialogSeam::Reset();
    }

    static void CloseViewWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* chart = qobject_cast<TChartForm*>(w))
                chart->ChartChanged = false;
            if (qobject_cast<TViewGridForm*>(w) || qobject_cast<TChartForm*>(w) || qobject_cast<TPrtImage*>(w)) {
                w->setEnabled(true);
                TDialogSeam::QueueMessageAnswer(mrNo);
                w->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TDialogSeam::Reset();
    }

    // The files as the program writes them.
    void WriteSeeds()
    {
        // A list with filters, sorts and a title of two lines.
        TListViewForm* list = CreateListViewForm();
        ASSERT_TRUE(list->OpenList(&log, QStringLiteral("High priority")));
        list->TabSource->Filters->AddValue(fn_PRIORITY, QStringLiteral("1"));
        list->TabSource->Filters->AddValueList(fn_STATUS, QStringLiteral("Open Hold"));
        list->TabSource->Filters->AddRange(fn_ID, QStringLiteral("2"), QStringLiteral("30"));
        list->TabSource->Sorts = QStringList{fn_OWNER};
        list->TabSource->TitleLines = QStringList{QStringLiteral("High"), QStringLiteral("priority")};
        seeds.append({QStringLiteral("zvl"), SaveList(list, QStringLiteral("list.zvl"))});
        list->close();

        TCrossTabForm* cross = CreateCrossTabForm();
        ASSERT_TRUE(cross->ShowCrosstab(&log));
        const QString crossPath = files + QStringLiteral("/cross.zvx");
        TDialogSeam::QueueFileAnswer(crossPath);
        cross->Button(TCommandId::SaveRecord)->Click();
        seeds.append({QStringLiteral("zvx"), ReadFile(crossPath)});
        cross->close();

        TCrosstab source;
        source.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xtab")));
        source.SetSourceDataSet(&log);
        source.RowFieldName = fn_OWNER;
        source.SetColumnFieldName(fn_STATUS);
        source.SummaryType = xtCount;
        ASSERT_TRUE(source.Build()) << source.BuildError.toStdString();
        QPointer<TChartForm> chart = OpenChartWindow(nullptr, &source);
        const QString chartPath = files + QStringLiteral("/chart.zvc");
        ASSERT_TRUE(chart->SaveChartFile(chartPath));
        seeds.append({QStringLiteral("zvc"), ReadFile(chartPath)});
        chart->ChartChanged = false;
        chart->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TCrosstab::DropResultTable(&source);

        QPointer<TPrtImage> report = OpenReportWindow(&log, QStringLiteral("Open Requests"), nullptr, nullptr, true);
        ASSERT_TRUE(report);
        report->HeaderFooterBands().Header.Blocks[0].Lines = QStringList{QStringLiteral("<$date>"), QStringLiteral("two")};
        report->HeaderFooterBands().Footer.Blocks[2].Lines = QStringList{QStringLiteral("Page <$page#>")};
        const QString reportPath = files + QStringLiteral("/report.zvr");
        ASSERT_TRUE(report->SaveReportFile(reportPath));
        seeds.append({QStringLiteral("zvr"), ReadFile(reportPath)});
        report->close();
        CloseViewWindows();

        // Tab settings of three tabs, one with a filter.
        const QString tabsPath = files + QStringLiteral("/tabs.zvp");
        {
            TZorvTabList tabs;
            tabs.Databasename = dir;
            for (int i = 0; i < 3; ++i)
                tabs.AddTab(QStringLiteral("Tab %1").arg(i), -1)->SetTableName(tnLog);
            tabs.GetTable(1)->Filters->AddValue(fn_STATUS, QStringLiteral("Open"));
            WriteFile(tabsPath, QByteArray());
            TIniMemo memo(tabsPath);
            tabs.SaveToIniMemo(&memo);
        }
        seeds.append({QStringLiteral("zvp"), ReadFile(tabsPath)});

        // The system INI file with a second form layout and a notification.
        QByteArray system = ReadFile(dir + QStringLiteral("/VeskSys.ini"));
        system += "\r\n[Log.Forms]\r\nCount=2\r\nLog.1.Form=Main\r\nLog.2.Form=Second\r\nLog.2.Form.Type=Bug\r\n"
                  "\r\n[Log.2.Form]\r\nCol1=_STATUS;_OWNER\r\nColSize0=30\r\nLines=2\r\n0=a\r\n1=b\r\n"
                  "\r\n[Notify]\r\nCount=1\r\n\r\n[Notify.1]\r\nID=1\r\nSubject=Changed'\r\nImportance=1\r\n";
        seeds.append({QStringLiteral("ini"), system});

        // Templates: the installed ones with tab stops and a field block.
        for (const char* name : {"Default.txt", "Default.htm"}) {
            QByteArray text = ReadFile(InstalledTemplateDir() + QLatin1String(name));
            ASSERT_FALSE(text.isEmpty()) << name;
            text = "[$tabs 10,20]\r\n<#CUSTOMFIELDS ColCount=2 Label.ColSize0=40>\r\na\tb\t[title_]\r\n" + text;
            seeds.append({QFileInfo(QLatin1String(name)).suffix(), text});
        }
    }

    QByteArray SaveList(TListViewForm* list, const QString& name)
    {
        const QString path = files + QLatin1Char('/') + name;
        EXPECT_TRUE(list->SaveViewFile(path, list->TabSource));
        return ReadFile(path);
    }

    // A few changes of the kinds named at the top.
    QByteArray Mutate(const QByteArray& seed, std::mt19937& rng)
    {
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        QList<QByteArray> lines = seed.split('\n');
        for (QByteArray& line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        const QByteArray longText(100000, 'W');
        auto limit = [&]() -> QByteArray {
            // Half the time one of the counts a reader could loop on.
            if (pick(2) == 0)
                return QByteArray(kLimits[pick(4)]);
            const int k = pick(int(std::size(kLimits)) + 1);
            return k == int(std::size(kLimits)) ? longText : QByteArray(kLimits[k]);
        };
        // The lines that hold a count or a size, which the readers trust most.
        QList<int> counted;
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray key = lines.at(i).left(lines.at(i).indexOf('='));
            for (const char* word : {"Count", "Lines", "Size", "Margin", "Spacing", "Offset", "Position", "Type"})
                if (lines.at(i).contains('=') && key.contains(word))
                    counted << i;
        }
        // The name of the seed's first filter section, for filters made deep.
        QByteArray filtersName = "Filters";
        for (const QByteArray& line : lines)
            if (line.startsWith('[') && line.endsWith("Filters]")) {
                filtersName = line.mid(1, line.size() - 2);
                break;
            }
        for (int m = 1 + pick(5); m > 0 && !lines.isEmpty(); --m) {
            const int at = pick(int(lines.size()));
            switch (pick(11)) {
            case 9: {
                // A filter nested deep: many items, each one level deeper by position,
                // or one item claiming a level.
                QList<QByteArray> deep{"[" + filtersName + "]"};
                static const int depths[] = {255, 300, 2000, 20000};
                const int items = pick(2) == 0 ? 1 : depths[pick(4)];
                for (int k = 1; k <= items; ++k)
                    deep << "_PRIORITY." + QByteArray::number(k) + "=1";
                if (items == 1)
                    deep << "[" + filtersName + ".Detail]" << "_PRIORITY.1.Level=" + limit();
                for (int k = int(deep.size()) - 1; k >= 0; --k)
                    lines.insert(at, deep.at(k));
                break;
            }
            case 10: {
                // Many template lines padded to the farthest tab stop.
                static const int counts[] = {1000, 5000, 20000};
                const int count = counts[pick(3)];
                QList<QByteArray> many{"[$tabs 1024]"};
                for (int k = 0; k < count; ++k)
                    many << "A\tB";
                lines.append(many);
                break;
            }
            case 8:
                // A count or a size taken to a limit.
                if (!counted.isEmpty()) {
                    const int line = counted.at(pick(int(counted.size())));
                    if (line < lines.size() && lines.at(line).contains('='))
                        lines[line] = lines.at(line).left(lines.at(line).indexOf('=') + 1) + limit();
                }
                break;
            case 0:
            case 1:
            case 2: {
                // A value taken to a limit; in a template, a tab stop.
                QByteArray& line = lines[at];
                const int eq = line.indexOf('=');
                if (line.contains("$tabs"))
                    line = "[$tabs " + limit() + "," + limit() + "]";
                else if (eq > 0)
                    line = line.left(eq + 1) + limit();
                else
                    line += "[$tabs " + limit() + "]\t\t";
                break;
            }
            case 3:
                lines.insert(at, QByteArray(kCountKeys[pick(int(std::size(kCountKeys)))]) + "=" + limit());
                break;
            case 4:
                lines.removeAt(at);
                break;
            case 5:
                lines.insert(at, lines.at(pick(int(lines.size()))));
                break;
            case 6:
                lines.insert(at, "[" + lines.at(pick(int(lines.size()))).left(20) + "]");
                break;
            default:
                lines.insert(at, "<#CUSTOMFIELDS ColCount=" + limit() + " Label.ColSize0=" + limit() + ">\tx\ty");
            }
        }
        QByteArray text;
        for (const QByteArray& line : lines)
            text += line + "\r\n";
        // Sometimes the file is cut short, anywhere or exactly at a line's end, or it only
        // lacks its last line break.
        if (!text.isEmpty()) {
            switch (pick(12)) {
            case 0:
            case 1:
                text.truncate(pick(int(text.size())));
                break;
            case 2:
            case 3: {
                const qsizetype end = text.lastIndexOf('\n', pick(int(text.size())));
                text.truncate(end + 1);
                break;
            }
            case 4:
                text.chop(2);
                break;
            default:
                break;
            }
        }
        return text;
    }

    // Reads the file with the reader of its kind, as the program does.
    void Read(const QString& kind, const QString& path)
    {
        try {
            if (kind == QLatin1String("zvp")) {
                TIniMemo memo(path);
                TZorvTabList tabs;
                tabs.Databasename = dir;
                tabs.LoadFromIniMemo(&memo);
                for (int i = 0; i < tabs.Count(); ++i)
                    tabs.SelectTab(i);
            } else if (kind == QLatin1String("ini")) {
                TIniMemo ini(path);
                TZorvFormDefs* defs = CreateFormDefs(nullptr, &log, &ini);
                FreeFormDefs();
                (void)defs;
                TZorvNotifications notifications;
                notifications.LoadFromIniMemo(&ini);
                TZorvMailInfo mail;
                mail.LoadFromIni(&ini);
                // The SQL settings set the program's dialect: the local one comes back.
                const int driver = ::DriverType;
                try {
                    TZorvSQLConnect sql;
                    sql.LoadFromIniMemo(&ini);
                } catch (const Exception&) {
                }
                SetSQLDialect(driver);
                TVeskUserOptions options;
                options.LoadFromIni(&ini, nullptr);
                QStringList lines;
                for (const QString& section : {QStringLiteral("Log.2.Form"), QStringLiteral("Settings")})
                    ini.ReadLines(section, lines);
            } else if (kind == QLatin1String("txt") || kind == QLatin1String("htm")) {
                TPrintDetail printer;
                printer.MainTable = &log;
                printer.TemplateFile = path;
                log.First();
                printer.BuildDocument();
            } else {
                QWidget* window = OpenViewFilePath(path);
                if (window) {
                    window->resize(700, 600);
                    QCoreApplication::processEvents();
                    (void)window->grab();
                }
                CloseViewWindows();
            }
        } catch (const Exception&) {
            // The program's own errors are the readers' answer to a file they refuse.
            CloseViewWindows();
        }
    }

    vesktest::USFormatScope formats;
    TRegIniFile registry;
    QString dir;
    QString files;
    TDatabase* db = nullptr;
    TFilterTable log;
    struct Seed
    {
        QString kind;
        QByteArray text;
    };
    QList<Seed> seeds;
};

} // namespace

TEST_F(ViewReadersFuzz, DamagedFilesAreReadInTimeAndBoundedMemory)
{
    WriteSeeds();
    ASSERT_FALSE(HasFailure());
    for (const Seed& seed : seeds)
        ASSERT_FALSE(seed.text.isEmpty()) << seed.kind.toStdString();
    const double seconds = qEnvironmentVariableIsSet("VESK_FUZZ_SECONDS")
                               ? qEnvironmentVariable("VESK_FUZZ_SECONDS").toDouble() : 4.0;
    const unsigned seed = qEnvironmentVariableIsSet("VESK_FUZZ_SEED")
                              ? qEnvironmentVariable("VESK_FUZZ_SEED").toUInt() : 20261216u;
    std::mt19937 rng(seed);
    vesktest::HangWatch watch(std::chrono::milliseconds(2000));
    MemoryWatch memory;
    QElapsedTimer clock;
    clock.start();
    QMap<QString, int> rounds;
    qint64 slowest = 0;
    QString slowestWhat;
    int round = 0;
    // Every kind at least once; then as many rounds as the time allows.
    while (round < int(seeds.size()) * 3 || clock.elapsed() < qint64(seconds * 1000)) {
        const Seed& s = seeds.at(round % int(seeds.size()));
        const QByteArray text = Mutate(s.text, rng);
        const QString path = files + QStringLiteral("/r%1.").arg(round % 50) + s.kind;
        WriteFile(path, text);
        const std::string what = "round " + std::to_string(round) + " (" + s.kind.toStdString() + ", seed "
                                 + std::to_string(seed) + "): " + vesktest::HangWatch::Printable(text.toStdString());
        memory.Reading(what.c_str());
        QElapsedTimer one;
        one.start();
        watch.Run(what, [&] { Read(s.kind, path); });
        if (one.elapsed() > slowest) {
            slowest = one.elapsed();
            slowestWhat = s.kind;
        }
        memory.Reading("between rounds");
        ++rounds[s.kind];
        ++round;
    }
    std::printf("[ fuzz     ] seed %u: %d files in %.1f s (", seed, round, clock.elapsed() / 1000.0);
    for (auto it = rounds.cbegin(); it != rounds.cend(); ++it)
        std::printf("%s %d ", qPrintable(it.key()), it.value());
    std::printf("); slowest read %lld ms (%s); peak memory %lld MB\n", slowest, qPrintable(slowestWhat),
                PeakResidentBytes() >> 20);
    EXPECT_LT(slowest, 2000);
    EXPECT_LT(PeakResidentBytes(), kMemoryLimit);
}
