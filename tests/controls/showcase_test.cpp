// Renders a sample data window built from the system's controls (toolbar in both modes,
// title bar, coloured frames, dialog strip, status bar in each mode) to kept PNG pictures
// (pictures.h) for people to look at, and checks the few pixels the parts fix.
#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/dlgbuttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/window/titleframe.h"
#include "controls/window/zorvform.h"
#include "controls/buttons/zorvframe.h"
#include "controls/window/zorvstatus.h"
#include "platform/ui/alignlayout.h"
#include "pictures.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Kind 0 gives a square, 1 a circle and any other value a triangle. The shapes stay clear of the
// outermost columns and the bottom row, so the corner pixels keep the magenta fill.
QPixmap Glyph(const QColor& color, int kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::magenta);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(color);
    if (kind == 0)
        p.drawRect(2, 2, 11, 11);
    else if (kind == 1)
        p.drawEllipse(2, 2, 11, 11);
    else
        p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(14, 14), QPoint(2, 14)}));
    return pm;
}

// Enlarging happens on the grabbed image, not on the widget, so the layout is the same at every
// scale. With the default fast transformation, scale 3 turns each pixel into a plain 3x3 block.
void Save(QWidget* w, const QString& name, int scale = 1)
{
    QImage img = w->grab().toImage();
    if (scale > 1)
        img = img.scaled(img.size() * scale);
    vesktest::KeepPicture(img, name);
}

} // namespace

TEST(Showcase, SampleDataWindow)
{
    TZorvForm form;
    form.SetCaption(QStringLiteral("Tasks"), QStringLiteral("/views/Open Tasks.zvl"), QStringLiteral("List"));
    form.resize(520, 330);
    // Widgets made with new belong to their Qt parent and are deleted with the form, which lives
    // on the stack.
    auto* tool = new TButtonPanel(&form);
    tool->setObjectName(QStringLiteral("ToolPanel"));
    const char* captions[] = {"Refresh", "New", "Edit", "Delete", "Print", "Filter"};
    QList<TSpeedBtn*> buttons;
    for (int i = 0; i < 6; ++i) {
        auto* b = new TSpeedBtn(tool);
        b->move(i * 30, 3);
        // Hues run 0, 60, ... 300 while the shape repeats after three buttons: 0 and 3 are both
        // squares, in different colours.
        b->SetGlyph(Glyph(QColor::fromHsv(i * 60, 200, 230), i % 3));
        b->SetLayout(blGlyphTop);
        b->SetButtonCaption(QString::fromLatin1(captions[i]));
        b->setToolTip(QString::fromLatin1(captions[i]));
        if (i == 3)
            b->SetBevelOptions(bvoLeftBevel);
        if (i >= 4)
            b->SetGroupIndex(1);
        buttons.append(b);
    }
    // Print is down and Edit disabled, so one picture shows these states beside normal buttons.
    buttons[4]->SetDown(true);
    buttons[2]->setEnabled(false);
    auto* title = new TTitleFrame(&form);
    title->setCaption(QStringLiteral("Open tasks of the support group"));
    auto* status = new TZorvStatus(&form);
    status->setObjectName(QStringLiteral("StatusPanel"));
    status->SetOptions(ShowAuxPanel1);
    // As the main window does: the scheme after the first status bar set its defaults.
    InitColorScheme(32);
    auto* frame = new TZorvFrame(&form);
    frame->SetFrameColor(0xC6FFFF);
    frame->SetBevelOuter(bvLowered);
    auto* memo = new QPlainTextEdit(QStringLiteral("Description of the request\nsecond line"), frame);
    SetAlign(frame, alClient);
    SetAlign(memo, alClient);
    tool->MeasureBigButtons();
    tool->ArrangeButtons();
    form.show();
    status->SetMessage(QStringLiteral("Ready"));
    status->SetInfoText(QStringLiteral("12 of 40 Records"));
    status->SetMode(1);
    // Hot button.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), buttons[1]->mapToGlobal(QPointF(3, 3)));
    // sendEvent delivers at once, so the event may live on the stack. The test sends no leave
    // event before the later toolbar pictures.
    QCoreApplication::sendEvent(buttons[1], &enter);
    // The title is the third caption argument plus the view's file name without folder and
    // extension; the first argument, "Tasks", does not appear in it.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("List - Open Tasks"));
    Save(&form, QStringLiteral("form-small.png"));
    Save(tool, QStringLiteral("toolbar-small-x3.png"), 3);

    tool->SetBigButtons(true);
    status->SetMode(2);
    Save(&form, QStringLiteral("form-big.png"));
    Save(tool, QStringLiteral("toolbar-big-x2.png"), 2);

    // The mode panel is painted in the mode's colour.
    const QRect mode = status->PanelRect(status->GetModePanel());
    // Grabbed after SetMode(2), so the colour checked is that mode's. The panel rectangle serves
    // directly as image coordinates, which fits a device pixel ratio of 1.
    const QImage bar = status->grab().toImage();
    EXPECT_EQ(bar.pixel(mode.left() + 4, mode.center().y()), ColorToQColor(0xA2FFA2).rgb());
    Save(status, QStringLiteral("status-x2.png"), 2);

    // A dialog with its button strip.
    QWidget dialog;
    dialog.resize(380, 120);
    auto* strip = new TDlgButtonPanel(&dialog);
    for (const char* c : {"OK", "Cancel", "Help"})
        new QPushButton(QString::fromLatin1(c), strip);
    // Left positions 0, 1 and 2 only make the buttons differ in order; ArrangeButtons does the
    // real placing below, before the picture is taken.
    int x = 0;
    for (QPushButton* b : strip->findChildren<QPushButton*>())
        b->move(x++, 0);
    strip->SetButtonWidth(95);
    strip->SetButtonsAlign(CenterButtons);
    dialog.show();
    strip->ArrangeButtons();
    Save(&dialog, QStringLiteral("dialog-strip.png"));
}
