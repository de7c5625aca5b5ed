// Speed of writing long lists into INI text: 10,000 and 65,536 values through WriteLines
// (text lists) and through a filter's value list, into memo text and into a file, and
// reading them back. The cost must grow with the length of the list, not its square.
// Run by hand: build/bin/inimemo_bench
#include "data/filter/filterlist.h"
#include "data/inimemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    // The second size is about 6.55 times the first, so a cost linear in the length shows times
    // about 6.55 times higher, while a quadratic one shows about 43 times.
    for (int count : {10000, 65536}) {
        QStringList items;
        for (int i = 0; i < count; ++i)
            items << QStringLiteral("value %1 of the list").arg(i);
        // Joined before any timer starts, so building the text is not measured. No value may
        // contain a line feed, or the list read back could not equal items.
        const QString text = items.join(u'\n');

        TIniMemo memo;
        memo.TextOnly = true;
        // The memo already holds another section, so the list is written into existing text rather
        // than an empty memo.
        memo.Lines = QStringList{QStringLiteral("[Before]"), QStringLiteral("x=1")};
        QElapsedTimer t;
        t.start();
        memo.WriteLines(QStringLiteral("List"), text);
        const double writeMemo = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        QStringList back;
        memo.ReadLines(QStringLiteral("List"), back);
        const double readMemo = double(t.nsecsElapsed()) / 1e6;

        // The count in the name (List10000.ini, then List65536.ini) gives each size a new file in
        // the shared temporary folder.
        TIniMemo file(tmp.path() + QStringLiteral("/List%1.ini").arg(count));
        t.restart();
        file.WriteLines(QStringLiteral("List"), text);
        const double writeFile = double(t.nsecsElapsed()) / 1e6;
        std::printf("%d values: WriteLines %.1f ms (memo), %.1f ms (file); ReadLines %.1f ms; %s\n", count,
                    writeMemo, writeFile, readMemo, back == items ? "read back equal" : "READ BACK DIFFERS");

        TFilterList list;
        // One item is added with the first value, then switched to a value list holding them all;
        // the check after loading therefore expects a count of 1, not 10,000.
        TFilterItem* item = list.AddValue(QStringLiteral("Status_"), items.first());
        item->Kind = fkValueList;
        item->Values = items;
        TIniMemo filterMemo;
        filterMemo.TextOnly = true;
        t.restart();
        list.SaveToIni(&filterMemo, QStringLiteral("View"));
        const double saveMemo = double(t.nsecsElapsed()) / 1e6;
        TIniMemo filterFile(tmp.path() + QStringLiteral("/Filter%1.ini").arg(count));
        t.restart();
        list.SaveToIni(&filterFile, QStringLiteral("View"));
        const double saveFile = double(t.nsecsElapsed()) / 1e6;
        TFilterList loaded;
        t.restart();
        loaded.LoadFromIni(&filterMemo, QStringLiteral("View"));
        const double load = double(t.nsecsElapsed()) / 1e6;
        // The count is tested first, so GetItem(0) is reached only when exactly one item was
        // loaded.
        const bool same = loaded.Count() == 1 && loaded.GetItem(0)->Values == items;
        std::printf("%d values in a filter: SaveToIni %.1f ms (memo), %.1f ms (file); LoadFromIni %.1f ms; %s\n", count,
                    saveMemo, saveFile, load, same ? "loaded equal" : "LOADED DIFFERS");
        // Shows the smaller size's results before the longer pass begins, even when the output is
        // piped and buffered.
        std::fflush(stdout);
    }
    return 0;
}
