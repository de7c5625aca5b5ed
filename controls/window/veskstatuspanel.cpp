/*
 * Fills the auxiliary panels of a list window's status bar from its filtered table. UpdateCounts
 * does the work and picks the count text by state: table closed, first count held back, records
 * being read, unfiltered or filtered. A held-back count leaves its panel blank and sets
 * m_countAfterPaint; the next paintEvent then queues the real count. Panels are looked up by
 * auxiliary number at each use, and a negative result means the bar lacks that panel.
 */
#include "controls/window/veskstatuspanel.h"

#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "platform/ui/afterevents.h"
#include "services/analysis/crosstab.h"

#include <QFontMetrics>
#include <QProgressBar>

QStringList TVeskStatusPanel::RecordSetNames;

namespace {

// A summary table (a crosstab) counts the records it summarised and shows its source's
// filters: true for one, with its source and that count.
bool SummaryTable(TFilterTable* Table, TFilterTable*& Source, int& Total)
{
    // The cast gives null for a table of another kind; Source and Total then stay untouched, so
    // the caller's defaults hold.
    auto* crosstab = dynamic_cast<TCrosstab*>(Table);
    if (!crosstab)
        return false;
    Source = crosstab->SourceDataSet();
    Total = crosstab->CountedRecords;
    return true;
}

} // namespace

TVeskStatusPanel::TVeskStatusPanel(QWidget* parent) : TZorvStatus(parent) {}

void TVeskStatusPanel::SetTable(TFilterTable* table)
{
    // This schedules a repaint but counts nothing; the panels keep their old texts until
    // UpdateCounts runs.
    m_table = table;
    update();
}

void TVeskStatusPanel::ProgressHook(int)
{
    if (!SimpleMode())
        UpdateCounts();
}

void TVeskStatusPanel::LayoutPanels()
{
    const QFontMetrics fm(font());
    const int recordSet = GetPanel(3), sort = GetPanel(2), filter = GetPanel(1), count = GetPanel(0);
    // The difference is the width of "All Open " with its blank, because UpdateRecordSetCaption
    // cuts "Records" from the name.
    if (recordSet >= 0)
        SetPanelWidth(recordSet, fm.horizontalAdvance(QStringLiteral("All Open Records"))
                                     - fm.horizontalAdvance(QStringLiteral("Records")) + 15);
    if (sort >= 0)
        SetPanelWidth(sort, 24);
    if (filter >= 0)
        SetPanelWidth(filter, 24);
    // Room for two numbers of six digits, the " of " between them and the first three characters
    // of SelectedCaption.
    if (count >= 0)
        SetPanelWidth(count, 2 * fm.horizontalAdvance(QStringLiteral("000000")) + fm.horizontalAdvance(QStringLiteral(" of "))
                                 + fm.horizontalAdvance(SelectedCaption.left(3)) + 10);
    ResizePanels();
}

void TVeskStatusPanel::ClearPanels()
{
    for (int aux = 0; aux < 4; ++aux) {
        const int p = GetPanel(aux);
        if (p >= 0) {
            SetPanelText(p, QString());
            ShowPanelImage(p, false);
        }
    }
}

void TVeskStatusPanel::UpdateRecordSetCaption()
{
    const int panel = GetPanel(3);
    if (panel < 0)
        return;
    QString text;
    // The names may not have been handed over yet, so the list's length is checked too and the
    // text stays empty.
    if (m_recordSetIndex <= 4 && m_recordSetIndex < RecordSetNames.count()) {
        text = RecordSetNames[m_recordSetIndex];
        const int at = text.indexOf(QStringLiteral("Records"));
        // The blank before the word goes as well: in "All Open Records" the word is at 9, and the
        // first 8 characters give "All Open".
        if (at >= 0)
            text = text.left(std::max(0, at - 1));
    }
    if (text != Panel(panel).Text) {
        SetPanelText(panel, text);
        FitPanelText(panel, 155);
    }
}

void TVeskStatusPanel::paintEvent(QPaintEvent* event)
{
    TZorvStatus::paintEvent(event);
    if (m_countAfterPaint) {
        // Cleared before queueing, so later paints do not queue the count again. m_counted is set
        // before UpdateCounts, which would otherwise hold the count back once more.
        m_countAfterPaint = false;
        // After the rest of the window's paint and what it queued (the list's own page).
        RunAfterPendingEvents(this, [this] {
            m_counted = true;
            UpdateCounts();
        });
    }
}

void TVeskStatusPanel::UpdateCounts()
{
    TFilterTable* table = m_table;
    if (table) {
        TFilterTable* source = table;
        int total = 0;
        const bool summary = SummaryTable(table, source, total);
        // A summary table can be without a source, and its filters cannot be read then.
        if (!source || !source->Filters->DataSet) {
            update();
            return;
        }
        const bool hookFilters = source->Filters->HasHookFilters();
        const bool sorted = table->Active() && !table->Sorts.isEmpty();
        const bool filtered = table->Active() && source->Filters->Count() > 0;
        const int countPanel = GetPanel(0);
        ShowPanelImage(GetPanel(2), sorted);
        ShowPanelImage(GetPanel(1), filtered);
        // A summary already has its total, and a running scan shows its own progress, so neither
        // is held back.
        if (table->Active() && !summary && !m_counted && !InProgress()) {
            m_countAfterPaint = true;
            SetPanelText(countPanel, QString());
        } else if (table->Active()) {
            int number = total;
            if (!summary) {
                table->SetRangeApplied(true);
                number = table->RecNum();
            }
            const QString n = QString::number(number);
            if (InProgress()) {
                QProgressBar* bar = ProgressBar();
                // isHidden asks for the bar's own state, so a bar in a window not yet on screen
                // still counts as shown.
                const bool barShown = bar && !bar->isHidden();
                if (hookFilters && barShown)
                    SetPanelText(countPanel, n + SelectedCaption);
                else if (!barShown || hookFilters)
                    SetPanelText(countPanel, QString());
                else
                    SetPanelText(countPanel, QString::number(bar->value()) + QStringLiteral(" Read"));
            } else if (!filtered || hookFilters) {
                // One record gives "1 Record", while 0 gives "0 Records". With hook filters the
                // total is left out and the source is not counted.
                SetPanelText(countPanel, n + (number == 1 ? RecordCaption : RecordsCaption));
            } else {
                source->SetRangeApplied(true);
                // For example "25 of 310 Selected": 25 from the view or the summary, 310 from the
                // source.
                SetPanelText(countPanel, n + QStringLiteral(" of ") + QString::number(source->CountRecords()) + SelectedCaption);
                FitPanelText(countPanel, 155);
            }
        } else {
            SetPanelText(countPanel, QString());
        }
    }
    UpdateRecordSetCaption();
    update();
}
