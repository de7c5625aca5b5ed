// The letter index bar on the offscreen platform: captions for every bar height, the
// grouped letters narrowed to "A-L" on a thin bar, the clamped gap, and clicks at button
// centres (a release outside the pressed button fires nothing).
#include "controls/buttons/indextabs.h"
#include "pictures.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives a TIndexTabs bar through its public calls and Qt mouse events, then checks the captions,
// geometry and clicks it reports. Captions lists the visible buttons' texts, and HeightFor turns a
// wanted button count into a bar height, so a test asks for a count instead of pixels. HeightFor
// reads the bar's current button height, gap and border, so it must be called again after one of
// these changes.
QStringList Captions(const TIndexTabs& bar)
{
    QStringList captions;
    for (int i = 0; i < bar.VisibleButtons(); ++i)
        captions << bar.GetButtonCaption(i);
    return captions;
}

// The height that holds exactly n buttons.
int HeightFor(const TIndexTabs& bar, int n)
{
    // Between n buttons lie n - 1 gaps, so one gap is taken off again, and the border counts at
    // top and bottom. With height 10, gap 2 and border 1, three buttons need 3 * 12 - 2 + 2 = 36.
    return n * (bar.ButtonHeight() + bar.ButtonGap()) - bar.ButtonGap() + 2 * bar.BorderWidth();
}

void Save(QWidget* widget, const QString& name)
{
    vesktest::KeepPicture(widget->grab().toImage(), name);
}

} // namespace

TEST(IndexTabs, CaptionsByHeightAndWidth)
{
    TIndexTabs bar;
    EXPECT_EQ(bar.size(), QSize(35, 100));
    bar.resize(35, 5);
    EXPECT_EQ(Captions(bar), (QStringList{"123", "a-z"})) << "never fewer than two buttons";

    bar.resize(35, HeightFor(bar, 27));
    const QStringList all = Captions(bar);
    ASSERT_EQ(all.size(), 27);
    // Index 0 is the "123" button, so the letters start at 1 and the 27 captions are 1 + 26.
    EXPECT_EQ(all[1], QStringLiteral("a"));
    EXPECT_EQ(all[26], QStringLiteral("z"));
    bar.resize(35, HeightFor(bar, 27) + 500);
    EXPECT_EQ(bar.VisibleButtons(), 27);

    bar.SetUpperCase(true);
    bar.resize(35, HeightFor(bar, 3));
    EXPECT_EQ(Captions(bar), (QStringList{"123", "A-L", "M-Z"}));
    // The width is measured from the longer group, 14 letters against 12, so both groups fit and
    // are spelled out.
    bar.resize(bar.fontMetrics().horizontalAdvance(QStringLiteral("MNOPQRSTUVWXYZ")) + 2, HeightFor(bar, 3));
    EXPECT_EQ(Captions(bar), (QStringList{"123", "ABCDEFGHIJKL", "MNOPQRSTUVWXYZ"}));

    // Every grouping covers A to Z once, in order, with one group per letter button.
    for (int n = 3; n <= 26; ++n) {
        // The wide bar keeps groups from being narrowed to their first and last letter, which
        // would break the joined alphabet below.
        bar.resize(400, HeightFor(bar, n));
        ASSERT_EQ(bar.VisibleButtons(), n);
        EXPECT_EQ(Captions(bar).mid(1).join(QString()), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << n;
    }
    // Fourteen buttons leave 13 for 26 letters, exactly two each.
    bar.resize(35, HeightFor(bar, 14));
    EXPECT_EQ(Captions(bar).mid(1, 4), (QStringList{"AB", "CD", "EF", "GH"})) << "two letters are never narrowed";
}

TEST(IndexTabs, GapAndBorderAreClamped)
{
    TIndexTabs bar;
    bar.SetButtonGap(20);
    EXPECT_EQ(bar.ButtonGap(), 16);
    bar.SetButtonGap(-3);
    EXPECT_EQ(bar.ButtonGap(), 0);
    bar.SetBorderWidth(99);
    EXPECT_EQ(bar.BorderWidth(), 16);
    // The clamped border moves the buttons too: the first starts at 16, not 99.
    EXPECT_EQ(bar.ButtonRect(0).topLeft(), QPoint(16, 16));
}

TEST(IndexTabs, ClickAtButtonCentresReportsIndexAndCaption)
{
    QWidget window;
    auto* bar = new TIndexTabs(&window);
    bar->SetUpperCase(true);
    bar->SetHotTrack(true);
    bar->resize(35, HeightFor(*bar, 10));
    window.resize(60, bar->height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<std::pair<int, QString>> clicks;
    bar->OnButtonClick = [&](TIndexTabs*, int index, const QString& caption) { clicks.emplace_back(index, caption); };
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ButtonRect(0).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ButtonRect(4).center());
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_pair(0, QStringLiteral("123")));
    EXPECT_EQ(clicks[1], std::make_pair(4, bar->GetButtonCaption(4)));

    // Pressed, moved off and released outside: nothing.
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->ButtonRect(2).center());
    EXPECT_EQ(bar->PressedButton(), 2);
    Save(bar, QStringLiteral("indextabs-pressed.png"));
    QTest::mouseMove(bar, bar->ButtonRect(5).center());
    EXPECT_EQ(bar->HotButton(), 5);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->ButtonRect(5).center());
    EXPECT_EQ(clicks.size(), 2u);
    // The release ends the press although it fired no click.
    EXPECT_EQ(bar->PressedButton(), -1);
    Save(bar, QStringLiteral("indextabs-hot.png"));
    bar->SetFlat(true);
    bar->resize(35, HeightFor(*bar, 27));
    window.resize(60, bar->height());
    Save(bar, QStringLiteral("indextabs-flat-27.png"));
}
