/*
 * Paints a plain-text caption itself and passes a left click on to the control it is bound to.
 * Click holds the behaviour: a bound check box is toggled through its data field, the bound
 * control then gets the focus if it is enabled, and OnClick comes last. The control is held
 * weakly, so a label that outlives it still works as a plain caption.
 */
#include "controls/data/vesklabel.h"

#include "controls/data/veskdbcheckbox.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/colors.h"

#include <QMouseEvent>
#include <QPainter>

TVeskLabel::TVeskLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TVeskLabel::SetShowElipsis(bool on)
{
    if (m_showElipsis == on)
        return;
    m_showElipsis = on;
    update();
}

void TVeskLabel::SetShowAccelChar(bool on)
{
    if (m_showAccelChar == on)
        return;
    m_showAccelChar = on;
    update();
}

void TVeskLabel::Click()
{
    if (auto* box = qobject_cast<TVeskDBCheckBox*>(m_control.data())) {
        // A protected or read-only box must not change through its label either.
        TField* field = box->Field();
        const bool editable = field && field->DataSet() && box->isEnabled() && !box->IsReadOnly()
            && box->DataLink()->CanModify() && field->DataSet()->CanModify();
        if (!editable) {
            // A refused click still reaches OnClick, but changes no value and moves no focus.
            if (OnClick)
                OnClick(this);
            return;
        }
        TDataSet* dataSet = field->DataSet();
        if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
            dataSet->Edit();
        // The value goes into the field rather than the box, and after the step above, as a field
        // write needs the dataset in edit or insert state.
        field->SetAsBoolean(!box->isChecked());
    }
    if (m_control && m_control->isEnabled())
        m_control->setFocus(Qt::MouseFocusReason);
    if (OnClick)
        OnClick(this);
}

void TVeskLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

void TVeskLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (autoFillBackground())
        painter.fillRect(rect(), palette().brush(backgroundRole()));
    QString caption = text();
    // A caption made of ampersands alone, such as "&&", is painted as a single space.
    if (caption.isEmpty() || caption.count(QLatin1Char('&')) == caption.size())
        caption = QStringLiteral(" ");
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    if (m_showElipsis)
        caption = fontMetrics().elidedText(caption, Qt::ElideRight, contentsRect().width(),
                                           m_showAccelChar ? Qt::TextShowMnemonic : 0);
    const QRect area = contentsRect();
    if (!isEnabled()) {
        // The light copy, one pixel right and down, is drawn first so that the dark text lies over
        // it.
        painter.setPen(ColorToQColor(clBtnHighlight, palette()));
        painter.drawText(area.translated(1, 1), flags, caption);
        painter.setPen(ColorToQColor(clBtnShadow, palette()));
        painter.drawText(area, flags, caption);
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, caption);
}
