// The base form: captions, the refresh message and its broadcast, hints, the colour
// scheme and menu hints in the status bar; the zoom of its controls.
#include "controls/window/datawindow.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "platform/ui/refreshevent.h"
#include "testenv.h"
#include "valuescope.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {
// Drives real forms without an event loop of its own and reads back their public state. The
// recording form here keeps the refresh codes it receives in order of arrival, so a direct send
// and a broadcast can be told apart by the contents of two lists. Hint switches and colours are
// shared by the whole process, which is why the tests that change them hold the old values in
// scope objects. The zoom test builds a small tree of controls and walks it up and down through
// the zoom menu items.
class RefreshForm : public TZorvForm
{
public:
    QList<int> codes;
protected:
    bool RefreshMessage(int code) override
    {
        codes.append(code);
        return true;
    }
};
} // namespace

TEST(ZorvForm, CaptionFromNameFileAndTitle)
{
    // A file name that already holds the name, whatever the case, stands alone: "tasks" with "My
    // Tasks.zvl" gives "My Tasks". Otherwise the name follows the file name, as in "Tasks Weekly".
    // Both kinds of slash are understood, an empty path reads as "Untitled", and an empty title
    // drops the dash too.
    struct Case { const char* name; const char* path; const char* title; const char* caption; } cases[] = {
        {"Tasks", "C:\\Views\\Tasks.zvl", "Crosstab", "Crosstab - Tasks"},
        {"Weekly", "C:\\Views\\Tasks.zvl", "Crosstab", "Crosstab - Tasks Weekly"},
        {"tasks", "/views/My Tasks.zvl", "List", "List - My Tasks"},
        {"Report", "", "", "Untitled Report"},
        {"", "", "", "Untitled "},
    };
    for (const Case& c : cases) {
        TZorvForm form;
        form.SetCaption(QString::fromLatin1(c.name), QString::fromLatin1(c.path), QString::fromLatin1(c.title));
        EXPECT_EQ(form.windowTitle(), QString::fromLatin1(c.caption)) << c.name << " " << c.path;
        // Two members that differ only in the case of the first letter: windowTitle() is the
        // composed caption, WindowTitle the bare title passed in.
        EXPECT_EQ(form.WindowTitle, QString::fromLatin1(c.title));
        EXPECT_EQ(form.DocumentName, QString::fromLatin1(c.name));
    }
    TZorvForm form;
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.ZoomPercent, 100);
    EXPECT_FALSE(form.HasPersonHintControls());
    // The map is changed in place through the returned reference, and the query above has to run
    // before this insert to see the empty state.
    form.PersonHintControls().insert(QStringLiteral("_OWNER"), &form);
    EXPECT_TRUE(form.HasPersonHintControls());
}

TEST(ZorvForm, RefreshReachesEveryOpenFormSynchronously)
{
    // The two switches get opposite values so that the last two checks show which one a widget
    // follows: false for the one named ToolPanel, true for the form.
    vesktest::ValueScope toolbarHints(ToolBarHints, false);
    vesktest::ValueScope fieldHints(FieldHints, true);
    RefreshForm a, b;
    auto* tool = new QWidget(&a);
    tool->setObjectName(QStringLiteral("ToolPanel"));
    EXPECT_TRUE(SendRefresh(&a, 6));
    EXPECT_EQ(a.codes, QList<int>{6});
    BroadcastToZorvForms(11);
    // Nothing processes events between the broadcast and these checks, so the code must arrive
    // within the call. The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(a.codes, (QList<int>{6, 11}));
    EXPECT_EQ(b.codes, QList<int>{11});
    EXPECT_FALSE(WindowShowsHints(tool));
    EXPECT_TRUE(WindowShowsHints(&a));
}

TEST(ZorvForm, LongHintsAndColourScheme)
{
    vesktest::ValueScope longHints(LongHints, true);
    EXPECT_EQ(ComposeLongHint(QStringLiteral("Priority|The priority of the request")),
              QStringLiteral("Priority\r\nThe priority of the request"));
    // A long part that repeats the short one in another case is dropped, and an empty long part
    // leaves no line break behind.
    EXPECT_EQ(ComposeLongHint(QStringLiteral("Priority|PRIORITY")), QStringLiteral("Priority"));
    EXPECT_EQ(ComposeLongHint(QStringLiteral("Priority")), QStringLiteral("Priority"));
    EXPECT_EQ(ComposeLongHint(QStringLiteral("Priority|")), QStringLiteral("Priority"));
    LongHints = false;
    EXPECT_EQ(ComposeLongHint(QStringLiteral("Priority|The priority")), QStringLiteral("Priority"));

    struct ModeColorsScope
    {
        // The mode colours are reached only through functions, so they are saved one by one here
        // and put back by the destructor, also when the test ends early.
        TColor saved[StatusModeCount];
        ModeColorsScope() { for (int i = 0; i < StatusModeCount; ++i) saved[i] = StatusModeColor(i); }
        ~ModeColorsScope() { for (int i = 0; i < StatusModeCount; ++i) SetStatusModeColor(i, saved[i]); }
    } modeColors;
    vesktest::ValueScope view(ViewColor, ViewColor);
    vesktest::ValueScope edit(EditColor, EditColor);
    InitColorScheme(8);
    EXPECT_EQ(ViewColor, 0xFFFFDF);
    EXPECT_EQ(EditColor, 0xC6FFFF);
    EXPECT_EQ(StatusModeColor(1), 0xC6FFFF);
    // The second call must replace what the first one set. Mode 0 carries the view colour and mode
    // 1 the edit colour, so each pair has to change together.
    InitColorScheme(32);
    EXPECT_EQ(ViewColor, 0xFFFFEE);
    EXPECT_EQ(EditColor, 0xD5FFFF);
    EXPECT_EQ(StatusModeColor(0), 0xFFFFEE);
    EXPECT_EQ(StatusModeColor(2), 0xA2FFA2);
}

TEST(ZorvForm, OpenMenuShowsOneWholeBarText)
{
    TZorvForm form;
    form.resize(500, 300);
    auto* bar = new TZorvStatus(&form);
    bar->setObjectName(QStringLiteral("StatusPanel"));
    auto* menu = new QMenu(&form);
    form.show();
    bar->SetMessage(QStringLiteral("Ready"));
    // Emitting the signal by hand runs the form's reaction without popping up a menu. Simple mode
    // starts here, before there is a hint to show, and the short text set next then takes the
    // whole bar.
    emit menu->aboutToShow();
    EXPECT_TRUE(bar->SimpleMode());
    bar->SetMessage(QStringLiteral("Opens a new request"));
    EXPECT_TRUE(bar->SimplePanel());
    EXPECT_EQ(bar->SimpleText(), QStringLiteral("Opens a new request"));
    emit menu->aboutToHide();
    EXPECT_FALSE(bar->SimplePanel());
    // A window without status bar: nothing happens.
    TZorvForm plain;
    plain.MenuSelect(true);
    plain.MenuSelect(false);
}

// A zoom grows every font once, however deep its control stands (a control that takes its
// parent's font is not grown again), a font size of its own too, and a control of a fixed
// size with it; going back and forth between the zooms gives the sizes back whole.
TEST(ZorvForm, ZoomGrowsEachFontOnceAndFixedSizesWithIt)
{
    TZorvForm form;
    QFont font = form.font();
    // Explicit sizes of 9 and 7 points keep the expected numbers independent of the platform's
    // default font.
    font.setPointSize(9);
    form.setFont(font);
    auto* page = new QWidget(&form);
    page->setGeometry(0, 0, 400, 300);
    auto* panel = new QWidget(page);
    panel->setGeometry(8, 8, 300, 200);
    auto* button = new QPushButton(QStringLiteral("Show"), panel);
    button->setFixedSize(65, 22);
    auto* small = new QLabel(QStringLiteral("Written"), panel);
    font.setPointSize(7);
    small->setFont(font);
    QMenu zoom;
    QAction* at100 = zoom.addAction(QStringLiteral("&100%"));
    // The actions carry no data, and the mnemonic mark stands in the middle of the number.
    QAction* at125 = zoom.addAction(QStringLiteral("1&25%"));
    QAction* at150 = zoom.addAction(QStringLiteral("1&50%"));
    const struct
    {
        QAction* item;
        double scale;
        QSize button;
    } steps[] = {{at125, 1.25, {81, 28}}, {at150, 1.5, {98, 33}}, {at125, 1.25, {81, 28}}, {at100, 1.0, {65, 22}}};
    // Sizes round to the nearest pixel: 65 x 22 at 125% is 81.25 x 27.5, so 81 x 28. They must
    // come from the 100% size: going from 81 to 150% by the factor 1.2 would give 97, not 98.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.item->text().toStdString());
        ApplyZoomMenuItem(&form, s.item);
        EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 9 * s.scale);
        EXPECT_DOUBLE_EQ(small->font().pointSizeF(), 7 * s.scale);
        EXPECT_EQ(button->size(), s.button);
    }
    EXPECT_EQ(form.ZoomPercent, 100);
    EXPECT_EQ(panel->geometry(), QRect(8, 8, 300, 200));
}
