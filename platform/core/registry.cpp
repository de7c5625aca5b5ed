#include "platform/core/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

QString RegistryFileName(const QString& key)
{
    QString path = key;
    path.replace(u'\\', u'/');
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(QStringLiteral("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (parts.isEmpty())
        parts << QStringLiteral("Registry");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + u'/' + parts.join(u'/') + QStringLiteral(".ini");
}

// The file of a key as this process holds it: one QSettings (which reads the file once and
// keeps its values), the index of its names (sections, and the keys of each section read
// since, by their upper-case form, as registry names ignore case, with the spelling the
// file keeps), and the state of the file when the process last read or wrote it: its
// identity, size and times. A file another program changed within the last tick of its
// clock could change again unseen, so such a state is not trusted.
struct TRegIniFile::Store
{
    QString fileName;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QObject> holdWrites;
    QRecursiveMutex lock;
    bool valid = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    QHash<QString, QString> groups;
    QHash<QString, QHash<QString, QString>> keys;
    // Values written to the settings and not yet to the file; a write of the file is queued.
    bool pending = false;
    bool flushQueued = false;

    bool SameState(const struct stat* st) const
    {
        if (!st)
            return valid && !exists;
        return valid && exists && device == st->st_dev && inode == st->st_ino && size == st->st_size
               && modified.tv_sec == st->st_mtim.tv_sec && modified.tv_nsec == st->st_mtim.tv_nsec
               && changed.tv_sec == st->st_ctim.tv_sec && changed.tv_nsec == st->st_ctim.tv_nsec;
    }
    void Take(const struct stat* st, bool trusted)
    {
        exists = st != nullptr;
        valid = trusted;
        if (st) {
            device = st->st_dev;
            inode = st->st_ino;
            size = st->st_size;
            modified = st->st_mtim;
            changed = st->st_ctim;
        }
    }
    // Lists the sections of the settings again; the keys are listed per section when read.
    void Relist()
    {
        groups.clear();
        keys.clear();
        const QStringList names = settings->childGroups();
        for (const QString& group : names) {
            const QString upper = group.toUpper();
            // The first spelling the listing gives wins, as the search did.
            if (!groups.contains(upper))
                groups.insert(upper, group);
        }
    }
    // Writes the held values into the file, then takes the file's state as its own.
    void Flush()
    {
        flushQueued = false;
        if (!pending)
            return;
        pending = false;
        struct stat st;
        const QByteArray path = QFile::encodeName(fileName);
        const bool existed = ::stat(path.constData(), &st) == 0;
        // Another program's change since the last read is merged by the settings' sync;
        // the names are then listed again.
        const bool foreign = !SameState(existed ? &st : nullptr);
        settings->sync();
        if (foreign)
            Relist();
        const bool written = ::stat(path.constData(), &st) == 0;
        Take(written ? &st : nullptr, true);
    }
};

namespace {

// True when the file's last change is so recent that another one could follow within the
// same tick of the file's clock.
bool ChangedWithinTick(const struct stat& st)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const qint64 last = std::max(ns(st.st_mtim), ns(st.st_ctim));
    const bool fractions = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    const qint64 tick = fractions ? 20000000 : 2000000000LL;
    return ns(now) - last < 2 * tick;
}

// The settings write their changes on their own at the next turn of the event loop; the
// store writes them itself, so that it knows the file it wrote.
class THoldWrites : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* Event) override { return Event->type() == QEvent::UpdateRequest; }
};

// The stores of the process by file name. They live as long as the process, whose end
// writes the values still held (before the settings' own globals go).
struct TStores
{
    QMutex lock;
    QHash<QString, std::shared_ptr<TRegIniFile::Store>> byFile;
};

TStores& Stores()
{
    static TStores* stores = new TStores;
    return *stores;
}

void FlushAllStores()
{
    TStores& stores = Stores();
    QMutexLocker held(&stores.lock);
    for (const auto& store : std::as_const(stores.byFile)) {
        QMutexLocker storeHeld(&store->lock);
        store->Flush();
    }
}

std::shared_ptr<TRegIniFile::Store> StoreOf(const QString& fileName)
{
    TStores& stores = Stores();
    QMutexLocker held(&stores.lock);
    std::shared_ptr<TRegIniFile::Store>& store = stores.byFile[fileName];
    if (!store) {
        store = std::make_shared<TRegIniFile::Store>();
        store->fileName = fileName;
        store->settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
        store->holdWrites = std::make_unique<THoldWrites>();
        store->settings->installEventFilter(store->holdWrites.get());
        // Registered once the settings' globals exist, so it runs before they go.
        static const bool atExit = std::atexit(FlushAllStores) == 0;
        Q_UNUSED(atExit);
    }
    return store;
}

} // namespace

TRegIniFile::TRegIniFile(const QString& key) : m_store(StoreOf(RegistryFileName(key))) {}

TRegIniFile::~TRegIniFile()
{
    // The writes of this object's step end with it.
    if (m_wrote)
        Flush();
}

QString TRegIniFile::FileName() const { return m_store->fileName; }

void TRegIniFile::Flush()
{
    QMutexLocker held(&m_store->lock);
    m_store->Flush();
}

void TRegIniFile::Changed()
{
    Store& store = *m_store;
    store.pending = true;
    m_wrote = true;
    if (store.flushQueued || !QCoreApplication::instance())
        return;
    store.flushQueued = true;
    std::weak_ptr<Store> weak = m_store;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (const auto store = weak.lock()) {
                QMutexLocker held(&store->lock);
                store->Flush();
            }
        },
        Qt::QueuedConnection);
}

TRegIniFile::Store& TRegIniFile::Current() const
{
    Store& store = *m_store;
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(store.fileName).constData(), &st) == 0;
    if (store.SameState(exists ? &st : nullptr))
        return store;
    if (store.pending) {
        // Another program's change while this process holds values: the settings' sync
        // merges the two and writes the file, which is then this process's own.
        store.Flush();
        return store;
    }
    // Another program's file: read after the state was taken, so that a change in between
    // makes the next read look again.
    store.settings->sync();
    store.Relist();
    store.Take(exists ? &st : nullptr, !exists || !ChangedWithinTick(st));
    return store;
}

// Registry names ignore case; the file keeps the spelling of the first write.
QString TRegIniFile::ActualSection(const QString& section) const
{
    QString wanted = section;
    wanted.replace(u'\\', u'/');
    const Store& store = Current();
    const auto found = store.groups.constFind(wanted.toUpper());
    return found == store.groups.constEnd() ? wanted : found.value();
}

QString TRegIniFile::ActualKey(const QString& section, const QString& ident) const
{
    const QString group = ActualSection(section);
    Store& store = *m_store;
    const QString upperGroup = group.toUpper();
    auto keys = store.keys.find(upperGroup);
    if (keys == store.keys.end()) {
        QHash<QString, QString> names;
        store.settings->beginGroup(group);
        const QStringList list = store.settings->childKeys();
        store.settings->endGroup();
        for (const QString& key : list) {
            const QString upper = key.toUpper();
            if (!names.contains(upper))
                names.insert(upper, key);
        }
        keys = store.keys.insert(upperGroup, names);
    }
    const auto found = keys->constFind(ident.toUpper());
    return group + u'/' + (found == keys->constEnd() ? ident : found.value());
}

QString TRegIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& defaultValue) const
{
    QMutexLocker held(&m_store->lock);
    QVariant value = m_store->settings->value(ActualKey(section, ident));
    return value.isValid() ? value.toString() : defaultValue;
}

int TRegIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    QString text = ReadString(section, ident, QString()).trimmed();
    bool ok = false;
    int value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

bool TRegIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // The file is plain text a person may edit: besides the numbers the program writes ("1",
    // "0", and "-1" of the older files) the usual words count.
    const QString text = ReadString(section, ident, QString()).trimmed();
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok)
        return number != 0;
    for (const char* yes : {"true", "yes", "on"})
        if (text.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* no : {"false", "no", "off"})
        if (text.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
            return false;
    return defaultValue;
}

void TRegIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    QMutexLocker held(&m_store->lock);
    Store& store = *m_store;
    const QString key = ActualKey(section, ident);
    // A value the file already holds is not written again: each write replaces the whole
    // file, and the program writes back much that it has just read.
    const QVariant current = store.settings->value(key);
    if (current.typeId() == QMetaType::QString && current.toString() == value)
        return;
    store.settings->setValue(key, value);
    // The index learns the names this write brings.
    const int slash = key.lastIndexOf(u'/');
    const QString group = key.left(slash);
    const QString upperGroup = group.toUpper();
    if (!group.contains(u'/') && !store.groups.contains(upperGroup))
        store.groups.insert(upperGroup, group);
    const auto keys = store.keys.find(upperGroup);
    if (keys != store.keys.end()) {
        const QString name = key.mid(slash + 1);
        if (!keys->contains(name.toUpper()))
            keys->insert(name.toUpper(), name);
    }
    Changed();
}

void TRegIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TRegIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TRegIniFile::ReadSection(const QString& section) const
{
    QMutexLocker held(&m_store->lock);
    const QString group = ActualSection(section);
    m_store->settings->beginGroup(group);
    QStringList keys = m_store->settings->childKeys();
    m_store->settings->endGroup();
    return keys;
}

QStringList TRegIniFile::ReadSections() const
{
    QMutexLocker held(&m_store->lock);
    Current();
    return m_store->settings->childGroups();
}

bool TRegIniFile::SectionExists(const QString& section) const
{
    QMutexLocker held(&m_store->lock);
    QString wanted = section;
    wanted.replace(u'\\', u'/');
    return Current().groups.contains(wanted.toUpper());
}

bool TRegIniFile::ValueExists(const QString& section, const QString& ident) const
{
    QMutexLocker held(&m_store->lock);
    return m_store->settings->contains(ActualKey(section, ident));
}

void TRegIniFile::EraseSection(const QString& section)
{
    QMutexLocker held(&m_store->lock);
    Store& store = *m_store;
    const QString group = ActualSection(section);
    if (!group.contains(u'/') && !store.groups.contains(group.toUpper()))
        return;
    store.settings->remove(group);
    store.groups.remove(group.toUpper());
    store.keys.remove(group.toUpper());
    Changed();
}

void TRegIniFile::DeleteKey(const QString& section, const QString& ident)
{
    QMutexLocker held(&m_store->lock);
    Store& store = *m_store;
    const QString key = ActualKey(section, ident);
    if (!store.settings->contains(key))
        return;
    store.settings->remove(key);
    const int slash = key.lastIndexOf(u'/');
    const auto keys = store.keys.find(key.left(slash).toUpper());
    if (keys != store.keys.end())
        keys->remove(key.mid(slash + 1).toUpper());
    Changed();
}
