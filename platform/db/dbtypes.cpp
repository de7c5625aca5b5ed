/*
 * Names field types and sorts them into families by enum value.
 */
#include "platform/db/dbtypes.h"

QString FieldTypeName(TFieldType type)
{
    // Indexed by the enum's number, so the names must keep the order of TFieldType.
    static const char* const names[] = {
        "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
        "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
        "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle",
        "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint",
        "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob"};
    const int i = int(type);
    // Values below 0 or past ftOraClob would index outside the array, so they get the unknown
    // name.
    if (i < 0 || i > int(ftOraClob))
        return QStringLiteral("ftUnknown");
    return QLatin1String(names[i]);
}

bool IsBlobType(TFieldType type)
{
    // The range relies on enum order, running from ftBlob through ftTypedBinary; the two ftOra
    // types lie beyond ftCursor and are tested separately.
    return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

bool IsStringFieldType(TFieldType type)
{
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

bool IsIntegerFieldType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}

bool IsFloatFieldType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency || type == ftBCD;
}

bool IsDateFieldType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}
