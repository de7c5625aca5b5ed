// The toolbar and the dialog button strip: row layout in small and big mode, separator
// spacing, the shift buttons of an overflowing row, and the dialog strip's right-aligned
// and centred rows.
#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/dlgbuttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "platform/ui/componenttag.h"
#include "testenv.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
struct ToolbarFixture : ::testing::Test
{
    QWidget window;
    TButtonPanel* panel = nullptr;
    QList<TSpeedBtn*> buttons;
    void SetUp() override
    {
        window.resize(400, 200);
        panel = new TButtonPanel(&window);
        panel->setObjectName(QStringLiteral("ToolPanel"));
        window.show();
    }
    TSpeedBtn* Add(const QString& caption, int left)
    {
        auto* b = new TSpeedBtn(panel);
        b->move(left, 3);
        b->SetButtonCaption(caption);
        buttons.append(b);
        return b;
    }
};
} // namespace

TEST_F(ToolbarFixture, SmallAndBigRows)
{
    TSpeedBtn* a = Add(QStringLiteral("Refresh"), 10);
    TSpeedBtn* b = Add(QStringLiteral("New"), 40);
    b->SetBevelOptions(bvoLeftBevel);
    TSpeedBtn* c = Add(QStringLiteral("X"), 40); // same left as b: left out
    panel->MeasureBigButtons();
    panel->ArrangeButtons();
    EXPECT_EQ(panel->height(), 3 + 25 + 3);
    EXPECT_EQ(a->geometry(), QRect(4, 3, 25, 25));
    EXPECT_EQ(b->geometry(), QRect(4 + 25 + 6, 3, 25, 25)); // 6 pixels for the line before it
    EXPECT_EQ(b->LeftBevel()->geometry(), QRect(31, 3, 2, 25));
    EXPECT_EQ(panel->NeededWidth(), 35 + 25 + 4);
    EXPECT_EQ(panel->ControlList().size(), 2);
    EXPECT_FALSE(panel->ControlList().contains(c));
    EXPECT_EQ(a->Caption(), QString());

    QAction large(QStringLiteral("Large Buttons"), &window);
    panel->SetBigButtonMenuItem(&large);
    large.trigger();
    EXPECT_TRUE(large.isChecked());
    EXPECT_TRUE(panel->BigButtons());
    EXPECT_EQ(panel->height(), 3 + 35 + 3);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(panel->BigCaptionFontSize());
    const int refreshWidth = QFontMetrics(f).horizontalAdvance(QStringLiteral("Refresh")) + 4;
    EXPECT_EQ(a->geometry(), QRect(4, 3, std::max(44, refreshWidth), 35));
    EXPECT_EQ(a->Caption(), QStringLiteral("Refresh"));
    EXPECT_EQ(b->width(), 44);
    large.trigger();
    EXPECT_FALSE(panel->BigButtons());
    EXPECT_EQ(a->Caption(), QString());
    EXPECT_EQ(a->size(), QSize(25, 25));
}

TEST_F(ToolbarFixture, ShiftButtonsScrollAnOverflowingRow)
{
    panel->SetOptions(panel->Options() | ShiftButtons);
    for (int i = 0; i < 10; ++i)
        Add(QString::number(i), i * 30);
    panel->MeasureBigButtons();
    panel->ArrangeButtons();
    // 10 x 25 + 8 fits in 400: no shift buttons.
    EXPECT_FALSE(panel->LeftShiftButton()->isVisibleTo(panel));
    EXPECT_TRUE(buttons.last()->isVisibleTo(panel));

    window.resize(200, 200);
    panel->resize(200, panel->height());
    EXPECT_TRUE(panel->LeftShiftButton()->isVisibleTo(panel));
    EXPECT_TRUE(panel->RightShiftButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->RightShiftButton()->geometry(), QRect(180, 3, 20, 25));
    EXPECT_FALSE(panel->LeftShiftButton()->isEnabled());
    EXPECT_TRUE(panel->RightShiftButton()->isEnabled());
    EXPECT_EQ(buttons[0]->x(), 4 + 19);
    // The limit is the right shift button's line less 2: 180 - 4 - 2 = 174.
    int shown = 0;
    for (TSpeedBtn* b : buttons)
        shown += b->isVisibleTo(panel);
    EXPECT_EQ(shown, 6); // lefts 23, 48, ... 148 (+25 < 174)
    EXPECT_FALSE(buttons[6]->isVisibleTo(panel));

    for (int i = 0; i < 10; ++i)
        panel->ShiftRightClick();
    EXPECT_TRUE(buttons.last()->isVisibleTo(panel));
    EXPECT_FALSE(panel->RightShiftButton()->isEnabled());
    EXPECT_TRUE(panel->LeftShiftButton()->isEnabled());
    const int first = panel->FirstVisibleIndex();
    EXPECT_GT(first, 0);
    EXPECT_FALSE(buttons[0]->isVisibleTo(panel));
    panel->ShiftRightClick(); // nothing more to show
    EXPECT_EQ(panel->FirstVisibleIndex(), first);
    // A resize scrolls back to the first control.
    panel->resize(210, panel->height());
    EXPECT_EQ(panel->FirstVisibleIndex(), 0);
    EXPECT_TRUE(buttons[0]->isVisibleTo(panel));
}

TEST(DlgButtonPanel, RightAlignedAndCentredRows)
{
    QWidget dialog;
    dialog.resize(400, 150);
    auto* strip = new TDlgButtonPanel(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), strip);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), strip);
    ok->move(1, 0);
    cancel->move(2, 0);
    dialog.show();
    EXPECT_EQ(strip->geometry(), QRect(0, 105, 400, 45));
    strip->ArrangeButtons();
    EXPECT_EQ(ok->geometry(), QRect(180, 8, 100, 29));
    EXPECT_EQ(cancel->geometry(), QRect(292, 8, 100, 29));
    strip->SetButtonsAlign(CenterButtons);
    EXPECT_EQ(ok->x(), 94);
    EXPECT_EQ(cancel->x(), 206);
    // A button with Tag -1 keeps its place and width, but not its height and top.
    auto* help = new QPushButton(QStringLiteral("Help"), strip);
    help->setGeometry(5, 2, 60, 20);
    SetComponentTag(help, -1);
    help->show();
    strip->ArrangeButtons();
    EXPECT_EQ(help->geometry(), QRect(5, 8, 60, 29));
    EXPECT_EQ(ok->x(), 94);
    // A hidden button leaves the row; a small margin (9 or less) is kept as it is.
    cancel->hide();
    strip->SetButtonsAlign(RightButtons);
    EXPECT_EQ(ok->x(), 400 - 8 - 100);
    dialog.resize(119, 150); // free space 19: the margin stays at 9
    EXPECT_EQ(strip->width(), 119);
    EXPECT_EQ(ok->x(), 119 - 9 - 100);
}

// Buttons made at one left (as dialogs make them) are all laid out, in the order they were
// made, and a strip inside a layout keeps its dialog wide enough for every one of them.
TEST(DlgButtonPanel, ButtonsMadeAtOneLeftAllShowInALayout)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("x"), &dialog));
    auto* strip = new TDlgButtonPanel(&dialog);
    QList<QPushButton*> made;
    for (const char* caption : {"OK", "Cancel", "Help"})
        made << new QPushButton(QLatin1String(caption), strip);
    layout->addWidget(strip);
    dialog.resize(50, 50);
    dialog.show();
    strip->ArrangeButtons();
    EXPECT_GE(strip->width(), 3 * 100 + 2 * 12 + 16);
    for (int i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i]->text().toStdString());
        EXPECT_TRUE(strip->rect().contains(made[i]->geometry())) << made[i]->x();
        if (i > 0)
            EXPECT_EQ(made[i]->x(), made[i - 1]->x() + 112);
    }
    EXPECT_EQ(strip->ButtonCount(), 3);
}
