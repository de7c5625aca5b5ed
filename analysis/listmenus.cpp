#include "analysis/listmenus.h"

#include "controls/window/menubar.h"

#include <QAction>
#include <QMenu>

void AddListFormatItems(TMenuBarBuilder& Builder, QMenu* Format)
{
    Builder.Item(Format, QStringLiteral("Font1"), QStringLiteral("&Font..."));
    Builder.Item(Format, QStringLiteral("BoldFont1"), QStringLiteral("&Bold Font"))->setCheckable(true);
    Builder.Item(Format, QStringLiteral("SetTitle1"), QStringLiteral("&Set Title"));
    Format->addSeparator();
    Builder.Item(Format, QStringLiteral("RowLines1"), QStringLiteral("&Row Lines"))->setCheckable(true);
    Builder.Item(Format, QStringLiteral("ColumnLines1"), QStringLiteral("&Column Lines"))->setCheckable(true);
    Builder.Item(Format, QStringLiteral("AutosizeColumns1"), QStringLiteral("&Autosize Columns"))->setCheckable(true);
    Builder.Item(Format, QStringLiteral("FitWidth1"), QStringLiteral("Fit &Width"))->setCheckable(true);
}

void AddListToolItems(TMenuBarBuilder& Builder, QMenu* Tools)
{
    Builder.Item(Tools, QStringLiteral("Crosstab1"), QStringLiteral("&Crosstab..."));
    Builder.Item(Tools, QStringLiteral("Chart1"), QStringLiteral("Char&t..."));
    Builder.Item(Tools, QStringLiteral("Report1"), QStringLiteral("&Report..."));
    Builder.Item(Tools, QStringLiteral("DetailReport1"), QStringLiteral("&Detail Report..."));
}

void AddSearchToolItems(TMenuBarBuilder& Builder, QMenu* Tools)
{
    Tools->addSeparator();
    Builder.Item(Tools, QStringLiteral("SearchWorkRequests1"), QStringLiteral("&Search Work Requests..."));
    Builder.Item(Tools, QStringLiteral("SearchKnowledgeBase1"), QStringLiteral("Search &Knowledge Base..."));
    Builder.Item(Tools, QStringLiteral("ProjectTree1"), QStringLiteral("&Project Tree..."));
    Builder.Item(Tools, QStringLiteral("ChangeHistory1"), QStringLiteral("Change &History..."));
}

void AddListDataItems(TMenuBarBuilder& Builder, QMenu* Data)
{
    Builder.Item(Data, QStringLiteral("Sort1"), QStringLiteral("&Sort..."));
    Builder.Item(Data, QStringLiteral("Filter1"), QStringLiteral("&Filter..."));
    Builder.Item(Data, QStringLiteral("Columns1"), QStringLiteral("&Columns..."));
    Builder.Item(Data, QStringLiteral("Records1"), QStringLiteral("&Records..."));
}
