// A window's commands as actions: the window's answers run and enable them, the shell runs
// what the window leaves to it, and a tool button shown on an action follows it.
#include "controls/shell/commandactions.h"

#include "controls/buttons/speedbtn.h"
#include "controls/window/zorvform.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A window that runs Discuss and Flags itself and answers for them as it is told.
class TargetWindow : public TZorvForm, public ICommandTarget
{
public:
    bool RunCommand(TCommandId Id) override
    {
        if (Id != TCommandId::Discuss && Id != TCommandId::Flags)
            return false;
        ran << Id;
        return true;
    }
    std::optional<bool> CommandEnabled(TCommandId Id) const override
    {
        if (Id == TCommandId::Discuss)
            return discussOn;
        if (Id == TCommandId::Flags)
            return true;
        return std::nullopt;
    }
    bool discussOn = true;
    QList<TCommandId> ran;
};

} // namespace

TEST(CommandActions, TheWindowsAnswersRunAndEnableItsCommandsAndTheButtonFollows)
{
    TargetWindow window;
    QMenu menu(&window);
    QAction* discuss = NewCommandAction(&window, TCommandId::Discuss, &menu);
    QAction* flags = NewCommandAction(&window, TCommandId::Flags, &menu, QStringLiteral("&Flag..."));
    EXPECT_EQ(discuss->objectName(), QStringLiteral("Discuss1"));
    EXPECT_EQ(discuss->text(), QStringLiteral("&Discuss..."));
    EXPECT_EQ(flags->text(), QStringLiteral("&Flag..."));
    EXPECT_EQ(menu.actions(), (QList<QAction*>{discuss, flags}));
    EXPECT_EQ(CommandAction(&window, TCommandId::Discuss), discuss);
    EXPECT_EQ(ActionCommand(flags), TCommandId::Flags);

    auto* button = new TSpeedBtn(&window);
    ShowActionOnButton(button, discuss);
    window.show();
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    discuss->trigger();
    EXPECT_EQ(window.ran, (QList<TCommandId>{TCommandId::Discuss, TCommandId::Discuss}));

    // The window says no: the item and its button go off together, and a click does nothing.
    window.discussOn = false;
    UpdateCommandStates(&window, {TCommandId::Discuss});
    EXPECT_FALSE(discuss->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    RunWindowCommand(&window, TCommandId::Discuss);
    EXPECT_EQ(window.ran.size(), 2);
    // Set by hand, the item still carries its button with it.
    discuss->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
}

TEST(CommandActions, TheShellRunsWhatTheWindowLeavesToItAndNothingRunsAnUnknownCommand)
{
    TargetWindow window;
    int runs = 0;
    bool available = false;
    SetSharedCommand(TCommandId::Legend, {[&runs](QWidget*) { ++runs; }, [&available](QWidget*) { return available; }});
    QAction* legend = NewCommandAction(&window, TCommandId::Legend);
    EXPECT_FALSE(legend->isEnabled());
    RunWindowCommand(&window, TCommandId::Legend);
    EXPECT_EQ(runs, 0);
    available = true;
    UpdateCommandStates(&window, {TCommandId::Legend});
    EXPECT_TRUE(legend->isEnabled());
    legend->trigger();
    EXPECT_EQ(runs, 1);
    SetSharedCommand(TCommandId::Legend, {});

    // Neither the window nor the shell knows the command: off, and nothing runs.
    QAction* portrait = NewCommandAction(&window, TCommandId::Portrait);
    EXPECT_FALSE(portrait->isEnabled());
    EXPECT_FALSE(WindowCommandEnabled(&window, TCommandId::Portrait));
    EXPECT_TRUE(window.ran.isEmpty());
}
