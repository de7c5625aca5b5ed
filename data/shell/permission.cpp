/*
 * Holds an ordered list of permission groups and copies the chosen one's name, rights and level
 * into the current state. Lookups by name go through IndexOf, which ignores case. The constructor
 * adds Guest first, and both SelectGroup and GetGroupLevel fall back on that first entry.
 */
#include "data/shell/permission.h"

#include "platform/core/exception.h"

TZorvPermission::TZorvPermission(QObject* owner) : QObject(owner)
{
    AddGroup(QStringLiteral("Guest"), 0, -1);
    AddGroup(QStringLiteral("User"), 1, 0);
    AddGroup(QStringLiteral("Admin"), 3, 1);
    AddGroup(QStringLiteral("System"), 7, 2);
}

int TZorvPermission::IndexOf(const QString& name) const
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TZorvPermission::AddGroup(const QString& name, quint8 rights, int level)
{
    if (IndexOf(name) >= 0)
        throw Exception(QStringLiteral("Groupname aleady Exists: ") + name);
    m_groups.append({name, rights, level});
}

void TZorvPermission::SelectGroup(const QString& name)
{
    int index = IndexOf(name);
    // An unknown name gives index 0, Guest, with rights 0 and level -1.
    const Group& group = m_groups[index < 0 ? 0 : index];
    m_groupName = group.name;
    m_rights = group.rights;
    m_level = group.level;
    // Fired last, so a handler already reads the new group, and also when the same group is chosen
    // again.
    if (OnChange)
        OnChange(this);
}

int TZorvPermission::GetGroupLevel(const QString& name) const
{
    int index = IndexOf(name);
    return m_groups[index < 0 ? 0 : index].level;
}

QString TZorvPermission::GetRightsText() const
{
    // Rights 3 give "Edit Records, Edit Tables".
    QStringList parts;
    if (m_rights & RightEditRecords)
        parts << QStringLiteral("Edit Records");
    if (m_rights & RightEditTables)
        parts << QStringLiteral("Edit Tables");
    if (m_rights & RightEditRules)
        parts << QStringLiteral("Edit Rules");
    return parts.join(QStringLiteral(", "));
}

QStringList TZorvPermission::GroupNames() const
{
    QStringList names;
    for (const Group& group : m_groups)
        names << group.name;
    return names;
}
