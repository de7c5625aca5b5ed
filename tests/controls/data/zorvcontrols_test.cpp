// The flat small controls on the offscreen platform: the focus marker's recolouring and
// hover images, the edits' dialog keys and digits-only typing, the list box without scroll
// bars, the outline's paint and scroll notices, the read-only field display, and the flat
// combos (silver when read-only, marker beside them, bound to a lookup field of a new
// server directory, shrunk by ShrinkLookupCombos).
#include "controls/data/veskimage.h"
#include "controls/data/zorvcontrols.h"
#include "controls/data/zorvinccombo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogkeys.h"
#include "prioritycodes.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown, active window for controls created as its children.
struct Shown
{
    QWidget window;
    QLineEdit* other;
    Shown()
    {
        window.resize(360, 260);
        other = new QLineEdit(&window);
        other->setGeometry(200, 220, 150, 22);
    }
    // Separate from the constructor so that a test can add its controls first: a child created
    // after its parent is shown stays hidden until it is shown itself.
    void Show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// Saves the whole window that holds the widget, so markers beside a control are in the picture. A
// popup is drawn in when one is given.
void Save(QWidget* widget, const QString& name, QWidget* popup = nullptr)
{
    vesktest::KeepPicture(vesktest::GrabWithPopup(widget->window(), popup, popup ? 160 : 0), name);
}

// A 12x12 marker drawn on white: a black frame with a white centre.
QImage Marker()
{
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    // With a one-pixel pen this outline covers columns and rows 2 to 9. So (2, 2) is black, (5, 5)
    // is enclosed white and (0, 0) is background, the three points tested below.
    p.drawRect(2, 2, 7, 7);
    return image;
}

} // namespace

TEST(VeskImage, FillColorReplacesTheBackgroundEverywhere)
{
    TVeskImage image;
    image.SetPicture(Marker());
    image.SetFillColor(clBtnFace);
    // clBtnFace is a system colour, so the expected value is resolved through the image's own
    // palette.
    const QRgb face = ColorToQColor(clBtnFace, image.palette()).rgba();
    // Replacement goes by colour and not by spreading from the corner: the enclosed white at (5,
    // 5) changes although the black frame cuts it off from (0, 0).
    EXPECT_EQ(image.Picture().pixel(0, 0), face);
    EXPECT_EQ(image.Picture().pixel(5, 5), face) << "white inside the drawing too";
    EXPECT_EQ(image.Picture().pixel(2, 2), QColor(Qt::black).rgba());
    // The face is now the background that a further colour replaces.
    image.SetFillColor(0x0000FF); // red in $00BBGGRR
    EXPECT_EQ(image.Picture().pixel(5, 5), QColor(Qt::red).rgba());
    EXPECT_EQ(image.Picture().pixel(2, 2), QColor(Qt::black).rgba());
}

TEST(VeskImage, ImageListShowsEntryOneWhileTheMouseIsOver)
{
    TImageList list(nullptr, 10, 8);
    // Twice the entry width of 10, so the one strip adds two entries: columns 0 to 9 are entry 0
    // (blue) and 10 to 19 are entry 1 (green).
    QPixmap strip(20, 8);
    strip.fill(Qt::blue);
    // The temporary painter ends with this statement, so nothing is still painting on the strip
    // when it is added.
    QPainter(&strip).fillRect(10, 0, 10, 8, Qt::green);
    list.Add(strip);
    TVeskImage image;
    image.SetImageList(&list);
    // Setting the list also sizes the control to one entry, not to the strip.
    EXPECT_EQ(image.size(), QSize(10, 8));
    EXPECT_EQ(image.Picture().pixel(4, 4), QColor(Qt::blue).rgba());
    // The image is not shown, so no real mouse movement can reach it. The enter and leave events
    // are sent directly, and sendEvent has handled them when it returns.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&image, &enter);
    EXPECT_TRUE(image.MouseOver());
    EXPECT_EQ(image.Picture().pixel(4, 4), QColor(Qt::green).rgba());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&image, &leave);
    EXPECT_EQ(image.Picture().pixel(4, 4), QColor(Qt::blue).rgba());
}

TEST(ZorvEdit, DialogKeysStandardEditAndDigitsOnly)
{
    Shown s;
    auto* ok = new QPushButton(QStringLiteral("OK"), &s.window);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &s.window);
    ok->setGeometry(20, 220, 70, 24);
    cancel->setGeometry(100, 220, 70, 24);
    // The dialog keys belong to the window, not to the edit: Enter and Escape typed in the edit
    // end up at these two buttons.
    TDialogKeys::Of(&s.window)->SetDefaultButton(ok);
    TDialogKeys::Of(&s.window)->SetCancelButton(cancel);
    QSignalSpy okClicks(ok, &QPushButton::clicked), cancelClicks(cancel, &QPushButton::clicked);
    auto* edit = new TZorvEdit(&s.window);
    edit->setGeometry(40, 20, 150, 22);
    edit->SetBorderNone(true);
    auto* marker = new TVeskImage(&s.window);
    marker->SetPicture(Marker());
    marker->resize(12, 12);
    edit->SetCursorImage(marker);
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    s.Show();
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(marker->isVisible());
    // The marker stands two pixels left of the edit and is centred on its height: x = 40 - 12 - 2
    // = 26, y = 20 + 5 = 25.
    EXPECT_EQ(marker->geometry(), QRect(40 - 12 - 2, 20 + (22 - 12) / 2, 12, 12));
    Save(edit, QStringLiteral("zorvedit.png"));

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1);
    EXPECT_EQ(returns.count(), 0) << "the edit itself does not see Enter";
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks.count(), 1);

    // In this mode Enter is left to QLineEdit, which then emits returnPressed; before, the signal
    // stayed silent because the default button took the key.
    edit->SetStandardEdit(true);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1) << "a standard edit handles Enter as usual";

    edit->SetNumericOnly(true);
    // The letters, the minus sign and the space are dropped one by one and the digits around them
    // stay, so no sign can be entered either.
    QTest::keyClicks(edit, QStringLiteral("a1-b2 3"));
    EXPECT_EQ(edit->text(), QStringLiteral("123"));

    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(marker->isVisible());
}

TEST(ZorvMemoAndMask, MarkerPlacesAndEnterExitOrder)
{
    Shown s;
    auto* memo = new TZorvMemo(&s.window);
    memo->setGeometry(40, 20, 200, 80);
    memo->SetBorderNone(true);
    auto* mask = new TZorvMask(&s.window);
    mask->setGeometry(40, 120, 100, 22);
    mask->setInputMask(QStringLiteral("99-99"));
    auto* marker = new TVeskImage(&s.window);
    marker->resize(12, 12);
    // One marker serves both controls and moves to the one that has the focus.
    memo->SetCursorImage(marker);
    mask->SetCursorImage(marker);
    int resizes = 0;
    memo->onResize = [&](TZorvMemo*) { ++resizes; };
    QStringList events;
    // The handlers record the marker's state at the moment they run. This pins the order: the
    // marker is shown before OnEnter and hidden before OnExit.
    mask->OnEnter = [&](TZorvMask*) { events << (marker->isVisible() ? "enter, marker shown" : "enter"); };
    mask->OnExit = [&](TZorvMask*) { events << (marker->isVisible() ? "exit" : "exit, marker hidden"); };
    s.Show();
    memo->setFocus(Qt::TabFocusReason);
    // A tall control gets the marker near its first line, 5 pixels below the top. Centred on the
    // 80 pixel height it would stand at y = 54 instead of 25.
    EXPECT_EQ(marker->pos(), QPoint(40 - 12 - 2, 20 + 5));
    EXPECT_EQ(memo->frameWidth(), 1) << "the static edge";
    Save(memo, QStringLiteral("zorvmemo.png"));
    mask->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(marker->pos(), QPoint(40 - 12 - 2, 120 + 5));
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(events, (QStringList{"enter, marker shown", "exit, marker hidden"}));
    memo->resize(220, 90);
    // A lower bound, because showing the window may deliver a resize of its own.
    EXPECT_GE(resizes, 1);
}

TEST(ZorvListBox, HideScrollbarsShowsNoneWhenItemsOverflow)
{
    Shown s;
    auto* box = new TZorvListBox(&s.window);
    box->setGeometry(20, 20, 60, 80);
    // Forty long entries in a 60 by 80 box overflow in both directions, so both bars would
    // otherwise be needed.
    for (int i = 0; i < 40; ++i)
        box->addItem(QStringLiteral("A rather long entry %1").arg(i));
    box->SetHideScrollbars(true);
    s.Show();
    EXPECT_FALSE(box->verticalScrollBar()->isVisible());
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    box->SetHideScrollbars(false);
    // Lets pending layout work finish before the bar's visibility is read.
    QApplication::processEvents();
    EXPECT_TRUE(box->verticalScrollBar()->isVisible());
    Save(box, QStringLiteral("zorvlistbox.png"));
}

TEST(ZorvOutline, PaintAndScrollNoticesComeAfterTheOwnHandling)
{
    Shown s;
    auto* outline = new TZorvOutline(&s.window);
    outline->setGeometry(20, 20, 150, 100);
    // Thirty top-level nodes are far more than 100 pixels can hold, so there is room for both a
    // single step and a page step. The outline owns the items.
    for (int i = 0; i < 30; ++i) {
        auto* item = new QTreeWidgetItem(outline, QStringList(QStringLiteral("Node %1").arg(i)));
        new QTreeWidgetItem(item, QStringList(QStringLiteral("Leaf")));
    }
    int paints = 0;
    std::vector<std::pair<int, int>> scrolls;
    outline->OnPaint = [&](TZorvOutline*) { ++paints; };
    outline->OnScroll = [&](TZorvOutline*, const TWMScroll& msg) { scrolls.emplace_back(msg.ScrollCode, msg.Pos); };
    s.Show();
    outline->grab();
    // A lower bound: showing the window may already have painted once before the grab.
    EXPECT_GE(paints, 1);
    outline->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    outline->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QApplication::processEvents();
    ASSERT_EQ(scrolls.size(), 2u);
    // The codes tell the kind of scroll: 1 for the single step down, 3 for the page step down, in
    // the order they were triggered.
    EXPECT_EQ(scrolls[0].first, 1);
    EXPECT_EQ(scrolls[1].first, 3);
    EXPECT_EQ(scrolls[1].second, outline->verticalScrollBar()->value()) << "the position after the scroll";
    EXPECT_GT(scrolls[1].second, scrolls[0].second);
    Save(outline, QStringLiteral("zorvoutline.png"));
}

TEST(ZorvStringGrid, StaticEdgeWhenBorderless)
{
    TZorvStringGrid grid;
    EXPECT_EQ(grid.frameShape(), QFrame::StyledPanel);
    // Borderless replaces the styled frame with a one-pixel static edge. That edge depends on
    // Ctl3D as well: with it off, the width falls to 0.
    grid.SetBorderNone(true);
    EXPECT_EQ(grid.frameShape(), QFrame::Panel);
    EXPECT_EQ(grid.frameWidth(), 1);
    grid.SetCtl3D(false);
    EXPECT_EQ(grid.frameWidth(), 0);
}

TEST(ZorvIncCombo, FlatReadOnlySilverAndMarker)
{
    Shown s;
    auto* combo = new TZorvIncCombo(&s.window);
    combo->setGeometry(40, 20, 150, 21);
    combo->SetItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Betamax")});
    combo->SetBorderNone(true);
    auto* marker = new TVeskImage(&s.window);
    marker->SetPicture(Marker());
    marker->resize(12, 12);
    combo->SetCursorImage(marker);
    QStringList events;
    // As with the mask edit, the handlers note whether the marker was already shown or hidden when
    // they ran.
    combo->OnEnter = [&](TCustomIncCombo*) { events << (marker->isVisible() ? "enter, marker shown" : "enter"); };
    combo->OnExit = [&](TCustomIncCombo*) { events << (marker->isVisible() ? "exit" : "exit, marker hidden"); };
    s.Show();
    EXPECT_EQ(combo->ButtonWidth(), 16);
    EXPECT_TRUE(combo->StaticEdge());
    combo->setFocus(Qt::TabFocusReason);
    // Both Beta and Betamax start with these letters; the first match in list order is taken,
    // without regard to case.
    QTest::keyClicks(combo, QStringLiteral("be"));
    EXPECT_EQ(combo->text(), QStringLiteral("Beta"));
    Save(combo, QStringLiteral("zorvinccombo-closed.png"));
    combo->DropDown(ddButton);
    // The checks and the picture that follow need an open list, so the test stops here if it did
    // not open.
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(marker->isVisible()) << "the own list is no leave";
    Save(combo, QStringLiteral("zorvinccombo-open.png"), combo->GetDropDownControl());
    combo->CloseUp();
    s.other->setFocus(Qt::TabFocusReason);
    // Opening and closing the list in between adds nothing: one enter and one exit for the whole
    // visit.
    EXPECT_EQ(events, (QStringList{"enter, marker shown", "exit, marker hidden"}));

    combo->SetReadOnly(true);
    const QImage face = combo->grab().toImage();
    // The sample point is (95, 5) in the 150 by 21 combo: right of the short text, left of the 16
    // pixel button and above the middle, so it hits plain background.
    EXPECT_EQ(face.pixelColor(combo->width() / 2 + 20, combo->height() / 2 - 5), ColorToQColor(clSilver))
        << "read-only outside a grid";
    Save(combo, QStringLiteral("zorvinccombo-readonly.png"));
}

// --- bound to a lookup field of a new server directory

namespace {
// The base supplies the table, the data source and the priorities used below. TEST_F names the
// suite after the fixture, so the empty struct gives these tests a suite of their own.
struct ZorvDBFixture : PriorityTasksFixture
{
};
} // namespace

TEST_F(ZorvDBFixture, BoundComboTypesLeavesAndPostsWithItsMarker)
{
    Shown s;
    auto* combo = new TZorvDBIncCombo(&s.window);
    combo->setGeometry(40, 20, 150, 21);
    combo->SetItems(priorities);
    combo->SetDataSource(&source);
    combo->SetDataField(QStringLiteral("Priority"));
    combo->SetBorderNone(true);
    auto* marker = new TVeskImage(&s.window);
    marker->SetPicture(Marker());
    marker->resize(12, 12);
    combo->SetCursorImage(marker);
    // A second control on the same field, to see that a change made through the combo reaches the
    // other controls of the data source.
    auto* text = new TZorvDBText(&s.window);
    text->setGeometry(40, 60, 150, 21);
    text->SetBorderNone(true);
    text->SetDataSource(&source);
    text->SetDataField(QStringLiteral("Priority"));
    s.Show();
    EXPECT_EQ(text->text(), QStringLiteral("Low"));
    combo->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(marker->isVisible());
    // The current Low is selected so that the typed letter replaces it; m then completes to
    // Medium.
    combo->selectAll();
    QTest::keyClicks(combo, QStringLiteral("m"));
    EXPECT_EQ(combo->text(), QStringLiteral("Medium"));
    combo->DropDown(ddButton);
    Save(combo, QStringLiteral("zorvdbinccombo-open.png"), combo->GetDropDownControl());
    combo->CloseUp();
    // The combo is left before the record is posted; after that the field and the display beside
    // it must both hold Medium.
    s.other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(marker->isVisible());
    table->Post();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Priority"))->AsString(), QStringLiteral("Medium"));
    EXPECT_EQ(text->text(), QStringLiteral("Medium"));
    Save(combo, QStringLiteral("zorvdbinccombo-closed.png"));

    // The display stays read-only whatever the rules ask.
    text->SetReadOnly(false);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->ReadOnlyLocked());
    EXPECT_EQ(text->Kind(), TRuleControlKind::ZorvDBText);
}

TEST_F(ZorvDBFixture, ShrinkLookupCombosSetsHeightKeepsFontDropsBorder)
{
    QWidget form;
    auto* lookup = new TZorvDBIncCombo(&form);
    lookup->setGeometry(10, 10, 120, 24);
    lookup->SetDataSource(&source);
    lookup->SetDataField(QStringLiteral("Priority"));
    auto* plain = new TZorvIncCombo(&form);
    plain->setGeometry(10, 50, 120, 24);
    QFont font = lookup->font();
    // An explicit size, so that a shrink which also scaled the font would show up in the check
    // below.
    font.setPointSize(11);
    lookup->setFont(font);
    // The bound combo goes from 24 to 15 pixels. The unbound one on the same form keeps its 24, so
    // the binding decides and not the combo's look.
    ShrinkLookupCombos(&form, 15);
    EXPECT_EQ(lookup->height(), 15);
    EXPECT_EQ(lookup->font().pointSize(), 11);
    EXPECT_FALSE(lookup->hasFrame());
    // The static edge must go along with the frame; a borderless combo normally keeps that edge.
    EXPECT_FALSE(lookup->StaticEdge());
    EXPECT_EQ(plain->height(), 24) << "only lookup combos";
    form.resize(200, 90);
    Save(lookup, QStringLiteral("shrunk-lookup-combo.png"));
}
