// The small window layer: colour values and system colours, the align layout, dialog keys,
// the single-value screen cursor, the image list, the refresh message and the guard that
// keeps exceptions out of Qt's event dispatch.
#include "platform/core/exception.h"
#include "platform/ui/alignlayout.h"
#include "platform/ui/application.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/focusexit.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/refreshevent.h"
#include "platform/ui/screencursor.h"
#include "testenv.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

// A TColor holds blue in its high byte and red in its low one, the reverse of the usual web
// notation: 0xAAFFFF is blue 0xAA, green 0xFF, red 0xFF.
TEST(Colors, ByteOrderIsBlueGreenRed)
{
    struct Case { TColor value; int r, g, b; } cases[] = {
        {0xAAFFFF, 0xFF, 0xFF, 0xAA}, // the attention colour: light yellow
        {clBlue, 0, 0, 255}, {clRed, 255, 0, 0}, {clMaroon, 128, 0, 0},
        {clAqua, 0, 255, 255}, {clGreen, 0, 128, 0}, {0xFFFFEE, 238, 255, 255},
    };
    for (const Case& c : cases) {
        const QColor q = ColorToQColor(c.value);
        EXPECT_EQ(q, QColor(c.r, c.g, c.b)) << std::hex << c.value;
        // The way back must give the same number, so neither direction may swap or lose a channel.
        EXPECT_EQ(QColorToColor(q), c.value);
    }
    EXPECT_EQ(RGBColor(238, 255, 255), 0xFFFFEE);
    // No colour has its own value on both sides: clNone becomes an invalid QColor and an invalid
    // QColor becomes clNone, not black.
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_EQ(QColorToColor(QColor()), clNone);
}

// Each palette role gets its own triple, so a system colour read from the wrong role shows up as a
// wrong number.
TEST(Colors, SystemColorsFollowThePalette)
{
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::Light, QColor(4, 5, 6));
    pal.setColor(QPalette::Dark, QColor(7, 8, 9));
    pal.setColor(QPalette::Base, QColor(10, 11, 12));
    // Only the disabled group is set here, while the calls above set their role in all groups:
    // clGrayText has to come from the disabled window text.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(13, 14, 15));
    EXPECT_EQ(ColorToQColor(clBtnFace, pal), QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clBtnHighlight, pal), QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(clBtnShadow, pal), QColor(7, 8, 9));
    EXPECT_EQ(ColorToQColor(clWindow, pal), QColor(10, 11, 12));
    EXPECT_EQ(ColorToQColor(clGrayText, pal), QColor(13, 14, 15));
    // A system colour number without a palette role gives an invalid colour instead of some
    // default.
    EXPECT_FALSE(ColorToQColor(clSystemColor | 99, pal).isValid());

    QWidget w;
    SetWidgetColor(&w, 0xD5FFFF);
    EXPECT_EQ(WidgetColor(&w), 0xD5FFFF);
    // A child widget paints its palette background only with this flag on; without it the colour
    // would be stored but not seen.
    EXPECT_TRUE(w.autoFillBackground());
}

TEST(AlignLayout, PlacesTopBottomLeftRightThenClient)
{
    QWidget parent;
    parent.resize(400, 300);
    auto* client = new QWidget(&parent);
    auto* top = new QWidget(&parent);
    auto* bottom = new QWidget(&parent);
    auto* left = new QWidget(&parent);
    auto* right = new QWidget(&parent);
    auto* free = new QWidget(&parent);
    top->resize(10, 31);
    bottom->resize(10, 20);
    left->resize(50, 10);
    right->resize(40, 10);
    free->setGeometry(5, 6, 7, 8);
    parent.show();
    // Aligned out of order on purpose: the groups decide, not the call order.
    SetAlign(client, alClient);
    SetAlign(right, alRight);
    SetAlign(top, alTop);
    SetAlign(left, alLeft);
    SetAlign(bottom, alBottom);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 31));
    EXPECT_EQ(bottom->geometry(), QRect(0, 280, 400, 20));
    // Top and bottom take the full width first, so the sides get the height left between them: 300
    // - 31 - 20 = 249, starting at y = 31.
    EXPECT_EQ(left->geometry(), QRect(0, 31, 50, 249));
    EXPECT_EQ(right->geometry(), QRect(360, 31, 40, 249));
    // The client gets what the four bars leave: 400 - 50 - 40 = 310 wide.
    EXPECT_EQ(client->geometry(), QRect(50, 31, 310, 249));
    EXPECT_EQ(free->geometry(), QRect(5, 6, 7, 8));
    EXPECT_EQ(GetAlign(top), alTop);
    EXPECT_EQ(GetAlign(free), alNone);

    // A hidden bar takes no room; a bar that grows pushes the client at once.
    top->hide();
    EXPECT_EQ(client->geometry(), QRect(50, 0, 310, 280));
    top->show();
    top->resize(400, 45);
    // Nothing asks for a new layout here: the child's own resize has to trigger it. The height is
    // now 300 - 45 - 20 = 235.
    EXPECT_EQ(client->geometry(), QRect(50, 45, 310, 235));
    parent.resize(500, 300);
    EXPECT_EQ(bottom->geometry(), QRect(0, 280, 500, 20));
    EXPECT_EQ(client->geometry(), QRect(50, 45, 410, 235));
    // Un-aligning leaves the control where it stands.
    SetAlign(left, alNone);
    EXPECT_EQ(left->geometry(), QRect(0, 45, 50, 235));
    // The room of the left bar goes to the client, which now lies under the control left standing
    // there: 500 - 40 = 460 wide from x = 0.
    EXPECT_EQ(client->geometry(), QRect(0, 45, 460, 235));
}

// The margins are left, top, right, bottom, so a parent of 200 by 100 leaves 200 - 10 - 2 = 188 by
// 100 - 4 - 3 = 93, placed at (10, 4).
TEST(AlignLayout, ClientInsetsShrinkTheAlignedArea)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    TAlignLayout* layout = AlignLayoutOf(&parent);
    layout->SetAlign(child, alClient);
    layout->SetClientInsets(QMargins(10, 4, 2, 3));
    layout->Realign();
    EXPECT_EQ(child->geometry(), QRect(10, 4, 188, 93));
    EXPECT_EQ(layout->ClientRect(), QRect(10, 4, 188, 93));
}

TEST(DialogKeys, EnterPressesDefaultEscapePressesCancel)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* memo = new QPlainTextEdit(&window);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    memo->move(0, 40);
    int okClicks = 0, cancelClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelClicks; });
    TDialogKeys* keys = TDialogKeys::Of(&window);
    // A window has one key handler: asking again returns the same object, so buttons set through
    // one call hold for later callers.
    EXPECT_EQ(TDialogKeys::Of(&window), keys);
    keys->SetDefaultButton(ok);
    keys->SetCancelButton(cancel);
    window.show();
    // A widget gets the keyboard focus only in an active window, so this comes before setFocus.
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1);
    // A multi-line editor keeps Enter for itself.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    // A disabled default button is not pressed.
    ok->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(okClicks, 1);
    // The result tells whether a button took the key: the disabled default refuses Return, while
    // Escape still presses Cancel and raises its count from 1 to 2.
    EXPECT_FALSE(keys->DialogKey(Qt::Key_Return));
    EXPECT_TRUE(keys->DialogKey(Qt::Key_Escape));
    EXPECT_EQ(cancelClicks, 2);
}

// When another window or a popup takes the keyboard, the control is still the one its window
// returns to, so the user has not left it.
TEST(FocusExit, WindowDeactivationAndPopupsAreNoExit)
{
    for (auto [reason, exit] : {std::pair{Qt::TabFocusReason, true}, std::pair{Qt::MouseFocusReason, true},
                                std::pair{Qt::OtherFocusReason, true}, std::pair{Qt::ActiveWindowFocusReason, false},
                                std::pair{Qt::PopupFocusReason, false}}) {
        QFocusEvent e(QEvent::FocusOut, reason);
        EXPECT_EQ(IsControlExit(&e), exit) << reason;
    }
}

TEST(ScreenCursor, IsOneValueNotAStack)
{
    // The cursor belongs to the whole application, so one left over from another test would spoil
    // the checks below.
    ASSERT_EQ(ScreenCursor(), crDefault);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    // Qt's own override cursors are stacked. Were each call here to push one, three would be
    // waiting and the single reset below would leave two.
    SetScreenCursor(crHourGlass);
    SetScreenCursor(crHourGlass);
    SetScreenCursor(crArrow);
    EXPECT_EQ(ScreenCursor(), crArrow);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // One reset is enough, however often it was set.
    SetScreenCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        TBusyCursorScope busy;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(ScreenCursor(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ImageList, SplitsStripsAndDrawsOneImage)
{
    QPixmap strip(48, 16);
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        // The square covers x 20 to 27 of the strip, inside the second 16-pixel image (16 to 31),
        // where it becomes x 4 to 11. Pixel (8, 8) of that image is therefore black and its corner
        // transparent.
        p.fillRect(20, 4, 8, 8, Qt::black);
    }
    TImageList list(nullptr, 16, 16);
    // Add returns the index of the first new image, while Count grows by the strip's 48 / 16 = 3
    // pieces.
    EXPECT_EQ(list.Add(strip), 0);
    EXPECT_EQ(list.Count(), 3);
    QImage second = list.Image(1).toImage();
    EXPECT_EQ(qAlpha(second.pixel(0, 0)), 0);      // transparency is kept
    EXPECT_EQ(second.pixelColor(8, 8), QColor(Qt::black));
    // Valid indexes are 0 to 2; the first one past the end gives a null pixmap.
    EXPECT_TRUE(list.Image(3).isNull());
    QPixmap target(16, 16);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        list.Draw(p, 0, 0, 1);
        list.Draw(p, 0, 0, 7); // out of range: nothing
    }
    // The corner stays white because the image's transparent pixels leave the target untouched.
    EXPECT_EQ(target.toImage().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(target.toImage().pixelColor(8, 8), QColor(Qt::black));
}

namespace {
// Keeps the codes in order of arrival and passes other events on to QObject, whose handler returns
// false for types it does not know.
class RefreshReceiver : public QObject
{
public:
    QList<int> codes;
    bool event(QEvent* e) override
    {
        if (e->type() == TRefreshEvent::EventType()) {
            codes.append(static_cast<TRefreshEvent*>(e)->Code());
            e->accept();
            return true;
        }
        return QObject::event(e);
    }
};
} // namespace

TEST(RefreshEvent, IsDeliveredBeforeSendReturns)
{
    RefreshReceiver receiver;
    EXPECT_TRUE(SendRefresh(&receiver, 6));
    EXPECT_TRUE(SendRefresh(&receiver, 11));
    // No event loop runs between sending and this check, so a refresh that was merely posted would
    // leave the list empty.
    EXPECT_EQ(receiver.codes, (QList<int>{6, 11}));
    QObject plain;
    EXPECT_FALSE(SendRefresh(&plain, 3));
    EXPECT_FALSE(SendRefresh(nullptr, 3));
}

// RunGuarded returns true only when the callable finishes. An abort and an error both give false,
// but only the error's message reaches OnException.
TEST(RunGuarded, SilentAbortIsQuietOtherErrorsReachTheHandler)
{
    QStringList seen;
    vesktest::TestProgramHost hook;
    hook.OnException = [&](const Exception& e) { seen.append(e.Message()); };
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_FALSE(RunGuarded([] { Abort(); }));
    // Checked before the real error is thrown, so the empty list speaks for the abort alone.
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(RunGuarded([] { throw Exception(QStringLiteral("Disk full")); }));
    EXPECT_EQ(seen, QStringList{QStringLiteral("Disk full")});
}
