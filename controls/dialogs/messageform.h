// The base of the small dialogs that show one measured message: a 32-pixel picture at the
// top left, the word-wrapped message drawn beside it and a button strip below. The window
// sizes itself to its message when it shows (FormShow); closing it answers Cancel.
#pragma once

#include <QDialog>
#include <QRect>
#include <QStyle>

class QLabel;
class QPushButton;
class TDlgButtonPanel;

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    void SetMessage(const QString& message);
    QString Message() const { return m_message; }
    // Sizes the window to its message (done again when it shows).
    virtual void FormShow() = 0;

protected:
    explicit TMessageForm(QWidget* parent);

    // A picture of the style's standard icon at the top left.
    QLabel* AddPicture(QStyle::StandardPixmap which, const QString& name);
    // A button of the strip; the strip arranges it.
    static QPushButton* AddButton(TDlgButtonPanel* panel, const QString& name, const QString& caption, int left);
    // Measures the message in a box from (60, 15) to 10 pixels short of the right edge and
    // boxHeight high, keeps where it is drawn, and returns the window height that holds it,
    // one line of space and a strip stripHeight high with 10 pixels below.
    int MeasureMessage(int boxHeight, int stripHeight);

    void reject() override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    QRect m_messageRect;
};
