/*
 * Sets up and tears down what the view windows share. The constructor registers the window and
 * fills its save dialog. A derived constructor then calls BuildFrame, adds its view through
 * FrameLayout and ends with RestoreLayout. The destructor saves under the same m_layoutSection
 * that RestoreLayout reads.
 */
#include "analysis/viewwindow.h"

#include "controls/dialogs/zorvsavedlg.h"
#include "controls/window/formlayout.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

TViewWindow::TViewWindow(QWidget* Owner, TWindowKind Kind, const QString& LayoutSection, const TSaveFiles& Files)
    : TZorvForm(Owner), m_layoutSection(LayoutSection)
{
    setAttribute(Qt::WA_DeleteOnClose);
    RegisterWindow(this, Kind);
    SaveDialog = new TZorvSavedlg(this);
    SaveDialog->Title = Files.Title;
    SaveDialog->DefaultExt = Files.DefaultExt;
    SaveDialog->Filter = Files.Filter;
    SaveDialog->FileExtensions = Files.Extensions;
}

TViewWindow::~TViewWindow()
{
    // Runs after the derived destructor's body but before the widget base is torn down, so place
    // and size can still be read.
    SaveFormLayout(this, LayoutIni, m_layoutSection, true);
}

void TViewWindow::RestoreLayout()
{
    // The section may hold another place and size; the window stands on the screen's free
    // area either way.
    RestoreFormLayout(this, LayoutIni, m_layoutSection, true);
}

QMenuBar* TViewWindow::BuildFrame()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* menus = new QMenuBar(this);
    // The layout keeps its menu bar above all its items, so the tool bar, added first, comes right
    // below it.
    m_layout->setMenuBar(menus);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolPanel"));
    m_layout->addWidget(ToolBar);
    return menus;
}

void TViewWindow::BuildPopupMenu(const std::function<void()>& DataProperties, const QString& PropertiesCaption,
                                 const QString& PropertiesName, const std::function<void()>& Properties)
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // With this window as the context object, the callbacks are disconnected once it is destroyed.
    PopupMenu1->addAction(QStringLiteral("Data Properties..."), this, DataProperties)
        ->setObjectName(QStringLiteral("DataProperties1"));
    PopupMenu1->addAction(PropertiesCaption, this, Properties)->setObjectName(PropertiesName);
}
