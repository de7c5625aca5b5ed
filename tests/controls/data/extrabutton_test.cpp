// The extra button of the labelled data edits on a real table: docked inside the right edge
// while the control has the focus (a child at the client area's right, its full height, the
// text kept clear of it) and handed back to the window when it leaves; DockButtonInEdit on
// an edit, a combo edit and a memo; long typed text in a combo edit with its buttons shown.
#include "controls/buttons/speedbtn.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/window/recordstates.h"
#include "platform/db/table.h"
#include "prioritycodes.h"

#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

const QString LongText = QStringLiteral("Zanzibar Road 1234, the building behind the old water tower, third floor");

// The caret's rectangle in the edit.
QRect Caret(QLineEdit* edit)
{
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// Where the caret stands after the key, in the edit.
int CaretAt(QLineEdit* edit, Qt::Key key)
{
    QTest::keyClick(edit, key);
    // The line edit scrolls its text when it paints.
    edit->repaint();
    return Caret(edit).center().x();
}

// Renders the widget at a device pixel ratio (1.5 stands for a screen at 150%).
QImage Render(QWidget* widget, qreal ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

struct ExtraButtonTest : ::testing::Test
{
    void SetUp() override
    {
        const QString databaseDir = MakePriorityServer(QStringLiteral("extrabutton"), revisions, cache, priorities);
        table.SetDatabaseName(databaseDir);
        table.SetTableName(QStringLiteral("Places"));
        table.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        table.FieldDefs().Add(QStringLiteral("Street"), ftString, 200);
        table.FieldDefs().Add(QStringLiteral("Priority"), ftString, 200);
        table.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        table.CreateTable();
        table.Open();
        table.Append();
        table.FieldByName(QStringLiteral("_ID"))->SetAsInteger(1);
        table.Post();
        table.First();
        source.SetDataSet(&table);

        window = std::make_unique<QWidget>();
        window->resize(360, 200);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 160, 100, 21);
        button = new TSpeedBtn(window.get());
        button->setText(QStringLiteral("..."));
        button->resize(20, 20);
        button->hide();
    }
    void TearDown() override
    {
        window.reset();
        source.SetDataSet(nullptr);
    }

    void ShowWindow()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    TVeskDBEdit* MakeEdit(bool borderNone)
    {
        auto* edit = new TVeskDBEdit(window.get());
        edit->setGeometry(40, 40, 220, 21);
        edit->SetBorderNone(borderNone);
        edit->SetDataSource(&source);
        edit->SetDataField(QStringLiteral("Street"));
        edit->SetExtraButton(button);
        return edit;
    }

    TVeskComboEdit* MakeCombo(bool staticEdge)
    {
        auto* combo = new TVeskComboEdit(window.get());
        combo->setGeometry(40, 90, 220, 21);
        combo->SetStaticEdge(staticEdge);
        combo->SetDataSource(&source);
        combo->SetDataField(QStringLiteral("Priority"));
        combo->SetTableCache(cache.GetTableCache(tnPriority));
        combo->SetExtraButton(button);
        return combo;
    }

    TZorvRevisions revisions;
    TZorvLookupCache cache;
    QStringList priorities;
    TTable table;
    TDataSource source;
    std::unique_ptr<QWidget> window;
    QLineEdit* other = nullptr;
    TSpeedBtn* button = nullptr;
};

// Where the docked button must sit: the right edge of the space it is given, client top,
// client height.
struct DockCase
{
    const char* name;
    std::function<QLineEdit*(ExtraButtonTest&)> make;
    // The client area of the control, in its own coordinates.
    std::function<QRect(QLineEdit*)> client;
    int rightOfButton; // pixels between the button and the client area's right edge
};

QRect ComboClient(QLineEdit* edit)
{
    return static_cast<TVeskComboEdit*>(edit)->ClientArea();
}

} // namespace

TEST_F(ExtraButtonTest, DocksOnEntryKeepsTheTextClearAndGoesBackOnExit)
{
    const DockCase cases[] = {
        {"edit", [](ExtraButtonTest& t) -> QLineEdit* { return t.MakeEdit(false); },
         [](QLineEdit* e) { return e->contentsRect(); }, 0},
        {"borderless edit", [](ExtraButtonTest& t) -> QLineEdit* { return t.MakeEdit(true); },
         [](QLineEdit* e) { return e->contentsRect(); }, 0},
        {"combo edit", [](ExtraButtonTest& t) -> QLineEdit* { return t.MakeCombo(false); }, ComboClient, 16},
        {"borderless 3D combo edit", [](ExtraButtonTest& t) -> QLineEdit* { return t.MakeCombo(true); },
         ComboClient, 16},
    };
    ShowWindow();
    for (const DockCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QLineEdit> control(c.make(*this));
        control->show();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());

        const QRect client = c.client(control.get());
        EXPECT_EQ(button->parentWidget(), control.get());
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->geometry(), QRect(client.x() + client.width() - c.rightOfButton - button->width(),
                                            client.y(), button->width(), client.height()));

        // Typing up to and past the right edge: the caret stays left of the button.
        QTest::keyClicks(control.get(), LongText);
        EXPECT_EQ(control->text(), LongText);
        EXPECT_LT(CaretAt(control.get(), Qt::Key_End), button->x()) << "the text runs under the button";
        EXPECT_GT(CaretAt(control.get(), Qt::Key_Home), client.x());
        const int dockedLeft = button->x();

        other->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(button->parentWidget(), window.get()) << "the window keeps the button";
        EXPECT_FALSE(button->isWindow());
        // Without the button the text may use the room again.
        control->setCursorPosition(int(LongText.size()));
        control->repaint();
        EXPECT_GT(Caret(control.get()).center().x(), dockedLeft);
        control.reset();
        table.Cancel();
        ASSERT_TRUE(button) << "deleting the control leaves the window's button";
    }
}

TEST_F(ExtraButtonTest, TheWindowDeletesAButtonThatWasDockedOnce)
{
    TVeskComboEdit* combo = MakeCombo(false);
    ShowWindow();
    combo->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    QPointer<TSpeedBtn> watched(button);
    window.reset();
    EXPECT_TRUE(watched.isNull()) << "a detached button must not outlive its window";
}

TEST_F(ExtraButtonTest, DockButtonInEditForAnEditAComboEditAndAMemo)
{
    auto* edit = new QLineEdit(window.get());
    edit->setGeometry(10, 10, 200, 21);
    TVeskComboEdit* combo = MakeCombo(false);
    combo->SetExtraButton(nullptr);
    auto* memo = new QPlainTextEdit(window.get());
    memo->setGeometry(10, 120, 200, 60);
    ShowWindow();
    for (QWidget* control : std::initializer_list<QWidget*>{edit, combo, memo}) {
        SCOPED_TRACE(control->metaObject()->className());
        auto* docked = new TSpeedBtn(window.get());
        docked->resize(18, 18);
        DockButtonInEdit(docked, control);
        const QRect client = control->contentsRect();
        EXPECT_EQ(docked->parentWidget(), control);
        EXPECT_TRUE(docked->isVisible());
        EXPECT_EQ(docked->geometry(),
                  QRect(client.x() + client.width() - 18, client.y(), 18, client.height()));
    }
    // The combo edit keeps its text clear of a button docked this way too.
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(combo, LongText);
    EXPECT_LT(CaretAt(combo, Qt::Key_End), combo->width() - 18 - 16);
}

TEST_F(ExtraButtonTest, PicturesOfTheDockedButtonsWithLongText)
{
    TVeskDBEdit* edit = MakeEdit(false);
    TVeskComboEdit* combo = MakeCombo(false);
    auto* comboButton = new TSpeedBtn(window.get());
    comboButton->setText(QStringLiteral("..."));
    comboButton->resize(20, 20);
    combo->SetExtraButton(comboButton);
    ShowWindow();
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, LongText);
    const QImage editAt100 = Render(edit, 1.0);
    const QImage editAt150 = Render(edit, 1.5);
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(combo, LongText);
    QTest::keyClick(combo, Qt::Key_End);
    ASSERT_TRUE(combo->ButtonShown());
    ASSERT_TRUE(comboButton->isVisible());
    vesktest::KeepPicture(Render(combo, 1.0), QStringLiteral("combo-edit-extra-button-100.png"));
    vesktest::KeepPicture(Render(combo, 1.5), QStringLiteral("combo-edit-extra-button-150.png"));
    vesktest::KeepPicture(editAt100, QStringLiteral("data-edit-extra-button-100.png"));
    vesktest::KeepPicture(editAt150, QStringLiteral("data-edit-extra-button-150.png"));
}
