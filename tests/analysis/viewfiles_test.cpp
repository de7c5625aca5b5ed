// View files on real server directories: list and crosstab files written and read back,
// the kind a file opens as, the window captions, and saves that fail part-way (a file-size
// limit in a program of its own, a crosstab writer that raises) leaving the earlier file
// untouched and the view still marked as changed.
#include "analysis/viewfiles.h"
#include "bench/benchsupport.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "fixedlocale.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened and one that is empty both come back as an empty array, so a caller
// comparing two reads should first know that the earlier one held something.
QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own server directory, crosstab result directory and view file directory. They
// stay apart because the file-size test expects the view file directory to hold exactly one file.
class ViewFileTest : public ::testing::Test
{
protected:
    // The schema is registered before the server directory is created, and DataDatabaseName is set
    // before any table is made on it.
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("viewfiles")));
        DataDatabaseName = dir;
        results = vesktest::newTempDir(QStringLiteral("results"));
        TFilterTable fill;
        fill.SetDatabaseName(dir);
        fill.SetTableName(tnLog);
        // The table is never opened here; it only leads to the database that receives the 40
        // requests.
        benchsupport::FillRequests(fill.Database(), 40);
        files = vesktest::newTempDir(QStringLiteral("files"));
    }
    void TearDown() override { TDialogSeam::Reset(); }

    // The table comes back closed, so a caller can either open it and shape it, or load a view
    // into it first.
    std::unique_ptr<TFilterTable> NewLog()
    {
        auto t = std::make_unique<TFilterTable>();
        t->SetDatabaseName(dir);
        t->SetTableName(tnLog);
        return t;
    }
    // A list with every part of a view: columns, two title lines, a sort, a filter, a range.
    std::unique_ptr<TFilterTable> ShapedList()
    {
        auto t = NewLog();
        t->Open();
        t->FieldList = QStringList{fn_ID, fn_Title, fn_OWNER};
        t->TitleLines = QStringList{QStringLiteral("Open requests"), QStringLiteral("by owner")};
        t->Sorts = QStringList{fn_OWNER};
        t->Filters->AddValue(fn_STATUS, QStringLiteral("Open"));
        t->RangeList = QStringList{fn_ID + QStringLiteral("=1=30")};
        // The sort, filter and range were assigned after Open, so Reapply has to run before the
        // record count is read.
        t->Reapply();
        // Starting with parts excluded lets the list test see that a save resets IniOptions to 0.
        t->IniOptions = excludeFields | excludeSorts;
        // A view not marked as changed would make a later check that saving clears the mark pass
        // for nothing.
        t->FieldsChanged = t->SortsChanged = t->TitleChanged = true;
        return t;
    }
    // The crosstab keeps using Source after the build, since saving it runs the source's range
    // writer. The caller therefore has to keep the source alive, which the tests do by declaring
    // it before the crosstab.
    std::unique_ptr<TCrosstab> CrosstabOver(TFilterTable* Source)
    {
        auto xt = std::make_unique<TCrosstab>();
        xt->SetDatabaseName(results);
        xt->SetSourceDataSet(Source);
        xt->RowFieldName = fn_OWNER;
        xt->SetColumnFieldName(fn_PRIORITY);
        xt->SetOptions(RowTotals);
        // A function returning a value cannot use ASSERT_TRUE, so a failed build is reported here
        // and the caller still gets the crosstab.
        EXPECT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        xt->TitleLines = QStringList{QStringLiteral("Owner by priority Crosstab")};
        xt->Sorts = QStringList{fn_OWNER};
        SetCrosstabViewIniOptions(xt.get());
        return xt;
    }
    QString FilePath(const QString& Name) const { return QDir(files).filePath(Name); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
    // whole test.
    vesktest::USFormatScope formats;
    QString dir, results, files;
};

TEST_F(ViewFileTest, ListFileKeepsEveryPartOfTheView)
{
    auto list = ShapedList();
    const int records = list->RecNum();
    // With no records, the count comparison at the end would prove nothing about the filter and
    // the range.
    ASSERT_GT(records, 0);
    const QString path = FilePath(QStringLiteral("open.zvl"));
    ASSERT_TRUE(SaveTableViewFile(path, list.get()));
    // Every part is written whatever the table excluded before, and it stays so.
    EXPECT_EQ(list->IniOptions, 0u);
    EXPECT_FALSE(list->ViewChanged());

    TIniMemo ini(path);
    EXPECT_EQ(ini.ReadString("Table", "TableName", ""), tnLog);
    EXPECT_EQ(ini.ReadString("Table", "SortOrFilter", ""), "1"); // a file's boolean
    EXPECT_EQ(ini.ReadInteger("Table", "TitleLines", 0), 2);
    EXPECT_FALSE(IsCrosstabViewFile(&ini));

    auto back = NewLog();
    // The view is loaded into a table that is still closed; Open and Reapply follow so that the
    // record count reflects the loaded filter and range.
    ASSERT_TRUE(back->LoadFromIni(&ini, QString(), nullptr, TFilterTable::vlmOpenAndLayout));
    back->Open();
    back->Reapply();
    EXPECT_EQ(back->TitleLines, list->TitleLines);
    EXPECT_EQ(back->Sorts, list->Sorts);
    EXPECT_EQ(back->RangeList, list->RangeList);
    EXPECT_EQ(back->FieldList, list->FieldList);
    // This must stop the test when the count is off, because the next line reads item 0.
    ASSERT_EQ(back->Filters->Count(), 1);
    EXPECT_EQ(back->Filters->GetItem(0)->FieldName, fn_STATUS);
    EXPECT_EQ(back->RecNum(), records);
}

TEST_F(ViewFileTest, CrosstabFileKeepsSourceFiltersAndRangeButNotItsColumnsOrSorts)
{
    auto source = ShapedList();
    auto xt = CrosstabOver(source.get());
    const QString path = FilePath(QStringLiteral("owners.zvx"));
    // A crosstab saved over a list file leaves nothing of the list behind.
    ASSERT_TRUE(SaveTableViewFile(path, ShapedList().get()));
    ASSERT_TRUE(SaveTableViewFile(path, xt.get()));

    TIniMemo ini(path);
    EXPECT_TRUE(IsCrosstabViewFile(&ini));
    // A crosstab puts its source's parts under sections prefixed with Crosstab_Source:, so keys in
    // the plain Fields or Filters sections could only be left over from the list saved first.
    EXPECT_EQ(ini.SectionKeyCount("Fields"), 0);
    EXPECT_EQ(ini.SectionKeyCount("Filters"), 0);
    EXPECT_EQ(ini.SectionKeyCount("Crosstab_Source:Fields"), 0);
    EXPECT_EQ(ini.SectionKeyCount("Crosstab_Source:Sorts"), 0);
    EXPECT_GT(ini.SectionKeyCount("Crosstab_Source:Filters"), 0);
    EXPECT_EQ(ini.ReadString("Table", "TitleLine.0", ""), "Owner by priority Crosstab");
    EXPECT_EQ(ini.ReadString("Crosstab", "RowTotals", ""), "1");
    EXPECT_EQ(ViewFileKindOf(path), int(vfCrosstab));

    TCrosstab back;
    back.SetDatabaseName(results);
    // No source was given to this crosstab; loading the file provides the one that SourceDataSet
    // returns below.
    ASSERT_TRUE(back.LoadFromIni(&ini, nullptr));
    TFilterTable* src = back.SourceDataSet();
    ASSERT_EQ(src->Filters->Count(), 1);
    EXPECT_EQ(src->Filters->GetItem(0)->FieldName, fn_STATUS);
    EXPECT_EQ(src->RangeList, source->RangeList);
    EXPECT_TRUE(src->Sorts.isEmpty());
    // The sort on the owner belongs to the crosstab itself and is kept, while the source's equal
    // sort was left out of the file.
    EXPECT_EQ(back.Sorts, QStringList{fn_OWNER});
    EXPECT_EQ(back.RecordCount(), xt->RecordCount());
}

TEST_F(ViewFileTest, TheKindAFileOpensAs)
{
    // The folder name contains zvr, so a check that searched the whole path instead of the file's
    // extension would take every case for a report.
    const QString folder = QDir(files).filePath(QStringLiteral("old zvr views"));
    QDir().mkpath(folder);
    struct Case
    {
        const char* name;
        QByteArray text;
        int kind;
    };
    const QByteArray crosstab = "[Crosstab]\r\nRowField=_OWNER\r\nColField=_PRIORITY\r\n";
    // Only the zvr extension decides by itself, in either letter case and whatever the text holds.
    // Otherwise the keys decide: a chart needs a value for ByRows, a crosstab needs one for
    // ColField, and what is left is a list. So chart-without-byrows.zvc falls back to a crosstab
    // and no-column.zvx to a list.
    const Case cases[] = {
        {"chart.zvc", "[Chart]\r\nChartType=1\r\nByRows=0\r\n" + crosstab, vfChart},
        {"chart-without-byrows.zvc", "[Chart]\r\nChartType=1\r\nByRows=\r\n" + crosstab, vfCrosstab},
        {"crosstab.zvl", crosstab, vfCrosstab},
        {"no-column.zvx", "[Crosstab]\r\nRowField=_OWNER\r\nColField=\r\n", vfList},
        {"no-keys.zvc", "", vfList},
        {"list.txt", "[Table]\r\nTableName=Log\r\n", vfList},
        {"REPORT.ZVR", crosstab, vfReport},
        {"report.zvr", "", vfReport},
    };
    for (const Case& c : cases) {
        const QString path = QDir(folder).filePath(QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        // Closing flushes the buffered text, which ViewFileKindOf then reads through the path.
        f.close();
        EXPECT_EQ(ViewFileKindOf(path), c.kind) << c.name;
    }
    EXPECT_EQ(ViewFileExtension(vfReport), "zvr");
    EXPECT_EQ(ViewFileExtension(vfList), "zvl");
}

TEST_F(ViewFileTest, WindowCaptions)
{
    struct Case
    {
        const char* kind;
        const char* file;
        const char* title;
        const char* caption;
    };
    // The file's base name loses only its last extension, so a.b.zvl gives a.b. The kind is added
    // unless the name already contains it in any letter case, as my crosstabs does. A crosstab's
    // title drops a trailing Crosstab, and when nothing remains the dash goes too; a list titled
    // Crosstab keeps it.
    const Case cases[] = {
        {"List", "", "Open requests", "Open requests - Untitled List"},
        {"List", "/views/weekly.zvl", "Open requests", "Open requests - weekly List"},
        {"List", "/views/weekly.zvl", "", "weekly List"},
        {"Crosstab", "/views/Owner Crosstab.zvx", "Owner by priority", "Owner by priority - Owner Crosstab"},
        {"Crosstab", "/views/my crosstabs.zvx", "By owner", "By owner - my crosstabs"},
        {"Crosstab", "", "Owner by priority Crosstab", "Owner by priority - Untitled Crosstab"},
        {"Crosstab", "", "Crosstab", "Untitled Crosstab"},
        {"List", "/views/a.b.zvl", "Crosstab", "Crosstab - a.b List"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewWindowCaption(QLatin1String(c.kind), QLatin1String(c.file), QLatin1String(c.title)).toStdString(),
                  c.caption)
            << c.file << " " << c.title;
}

TEST_F(ViewFileTest, AWriterThatAnswersFalseOrRaisesLeavesTheFileAsItWas)
{
    const QString path = FilePath(QStringLiteral("kept.zvl"));
    auto list = ShapedList();
    ASSERT_TRUE(SaveTableViewFile(path, list.get()));
    const QByteArray before = ReadAll(path);

    // The key is set before the writer answers false, so the unchanged file below shows that edits
    // to the memo alone never reach the disk.
    EXPECT_FALSE(WriteViewFile(path, [](TIniMemo& Ini) {
        Ini.WriteString("Half", "Written", "yes");
        return false;
    }));
    // An exception from the writer passes through WriteViewFile to the caller.
    EXPECT_THROW(WriteViewFile(path,
                               [](TIniMemo& Ini) -> bool {
                                   Ini.WriteString("Half", "Written", "yes");
                                   throw Exception("broken");
                               }),
                 Exception);
    EXPECT_EQ(ReadAll(path), before);

    // The crosstab part that raises: "Cannot Save Crosstab", no file change, still changed.
    auto xt = CrosstabOver(list.get());
    // The hook sits on the source list, so it raises while the crosstab's save is writing the
    // source's range.
    list->BeforeIniSaveRange = [](TFilterTable*, QStringList&) { throw Exception("range writer broke"); };
    xt->TitleChanged = true;
    // Here the exception does not reach the caller: the save answers false and shows a message,
    // unlike the list save into a missing folder below, which throws.
    EXPECT_FALSE(SaveTableViewFile(path, xt.get()));
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(xt->ViewChanged());
    // Calling last() on an empty list is undefined, so the test must stop here if no message was
    // shown.
    ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Cannot Save Crosstab");

    // A folder that does not exist: the writer says so, and nothing is marked saved.
    list->BeforeIniSaveRange = nullptr;
    // The successful save at the top cleared the mark, so it is set again for the final check to
    // mean something.
    list->TitleChanged = true;
    EXPECT_THROW(SaveTableViewFile(QDir(files).filePath("missing/x.zvl"), list.get()), Exception);
    EXPECT_TRUE(list->ViewChanged());
}

// The save runs in a program of its own under a file-size limit far below the new file's
// size (root cannot lift that limit by privilege): the write fails part-way.
TEST_F(ViewFileTest, ASaveCutShortByTheFileSizeLimitLeavesTheEarlierFileByteForByte)
{
    // The inner block destroys the list and its crosstab before the helper program starts on the
    // same server directory.
    const QString path = FilePath(QStringLiteral("earlier.zvx"));
    {
        auto list = ShapedList();
        auto xt = CrosstabOver(list.get());
        ASSERT_TRUE(SaveTableViewFile(path, xt.get()));
    }
    const QByteArray before = ReadAll(path);
    // ReadAll also gives an empty array for a missing file, which would make the later comparisons
    // worthless.
    ASSERT_FALSE(before.isEmpty());
    // The limit leaves room for the earlier file but not for the new one. The helper's 200 title
    // lines repeat their text 8 times and come to 23,120 characters, so an earlier file of 2,000
    // bytes gives a limit of 2,256, far too little.
    const QString limit = QString::number(before.size() + 256);
    // The first two modes fail on the limit while writing; crosstab-raise fails in the source's
    // range writer.
    for (const char* mode : {"list", "crosstab", "crosstab-raise"}) {
        QProcess child;
        // Standard output is searched for the result line, so error text must not mix with it.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(vesktest::helperProgram(QStringLiteral("analysis"), QStringLiteral("viewfile")),
                    {dir, path, QLatin1String(mode), limit});
        ASSERT_TRUE(child.waitForFinished(60000)) << mode;
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // The helper ends with 0 even when the save fails and with 2 when its own preparation
        // does, so 0 means the save was really tried.
        ASSERT_EQ(child.exitCode(), 0) << mode << " " << child.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("written=0 changed=1"))) << mode << " " << out.toStdString();
        EXPECT_EQ(ReadAll(path), before) << mode;
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(files).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("earlier.zvx")})
            << mode;
    }
    // The same save without the limit writes the whole file.
    QProcess child;
    child.start(vesktest::helperProgram(QStringLiteral("analysis"), QStringLiteral("viewfile")),
                {dir, path, QStringLiteral("crosstab"), QStringLiteral("100000000")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_TRUE(child.readAllStandardOutput().contains("written=1 changed=0"));
    // The full file exceeds the limit used above, which confirms that those saves could not have
    // fitted.
    EXPECT_GT(ReadAll(path).size(), before.size() + 256);
}

} // namespace
