#include "platform/net/network.h"

#include "platform/core/module.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace {

using TEntryFunction = const TNetworkEntry* (*)();

const TNetworkEntry* LoadNetwork()
{
    QString error;
    // Kept loaded for the rest of the process: its sockets and their classes live there.
    if (auto entry = reinterpret_cast<TEntryFunction>(
            ModuleEntry(reinterpret_cast<const void*>(&Network), NetworkLibraryName, "vesk_network", &error)))
        return entry();
    qFatal("The network library could not be loaded: %s", QFile::encodeName(error).constData());
}

} // namespace

const TNetworkEntry& Network()
{
    static const TNetworkEntry* entry = LoadNetwork();
    return *entry;
}
