// The SQL name rule and its list helpers.
#include "data/schema/tablecreate.h"

#include "data/schema/zorvtables.h"

// Looked up by the upper-cased name, so the keys must be upper case. The values have no trailing
// underscore because ToSQLName adds it afterwards.
const QMap<QString, QString> ReservedSQLNames = {
    {QStringLiteral("DEFAULT"), QStringLiteral("Default_Value")},
    {QStringLiteral("UPDATE"), QStringLiteral("Updated")},
    {QStringLiteral("E-MAIL"), QStringLiteral("Email")},
    {QStringLiteral("PERM"), QStringLiteral("User_Perm")},
};

QString ix_ALL_IDX = QStringLiteral("_ALL_IDX");
QString fn_Inactive = QStringLiteral("_Inactive");

namespace {
bool oracleDefaults = false;
}

// A reserved name is replaced whole before any other step, so "E-MAIL" is matched while its hyphen
// is still there. "Perm" becomes "User_Perm_", but "_Perm" is not in the map and becomes "Perm_".
// A name already in column form, such as "ID_", comes out unchanged, so running the rule on it
// again does nothing.
void ToSQLName(QString& Name)
{
    if (Name.isEmpty())
        return;
    auto reserved = ReservedSQLNames.constFind(Name.toUpper());
    if (reserved != ReservedSQLNames.constEnd())
        Name = reserved.value();
    else if (Name.startsWith(QChar('_')))
        Name.remove(0, 1);
    if (!Name.endsWith(QChar('_')))
        Name += QChar('_');
    Name.replace(QChar(' '), QChar('_'));
    Name.replace(QChar('-'), QChar('_'));
}

QString ToSQLNameOf(const QString& Name)
{
    QString result = Name;
    ToSQLName(result);
    return result;
}

// Blank entries are dropped: "_ID; ;_Title" gives "ID_" and "Title_".
void SplitSQLNames(const QString& Names, QStringList& List)
{
    List.clear();
    const QStringList parts = Names.split(QChar(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            List << ToSQLNameOf(name);
    }
}

QString ToSQLNameList(const QString& Names)
{
    QStringList list;
    SplitSQLNames(Names, list);
    return list.join(QChar(';'));
}

QString SQLColumnList(const QStringList& List)
{
    return QStringLiteral("(") + List.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString ClusteredKeyword()
{
    return DriverType == DriverOracle ? QString() : QStringLiteral(" CLUSTERED");
}

void SetOracleDefaultValues()
{
    oracleDefaults = true;
}

void ResetOracleDefaultValues()
{
    oracleDefaults = false;
}

// An empty result means that the column gets no DEFAULT clause. Float and BCD columns get "0" only
// while the flag set by SetOracleDefaultValues holds, which lasts until ResetOracleDefaultValues.
QString SQLDefaultValue(TFieldType FieldType)
{
    switch (FieldType) {
    case ftString:
        return QStringLiteral("''");
    case ftSmallint:
    case ftBoolean:
        return QStringLiteral("0");
    case ftFloat:
    case ftBCD:
        return oracleDefaults ? QStringLiteral("0") : QString();
    default:
        return QString();
    }
}

void TranslateTableCreateNames()
{
    ToSQLName(ix_ALL_IDX);
    ToSQLName(fn_Inactive);
}
