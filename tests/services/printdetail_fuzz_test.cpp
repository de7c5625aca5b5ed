// Seeded damaged templates merged over a real server directory: the installed templates
// and the built-in layout, with lines dropped, doubled, moved, and section and count tags
// of every table put anywhere. Each merge ends (under a watchdog that ends the program
// when one does not), raises nothing but the program's Exception, writes a bounded
// number of lines, and leaves the engine and the table's fields as they were.
#include "services/printdetail.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "fixedlocale.h"
#include "hangwatch.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <random>

namespace {

// Fixture for merges over real tables: three requests in log, two notes that belong to request 1
// and one time row that belongs to request 3. Request 2 has neither, so a section can be filled or
// empty depending on the record the merge stands on.
class PrintDetailFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        const QString server = vesktest::newTempDir(QStringLiteral("server"));
        databaseDir = CreateNewServerDirectory(server);
        revisions.DatabaseName = databaseDir;
        cache.Database = Session().OpenDatabase(databaseDir);
        cache.Revisions = &revisions;
        for (TTable* t : {&log, &notes, &times})
            t->SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        notes.SetTableName(tnLogCmt);
        times.SetTableName(tnLogTime);
        log.Open();
        notes.Open();
        times.Open();
        for (int id = 1; id <= 3; ++id) {
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            // The title carries square brackets, braces and markup, so a merged value looks like a
            // tag, an RTF group and an HTML element at once.
            log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Request [%1] {x} <b>").arg(id));
            // The middle line of the value reads as a section start. A merge that took inserted
            // text for template text would open a section here.
            log.FieldByName(fnDescription_)->SetAsString(QStringLiteral("Line one\r\n[logcmt!start]\r\nthree"));
            log.Post();
        }
        for (int note = 1; note <= 2; ++note) {
            notes.Append();
            notes.FieldByName(fn_ID)->SetAsInteger(1);
            notes.FieldByName(fn_Comment_ID)->SetAsInteger(note);
            // The note holds an end tag of its own table, which must not close the section that is
            // writing the note.
            notes.FieldByName(fn_Comments)->SetAsString(QStringLiteral("note [logcmt!end] %1").arg(note));
            notes.Post();
        }
        times.Append();
        times.FieldByName(fnID_)->SetAsInteger(3);
        times.FieldByName(fnTime_ID_)->SetAsInteger(1);
        times.FieldByName(fnDescription_)->SetAsString(QStringLiteral("work"));
        times.Post();
        log.First();
        printer.MainTable = &log;
        printer.LookupCache = &cache;
        // Any other name gives a null table, which is what the [zzz!start] tag of the damage list
        // runs into.
        printer.OnFindTable = [this](TPrintDetail*, const QString& name) -> TDataSet* {
            if (name == QLatin1String("logcmt"))
                return &notes;
            if (name == QLatin1String("logtime"))
                return &times;
            return nullptr;
        };
    }

    vesktest::USFormatScope us;
    QString databaseDir;
    TZorvRevisions revisions;
    TZorvLookupCache cache;
    TTable log, notes, times;
    TPrintDetail printer;
};

// Splits on CR LF alone and gives an empty list when the file can't be opened. The caller's check
// for more than three lines catches both a missing template and one with other line ends.
QStringList ReadLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
}

} // namespace

TEST_F(PrintDetailFuzz, DamagedTemplatesMergeAndEnd)
{
    struct Seed
    {
        QString ext;
        QStringList lines;
    };
    QList<Seed> seeds;
    for (const char* name : {"Default.txt", "Default.rtf", "Default.htm", "Table.htm"}) {
        const QString file = InstalledTemplateDir() + QLatin1String(name);
        seeds.append({QFileInfo(file).suffix(), ReadLines(file)});
        ASSERT_GT(seeds.last().lines.size(), 3) << name;
    }
    // Must run before a TemplateFile is set: without one the engine composes its own layout, and
    // DocLinesExt then holds that layout's template lines, which serve as the fifth seed.
    printer.BuildDocument(); // the built-in layout
    seeds.append({QStringLiteral("rtf"), printer.DocLinesExt});

    // Start, end, body, footer and count tags of the three tables, an unknown table, control tags,
    // an unclosed producer tag and lone brackets. The lone brackets and the brace can also damage
    // a neighbouring tag or RTF group when appended to a line.
    static const char* const tags[] = {"[log!start]", "[log!end]", "[logcmt!start]", "[logcmt!end]",
                                       "[logcmt!body]", "[logcmt!footer]", "[logtime!start]", "[logtime!end]",
                                       "[logtime!footer]", "[log!body]", "[logcmt!recordcount]", "[log!recordcount]",
                                       "[logtime!recordcount]", "[zzz!start]", "[logcmt.comments_]", "[title_]",
                                       "[$tabs 5,10]", "[$table.start]", "[$table.end]", "<#CUSTOMFIELDS>", "<#a ",
                                       "[", "]", "}"};
    const QString dir = vesktest::newTempDir(QStringLiteral("damaged"));
    vesktest::HangWatch watch(std::chrono::seconds(60));
    // The fixed seed makes every run draw the same damage, so a round number from a failure
    // message leads back to the same template.
    std::mt19937 rng(2047);
    // Gives 0 to n - 1 and needs n above zero. The modulo on the raw generator output avoids the
    // library distributions, whose results differ between implementations.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // The fields visible before the first damaged merge; each round compares against this list, so
    // a merge that hides or shows a field and doesn't put it back is noticed.
    QStringList visible;
    for (int i = 0; i < log.FieldCount(); ++i) {
        if (log.Fields(i)->Visible())
            visible << log.Fields(i)->FieldName();
    }
    for (int round = 0; round < 600; ++round) {
        const Seed& seed = seeds.at(pick(int(seeds.size())));
        QStringList lines = seed.lines;
        for (int m = 1 + pick(6); m > 0; --m) {
            // The position may equal the line count. That is valid for an insert, which then
            // appends, while the cases that touch an existing line test for it first.
            const int at = pick(int(lines.size()) + 1);
            // Two of the five draws insert a tag line, and one each appends a tag to a line, drops
            // a line or copies a line to another place.
            switch (pick(5)) {
            case 0:
            case 1:
                lines.insert(at, QString::fromLatin1(tags[pick(int(std::size(tags)))]));
                break;
            case 2:
                if (at < lines.size())
                    lines[at] += QString::fromLatin1(tags[pick(int(std::size(tags)))]);
                break;
            case 3:
                if (at < lines.size())
                    lines.removeAt(at);
                break;
            default:
                if (!lines.isEmpty())
                    lines.insert(at, lines.at(pick(int(lines.size()))));
            }
        }
        // The seed's extension is kept because the engine chooses the output format by it.
        const QString file = dir + QStringLiteral("/t%1.").arg(round) + seed.ext;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toUtf8());
        f.close();
        printer.TemplateFile = file;
        printer.PrintAll = pick(2);
        // Two rounds in three run without options; the rest are split between the list table and
        // the merge without detail.
        printer.Options = pick(3) == 0 ? TpOptions(pick(2) ? tpoWriteTable : tpoNoDetail) : TpOptions(0);
        log.First();
        // Skips 0 to 2 records, so a merge of a single record may start on any of the three
        // requests.
        for (int skip = pick(3); skip > 0; --skip)
            log.Next();
        watch.Run("template " + std::to_string(round) + ": " +
                      vesktest::HangWatch::Printable(lines.join(QLatin1Char('\n')).toStdString()),
                  [&] {
                      // A damaged template may be refused with the program's Exception. Any other
                      // type passes through this handler and counts as a failure.
                      try {
                          printer.BuildDocument();
                      } catch (const Exception&) {
                      }
                  });
        // Holds after a refused merge too: a flag left set would make the next BuildDocument
        // return at once, and the later rounds would test nothing.
        EXPECT_FALSE(printer.Building);
        // Every line at most once per request, note and time row, with room for the anchors
        // and the list table.
        EXPECT_LE(printer.DocLines.size(), (printer.DocLinesExt.size() + 2) * 3 * 3 + 100) << file.toStdString();
        QStringList nowVisible;
        for (int i = 0; i < log.FieldCount(); ++i) {
            if (log.Fields(i)->Visible())
                nowVisible << log.Fields(i)->FieldName();
        }
        EXPECT_EQ(nowVisible, visible);
        // Stops at the first bad round and prints its template, since later rounds would run on an
        // engine already in a wrong state.
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round << ": " << lines.join(QLatin1Char('\n')).toStdString();
            return;
        }
    }
}
