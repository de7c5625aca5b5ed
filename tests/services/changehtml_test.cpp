// The change-history page: rows of every change kind, groups by editor and minute, hidden
// fields, values that look like markup or like the page's own marks, and a row written by
// the real change-history writer read back from the change table.
#include "services/changehtml.h"

#include "services/changehistory.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "fixedlocale.h"
#include "testenv.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class ChangeHtmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = vesktest::newTempDir(QStringLiteral("server"));
        database = CreateNewServerDirectory(server);
        page.DatabaseName = database;
        page.LongDatefmt = QStringLiteral("yyyy-MM-dd");
        page.ShortTimeFmt = QStringLiteral("HH:mm");
        page.ID = QStringLiteral("7");
        page.TitleName = QStringLiteral("Printer");
    }
    QString Build(const QList<std::tuple<QString, double, QString>>& Rows)
    {
        page.BuildFromRows(Rows);
        return page.HTMLLines().join(QLatin1Char('\r'));
    }
    // The text of the page without tags, blanks made single.
    static QString Text(const QString& Html)
    {
        QString t = Html;
        t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        t.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        return t.replace(QStringLiteral("&amp;"), QStringLiteral("&")).simplified();
    }

    vesktest::USFormatScope us;
    QString server, database;
    TZorvChangeHTML page;
};

} // namespace

// Each kind of change as a row, old values struck through, and one header per editor and
// minute.
TEST_F(ChangeHtmlTest, ChangeKindsAndGroups)
{
    const double t0 = 45000.5; // 2023-03-15 12:00
    const QString html = Build({
        {QStringLiteral("KIM"), t0,
         QStringLiteral("[Log.Edits]\r\n_Title.1=a\r\n_Title.2=b\r\n_STATUS.1=Open\r\nDescription_Date_.2=45000\r\n"
                        "_Product.2=Ink <b>\r\n")},
        {QStringLiteral("KIM"), t0 + 20.0 / 86400, QStringLiteral("[LogRel.Edits]\r\nOther_ID_.2=12\r\nID_.2=7\r\n")},
        {QStringLiteral("KIM"), t0 + 61.0 / 86400,
         QStringLiteral("[LogAtt.Edits]\r\n_Type.2=0\r\n_Name.2=c:\\doc.txt\r\n")},
        {QStringLiteral("LEE"), t0 + 70.0 / 86400,
         QStringLiteral("[LogTime.Edits]\r\nStart_Time_.2=45000.25\r\nEnd_Time_.2=45000.3125\r\nPerson_.2=LEE\r\n"
                        "[Log.Description_]\r\nInf=1,1,4,3,2,1,,\r\nThe oldnw text\r\n")},
    });
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head><title>Change History: 7 Printer\r</title></head><body>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table></body></html>")));
    // Three groups: KIM 12:00 (two rows in one minute), KIM 12:01, LEE 12:01.
    EXPECT_EQ(html.count(QStringLiteral("<th COLSPAN=3")), 3);
    EXPECT_EQ(html.count(QStringLiteral("edit by KIM")), 2);
    const QString text = Text(html);
    EXPECT_TRUE(text.contains(QStringLiteral("Title b a"))) << text.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("b  <strike><font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#008080\">a"
                                             "</font></strike>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Status <Cleared> Open"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Product Ink <b>"))) << text.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Ink &lt;b&gt;")));
    EXPECT_FALSE(text.contains(QStringLiteral("Description Date")));
    EXPECT_TRUE(text.contains(QStringLiteral("Attachment <Added> c:\\doc.txt (Linked to: c:\\doc.txt)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Time Record <Added> 2023-03-15 06:00 LEE 1:30 (hh:mm)")))
        << text.toStdString();
    // The excerpt: "old" struck through, "nw" underlined.
    EXPECT_TRUE(html.contains(QStringLiteral("The <strike><font FACE=\"MS Sans Serif\" SIZE=\"1\" COLOR=\"#008080\">old"
                                             "</font></strike><u><font FACE=\"MS Sans Serif\" SIZE=\"1\" "
                                             "COLOR=\"#0000ff\">nw</font></u> text")))
        << html.toStdString();
    // No change rows: no page at all.
    EXPECT_TRUE(Build({}).isEmpty());
}

// Values holding the page's marks or markup show as typed; the page is otherwise the same.
TEST_F(ChangeHtmlTest, ValuesNeverTurnIntoMarkup)
{
    const QString plain = Build({{QStringLiteral("KIM"), 45000.5, QStringLiteral("[Log.Edits]\r\n_Title.2=Invoice 100\r\n")}});
    const QString marked =
        Build({{QStringLiteral("KIM"), 45000.5,
                QStringLiteral("[Log.Edits]\r\n_Title.2=Invoice #$100 ") + QChar(0xE001) + QStringLiteral("\r\n")}});
    EXPECT_TRUE(marked.contains(QStringLiteral("Invoice #$100 &#xe001;"))) << marked.toStdString();
    QString expected = plain;
    expected.replace(QStringLiteral("Invoice 100"), QStringLiteral("Invoice #$100 &#xe001;"));
    EXPECT_EQ(marked, expected);
    page.TitleName = QStringLiteral("<i>x</i>");
    EXPECT_TRUE(Build({{QStringLiteral("A<B"), 45000.5, QStringLiteral("[Log.Edits]\r\n_Title.2=x\r\n")}})
                    .contains(QStringLiteral("Change History: 7 &lt;i&gt;x&lt;/i&gt;")));
}

// A change of a request written by the real writer is read back from the change table for
// the request's ID only.
TEST_F(ChangeHtmlTest, RowsOfTheRealWriter)
{
    TTable log, changes;
    log.SetDatabaseName(database);
    log.SetTableName(tnLog);
    log.Open();
    for (int id : {7, 8}) {
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(id);
        log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Request %1").arg(id));
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
        log.FieldByName(fn_UPDATED)->SetAsDateTime(45000.5 + id);
        log.Post();
    }
    changes.SetDatabaseName(database);
    changes.SetTableName(tnLogChg);
    TZorvChangeHistory writer;
    writer.SetChangeTable(&changes);
    for (int id : {7, 8}) {
        log.First();
        while (log.FieldByName(fn_ID)->AsInteger() != id)
            log.Next();
        QStringList orig;
        for (int i = 0; i < log.FieldCount(); ++i)
            orig << log.Fields(i)->FieldName() + QLatin1Char('=') +
                        TZorvChangeHistory::GetFieldValueText(log.Fields(i));
        log.Edit();
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Closed <%1>").arg(id));
        log.Post();
        writer.LoginId = QStringLiteral("KIM");
        writer.WriteChangedRecord(id, &orig, false, QString(), QString(), QStringLiteral("Log"), &log);
    }
    page.BuildPage();
    EXPECT_EQ(page.TitleName, QStringLiteral("Request 7"));
    const QString text = Text(page.HTMLLines().join(QLatin1Char('\r')));
    EXPECT_TRUE(text.contains(QStringLiteral("Closed <7> Open"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Closed <8>")));
    EXPECT_TRUE(text.contains(QStringLiteral("edit by KIM")));
    EXPECT_EQ(text.count(QStringLiteral("Field Change")), 1) << text.toStdString();
    page.ID = QStringLiteral("7 OR 1=1");
    page.BuildPage();
    EXPECT_TRUE(page.HTMLLines().isEmpty());
}

// A note's row as the notes table writes it (its text in the column form "Comments_") and
// an attachment's row (its names before its kind) show on the page; the request saved with
// them, nothing of its own changed, adds no row.
TEST_F(ChangeHtmlTest, ANoteOfTheRealWriterShowsAndASaveThatChangedNothingAddsNoRow)
{
    TTable log, notes, changes;
    log.SetDatabaseName(database);
    log.SetTableName(tnLog);
    log.Open();
    log.Append();
    log.FieldByName(fn_ID)->SetAsInteger(7);
    log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Request 7"));
    log.Post();
    changes.SetDatabaseName(database);
    changes.SetTableName(tnLogChg);
    TZorvChangeHistory writer;
    writer.SetChangeTable(&changes);
    writer.LoginId = QStringLiteral("KIM");

    notes.SetDatabaseName(database);
    notes.SetTableName(tnLogCmt);
    notes.Open();
    notes.Append();
    notes.FieldByName(fn_ID)->SetAsInteger(7);
    notes.FieldByName(fn_Comment_ID)->SetAsInteger(-1);
    notes.FieldByName(fn_Comments)->SetAsString(QStringLiteral("Paper tray <2> is bent"));
    notes.Post();
    const QStringList none;
    writer.WriteChangedRecord(7, &none, false, QString(), QString(), QStringLiteral("Logcmt"), &notes);
    EXPECT_TRUE(writer.Posted());

    // An attachment of the table here, whose names come before its kind in the row.
    TTable attachments;
    attachments.SetDatabaseName(database);
    attachments.SetTableName(tnLogAtt);
    attachments.Open();
    attachments.Append();
    attachments.FieldByName(fn_ID)->SetAsInteger(7);
    attachments.FieldByName(fn_Attach_ID)->SetAsInteger(1);
    attachments.FieldByName(fn_Name)->SetAsString(QStringLiteral("Req_00007_01_report.doc"));
    attachments.FieldByName(fnLong_Name_)->SetAsString(QStringLiteral("report.doc"));
    attachments.FieldByName(fn_Type)->SetAsInteger(2);
    attachments.Post();
    writer.WriteChangedRecord(7, &none, false, QString(), QString(), QStringLiteral("Logatt"), &attachments);
    EXPECT_TRUE(writer.Posted());

    QStringList orig;
    for (int i = 0; i < log.FieldCount(); ++i)
        orig << log.Fields(i)->FieldName() + QLatin1Char('=') + TZorvChangeHistory::GetFieldValueText(log.Fields(i));
    writer.WriteChangedRecord(7, &orig, false, QString(), QString(), QStringLiteral("Log"), &log);
    EXPECT_FALSE(writer.Posted());
    changes.Open();
    EXPECT_EQ(changes.RecordCount(), 2);
    EXPECT_TRUE(changes.FieldByName(fn_Change_Info)->AsString().contains(QStringLiteral("Paper tray <2> is bent")));
    changes.Close();

    page.BuildPage();
    const QString text = Text(page.HTMLLines().join(QLatin1Char('\r')));
    EXPECT_TRUE(text.contains(QStringLiteral("Note Paper tray <2> is bent"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Attachment <Added> report.doc (Copied and linked)"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("edit by KIM")), 1) << text.toStdString();
}

// Built in pieces, each ending with a whole change row, the page is the page built at once;
// a page closed early ends as a page with the rows built so far.
TEST_F(ChangeHtmlTest, APageBuiltInPiecesIsThePageBuiltAtOnce)
{
    QList<std::tuple<QString, double, QString>> rows;
    for (int row = 1; row <= 40; ++row) {
        QString info = QStringLiteral("[Log.Edits]\r\n");
        for (int f = 1; f <= 3; ++f)
            info += QStringLiteral("_Title.1=old %1 <%2>\r\n_Title.2=new %1 & %2\r\n").arg(row).arg(f);
        rows.append({row % 2 ? QStringLiteral("KIM") : QStringLiteral("LEE"), 45000.5 + (row / 4) / 1440.0, info});
    }
    const QString whole = Build(rows);
    const QString marked = page.MarkedPage;

    page.StartRows(rows);
    QStringList pieces;
    while (!page.BuildMore(10))
        pieces.append(page.MarkedPage);
    ASSERT_GT(pieces.size(), 5);
    for (const QString& piece : pieces) {
        EXPECT_TRUE(marked.startsWith(piece));
        EXPECT_TRUE(piece.endsWith(QChar(char16_t(0xE000 + cmCellEnd))));
    }
    EXPECT_EQ(page.MarkedPage, marked);
    EXPECT_EQ(page.HTMLLines().join(QLatin1Char('\r')), whole);

    // Ended after the first piece: the rows built so far, then the table's and the page's end.
    page.StartRows(rows);
    page.BuildMore(10);
    const QString first = page.MarkedPage;
    page.EndPage();
    EXPECT_TRUE(page.PageDone());
    EXPECT_EQ(page.MarkedPage, first + QChar(char16_t(0xE000 + cmTableEnd)) + QChar(char16_t(0xE000 + cmEnd)));
    EXPECT_TRUE(page.BuildMore(10));
    EXPECT_TRUE(page.HTMLPage().endsWith(QStringLiteral("</table></body></html>")));
}
