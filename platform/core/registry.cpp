#include "platform/core/registry.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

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

TRegIniFile::TRegIniFile(const QString& key)
    : m_settings(std::make_unique<QSettings>(RegistryFileName(key), QSettings::IniFormat))
{
}

TRegIniFile::~TRegIniFile() = default;

QString TRegIniFile::FileName() const { return m_settings->fileName(); }

// Registry names ignore case; the file keeps the spelling of the first write.
QString TRegIniFile::ActualSection(const QString& section) const
{
    QString wanted = section;
    wanted.replace(u'\\', u'/');
    const QStringList groups = m_settings->childGroups();
    for (const QString& group : groups) {
        if (group.compare(wanted, Qt::CaseInsensitive) == 0)
            return group;
    }
    return wanted;
}

QString TRegIniFile::ActualKey(const QString& section, const QString& ident) const
{
    QString group = ActualSection(section);
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString& key : keys) {
        if (key.compare(ident, Qt::CaseInsensitive) == 0)
            return group + u'/' + key;
    }
    return group + u'/' + ident;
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
    const QStringList groups = m_settings->childGroups();
    for (const QString& group : groups) {
        if (group.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
