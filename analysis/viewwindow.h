// The common frame of the chart and report windows: a window of its own that deletes
// itself when closed, registered for the refresh messages under its kind, with its save
// dialog, its print options, a menu bar over a tool bar ("ToolPanel") over the view, and
// the view's right-click menu of "Data Properties..." and the window's own properties.
// Its place and size are kept in a layout section of its own: restored once the derived
// window is built, saved when it goes.
#pragma once

#include "controls/dialogs/zorvprintoptions.h"
#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"
#include "data/shell/refreshbroadcast.h"

#include <QStringList>
#include <functional>

class QMenu;
class QMenuBar;
class QToolBar;
class QVBoxLayout;
class TZorvSavedlg;

class TViewWindow : public TZorvForm, public ICommandTarget
{
    Q_OBJECT
public:
    ~TViewWindow() override;

    TZorvSavedlg* SaveDialog = nullptr;
    TZorvPrintOptions PrintOptions;
    QToolBar* ToolBar = nullptr;
    // The right-click menu of the view.
    QMenu* PopupMenu1 = nullptr;

protected:
    // What the save dialog offers: its title, default extension, filter ("A|*.a|...")
    // and the extension of each filter entry.
    struct TSaveFiles
    {
        QString Title;
        QString DefaultExt;
        QString Filter;
        QStringList Extensions;
    };
    TViewWindow(QWidget* Owner, TWindowKind Kind, const QString& LayoutSection, const TSaveFiles& Files);

    // The frame: the window's layout (no margins, no spacing) with the menu bar on top
    // and the tool bar; the derived window fills the menu bar and the tool bar and adds
    // the view (and what goes below it) to the layout.
    QMenuBar* BuildFrame();
    QVBoxLayout* FrameLayout() const { return m_layout; }
    // PopupMenu1 with "Data Properties..." (DataProperties1) and PropertiesCaption
    // (PropertiesName).
    void BuildPopupMenu(const std::function<void()>& DataProperties, const QString& PropertiesCaption,
                        const QString& PropertiesName, const std::function<void()>& Properties);
    // The place and size of the layout section; called at the end of the derived
    // window's constructor.
    void RestoreLayout();

private:
    QString m_layoutSection;
    QVBoxLayout* m_layout = nullptr;
};
