// The tab strip: styles and their sizes, the registry settings, captions kept in step with
// the tab list, caption layout, the display-settings dialog and the small tab set; each
// style is kept as a picture (pictures.h).
#include "controls/buttons/speedbtn.h"
#include "controls/window/zorvtabcontrol.h"
#include "controls/window/zorvform.h"
#include "platform/core/registry.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Ties a tab control to a separate list of five tabs and checks the strip after changes to its
// style, its list or its hints. The control reads the list through a pointer, and SyncTabs carries
// the captions over, so it has to follow a change to the list. Styles reach the control directly,
// from the registry or through the settings dialog, and the tests compare position, size and flags
// after each route. Clicks and help events are sent to the control itself at points taken from its
// own tab rectangles. The small tab set at the end works without this fixture.
struct TabFixture : ::testing::Test
{
    QWidget window;
    TZorvTabList list;
    TZorvTabControl* tabs = nullptr;

    void SetUp() override
    {
        for (const char* n : {"Open Requests", "Mine", "Closed this week", "Network", "All"})
            list.AddTab(QLatin1String(n), -1);
        window.resize(420, 160);
        tabs = new TZorvTabControl(&window);
        tabs->TabList = &list;
        tabs->SyncTabs();
        tabs->SetTabIndex(1);
        window.show();
    }
    // Expected tab widths are multiples of this, which lets them follow whatever font the control
    // has.
    int W() const { return QFontMetrics(tabs->font()).horizontalAdvance(QLatin1Char('W')); }
};
} // namespace

TEST_F(TabFixture, StylesSizesAndPictures)
{
    const QFontMetrics fm(tabs->font());
    const int line = fm.boundingRect(QStringLiteral("XWQ")).height();
    // A width of 0 goes with top and bottom tabs. Other tabs are 5 W wide, or 10 W when wide, plus
    // 4. Two lines add height only on the side: style 2 gets 2 * line + 6, while style 3 stays at
    // line + 6 though lines are on.
    const struct { int style; bool lines, wide; TZorvTabPosition pos; int width; int height; const char* shot; } cases[] = {
        {0, false, false, tpTop, 0, line + 6, "tabs-top.png"},
        {1, false, true, tpLeft, 10 * W() + 4, line + 6, "tabs-left-wide.png"},
        {2, true, false, tpRight, 5 * W() + 4, 2 * line + 6, "tabs-right-lines.png"},
        {3, true, false, tpBottom, 0, line + 6, "tabs-bottom.png"},
        {4, false, false, tpBottom, 5 * W() + 4, line + 6, "tabs-buttons.png"},
    };
    for (const auto& c : cases) {
        // Both flags are in place before the style is chosen, so the sizes checked below are
        // worked out with them.
        tabs->SetWide(c.wide);
        tabs->SetLines(c.lines);
        tabs->SetStyleIndex(c.style);
        EXPECT_EQ(tabs->TabPosition(), c.pos) << c.style;
        EXPECT_EQ(tabs->TabStyle(), c.style == 4 ? tsButtons : tsTabs);
        EXPECT_EQ(tabs->TabWidth(), c.width) << c.style;
        EXPECT_EQ(tabs->TabHeight(), c.height) << c.style;
        const bool side = c.pos == tpLeft || c.pos == tpRight;
        tabs->setGeometry(0, 0, side ? tabs->GetTabAreaWidth() : 420, side ? 130 : tabs->sizeHint().height());
        // Compares each pair once. Rectangles that merely touch do not intersect, so neighbouring
        // tabs may stand edge to edge.
        for (int i = 0; i < tabs->TabCount(); ++i)
            for (int j = i + 1; j < tabs->TabCount(); ++j)
                EXPECT_FALSE(tabs->TabRect(i).intersects(tabs->TabRect(j))) << c.style << " " << i << " " << j;
        vesktest::KeepPicture(tabs->grab().toImage(), QLatin1String(c.shot));
    }
    // Left tabs: the columns the tabs need; top tabs only a margin.
    tabs->SetStyleIndex(1);
    // Room for three rows makes five tabs need two columns, hence twice the tab width plus the
    // margin of 12.
    tabs->resize(tabs->width(), 3 * tabs->TabHeight());
    EXPECT_EQ(tabs->GetTabAreaWidth(), 2 * tabs->TabWidth() + 12);
    tabs->SetStyleIndex(0);
    EXPECT_EQ(tabs->GetTabAreaWidth(), 12);
    // An index above 4 keeps position and style.
    tabs->SetStyleIndex(3);
    tabs->SetStyleIndex(7);
    EXPECT_EQ(tabs->TabPosition(), tpBottom);
    EXPECT_EQ(tabs->TabStyle(), tsTabs);
}

TEST_F(TabFixture, RegistryStyleAndOldPainters)
{
    TRegIniFile reg(QStringLiteral("Software\\Zorvane\\VeskTabTest"));
    tabs->SetWide(true);
    tabs->SetLines(true);
    tabs->SetStyleIndex(2);
    tabs->SaveStyle(&reg);
    // The default of -1 is no valid style, so a value that was never written cannot pass for a
    // stored one.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Tabs.Style"), QStringLiteral("Style"), -1), 2);
    TZorvTabControl other;
    // Loading needs no tab list: it sets both flags and applies the style, here 2 with tabs on the
    // right.
    other.LoadStyle(&reg);
    EXPECT_TRUE(other.Wide());
    EXPECT_TRUE(other.Lines());
    EXPECT_EQ(other.TabPosition(), tpRight);

    // With vertical tabs switched off, styles 1 to 3 are all drawn at the top, yet the chosen
    // number is kept. Buttons are not affected.
    vesktest::ValueScope old(TZorvTabControl::VerticalTabsSupported, false);
    for (int style : {1, 2, 3}) {
        other.SetStyleIndex(style);
        EXPECT_EQ(other.TabPosition(), tpTop) << style;
        EXPECT_EQ(other.StyleIndex(), style);
    }
    other.SetStyleIndex(4);
    EXPECT_EQ(other.TabStyle(), tsButtons);
}

TEST_F(TabFixture, CaptionsFollowTheListAndWrap)
{
    // Captions carry a blank on either side. Those blanks must not count as a break between words:
    // " Network " stays on a single line even with two lines allowed.
    EXPECT_EQ(tabs->Tabs().at(2), QStringLiteral(" Closed this week "));
    list.DeleteTab(1);
    tabs->SyncTabs();
    EXPECT_EQ(tabs->Tabs(), (QStringList{QStringLiteral(" Open Requests "), QStringLiteral(" Closed this week "),
                                         QStringLiteral(" Network "), QStringLiteral(" All ")}));
    // Two words break between them only with two lines; the outer blanks never show.
    EXPECT_EQ(tabs->CaptionFlags(QStringLiteral(" Open Requests ")), int(Qt::TextSingleLine));
    tabs->SetLines(true);
    tabs->SetStyleIndex(1);
    EXPECT_EQ(tabs->CaptionFlags(QStringLiteral(" Open Requests ")), int(Qt::TextWordWrap));
    EXPECT_EQ(tabs->CaptionFlags(QStringLiteral(" Network ")), int(Qt::TextSingleLine));
    const QRect text = tabs->CaptionRect(0);
    EXPECT_TRUE(tabs->TabRect(0).contains(text));
    // Being taller than one line of the font shows that the wrapped caption was given its second
    // line.
    EXPECT_GT(text.height(), QFontMetrics(tabs->font()).height()) << "the two words on two lines";

    int changes = 0;
    // Attached only now, so the tab chosen in SetUp is not counted, and the one click must report
    // exactly one change.
    tabs->OnChange = [&](TZorvTabControl*) { ++changes; };
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(2).center());
    EXPECT_EQ(tabs->TabIndex(), 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(TabFixture, DisplaySettingsDialogAppliesAtOnce)
{
    tabs->SetStyleIndex(0);
    // The dialog takes its button states from the control as it is built. For tabs at the top
    // neither check box has a use, so both start disabled; choosing the left side enables them and
    // moves the tabs without any confirmation.
    TTabPropForm form(tabs, &window);
    form.show();
    EXPECT_TRUE(form.TopButton->Down());
    EXPECT_FALSE(form.MultiLineCheck->isEnabled());
    EXPECT_FALSE(form.LargeCheck->isEnabled());
    QTest::mouseClick(form.LeftButton, Qt::LeftButton);
    EXPECT_EQ(tabs->TabPosition(), tpLeft);
    EXPECT_TRUE(form.MultiLineCheck->isEnabled());
    EXPECT_TRUE(form.LargeCheck->isEnabled());
    form.LargeCheck->click();
    EXPECT_TRUE(tabs->Wide());
    form.MultiLineCheck->click();
    EXPECT_TRUE(tabs->Lines());
    QTest::mouseClick(form.ButtonButton, Qt::LeftButton);
    EXPECT_EQ(tabs->TabStyle(), tsButtons);
    vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("tab-display-settings.png"));

    vesktest::ValueScope old(TZorvTabControl::VerticalTabsSupported, false);
    // A second dialog is built because the switch has to be off before the buttons are set up. The
    // control still has the button style from the click above.
    TTabPropForm again(tabs, &window);
    again.show();
    EXPECT_TRUE(again.ButtonButton->Down());
    EXPECT_FALSE(again.LeftButton->isEnabled());
}

TEST(ZorvTabSet, InfoAndIndexOfID)
{
    TZorvTabSet set;
    EXPECT_EQ(set.IndexOfID(7), -1);
    QPixmap image(16, 16);
    image.fill(Qt::red);
    set.AddTab(QStringLiteral("Requests"), &image, 3);
    set.AddTab(QStringLiteral("Contacts"), nullptr, 5);
    set.AddTab(QStringLiteral("Again"), nullptr, 5);
    EXPECT_EQ(set.count(), 3);
    // The set keeps the caller's pointer, not a copy, so the pixmap must live as long as its tab
    // is used. An index past the end gives a null pointer.
    EXPECT_EQ(set.GetTabInfo(0)->Image, &image);
    EXPECT_EQ(set.GetTabInfo(1)->Caption, QStringLiteral("Contacts"));
    EXPECT_EQ(set.GetTabInfo(3), nullptr);
    EXPECT_EQ(set.IndexOfID(5), 1);
    // An unknown ID gives the last tab, here 2, and only an empty set gives -1, so a result of 0
    // or more does not prove that the ID was found. For a repeated ID the first tab wins.
    EXPECT_EQ(set.IndexOfID(99), 2);
    set.ClearTabs();
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.GetTabInfo(0), nullptr);
}

// Resting the mouse on a tab shows that tab's hint: the short part as the tool tip, the
// long part on the window's status bar; a tab without a hint shows none.
TEST_F(TabFixture, EachTabShowsItsOwnHint)
{
    struct StatusCatcher : QObject
    {
        QString tip;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::StatusTip)
                tip = static_cast<QStatusTipEvent*>(e)->tip();
            // Returning false lets the event go on to the window; the filter only listens.
            return false;
        }
    } status;
    window.installEventFilter(&status);
    tabs->setGeometry(0, 0, 420, tabs->sizeHint().height());
    // With a bar in the hint the tool tip shows both parts and the status bar just the second.
    // Without one, the same text serves both places.
    tabs->SetTabHints({QStringLiteral("Open Requests|Everything not closed"), QStringLiteral("My requests"), QString()});
    const struct
    {
        int tab;
        const char* tip;
        const char* statusTip;
    } cases[] = {{0, "Open Requests\r\nEverything not closed", "Everything not closed"},
                 {1, "My requests", "My requests"},
                 {2, "", ""}};
    // Long Hints on: a hint's long part stands on a second line.
    ASSERT_TRUE(LongHints);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // Cleared before each step, otherwise the texts of the previous tab could pass for those
        // of the next.
        status.tip.clear();
        QToolTip::hideText();
        const QPoint at = tabs->TabRect(c.tab).center();
        QHelpEvent help(QEvent::ToolTip, at, tabs->mapToGlobal(at));
        QApplication::sendEvent(tabs, &help);
        // A tab without a hint leaves the tool tip to others (the event is not taken).
        EXPECT_EQ(help.isAccepted(), *c.tip != 0);
        if (*c.tip)
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), QString::fromLatin1(c.tip));
        EXPECT_EQ(status.tip, QString::fromLatin1(c.statusTip));
    }
    // The tool tip belongs to the application, not to this window, and could otherwise stay up
    // into the next test.
    QToolTip::hideText();
}
