// The caption label of a data control: it stands above or beside the control, gives it
// the focus when clicked, paints embossed when disabled and can end a caption that does
// not fit in "...". The control sets itself as the label's Control when it takes the
// label as its DisplayLabel.
#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>

class TVeskLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TVeskLabel(QWidget* parent = nullptr);

    QWidget* Control() const { return m_control; }
    void SetControl(QWidget* control) { m_control = control; }
    void SetShowElipsis(bool on);
    // "&" marks an accelerator (on) or is shown as it is (off).
    void SetShowAccelChar(bool on);
    // Fired after the label's own click handling.
    std::function<void(TVeskLabel* Sender)> OnClick;
    // The click as the mouse gives it (public so that windows and tests can click).
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_control;
    bool m_showElipsis = false;
    bool m_showAccelChar = true;
};
