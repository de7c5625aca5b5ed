/*
 * Measures a message, sizes the window around it and paints it directly on the dialog, without a
 * label. SetMessage stores the text, a derived FormShow calls MeasureMessage, which fixes the
 * rectangle, and paintEvent draws into that rectangle. A new message therefore needs FormShow
 * again before its rectangle fits.
 */
#include "controls/dialogs/messageform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
// Shared by measuring and painting, so that lines wrap in the same places in both.
constexpr int TextFlags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
} // namespace

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void TMessageForm::SetMessage(const QString& message)
{
    m_message = message;
    update();
}

QLabel* TMessageForm::AddPicture(QStyle::StandardPixmap which, const QString& name)
{
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setGeometry(8, 8, 32, 32);
    label->setPixmap(style()->standardIcon(which).pixmap(32, 32));
    return label;
}

QPushButton* TMessageForm::AddButton(TDlgButtonPanel* panel, const QString& name, const QString& caption, int left)
{
    auto* b = new QPushButton(caption, panel);
    b->setObjectName(name);
    b->move(left, 8);
    b->setAutoDefault(false);
    return b;
}

int TMessageForm::MeasureMessage(int boxHeight, int stripHeight)
{
    const QFontMetrics fm(font());
    QRect r(60, 15, width() - 10 - 60, boxHeight);
    r.setBottom(fm.boundingRect(r, TextFlags, m_message).bottom());
    m_messageRect = r;
    // bottom() is the last row inside the rectangle, hence the 1: bottom 50, line height 16 and
    // strip 40 give 51 + 16 + 40 + 10 = 117.
    return r.bottom() + 1 + fm.height() + stripHeight + 10;
}

void TMessageForm::reject()
{
    // Replaces QDialog's own result code, so closing the window gives mrCancel.
    done(mrCancel);
}

void TMessageForm::showEvent(QShowEvent* event)
{
    // Never narrower than the caption: the window manager would cut it short.
    const int captionWidth = MessageCaptionWidth(windowTitle(), this);
    if (width() < captionWidth)
        resize(captionWidth, height());
    FormShow();
    QDialog::showEvent(event);
}

void TMessageForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(m_messageRect, TextFlags, m_message);
}
