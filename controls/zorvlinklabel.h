// A label that opens a web address when it is pressed: underlined, blue, with the hand
// cursor. The link names its kind (LinkType) and is opened with that kind's scheme in
// front. Only web pages are opened (http and https; a "www." address takes "http://"):
// a label never starts a program, opens a file or hands an address of another kind to
// the desktop.
#pragma once

#include <QLabel>

enum tLinkType { ltfile, ltftp, ltgopher, lthttp, lthttps, ltmailto, ltnews, lttelnet, ltwais, ltProgram };

class TZorvLinkLabel : public QLabel
{
    Q_OBJECT
public:
    // Owner is the window the label stands on; the label starts with type lthttp and no
    // caption.
    explicit TZorvLinkLabel(QWidget* Owner = nullptr);

    // Also the caption while the caption is empty.
    void SetHyperLink(const QString& Link);
    tLinkType LinkType() const { return m_linkType; }
    void SetLinkType(tLinkType Type) { m_linkType = Type; }

    // The address a press opens: the link with its type's scheme in front ("http://" for
    // lthttp, "https://" for lthttps; a link that already carries an http or https scheme
    // keeps it). Empty when the label opens nothing: no link, a type other than lthttp and
    // lthttps, or an address that is not a web page with a host.
    QString LinkAddress() const;
    // Opens LinkAddress on the desktop (through OpenWithDesktopHook when set); false when
    // there is nothing to open or the desktop refused it (the refused link is traced).
    bool OpenLink();

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    QString m_hyperLink;
    tLinkType m_linkType = lthttp;
};
