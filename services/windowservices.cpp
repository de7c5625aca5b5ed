/*
 * Maps a window to the services object its datasets work through, in one table shared by the whole
 * program. Registration fills an entry and ties its removal to the window's destruction; a lookup
 * goes from a dataset to its owner, from there to the entry, and for a Main entry on to the main
 * window's entry.
 */
#include "services/windowservices.h"

#include "data/filter/datasetservices.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/db/dataset.h"
#include "services/myapputils.h"

#include <QHash>
#include <QPointer>

namespace {
struct TServicesEntry
{
    QPointer<QObject> Window;
    QPointer<TMyAppUtils> Services;
    TServicesSource Source = TServicesSource::Own;
};

QHash<QObject*, TServicesEntry>& ServicesRegister()
{
    static QHash<QObject*, TServicesEntry> entries;
    return entries;
}

const TServicesEntry* FindEntry(QObject* window)
{
    auto& entries = ServicesRegister();
    auto it = entries.find(window);
    // A window freed under the same address is not the registered one.
    if (it == entries.end() || !it->Window)
        return nullptr;
    return &*it;
}
} // namespace

void RegisterWindowServices(QObject* Window, TMyAppUtils* Services, TServicesSource Source)
{
    if (!Window)
        return;
    auto& entries = ServicesRegister();
    const bool known = entries.contains(Window);
    entries.insert(Window, {Window, Services, Source});
    // A repeated registration replaces the entry, but must not connect the clean-up or register
    // the dataset services a second time.
    if (!known) {
        QObject::connect(Window, &QObject::destroyed, [Window] { ServicesRegister().remove(Window); });
        // The window's datasets reach its services object through their owner.
        RegisterDataSetServices(Window, NewWorkDataSetServices(Window));
    }
}

TMyAppUtils* GetOwnerAppUtils(QObject* WindowOrDataSet)
{
    QObject* object = WindowOrDataSet;
    if (auto* dataSet = dynamic_cast<TDataSet*>(object))
        object = dataSet->Owner();
    const TServicesEntry* entry = object ? FindEntry(object) : nullptr;
    if (!entry)
        return nullptr;
    TMyAppUtils* services = entry->Services;
    if (entry->Source == TServicesSource::Main) {
        // One hop at most: the main window's stored services are taken whatever its own Source
        // says.
        const TServicesEntry* main = FindEntry(FindWindowOfKind(TWindowKind::Main));
        services = main ? main->Services : nullptr;
    }
    return services;
}
