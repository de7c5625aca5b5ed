/*
 * Writes view files, tells their kinds apart and builds the titles of their windows. A save
 * gathers its INI text through a callback and commits it only when the callback succeeds, so the
 * table's changed state is cleared after the file is in place. For opening, the extension settles
 * a report and the sections inside settle the rest.
 */
#include "analysis/viewfiles.h"

#include "controls/window/zorvform.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "services/analysis/crosstab.h"

#include <QFileInfo>

const QString ViewFileFilter = QStringLiteral(
    "Lists (*.zvl)|*.zvl|Crosstabs (*.zvx)|*.zvx|Charts (*.zvc)|*.zvc|Reports (*.zvr)|*.zvr");

namespace {
// Three letters per kind, in kind order.
const char* const Extensions[] = {"zvl", "zvx", "zvc", "zvr"};
// Both arrays are indexed by TViewFileKind, so their order must stay in step with the enum and
// with the pairs in ViewFileFilter.
const char* const KindWords[] = {"List", "Crosstab", "Chart", "Report"};
} // namespace

QString ViewFileExtension(int Kind)
{
    return QLatin1String(Extensions[Kind >= 0 && Kind < 4 ? Kind : 0]);
}

QString ViewFileKindWord(int Kind)
{
    return QLatin1String(KindWords[Kind >= 0 && Kind < 4 ? Kind : 0]);
}

bool WriteViewFile(const QString& FileName, const std::function<bool(TIniMemo&)>& Build)
{
    TIniMemo ini(FileName);
    // A file never keeps sections of an earlier save: the text starts empty.
    ini.BeginGather(true);
    bool built = false;
    try {
        built = Build(ini);
    } catch (...) {
        ini.DiscardGathered();
        throw;
    }
    if (!built) {
        ini.DiscardGathered();
        return false;
    }
    ini.CommitGathered();
    return true;
}

bool SaveTableViewFile(const QString& FileName, TFilterTable* Table)
{
    if (!Table)
        return false;
    // A crosstab is itself a TFilterTable, so the cast picks the writer by the table's real type;
    // the crosstab's IniOptions stay as its window set them.
    auto* crosstab = dynamic_cast<TCrosstab*>(Table);
    const bool written = WriteViewFile(FileName, [&](TIniMemo& Ini) {
        if (crosstab)
            return crosstab->SaveToIni(&Ini);
        Table->IniOptions = 0;
        Table->SaveToIni(&Ini, QString());
        return true;
    });
    if (written) {
        Table->SetViewChanged(false);
    }
    return written;
}

void SetCrosstabViewIniOptions(TCrosstab* Crosstab)
{
    // The source can be null; the result's own options are set either way.
    if (TFilterTable* source = Crosstab->SourceDataSet())
        source->IniOptions = excludeFields | excludeSorts | excludeTitle;
    Crosstab->IniOptions = excludeFilters | excludeFields | excludeRanges;
}

bool IsChartViewFile(TIniMemo* Ini)
{
    const QString s = QStringLiteral("Chart");
    return !Ini->ReadString(s, QStringLiteral("ChartType"), QString()).isEmpty()
           && !Ini->ReadString(s, QStringLiteral("ByRows"), QString()).isEmpty();
}

bool IsCrosstabViewFile(TIniMemo* Ini)
{
    const QString s = QStringLiteral("Crosstab");
    return !Ini->ReadString(s, QStringLiteral("RowField"), QString()).isEmpty()
           && !Ini->ReadString(s, QStringLiteral("ColField"), QString()).isEmpty();
}

int ViewFileKindOf(const QString& Path)
{
    // Only the part after the last dot counts: "week.zvl.ZVR" is a report, whatever it contains.
    if (QFileInfo(Path).suffix().compare(ViewFileExtension(vfReport), Qt::CaseInsensitive) == 0)
        return vfReport;
    TIniMemo ini(Path);
    // The chart test comes first, so a file holding both a complete chart section and a complete
    // crosstab section opens as a chart. One with neither falls through to a list.
    if (IsChartViewFile(&ini))
        return vfChart;
    if (IsCrosstabViewFile(&ini))
        return vfCrosstab;
    return vfList;
}

QString TitleWithoutKindWord(const QString& Title, const QString& KindWord)
{
    if (KindWord.isEmpty() || !Title.endsWith(KindWord))
        return Title;
    // "Price List" with "List" becomes "Price " and then "Price"; a title that is just "List"
    // becomes empty. The match is case-sensitive, so "Playlist" stays whole.
    QString title = Title.chopped(KindWord.size());
    while (title.endsWith(QLatin1Char(' ')))
        title.chop(1);
    return title;
}

QString ViewWindowCaption(const QString& KindWord, const QString& FileName, const QString& Title)
{
    return TZorvForm::ComposeCaption(KindWord, FileName, TitleWithoutKindWord(Title, KindWord));
}
