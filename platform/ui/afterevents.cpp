#include "platform/ui/afterevents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

// A child of the context (gone with it) that receives one low-priority event and runs the
// work then.
class TAfterEventsCall : public QObject
{
public:
    TAfterEventsCall(QObject* Context, std::function<void()> Work) : QObject(Context), m_work(std::move(Work)) {}

    static QEvent::Type EventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() != EventType())
            return QObject::event(Event);
        // Gone before the work runs, so that the work may delete the context.
        std::function<void()> work = std::move(m_work);
        setParent(nullptr);
        deleteLater();
        if (work)
            work();
        return true;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void RunAfterPendingEvents(QObject* Context, std::function<void()> Work)
{
    if (!Context)
        return;
    auto* call = new TAfterEventsCall(Context, std::move(Work));
    QCoreApplication::postEvent(call, new QEvent(TAfterEventsCall::EventType()), Qt::LowEventPriority);
}
