// The time budget of one wait of a socket component, counted in one-second ticks.
#pragma once

#include <QObject>
#include <QTimer>

class TTimeCounter : public QObject
{
public:
    explicit TTimeCounter(QObject* owner = nullptr);

    // Budget in seconds (default 60).
    int TimeOut = 60;
    // Sets the remaining ticks to the budget and starts ticking.
    void Start();
    // Stops ticking; the expired flag stays.
    void Stop();
    // Set when the remaining ticks reached 0; only Reset clears it.
    bool Expired() const { return m_expired; }
    void Reset() { m_expired = false; }

private:
    QTimer m_timer;
    int m_remaining = 0;
    bool m_expired = false;
};
