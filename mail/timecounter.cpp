/*
 * Counts a wait down by timer ticks, so the budget shrinks only while the event loop runs.
 */
#include "mail/timecounter.h"

TTimeCounter::TTimeCounter(QObject* owner) : QObject(owner)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (--m_remaining <= 0)
            m_expired = true;
    });
}

void TTimeCounter::Start()
{
    m_remaining = TimeOut;
    m_timer.start();
}

void TTimeCounter::Stop()
{
    m_timer.stop();
}
