// Frames: borders that shrink the client area, the frame colour, and the title bar's
// in-place caption editor.
#include "controls/window/titleframe.h"
#include "controls/buttons/zorvframe.h"
#include "platform/ui/alignlayout.h"
#include "testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(ZorvFrame, BordersShrinkTheClientAreaAtOnce)
{
    TZorvFrame frame;
    frame.resize(200, 100);
    frame.SetFrameColor(clRed);
    auto* child = new QWidget(&frame);
    SetAlign(child, alClient);
    frame.show();
    // Borders 10 and one raised outer bevel of 1.
    EXPECT_EQ(frame.ClientRect(), QRect(10, 10, 180, 80));
    EXPECT_EQ(child->geometry(), QRect(11, 11, 178, 78));
    frame.SetTopBorderWidth(30);
    EXPECT_EQ(child->geometry(), QRect(11, 31, 178, 58));
    EXPECT_EQ(frame.GetFrameHeight(), 1 + 30 + 10);
    const QImage img = frame.grab().toImage();
    EXPECT_EQ(img.pixel(3, 3), QColor(Qt::red).rgb());
    EXPECT_EQ(img.pixel(10, 50), ColorToQColor(clBtnHighlight).rgb()); // the raised bevel

    // No borders and no frame colour: a plain panel.
    frame.SetTopBorderWidth(0);
    frame.SetBottomBorderWidth(0);
    frame.SetLeftBorderWidth(0);
    frame.SetRightBorderWidth(0);
    frame.SetFrameColor(clNone);
    EXPECT_EQ(child->geometry(), QRect(1, 1, 198, 98));
    EXPECT_EQ(frame.grab().toImage().pixel(0, 50), ColorToQColor(clBtnHighlight).rgb());

    int changes = 0;
    frame.OnCaptionChange = [&](TZorvFrame*) { ++changes; };
    frame.SetCaption(QStringLiteral("Group"));
    EXPECT_EQ(changes, 1);
    const QFontMetrics fm(frame.font());
    EXPECT_EQ(frame.GetCaptionHeight(), fm.boundingRect(QRect(0, 0, 10000, 0), 0, QStringLiteral("AYyGroup")).height());
}

TEST(TitleFrame, ClickEditsTheCaptionInPlace)
{
    QWidget window;
    window.resize(300, 200);
    auto* title = new TTitleFrame(&window);
    auto* next = new QLineEdit(&window);
    next->move(10, 100);
    title->SetNextControl(next);
    title->setCaption(QStringLiteral("Open tasks"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(title->height(), title->GetCaptionHeight() + 6);
    EXPECT_EQ(title->width(), 300);
    int changes = 0;
    title->OnChange = [&](TTitleFrame*) { ++changes; };

    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(50, 5));
    QLineEdit* editor = title->CaptionEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("Open tasks"));
    // Typing changes the caption as the user types; Escape restores it and stays open.
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral(" today"));
    EXPECT_EQ(title->caption(), QStringLiteral("Open tasks today"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(title->caption(), QStringLiteral("Open tasks"));
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("!"));
    // Second click ends the edit: one OnChange, Changed set.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(title->Changed());
    EXPECT_EQ(title->caption(), QStringLiteral("Open tasks!"));

    // Enter moves on to the next control, which ends the edit through leaving.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(5, 5));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(changes, 2);

    // A caption longer than the bar: the editor is as wide as the bar less borders and 8.
    title->setCaption(QString(200, QLatin1Char('W')));
    title->ToggleCaptionEdit();
    EXPECT_EQ(editor->width(), 300 - 2 - 2 - 8);
    // A caption set from outside ends the edit without OnChange.
    title->setCaption(QStringLiteral("Other"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(changes, 2);
}
