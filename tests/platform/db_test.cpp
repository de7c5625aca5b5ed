// The dataset layer on real SQLite files: structure, navigation in index order across
// fetch windows, keys, ranges, master-detail, editing with its events and errors,
// calculated and lookup fields, queries, transactions and table management.
#include "platform/db/batchmove.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/dberrors.h"
#include "platform/db/dbtrace.h"
#include "platform/db/disablecontrols.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"
#include "interfacescope.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a database of its own in a new temporary directory. Tables and queries find that
// database by name rather than by pointer, so the name set in SetUp has to be the one the tests
// hand to SetDatabaseName.
class DbTest : public ::testing::Test
{
protected:
    // The counter is raised before it is used, so the first test opens DBT1, the next DBT2. The
    // database is open when SetUp ends, which lets MakePeople create tables and run statements at
    // once.
    void SetUp() override
    {
        dir = vesktest::newTempDir(QStringLiteral("db"));
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("DBT%1").arg(++counter));
        db->SetDirectory(dir);
        db->Open();
    }
    // The locals of a test body are gone by now, so tables and queries declared there are
    // destroyed before the database. A test that wants the opposite order resets db itself; the
    // reset here then finds a null pointer and does nothing.
    void TearDown() override
    {
        db.reset();
    }

    // People(_ID integer primary key, Name string 30, City string 20, Score float,
    // Born date, Active boolean) with a case-insensitive index on Name and one on City;Name.
    std::unique_ptr<TTable> MakePeople(int rows)
    {
        // The table is handed back closed. Callers choose an index or attach handlers first where
        // they need to, then call Open themselves.
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(db->DatabaseName());
        // The name carries an extension here, while the INSERT below and other tests say plain
        // People. Both must reach the same table, and GetTableNames is expected to list it without
        // the extension.
        t->SetTableName(QStringLiteral("People.db"));
        t->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        t->FieldDefs().Add(QStringLiteral("Name"), ftString, 30);
        t->FieldDefs().Add(QStringLiteral("City"), ftString, 20);
        t->FieldDefs().Add(QStringLiteral("Score"), ftFloat);
        t->FieldDefs().Add(QStringLiteral("Born"), ftDate);
        t->FieldDefs().Add(QStringLiteral("Active"), ftBoolean);
        t->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        t->IndexDefs().Add(QStringLiteral("ByName"), QStringLiteral("Name"), ixCaseInsensitive);
        t->IndexDefs().Add(QStringLiteral("ByCity"), QStringLiteral("City;Name"), 0);
        t->CreateTable();
        // One transaction holds all the inserts, since SQLite would otherwise commit after each
        // statement, which is slow for hundreds of rows. With 0 rows none is started and the table
        // stays empty. Row 8, for example, becomes Name0008, City2, 12.0, 2020-01-09, inactive.
        // The zero padding makes the order by Name the same as the order by _ID, and many expected
        // values below rely on that.
        if (rows > 0) {
            db->StartTransaction();
            for (int i = 1; i <= rows; ++i) {
                db->Execute(QStringLiteral("INSERT INTO People VALUES (?, ?, ?, ?, ?, ?)"),
                            {i, QStringLiteral("Name%1").arg(i, 4, 10, QLatin1Char('0')),
                             QStringLiteral("City%1").arg(i % 3), i * 1.5, QStringLiteral("2020-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                             i % 2});
            }
            db->Commit();
        }
        return t;
    }

    // Moves the dataset's own cursor: it starts at First whatever the position was, and leaves the
    // dataset at Eof, still on the last record. The result is in the order of the current index
    // and holds just the records of the active range or master.
    static QList<int> Walk(TDataSet& ds, const QString& field = QStringLiteral("_ID"))
    {
        QList<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.append(ds.FieldByName(field)->AsInteger());
        return ids;
    }

    // Static because googletest builds a new fixture object for each test; a plain member would
    // start at 0 again and every test would open a database called DBT1.
    static int counter;
    QString dir;
    std::unique_ptr<TDatabase> db;
};

int DbTest::counter = 0;

} // namespace

TEST_F(DbTest, FieldTypeOrdinalsAreFixed)
{
    // The numbers are spelled out so that an enumerator slipped into the middle of the list, which
    // would shift those after it, fails here. The engine codes further down are pinned the same
    // way.
    EXPECT_EQ(int(ftString), 1);
    EXPECT_EQ(int(ftAutoInc), 14);
    EXPECT_EQ(int(ftMemo), 16);
    EXPECT_EQ(int(ftOraClob), 31);
    EXPECT_EQ(FieldTypeName(ftDateTime), QStringLiteral("ftDateTime"));
    EXPECT_EQ(DBIERR_KEYVIOL, 9729);
    EXPECT_EQ(DBIERR_NOSUCHTABLE, 10024);
    EXPECT_EQ(DBIERR_LOCKED, 10241);
}

// A field found by name is the dataset's own field of that name (any case), also after
// fields were renamed, moved, added or freed, and for two datasets of one table.
TEST_F(DbTest, FieldsFoundByNameFollowRenamesMovesAndFreedFields)
{
    auto t = MakePeople(1);
    t->Open();
    TField* name = t->FieldByName(QStringLiteral("Name"));
    EXPECT_EQ(t->FindField(QStringLiteral("NAME")), name);
    EXPECT_EQ(t->FindField(QStringLiteral("Name")), name);
    // A rename has to take effect both ways: the old name must stop finding the field and the new
    // one must find it at once. Renaming back afterwards shows that a miss noted for "Name" is not
    // kept either.
    name->SetFieldName(QStringLiteral("FullName"));
    EXPECT_EQ(t->FindField(QStringLiteral("Name")), nullptr);
    EXPECT_EQ(t->FindField(QStringLiteral("fullname")), name);
    name->SetFieldName(QStringLiteral("Name"));
    EXPECT_EQ(t->FindField(QStringLiteral("FullName")), nullptr);
    EXPECT_EQ(t->FindField(QStringLiteral("Name")), name);

    // The second dataset on the same table has field objects of its own. Looking a name up there
    // must not change what the same name finds in the first one, so t is asked again after other
    // was.
    TTable other;
    other.SetDatabaseName(db->DatabaseName());
    other.SetTableName(QStringLiteral("People.db"));
    other.Open();
    TField* otherName = other.FindField(QStringLiteral("Name"));
    ASSERT_NE(otherName, nullptr);
    EXPECT_NE(otherName, name);
    EXPECT_EQ(t->FindField(QStringLiteral("Name")), name);

    // A field that moves or leaves the dataset.
    TField* city = t->FieldByName(QStringLiteral("City"));
    // Moving the field to the front changes its position and that of the fields it passes, so a
    // lookup that remembers positions must still end at the same object.
    city->SetIndex(0);
    EXPECT_EQ(t->FindField(QStringLiteral("City")), city);

    // One name object asked for again after its text changed finds the field of its new
    // text, not the one it found before.
    QString asked = QStringLiteral("Cit");
    asked += QLatin1Char('y');
    EXPECT_EQ(t->FindField(asked), city);
    // Four characters are replaced by four, so the QString object and its length stay as they were
    // and just the text differs. Recognising a repeated request by object or length would give
    // back city here.
    asked.replace(0, 4, QStringLiteral("Name"));
    EXPECT_EQ(t->FindField(asked), name);
    asked.replace(0, 4, QStringLiteral("Nope"));
    EXPECT_EQ(t->FindField(asked), nullptr);

    t->Close();
    // The dataset is closed before a field is added by hand. The field is calculated, so it needs
    // no column in People.
    TField* extra = t->CreateField(QStringLiteral("Extra"), ftString, 10, fkCalculated);
    EXPECT_EQ(t->FindField(QStringLiteral("Extra")), extra);
    // Deleting a field takes it out of its dataset. The lookup that has just found it must not
    // return the dangling pointer afterwards.
    delete extra;
    EXPECT_EQ(t->FindField(QStringLiteral("Extra")), nullptr);
}

// A long field list is searched through an index of its names: the same answers as
// comparing name by name, through appends, renames, moves and frees, with a repeated name
// finding its first field and a name outside ASCII that folds to an ASCII one.
TEST_F(DbTest, ManyFieldsAreFoundByNameInAnyCase)
{
    TTable t;
    std::vector<TField*> fields;
    // No table name or database is set and t is not opened: the fields exist in the list alone,
    // which is enough for looking up names.
    for (int i = 0; i < 40; ++i)
        fields.push_back(t.CreateField(QStringLiteral("Field_%1").arg(i), ftString, 10, fkCalculated));
    // Differs from fields[7] in case alone, so both answer to the same name. While both exist the
    // earlier one wins; this one takes over once fields[7] is freed.
    TField* again = t.CreateField(QStringLiteral("FIELD_7"), ftString, 10, fkCalculated);
    struct Case
    {
        const char* Name;
        TField* Found;
    };
    // Uses EXPECT and prints the name, so one call reports every wrong case. The order of the
    // calls matters, since each follows one change to the list and asks for the changed name
    // together with others that must not have been disturbed.
    auto check = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_EQ(t.FindField(QString::fromUtf8(c.Name)), c.Found) << c.Name;
    };
    // First, last and repeated name are found in mixed case. "field_40" lies one past the last
    // field, and "Field_" is just the common beginning of the names, which must not count as a
    // match.
    check({{"field_0", fields[0]}, {"FIELD_39", fields[39]}, {"Field_7", fields[7]}, {"field_40", nullptr},
           {"", nullptr}, {"Field_", nullptr}});
    // Appended after the index was made; renamed; moved to the front; freed.
    TField* late = t.CreateField(QStringLiteral("Late"), ftString, 10, fkCalculated);
    check({{"LATE", late}, {"field_39", fields[39]}});
    fields[3]->SetFieldName(QStringLiteral("Renamed"));
    check({{"renamed", fields[3]}, {"Field_3", nullptr}, {"late", late}});
    // Field 30 goes to position 0, so fields 0 to 29 each move one place back while field 31 keeps
    // its place. Stored positions would now be wrong for the first group.
    fields[30]->SetIndex(0);
    check({{"field_30", fields[30]}, {"field_31", fields[31]}});
    // With the first holder of the name gone, "Field_7" must find the later duplicate rather than
    // nothing. Field 8 is asked for as well because everything behind the freed field moves up by
    // one.
    delete fields[7];
    check({{"Field_7", again}, {"field_8", fields[8]}});
    delete again;
    check({{"Field_7", nullptr}, {"Late", late}});
    // A name outside ASCII: U+212A (the Kelvin sign) folds to "k".
    TField* kelvin = t.CreateField(QStringLiteral("\u212Aey"), ftString, 10, fkCalculated);
    check({{"KEY", kelvin}, {"\u212AEY", kelvin}, {"Field_0", fields[0]}, {"keys", nullptr}});
}

TEST_F(DbTest, CreatedStructureReadsBack)
{
    auto t = MakePeople(0);
    // A second table object with a differently cased name and no extension, so everything checked
    // below comes from what was stored in the database, not from the definitions still held by t.
    auto u = std::make_unique<TTable>();
    u->SetDatabaseName(db->DatabaseName());
    u->SetTableName(QStringLiteral("PEOPLE"));
    u->Open();
    ASSERT_EQ(u->FieldDefs().Count(), 6);
    EXPECT_EQ(u->FieldDefs()[0]->DataType, ftInteger);
    EXPECT_EQ(u->FieldDefs()[1]->DataType, ftString);
    EXPECT_EQ(u->FieldDefs()[1]->Size, 30);
    EXPECT_EQ(u->FieldDefs()[3]->DataType, ftFloat);
    EXPECT_EQ(u->FieldDefs()[4]->DataType, ftDate);
    EXPECT_EQ(u->FieldDefs()[5]->DataType, ftBoolean);
    // The primary key counts as an index definition too, so two named indexes make three. It comes
    // first, ahead of the named ones.
    ASSERT_EQ(u->IndexDefs().Count(), 3);
    EXPECT_TRUE(u->IndexDefs()[0]->Options & ixPrimary);
    EXPECT_EQ(u->IndexDefs()[0]->Fields, QStringLiteral("_ID"));
    const TIndexDef* byName = u->IndexDefs().Find(QStringLiteral("byname"));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->Options & ixCaseInsensitive);
    EXPECT_EQ(u->IndexDefs().Find(QStringLiteral("ByCity"))->Fields, QStringLiteral("City;Name"));
    QStringList names;
    db->GetTableNames(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("People")});
    EXPECT_TRUE(u->Exists());
    EXPECT_TRUE(u->IsEmpty());
    // In an empty table the position is at the beginning and at the end at the same time, so loops
    // of either direction end without a single pass.
    EXPECT_TRUE(u->Bof());
    EXPECT_TRUE(u->Eof());
}

TEST_F(DbTest, NavigationAcrossFetchWindowsInBothDirections)
{
    auto t = MakePeople(700);
    t->Open();
    EXPECT_EQ(t->RecordCount(), 700);
    EXPECT_TRUE(t->Bof());
    QList<int> forward = Walk(*t);
    ASSERT_EQ(forward.size(), 700);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(forward[i], i + 1);
    EXPECT_TRUE(t->Eof());
    // Eof is reached by a Next that finds no further record, not by arriving at the last one. The
    // cursor therefore still shows record 700.
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 700);   // Next at the end stays
    QList<int> backward;
    for (t->Last(); !t->Bof(); t->Prior())
        backward.append(t->FieldByName(QStringLiteral("_ID"))->AsInteger());
    ASSERT_EQ(backward.size(), 700);
    EXPECT_EQ(backward.first(), 700);
    EXPECT_EQ(backward.last(), 1);
    t->First();
    // MoveBy returns the distance really covered. From record 1, 250 steps lead to 251; from there
    // 300 steps back are cut off after 250 at the first record, which gives -250 and sets Bof.
    EXPECT_EQ(t->MoveBy(250), 250);
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 251);
    EXPECT_EQ(t->RecNo(), 251);
    EXPECT_EQ(t->MoveBy(-300), -250);
    EXPECT_TRUE(t->Bof());
    // Record numbers count from 1 in the current order, so in key order without gaps number 600 is
    // _ID 600. The Prior after it checks that moving on from a jump works from the new position.
    t->SetRecNo(600);
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 600);
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 599);
}

TEST_F(DbTest, FieldsFirstReadInTheMiddleOfAWalkHaveTheirValues)
{
    // A walk fetches only the columns read so far; a field read later must still show the
    // value of its own record, on every record after it too, and editing must see them all.
    auto t = MakePeople(900);
    t->Open();
    TField* id = t->FieldByName(QStringLiteral("_ID"));
    TField* name = t->FieldByName(QStringLiteral("Name"));
    TField* score = t->FieldByName(QStringLiteral("Score"));
    int n = 0;
    // The comparisons are gathered in one flag, so a fault that affects hundreds of records is
    // reported once.
    bool allRight = true;
    for (t->First(); !t->Eof(); t->Next()) {
        const int i = id->AsInteger();
        ++n;
        // Name is first read at record 400 and then on every record to the end, so the rows
        // already fetched without it and the windows after them are both checked. Score is read on
        // record 650 alone.
        if (n >= 400)
            allRight = allRight && name->AsString() == QStringLiteral("Name%1").arg(i, 4, 10, QLatin1Char('0'));
        if (n == 650)
            allRight = allRight && score->AsFloat() == i * 1.5;
    }
    EXPECT_EQ(n, 900);
    EXPECT_TRUE(allRight);
    // The walk ended at Eof on record 900, so Prior leads to 899. City has not been read until
    // now, which makes it a first read after a change of direction.
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("City2"));   // 899 % 3
    ASSERT_TRUE(t->FindKey({123}));
    // Editing starts on a row reached by a key search, and City alone is changed. The two reads
    // after Post check that the other columns were not lost: 123 % 28 is 11, so Born is 12
    // January.
    t->Edit();
    t->FieldByName(QStringLiteral("City"))->SetAsString(QStringLiteral("Elsewhere"));
    t->Post();
    EXPECT_EQ(t->FieldByName(QStringLiteral("Born"))->AsDateTime(), EncodeDate(2020, 1, 12));   // untouched
    EXPECT_EQ(t->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name0123"));
}

// A walk that reads a few fields of a wide table keeps the rows of its windows in compact
// form: every kind of stored value reads as it does from a whole row (texts beyond ASCII,
// nulls, a text in a number column, dates stored as text or as numbers, bytes), and a row
// that is edited, marked or searched from there is the same record.
TEST_F(DbTest, RowsOfAPartialWalkReadAsWholeRows)
{
    TTable make;
    make.SetDatabaseName(db->DatabaseName());
    make.SetTableName(QStringLiteral("Mixed"));
    const QStringList names{QStringLiteral("_ID"), QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Score"),
                            QStringLiteral("Born"), QStringLiteral("Data"), QStringLiteral("Flag"), QStringLiteral("Note"),
                            QStringLiteral("Big")};
    make.FieldDefs().Add(names[0], ftInteger, 0, true);
    make.FieldDefs().Add(names[1], ftString, 30);
    make.FieldDefs().Add(names[2], ftInteger);
    make.FieldDefs().Add(names[3], ftFloat);
    make.FieldDefs().Add(names[4], ftDateTime);
    make.FieldDefs().Add(names[5], ftBlob);
    make.FieldDefs().Add(names[6], ftBoolean);
    make.FieldDefs().Add(names[7], ftMemo);
    make.FieldDefs().Add(names[8], ftLargeint);
    make.IndexDefs().Add(QString(), names[0], ixPrimary | ixUnique);
    make.CreateTable();
    db->StartTransaction();
    const QString insert = QStringLiteral("INSERT INTO Mixed VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= 300; ++i) {
        // The null test comes first, so row 35, divisible by 7 and by 5, has no name. Row 5 gets
        // the text beyond ASCII and row 1 a plain one.
        const QVariant name = i % 7 == 0 ? QVariant() : QVariant(i % 5 == 0 ? QStringLiteral("M\u00fcller \u2713 %1").arg(i) : QStringLiteral("Name%1").arg(i));
        // Every eleventh count is a text such as "11a". SQLite cannot turn it into a number, so it
        // keeps the text even in a number column, and reading the field has to cope with that.
        const QVariant count = i % 11 == 0 ? QVariant(QStringLiteral("%1a").arg(i)) : QVariant(i * 3);
        const QVariant born = i % 2 == 0 ? QVariant(QStringLiteral("2024-03-%1 10:20:30").arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                                         : QVariant(45000.25 + i);
        // The last value is shifted by 33 bits, so even row 1 holds 8589934592, more than 32 bits
        // can carry. A path that narrows it to int would show at once.
        db->Execute(insert, {i, name, count, i % 13 == 0 ? QVariant(i) : QVariant(i * 0.5), born,
                             QByteArray("\x00\x01bytes", 7) + QByteArray::number(i), i % 2, QStringLiteral("note %1").arg(i),
                             qint64(i) << 33});
    }
    db->Commit();
    // The whole rows: every field read on the first record.
    QList<QVariantList> whole;
    {
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(QStringLiteral("Mixed"));
        t.Open();
        // Reading all nine fields on the first record makes this a walk over whole rows. The list
        // it fills is what the partial walks below are compared with: whole[i - 1] belongs to _ID
        // i.
        for (t.First(); !t.Eof(); t.Next()) {
            QVariantList row;
            for (const QString& n : names)
                row << t.FieldByName(n)->Value();
            whole << row;
        }
    }
    ASSERT_EQ(whole.size(), 300);
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Mixed"));
    t.Open();
    // Three fields first (the walk then fetches only these), the others from record 150 on.
    int n = 0;
    bool same = true;
    // n counts from 0 and so is the index into whole. Fields 3 to 8 are skipped while n is below
    // 150, so their first read is on _ID 151, in the middle of a walk that has fetched three
    // columns until then.
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        for (int c = 0; c < names.size(); ++c) {
            if (c > 2 && n < 150)
                continue;
            const QVariant v = t.FieldByName(names[c])->Value();
            // The type is compared as well because QVariant treats numbers of different types as
            // equal when their values are: an int 3 equals a double 3.0. A row that read back with
            // another type would pass the first test alone.
            if (v != whole[n][c] || v.typeId() != whole[n][c].typeId()) {
                ADD_FAILURE() << "record " << n + 1 << " field " << names[c].toStdString() << ": "
                              << v.toString().toStdString() << " / " << whole[n][c].toString().toStdString();
                same = false;
            }
        }
        // Stops after the first wrong record, with all of its wrong fields reported. n then stays
        // below 300, so the check after the loop fails too.
        if (!same)
            break;
    }
    EXPECT_EQ(n, 300);
    // A second walk reads the three fields again; on record 40 a bookmark, an edit and a
    // search.
    TTable w;
    w.SetDatabaseName(db->DatabaseName());
    w.SetTableName(QStringLiteral("Mixed"));
    w.Open();
    TField* id = w.FieldByName(names[0]);
    TField* name = w.FieldByName(names[1]);
    // The value is not needed; the read itself makes Count one of the fields the walk fetches.
    w.FieldByName(names[2])->Value();
    // There is no test for Eof, since _ID runs from 1 to 300 without gaps and 40 is sure to come.
    // The loop ends on record 40 with just _ID, Name and Count read.
    for (w.First(); id->AsInteger() < 40; w.Next())
        ASSERT_EQ(name->Value(), whole[id->AsInteger() - 1][1]);
    const TBookmark mark = w.GetBookmark();
    // Note is read here for the first time in w, right after the bookmark was taken, so it has to
    // be fetched for the record the cursor stands on.
    EXPECT_EQ(w.FieldByName(names[7])->AsString(), QStringLiteral("note 40"));
    w.Edit();
    name->SetAsString(QStringLiteral("Changed"));
    w.Post();
    // Born was not read before the edit. It must still hold its old value, which shows that Post
    // wrote no empty value for a column the walk had left out.
    EXPECT_EQ(w.FieldByName(names[4])->Value(), whole[39][4]);
    w.Next();
    EXPECT_EQ(id->AsInteger(), 41);
    EXPECT_EQ(name->Value(), whole[40][1]);
    // The bookmark dates from before the edit. It identifies the record, not its contents, so it
    // leads back to 40 with the new name.
    w.GotoBookmark(mark);
    EXPECT_EQ(name->AsString(), QStringLiteral("Changed"));
    w.Next();
    // Count is three times _ID, so 180 belongs to record 60; 60 is not divisible by 11, so its
    // count is a number and not a text. The search begins in a partly fetched window and lands
    // outside the rows read so far.
    ASSERT_TRUE(w.Locate(names[2], 60 * 3, 0));
    EXPECT_EQ(id->AsInteger(), 60);
    EXPECT_EQ(w.FieldByName(names[3])->Value(), whole[59][3]);
    w.Prior();
    EXPECT_EQ(name->Value(), whole[58][1]);

    // Backwards the windows are read in reverse; a row of such a window marked in the
    // middle of it, and the rows on either side, are still the right records.
    TTable b;
    b.SetDatabaseName(db->DatabaseName());
    b.SetTableName(QStringLiteral("Mixed"));
    b.Open();
    TField* bid = b.FieldByName(names[0]);
    TField* bname = b.FieldByName(names[1]);
    b.FieldByName(names[8])->Value();
    QList<int> seen;
    // Runs from 300 down to 101 and stops on 100 without adding it, hence 200 entries. Bof is
    // tested as well, so the loop would end even if the key were not found.
    for (b.Last(); !b.Bof() && bid->AsInteger() > 100; b.Prior()) {
        seen << bid->AsInteger();
        ASSERT_EQ(bname->Value(), whole[bid->AsInteger() - 1][1]);
    }
    ASSERT_EQ(seen.size(), 200);
    EXPECT_EQ(seen.first(), 300);
    const TBookmark back = b.GetBookmark();
    EXPECT_EQ(bid->AsInteger(), 100);
    EXPECT_EQ(b.FieldByName(names[8])->Value(), whole[99][8]);
    // One step back and two forward cross the marked record, which shows that the direction can
    // change inside a window read in reverse without a record being skipped or repeated.
    b.Prior();
    EXPECT_EQ(bid->AsInteger(), 99);
    EXPECT_EQ(bname->Value(), whole[98][1]);
    b.Next();
    b.Next();
    EXPECT_EQ(bid->AsInteger(), 101);
    EXPECT_EQ(bname->Value(), whole[100][1]);
    b.GotoBookmark(back);
    EXPECT_EQ(bid->AsInteger(), 100);
    EXPECT_EQ(b.FieldByName(names[7])->AsString(), QStringLiteral("note 100"));
}

TEST_F(DbTest, SecondaryIndexOrderIgnoresCaseAndKeepsDuplicatesByKey)
{
    auto t = MakePeople(0);
    db->Execute(QStringLiteral("INSERT INTO People (_ID, Name, City) VALUES (1,'bob','B'), (2,'Alice','A'), (3,'alice','B'), (4,NULL,'A'), (5,'Carl','A')"));
    t->SetIndexName(QStringLiteral("ByName"));
    t->Open();
    // Null sorts first, then 'Alice' and 'alice' count as equal and follow their keys 2 and 3,
    // then bob and Carl. A comparison by character code would have put Carl before alice.
    EXPECT_EQ(Walk(*t), (QList<int>{4, 2, 3, 1, 5}));
    t->SetIndexFieldNames(QStringLiteral("City;Name"));
    // City A comes first with null, Alice and Carl, then B with alice and bob. The index was
    // changed while the table was open, so the walk must use the new order without a reopen.
    EXPECT_EQ(Walk(*t), (QList<int>{4, 2, 5, 3, 1}));
    EXPECT_EQ(t->IndexFieldCount(), 2);
    EXPECT_EQ(t->IndexFields(0)->FieldName(), QStringLiteral("City"));
    // A failed change must leave the order in use alone. The old index fields are still reported
    // after the exception.
    EXPECT_THROW(t->SetIndexName(QStringLiteral("NoSuch")), EDBEngineError);
    EXPECT_EQ(t->IndexFieldNames(), QStringLiteral("City;Name"));
}

TEST_F(DbTest, FindKeyFindNearestAndKeyBuffer)
{
    auto t = MakePeople(300);
    t->Open();
    ASSERT_TRUE(t->FindKey({QVariant(123)}));
    EXPECT_EQ(t->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name0123"));
    t->Next();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 124);
    t->Prior();
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 122);
    // An unsuccessful search returns false and raises nothing. The cursor stays on 122, so the
    // caller can go on from where it was.
    EXPECT_FALSE(t->FindKey({QVariant(999)}));
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 122);   // position unchanged

    t->SetIndexName(QStringLiteral("ByName"));
    ASSERT_TRUE(t->FindKey({QStringLiteral("name0007")}));   // case-insensitive index
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 7);
    // Goes to the first key not below the one given: "Name0100x" sorts after Name0100 and before
    // Name0101, so record 101 is found. Past the last key, as with "zzz", the last record is
    // taken.
    t->FindNearest({QStringLiteral("Name0100x")});
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 101);
    t->FindNearest({QStringLiteral("zzz")});
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 300);

    // In SQL a comparison with NULL using = is not true even for another NULL. Finding this row
    // therefore needs the null part of the key to be matched in its own way.
    db->Execute(QStringLiteral("UPDATE People SET City = NULL WHERE _ID = 5"));
    t->SetIndexName(QStringLiteral("ByCity"));
    ASSERT_TRUE(t->FindKey({QVariant(), QStringLiteral("Name0005")}));   // null key value
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 5);
}

TEST_F(DbTest, RangesRestrictCountsAndWalks)
{
    auto t = MakePeople(90);
    t->SetIndexName(QStringLiteral("ByCity"));
    t->Open();
    // Just the first of the two index fields is given, so the bounds cover every name in City1:
    // records 1, 4, 7 and so on to 88, which makes 30.
    t->SetRange({QStringLiteral("City1")}, {QStringLiteral("City1")});
    EXPECT_TRUE(t->RangeActive());
    EXPECT_EQ(t->RecordCount(), 30);
    const QList<int> ids = Walk(*t);
    EXPECT_EQ(ids.size(), 30);
    EXPECT_EQ(ids.first(), 1);
    EXPECT_EQ(ids.last(), 88);
    // The key exists in the table but not in the range. A range limits searches as well as counts
    // and walks.
    EXPECT_FALSE(t->FindKey({QStringLiteral("City2")}));   // outside the range
    t->SetRange({QStringLiteral("City1"), QStringLiteral("Name0050")},
                {QStringLiteral("City2"), QStringLiteral("Name0011")});
    // City1 from Name0050 (52..88: 13 rows) and City2 up to Name0011 (2, 5, 8, 11).
    EXPECT_EQ(t->RecordCount(), 17);
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 52);
    // Exclusive bounds leave out the records that equal them. From City0 to City2 just City1
    // remains, 30 records; with the bounds included all 90 would count. The flag is set before
    // SetRange and cleared before the range is cancelled.
    t->SetKeyExclusive(true);
    t->SetRange({QStringLiteral("City0")}, {QStringLiteral("City2")});
    EXPECT_EQ(t->RecordCount(), 30);
    t->SetKeyExclusive(false);
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 90);
}

TEST_F(DbTest, DetailFollowsMaster)
{
    auto people = MakePeople(3);
    TTable notes;
    notes.SetDatabaseName(db->DatabaseName());
    notes.SetTableName(QStringLiteral("Notes"));
    notes.FieldDefs().Add(QStringLiteral("Person"), ftInteger);
    notes.FieldDefs().Add(QStringLiteral("No"), ftInteger);
    notes.FieldDefs().Add(QStringLiteral("Text"), ftMemo);
    notes.IndexDefs().Add(QString(), QStringLiteral("Person;No"), ixPrimary);
    notes.CreateTable();
    db->Execute(QStringLiteral("INSERT INTO Notes VALUES (1,1,'a'),(1,2,'b'),(2,1,'c'),(3,1,'d'),(3,2,'e'),(3,3,'f')"));
    people->Open();
    TDataSource src;
    src.SetDataSet(people.get());
    notes.SetMasterSource(&src);
    // The master's _ID is matched with Person, the first field of the detail's index. No, the
    // second field, stays free and orders the notes of one person.
    notes.SetMasterFields(QStringLiteral("_ID"));
    notes.Open();
    EXPECT_EQ(notes.RecordCount(), 2);
    // Only the master moves. The detail must follow by itself, so its count changes from 2 to 1
    // without a call on notes.
    people->Next();
    EXPECT_EQ(notes.RecordCount(), 1);
    EXPECT_EQ(notes.FieldByName(QStringLiteral("Text"))->AsString(), QStringLiteral("c"));
    people->Last();
    EXPECT_EQ(Walk(notes, QStringLiteral("No")), (QList<int>{1, 2, 3}));
    notes.Append();   // a new detail record belongs to the current master
    EXPECT_EQ(notes.FieldByName(QStringLiteral("Person"))->AsInteger(), 3);
    // Person was filled from the master by Append, so No is the one key field left to set. The
    // posted record lies within the current detail range and raises the count from 3 to 4.
    notes.FieldByName(QStringLiteral("No"))->SetAsInteger(4);
    notes.Post();
    EXPECT_EQ(notes.RecordCount(), 4);
}

TEST_F(DbTest, EditPostCancelDeleteWithEventsInOrder)
{
    auto t = MakePeople(5);
    QStringList log;
    t->BeforeEdit = [&](TDataSet*) { log << "BeforeEdit"; };
    t->AfterEdit = [&](TDataSet*) { log << "AfterEdit"; };
    t->BeforePost = [&](TDataSet*) { log << "BeforePost"; };
    t->AfterPost = [&](TDataSet*) { log << "AfterPost"; };
    t->BeforeInsert = [&](TDataSet*) { log << "BeforeInsert"; };
    // A default set here must reach the new record without marking it as changed: Modified is
    // still false after Insert. City is left alone in the Append further down, so the posted
    // record shows the default was stored.
    t->OnNewRecord = [&](TDataSet* ds) {
        log << "OnNewRecord";
        ds->FieldByName(QStringLiteral("City"))->SetAsString(QStringLiteral("Default"));
    };
    t->AfterInsert = [&](TDataSet*) { log << "AfterInsert"; };
    t->BeforeCancel = [&](TDataSet*) { log << "BeforeCancel"; };
    t->AfterCancel = [&](TDataSet*) { log << "AfterCancel"; };
    t->BeforeDelete = [&](TDataSet*) { log << "BeforeDelete"; };
    t->AfterDelete = [&](TDataSet*) { log << "AfterDelete"; };
    t->Open();
    ASSERT_TRUE(t->FindKey({3}));
    t->Edit();
    EXPECT_EQ(t->State(), dsEdit);
    t->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Changed"));
    // During an edit OldValue still gives the value from before it, while the field itself already
    // shows the new one.
    EXPECT_EQ(t->FieldByName(QStringLiteral("Name"))->OldValue().toString(), QStringLiteral("Name0003"));
    t->Post();
    EXPECT_EQ(log, (QStringList{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
    log.clear();

    t->Insert();
    EXPECT_EQ(t->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Default"));
    EXPECT_FALSE(t->Modified());
    t->Cancel();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 3);   // back where it was
    // The log was cleared before the Insert, so this is the full sequence. OnNewRecord runs
    // between the two insert events, so AfterInsert already sees the defaults.
    EXPECT_EQ(log, (QStringList{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforeCancel", "AfterCancel"}));

    t->Append();
    t->FieldByName(QStringLiteral("_ID"))->SetAsInteger(10);
    t->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("New"));
    t->Post();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 10);
    EXPECT_EQ(t->FieldByName(QStringLiteral("City"))->AsString(), QStringLiteral("Default"));
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 5);

    ASSERT_TRUE(t->FindKey({3}));
    t->Delete();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 4);   // the next record follows
    // Five records, one appended and one deleted, make five again. The walk after the reopen
    // confirms that both changes are in the database and that 10 stands at its place in key order.
    EXPECT_EQ(t->RecordCount(), 5);
    t->Close();
    t->Open();
    EXPECT_EQ(Walk(*t), (QList<int>{1, 2, 4, 5, 10}));
    t->First();
    t->Next();
    EXPECT_EQ(t->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Name0002"));

    // Navigation posts a pending edit.
    t->Edit();
    t->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("ByNext"));
    t->Next();
    EXPECT_EQ(t->State(), dsBrowse);
    ASSERT_TRUE(t->FindKey({2}));
    EXPECT_EQ(t->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("ByNext"));
}

TEST_F(DbTest, KeyViolationCarriesEngineCodeAndRetryActionRetries)
{
    auto t = MakePeople(3);
    t->Open();
    t->Append();
    t->FieldByName(QStringLiteral("_ID"))->SetAsInteger(2);
    try {
        t->Post();
        FAIL() << "expected a key violation";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL);
    }
    // The failed Post must keep the new record and its values, so that the key can be corrected
    // and posted again, which the second half of this test does.
    EXPECT_EQ(t->State(), dsInsert);   // still inserting after the failed post

    int calls = 0;
    // The handler raises the key by one and asks for another try. Key 2 is taken, so it is called
    // and sets 3; that is taken too, so a second call sets 4, which succeeds. Without a change to
    // the key the retry would go round forever.
    t->OnPostError = [&](TDataSet* ds, EDatabaseError& e, TDataAction& action) {
        ++calls;
        ASSERT_EQ(EngineErrorCode(e), DBIERR_KEYVIOL);
        TField* id = ds->FieldByName(QStringLiteral("_ID"));
        id->SetAsInteger(id->AsInteger() + 1);
        action = daRetry;
    };
    t->Post();
    EXPECT_EQ(calls, 2);   // 2 and 3 taken
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 4);

    // daAbort replaces the engine's error with EAbort, so a caller catching EDBEngineError would
    // not see it. The record is still being inserted afterwards, which is why Cancel follows.
    t->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    t->Append();
    t->FieldByName(QStringLiteral("_ID"))->SetAsInteger(1);
    EXPECT_THROW(t->Post(), EAbort);

    t->Cancel();
    // Abort in BeforePost stops the post before anything is written. The dataset stays in dsEdit
    // with the change still pending.
    t->BeforePost = [](TDataSet*) { Abort(); };
    t->Edit();
    t->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x"));
    EXPECT_THROW(t->Post(), EAbort);
    EXPECT_EQ(t->State(), dsEdit);
    t->Cancel();
}

TEST_F(DbTest, FieldValuesAndConversions)
{
    auto t = MakePeople(1);
    t->Open();
    TField* name = t->FieldByName(QStringLiteral("Name"));
    TField* score = t->FieldByName(QStringLiteral("Score"));
    TField* born = t->FieldByName(QStringLiteral("Born"));
    TField* active = t->FieldByName(QStringLiteral("Active"));
    EXPECT_EQ(born->AsDateTime(), EncodeDate(2020, 1, 2));
    EXPECT_TRUE(active->AsBoolean());
    EXPECT_EQ(score->Alignment(), taRightJustify);
    EXPECT_EQ(name->DisplayWidth(), 30);
    EXPECT_THROW(name->SetAsString(QStringLiteral("x")), EDatabaseError);   // not editing
    t->Edit();
    name->SetAsString(QString());
    EXPECT_TRUE(name->IsNull());   // an empty text is stored as null
    // A text that is no number is refused at the assignment, not at Post. The edit goes on, and
    // the valid text on the next line is accepted.
    EXPECT_THROW(score->SetAsString(QStringLiteral("abc")), EDatabaseError);
    score->SetAsString(QStringLiteral("2.25"));
    born->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(13, 0, 0, 0));
    t->Post();
    // Reads the record again, so the checks below see what was stored, not what the edit left in
    // memory. The 13:00 given to Born is gone by then.
    t->Refresh();
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->AsString(), QString());
    EXPECT_DOUBLE_EQ(score->AsFloat(), 2.25);
    EXPECT_EQ(born->AsDateTime(), EncodeDate(1999, 12, 31));   // a date field keeps the day only
    // The handler changes what is displayed, not the value. The name is null here, so AsString is
    // empty and the brackets enclose nothing.
    name->OnGetText = [](TField* f, QString& text, bool) { text = QStringLiteral("<%1>").arg(f->AsString()); };
    EXPECT_EQ(name->DisplayText(), QStringLiteral("<>"));
}

TEST_F(DbTest, CalculatedLookupAndLookupCachedFields)
{
    auto people = MakePeople(3);
    people->Open();
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Tasks"));
    t.FieldDefs().Add(QStringLiteral("ID"), ftAutoInc);
    t.FieldDefs().Add(QStringLiteral("Owner"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Prio"), ftSmallint);
    t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary);
    t.CreateTable();
    t.Open();
    EXPECT_EQ(t.FieldDefs()[0]->DataType, ftAutoInc);
    t.Close();
    // Turns the columns into fixed fields before the calculated and lookup fields are added. On
    // opening, this list is used in place of one made from the table's columns.
    t.CreateFieldsFromDefs();
    TField* twice = t.CreateField(QStringLiteral("Twice"), ftInteger, 0, fkCalculated);
    TField* ownerName = t.CreateField(QStringLiteral("OwnerName"), ftString, 30, fkLookup);
    // The lookup takes Owner from the current task, finds the person whose _ID equals it and shows
    // that person's Name. Owner 2 gives Name0002. The people table must be open for this.
    ownerName->SetLookupDataSet(people.get());
    ownerName->SetKeyFields(QStringLiteral("Owner"));
    ownerName->SetLookupKeyFields(QStringLiteral("_ID"));
    ownerName->SetLookupResultField(QStringLiteral("Name"));
    int calcCalls = 0;
    // The handler may write calculated fields only because the dataset is in dsCalcFields while it
    // runs. The same assignment from outside is refused further down.
    t.OnCalcFields = [&](TDataSet* ds) {
        ++calcCalls;
        EXPECT_EQ(ds->State(), dsCalcFields);
        ds->FieldByName(QStringLiteral("Twice"))->SetAsInteger(ds->FieldByName(QStringLiteral("Prio"))->AsInteger() * 2);
    };
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("Owner"))->SetAsInteger(2);
    t.FieldByName(QStringLiteral("Prio"))->SetAsInteger(1);
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);   // auto-increment filled
    t.Append();
    t.FieldByName(QStringLiteral("Owner"))->SetAsInteger(3);
    t.FieldByName(QStringLiteral("Prio"))->SetAsInteger(0);
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    t.First();
    EXPECT_EQ(twice->AsInteger(), 2);
    EXPECT_EQ(ownerName->AsString(), QStringLiteral("Name0002"));
    EXPECT_GT(calcCalls, 0);
    EXPECT_THROW(twice->SetAsInteger(5), EDatabaseError);   // only while calculating

    TField* prio = t.FieldByName(QStringLiteral("Prio"));
    // With the lookup cache on, the display text comes from this list by the field's own value: 1
    // shows as High and 0 as Low. AsInteger still gives the stored number.
    prio->LookupList().Add(0, QStringLiteral("Low"));
    prio->LookupList().Add(1, QStringLiteral("High"));
    prio->SetLookupCache(true);
    EXPECT_EQ(prio->DisplayText(), QStringLiteral("High"));
    EXPECT_EQ(prio->AsInteger(), 1);
    t.Next();
    EXPECT_EQ(prio->DisplayText(), QStringLiteral("Low"));
}

TEST_F(DbTest, BookmarksLocateAndLookup)
{
    auto t = MakePeople(200);
    t->Open();
    t->MoveBy(150);
    const TBookmark mark = t->GetBookmark();
    t->First();
    t->GotoBookmark(mark);
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 151);
    EXPECT_TRUE(t->BookmarkValid(mark));
    // The values are given in the order of the field names, and both differ in case from the
    // stored ones. Record 80 matches because 80 % 3 is 2.
    ASSERT_TRUE(t->Locate(QStringLiteral("City;Name"), QVariantList{QStringLiteral("city2"), QStringLiteral("NAME0080")}, loCaseInsensitive));
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 80);
    // Ten names from Name0190 to Name0199 begin with this text, and the first of them is taken.
    // The failed search after it must leave the cursor there.
    ASSERT_TRUE(t->Locate(QStringLiteral("Name"), QStringLiteral("Name019"), loPartialKey));
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 190);
    EXPECT_FALSE(t->Locate(QStringLiteral("Name"), QStringLiteral("nobody"), 0));
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 190);
    // Lookup returns a value from another record without moving the cursor, which the next check
    // confirms.
    EXPECT_EQ(t->Lookup(QStringLiteral("_ID"), 7, QStringLiteral("Name")).toString(), QStringLiteral("Name0007"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 190);
    // The row is deleted past the table object, so the bookmark made earlier points to a record
    // that is gone. BookmarkValid answers false, while GotoBookmark raises an error instead of
    // going to a neighbour.
    db->Execute(QStringLiteral("DELETE FROM People WHERE _ID = 151"));
    EXPECT_FALSE(t->BookmarkValid(mark));
    try {
        t->GotoBookmark(mark);
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_RECNOTFOUND);
    }
}

TEST_F(DbTest, ObserversAndDisableControls)
{
    auto t = MakePeople(10);
    TDataSource src;
    int dataChanges = 0, stateChanges = 0;
    src.OnDataChange = [&](TDataSource*, TField*) { ++dataChanges; };
    src.OnStateChange = [&](TDataSource*) { ++stateChanges; };
    src.SetDataSet(t.get());
    t->Open();
    EXPECT_EQ(src.State(), dsBrowse);
    const int afterOpen = stateChanges;
    EXPECT_GE(afterOpen, 1);
    // Opening may have reported changes of its own. Counting starts anew so that the next check
    // measures one Next alone.
    dataChanges = 0;
    t->Next();
    EXPECT_EQ(dataChanges, 1);
    t->DisableControls();
    // Five moves while the controls are disabled are reported as one change when they are enabled,
    // so the count goes from 1 to 2 and not to 7.
    for (int i = 0; i < 5; ++i)
        t->Next();
    EXPECT_EQ(dataChanges, 1);
    t->EnableControls();
    EXPECT_EQ(dataChanges, 2);
    t->Edit();
    EXPECT_EQ(src.State(), dsEdit);
    EXPECT_GT(stateChanges, afterOpen);
    t->Cancel();
}

TEST_F(DbTest, DisableControlsScopeEnablesOnEveryWayOut)
{
    auto t = MakePeople(10);
    TDataSource src;
    int dataChanges = 0;
    src.OnDataChange = [&](TDataSource*, TField*) { ++dataChanges; };
    src.SetDataSet(t.get());
    t->Open();
    dataChanges = 0;
    {
        // The inner block exists for its closing brace: the destructor enables the controls there,
        // and that brings the one notification for both moves.
        TDisableControlsScope disabled(t.get());
        t->Next();
        t->Next();
        EXPECT_TRUE(t->ControlsDisabled());
        EXPECT_EQ(dataChanges, 0);
    }
    EXPECT_FALSE(t->ControlsDisabled());
    EXPECT_EQ(dataChanges, 1);

    // An error leaving the scope enables the controls on its way and stays the caller's.
    try {
        TDisableControlsScope disabled(t.get());
        t->Next();
        throw Exception(QStringLiteral("move failed"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("move failed"));
    }
    EXPECT_FALSE(t->ControlsDisabled());
    EXPECT_EQ(dataChanges, 2);

    // The enabling's own error goes to the caller after a normal end; while another error
    // leaves, that one goes on and the enabling's is traced.
    src.OnDataChange = [](TDataSource*, TField*) { throw Exception(QStringLiteral("repaint failed")); };
    // The layer's trace, kept by the test (the program's is the data floor's).
    struct TKeptTrace final : IDbTrace
    {
        QStringList Lines;
        void Trace(const QString&, const QString& text) override { Lines << text; }
    } kept;
    QStringList& traced = kept.Lines;
    // Declared after kept, so it is destroyed first and the trace object outlives its use.
    vesktest::InterfaceScope<IDbTrace> trace(DbTrace, SetDbTrace, &kept);
    const struct {
        bool failInside;
        const char* caught;
    } cases[] = {{false, "repaint failed"}, {true, "move failed"}};
    // Both cases run against the same failing handler. Without an error inside, the caller catches
    // the one from enabling; with one, the caller gets its own. Either way the controls are
    // enabled afterwards.
    for (const auto& c : cases) {
        QString caught;
        try {
            TDisableControlsScope disabled(t.get());
            t->Next();
            if (c.failInside)
                throw Exception(QStringLiteral("move failed"));
        } catch (const Exception& e) {
            caught = e.Message();
        }
        EXPECT_EQ(caught, QLatin1String(c.caught));
        EXPECT_FALSE(t->ControlsDisabled());
    }
    // One line for two cases: just the error that could not be thrown is traced, while the one
    // that reached the caller is not reported a second time.
    ASSERT_EQ(traced.size(), 1);
    EXPECT_TRUE(traced.at(0).endsWith(QStringLiteral("repaint failed"))) << traced.at(0).toStdString();
    // Cleared before the dataset is detached, so that a notification caused by the detaching
    // cannot throw from the handler.
    src.OnDataChange = nullptr;
    src.SetDataSet(nullptr);
    TDisableControlsScope nothing(nullptr);
}

TEST_F(DbTest, QueriesWithParametersAndResultTypes)
{
    auto t = MakePeople(20);
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("select _ID, Name, Born, Score, count(*) over () as N from People\n"
                                "where City = :city and _ID > :low and Name <> ':not' order by _ID"));
    // The text has three colons before names, but ':not' stands in quotes and is a plain text. The
    // parameters are city and low, and they are found by name in any case.
    ASSERT_EQ(q.ParamCount(), 2);
    q.ParamByName(QStringLiteral("CITY"))->SetAsString(QStringLiteral("City1"));
    q.ParamByName(QStringLiteral("low"))->SetAsInteger(10);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);   // 13, 16, 19
    EXPECT_EQ(q.FieldByName(QStringLiteral("_ID"))->AsInteger(), 13);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Name"))->DataType(), ftString);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Born"))->DataType(), ftDate);
    // The window count is taken over the rows that pass the conditions, so each of the three rows
    // carries 3.
    EXPECT_EQ(q.FieldByName(QStringLiteral("N"))->AsInteger(), 3);
    q.Last();
    EXPECT_EQ(q.FieldByName(QStringLiteral("_ID"))->AsInteger(), 19);
    q.Close();

    TQuery u;
    u.SetDatabaseName(db->DatabaseName());
    u.SetSQLText(QStringLiteral("update People set Name = :n where _ID <= :id"));
    u.ParamByName(QStringLiteral("n"))->SetAsString(QStringLiteral("O'Brien"));   // bound, not spliced
    u.ParamByName(QStringLiteral("id"))->SetAsInteger(2);
    u.ExecSQL();
    EXPECT_EQ(u.RowsAffected(), 2);

    TQuery bad;
    bad.SetDatabaseName(db->DatabaseName());
    bad.SetSQLText(QStringLiteral("select * from Missing"));
    try {
        bad.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_NOSUCHTABLE);
    }
    // An Open that fails must leave the query closed rather than half open.
    EXPECT_FALSE(bad.Active());

    TTable missing;
    missing.SetDatabaseName(db->DatabaseName());
    missing.SetTableName(QStringLiteral("Nope"));
    try {
        missing.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_NOSUCHTABLE);
    }
}

// The columns of a query known before it opens: fields made from them keep their kinds,
// and a calculated field set up beside them is computed from them on open.
TEST_F(DbTest, QueryFieldDefsReadWithoutOpening)
{
    auto t = MakePeople(5);
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("select _ID, Name, Born, Score * 2 as Twice from People where _ID > :low"));
    q.ParamByName(QStringLiteral("low"))->SetAsInteger(3);
    // Reads the columns while the query stays closed. Name and Born keep the types declared in
    // People; Twice is an expression without a column of its own, so just its name is checked.
    q.FieldDefs().Update();
    EXPECT_FALSE(q.Active());
    ASSERT_EQ(q.FieldDefs().Count(), 4);
    EXPECT_EQ(q.FieldDefs()[0]->Name, QStringLiteral("_ID"));
    EXPECT_EQ(q.FieldDefs()[1]->DataType, ftString);
    EXPECT_EQ(q.FieldDefs()[2]->DataType, ftDate);
    EXPECT_EQ(q.FieldDefs()[3]->Name, QStringLiteral("Twice"));
    q.CreateFieldsFromDefs();
    q.CreateField(QStringLiteral("Label"), ftString, 40, fkCalculated);
    q.OnCalcFields = [](TDataSet* d) {
        d->FieldByName(QStringLiteral("Label"))->SetAsString(d->FieldByName(QStringLiteral("Name"))->AsString() + QStringLiteral("!"));
    };
    q.Open();
    // Shows that the fields made beforehand were kept on opening. Had they been replaced by fields
    // made from the result, Label would be missing.
    EXPECT_FALSE(q.DefaultFields());
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("_ID"))->AsInteger(), 4);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Label"))->AsString(), q.FieldByName(QStringLiteral("Name"))->AsString() + QStringLiteral("!"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Born"))->DataType(), ftDate);
    q.Close();

    TQuery bad;
    bad.SetDatabaseName(db->DatabaseName());
    bad.SetSQLText(QStringLiteral("select * from Missing"));
    try {
        // An unknown table is reported when the columns are read, with the same code as when such
        // a query is opened.
        bad.FieldDefs().Update();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_NOSUCHTABLE);
    }
}

TEST_F(DbTest, DirectoryNameReachesTheDatabaseOfThatDirectory)
{
    auto t = MakePeople(2);
    TTable byPath;
    byPath.SetDatabaseName(dir);
    byPath.SetTableName(QStringLiteral("People"));
    byPath.Open();
    // A directory given as the database name leads to the open database object itself, not to a
    // second connection. SQLite allows one writer at a time, so another connection would be
    // blocked by the transaction below.
    EXPECT_EQ(byPath.Database(), db.get());
    // Inside a transaction of the database, a table named by its directory writes through
    // the same connection instead of waiting for it.
    db->StartTransaction();
    byPath.Append();
    byPath.FieldByName(QStringLiteral("_ID"))->SetAsInteger(3);
    byPath.Post();
    // Takes back the row that byPath posted, which proves that the write belonged to this
    // transaction. The refresh brings the table object in line with the file again.
    db->Rollback();
    byPath.Refresh();
    EXPECT_EQ(byPath.RecordCount(), 2);
}

// The session's private folder holds scratch tables only: its commits do not wait for
// the disk, while every other folder's do; a rollback there still undoes.
TEST_F(DbTest, OnlyThePrivateFolderCommitsWithoutWaitingForTheDisk)
{
    const QString scratchDir = vesktest::newTempDir(QStringLiteral("private"));
    const QString keep = Session().PrivateDir();
    // The trailing slash is deliberate in effect: the database gets the same directory without
    // one, and the two must still be recognised as the same folder.
    Session().SetPrivateDir(scratchDir + QStringLiteral("/"));
    // Puts the session's folder back however the test ends, also when an exception leaves it,
    // since the session is shared with the tests that follow. It is declared before scratch and so
    // runs after that database is gone.
    struct TRestore
    {
        QString dir;
        ~TRestore() { Session().SetPrivateDir(dir); }
    } restore{keep};
    TDatabase scratch;
    scratch.SetDatabaseName(QStringLiteral("DBTScratch%1").arg(counter));
    scratch.SetDirectory(scratchDir);
    scratch.Open();
    auto synchronous = [](TDatabase& Db) {
        TQuery q;
        q.SetDatabaseName(Db.DatabaseName());
        q.SetSQLText(QStringLiteral("select synchronous from pragma_synchronous"));
        q.Open();
        return q.Fields(0)->AsInteger();
    };
    EXPECT_EQ(synchronous(scratch), 0);
    EXPECT_EQ(synchronous(*db), 2);

    // Created before the transaction starts, so the rollback undoes the insert but leaves the
    // table for the count to read.
    scratch.Execute(QStringLiteral("create table Xtb (K integer primary key)"));
    scratch.StartTransaction();
    scratch.Execute(QStringLiteral("insert into Xtb values (1)"));
    scratch.Rollback();
    TQuery rows;
    rows.SetDatabaseName(scratch.DatabaseName());
    rows.SetSQLText(QStringLiteral("select count(*) from Xtb"));
    rows.Open();
    EXPECT_EQ(rows.Fields(0)->AsInteger(), 0);
}

TEST_F(DbTest, TransactionsRollBack)
{
    auto t = MakePeople(2);
    t->Open();
    db->StartTransaction();
    EXPECT_TRUE(db->InTransaction());
    // Transactions do not nest. The refused second start must leave the first one running, since
    // the append below is still rolled back with it.
    EXPECT_THROW(db->StartTransaction(), EDatabaseError);
    t->Append();
    t->FieldByName(QStringLiteral("_ID"))->SetAsInteger(3);
    t->Post();
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 2);
    // The rollback ended the transaction, so a commit now has nothing to end and is refused.
    EXPECT_THROW(db->Commit(), EDatabaseError);
}

TEST_F(DbTest, TableManagementAndBatchMove)
{
    auto t = MakePeople(50);
    t->AddIndex(QStringLiteral("ByScore"), QStringLiteral("Score"), ixDescending);
    t->Open();
    // The index is descending and Score grows with _ID, so the first record is 50 with a score of
    // 75.
    t->SetIndexName(QStringLiteral("ByScore"));
    t->First();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 50);
    t->Close();

    TTable copy;
    copy.SetDatabaseName(db->DatabaseName());
    copy.SetTableName(QStringLiteral("Copy"));
    copy.FieldDefs().Assign(t->FieldDefs());
    copy.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary);
    copy.CreateTable();
    // Occupies key 7 in advance. Of the 50 source rows 49 are moved and one collides, and with the
    // row placed here the copy holds 50 again.
    db->Execute(QStringLiteral("INSERT INTO Copy (_ID, Name) VALUES (7, 'taken')"));
    TBatchMove move;
    move.Source = t.get();
    move.Destination = &copy;
    // With this off, the colliding row is counted and skipped and the move goes on to the end.
    move.AbortOnKeyViol = false;
    move.Execute();
    EXPECT_EQ(move.MovedCount(), 49);
    EXPECT_EQ(move.KeyViolCount(), 1);
    copy.Open();
    EXPECT_EQ(copy.RecordCount(), 50);
    ASSERT_TRUE(copy.FindKey({8}));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("Born"))->AsDateTime(), EncodeDate(2020, 1, 9));
    copy.EmptyTable();
    EXPECT_EQ(copy.RecordCount(), 0);
    copy.Close();

    // The table is closed before it is renamed. The object takes on the new name itself, so the
    // Open below needs no new SetTableName.
    copy.RenameTable(QStringLiteral("Renamed"));
    EXPECT_FALSE(db->TableExists(QStringLiteral("Copy")));
    ASSERT_TRUE(db->TableExists(QStringLiteral("Renamed")));
    copy.Open();
    EXPECT_EQ(copy.TableName(), QStringLiteral("Renamed"));
    copy.Close();
    copy.DeleteTable();
    EXPECT_FALSE(copy.Exists());

    EXPECT_TRUE(db->VerifyTable(QStringLiteral("People")).isEmpty());
    db->RebuildIndexes(QStringLiteral("People"));
    // Returns the number of records kept. The final checks make sure that neither rebuilding nor
    // packing lost rows or the named indexes.
    EXPECT_EQ(db->RebuildTable(QStringLiteral("People")), 50);
    db->PackTable(QStringLiteral("People"));
    t->Open();
    EXPECT_EQ(t->RecordCount(), 50);
    EXPECT_NE(t->IndexDefs().Find(QStringLiteral("ByName")), nullptr);
}

TEST_F(DbTest, ReadOnlyTableRefusesEdits)
{
    auto t = MakePeople(1);
    t->SetReadOnly(true);
    t->Open();
    EXPECT_FALSE(t->CanModify());
    EXPECT_THROW(t->Edit(), EDatabaseError);
    // The refused Edit must not leave the table in an editing state.
    EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(DbTest, ClosingTheDatabaseClosesItsDataSets)
{
    auto t = MakePeople(3);
    t->Open();
    // Leaves an edit pending, so the database is destroyed while a dataset still has unsaved
    // changes. Neither that nor the open query may keep a dataset active.
    t->Edit();
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("select * from People"));
    q.Open();
    db.reset();   // a form freeing its database before its tables
    EXPECT_FALSE(t->Active());
    EXPECT_FALSE(q.Active());
    // The table is destroyed after its database, so its destructor must not reach for the database
    // any more.
    t.reset();
}

TEST_F(DbTest, ObserversOutliveOrPrecedeTheirDataSets)
{
    auto master = MakePeople(3);
    master->Open();
    auto src = std::make_unique<TDataSource>();
    src->SetDataSet(master.get());
    TTable detail;
    detail.SetDatabaseName(db->DatabaseName());
    detail.SetTableName(QStringLiteral("People"));
    // The detail is the same table as the master, joined on _ID with itself, so exactly one record
    // matches.
    detail.SetMasterSource(src.get());
    detail.SetMasterFields(QStringLiteral("_ID"));
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 1);
    src.reset();   // the detail forgets its master source
    EXPECT_EQ(detail.MasterSource(), nullptr);
    // The data source is gone, so moving the master must not notify it, and the refresh must not
    // ask it for a master value.
    master->Next();
    detail.Refresh();

    TDataSource other;
    other.SetDataSet(master.get());
    // The opposite order: the dataset goes first and the data source has to drop its pointer,
    // reporting no dataset and an inactive state.
    master.reset();   // the data source forgets its dataset
    EXPECT_EQ(other.DataSet(), nullptr);
    EXPECT_EQ(other.State(), dsInactive);
}

TEST_F(DbTest, RecordDeletedByOthersIsReportedOnEditAndRefresh)
{
    auto t = MakePeople(5);
    t->Open();
    ASSERT_TRUE(t->FindKey({3}));
    db->Execute(QStringLiteral("DELETE FROM People WHERE _ID = 3"));   // another user's delete
    try {
        // The cursor still shows record 3 from memory. Edit has to notice that the row no longer
        // exists, raise an error and stay in browse state instead of opening an edit that could
        // not be saved.
        t->Edit();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_KEYORRECDELETED);
    }
    EXPECT_EQ(t->State(), dsBrowse);
    t->Refresh();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 4);   // the next record
    EXPECT_EQ(t->RecordCount(), 4);
    db->Execute(QStringLiteral("INSERT INTO People (_ID) VALUES (50)"));
    EXPECT_EQ(t->RecordCount(), 5);   // a change elsewhere is counted without a refresh
    // Removes the extra row again, so that Last goes to 5 and the delete after it hits the last
    // record, the case where no following one can take its place.
    db->Execute(QStringLiteral("DELETE FROM People WHERE _ID = 50"));
    t->Last();
    db->Execute(QStringLiteral("DELETE FROM People WHERE _ID = 5"));
    t->Refresh();
    EXPECT_EQ(t->FieldByName(QStringLiteral("_ID"))->AsInteger(), 4);   // none after it: the one before
}
