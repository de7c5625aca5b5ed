// Window layouts in the registry: restore with its clamps and defaults, save (not while
// maximised), bar states, big buttons, control fonts, cascading, and the bold toggle.
#include "controls/buttons/buttonpanel.h"
#include "controls/window/formlayout.h"
#include "controls/window/zorvform.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/ui/alignlayout.h"
#include "testenv.h"
#include "valuescope.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <gtest/gtest.h>

namespace {
// Every test gets a registry key of its own, so a value saved by one test is not read by another.
// RegistrySettings points at that key while the test runs, which is why a restore that is handed a
// null ini still finds it. The member order matters: settings is declared after registry and is
// destroyed first, while the registry it points to still exists.
struct LayoutFixture : ::testing::Test
{
    // Raised before use and shared by the fixture objects, one of which is built per test: the
    // first key is LayoutTest1, the next LayoutTest2.
    static int counter;
    TRegIniFile registry{QStringLiteral("Software\\Zorvane\\LayoutTest%1").arg(++counter)};
    vesktest::ValueScope<TRegIniFile*> settings{RegistrySettings, &registry};
    // The bounds of the whole desktop, all screens together. The fit checks further down use
    // availableGeometry of the primary screen instead, which leaves out panels and docks.
    QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();

    // A window with a toolbar, a status bar and the three menu items.
    std::unique_ptr<TZorvForm> MakeWindow()
    {
        // The object names are part of the contract: the layout functions get or look up panels
        // and menu items by these names, so renaming one here cuts it off from its saved state.
        // The children belong to the form and go with it.
        auto form = std::make_unique<TZorvForm>();
        form->resize(300, 200);
        auto* tool = new TButtonPanel(form.get());
        tool->setObjectName(QStringLiteral("ToolPanel"));
        auto* status = new QWidget(form.get());
        status->setObjectName(QStringLiteral("StatusPanel"));
        // The height of 20 is what the fixed-border test expects the window to lose when this bar
        // is hidden.
        status->resize(300, 20);
        SetAlign(status, alBottom);
        for (const char* name : {"ToolBar1", "StatusBar1", "LargeButtons1"}) {
            auto* a = new QAction(form.get());
            a->setObjectName(QString::fromLatin1(name));
            a->setCheckable(true);
        }
        // Must follow the loop, since the item is found by name. Through this link the checked
        // state of LargeButtons1 and BigButtons() of the panel belong together.
        tool->SetBigButtonMenuItem(form->findChild<QAction*>(QStringLiteral("LargeButtons1")));
        return form;
    }
};
int LayoutFixture::counter = 0;
} // namespace

// Nothing is stored under ReportView, so position, bar states and button size all come from
// defaults.
TEST_F(LayoutFixture, FirstStartCentresAndShowsBars)
{
    auto form = MakeWindow();
    // Passed as null on purpose: the restore fills it in with the registry from RegistrySettings
    // and hands it back to the caller.
    TRegIniFile* ini = nullptr;
    RestoreFormLayout(form.get(), ini, QStringLiteral("ReportView"), true);
    EXPECT_EQ(ini, &registry);
    // Centred on the whole desktop with integer division. On a desktop of 800 by 800 at the origin
    // the 300 by 200 window stands at (250, 300).
    EXPECT_EQ(form->pos(), QPoint((desk.width() - 300) / 2 + desk.left(), (desk.height() - 200) / 2 + desk.top()));
    EXPECT_EQ(form->size(), QSize(300, 200));
    EXPECT_TRUE(form->findChild<QAction*>(QStringLiteral("ToolBar1"))->isChecked());
    EXPECT_FALSE(form->ToolPanel()->isHidden());
    auto* tool = form->findChild<TButtonPanel*>(QStringLiteral("ToolPanel"));
    EXPECT_TRUE(tool->BigButtons()); // "LargeButtons" defaults to true
}

// A round trip through two windows: the first only saves, the second only restores, so what the
// second shows can have come only from the registry.
TEST_F(LayoutFixture, SavedLayoutComesBackAndIsClamped)
{
    auto form = MakeWindow();
    form->setGeometry(40, 50, 320, 240);
    // The states are set on the menu items, not on the panels. The save stores the state of
    // ToolBar1 under the panel's name, ToolPanel.
    form->findChild<QAction*>(QStringLiteral("ToolBar1"))->setChecked(false);
    form->findChild<QAction*>(QStringLiteral("StatusBar1"))->setChecked(true);
    form->findChild<QAction*>(QStringLiteral("LargeButtons1"))->setChecked(false);
    SaveFormLayout(form.get(), &registry, QStringLiteral("DetailView"), true);
    // Numbers and flags are both readable as text: 40 for the left edge, 0 for an unchecked bar.
    EXPECT_EQ(registry.ReadString(QStringLiteral("DetailView"), QStringLiteral("Left"), QString()), QStringLiteral("40"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("DetailView"), QStringLiteral("ToolPanel"), QString()), QStringLiteral("0"));

    auto again = MakeWindow();
    TRegIniFile* ini = nullptr;
    RestoreFormLayout(again.get(), ini, QStringLiteral("DetailView"), true);
    EXPECT_EQ(again->pos(), QPoint(40, 50));
    EXPECT_EQ(again->size(), QSize(320, 240));
    EXPECT_TRUE(again->ToolPanel()->isHidden());
    EXPECT_FALSE(again->findChild<TButtonPanel*>()->BigButtons());

    // Wider and taller than the desktop: the window, frame and all, is cut to the screen
    // and stands inside it.
    registry.WriteInteger(QStringLiteral("Wide"), QStringLiteral("Width"), desk.width() + 500);
    registry.WriteInteger(QStringLiteral("Wide"), QStringLiteral("Height"), desk.height() + 300);
    // This left edge cannot survive: once the window is as wide as the screen area, the area's own
    // left edge is the only place where it fits.
    registry.WriteInteger(QStringLiteral("Wide"), QStringLiteral("Left"), 10);
    auto wide = MakeWindow();
    RestoreFormLayout(wide.get(), ini, QStringLiteral("Wide"), true);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = WindowFrameMargins(wide.get());
    // pos() is the corner of the frame while size() is the client area, so the margins are added
    // to the size before the two are compared with the screen.
    EXPECT_EQ(QRect(wide->pos(), wide->size().grownBy(frame)), area);
}

// The shared fit: a frame larger than the area is cut to it, one that sticks out moves in
// by the least step, one inside stays; a minimum size larger than the screen gives way.
TEST_F(LayoutFixture, WindowsFitIntoTheAvailableScreenFrameAndAll)
{
    // Margins in the order left, top, right, bottom. They make the frame 4 + 4 = 8 wider and 26 +
    // 4 = 30 taller than the client area.
    const QMargins frame(4, 26, 4, 4);
    // The free rows start at 30 and end before 30 + 994 = 1024, which is where the 1024 in the
    // bottom case comes from.
    const QRect area(0, 30, 1280, 994); // a panel of 30 pixels along the top
    struct Case
    {
        const char* what;
        QRect bounds; // the frame's top-left, the client size
        QRect fitted;
    };
    // Off the bottom: the client height 400 gives a frame of 430, so the top moves from 700 up to
    // 1024 - 430 = 594. Off the right: 600 + 8 = 608, so the left edge moves from 1000 to 672.
    // When the window is too large, the client gets what the frame leaves over: 994 - 30 = 964
    // high, or 1280 - 8 = 1272 wide.
    for (const Case& c : std::initializer_list<Case>{
             {"inside", {100, 100, 600, 400}, {100, 100, 600, 400}},
             {"title bar above the top", {100, -20, 600, 400}, {100, 30, 600, 400}},
             {"under the panel", {100, 10, 600, 400}, {100, 30, 600, 400}},
             {"off the bottom", {100, 700, 600, 400}, {100, 1024 - 430, 600, 400}},
             {"off the right", {1000, 100, 600, 400}, {1280 - 608, 100, 600, 400}},
             {"taller than the screen", {100, 0, 600, 1024}, {100, 30, 600, 994 - 30}},
             {"wider than the screen", {-40, 100, 1400, 400}, {0, 100, 1280 - 8, 400}},
         }) {
        // Names the case in a failure message, as the rectangles alone would not tell which row
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitFrameIntoArea(c.bounds, frame, area), c.fitted);
    }

    // A real window larger than the offscreen screen, whose layout asks for more still.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TZorvForm form;
    // Qt does not let a widget become smaller than its minimum size, so the fit has to lower this
    // minimum before the smaller size can hold.
    form.setMinimumSize(screen.width() + 100, screen.height() + 100);
    form.resize(screen.width() + 200, screen.height() + 200);
    form.move(screen.left() - 50, screen.top() - 80);
    FitWindowToScreen(&form);
    const QMargins margins = WindowFrameMargins(&form);
    // The window has not been shown yet, so it has no real frame to measure. The margins must
    // still leave room for at least the title bar of the style.
    EXPECT_GE(margins.top(), form.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    EXPECT_EQ(QRect(form.pos(), form.size().grownBy(margins)), screen);
    form.show();
    // Lets the events of showing the window run before its real frame is measured.
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(form.frameGeometry())) << form.frameGeometry().top() << " " << form.frameGeometry().height();
    // A maximised window is the window system's to place.
    form.showMaximized();
    const QRect maximised = form.geometry();
    FitWindowToScreen(&form);
    EXPECT_EQ(form.geometry(), maximised);
}

// While a window is maximised its geometry is that of the screen; saving it would lose the bounds
// to go back to. Bar states do not depend on this and are saved all the same.
TEST_F(LayoutFixture, MaximisedWindowKeepsItsNormalBounds)
{
    registry.WriteInteger(QStringLiteral("Max"), QStringLiteral("Top"), 7);
    auto form = MakeWindow();
    form->showMaximized();
    form->findChild<QAction*>(QStringLiteral("ToolBar1"))->setChecked(true);
    SaveFormLayout(form.get(), &registry, QStringLiteral("Max"), true);
    // The fallback 0 differs from 7, so a removed value would fail here just as an overwritten one
    // would.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Max"), QStringLiteral("Top"), 0), 7);
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("Max"), QStringLiteral("ToolPanel"), false));
    SaveFormLayout(form.get(), nullptr, QStringLiteral("Max"), true); // no registry: nothing
}

// A fixed size leaves the layout no way to give the freed space to other controls, so the window
// itself gives it up: 200 - 20 = 180 high, with the width unchanged.
TEST_F(LayoutFixture, FixedBorderWindowShrinksByAHiddenBar)
{
    auto form = MakeWindow();
    form->setFixedSize(300, 200);
    form->show();
    registry.WriteBool(QStringLiteral("Fixed"), QStringLiteral("StatusPanel"), false);
    RestoreBarState(form.get(), &registry, QStringLiteral("Fixed"), QStringLiteral("StatusPanel"), QStringLiteral("StatusBar1"));
    EXPECT_EQ(form->size(), QSize(300, 180));
}

TEST_F(LayoutFixture, ControlFontsInRegistryAndIniText)
{
    QWidget window;
    auto* memo = new QPlainTextEdit(&window);
    memo->setObjectName(QStringLiteral("NoteText"));
    QFont f(QStringLiteral("Courier New"));
    f.setPointSize(11);
    f.setBold(true);
    memo->setFont(f);
    SaveControlFont(&registry, QStringLiteral("NotesView"), memo);
    // A value name is the control's object name, a dot and the font property, so several controls
    // can share one section.
    EXPECT_EQ(registry.ReadString(QStringLiteral("NotesView"), QStringLiteral("NoteText.FontBold"), QString()), QStringLiteral("1"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("NotesView"), QStringLiteral("NoteText.FontSize"), QString()), QStringLiteral("11"));
    // Differs from the saved font in family, size and weight, so each of the three checks below
    // needs the restore to have worked.
    memo->setFont(QFont(QStringLiteral("Arial"), 9));
    RestoreControlFont(&registry, QStringLiteral("NotesView"), memo);
    EXPECT_EQ(memo->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(memo->font().pointSize(), 11);
    EXPECT_TRUE(memo->font().bold());

    // Never saved: size 8, not bold, not italic, name kept. A size over 64 reads as 8.
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("Title"));
    // Size and weight are chosen away from the defaults, so that falling back to them is visible.
    edit->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    RestoreControlFont(&registry, QStringLiteral("NotesView"), edit);
    EXPECT_EQ(edit->font().pointSize(), 8);
    EXPECT_FALSE(edit->font().bold());
    EXPECT_EQ(edit->font().family(), QStringLiteral("Arial"));
    registry.WriteInteger(QStringLiteral("NotesView"), QStringLiteral("Title.FontSize"), 72);
    RestoreControlFont(&registry, QStringLiteral("NotesView"), edit);
    EXPECT_EQ(edit->font().pointSize(), 8);
    // Other kinds of controls are ignored.
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("Btn"));
    SaveControlFont(&registry, QStringLiteral("NotesView"), button);
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("NotesView"), QStringLiteral("Btn.FontName")));

    TIniMemo memoIni(vesktest::newFile(QStringLiteral("view.ini")));
    // Here the prefix Title is passed by the caller, not taken from a control, and a colour is
    // stored along with the font.
    WriteMemoFont(&memoIni, QStringLiteral("Report"), f, QStringLiteral("Title"), clRed);
    int color = 0;
    // Starts from a default font, so the family, size and weight checked below come from the
    // stored text.
    const QFont back = ReadMemoFont(&memoIni, QStringLiteral("Report"), QFont(), QStringLiteral("Title"), &color);
    EXPECT_EQ(back.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(back.pointSize(), 11);
    EXPECT_TRUE(back.bold());
    EXPECT_EQ(color, clRed);
    // A stored name of 100,000 characters (a damaged or hostile view file) is no family
    // name: the font keeps its own, and drawing with it does not wait on font matching.
    memoIni.WriteString(QStringLiteral("Report"), QStringLiteral("Title.FontName"), QString(100000, QLatin1Char('W')));
    const QFont kept = ReadMemoFont(&memoIni, QStringLiteral("Report"), back, QStringLiteral("Title"), &color);
    EXPECT_EQ(kept.family(), QStringLiteral("Courier New"));
    registry.WriteString(QStringLiteral("NotesView"), QStringLiteral("Title.FontName"), QString(100000, QLatin1Char('W')));
    // The registry reader keeps to the same rule as the ini reader. Title.FontSize still holds the
    // 72 written above, and only the family is compared.
    EXPECT_EQ(ReadRegistryFont(&registry, QStringLiteral("NotesView"), back, QStringLiteral("Title")).family(),
              QStringLiteral("Courier New"));
}

TEST_F(LayoutFixture, BoldToggleAndCascade)
{
    TZorvForm form;
    auto* edit = new QLineEdit(&form);
    auto* button = new QPushButton(&form);
    QAction item1(&form), item2(&form);
    // The first call turns bold on for the edit and checks both items; the button keeps its font,
    // so the toggle does not reach every child.
    ToggleBoldFont(&form, {&item1, &item2});
    EXPECT_TRUE(item1.isChecked());
    EXPECT_TRUE(item2.isChecked());
    EXPECT_TRUE(edit->font().bold());
    EXPECT_FALSE(button->font().bold());
    // The items follow the font of the widget passed in. The button is not bold, so the item is
    // unchecked although the edit still is bold.
    SyncBoldMenuItems(button, {&item1});
    EXPECT_FALSE(item1.isChecked());
    ToggleBoldFont(&form, {&item2});
    EXPECT_FALSE(edit->font().bold());

    TZorvForm first, second;
    first.setGeometry(60, 70, 200, 150);
    first.show();
    second.setGeometry(10, 10, 200, 150);
    // The position (10, 10) is dropped in favour of one next to first. The form above is of the
    // same class but was never shown, and it does not count.
    ShowFormCascaded(&second);
    // One title bar and 4 pixels, so the caption of the window behind stays readable. With a title
    // bar of 24 the step is 28, and second stands at (60 + 28, 70 + 28) = (88, 98).
    const int step = second.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    EXPECT_EQ(second.pos(), first.pos() + QPoint(step, step));
    // The first window of a class keeps its own position.
    QWidget lone;
    // A plain QWidget is another class than TZorvForm, so the window first, still open, has no
    // effect on it.
    lone.move(33, 44);
    ShowFormCascaded(&lone);
    EXPECT_EQ(lone.pos(), QPoint(33, 44));
}
