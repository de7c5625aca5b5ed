// The typed reads of a field (AsInteger, AsLargeInt, AsFloat, AsDateTime, AsString) give
// what converting the field's value gives, over a table of every common type with NULLs,
// negative and large numbers, dates and memos, whether the table hands its rows out whole
// (the first walk) or in the compact form of a walk that reads a few columns, where the
// reads take the stored value itself when it is of the field's own kind. Fields read after
// a walk that narrowed the windows cost one read of the row, not one per field.
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/dbimpl.h"
#include "platform/db/rowreader.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace {

std::unique_ptr<TDatabase> OpenLocal()
{
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(QStringLiteral("FIELDREADS"));
    db->SetDirectory(vesktest::newTempDir(QStringLiteral("fieldreads")));
    db->Open();
    return db;
}

// What each read gives, worked out from the value as QVariant converts it.
int IntegerOf(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    return int(v.toLongLong());
}

qint64 LargeIntOf(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return std::llround(v.toDouble());
    return v.toLongLong();
}

// Row i's name: plain, or with a character beyond ASCII or a NUL early or late in the
// text (a compact row keeps only plain ASCII texts as they are stored).
QString NameOf(int i)
{
    switch (i % 5) {
    case 0:
        return QStringLiteral("n\u00e4me %1").arg(i);
    case 1:
        return QStringLiteral("a longer name, then \u00e4 %1").arg(i);
    case 2:
        return QStringLiteral("a longer name %1").arg(i) + QChar(0) + QStringLiteral("tail");
    default:
        return QStringLiteral("name %1").arg(i);
    }
}

double FloatOf(const QVariant& v)
{
    return v.isNull() ? 0 : v.toDouble();
}

} // namespace

TEST(FieldReads, TypedReadsGiveTheValue)
{
    auto db = OpenLocal();
    {
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(QStringLiteral("Kinds"));
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Small_"), ftSmallint);
        t.FieldDefs().Add(QStringLiteral("Large_"), ftLargeint);
        t.FieldDefs().Add(QStringLiteral("Real_"), ftFloat);
        t.FieldDefs().Add(QStringLiteral("Money_"), ftCurrency);
        t.FieldDefs().Add(QStringLiteral("Day_"), ftDate);
        t.FieldDefs().Add(QStringLiteral("Stamp_"), ftDateTime);
        t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 30);
        t.FieldDefs().Add(QStringLiteral("Memo_"), ftMemo);
        for (int i = 0; i < 9; ++i)   // columns nobody reads: the walk fetches a few
            t.FieldDefs().Add(QStringLiteral("Spare%1_").arg(i), ftString, 10);
        t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary);
        t.CreateTable();
    }
    // Row i: NULL in every column on every fourth row, else values of both signs, large
    // integers, fractions that round either way, plain and accented texts.
    const int rows = 300;
    db->StartTransaction();
    for (int i = 1; i <= rows; ++i) {
        const bool null = i % 4 == 0;
        const double real = (i % 2 ? -1 : 1) * (i + 0.5 + (i % 3) * 0.25);
        db->Execute(QStringLiteral("INSERT INTO Kinds (ID_, Small_, Large_, Real_, Money_, Day_, Stamp_, Name_, Memo_) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {i, null ? QVariant() : QVariant(i % 2 ? -i : i),
                     null ? QVariant() : QVariant(qint64(i) * 10000000000LL + 7),
                     null ? QVariant() : QVariant(real), null ? QVariant() : QVariant(i * 0.01),
                     null ? QVariant() : QVariant(QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))),
                     null ? QVariant() : QVariant(QStringLiteral("2024-03-05 10:%1:30").arg(i % 60, 2, 10, QLatin1Char('0'))),
                     null ? QVariant() : QVariant(NameOf(i)),
                     null ? QVariant() : QVariant(QStringLiteral("line one\r\nline %1").arg(i))});
    }
    db->Commit();

    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Kinds"));
    t.Open();
    const QStringList names = {"ID_", "Small_", "Large_", "Real_", "Money_", "Day_", "Stamp_", "Name_", "Memo_"};
    int reads = 0;
    int raw = 0;   // reads that could take the stored value itself
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            ++n;
            for (const QString& name : names) {
                SCOPED_TRACE(QStringLiteral("row %1, %2").arg(n).arg(name).toStdString());
                TField* f = t.FieldByName(name);
                const QVariant v = f->Value();
                EXPECT_EQ(f->IsNull(), v.isNull());
                if (TRawValue stored; t.GetRawFieldValue(f, stored))
                    ++raw;
                if (f->DataType() == ftString || f->DataType() == ftMemo) {
                    EXPECT_EQ(f->AsString(), v.isNull() ? QString() : v.toString());
                    EXPECT_EQ(f->AsString().isNull(), v.isNull());
                    if (name == QLatin1String("Name_"))
                        EXPECT_EQ(f->AsString(), n % 4 == 0 ? QString() : NameOf(n));
                    continue;
                }
                EXPECT_EQ(f->AsInteger(), IntegerOf(v));
                EXPECT_EQ(f->AsLargeInt(), LargeIntOf(v));
                EXPECT_EQ(f->AsFloat(), FloatOf(v));
                EXPECT_EQ(f->AsDateTime(), FloatOf(v));
                ++reads;
            }
        }
        EXPECT_EQ(n, rows);
    }
    EXPECT_GT(reads, 0);
    EXPECT_GT(raw, reads / 2);
    // Spot checks of the values themselves.
    ASSERT_TRUE(t.FindKey({3}));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Small_"))->AsInteger(), -3);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Large_"))->AsLargeInt(), 30000000007LL);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Large_"))->AsInteger(), int(30000000007LL));
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("Real_"))->AsFloat(), -3.5);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Real_"))->AsInteger(), -4);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Day_"))->AsDateTime(), EncodeDate(2024, 3, 4));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Memo_"))->AsString(), QStringLiteral("line one\r\nline 3"));
    ASSERT_TRUE(t.FindKey({4}));
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Name_"))->IsNull());
    EXPECT_EQ(t.FieldByName(QStringLiteral("Real_"))->AsFloat(), 0.0);
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Memo_"))->AsString().isNull());
    ASSERT_TRUE(t.FindKey({5}));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Name_"))->AsString(), QStringLiteral("n\u00e4me 5"));
}

namespace {

// Counts the SELECT statements the connection starts on one table.
int TracedSelect(unsigned Kind, void* Count, void* Statement, void*)
{
    if (Kind == SQLITE_TRACE_STMT) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(Statement));
        if (sql && std::strncmp(sql, "SELECT", 6) == 0 && std::strstr(sql, "\"Wide\""))
            ++*static_cast<int*>(Count);
    }
    return 0;
}

} // namespace

// A walk that read only the ID narrows the windows to that column; reading the other
// fields of a row afterwards, one after another as a grid's row does, reads the window
// again once with every column, not once per field, and gives every value.
TEST(FieldReads, FieldsReadAfterANarrowWalkCostOneRead)
{
    auto db = OpenLocal();
    {
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(QStringLiteral("Wide"));
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        for (int c = 0; c < 12; ++c)
            t.FieldDefs().Add(QStringLiteral("Col%1_").arg(c), ftString, 20);
        t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary);
        t.CreateTable();
    }
    db->StartTransaction();
    for (int i = 1; i <= 400; ++i) {
        QVariantList values{i};
        for (int c = 0; c < 12; ++c)
            values << QStringLiteral("r%1c%2").arg(i).arg(c);
        db->Execute(QStringLiteral("INSERT INTO Wide VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), values);
    }
    db->Commit();

    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Wide"));
    t.Open();
    TField* id = t.FieldByName(QStringLiteral("ID_"));
    int last = 0;
    for (t.First(); !t.Eof() && last < 300; t.Next())
        last = id->AsInteger();
    ASSERT_EQ(last, 300);

    sqlite3* handle = *static_cast<sqlite3**>(db->Connection().driver()->handle().data());
    int selects = 0;
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, TracedSelect, &selects);
    for (int row = 0; row < 3; ++row, t.Next()) {
        const int at = id->AsInteger();
        for (int c = 0; c < 12; ++c) {
            TField* f = t.FieldByName(QStringLiteral("Col%1_").arg(c));
            EXPECT_FALSE(f->IsNull());
            EXPECT_EQ(f->AsString(), QStringLiteral("r%1c%2").arg(at).arg(c));
        }
    }
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    EXPECT_LE(selects, 2);
}

// The texts a walk reads are the caller's: one kept while the walk goes on (in windows
// of every size, longer and shorter texts after it) still reads as it did, and the row
// read again after a refresh gives what another statement has written meanwhile.
TEST(FieldReads, TextsOfAWalkStayAsRead)
{
    auto db = OpenLocal();
    {
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(QStringLiteral("Texts"));
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 60);
        for (int c = 0; c < 6; ++c)   // columns nobody reads: the walk's windows are compact
            t.FieldDefs().Add(QStringLiteral("Spare%1_").arg(c), ftString, 10);
        t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary);
        t.CreateTable();
    }
    auto nameOf = [](int i) { return QStringLiteral("row %1 ").arg(i) + QString(i % 37, QLatin1Char('x')); };
    const int rows = 500;
    db->StartTransaction();
    for (int i = 1; i <= rows; ++i)
        db->Execute(QStringLiteral("INSERT INTO Texts (ID_, Name_) VALUES (?, ?)"), {i, nameOf(i)});
    db->Commit();

    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Texts"));
    t.Open();
    TField* id = t.FieldByName(QStringLiteral("ID_"));
    TField* name = t.FieldByName(QStringLiteral("Name_"));
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        QStringList kept;
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            ++n;
            const QString text = name->AsString();
            ASSERT_EQ(text, nameOf(n));
            if (n % 3 == 0)
                kept << text;
            ASSERT_EQ(name->AsString(), text);
        }
        ASSERT_EQ(n, rows);
        ASSERT_EQ(kept.size(), rows / 3);
        for (int k = 0; k < kept.size(); ++k)
            ASSERT_EQ(kept[k], nameOf(3 * (k + 1)));
    }

    ASSERT_TRUE(t.Locate(QStringLiteral("ID_"), 200, 0));
    const QString before = name->AsString();
    db->Execute(QStringLiteral("UPDATE Texts SET Name_ = ? WHERE ID_ = ?"), {QStringLiteral("written elsewhere"), 200});
    t.Refresh();
    EXPECT_EQ(id->AsInteger(), 200);
    EXPECT_EQ(name->AsString(), QStringLiteral("written elsewhere"));
    EXPECT_EQ(before, nameOf(200));
    t.Next();
    EXPECT_EQ(name->AsString(), nameOf(201));
}

// A date stored as text reads from its bytes as the general reading of the same text
// gives it: the usual "yyyy-mm-dd hh:mm:ss" and its near misses alike.
TEST(FieldReads, StoredDateTextsReadAsTheTextReads)
{
    const char* const texts[] = {
        "2023-05-12 08:31:07", "2023-05-12T23:59:59", "1899-12-30 00:00:00", "0001-01-01 12:00:00",
        "1850-06-15 18:45:30", "2024-02-29 10:00:00", "9999-12-31 23:59:59", "2023-05-12 08:31",
        "2023-05-12", "08:31:07", "2023-05-12 08:31:07.25", "2023-02-29 10:00:00", "2023-13-01 10:00:00",
        "2023-00-10 10:00:00", "2023-05-00 10:00:00", "2023-05-12 24:00:00", "2023-05-12 23:60:00",
        "2023-05-12 23:59:60", "2023-05-12X08:31:07", "2023/05/12 08:31:07", "2023-05-12 08-31-07",
        "20a3-05-12 08:31:07", "2023-05-12 0b:31:07", "0000-01-01 00:00:00", "2023-05-12  8:31:07",
    };
    for (const char* text : texts) {
        const int length = int(std::strlen(text));
        double fromBytes = -1, fromText = -1;
        const bool readBytes = ParseIsoDateTimeUtf8(text, length, fromBytes);
        const bool readText = ParseIsoDateTime(QString::fromLatin1(text), fromText);
        EXPECT_EQ(readBytes, readText) << text;
        if (readBytes && readText) {
            EXPECT_EQ(fromBytes, fromText) << text;
        }
    }
    double value = 0;
    ASSERT_TRUE(ParseIsoDateTimeUtf8("2023-05-12 06:00:00", 19, value));
    EXPECT_EQ(value, EncodeDate(2023, 5, 12) + 0.25);
    ASSERT_TRUE(ParseIsoDateTimeUtf8("1899-12-29 06:00:00", 19, value));
    EXPECT_EQ(value, -1.25);
}
