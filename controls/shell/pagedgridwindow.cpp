/*
 * Builds the shared frame of a paged list window piece by piece and ties its commands to the grid.
 * BuildMenuBar has to come first, since it creates the layout to which the tool bar and status bar
 * are added in call order. The menu items have to be registered before BuildToolPanel, and the
 * grid, the Format items and the Size button have to exist before RestoreGridLayout, which loads
 * the grid and then copies its state to them. Commands that RunFrameCommand does not know return
 * false and stay with the derived window.
 */
#include "controls/shell/pagedgridwindow.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/statusbarsetup.h"
#include "controls/window/formlayout.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/imagelist.h"
#include "services/myapputils.h"
#include "services/windowservices.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The pictures of the tool bar's shift buttons: a dark triangle pointing left, then right.
QPixmap ShiftArrow(bool Left)
{
    // The size matches the 8 by 16 cells of the image list in BuildToolPanel.
    QPixmap p(8, 16);
    // A new pixmap has undefined contents, so it is cleared before the triangle is drawn.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawPolygon(Left ? QPolygonF{{6.5, 3.5}, {6.5, 12.5}, {1.5, 8}} : QPolygonF{{1.5, 3.5}, {1.5, 12.5}, {6.5, 8}});
    return p;
}

} // namespace

TPagedGridWindow::TPagedGridWindow(QWidget* Owner) : TZorvForm(Owner) {}

TPagedGridWindow::~TPagedGridWindow() = default;

TSpeedBtn* TPagedGridWindow::Button(TCommandId Id) const
{
    return CommandButton(this, Id);
}

QAction* TPagedGridWindow::Item(const QString& Name) const
{
    // An unregistered name gives null here, and the search among the window's child actions then
    // finds items that were made without the menu bar's builder.
    if (QAction* a = m_items.value(Name))
        return a;
    return findChild<QAction*>(Name);
}

// ------------------------------------------------------------------------------- the head

QMenuBar* TPagedGridWindow::BuildMenuBar(const QString& Name)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(Name);
    // The layout keeps its menu bar above all its widgets, whatever the order in which they are
    // added later.
    m_layout->setMenuBar(bar);
    return bar;
}

QAction* TPagedGridWindow::AddListItem(QMenu* Menu, TCommandId Id, TItemHint Hint, bool Checkable,
                                       const QString& Caption)
{
    QAction* item = NewCommandAction(this, Id, Menu, Caption, Hint);
    if (Hint == TItemHint::Catalogue)
        item->setStatusTip(GetLongHint(item->statusTip()));
    item->setCheckable(Checkable);
    return item;
}

void TPagedGridWindow::AddListFormatItems(QMenu* Format, TItemHint Hint)
{
    // Font brings a caption of its own; the other items here leave the caption empty. The
    // checkable items show a state: RestoreGridLayout ticks the line, autosize and fit to width
    // items, but not BoldFont.
    AddListItem(Format, TCommandId::Font, Hint, false, QStringLiteral("&Font..."));
    AddListItem(Format, TCommandId::BoldFont, Hint, true);
    AddListItem(Format, TCommandId::SetTitle, Hint);
    Format->addSeparator();
    AddListItem(Format, TCommandId::RowLines, Hint, true);
    AddListItem(Format, TCommandId::ColumnLines, Hint, true);
    AddListItem(Format, TCommandId::Autosize, Hint, true);
    AddListItem(Format, TCommandId::FitWidth, Hint, true);
}

void TPagedGridWindow::AddListToolItems(QMenu* Tools, TItemHint Hint)
{
    // The order of this list is the order of the items in the menu, as in the other loops of this
    // kind below.
    for (TCommandId id : {TCommandId::Crosstab, TCommandId::Chart, TCommandId::Report, TCommandId::DetailReport})
        AddListItem(Tools, id, Hint);
}

void TPagedGridWindow::AddSearchToolItems(QMenu* Tools, TItemHint Hint)
{
    Tools->addSeparator();
    for (TCommandId id : {TCommandId::Search, TCommandId::SearchKnowledgeBase, TCommandId::ProjectTree,
                          TCommandId::ChangeHistory})
        AddListItem(Tools, id, Hint);
}

void TPagedGridWindow::AddListDataItems(QMenu* Data, TItemHint Hint)
{
    for (TCommandId id : {TCommandId::Sort, TCommandId::Filter, TCommandId::Columns, TCommandId::Records})
        AddListItem(Data, id, Hint);
}

// ------------------------------------------------------------------------------- the tool bar

QList<TCommandButton> TPagedGridWindow::PagingRow()
{
    using C = TCommandId;
    using V = TButtonView;
    return {
        {C::First, "btnFirst", "", true, V::Own, "First Record Set|Displays first set of records"},
        {C::PriorPage, "BtnPriorPage", "", false, V::Own},
        {C::Prior, "BtnPrior", "", false, V::Own, "Prior Record|Shifts the display back one record"},
        {C::Next, "BtnNext", "", false, V::Own, "Next Record|Shifts the display forward one record"},
        {C::NextPage, "BtnNextPage", "", false, V::Own},
        {C::Last, "BtnLast", "", false, V::Own, "Last Record Set|Displays last set of records"},
    };
}

QList<TCommandButton> TPagedGridWindow::DataRow()
{
    using C = TCommandId;
    return {
        {C::Sort, "SortButton", "Sort", true},
        {C::Filter, "FilterButton", "Filter"},
        {C::Columns, "ColsButton", "Cols"},
        {C::Records, "RecsButton", "Recs"},
    };
}

void TPagedGridWindow::BuildToolPanel(const QList<TCommandButton>& Row, const TButtonRowLayout& Layout)
{
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    // Buttons that do not fit the window's width are reached by the shift buttons.
    ToolPanelWidget->SetOptions(BottomBevel | ShiftButtons);
    auto* shiftImages = new TImageList(ToolPanelWidget, 8, 16);
    // The left arrow has to be added before the right one, because the images are told apart by
    // their position in the list.
    shiftImages->Add(ShiftArrow(true));
    shiftImages->Add(ShiftArrow(false));
    ToolPanelWidget->SetShiftButtonImages(shiftImages);
    // The item is looked up by its registered name, so the menus have to be filled by now;
    // otherwise the panel is given null.
    ToolPanelWidget->SetBigButtonMenuItem(m_items.value(QStringLiteral("LargeButtons1")));
    // The buttons have to exist before the lookups below, which would otherwise find none and
    // leave the repeat and toggle settings out.
    AddCommandButtons(this, ToolPanelWidget, Row, Layout);
    using C = TCommandId;
    for (C id : {C::PriorPage, C::Prior, C::Next, C::NextPage})
        if (TSpeedBtn* b = Button(id))
            b->SetRepeatInterval(100);
    if (TSpeedBtn* size = Button(C::Autosize)) {
        // Being in a group lets the button stay down, and allowing all buttons up lets a second
        // click release it.
        size->SetAllowAllUp(true);
        size->SetGroupIndex(7);
    }
    m_layout->addWidget(ToolPanelWidget);
}

void TPagedGridWindow::ConnectPagingButtons()
{
    // Connects a handler only when the window has the button. The handlers read Grid through the
    // window at the time of the click, so the grid may be built after this call, but the buttons
    // may not.
    auto button = [this](TCommandId Id, std::function<void()> Handler) {
        if (TSpeedBtn* b = Button(Id))
            b->OnClick = [Handler](TWin97Button*) { Handler(); };
    };
    using C = TCommandId;
    button(C::First, [this] { Grid->FirstPage(); });
    button(C::PriorPage, [this] { Grid->PriorPage(); });
    button(C::Prior, [this] { Grid->ScrollUp(); });
    button(C::Next, [this] { Grid->ScrollDown(); });
    button(C::NextPage, [this] { Grid->NextPage(); });
    button(C::Last, [this] { Grid->LastPage(); });
}

// ------------------------------------------------------------------------------- the body

QFrame* TPagedGridWindow::BuildGridFrame(QWidget* Parent)
{
    auto* frame = new QFrame(Parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    TitlePanel = new TTitleFrame(frame);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    frameLayout->addWidget(TitlePanel);
    Grid = new TFilterDBGrid(frame);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SortByString = QStringLiteral("Sort by ");
    Grid->HeaderButtonHint = QStringLiteral("Click or shift-click to sort. Right-click for a menu");
    // The stretch factor gives all spare height to the grid, while the title keeps its own height.
    frameLayout->addWidget(Grid, 1);
    TitlePanel->SetNextControl(Grid);
    return frame;
}

void TPagedGridWindow::BuildStatusPanel()
{
    StatusPanel = new TVeskStatusPanel(this);
    StatusPanel->CountAfterFirstPaint();
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    // The bar grows with its font but is never lower than 22 pixels: a font height of 14 gives 20
    // and so 22, a height of 20 gives 26.
    StatusPanel->setMinimumHeight(std::max(22, QFontMetrics(StatusPanel->font()).height() + 6));
    m_layout->addWidget(StatusPanel);
}

void TPagedGridWindow::SetUpBars()
{
    // Needs both bars built and the tool buttons added, so it belongs at the end of the window's
    // construction.
    StatusPanel->SetOptions(ShowAuxPanel1 | ShowAuxPanel2 | ShowAuxPanel3 | ShowAuxPanel4);
    SetupStatusPanel(StatusPanel);
    // The large buttons are measured before the arrangement, so that the row is laid out with
    // current sizes.
    ToolPanelWidget->MeasureBigButtons();
    ToolPanelWidget->ArrangeButtons();
}

// ------------------------------------------------------------------------------- the grid

void TPagedGridWindow::RestoreGridLayout(const QString& Section, bool Fit)
{
    // The font is restored on the widget first and then passed on through SetGridFont, so that the
    // grid takes it over as its own.
    RestoreControlFont(LayoutIni, Section, Grid);
    Grid->SetGridFont(Grid->font());
    Grid->IniOpen(LayoutIni, Section);
    // The items are ticked from the grid's options, so this has to follow IniOpen; earlier it
    // would show the state before loading. Setting a tick emits the action's toggled signal but
    // not triggered, so a command connected to triggered does not run here.
    CommandAction(this, TCommandId::RowLines)->setChecked(Grid->Options() & gridRowLines);
    CommandAction(this, TCommandId::ColumnLines)->setChecked(Grid->Options() & gridColLines);
    CommandAction(this, TCommandId::Autosize)->setChecked(Grid->SqueezeColumns());
    Button(TCommandId::Autosize)->SetDown(Grid->SqueezeColumns());
    // Fit is used both when there is no layout store and when the section has no FitPage entry.
    // The value is only stored and shown here; the window's width is not changed.
    m_fitWidth = LayoutIni ? LayoutIni->ReadBool(Section, QStringLiteral("FitPage"), Fit) : Fit;
    CommandAction(this, TCommandId::FitWidth)->setChecked(m_fitWidth);
}

void TPagedGridWindow::SaveGridLayout(const QString& Section)
{
    SaveControlFont(LayoutIni, Section, Grid);
    Grid->IniSave(LayoutIni, Section);
    // The key has to stay the same as the one RestoreGridLayout reads, or the setting is lost
    // between runs.
    LayoutIni->WriteBool(Section, QStringLiteral("FitPage"), m_fitWidth);
}

void TPagedGridWindow::ShowAutosize(bool On)
{
    // The item, the button and the grid are each set to the wanted state rather than toggled, so
    // calling this twice with the same value changes nothing more.
    CommandAction(this, TCommandId::Autosize)->setChecked(On);
    Button(TCommandId::Autosize)->SetDown(On);
    Grid->SetSqueezeColumns(On);
}

bool TPagedGridWindow::RunFrameCommand(TCommandId Id)
{
    using C = TCommandId;
    switch (Id) {
    case C::SetTitle:
        TitlePanel->ToggleCaptionEdit();
        return true;
    case C::RowLines:
        // The menu action is passed along with the grid, so that its tick and the grid's option
        // are handled together.
        ToggleGridOption(CommandAction(this, C::RowLines), Grid, gridRowLines);
        return true;
    case C::ColumnLines:
        ToggleGridOption(CommandAction(this, C::ColumnLines), Grid, gridColLines);
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------------------- services

void TPagedGridWindow::CreateServices(TRules* Rules)
{
    m_services = new TMyAppUtils(this, Rules, ProgramPermission, QString());
    // The address of the login name is stored, not a copy, so a later change of user is seen
    // through it. The login information therefore has to outlive the services object.
    m_services->CurrentUserSource = &loginInformation.LoginID;
    // Registration comes last, so that whoever finds the services through the window gets them
    // with the user source already set.
    RegisterWindowServices(this, m_services);
}
