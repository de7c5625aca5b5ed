/*
 * Gives a status bar its font, height and panel widths. The list variant sets its names and
 * captions first, runs the common setup, lays out the panels and only then puts pictures on them.
 */
#include "controls/shell/statusbarsetup.h"

#include "controls/window/veskstatuspanel.h"
#include "controls/window/zorvstatus.h"
#include "data/shell/recordlists.h"
#include "platform/ui/imagelist.h"

#include <QFontMetrics>
#include <QList>
#include <QPair>

void SetupStatusBar(TZorvStatus* StatusBar)
{
    if (!StatusBar)
        return;
    StatusBar->SetMode(0);
    QFont font = StatusBar->font();
    font.setPointSize(8);
    StatusBar->setFont(font);
    const int textHeight = QFontMetrics(font).boundingRect(QStringLiteral("W")).height() + 4;
    // A "W" 13 high gives 17, below 18, so the bar becomes 22; one 15 high gives 19, which stays.
    StatusBar->setFixedHeight(textHeight >= 18 ? textHeight : 22);
    StatusBar->SetPanelWidth(StatusBar->GetInfoPanel(), 155);
    StatusBar->SetPanelWidth(StatusBar->GetModePanel(), 76);
}

void SetupStatusPanel(TVeskStatusPanel* Panel, TImageList* FilterImages, TImageList* SortImages)
{
    if (!Panel)
        return;
    // A static member: the names apply to every status panel, not just this one.
    TVeskStatusPanel::RecordSetNames = DefaultRecordSetNames();
    Panel->RecordCaption = QStringLiteral(" Record");
    Panel->RecordsCaption = QStringLiteral(" Records");
    Panel->SelectedCaption = QStringLiteral(" Selected");
    SetupStatusBar(Panel);
    Panel->LayoutPanels();
    const QList<QPair<int, TImageList*>> images = {{1, FilterImages}, {2, SortImages}};
    for (const auto& [aux, list] : images) {
        const int panel = Panel->GetPanel(aux);
        // One missing picture list or panel does not keep the other from being set.
        if (!list || panel < 0)
            continue;
        Panel->SetPanelImages(aux, list);
        Panel->SetPanelWidth(panel, 24);
    }
}
