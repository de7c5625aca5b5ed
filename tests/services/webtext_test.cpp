/*
 * Table-driven checks of the text helpers that recognise web addresses, encode and decode HTML
 * text, reshape lines and blanks, and list or strip local images. The tests share no state:
 * literals are turned into QStrings, passed through one helper and compared whole. The image tests
 * feed the same lines to ListLocalImageFiles and StripLocalImageTags, because a tag counts as
 * local for both even where only the second acts on it. Those two also depend on tags being joined
 * across lines, which ReadHtmlLine is tested for on its own.
 */
#include "services/webtext.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

QString Q(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(WebText, WebAddressTests)
{
    struct Case {
        const char* text;
        bool has, http, www, web;
    };
    const Case cases[] = {
        {"see www.example.com", true, false, false, false},
        {"see WWW.EXAMPLE.COM", false, false, false, false},   // case matters for HasWebAddress
        {"WWW.example.com", false, false, true, true},          // ... not at the start
        {"www.example.com", true, false, true, true},
        {"HTTP://x", false, true, false, true},
        {"http://x", true, true, false, true},
        {"go to http:x now", true, false, false, false},
        {"https://x", false, false, false, false},
        {"images/logo.gif", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasWebAddress(Q(c.text)), c.has);
        EXPECT_EQ(IsHttpText(Q(c.text)), c.http);
        EXPECT_EQ(IsWwwText(Q(c.text)), c.www);
        EXPECT_EQ(IsWebAddress(Q(c.text)), c.web);
    }
}

TEST(WebText, EncodeDecodeAndBreaks)
{
    // The first row fixes the order of replacement: were "&" replaced after "<", the new "&lt;"
    // would turn into "&amp;lt;".
    const TextCase encode[] = {
        {"a < b & c > \"d\"", "a &lt; b &amp; c &gt; &quot;d&quot;"},
        {"&amp;", "&amp;amp;"},   // an encoded text is encoded again
        {"plain", "plain"},
    };
    for (const TextCase& c : encode)
        EXPECT_EQ(EncodeHtmlText(Q(c.input)), Q(c.expected)) << c.input;

    // An entity counts only when complete, in either case. In "&&lt;;&gt" the first "&" stays,
    // "&lt;" becomes "<", the extra ";" stays, and "&gt" without its semicolon is left as it is.
    const TextCase decode[] = {
        {"&lt;b&gt; &AMP; &Quot;x&quot;", "<b> & \"x\""},
        {"&amp;lt;", "&lt;"},       // decoded text is never decoded again
        {"&amp;amp;lt;", "&amp;lt;"},
        {"&&lt;;&gt", "&<;&gt"},
        {"a&nbsp;b", "a b"},
        {"&amp;amp;", "&amp;"},     // one pair never rescans its own output
        {"&unknown;", "&unknown;"},
    };
    for (const TextCase& c : decode)
        EXPECT_EQ(DecodeHtmlText(Q(c.input)), Q(c.expected)) << c.input;

    // The break is a lone "\r" put before the opening tag, and the tag comes out in lower case. A
    // list item gets three blanks of indent as well; closing tags and inline tags such as <b> get
    // no break.
    const TextCase breaks[] = {
        {"a<br>b", "a\r<br>b"},
        {"<P>x<LI>y", "\r<p>x\r   <li>y"},
        {"<title>t</title><body>", "\r<title>t</title>\r<body>"},
        {"<b>bold</b>", "<b>bold</b>"},
    };
    for (const TextCase& c : breaks)
        EXPECT_EQ(BreakHtmlLines(Q(c.input)), Q(c.expected)) << c.input;
}

TEST(WebText, ReplaceByTableSkipsEntriesWithoutKey)
{
    // The first entry has no "=" and the second has nothing before it, so only "ab=b" applies.
    // "aab" becomes "ab" and stays so: scanning the output again would shorten it to "b".
    const QStringList table = {QStringLiteral("novalue"), QStringLiteral("=x"), QStringLiteral("ab=b")};
    EXPECT_EQ(ReplaceByTable(QStringLiteral("aab novalue"), table), QStringLiteral("ab novalue"));
}

TEST(WebText, TextToHtmlLines)
{
    // CRLF, a lone LF and a lone CR each count as one break, and "<BR>\r\n" goes between lines,
    // not after the last. So "a\r\n\r\nb" is three lines with an empty middle one and gives two
    // <BR>.
    const TextCase cases[] = {
        {"one line", "one line"},
        {"a<b", "a&lt;b"},                                  // a single line is encoded too
        {"first & one\r\nsecond <b>", "first &amp; one<BR>\r\nsecond &lt;b&gt;"},
        {"a\nb\rc", "a<BR>\r\nb<BR>\r\nc"},
        {"a\r\n", "a"},                                      // no empty line for a final break
        {"a\r\n\r\nb", "a<BR>\r\n<BR>\r\nb"},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(TextToHtmlLines(Q(c.input)), Q(c.expected)) << c.input;
}

TEST(WebText, CollapseBlanks)
{
    // A run of blanks shrinks to one when text follows it, but to two at the end of the text: "ab"
    // with five blanks keeps two, and with one blank keeps one. A text of three blanks is all end,
    // hence two.
    const TextCase cases[] = {
        {"a   b", "a b"},
        {"ab  ", "ab  "},
        {"ab     ", "ab  "},
        {"ab ", "ab "},
        {"  a  b c", " a b c"},
        {"", ""},
        {"   ", "  "},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(CollapseBlanks(Q(c.input)), Q(c.expected)) << '"' << c.input << '"';
}

TEST(WebText, ReadHtmlLineJoinsOpenTags)
{
    const QStringList lines = {
        QStringLiteral("<p>text <img"),
        QStringLiteral("src=\"a.gif\""),
        QStringLiteral("alt=\"x\">done"),
        QStringLiteral("plain"),
        QStringLiteral("x\"> <img"),
        QStringLiteral("src=\"b.gif\">"),
        QStringLiteral("<never closed"),
    };
    int index = 0;
    EXPECT_EQ(ReadHtmlLine(index, lines), QStringLiteral("<p>text <img src=\"a.gif\" alt=\"x\">done"));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(ReadHtmlLine(index, lines), QStringLiteral("plain"));
    EXPECT_EQ(index, 4);
    // A line that closes one tag and opens another keeps reading.
    EXPECT_EQ(ReadHtmlLine(index, lines), QStringLiteral("x\"> <img src=\"b.gif\">"));
    EXPECT_EQ(index, 6);
    // The list ends before the tag closes, so the text read so far is returned instead of reading
    // past the last line.
    EXPECT_EQ(ReadHtmlLine(index, lines), QStringLiteral("<never closed"));
    EXPECT_EQ(index, 7);
    // At the end of the list the result is empty and the index stays, so a loop must test the
    // index: an empty result could also be an empty line.
    EXPECT_EQ(ReadHtmlLine(index, lines), QString());
    EXPECT_EQ(index, 7);
}

TEST(WebText, LocalImagesAreListedAndStripped)
{
    struct Case {
        const char* line;
        QStringList listed;
        const char* stripped;
    };
    const Case cases[] = {
        {"<p><img src=\"logo.gif\"> text", {"/base/logo.gif"}, "<p> text"},
        {"<IMG SRC=\"http://x/y.gif\">kept", {}, "<IMG SRC=\"http://x/y.gif\">kept"},
        {"a<img src=\"www.x.com/y.gif\" alt=\"w\">b", {}, "a<img src=\"www.x.com/y.gif\" alt=\"w\">b"},
        {"<img src=\"a.gif\"><img src=\"http://w/b.gif\"><img src=\"c.gif\">end",
         {"/base/a.gif", "/base/c.gif"}, "<img src=\"http://w/b.gif\">end"},
        // The source is the image's own, not a quote of an earlier tag.
        {"<a href=\"page.htm\"><img src=\"http://w/b.gif\"></a>", {}, "<a href=\"page.htm\"><img src=\"http://w/b.gif\"></a>"},
        {"<a href=\"http://w\"><img src=\"pic.gif\"></a>", {"/base/pic.gif"}, "<a href=\"http://w\"></a>"},
        // No quoted source inside the tag: nothing listed, the tag is dropped.
        {"x<img src=pic.gif> <a href=\"y\">", {}, "x <a href=\"y\">"},
        {"x<img src=\"open.gif\"", {"/base/open.gif"}, "x"},
        // A tag without its ">" ends at the next tag: a web one never swallows the local
        // tag after it, and a local one never swallows the tag after it.
        {"<img src=\"http://w/a.gif\" <img src=\"loc.gif\">b", {"/base/loc.gif"}, "<img src=\"http://w/a.gif\" b"},
        {"<img src=\"one.gif\" <b>x</b>", {"/base/one.gif"}, "<b>x</b>"},
        {"<img alt=x <img src=\"two.gif\">c", {"/base/two.gif"}, "c"},
        {"no images", {}, "no images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QStringList listed;
        ListLocalImageFiles({Q(c.line)}, listed, QStringLiteral("/base/"));
        EXPECT_EQ(listed, c.listed);
        QStringList stripped;
        StripLocalImageTags({Q(c.line)}, stripped);
        EXPECT_EQ(stripped, QStringList{Q(c.stripped)});
    }
}

TEST(WebText, ImageTagsSpanningLines)
{
    // The tag is open at the end of the first line, so the first two lines are joined before they
    // are searched. Stripping therefore returns two lines for three.
    const QStringList lines = {
        QStringLiteral("<p>before <img"),
        QStringLiteral("   src=\"pics/a.gif\">after"),
        QStringLiteral("second"),
    };
    QStringList listed;
    ListLocalImageFiles(lines, listed, QStringLiteral("/srv/"));
    EXPECT_EQ(listed, QStringList{QStringLiteral("/srv/pics/a.gif")});
    QStringList stripped;
    StripLocalImageTags(lines, stripped);
    EXPECT_EQ(stripped, (QStringList{QStringLiteral("<p>before after"), QStringLiteral("second")}));

    // The list still holds the name found above, so this shows that the output is emptied even
    // when there are no lines to read.
    ListLocalImageFiles({}, listed, QStringLiteral("/srv/"));
    EXPECT_TRUE(listed.isEmpty());
}

TEST(WebText, ListedImagesStayInTheBaseDirectory)
{
    struct Case {
        const char* base;
        const char* source;
        bool listed;
    };
    // What counts is where base and source lead together. "img/a/../logo.gif" steps back inside
    // the base and is listed; "img/../../secret.txt" goes down one level and up two, so it is not.
    // Backslashes separate directories as slashes do. With an empty base an absolute path has
    // nothing in front of it to hold it, so it is refused.
    const Case cases[] = {
        {"/srv/tpl/", "logo.gif", true},
        {"/srv/tpl/", "img/a/../logo.gif", true},
        {"/srv/tpl/", "/etc/passwd", true},            // read as /srv/tpl//etc/passwd
        {"/srv/tpl/", "../secret.txt", false},
        {"/srv/tpl/", "img/../../secret.txt", false},
        {"/srv/tpl/", "..\\..\\home\\me\\.ssh\\id_rsa", false},
        {"/srv/tpl", "/../x.gif", false},
        {"", "logo.gif", true},
        {"", "../logo.gif", false},
        {"", "/etc/passwd", false},
    };
    for (const Case& c : cases) {
        const QString line = QStringLiteral("<img src=\"%1\">").arg(QString::fromUtf8(c.source));
        QStringList listed;
        ListLocalImageFiles({line}, listed, QString::fromUtf8(c.base));
        EXPECT_EQ(listed.size(), c.listed ? 1 : 0) << c.base << " + " << c.source;
        // The size check above does not stop the test on failure, so the emptiness is tested again
        // before first() is called. The listed name keeps its ".." steps; it is not tidied up.
        if (c.listed && !listed.isEmpty())
            EXPECT_EQ(listed.first(), QString::fromUtf8(c.base) + QString::fromUtf8(c.source));
        // Local either way: the tag goes from a mailed document.
        QStringList stripped;
        StripLocalImageTags({line}, stripped);
        // The line remains as an empty string; it is not removed from the list.
        EXPECT_EQ(stripped, QStringList{QString()});
    }
}
