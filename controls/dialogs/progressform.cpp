/*
 * Shows how far a loop on the GUI thread has come and lets the user stop it. StartProgress sets
 * the range and arms the timer; SetProgress turns positions into percentages and now and then runs
 * the event queue, which lets the timer show the window and a click reach Cancel while the loop is
 * busy. The loop must look at its flag itself, since Cancel just sets it and closes the window.
 */
#include "controls/dialogs/progressform.h"

#include "platform/ui/screencursor.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Searching..."));
    resize(227, 77);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setGeometry(14, 10, 199, 19);
    Gauge->setRange(0, 100);
    Gauge->setTextVisible(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setToolTip(QStringLiteral("Cancel Search"));
    CancelButton->resize(75, 25);
    CancelButton->setCursor(Qt::ArrowCursor);
    connect(CancelButton, &QPushButton::clicked, this, &TProgressForm::CancelButtonClick);
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TProgressForm::TimerTimer);
    // Over the window the hourglass, over Cancel the arrow.
    setCursor(Qt::WaitCursor);
}

void TProgressForm::StartProgress(const QString& caption, bool* cancelFlag, int maximum)
{
    Gauge->setRange(0, maximum);
    Gauge->setValue(0);
    // Only the pointer is kept, so the caller's flag must live as long as Cancel can be clicked.
    m_cancelFlag = cancelFlag;
    if (cancelFlag) {
        *cancelFlag = false;
        CancelButton->show();
        CancelButton->move(CancelButton->x(), 2 * Gauge->y() + Gauge->height());
        // With the gauge at 10 and 19 high, a 25-pixel Cancel sits at 39 and the window is 74
        // high; without Cancel it is 39.
        resize(width(), 3 * Gauge->y() + CancelButton->height() + Gauge->height());
    } else {
        CancelButton->hide();
        resize(width(), 2 * Gauge->y() + Gauge->height());
    }
    setWindowTitle(caption);
    Timer->start();
    // No position from 0 up gives -1, so the first one is not skipped as unchanged.
    m_lastPercent = -1;
}

void TProgressForm::SetProgress(int position)
{
    const int maximum = Gauge->maximum();
    // Computed in 64 bits because position * 100 overflows an int above 21,474,836; an empty range
    // counts as 0 %.
    const int percent = maximum == 0 ? 0 : int(qint64(position) * 100 / maximum);
    if (percent == m_lastPercent)
        return;
    // Positions may jump over marks: with a maximum of 3 they give 33, 66 and 100, and of these
    // only 100 moves the bar.
    if (percent % 5 == 0) {
        Gauge->setValue(position);
        // The gauge and Cancel are served at most every 60 ms: a quick search steps
        // through its twenty marks faster than anyone sees them.
        if (!m_sinceEvents.isValid() || m_sinceEvents.hasExpired(60)) {
            // Slots of other widgets can run here too, in the middle of the caller's loop.
            QCoreApplication::processEvents();
            m_sinceEvents.start();
        }
    }
    m_lastPercent = percent;
}

void TProgressForm::StopProgress()
{
    Timer->stop();
    SetScreenCursor(crDefault);
    close();
}

void TProgressForm::CancelButtonClick()
{
    if (m_cancelFlag)
        *m_cancelFlag = true;
    close();
}

void TProgressForm::TimerTimer()
{
    if (isHidden())
        show();
    Timer->stop();
}

void TProgressForm::showEvent(QShowEvent* event)
{
    CancelButton->move((width() - CancelButton->width()) / 2, CancelButton->y());
    QWidget::showEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    // A pending timer would show the window again after it was closed.
    Timer->stop();
    QWidget::closeEvent(event);
}
