// The "Address" dialog reached from the message model: it works on a copy that OK takes
// over and Cancel or Escape drop; pictures at 100% and 150%.
#include "controls/mail/mailaddressdlg.h"
#include "mail/mimemessage.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"

#include "pictures.h"
#include "testenv.h"
#include "interfacescope.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Resets the static dialog seam on entry and again on exit, however the test is left, so an unused
// handler cannot answer a dialog of a later test.
struct SeamScope
{
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};

// Draws the widget at a given screen scale. The image is allocated in device pixels: a 200 by 100
// widget at 1.5 gives 300 by 150.
QImage Render(QWidget* widget, qreal ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32);
    // Must be set before render(), which then draws in logical coordinates scaled by the ratio.
    // Without it the widget would cover only the top left part of the larger image.
    image.setDevicePixelRatio(ratio);
    widget->render(&image);
    return image;
}
} // namespace

TEST(MailAddressDlg, OkTakesTheCopyOverCancelAndEscapeLeaveTheAddress)
{
    SeamScope seam;
    // The dialog as the program's wiring sets it.
    vesktest::InterfaceScope<IMailAddressEditor> editor{MailAddressEditor, SetMailAddressEditor, nullptr};
    InstallMailAddressDialog();
    enum Close { ByOK, ByCancel, ByEscape };
    const struct
    {
        Close close;
        bool taken;
    } cases[] = {{ByOK, true}, {ByCancel, false}, {ByEscape, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.close));
        TmsMailAddress address(QStringLiteral("pat@example.org"), QStringLiteral("Pat Doe"));
        // Queued before Edit() below, which opens the dialog and so runs this handler. It holds
        // address by reference, so it has to be used up within this pass of the loop.
        TDialogSeam::QueueDialogHandler([&](QDialog& d) {
            auto& dialog = static_cast<TMailAddressDlg&>(d);
            // Shown by hand, because the check that the dialog is no longer visible would pass
            // without any closing if it had never been shown.
            dialog.show();
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Address"));
            EXPECT_EQ(dialog.AddressEdit->text(), QStringLiteral("pat@example.org"));
            EXPECT_EQ(dialog.NameEdit->text(), QStringLiteral("Pat Doe"));
            // Selecting first makes the typed text replace the loaded address instead of being
            // added to it.
            dialog.AddressEdit->selectAll();
            QTest::keyClicks(dialog.AddressEdit, QStringLiteral("lee@example.net"));
            dialog.NameEdit->selectAll();
            QTest::keyClicks(dialog.NameEdit, QStringLiteral("Lee Roe"));
            EXPECT_EQ(address.Address, QStringLiteral("pat@example.org")) << "the dialog edits a copy";
            switch (c.close) {
            case ByOK:
                QTest::keyClick(dialog.NameEdit, Qt::Key_Return);
                break;
            case ByCancel:
                dialog.CancelButton->click();
                break;
            case ByEscape:
                QTest::keyClick(dialog.NameEdit, Qt::Key_Escape);
                break;
            }
            EXPECT_FALSE(dialog.isVisible());
            // The result set by the key or click goes back to the caller, and Edit() is expected
            // to be true for OK alone.
            return dialog.result();
        });
        EXPECT_EQ(address.Edit(), c.taken);
        EXPECT_EQ(address.Address, c.taken ? QStringLiteral("lee@example.net") : QStringLiteral("pat@example.org"));
        EXPECT_EQ(address.Name, c.taken ? QStringLiteral("Lee Roe") : QStringLiteral("Pat Doe"));
    }
    // Zero proves that each of the three Edit() calls really opened a dialog and used its handler.
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
}

TEST(MailAddressDlg, WithoutTheDialogNothingChanges)
{
    // No dialog is installed in this scope, so Edit() has to report false rather than fail.
    vesktest::InterfaceScope<IMailAddressEditor> editor{MailAddressEditor, SetMailAddressEditor, nullptr};
    TmsMailAddress address(QStringLiteral("pat@example.org"), QStringLiteral("Pat Doe"));
    EXPECT_FALSE(address.Edit());
    EXPECT_EQ(address.Address, QStringLiteral("pat@example.org"));
}

TEST(MailAddressDlg, Pictures)
{
    TMailAddressDlg dialog;
    dialog.AddressEdit->setText(QStringLiteral("pat.doe@facilities.example.org"));
    dialog.NameEdit->setText(QStringLiteral("Pat Doe (Facilities)"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Both buttons fit inside the dialog, right-aligned on the panel.
    for (QPushButton* button : {dialog.OKButton, dialog.CancelButton}) {
        // A button's own position is relative to its parent, so it is mapped to the dialog before
        // the two rectangles are compared.
        const QRect inDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog.rect().contains(inDialog)) << button->text().toStdString();
    }
    EXPECT_LT(dialog.OKButton->x(), dialog.CancelButton->x());
    vesktest::KeepPicture(Render(&dialog, 1.0), QStringLiteral("mail-address-dialog-100.png"));
    vesktest::KeepPicture(Render(&dialog, 1.5), QStringLiteral("mail-address-dialog-150.png"));
}
