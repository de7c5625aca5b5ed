#include "platform/core/registry.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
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

// The names of the file in one state: its sections, and the keys of each section read
// since, by their upper-case form (registry names ignore case) with the spelling the file
// keeps. The state is the file's identity, size and times; a file changed within the last
// tick of its clock could change again unseen, so its index is not kept.
struct TRegIniFile::Index
{
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool exists = false;
    QHash<QString, QString> groups;
    QHash<QString, QHash<QString, QString>> keys;

    bool SameState(const struct stat* st) const
    {
        if (!st)
            return valid && !exists;
        return valid && exists && device == st->st_dev && inode == st->st_ino && size == st->st_size
               && modified.tv_sec == st->st_mtim.tv_sec && modified.tv_nsec == st->st_mtim.tv_nsec
               && changed.tv_sec == st->st_ctim.tv_sec && changed.tv_nsec == st->st_ctim.tv_nsec;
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

} // namespace

TRegIniFile::TRegIniFile(const QString& key)
    : m_settings(std::make_unique<QSettings>(RegistryFileName(key), QSettings::IniFormat)),
      m_index(std::make_unique<Index>())
{
}

TRegIniFile::~TRegIniFile() = default;

QString TRegIniFile::FileName() const { return m_settings->fileName(); }

TRegIniFile::Index& TRegIniFile::CurrentIndex() const
{
    Index& index = *m_index;
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(m_settings->fileName()).constData(), &st) == 0;
    if (index.SameState(exists ? &st : nullptr))
        return index;
    index.groups.clear();
    index.keys.clear();
    // Read after the state was taken: a change in between makes the next read list again.
    m_settings->sync();
    const QStringList groups = m_settings->childGroups();
    for (const QString& group : groups) {
        const QString upper = group.toUpper();
        // The first spelling the listing gives wins, as the search did.
        if (!index.groups.contains(upper))
            index.groups.insert(upper, group);
    }
    index.exists = exists;
    index.valid = !exists || !ChangedWithinTick(st);
    if (exists) {
        index.device = st.st_dev;
        index.inode = st.st_ino;
        index.size = st.st_size;
        index.modified = st.st_mtim;
        index.changed = st.st_ctim;
    }
    return index;
}

// Registry names ignore case; the file keeps the spelling of the first write.
QString TRegIniFile::ActualSection(const QString& section) const
{
    QString wanted = section;
    wanted.replace(u'\\', u'/');
    const Index& index = CurrentIndex();
    const auto found = index.groups.constFind(wanted.toUpper());
    return found == index.groups.constEnd() ? wanted : found.value();
}

QString TRegIniFile::ActualKey(const QString& section, const QString& ident) const
{
    const QString group = ActualSection(section);
    Index& index = *m_index;
    const QString upperGroup = group.toUpper();
    auto keys = index.keys.find(upperGroup);
    if (keys == index.keys.end()) {
        QHash<QString, QString> names;
        m_settings->beginGroup(group);
        const QStringList list = m_settings->childKeys();
        m_settings->endGroup();
        for (const QString& key : list) {
            const QString upper = key.toUpper();
            if (!names.contains(upper))
                names.insert(upper, key);
        }
        keys = index.keys.insert(upperGroup, names);
    }
    const auto found = keys->constFind(ident.toUpper());
    return group + u'/' + (found == keys->constEnd() ? ident : found.value());
}

QString TRegIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& defaultValue) const
{
    m_settings->sync();
    QVariant value = m_settings->value(ActualKey(section, ident));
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
    m_settings->sync();
    const QString key = ActualKey(section, ident);
    // A value the file already holds is not written again: each write replaces the whole
    // file and waits for the disk, and the program writes back much that it has just read.
    const QVariant current = m_settings->value(key);
    if (current.typeId() == QMetaType::QString && current.toString() == value)
        return;
    m_settings->setValue(key, value);
    m_settings->sync();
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
    m_settings->sync();
    m_settings->beginGroup(ActualSection(section));
    QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

QStringList TRegIniFile::ReadSections() const
{
    m_settings->sync();
    return m_settings->childGroups();
}

bool TRegIniFile::SectionExists(const QString& section) const
{
    m_settings->sync();
    QString wanted = section;
    wanted.replace(u'\\', u'/');
    return CurrentIndex().groups.contains(wanted.toUpper());
}

bool TRegIniFile::ValueExists(const QString& section, const QString& ident) const
{
    m_settings->sync();
    return m_settings->contains(ActualKey(section, ident));
}

void TRegIniFile::EraseSection(const QString& section)
{
    m_settings->sync();
    m_settings->remove(ActualSection(section));
    m_settings->sync();
}

void TRegIniFile::DeleteKey(const QString& section, const QString& ident)
{
    m_settings->sync();
    m_settings->remove(ActualKey(section, ident));
    m_settings->sync();
}
