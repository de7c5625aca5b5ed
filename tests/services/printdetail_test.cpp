// The template engine on a real server directory: a request with notes and time rows
// merged into the installed text, RTF and HTML templates, each result compared with its
// expected text and read back by a real RTF reader (unrtf) or HTML parser (html5lib).
#include "services/printdetail.h"

#include "services/formdefs.h"

#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "fixedlocale.h"
#include "hangwatch.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include "platform/db/database.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// Reads a document back with real parsers and prints its text. RTF goes through our own
// brace and control-word check, then unrtf to HTML; HTML (that output or the document)
// goes through html5lib. Lines starting with "ERROR" report what a reader refused.
const char* const ReaderScript = R"PY(
import re, subprocess, sys
import html5lib
kind, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
def rtf_check(text):
    depth, i, n = 0, 0, len(text)
    while i < n:
        c = text[i]
        if c == '{': depth += 1
        elif c == '}':
            depth -= 1
            if depth < 0: print('ERROR unbalanced } at', i); return
        elif c == '\\':
            i += 1
            if i >= n: print('ERROR backslash at end'); return
            if not (text[i].isalpha() or text[i] in '\\{}\'*~-_:|\r\n'):
                print('ERROR bad control symbol', repr(text[i]), 'at', i)
            if text[i] == "'": i += 2
        elif ord(c) > 127: print('ERROR raw non-ASCII character at', i)
        i += 1
    if depth != 0: print('ERROR unbalanced braces, depth', depth)
    if not text.startswith('{\\rtf'): print('ERROR no RTF header')
if kind == 'rtf':
    rtf_check(data.decode('latin-1'))
    html = subprocess.run(['unrtf', '--html', path], capture_output=True, check=True).stdout
    doc = html5lib.parse(html, treebuilder='etree', namespaceHTMLElements=False)
else:
    parser = html5lib.HTMLParser(strict=False, tree=html5lib.getTreeBuilder('etree'), namespaceHTMLElements=False)
    doc = parser.parse(data.decode('utf-8'))
    for pos, code, info in parser.errors:
        print('ERROR', pos, code, info)
def text_of(el):
    parts = [el.text or '']
    for child in el:
        if child.tag in ('br', 'p', 'tr', 'h2', 'h3', 'table', 'hr'): parts.append('\n')
        if child.tag in ('td', 'th'): parts.append('|')
        parts.append(text_of(child))
        parts.append(child.tail or '')
    return ''.join(parts)
body = doc.find('body')
sys.stdout.write(text_of(body if body is not None else doc))
if kind == 'html':
    for a in doc.iter('a'):
        print('\nLINK', a.get('href') or '', a.get('name') or '')
)PY";

// What the reader script printed. The text is the whole output, so it also contains the ERROR
// lines and, for HTML, the LINK lines that tests search for.
struct ReadBack
{
    QStringList errors;
    QString text;
};

// Writes the document and the script to a fresh directory and runs the script on it. The kind
// serves as file extension and as the script's choice between its RTF and HTML branches. The
// checks are EXPECT ones because ASSERT needs a function that returns void.
ReadBack ReadWithParsers(const QString& kind, const QStringList& lines)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("readback"));
    const QString doc = dir + QStringLiteral("/doc.") + kind;
    QFile out(doc);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    // Closing flushes the file, which the other process is about to open.
    out.close();
    QFile script(dir + QStringLiteral("/reader.py"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(ReaderScript);
    script.close();
    QProcess p;
    // The Debian interpreter: its html5lib package is the one the test command installs.
    p.start(QStringLiteral("/usr/bin/python3"), {script.fileName(), kind, doc});
    // False after 60 seconds without an end, so a reader that hangs fails the test instead of
    // blocking it.
    EXPECT_TRUE(p.waitForFinished(60000));
    // The script runs unrtf with check=True, so a converter that fails ends the script with a
    // traceback and a nonzero code; the message shows that traceback.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ReadBack result;
    const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
    // Goes by the start of the line, so a document whose own text begins a line with ERROR would
    // be counted as refused.
    for (const QString& line : stdoutText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ERROR")))
            result.errors.append(line);
    }
    result.text = stdoutText;
    return result;
}

// The program's form layouts for one test: one default layout of two columns, in a set
// whose alias map pairs the effort fields.
struct LayoutScope
{
    // Remembers the global FormDefs before pointing it at the local set; the destructor puts it
    // back, so the layout does not reach other tests.
    LayoutScope() : saved(FormDefs)
    {
        TZorvFormDef* def = defs.AddFormDef(QStringLiteral("Default"));
        // Semicolons part the fields of a column. The left column lists status and owner, the
        // right one priority and estimated effort. The actual effort isn't named here: it appears
        // below the estimate in the expected documents through the alias map.
        def->Columns = {QStringLiteral("status_;owner_"), QStringLiteral("priority_;est_effort_"), QString(), QString()};
        FormDefs = &defs;
    }
    ~LayoutScope() { FormDefs = saved; }
    // The alias map needs the schema names, which the fixture builds first.
    void PairEfforts() { defs.AliasMap = EffortPairs; }
    TZorvFormDefs* saved;
    TZorvFormDefs defs{nullptr, nullptr};
};

// Normalises line ends of a document text: values carry CR LF inside lines.
QString Joined(const QStringList& lines)
{
    // Joins with LF first and then turns the CR LF pairs inside values into LF, so a memo's line
    // breaks and the document's own compare equal to the LF line ends of the expected texts.
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Fixture with a new server directory, three requests, two notes and a time row on request 1, and
// a printer wired to them. SetUp leaves log on request 1, which is the record a build merges when
// PrintAll is off. Members are destroyed in reverse order, so the printer goes before the tables
// it points to.
class PrintDetailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        server = vesktest::newTempDir(QStringLiteral("server"));
        databaseDir = CreateNewServerDirectory(server);
        revisions.DatabaseName = databaseDir;
        cache.Database = Session().OpenDatabase(databaseDir);
        cache.Revisions = &revisions;
        for (TTable* t : {&log, &notes, &times}) {
            t->SetDatabaseName(databaseDir);
        }
        log.SetTableName(tnLog);
        notes.SetTableName(tnLogCmt);
        times.SetTableName(tnLogTime);
        log.Open();
        notes.Open();
        times.Open();
        // Request 1 gathers the hard cases: braces, a backslash, a non-ASCII name, markup, an
        // entity written out, quotes, a tab and runs of blanks over three lines.
        AddRequest(1, QStringLiteral("Printer {jam} in C:\\Temp"), QStringLiteral("Open"),
                   QStringLiteral("Kim M\u00fcller"),
                   QStringLiteral("Paper <b>&amp; toner</b>\r\nSecond \"line\"\r\nThird\tline  with  blanks"));
        AddRequest(2, QStringLiteral("Mail server down"), QStringLiteral("Closed"), QStringLiteral("Lee"),
                   QStringLiteral("No mail since 9:00"));
        // The null description gives a record whose memo is empty.
        AddRequest(3, QStringLiteral("New laptop"), QStringLiteral("Open"), QStringLiteral("Ana"), QString());
        // The day fraction is the time: 45000.375 is 3/15/2023 at 0.375 * 24 = 9:00 AM, and the
        // 45001.5 of the next note is noon on the following day.
        AddNote(1, 1, 45000.375, QStringLiteral("KIM"), QStringLiteral("Opened the tray {left}"));
        AddNote(1, 2, 45001.5, QStringLiteral("LEE"), QStringLiteral("Replaced roller\r\nWorks again"));
        AddTime(1, 1, 45001.25, QStringLiteral("LEE"), QStringLiteral("Repair"));
        // Appending leaves the cursor on the last request, while the tests expect request 1.
        log.First();
        printer.MainTable = &log;
        printer.LookupCache = &cache;
        layout.PairEfforts();
        // Maps the table names used in tags to the open detail tables. A name that isn't known
        // gives null, and a tag with such a name stays in the text as written.
        printer.OnFindTable = [this](TPrintDetail*, const QString& name) -> TDataSet* {
            if (name == QLatin1String("logcmt"))
                return &notes;
            if (name == QLatin1String("logtime"))
                return &times;
            return nullptr;
        };
    }

    void AddRequest(int id, const QString& title, const QString& status, const QString& owner, const QString& desc)
    {
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(id);
        log.FieldByName(fn_Title)->SetAsString(title);
        log.FieldByName(fn_STATUS)->SetAsString(status);
        log.FieldByName(fn_OWNER)->SetAsString(owner);
        log.FieldByName(fn_PRIORITY)->SetAsString(QStringLiteral("High"));
        // Efforts are 1.5, 3 and 4.5 for requests 1 to 3. The actual effort is left unset, which
        // is why its label stands without a value in the expected documents.
        log.FieldByName(fn_Est_Effort)->SetAsFloat(id * 1.5);
        log.FieldByName(fnDescription_)->SetAsString(desc);
        log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(45000.5 + id);
        log.Post();
    }
    void AddNote(int id, int noteId, TDateTime when, const QString& by, const QString& text)
    {
        // The note is tied to its request by the id field alone; the request isn't looked up, so
        // the caller must pass an id that AddRequest used.
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(id);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(noteId);
        notes.FieldByName(fn_Comment_Date)->SetAsDateTime(when);
        notes.FieldByName(fn_Updated_By)->SetAsString(by);
        notes.FieldByName(fn_Comments)->SetAsString(text);
        notes.Post();
    }
    void AddTime(int id, int timeId, TDateTime start, const QString& person, const QString& text)
    {
        times.Append();
        times.FieldByName(fnID_)->SetAsInteger(id);
        times.FieldByName(fnTime_ID_)->SetAsInteger(timeId);
        times.FieldByName(fnStart_Time_)->SetAsDateTime(start);
        times.FieldByName(fnPerson_)->SetAsString(person);
        times.FieldByName(fnDescription_)->SetAsString(text);
        times.Post();
    }
    void AddLookupRow(const QString& code, const QString& description)
    {
        // Adds a status code and its description through a table of its own. Both callers do this
        // before the build that asks the cache for the status table.
        TTable table;
        table.SetDatabaseName(databaseDir);
        table.SetTableName(tnStatus);
        table.Open();
        table.Append();
        table.FieldByName(fn_STATUS)->SetAsString(code);
        table.FieldByName(fnDescription_)->SetAsString(description);
        table.FieldByName(fn_Inactive)->SetAsInteger(0);
        table.Post();
    }
    // Joins with CR LF and adds no line end after the last line, so the template has exactly the
    // lines given. The ASSERT leaves this helper alone: a test goes on after it, though marked as
    // failed.
    static void WriteTemplate(const QString& file, const QStringList& lines)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    }
    // The name is appended as it is, so this relies on the directory ending in a separator.
    QString Template(const QString& name) const { return InstalledTemplateDir() + name; }

    // Declared first, so the US formats are in force before the other members exist. The expected
    // dates such as 3/15/2023 9:00:00 AM depend on it.
    vesktest::USFormatScope us;
    QString server;
    QString databaseDir;
    TZorvRevisions revisions;
    TZorvLookupCache cache;
    TTable log, notes, times;
    TPrintDetail printer;
    // Declared last and so destroyed first: the global layouts are restored while the tables and
    // the printer still exist.
    LayoutScope layout;
};

} // namespace


// One request (notes, time rows, a three-line description with markup, braces, a
// backslash, tabs, runs of blanks and a non-ASCII name) merged into the installed
// templates: the exact document, and what a real reader makes of it.
TEST_F(PrintDetailTest, InstalledTemplatesGiveTheExpectedDocuments)
{
    struct Case
    {
        QString file;
        int format;
        QString golden;
    };
    // The same record in three formats. The description shows the difference: plain line breaks in
    // text, \par and then \line in RTF, <br> in HTML. The RTF and HTML layouts set the two columns
    // side by side, so the actual effort, third in the right column, stands beside an empty left
    // cell.
    const Case cases[] = {
        {QStringLiteral("Default.txt"), pdText, QString::fromUtf8(R"GOLD(Work Request 1: Printer {jam} in C:\Temp
========================================================================

STATUS_:             Open
OWNER_:              Kim Müller

PRIORITY_:           High
Est_Effort_:         1.5
Act_Effort_:         


Description_:
Paper <b>&amp; toner</b>
Second "line"
Third line  with  blanks

Resolution_:


Notes: 2
3/15/2023 9:00:00 AM KIM
Opened the tray {left}

3/16/2023 12:00:00 PM LEE
Replaced roller
Works again


Time records: 1
3/16/2023 6:00 AM    LEE                   Repair

------------------------------------------------------------------------)GOLD")},
        {QStringLiteral("Default.rtf"), pdRTF, QString::fromUtf8(R"GOLD({\rtf1\ansi\ansicpg1252\deff0\uc1
{\fonttbl{\f0\fswiss Arial;}{\f1\fmodern Courier New;}{\f2\fswiss Arial;}}
{\colortbl;\red0\green0\blue128;\red0\green0\blue0;}
\pard\plain\f2\fs20
\pard\plain\f2\fs28\b Work Request 1: Printer \{jam\} in C:\\Temp\plain\f2\fs20
\par \pard\tx2400\tx4800\tx7200
\par 
\par \plain\f2\fs16\cf1 STATUS_:\tab \plain\f2\fs16\cf0 Open
\tab \plain\f2\fs16\cf1 PRIORITY_:\tab \plain\f2\fs16\cf0 High
\par \plain\f2\fs16\cf1 OWNER_:\tab \plain\f2\fs16\cf0 Kim M\u252\'3fller
\tab \plain\f2\fs16\cf1 Est_Effort_:\tab \plain\f2\fs16\cf0 1.5
\par \tab
\tab \plain\f2\fs16\cf1 Act_Effort_:\tab \plain\f2\fs16\cf0 


\par \par \pard\plain\f2\fs20\b Description_:\plain\f2\fs20
\par \pard\li360 Paper <b>&amp; toner</b>
\par \pard\li360\plain\f2\fs20 Second "line"
\line Third	line  with  blanks
\par \par \pard\plain\f2\fs20\b Resolution_:\plain\f2\fs20
\par \pard\li360 
\par \par \pard\plain\f2\fs20\b Notes: 2\plain\f2\fs20
\par \pard\li360\plain\f2\fs16\cf1 3/15/2023 9:00:00 AM  KIM\plain\f2\fs20
\par \pard\li360 Opened the tray \{left\}
\par \pard\li360\plain\f2\fs16\cf1 3/16/2023 12:00:00 PM  LEE\plain\f2\fs20
\par \pard\li360 Replaced roller
\par \pard\li360\plain\f2\fs20 Works again

\par \par \pard\plain\f2\fs20\b Time records: 1\plain\f2\fs20
\par \pard\li360\tx2400\tx4000 3/16/2023 6:00 AM\tab LEE\tab Repair

\par \pard ------------------------------------------------------------
\par \page
})GOLD")},
        {QStringLiteral("Default.htm"), pdHTML, QString::fromUtf8(R"GOLD(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Work Request</title>
</head>
<body>

<h2>Work Request 1: Printer {jam} in C:\Temp</h2>
<table border="0" cellpadding="2" cellspacing="0" width="100%">
<tr><td height="10"></td></tr>
<tr>
<td valign="bottom" width=24%><font color=#000000 size=1 face=Arial>STATUS_:</font></td> <td valign="bottom" width=26%><font color=#000000 size=1 face=Arial>Open</font></td>
<td valign="bottom" width=24%><font color=#000000 size=1 face=Arial>PRIORITY_:</font></td> <td valign="bottom" width=26%><font color=#000000 size=1 face=Arial>High</font></td>
</tr>
<tr>
<td valign="bottom" width=24%><font color=#000000 size=1 face=Arial>OWNER_:</font></td> <td valign="bottom" width=26%><font color=#000000 size=1 face=Arial>Kim Müller</font></td>
<td valign="bottom" width=24%><font color=#000000 size=1 face=Arial>Est_Effort_:</font></td> <td valign="bottom" width=26%><font color=#000000 size=1 face=Arial>1.5</font></td>
</tr>
<tr>
<td height="10"></td> <td height="10"></td>
<td valign="bottom" width=24%><font color=#000000 size=1 face=Arial>Act_Effort_:</font></td> <td valign="bottom" width=26%><font color=#000000 size=1 face=Arial></font></td>
</tr>

</table>

<h3>Description_</h3>
<p>Paper &lt;b&gt;&amp;amp; toner&lt;/b&gt;
<br>Second &quot;line&quot;
<br>Third&nbsp;&nbsp;&nbsp; line&nbsp;&nbsp;with&nbsp;&nbsp;blanks</p>
<h3>Resolution_</h3>
<p></p>
<h3>Notes: 2</h3>
<table border="1" cellpadding="2" cellspacing="0">
<tr><th>Date</th><th>By</th><th>Note</th></tr>

<tr><td>3/15/2023 9:00:00 AM</td><td>KIM</td><td>Opened the tray {left}</td></tr>
<tr><td>3/16/2023 12:00:00 PM</td><td>LEE</td><td>Replaced roller
<br>Works again</td></tr>

</table>
<h3>Time records: 1</h3>
<table border="1" cellpadding="2" cellspacing="0">
<tr><th>Start</th><th>Person</th><th>Work</th></tr>

<tr><td>3/16/2023 6:00 AM</td><td>LEE</td><td>Repair</td></tr>

</table>
<hr>
</body>
</html>)GOLD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // One printer does all three builds, so a build must also replace the format and lines the
        // one before it left.
        printer.TemplateFile = Template(c.file);
        printer.BuildDocument();
        // The format isn't set by the test; the build derives it from the template's extension.
        EXPECT_EQ(printer.OutputFormat, c.format);
        EXPECT_EQ(Joined(printer.DocLines), c.golden);
        // Plain text has no syntax a parser could refuse, so the exact comparison is all there is.
        if (c.format == pdText)
            continue;
        const ReadBack back = ReadWithParsers(c.format == pdRTF ? QStringLiteral("rtf") : QStringLiteral("html"),
                                              printer.DocLines);
        EXPECT_EQ(back.errors, QStringList());
        // The values appear here as they were stored, without escapes: a reader must get back what
        // was put into the record. Each is a single line, because line breaks read back
        // differently in each format.
        for (const QString& value : {QStringLiteral("Printer {jam} in C:\\Temp"), QStringLiteral("Kim M\u00fcller"),
                                     QStringLiteral("Paper <b>&amp; toner</b>"), QStringLiteral("Second \"line\""),
                                     QStringLiteral("Opened the tray {left}"), QStringLiteral("Works again")})
            EXPECT_TRUE(back.text.contains(value)) << value.toStdString();
    }
}

// Values that would end an RTF group, start a control word or leave ASCII, in field
// values, labels and lookup-column values alike.
TEST_F(PrintDetailTest, EveryValueGivesValidRtf)
{
    // Request 1 has the status Open, so [status_:description_] finds this row. Its text mixes
    // group and control characters with a dash, accents and a character beyond 16 bits.
    AddLookupRow(QStringLiteral("Open"), QStringLiteral("Waiting {for} \\parts\\ \u2013 \u00e9t\u00e9 \U0001F600"));
    // Offers a lookup table for the status field alone, whatever the case of its name; for other
    // fields there is none.
    printer.OnFindTableCache = [this](TPrintDetail*, const QString&, const QString& field) -> TZorvTableCache* {
        return field.compare(fn_STATUS, Qt::CaseInsensitive) == 0 ? cache.GetTableCache(tnStatus) : nullptr;
    };
    // The label comes from the field, not from the record, so it takes another way into the
    // document and needs its own check for escapes.
    log.FieldByName(fn_OWNER)->SetDisplayLabel(QStringLiteral("Owner {main} \\ \u00fc"));
    const QString dir = vesktest::newTempDir(QStringLiteral("rtf"));
    WriteTemplate(dir + QStringLiteral("/t.rtf"),
                  {QStringLiteral("{\\rtf1\\ansi\\uc1 {\\fonttbl{\\f0 Arial;}}"),
                   QStringLiteral("\\pard [owner_!label]: [owner_] / [status_:description_]\\par"),
                   QStringLiteral("[title_]\\par"), QStringLiteral("}")});
    printer.TemplateFile = dir + QStringLiteral("/t.rtf");
    printer.BuildDocument();
    const QString doc = Joined(printer.DocLines);
    // The u with umlaut is code 252, followed by the question mark 3f for readers without Unicode.
    EXPECT_TRUE(doc.contains(QStringLiteral("Owner \\{main\\} \\\\ \\u252\\'3f: Kim M\\u252\\'3fller")));
    // RTF codes are signed 16-bit numbers, so units above 32767 come out negative. The last
    // character is the surrogate pair D83D DE00, or 55357 and 56832; less 65536 these are -10179
    // and -8704, each with its own fallback.
    EXPECT_TRUE(doc.contains(QStringLiteral("Waiting \\{for\\} \\\\parts\\\\ \\u8211\\'3f \\u233\\'3ft\\u233\\'3f \\u-10179\\'3f\\u-8704\\'3f")));
    const ReadBack back = ReadWithParsers(QStringLiteral("rtf"), printer.DocLines);
    EXPECT_EQ(back.errors, QStringList());
    EXPECT_TRUE(back.text.contains(QStringLiteral("Owner {main} \\ \u00fc: Kim M\u00fcller"))) << back.text.toStdString();
    // Stops before the character beyond 16 bits, which is checked in the written document but not
    // in what the reader returns.
    EXPECT_TRUE(back.text.contains(QStringLiteral("Waiting {for} \\parts\\ \u2013 \u00e9t\u00e9"))) << back.text.toStdString();
    EXPECT_TRUE(back.text.contains(QStringLiteral("Printer {jam} in C:\\Temp")));
}

TEST_F(PrintDetailTest, LabelsAndLookupValuesAreEncodedInHtml)
{
    // The description has every character that HTML text must encode here: angle brackets, an
    // ampersand and quotes.
    AddLookupRow(QStringLiteral("Open"), QStringLiteral("<i>Waiting</i> & \"parts\""));
    printer.OnFindTableCache = [this](TPrintDetail*, const QString&, const QString& field) -> TZorvTableCache* {
        return field.compare(fn_STATUS, Qt::CaseInsensitive) == 0 ? cache.GetTableCache(tnStatus) : nullptr;
    };
    log.FieldByName(fn_OWNER)->SetDisplayLabel(QStringLiteral("<b>Owner</b>"));
    const QString dir = vesktest::newTempDir(QStringLiteral("html"));
    WriteTemplate(dir + QStringLiteral("/t.html"),
                  {QStringLiteral("<!DOCTYPE html><html><body>"),
                   QStringLiteral("<p>[owner_!label] [status_:description_] [status_:description_!label] [status_:nothing_]</p>"),
                   QStringLiteral("</body></html>")});
    printer.TemplateFile = dir + QStringLiteral("/t.html");
    printer.BuildDocument();
    EXPECT_EQ(printer.OutputFormat, pdHTML);
    // Index 1 is the template's second line, and value() gives an empty string instead of failing
    // when the document is shorter. The label form of a lookup column gives a fixed text, and the
    // unknown column nothing_ gives nothing, which leaves the blank before </p>.
    EXPECT_EQ(printer.DocLines.value(1), QStringLiteral("<p>&lt;b&gt;Owner&lt;/b&gt; &lt;i&gt;Waiting&lt;/i&gt; &amp; "
                                                        "&quot;parts&quot; LABEL NEEDED HERE </p>"));
    const ReadBack back = ReadWithParsers(QStringLiteral("html"), printer.DocLines);
    EXPECT_EQ(back.errors, QStringList());
    // After parsing, the markup must be readable text again; had it gone in raw, the parser would
    // have made elements of it and the brackets would be missing.
    EXPECT_TRUE(back.text.contains(QStringLiteral("<b>Owner</b> <i>Waiting</i> & \"parts\"")));
}

// The tag grammar on single lines: what resolves, what stays as written, and the HTML
// and RTF forms of a three-line memo.
TEST_F(PrintDetailTest, TagsOfOneLine)
{
    // ProcessLine is called without a build, so the format a build would take from the extension
    // has to be set by hand, and the record chosen.
    printer.OutputFormat = pdHTML;
    log.First();
    struct Case
    {
        QString line;
        QString expected;
    };
    // An unknown field or table, a stray bracket and a tag that doesn't close stay as written, and
    // names match in any case. In the memo a tab becomes three hard spaces and a plain one, and a
    // double blank two hard spaces. The count of log takes in all 3 requests, while the notes and
    // times are those of request 1.
    const Case html[] = {
        {QStringLiteral("[no_such_field_] and [title_]"), QStringLiteral("[no_such_field_] and Printer {jam} in C:\\Temp")},
        {QStringLiteral("x ] [id_] y"), QStringLiteral("x ] 1 y")},
        {QStringLiteral("open [id_ and more"), QStringLiteral("open [id_ and more")},
        {QStringLiteral("[nothing.id_]"), QStringLiteral("[nothing.id_]")},
        {QStringLiteral("[ID_!LABEL]:[Id_]"), QStringLiteral("ID_:1")},
        {QStringLiteral("[description_]"),
         QStringLiteral("Paper &lt;b&gt;&amp;amp; toner&lt;/b&gt;\r\n<br>Second &quot;line&quot;\r\n"
                        "<br>Third&nbsp;&nbsp;&nbsp; line&nbsp;&nbsp;with&nbsp;&nbsp;blanks")},
        {QStringLiteral("[logcmt!recordcount] [logtime!recordcount] [log!recordcount]"), QStringLiteral("2 1 3")},
    };
    for (const Case& c : html)
        EXPECT_EQ(printer.ProcessLine(c.line), c.expected) << c.line.toStdString();

    printer.OutputFormat = pdRTF;
    // Called for its effect on the printer: the paragraph settings of this line are remembered for
    // the memo merged next. The two calls can't be swapped.
    printer.ProcessLine(QStringLiteral("\\pard\\li720\\fi-360\\plain\\f2\\fs20 \\line [x]"));
    // The first break of the memo starts a new paragraph with the remembered settings, without the
    // first-line indent \fi-360, so the continuation isn't pulled to the left. The second break is
    // a mere \line inside that paragraph.
    EXPECT_EQ(printer.ProcessLine(QStringLiteral("[description_]")),
              QStringLiteral("Paper <b>&amp; toner</b>\r\n\\par \\pard\\li720\\plain\\f2\\fs20 Second \"line\"\r\n"
                             "\\line Third\tline  with  blanks"));

    printer.OutputFormat = pdText;
    // The tag comes back unchanged; what marks it as a control line is the flag checked next, and
    // its stops stay in force for the lines that follow.
    EXPECT_EQ(printer.ProcessLine(QStringLiteral("[$tabs 10,20]")), QStringLiteral("[$tabs 10,20]"));
    EXPECT_TRUE(printer.ControlLineFlag());
    // Stops are columns counted from 1: 8 blanks after a put b in column 10, and 9 blanks after b
    // put c in column 20. No stop is left for the third tab, so it stays.
    EXPECT_EQ(printer.ProcessLine(QStringLiteral("a\tb\tc\td")), QStringLiteral("a        b         c\td"));
    // A stop past the widest line is not taken: its tab stays, and no line is padded to
    // a column a template names by mistake (or on purpose).
    printer.ProcessLine(QStringLiteral("[$tabs 2147483647,5,1024,1025,99999999]"));
    // 1024 is the last column accepted and 1025 the first one refused. The refused stops leave no
    // gap: the two that remain are used for the first and second tab.
    EXPECT_EQ(printer.TabStops(), (std::vector<int>{5, 1024}));
    // b stands in column 5, and 1018 blanks fill columns 6 to 1023, so c lands in column 1024.
    EXPECT_EQ(printer.ProcessLine(QStringLiteral("a\tb\tc\td")), QStringLiteral("a   b") + QString(1018, QLatin1Char(' ')) + QStringLiteral("c\td"));
    printer.ProcessLine(QStringLiteral("[$tabs 10,20]"));
    // A section tag is taken out and flagged, and the rest of the line is returned unmerged: [id_]
    // is still there because the row it should come from isn't chosen yet.
    EXPECT_EQ(printer.ProcessLine(QStringLiteral("[logcmt!start] [id_]")), QStringLiteral(" [id_]"));
    EXPECT_TRUE(printer.SectionStartFlag());
}

TEST_F(PrintDetailTest, ListOfRequestsWithTableLinksAndAnchors)
{
    // The visible fields are the list's columns, so three remain here; the checks after the build
    // expect this same choice.
    for (int i = 0; i < log.FieldCount(); ++i)
        log.Fields(i)->SetVisible(i < 3);
    log.FieldByName(fn_PRIORITY)->SetTag(0x8000);
    int starts = 0, changes = 0, stops = 0;
    printer.OnPercentStart = [&](TPrintDetail*) { ++starts; };
    printer.OnPercentChange = [&](TPrintDetail*) { ++changes; };
    printer.OnPercentStop = [&](TPrintDetail*) { ++stops; };
    printer.TemplateFile = Template(QStringLiteral("Table.htm"));
    printer.PrintAll = true;
    printer.Options = tpoWriteTable;
    printer.TableTitle = QStringLiteral("Open <requests>");
    printer.BuildDocument();
    // Three records are written twice, once as rows of the list and once as detail sections, which
    // makes six steps.
    EXPECT_EQ(printer.PercentTotal, 6);
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    const QString doc = Joined(printer.DocLines);
    EXPECT_TRUE(doc.contains(QStringLiteral("<h2>\nOpen &lt;requests&gt;\n</h2>")));
    // The part between the section tags repeats for each request, while the head and the end of
    // the page are written once.
    EXPECT_EQ(doc.count(QStringLiteral("<h3>Work Request")), 3);
    EXPECT_EQ(doc.count(QStringLiteral("<body>")), 1);
    EXPECT_EQ(doc.count(QStringLiteral("</html>")), 1);
    const ReadBack back = ReadWithParsers(QStringLiteral("html"), printer.DocLines);
    EXPECT_EQ(back.errors, QStringList());
    // The script prints the link target and then the name, with a blank between. A list link has
    // no name, so its line ends in a blank; an anchor has no target, so two blanks follow LINK.
    // Together they show that each row's link has a section to lead to.
    for (int id = 1; id <= 3; ++id) {
        EXPECT_TRUE(back.text.contains(QStringLiteral("LINK #log.Det.%1 \n").arg(id)));
        EXPECT_TRUE(back.text.contains(QStringLiteral("LINK  log.Det.%1\n").arg(id)));
    }
    // The build must leave visibility as it was set above: the first field shown, the sixth and
    // the tagged priority field hidden.
    EXPECT_TRUE(log.Fields(0)->Visible());
    EXPECT_FALSE(log.Fields(5)->Visible());
    EXPECT_FALSE(log.FieldByName(fn_PRIORITY)->Visible());

    // The list alone: the table without links and no per-record sections.
    printer.Options = tpoWriteTable | tpoNoDetail;
    printer.BuildDocument();
    const QString list = Joined(printer.DocLines);
    // One heading row and three records.
    EXPECT_EQ(list.count(QStringLiteral("<tr>")), 4);
    EXPECT_FALSE(list.contains(QStringLiteral("href")));
    EXPECT_FALSE(list.contains(QStringLiteral("<h3>")));
    // Leaving out the sections must not take the page's head and end with them.
    EXPECT_TRUE(list.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>")));
    EXPECT_TRUE(list.endsWith(QStringLiteral("</body>\n</html>")));
    EXPECT_EQ(ReadWithParsers(QStringLiteral("html"), printer.DocLines).errors, QStringList());

    // Without the table option the marked block goes.
    printer.Options = 0;
    // The same printer builds again with no options, so neither the list nor the missing details
    // of the last build may carry over. The three sections are back.
    printer.BuildDocument();
    EXPECT_FALSE(Joined(printer.DocLines).contains(QStringLiteral("<table border=\"1\"")));
    EXPECT_EQ(Joined(printer.DocLines).count(QStringLiteral("<h3>Work Request")), 3);
}

// A refresh during a progress event starts no second build and leaves the running one
// alone.
TEST_F(PrintDetailTest, NestedBuildReturnsAtOnce)
{
    printer.TemplateFile = Template(QStringLiteral("Default.txt"));
    printer.PrintAll = true;
    int nested = 0;
    // Runs in the middle of the outer build. It copies both line lists first, so a nested call
    // that cleared or extended either of them would show.
    printer.OnPercentChange = [&](TPrintDetail* sender) {
        const QStringList before = sender->DocLines;
        const QStringList ext = sender->DocLinesExt;
        // Returns because Building is set. Without that check the inner build would raise the
        // event again and call itself without end.
        sender->BuildDocument();
        EXPECT_EQ(sender->DocLines, before);
        EXPECT_EQ(sender->DocLinesExt, ext);
        EXPECT_TRUE(sender->Building);
        ++nested;
    };
    printer.BuildDocument();
    // One event per request, as no list table is written here.
    EXPECT_EQ(nested, 3);
    EXPECT_FALSE(printer.Building);
    // Three headings mean that the outer build went on to the end after each interruption.
    EXPECT_EQ(Joined(printer.DocLines).count(QStringLiteral("Work Request ")), 3);
}

TEST_F(PrintDetailTest, DetailSectionWithoutRowsDisappears)
{
    // Request 2 has no notes and no time rows. Locate also makes it the current record, which is
    // the one merged as PrintAll is off.
    ASSERT_TRUE(log.Locate(fn_ID, 2, {}));
    printer.TemplateFile = Template(QStringLiteral("Default.rtf"));
    printer.BuildDocument();
    const QString doc = Joined(printer.DocLines);
    // The counts stand outside the sections and read 0, and the next heading follows directly: the
    // lines between the start and end tags are gone, formatting included.
    EXPECT_TRUE(doc.contains(QStringLiteral("Notes: 0\\plain\\f2\\fs20\n\\par \\par \\pard\\plain\\f2\\fs20\\b Time records: 0")));
    // KIM wrote a note on request 1, so the name here would mean that the notes weren't limited to
    // the current request.
    EXPECT_FALSE(doc.contains(QStringLiteral("KIM")));
    EXPECT_EQ(ReadWithParsers(QStringLiteral("rtf"), printer.DocLines).errors, QStringList());
}

TEST_F(PrintDetailTest, FailuresRestoreTheEngine)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("bad"));
    WriteTemplate(dir + QStringLiteral("/t.doc"), {QStringLiteral("raw [id_]")});
    printer.TemplateFile = dir + QStringLiteral("/t.doc");
    // Hidden before the first failure and checked after the second, to show that neither build
    // changes it.
    log.Fields(3)->SetVisible(false);
    try {
        printer.BuildDocument();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown template format: ") + dir + QStringLiteral("/t.doc"));
    }
    // The template is loaded before its format is refused, so its lines can still be read here.
    EXPECT_EQ(printer.DocLinesExt, QStringList{QStringLiteral("raw [id_]")});
    EXPECT_FALSE(printer.Building);

    // A second kind of failure: the template is good, but the main table of a new server directory
    // has no rows.
    TTable empty;
    empty.SetDatabaseName(databaseDir);
    empty.SetTableName(tnLogRel);
    empty.Open();
    printer.MainTable = &empty;
    printer.TemplateFile = Template(QStringLiteral("Default.htm"));
    try {
        printer.BuildDocument();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("There is no information to report."));
    }
    // Cleared on both ways out; if it stayed set, later builds would return at once without a
    // document.
    EXPECT_FALSE(printer.Building);
    EXPECT_FALSE(log.Fields(3)->Visible());
}

// A template of many short lines, each padded to the farthest tab stop, would write far
// more than its own size: the merge stops at its bound and says so, instead of growing
// until memory runs out; a long template within the bound still merges whole.
TEST_F(PrintDetailTest, AMergeStopsAtItsBoundAndSaysSo)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("wide"));
    const QString path = dir + QStringLiteral("/wide.txt");
    // 1024 is the widest stop the engine takes, so each short line costs as much as a line can
    // through one tab.
    QByteArray text = "[$tabs 1024]\r\n";
    text.reserve(20000 * 5 + 16);
    // 20,000 lines of 5 bytes are about 100 KB of template, but padded to 1024 columns they would
    // make some 20 million characters.
    for (int i = 0; i < 20000; ++i)
        text += "A\tB\r\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    printer.TemplateFile = path;
    try {
        printer.BuildDocument();
        ADD_FAILURE() << "no exception; the document has " << printer.DocLines.size() << " lines";
    } catch (const Exception& e) {
        // Compares the start of the message, so the details after the colon are free to change.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The document is too large: "))) << e.Message().toStdString();
    }
    // The lines merged before the bound was reached are dropped, so a caller can't take half a
    // document for a whole one.
    EXPECT_TRUE(printer.DocLines.isEmpty());
    EXPECT_FALSE(printer.Building);

    // 5,000 lines at column 1024 stay within it.
    text = "[$tabs 1024]\r\n";
    for (int i = 0; i < 5000; ++i)
        text += "A\tB\r\n";
    // The second text is shorter than the first; without the truncation the rest of the old lines
    // would remain behind it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // The printer that just refused a merge is used again, and it reads the changed file anew
    // under the same path.
    printer.BuildDocument();
    // A, 1022 blanks and B make 1024 characters, with B in the column of the stop.
    EXPECT_EQ(printer.DocLines.count(QStringLiteral("A") + QString(1022, QLatin1Char(' ')) + QStringLiteral("B")), 5000);
}

// A long list's Detail Report through the shipped list template: 10,000 requests, each
// with a description of 3,000 characters, about 30 million characters in all. What the
// document holds grows with the records; only the padding of tab stops is bounded.
TEST_F(PrintDetailTest, ALongListsDetailReportBuilds)
{
    constexpr int Requests = 10000;
    QString description;
    // Numbered sentences are added until there are at least 3000 characters, and the cut below
    // makes it exactly 3000. The text has no line break, so a merged description stays on one
    // document line.
    for (int i = 0; description.size() < 3000; ++i)
        description += QStringLiteral("Line %1 of the request's description. ").arg(i);
    description.truncate(3000);
    // Closed while the rows are inserted past it with SQL, and opened again below so that it reads
    // them.
    log.Close();
    TDatabase* db = Session().OpenDatabase(databaseDir);
    // One transaction for the whole batch, which spares a commit for each of the 10,000 rows.
    db->StartTransaction();
    // Ids start at 100, clear of the fixture's requests 1 to 3. The values are bound to
    // placeholders, so the apostrophe in the description needs no quoting.
    for (int id = 100; id < 100 + Requests; ++id)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_),
                    {id, QStringLiteral("Request %1").arg(id), QStringLiteral("Open"), description});
    db->Commit();
    log.Open();
    for (int i = 0; i < log.FieldCount(); ++i)
        log.Fields(i)->SetVisible(i < 3);
    printer.TemplateFile = Template(QStringLiteral("Table.htm"));
    printer.PrintAll = true;
    printer.Options = tpoWriteTable;
    printer.BuildDocument();
    // Built after the merge, because the printer then has the HTML format and escapes the text as
    // it did in the document.
    const QString probe = QStringLiteral("<p>") + printer.EscapeValue(description) + QStringLiteral("</p>");
    // Counts whole lines, so a description that was cut, split or left out lowers the number. The
    // fixture's three requests have other descriptions and don't add to it.
    EXPECT_EQ(printer.DocLines.count(probe), Requests);
    qsizetype chars = 0;
    // The 2 stands for the CR LF that ends a line in a written document.
    for (const QString& line : printer.DocLines)
        chars += line.size() + 2;
    EXPECT_GT(chars, qsizetype(Requests) * 3000);
    // The last id is 10099, and the one argument fills both places, so this looks for the heading
    // of the final record.
    EXPECT_TRUE(printer.DocLines.contains(QStringLiteral("<h3>Work Request %1: Request %1</h3>").arg(100 + Requests - 1)));
    EXPECT_EQ(printer.DocLines.last(), QStringLiteral("</html>"));
}

// Without a template: the built-in RTF layout of the visible fields.
TEST_F(PrintDetailTest, BuiltInLayout)
{
    // The built-in layout follows the visible fields, so all are hidden first and the few wanted
    // are shown again.
    for (int i = 0; i < log.FieldCount(); ++i)
        log.Fields(i)->SetVisible(false);
    log.FieldByName(fn_Title)->SetVisible(true);
    log.FieldByName(fn_OWNER)->SetVisible(true);
    log.FieldByName(fnDescription_)->SetVisible(true);
    log.Fields(0)->SetVisible(false);
    // The braces must be escaped in the composed template itself, since this title is put there
    // directly and not through a tag.
    printer.TitleText = QStringLiteral("Request {1}");
    printer.BuildDocument();
    const QStringList ext = printer.DocLinesExt;
    // One label tag for each of the three visible fields.
    EXPECT_EQ(ext.filter(QStringLiteral("!Label]")).size(), 3);
    EXPECT_TRUE(ext.contains(QStringLiteral("[log!Start]")));
    // The main section ends just before the last line, which is the brace that closes the RTF
    // document.
    EXPECT_EQ(ext.value(ext.size() - 2), QStringLiteral("[log!End]"));
    EXPECT_TRUE(ext.value(6).contains(QStringLiteral("[Title_!Label]")));
    EXPECT_TRUE(ext.value(3).contains(QStringLiteral("Request \\{1\\}")));
    // The text of a note: the layout covers the fields of the main table and has no section for
    // the notes of request 1.
    EXPECT_TRUE(Joined(printer.DocLines).contains(QStringLiteral("Works again")) == false);
    // The memo ends in the word blanks. The line after it starts with the default settings, so the
    // memo's formatting doesn't run on into what follows.
    EXPECT_TRUE(Joined(printer.DocLines).contains(QStringLiteral("blanks\n") + printer.RTFDefaultLine));
    EXPECT_EQ(printer.DocLines.last(), QStringLiteral("}"));
    EXPECT_EQ(ReadWithParsers(QStringLiteral("rtf"), printer.DocLines).errors, QStringList());
}

TEST(ListTemplateFilesTest, ExtensionsCompareAsWholeNames)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("list"));
    // The names d.ht, e.tx and i.r have the beginning of a valid extension, and j.xhtml contains
    // one; a comparison by part of the name would let them in. b.TXT shows that case doesn't
    // matter.
    for (const char* name : {"a.rtf", "b.TXT", "c.html", "d.ht", "e.tx", "f.pdf", "g", "h.htm", "i.r", "j.xhtml"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A directory with a matching name, which must not be offered as a template.
    QDir(dir).mkdir(QStringLiteral("sub.txt"));
    // The old entry must be gone afterwards: the list is replaced, not extended.
    QStringList names{QStringLiteral("stale")};
    ListTemplateFiles(names, dir);
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.rtf"), QStringLiteral("b.TXT"), QStringLiteral("c.html"),
                                  QStringLiteral("h.htm")}));
    TPrintDetail printer;
    printer.SetTemplateDir(dir);
    // A separator is added when the directory is given without one, so file names can be appended
    // to the result. Setting the directory also fills the printer's own list.
    EXPECT_EQ(printer.TemplateDir(), dir + QLatin1Char('/'));
    EXPECT_EQ(printer.TemplateFiles, names);
}

// The tab-section tag: the writer gets the copy of the record's layout and the block's
// options; without a writer the tag goes.
TEST_F(PrintDetailTest, CustomTabsTag)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("tabs"));
    WriteTemplate(dir + QStringLiteral("/t.txt"),
                  {QStringLiteral("a<#CUSTOMTABS ColCount=1 Label.ColSize0=40>b"), QStringLiteral("<#OTHER>end")});
    printer.TemplateFile = dir + QStringLiteral("/t.txt");
    // First without a handler: both tags vanish, the known one and <#OTHER>, while the text around
    // them stays.
    printer.BuildDocument();
    EXPECT_EQ(printer.DocLines, (QStringList{QStringLiteral("ab"), QStringLiteral("end")}));
    QStringList seen;
    // Collects what the tag hands over. The ASSERT inside returns from the handler alone, so the
    // replacement would then be missing and the last check would fail too.
    printer.OnCustomTabs = [&](TPrintDetail*, TZorvFormDef* def, QString& replace, const QStringList& params,
                               TZorvFormDetail* block) {
        seen = params;
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->Columns.value(0), QStringLiteral("status_;owner_"));
        EXPECT_NE(def, layout.defs.DefaultFormDef()) << "the tag gets a copy of the record's layout";
        // The Label.ColSize0 option has been read into the block by the time the handler runs, and
        // is kept as text.
        EXPECT_EQ(block->LabelSpec->ColSizes[0], QStringLiteral("40"));
        // The replacement is itself a field tag. The last check finds the title in its place, so
        // tags of this kind are replaced before the fields of the line are merged.
        replace = QStringLiteral("[title_]");
    };
    printer.BuildDocument();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ColCount=1"), QStringLiteral("Label.ColSize0=40")}));
    EXPECT_EQ(printer.DocLines.value(0), QStringLiteral("aPrinter {jam} in C:\\Temp" "b"));
}

// Sections nested in any order, a count of the table being iterated, sections whose end
// tag is missing or stands outside the section around them: every merge ends, each row
// is written once, and the lines after a section belong to the section around it again.
TEST_F(PrintDetailTest, EveryTemplateMergeEnds)
{
    // A template, whether it is merged for all records, and the exact lines it must give; the name
    // also appears in the failure trace and in the watchdog's message.
    struct Case
    {
        const char* name;
        bool printAll;
        QStringList lines;
        QStringList expected;
    };
    const QString start = QStringLiteral("[logcmt!start]");
    // The main section inside a detail section shows the counting: each of the 2 notes writes 3
    // requests and an empty line, then an empty line and the end follow, 10 lines in all. The note
    // count stays 2 for requests 2 and 3 because the notes are the table being iterated. In the
    // last case x appears once, not once per record.
    const Case cases[] = {
        {"count of the iterated table beside an empty section", false,
         {start, QStringLiteral("Notes: [logcmt!recordcount]"), QStringLiteral("[logtime!start]"),
          QStringLiteral("[logtime!end]"), QStringLiteral("[logcmt!end]")},
         {QStringLiteral("Notes: 2"), QStringLiteral("Notes: 2"), QString()}},
        {"detail section without end inside the main section", true,
         {QStringLiteral("[log!start]"), start, QStringLiteral("[log!end]"), QStringLiteral("}")},
         {QString(), QStringLiteral("}")}},
        {"the iterated table started again inside its own section", false,
         {start, QStringLiteral("a [logcmt.updated_by_]"), start, QStringLiteral("b [logcmt.updated_by_] [logcmt!recordcount]"),
          QStringLiteral("[logcmt!end]"), QStringLiteral("c [logcmt.updated_by_]"), QStringLiteral("[logcmt!end]"),
          QStringLiteral("end")},
         {QStringLiteral("a KIM"), QStringLiteral("b KIM 2"), QStringLiteral("a LEE"), QStringLiteral("b LEE 2"), QString(),
          QStringLiteral("c "), QStringLiteral("end")}},
        {"footer inside a nested section", false,
         {start, QStringLiteral("[logtime!start]"), QStringLiteral("[logcmt!footer]"), QStringLiteral("t"),
          QStringLiteral("[logtime!end]"), QStringLiteral("n [logcmt.updated_by_]"), QStringLiteral("[logcmt!end]"),
          QStringLiteral("end")},
         {QStringLiteral("n "), QString(), QStringLiteral("end")}},
        {"main section inside a detail section", true,
         {start, QStringLiteral("[log!start]"), QStringLiteral("r [id_] [logcmt!recordcount]"), QStringLiteral("[log!end]"),
          QStringLiteral("[logcmt!end]"), QStringLiteral("end")},
         {QStringLiteral("r 1 2"), QStringLiteral("r 2 2"), QStringLiteral("r 3 2"), QString(), QStringLiteral("r 1 2"),
          QStringLiteral("r 2 2"), QStringLiteral("r 3 2"), QString(), QString(), QStringLiteral("end")}},
        {"empty main section in the document's loop over the records", true,
         {QStringLiteral("[log!start]"), QStringLiteral("[log!end]"), QStringLiteral("x")},
         {QString(), QStringLiteral("x")}},
    };
    // Removes the single time row, so that the time sections in these templates have no rows to
    // write.
    ASSERT_TRUE(times.Locate(fnID_, 1, {}));
    times.Delete();
    const QString dir = vesktest::newTempDir(QStringLiteral("nesting"));
    vesktest::HangWatch watch(std::chrono::seconds(60));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTemplate(dir + QStringLiteral("/t.txt"), c.lines);
        printer.TemplateFile = dir + QStringLiteral("/t.txt");
        printer.PrintAll = c.printAll;
        // A build over all records can leave the cursor elsewhere, and the cases for one record
        // need request 1 with its two notes.
        log.First();
        watch.Run(c.name, [&] { printer.BuildDocument(); });
        // Whole lists are compared, empty lines included, so a row written twice or a line given
        // to the wrong section shows up.
        EXPECT_EQ(printer.DocLines, c.expected);
        EXPECT_FALSE(printer.Building);
    }
}
