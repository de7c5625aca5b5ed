// The four fixed permission groups and the current user's group. Rights are bits:
// 1 edit records, 2 edit tables, 4 edit rules. Levels are what lookup-table access
// compares: Guest -1, User 0, Admin 1, System 2.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class TZorvPermission : public QObject
{
    Q_OBJECT
public:
    // Creates the groups, in this order: Guest (rights 0, level -1), User (1, 0),
    // Admin (3, 1), System (7, 2). No group is current yet: empty name, rights and level 0.
    explicit TZorvPermission(QObject* owner = nullptr);

    // Appends a group. Raises Exception "Groupname aleady Exists: <name>" when a group of
    // that name (compared without case) is already there.
    void AddGroup(const QString& name, quint8 rights, int level);
    // Makes the named group current (compared without case; the first group for a name
    // that is not in the list): its name as spelled in the list, rights and level. Then
    // fires OnChange.
    void SelectGroup(const QString& name);
    // The level of the named group; the first group's level for an unknown name. The
    // current group is not changed.
    int GetGroupLevel(const QString& name) const;
    // "Edit Records", "Edit Tables" and "Edit Rules" for the current rights bits 1, 2
    // and 4, in that order, joined by ", "; empty for no rights.
    QString GetRightsText() const;

    QString GroupName() const { return m_groupName; }
    quint8 Rights() const { return m_rights; }
    int Level() const { return m_level; }
    // The group names in list order.
    QStringList GroupNames() const;

    // Fired after each SelectGroup with this object.
    std::function<void(QObject* sender)> OnChange;

private:
    struct Group
    {
        QString name;
        quint8 rights;
        int level;
    };
    int IndexOf(const QString& name) const;

    QList<Group> m_groups;
    QString m_groupName;
    quint8 m_rights = 0;
    int m_level = 0;
};

// Right bits.
constexpr quint8 RightEditRecords = 1;
constexpr quint8 RightEditTables = 2;
constexpr quint8 RightEditRules = 4;
