// The hyperlink label: the address each link type gives, that only web pages are opened,
// and that a left press opens the link while the caption follows an empty one.
#include "controls/zorvlinklabel.h"
#include "controls/shell/runtimemenus.h"

#include "pictures.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Catches the desktop open calls in a list, so that no browser starts during a test. The hook is
// global and its lambda keeps a pointer to this object, so the object must stay in place while it
// is set. The destructor clears the hook to null instead of putting an earlier one back, so two
// scopes must not overlap.
struct OpenScope
{
    QStringList opened;
    OpenScope()
    {
        OpenWithDesktopHook = [this](const QString& Address) {
            opened << Address;
            return true;
        };
    }
    ~OpenScope() { OpenWithDesktopHook = nullptr; }
};

} // namespace

TEST(ZorvLinkLabel, AddressesByTypeAndOnlyWebPagesOpen)
{
    const struct
    {
        tLinkType type;
        const char* link;
        const char* address; // empty: not opened
    } cases[] = {
        {lthttp, "www.example.com", "http://www.example.com"},
        {lthttp, "example.com/help", "http://example.com/help"},
        {lthttp, "https://example.com/", "https://example.com/"},
        {lthttps, "example.com", "https://example.com"},
        {lthttps, "HTTP://example.com", "HTTP://example.com"},
        {lthttp, "  ", ""},
        {lthttp, "", ""},
        {ltfile, "/etc/passwd", ""},
        {ltProgram, "/bin/sh", ""},
        {ltmailto, "someone@example.com", ""},
        {ltftp, "ftp.example.com", ""},
        {lthttp, "javascript:alert(1)", ""},
        {lthttp, "http://", ""},
    };
    OpenScope scope;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        TZorvLinkLabel label;
        label.SetLinkType(c.type);
        label.SetHyperLink(QString::fromLatin1(c.link));
        EXPECT_EQ(label.LinkAddress(), QString::fromLatin1(c.address));
        EXPECT_EQ(label.OpenLink(), *c.address != 0);
    }
    // The list is compared once, after the loop, so it also proves that the refused links never
    // reached the hook.
    EXPECT_EQ(scope.opened, (QStringList{"http://www.example.com", "http://example.com/help", "https://example.com/",
                                         "https://example.com", "HTTP://example.com"}));
}

TEST(ZorvLinkLabel, ALeftPressOpensTheLinkAndAnEmptyCaptionTakesIt)
{
    OpenScope scope;
    QWidget window;
    auto* label = new TZorvLinkLabel(&window);
    EXPECT_EQ(label->LinkType(), lthttp);
    EXPECT_TRUE(label->text().isEmpty());
    label->SetHyperLink(QStringLiteral("www.example.com"));
    EXPECT_EQ(label->text(), "www.example.com");
    label->setText(QStringLiteral("Our web page"));
    label->SetHyperLink(QStringLiteral("www.example.org"));
    EXPECT_EQ(label->text(), "Our web page");
    EXPECT_TRUE(label->font().underline());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    label->adjustSize();
    window.resize(200, 40);
    window.show();
    // The right press comes first, while the list is still empty. After the left press, a wrongly
    // opened link would be harder to tell apart.
    QTest::mouseClick(label, Qt::RightButton);
    EXPECT_TRUE(scope.opened.isEmpty());
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(scope.opened, QStringList{"http://www.example.org"});
    vesktest::KeepPicture(window.grab().toImage(), QStringLiteral("zorvlinklabel-100.png"));
}
