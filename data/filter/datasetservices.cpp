/*
 * Finds the services object that applies to a dataset. Services are registered per owner object; a
 * lookup goes from the dataset to its owner, then to that owner's entry, and ends at the
 * program-wide services when there is none. The register and the program pointer are shared by all
 * callers and have no locking.
 */
#include "data/filter/datasetservices.h"

#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"

#include <QHash>
#include <QObject>

namespace {
QHash<QObject*, std::shared_ptr<IDataSetServices>>& Register()
{
    // A function-local static is built on first use, so registration does not depend on the order
    // in which source files are initialised.
    static QHash<QObject*, std::shared_ptr<IDataSetServices>> entries;
    return entries;
}

IDataSetServices* programServices = nullptr;
} // namespace

void RegisterDataSetServices(QObject* Owner, std::unique_ptr<IDataSetServices> Services)
{
    if (!Owner)
        return;
    auto& entries = Register();
    // Registering again replaces the services but must not connect a second time. The entry leaves
    // with its owner, so a later object at the same address starts afresh.
    const bool known = entries.contains(Owner);
    entries.insert(Owner, std::shared_ptr<IDataSetServices>(std::move(Services)));
    // The entry goes once the owner has freed its children (its datasets among them).
    if (!known)
        QObject::connect(Owner, &QObject::destroyed, [Owner] { Register().remove(Owner); });
}

IDataSetServices* OwnerDataSetServices(QObject* Owner)
{
    if (Owner) {
        const auto& entries = Register();
        auto it = entries.constFind(Owner);
        if (it != entries.cend() && *it)
            return it->get();
    }
    return programServices;
}

IDataSetServices* DataSetServices(const TDataSet* DataSet)
{
    if (!DataSet)
        return programServices;
    QObject* owner = DataSet->Owner();
    // A filter query without an owner of its own borrows that of its filter table, so both get the
    // same services.
    if (!owner)
        if (auto* twin = dynamic_cast<const TFilterQuery*>(DataSet); twin && twin->FilterTable)
            owner = twin->FilterTable->Owner();
    return OwnerDataSetServices(owner);
}

IDataSetServices* ProgramDataSetServices()
{
    return programServices;
}

void SetProgramDataSetServices(IDataSetServices* Services)
{
    // Just the pointer is kept: the caller retains ownership and must set another or nullptr
    // before freeing the object.
    programServices = Services;
}
