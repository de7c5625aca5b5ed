// A window's tool buttons made from the command catalogue: found by their commands, showing
// their commands' pictures and hints, and following the window's actions as each row says.
#include "controls/shell/commandbuttons.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/commandglyph.h"
#include "controls/buttons/speedbtn.h"
#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window that runs Print, Copy and Sort itself and answers for them as it is told.
class ButtonWindow : public TZorvForm, public ICommandTarget
{
public:
    bool RunCommand(TCommandId Id) override
    {
        if (!answers.contains(Id))
            return false;
        ran << Id;
        return true;
    }
    std::optional<bool> CommandEnabled(TCommandId Id) const override
    {
        if (!answers.contains(Id))
            return std::nullopt;
        return answers.value(Id);
    }
    QHash<TCommandId, bool> answers{{TCommandId::Print, true}, {TCommandId::Copy, true}, {TCommandId::Sort, true}};
    QList<TCommandId> ran;
};

QImage Glyph(TSpeedBtn* Button)
{
    return Button->GlyphImage(bsUp).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Glyph(TCommandId Id)
{
    TSpeedBtn b;
    SetCommandGlyph(&b, QLatin1String(CommandEntry(Id).Key));
    return Glyph(&b);
}

} // namespace

TEST(CommandButtons, EachViewFollowsTheWindowsActionAsItsRowSays)
{
    using C = TCommandId;
    using V = TButtonView;
    ButtonWindow window;
    QMenu menu(&window);
    QAction* print = NewCommandAction(&window, C::Print, &menu);
    QAction* copy = NewCommandAction(&window, C::Copy, &menu);
    auto* panel = new TButtonPanel(&window);
    const QList<TSpeedBtn*> row = AddCommandButtons(&window, panel,
                                                    {
                                                        {C::Print, "PrintButton", "Print"},
                                                        {C::Copy, "CopyButton", "Copy", false, V::Click},
                                                        {C::Sort, "SortButton", "Sort", true},
                                                        {C::First, "btnFirst", "", false, V::Own},
                                                    });
    ASSERT_EQ(row.size(), 4);
    for (TSpeedBtn* b : row)
        EXPECT_EQ(CommandButton(&window, *ButtonCommand(b)), b);
    EXPECT_EQ(row[0]->objectName(), QStringLiteral("PrintButton"));
    EXPECT_EQ(row[0]->ButtonCaption(), QStringLiteral("Print"));
    EXPECT_EQ(CommandButton(&window, C::Filter), nullptr);
    window.show();

    // Action: a click runs the item; off with it, and a click does nothing.
    QTest::mouseClick(row[0], Qt::LeftButton);
    window.answers[C::Print] = false;
    UpdateCommandStates(&window, {C::Print});
    EXPECT_FALSE(row[0]->isEnabled());
    QTest::mouseClick(row[0], Qt::LeftButton);
    EXPECT_EQ(window.ran, QList<TCommandId>{C::Print});

    // Click: the button keeps its own state; a click runs the item only while it is on.
    window.answers[C::Copy] = false;
    UpdateCommandStates(&window, {C::Copy});
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(row[1]->isEnabled());
    QTest::mouseClick(row[1], Qt::LeftButton);
    EXPECT_EQ(window.ran.size(), 1);
    copy->setEnabled(true);
    row[1]->setEnabled(false);
    row[1]->setEnabled(true);
    QTest::mouseClick(row[1], Qt::LeftButton);
    EXPECT_EQ(window.ran.last(), C::Copy);

    // An item made after the row binds its button when the window asks; binding twice runs
    // a click once.
    EXPECT_TRUE(row[2]->isEnabled());
    window.answers[C::Sort] = false;
    NewCommandAction(&window, C::Sort, &menu);
    ShowActionsOnButtons(&window);
    ShowActionsOnButtons(&window);
    EXPECT_FALSE(row[2]->isEnabled());
    window.answers[C::Sort] = true;
    UpdateCommandStates(&window, {C::Sort});
    ASSERT_TRUE(row[2]->isEnabled());
    window.ran.clear();
    QTest::mouseClick(row[2], Qt::LeftButton);
    EXPECT_EQ(window.ran, QList<TCommandId>{C::Sort});

    // Own: the window gives the click; an item of the command does not take the button over.
    int own = 0;
    row[3]->OnClick = [&own](TWin97Button*) { ++own; };
    QAction* first = NewCommandAction(&window, C::First, &menu);
    ShowActionsOnButtons(&window);
    first->setEnabled(false);
    EXPECT_TRUE(row[3]->isEnabled());
    QTest::mouseClick(row[3], Qt::LeftButton);
    EXPECT_EQ(own, 1);

    // A freed button is no longer found.
    delete row[2];
    EXPECT_EQ(CommandButton(&window, C::Sort), nullptr);
    EXPECT_EQ(CommandButton(&window, C::Print), row[0]);
}

TEST(CommandButtons, TheRowShowsItsCommandsPicturesHintsAndGroups)
{
    using C = TCommandId;
    using V = TButtonView;
    ButtonWindow window;
    auto* panel = new TButtonPanel(&window);
    TButtonRowLayout whole;
    whole.Hints = TButtonHints::Whole;
    const QList<TSpeedBtn*> row = AddCommandButtons(&window, panel,
                                                    {
                                                        {C::Refresh, "RefreshButton", "Refresh"},
                                                        {C::Filter, "FilterButton", "Filter", true},
                                                        {C::Last, "BtnLast", "", false, V::Own, "Last Set|Shows the last set"},
                                                        {C::List, "CellListButton", "Cell List", false, V::Action, nullptr,
                                                         C::CellList},
                                                    },
                                                    whole);
    // The command's picture, or the one the row names for it.
    EXPECT_FALSE(Glyph(row[0]).isNull());
    EXPECT_EQ(Glyph(row[0]), Glyph(C::Refresh));
    EXPECT_EQ(Glyph(row[3]), Glyph(C::CellList));
    EXPECT_NE(Glyph(row[3]), Glyph(C::List));
    // The command's hint, or the row's own.
    EXPECT_EQ(row[0]->toolTip(), QStringLiteral("Refresh|Refreshes the current view"));
    EXPECT_EQ(row[0]->statusTip(), QStringLiteral("Refreshes the current view"));
    EXPECT_EQ(row[2]->toolTip(), QStringLiteral("Last Set|Shows the last set"));
    // A group starts 6 pixels apart behind a bevel.
    EXPECT_EQ(row[0]->geometry(), QRect(4, 3, 25, 25));
    EXPECT_EQ(row[1]->geometry(), QRect(35, 3, 25, 25));
    EXPECT_TRUE(row[1]->BevelOptions() & bvoLeftBevel);
    EXPECT_FALSE(row[2]->BevelOptions() & bvoLeftBevel);

    // Another layout: smaller buttons, split hints, a group without a bevel.
    ButtonWindow other;
    auto* bar = new TButtonPanel(&other);
    TButtonRowLayout split;
    split.Size = QSize(23, 22);
    split.GroupBevel = false;
    split.Hints = TButtonHints::Split;
    const QList<TSpeedBtn*> small = AddCommandButtons(&other, bar,
                                                      {{C::Refresh, "RefreshButton", "Refresh"},
                                                       {C::Print, "PrintButton", "Print", true, V::Own, "Print|Prints it"},
                                                       {C::Sort, "SortButton", "Sort"}},
                                                      split);
    EXPECT_EQ(small[0]->toolTip(), QStringLiteral("Refresh"));
    EXPECT_EQ(small[1]->toolTip(), QStringLiteral("Print"));
    EXPECT_EQ(small[1]->statusTip(), QStringLiteral("Prints it"));
    EXPECT_EQ(small[1]->geometry(), QRect(33, 3, 23, 22));
    EXPECT_EQ(small[1]->BevelOptions(), SpeedBevelOptions());
    // Each window finds its own.
    EXPECT_EQ(CommandButton(&other, C::Refresh), small[0]);
    EXPECT_EQ(CommandButton(&window, C::Refresh), row[0]);
    // Without a hints mode the buttons carry none.
    ButtonWindow plain;
    const QList<TSpeedBtn*> bare = AddCommandButtons(&plain, new TButtonPanel(&plain), {{C::Refresh, "RefreshButton", "Refresh"}});
    EXPECT_TRUE(bare[0]->toolTip().isEmpty());
}
