// Typing into an incremental combo over a lookup table of 50,000 codes: the time from a
// keystroke until the combo shows the completed entry and the open list has repainted
// around it. Plain main; prints the median and the 95th percentile per keystroke.
#include "controls/combos/inccombo.h"
#include "controls/combos/incdropdownlist.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>

// Fills a lookup table with generated codes, reads them back through the lookup cache into a
// combo, then types the first eight characters of 200 randomly picked codes. The timings are
// printed only if each round ends on matching text; a mismatch ends the run with exit code 1.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first; the
    // run then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString databaseDir = CreateNewServerDirectory(dir.path() + QStringLiteral("/server"));
    TDatabase* db = Session().OpenDatabase(databaseDir);
    QString codeField;
    {
        TTable lookup;
        lookup.SetDatabaseName(databaseDir);
        lookup.SetTableName(tnPriority);
        lookup.Open();
        codeField = lookup.Fields(0)->FieldName();
    }
    // 50,000 codes of two random syllable words, as customer or product names read.
    const int count = 50000;
    // The fixed seed repeats the same codes on each run, and the same generator later picks the
    // codes to type.
    QRandomGenerator random(4711);
    const char* syllables[] = {"ka", "ro", "mi", "ten", "sa", "vel", "do", "ri", "an", "bel", "cor", "ex", "fin", "gal", "hu", "lo"};
    QStringList codes;
    auto word = [&] {
        QString w;
        // Two to four syllables, so the word is never empty when its first letter is raised below.
        const int n = 2 + random.bounded(3);
        for (int i = 0; i < n; ++i)
            w += QString::fromLatin1(syllables[random.bounded(16)]);
        w[0] = w[0].toUpper();
        return w;
    };
    // One transaction around the inserts; otherwise each of the 50,000 would be committed on its
    // own.
    db->Execute(QStringLiteral("BEGIN"), {});
    for (int i = 0; i < count; ++i) {
        // The running number keeps codes distinct even when both random words repeat.
        const QString code = QStringLiteral("%1 %2 %3").arg(word(), word()).arg(i);
        codes.append(code);
        db->Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(tnPriority, codeField), {code});
    }
    db->Execute(QStringLiteral("COMMIT"), {});

    TZorvRevisions revisions;
    revisions.DatabaseName = databaseDir;
    TZorvLookupCache cache;
    cache.Database = db;
    cache.Revisions = &revisions;
    QStringList entries;
    cache.GetTableCache(tnPriority)->FillList(entries, LookupFilterActive);

    QWidget window;
    window.resize(300, 200);
    // Declared after its parent, so it is destroyed first and the window does not try to delete a
    // stack object.
    TIncCombo combo(&window);
    combo.setGeometry(10, 10, 200, 22);
    combo.SetAutoDropDown(adChanged);
    QElapsedTimer load;
    load.start();
    combo.SetItems(entries);
    const qint64 loadMs = load.elapsed();
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    combo.setFocus();
    QCoreApplication::processEvents();

    QList<double> times;
    for (int round = 0; round < 200; ++round) {
        const QString target = codes.at(random.bounded(count));
        // With the old text selected, the first key replaces the previous round's entry.
        combo.selectAll();
        for (int k = 0; k < 8 && k < target.size(); ++k) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(target.at(k)));
            QCoreApplication::sendEvent(&combo, &press);
            // repaint() paints at once, whereas update() would leave the painting to the event
            // loop, outside the timer.
            combo.repaint();
            if (TIncDropDownList* list = combo.List())
                list->viewport()->repaint();
            times.append(timer.nsecsElapsed() / 1e6);
        }
        // Only the typed prefix is compared, since several codes can share their first eight
        // characters.
        if (!combo.text().startsWith(target.left(8), Qt::CaseInsensitive)) {
            std::fprintf(stderr, "wrong match: typed %s, shows %s\n", qPrintable(target.left(8)), qPrintable(combo.text()));
            return 1;
        }
    }
    // The percentiles are read by index from the sorted list: 200 rounds of 8 keys give 1,600
    // times, so the median is at 800 and the 95th percentile at 1600 * 95 / 100 = 1520.
    std::sort(times.begin(), times.end());
    std::printf("entries: %lld, loading the entries: %lld ms\n", static_cast<long long>(entries.size()),
                static_cast<long long>(loadMs));
    std::printf("keystrokes: %lld, median %.3f ms, 95th percentile %.3f ms, max %.3f ms\n",
                static_cast<long long>(times.size()), times.at(times.size() / 2), times.at(times.size() * 95 / 100),
                times.last());
    return 0;
}
