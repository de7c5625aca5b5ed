/*
 * A label that turns its stored link into a web address and opens it on a left press. LinkAddress
 * does the checking and returns an empty string for what may not be opened; OpenLink relies on
 * that and passes on just the address it got.
 */
#include "controls/zorvlinklabel.h"

#include "controls/shell/runtimemenus.h"
#include "data/trace.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

TZorvLinkLabel::TZorvLinkLabel(QWidget* Owner) : QLabel(Owner)
{
    QFont font = this->font();
    font.setUnderline(true);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(palette);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void TZorvLinkLabel::SetHyperLink(const QString& Link)
{
    m_hyperLink = Link;
    // A caption that is already set stays, so a later link changes the target but not the text
    // shown.
    if (text().isEmpty())
        setText(Link);
}

QString TZorvLinkLabel::LinkAddress() const
{
    const QString link = m_hyperLink.trimmed();
    if (link.isEmpty() || (m_linkType != lthttp && m_linkType != lthttps))
        return QString();
    const QString scheme = QUrl(link).scheme().toLower();
    QString address = link;
    // The test is for the two web schemes, not for an empty scheme, because a host followed by a
    // port parses with the host name as its scheme and still needs the prefix.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        address = (m_linkType == lthttps ? QStringLiteral("https://") : QStringLiteral("http://")) + link;
    // The finished address is parsed again in strict mode, so malformed text or a missing host
    // yields an empty result.
    const QUrl url(address, QUrl::StrictMode);
    const QString final = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (final != QLatin1String("http") && final != QLatin1String("https")))
        return QString();
    return address;
}

bool TZorvLinkLabel::OpenLink()
{
    const QString address = LinkAddress();
    if (address.isEmpty()) {
        WriteTrace(QStringLiteral("Link"), QStringLiteral("Link not opened: ") + m_hyperLink);
        return false;
    }
    return OpenWithDesktopHook ? OpenWithDesktopHook(address) : QDesktopServices::openUrl(QUrl(address));
}

void TZorvLinkLabel::mousePressEvent(QMouseEvent* Event)
{
    QLabel::mousePressEvent(Event);
    if (Event->button() == Qt::LeftButton)
        OpenLink();
}
