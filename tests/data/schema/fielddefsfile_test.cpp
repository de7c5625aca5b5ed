// The backup's field-definition file as written from a table's definitions, and the test
// for a NULL key field in the current record.
#include "data/datasetroutines.h"
#include "data/inimemo.h"
#include "data/schema/zorvtables.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

// WriteFieldDefs stores a field as "Name,code,size" under its position in the table, counted from
// 0. The fields below cover nine data types, and only Comment and Note have a size other than 0.
TEST(FieldDefsFile, EachFieldWithItsCodeAndSizeOverwritingKeyByKey)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("defs"));
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(QStringLiteral("LogCmt"));
    table.FieldDefs().Add(QStringLiteral("_ID"), ftAutoInc, 0, true);
    table.FieldDefs().Add(QStringLiteral("Comment"), ftString, 60);
    table.FieldDefs().Add(QStringLiteral("Note"), ftMemo, 1);
    table.FieldDefs().Add(QStringLiteral("Stamp"), ftDateTime);
    table.FieldDefs().Add(QStringLiteral("Hours"), ftFloat);
    table.FieldDefs().Add(QStringLiteral("Picture"), ftBlob);
    table.FieldDefs().Add(QStringLiteral("Day"), ftDate);
    table.FieldDefs().Add(QStringLiteral("Flag"), ftBoolean);
    table.FieldDefs().Add(QStringLiteral("Large"), ftLargeint);
    table.CreateTable();

    const QString file = dir + QStringLiteral("/VeskDB.def");
    {
        // A longer old section: keys beyond the table's fields stay, as in a second backup.
        TIniMemo ini(file);
        // Writes keys 0 to 10. The table has nine fields, so keys 0 to 8 are overwritten while 9
        // and 10 keep "old"; the check below reads 0 to 9 and so sees nine new values and one old
        // one.
        for (int n = 0; n < 11; ++n)
            ini.WriteString(QStringLiteral("logcmt.fields"), QString::number(n), QStringLiteral("old"));
        // A section of another table, which must come through unchanged.
        ini.WriteString(QStringLiteral("other.fields"), QStringLiteral("0"), QStringLiteral("Keep,ST,1"));
        ZorvFields().WriteFieldDefs(&ini, &table);
    }
    // A second object, made after the first has gone out of scope, so the values checked are those
    // that reached the file.
    TIniMemo ini(file);
    QStringList values;
    // Reads with the section name in capitals, which works because the lookup ignores case. That
    // is also why the lower-case spelling is checked in the raw file further down.
    for (int n = 0; n < 10; ++n)
        values << ini.ReadString(QStringLiteral("LOGCMT.FIELDS"), QString::number(n), QString());
    // ftLargeint shares the code ST with ftString, so "Large" differs from a string field only by
    // its size of 0.
    const QStringList expected{QStringLiteral("_ID,AI,0"),     QStringLiteral("Comment,ST,60"),
                               QStringLiteral("Note,ME,1"),    QStringLiteral("Stamp,DT,0"),
                               QStringLiteral("Hours,FL,0"),   QStringLiteral("Picture,BL,0"),
                               QStringLiteral("Day,DA,0"),     QStringLiteral("Flag,BO,0"),
                               QStringLiteral("Large,ST,0"),   QStringLiteral("old")};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(ini.ReadString(QStringLiteral("other.fields"), QStringLiteral("0"), QString()), QStringLiteral("Keep,ST,1"));
    QFile raw(file);
    raw.open(QIODevice::ReadOnly);
    EXPECT_TRUE(raw.readAll().contains("[logcmt.fields]")) << "the section name is lower case";
}

// IsIndexFieldNull looks only at the fields of the order in use, so the same record can give a
// different answer after the order is changed.
TEST(IndexFieldNull, NullInAnyKeyFieldOfTheCurrentOrder)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("nullkey"));
    {
        TTable create;
        create.SetDatabaseName(dir);
        create.SetTableName(QStringLiteral("Codes"));
        create.FieldDefs().Add(QStringLiteral("Code"), ftString, 10);
        create.FieldDefs().Add(QStringLiteral("Sub"), ftString, 10);
        create.FieldDefs().Add(QStringLiteral("Text"), ftString, 10);
        create.IndexDefs().Add(QStringLiteral("ByText"), QStringLiteral("Text"), 0);
        create.CreateTable();
        create.Open();
        // Each of the two records is NULL in one order only: the first in Text, the second in
        // Code.
        create.AppendRecord({QStringLiteral("A"), QStringLiteral("1"), QVariant()});
        create.AppendRecord({QVariant(), QStringLiteral("2"), QStringLiteral("t")});
    }
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(QStringLiteral("Codes"));
    // Without an index the table has no key fields: never NULL.
    table.Open();
    EXPECT_EQ(table.IndexFieldCount(), 0);
    table.First();
    while (!table.Eof()) {
        EXPECT_FALSE(IsIndexFieldNull(table));
        table.Next();
    }
    table.Close();
    // The order is given by field names, although only Text has an index of its own. The table is
    // closed while the order changes.
    table.SetIndexFieldNames(QStringLiteral("Code;Sub"));
    table.Open();
    QStringList nulls;
    for (table.First(); !table.Eof(); table.Next())
        nulls << table.FieldByName(QStringLiteral("Sub"))->AsString() + (IsIndexFieldNull(table) ? "null" : "set");
    // NULL sorts before "A", so record 2 comes first. One NULL field is enough: its Code is NULL
    // while its Sub is set.
    EXPECT_EQ(nulls, (QStringList{QStringLiteral("2null"), QStringLiteral("1set")}));
    table.Close();
    table.SetIndexName(QStringLiteral("ByText"));
    table.Open();
    nulls.clear();
    for (table.First(); !table.Eof(); table.Next())
        nulls << table.FieldByName(QStringLiteral("Sub"))->AsString() + (IsIndexFieldNull(table) ? "null" : "set");
    // By Text the answers swap: record 1 has no Text, sorts first and counts as NULL, while record
    // 2 has "t".
    EXPECT_EQ(nulls, (QStringList{QStringLiteral("1null"), QStringLiteral("2set")}));
}
