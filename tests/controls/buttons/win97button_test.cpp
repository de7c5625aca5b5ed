// The system's push button and toolbar button: groups and Down, mouse press/drag/release,
// hot tracking, painted faces (checkerboard, blue hot caption, embossed disabled text),
// layout of glyph and caption, auto-repeat, drop-down and "What's This?" menus, separator
// lines.
#include "controls/buttons/speedbtn.h"
#include "platform/core/exception.h"
#include "platform/ui/colors.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct ButtonFixture : ::testing::Test
{
    QWidget parent;
    void SetUp() override
    {
        parent.resize(300, 100);
        parent.show();
    }
    TWin97Button* Make(int group = 0, int x = 0)
    {
        auto* b = new TWin97Button(&parent);
        b->move(x, 0);
        b->SetGroupIndex(group);
        b->show();
        return b;
    }
    static void Enter(QWidget* w)
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    }
    static void Leave(QWidget* w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
    static int CountColor(const QImage& img, const QColor& c)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c.rgb();
        return n;
    }
};

} // namespace

TEST_F(ButtonFixture, DefaultsAndSetterLimits)
{
    TWin97Button* b = Make();
    EXPECT_EQ(b->size(), QSize(25, 25));
    EXPECT_EQ(b->Style(), x97);
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->Spacing(), 4);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), -1);
    b->SetNumGlyphs(5);
    EXPECT_EQ(b->NumGlyphs(), 4);
}

TEST_F(ButtonFixture, GroupsLatchOneButtonAtATime)
{
    TWin97Button* plain = Make(0, 0);
    plain->SetDown(true);
    EXPECT_FALSE(plain->Down());

    TWin97Button* a = Make(1, 30);
    TWin97Button* b = Make(1, 60);
    TWin97Button* other = Make(2, 90);
    int clicksA = 0, clicksB = 0;
    a->OnClick = [&](TWin97Button*) { ++clicksA; };
    b->OnClick = [&](TWin97Button*) { ++clicksB; };
    other->SetDown(true);
    a->SetDown(true);
    EXPECT_EQ(a->State(), bsExclusive);
    EXPECT_EQ(clicksA, 0); // Down never clicks
    // Clicking the down button of a group without AllowAllUp keeps it down and clicks.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicksA, 1);
    // Clicking another member latches it and releases the first without its click.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), bsUp);
    EXPECT_EQ(clicksB, 1);
    EXPECT_EQ(clicksA, 1);
    EXPECT_TRUE(other->Down()); // other groups are not touched
    // Down False is refused without AllowAllUp; one member's AllowAllUp spreads.
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b->Down());
}

TEST_F(ButtonFixture, CaptionAcceleratorClicksAtOnce)
{
    TWin97Button* b = Make();
    b->resize(80, 25);
    b->SetCaption(QStringLiteral("&Save"));
    int clicks = 0;
    b->OnClick = [&](TWin97Button*) { ++clicks; };
    QApplication::setActiveWindow(&parent);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    QTest::keyClick(&parent, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    b->setEnabled(false);
    QTest::keyClick(&parent, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, PressLeavingBeforeReleaseDoesNotClick)
{
    TWin97Button* b = Make();
    int clicks = 0;
    b->OnClick = [&](TWin97Button*) { ++clicks; };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->State(), bsDown);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 5), b->mapToGlobal(QPointF(40, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &move);
    EXPECT_EQ(b->State(), bsUp);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->State(), bsUp);
    // The bottom edge row still counts as inside (the class library's test).
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 25));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, HotCaptionIsBlueAndFacesArePainted)
{
    TWin97Button* b = Make();
    b->resize(80, 25);
    b->SetCaption(QStringLiteral("Refresh"));
    const QColor blue = ColorToQColor(clBlue);
    EXPECT_EQ(vesktest::CountHue(b->grab().toImage(), blue), 0);
    Enter(b);
    EXPECT_TRUE(b->Hot());
    const QImage hot = b->grab().toImage();
    EXPECT_GT(vesktest::CountHue(hot, blue), 5);
    // The raised face: highlight on the top-left edge, dark shadow bottom-right.
    EXPECT_EQ(hot.pixel(0, 10), ColorToQColor(clBtnHighlight).rgb());
    EXPECT_EQ(hot.pixel(79, 10), ColorToQColor(cl3DDkShadow).rgb());
    vesktest::KeepPicture(hot, QStringLiteral("button-hot.png"));
    Leave(b);
    EXPECT_FALSE(b->Hot());

    // A classic button shows hot tracking by its caption alone.
    b->SetStyle(xSpeedButton);
    const QImage classicCold = b->grab().toImage();
    Enter(b);
    const QImage classicHot = b->grab().toImage();
    EXPECT_GT(vesktest::CountHue(classicHot, blue), 5);
    EXPECT_EQ(classicHot.pixel(0, 10), classicCold.pixel(0, 10));
    Leave(b);

    // Latched in a group: checkerboard of face and highlight, sunken edge.
    b->SetStyle(x97);
    b->SetGroupIndex(3);
    b->SetDown(true);
    const QImage latched = b->grab().toImage();
    vesktest::KeepPicture(latched, QStringLiteral("button-latched.png"));
    EXPECT_EQ(latched.pixel(0, 10), ColorToQColor(clBtnShadow).rgb());
    EXPECT_EQ(latched.pixel(2, 2), ColorToQColor(clBtnHighlight).rgb());
    EXPECT_EQ(latched.pixel(3, 2), ColorToQColor(clBtnFace).rgb());

    // Disabled: embossed text, never hot.
    b->SetGroupIndex(0);
    b->setEnabled(false);
    Enter(b);
    EXPECT_FALSE(b->Hot());
    const QImage disabled = b->grab().toImage();
    vesktest::KeepPicture(disabled, QStringLiteral("button-disabled.png"));
    EXPECT_GT(CountColor(disabled, ColorToQColor(clBtnShadow)), 5);
    EXPECT_EQ(vesktest::CountHue(disabled, blue), 0);
}

// A flat button enabled while the pointer is over it turns hot at once, and one the pointer
// left does not, whatever the window server says of the pointer (a window that enables its
// buttons does not ask it once per button).
TEST_F(ButtonFixture, EnablingFollowsThePointersEnterAndLeave)
{
    TWin97Button* under = Make(0, 0);
    TWin97Button* left = Make(0, 100);
    for (TWin97Button* b : {under, left}) {
        b->resize(80, 25);
        b->setEnabled(false);
    }
    Enter(under);
    Enter(left);
    Leave(left);
    QCursor::setPos(parent.mapToGlobal(QPoint(290, 90)));
    for (TWin97Button* b : {under, left})
        b->setEnabled(true);
    EXPECT_TRUE(under->Hot());
    EXPECT_FALSE(left->Hot());
    under->setEnabled(false);
    EXPECT_FALSE(under->Hot());
    Leave(under);
    under->setEnabled(true);
    EXPECT_FALSE(under->Hot());
}

TEST_F(ButtonFixture, GlyphAndCaptionLayout)
{
    TWin97Button* b = Make();
    b->resize(100, 40);
    QPixmap strip(32, 16); // two images of 16x16, magenta (the bottom-left colour) is transparent
    strip.fill(Qt::magenta);
    {
        QPainter p(&strip);
        p.fillRect(4, 4, 8, 8, Qt::red);
        p.fillRect(20, 4, 8, 8, Qt::red);
    }
    b->SetGlyph(strip);
    b->SetNumGlyphs(2);
    b->SetCaption(QStringLiteral("Go"));
    const int tw = QFontMetrics(b->font()).horizontalAdvance(QStringLiteral("Go"));
    const QRect client(0, 0, 100, 40);
    QPoint glyph;
    QRect text;
    b->CalcLayout(client, glyph, text);
    const int margin = (100 - 16 - 4 - tw + 1) / 2;
    EXPECT_EQ(glyph, QPoint(margin, 12));
    EXPECT_EQ(text.left(), margin + 16 + 4);
    b->SetLayout(blGlyphRight);
    b->CalcLayout(client, glyph, text);
    EXPECT_EQ(glyph.x(), 100 - margin - 16);
    EXPECT_EQ(text.right() + 1, glyph.x() - 4);
    b->SetLayout(blGlyphTop);
    b->SetMargin(2);
    b->CalcLayout(client, glyph, text);
    EXPECT_EQ(glyph, QPoint(42, 2));
    EXPECT_EQ(text.top(), 2 + 16 + 4);
    // Without its own disabled image one is made from the up image's shape.
    EXPECT_EQ(b->GlyphImage(bsDisabled).toImage().pixel(8, 8), QColor(Qt::red).rgb()); // image 1
    b->SetNumGlyphs(1);
    b->SetGlyph(strip.copy(0, 0, 16, 16));
    const QImage disabledGlyph = b->GlyphImage(bsDisabled).toImage();
    EXPECT_EQ(disabledGlyph.pixel(4, 4), ColorToQColor(clBtnShadow).rgb());
    EXPECT_EQ(qAlpha(disabledGlyph.pixel(1, 1)), 0);
    EXPECT_EQ(b->GlyphImage(bsDown).toImage().pixel(8, 8), QColor(Qt::red).rgb());
}

// A glyph given by its source is drawn once, when the button is first painted or asked for
// it: a button out of its parent's sight never draws it. SetGlyph drops a source not used.
TEST_F(ButtonFixture, GlyphSourceIsDrawnWhenFirstNeeded)
{
    int drawn = 0;
    const auto source = [&drawn](int& Count) {
        ++drawn;
        QPixmap strip(32, 16);
        strip.fill(Qt::red);
        Count = 2;
        return strip;
    };
    TWin97Button* hidden = Make(0, 400); // past the parent's right edge
    hidden->SetGlyphSource(source);
    TWin97Button* shown = Make();
    shown->SetGlyphSource(source);
    QTest::qWait(50);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(shown->NumGlyphs(), 2);
    EXPECT_EQ(shown->Glyph().size(), QSize(32, 16));
    EXPECT_EQ(drawn, 1);
    // Asked for: drawn then, once.
    EXPECT_EQ(hidden->Glyph().size(), QSize(32, 16));
    EXPECT_EQ(hidden->NumGlyphs(), 2);
    EXPECT_EQ(drawn, 2);

    TWin97Button* replaced = Make(0, 400);
    replaced->SetGlyphSource(source);
    replaced->SetGlyph(QPixmap());
    EXPECT_TRUE(replaced->Glyph().isNull());
    EXPECT_EQ(replaced->NumGlyphs(), 1);
    EXPECT_EQ(drawn, 2);
}

// A glyph made for a scaled screen (two device pixels to one): laid out at its own size,
// and its disabled image keeps that size and shows the glyph's lines, not its light fill.
TEST_F(ButtonFixture, ScaledGlyphDisabledImageKeepsSizeAndLines)
{
    TWin97Button* b = Make();
    QPixmap glyph(32, 32);
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    {
        QPainter p(&glyph);
        p.fillRect(QRect(2, 2, 12, 12), Qt::white);
        p.fillRect(QRect(2, 8, 12, 1), Qt::black);
    }
    b->SetGlyph(glyph);
    b->SetLayout(blGlyphTop);
    b->SetMargin(2);
    QPoint at;
    QRect text;
    b->CalcLayout(QRect(0, 0, 100, 40), at, text);
    EXPECT_EQ(at, QPoint(42, 2));
    const QPixmap disabled = b->GlyphImage(bsDisabled);
    EXPECT_EQ(disabled.devicePixelRatio(), 2.0);
    EXPECT_EQ(disabled.deviceIndependentSize(), QSizeF(16, 16));
    const QImage image = disabled.toImage();
    EXPECT_EQ(image.pixel(10, 16), ColorToQColor(clBtnShadow).rgb()) << "the line, in shadow";
    EXPECT_EQ(image.pixel(12, 18), ColorToQColor(clBtnHighlight).rgb()) << "its highlight, one pixel down and right";
    EXPECT_EQ(qAlpha(image.pixel(10, 8)), 0) << "the white fill drops out";
}

TEST_F(ButtonFixture, SpeedButtonRepeatsWhileHeldInside)
{
    auto* b = new TSpeedBtn(&parent);
    b->show();
    b->SetRepeatInterval(100);
    int clicks = 0;
    b->OnClick = [&](TWin97Button*) { ++clicks; };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(b->RepeatTimer(), nullptr);
    EXPECT_EQ(b->RepeatTimer()->interval(), 400);
    b->RepeatTick();
    EXPECT_EQ(b->RepeatTimer()->interval(), 100);
    b->RepeatTick();
    EXPECT_EQ(clicks, 2);
    // Moved out: no repeats; back in: repeats again.
    QMouseEvent out(QEvent::MouseMove, QPointF(60, 5), b->mapToGlobal(QPointF(60, 5)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &out);
    b->RepeatTick();
    EXPECT_EQ(clicks, 2);
    QMouseEvent in(QEvent::MouseMove, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &in);
    b->RepeatTick();
    EXPECT_EQ(clicks, 3);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 4);
    EXPECT_FALSE(b->RepeatTimer()->isActive());

    // A raising click stops the repeat and reaches the caller.
    b->OnClick = [](TWin97Button*) { throw Exception(QStringLiteral("stop")); };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_THROW(b->RepeatTick(), Exception);
    EXPECT_FALSE(b->RepeatTimer()->isActive());
}

TEST_F(ButtonFixture, DropDownAndWhatsThisMenus)
{
    QList<QPoint> shown;
    QList<QMenu*> menus;
    vesktest::ValueScope hook(TSpeedBtn::PopupMenuHook, [&](QMenu* m, const QPoint& p) {
        menus.append(m);
        shown.append(p);
    });
    auto* b = new TSpeedBtn(&parent);
    b->move(10, 20);
    b->show();
    QMenu menu;
    b->SetButtonPopupMenu(&menu);
    int clicks = 0;
    b->OnClick = [&](TWin97Button*) { ++clicks; };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0], &menu);
    EXPECT_EQ(shown[0], b->mapToGlobal(QPoint(0, 25)));
    EXPECT_FALSE(b->Down()); // without a group it never shows down
    EXPECT_EQ(clicks, 0);

    b->SetButtonPopupMenu(nullptr);
    b->SetHelpContext(187);
    QTest::mousePress(b, Qt::RightButton, {}, QPoint(3, 4));
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[1], TSpeedBtn::WhatsThisMenu());
    EXPECT_EQ(TSpeedBtn::WhatsThisHelpContext(), 187);
    EXPECT_EQ(TSpeedBtn::WhatsThisMenu()->actions().value(0)->text(), QStringLiteral("What's This?"));
}

TEST_F(ButtonFixture, SeparatorLinesLiveOnTheParent)
{
    auto* b = new TSpeedBtn(&parent);
    b->move(40, 0);
    b->show();
    b->SetBevelOptions(bvoLeftBevel | bvoRightBevel);
    ASSERT_NE(b->LeftBevel(), nullptr);
    EXPECT_EQ(b->LeftBevel()->parentWidget(), &parent);
    EXPECT_EQ(b->LeftBevel()->geometry(), QRect(38, 3, 2, 19));
    EXPECT_EQ(b->RightBevel()->geometry(), QRect(66, 3, 2, 19));
    QPointer<QFrame> line = b->RightBevel();
    b->SetBevelOptions(bvoLeftBevel);
    EXPECT_TRUE(line.isNull());
    line = b->LeftBevel();
    delete b;
    EXPECT_TRUE(line.isNull());
}
