// The small stay-on-top progress window of long loops on the GUI thread ("Searching..."):
// the loop calls StartProgress, SetProgress for each position and StopProgress. The window
// shows only after half a second, so short loops never show it, and it moves its bar and
// lets the queue run only at whole 5 % steps. With a cancel flag it offers Cancel, which
// sets the flag.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QTimer;

class TProgressForm : public QWidget
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    QProgressBar* Gauge = nullptr;
    QPushButton* CancelButton = nullptr;
    QTimer* Timer = nullptr;

    // Range 0..maximum at 0; Cancel shown (and the flag cleared) only with a flag.
    void StartProgress(const QString& caption, bool* cancelFlag, int maximum);
    void SetProgress(int position);
    // Stops the timer, puts the default screen cursor back and closes the window.
    void StopProgress();
    void CancelButtonClick();
    // The 500 ms timer's work: shows the window when hidden.
    void TimerTimer();
    int LastPercent() const { return m_lastPercent; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool* m_cancelFlag = nullptr;
    int m_lastPercent = -1;
    // Since the window last handled its events (a repaint, a click on Cancel); kept over
    // the searches of one Replace All, which start the progress again for every request.
    QElapsedTimer m_sinceEvents;
};
