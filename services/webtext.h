// Text helpers for the HTML the system writes: web-address tests, entity encoding and
// decoding, line breaks before block tags, plain text as HTML lines, and the local
// images of a document that is about to be mailed.
#pragma once

#include <QString>
#include <QStringList>

// Replacement tables: ordered "key=value" entries. The text before the first "=" is
// searched (ignoring case), the text after it replaces each occurrence.
extern const QStringList HtmlEncodeTable;   // & < > "  to their entities
extern const QStringList HtmlDecodeTable;   // &amp; &lt; &gt; &quot; &nbsp; back to text
extern const QStringList HtmlBreakTable;    // a CR before <br> <p> <li> <title> <body>

// True when Text holds "http:" or "www." anywhere; the case must match exactly.
bool HasWebAddress(const QString& Text);
// True when Text begins with "http:", ignoring case.
bool IsHttpText(const QString& Text);
// True when Text begins with "www.", ignoring case.
bool IsWwwText(const QString& Text);
// IsHttpText or IsWwwText.
bool IsWebAddress(const QString& Text);

// Applies Table's pairs in order: every occurrence of a key (ignoring case) becomes its
// value, and the search goes on after the inserted value, so one pair never rescans
// what it put in. A later pair does see the output of an earlier one. An entry without
// "=" is skipped.
QString ReplaceByTable(const QString& Text, const QStringList& Table);

// ReplaceByTable with the encoding and block-break tables.
QString EncodeHtmlText(const QString& Text);
QString BreakHtmlLines(const QString& Text);
// The entities of HtmlDecodeTable (any case) back to text in one left-to-right pass:
// decoded text is never decoded again, so "&amp;lt;" gives "&lt;", never "<".
QString DecodeHtmlText(const QString& Text);

// Plain text as HTML: every line encoded (EncodeHtmlText), lines after the first each
// preceded by "<BR>" and CR LF. A trailing line break adds no empty line; a text
// without any line break is just encoded.
QString TextToHtmlLines(const QString& Text);

// Every run of two or more blanks becomes one blank, except a run at the end of the
// text, which becomes two blanks. Single blanks are left alone.
QString CollapseBlanks(const QString& Text);

// One logical HTML line starting at Lines[Index]: while the text read so far has a "<"
// after its last ">", the next line is appended after one blank, up to and including
// a line that holds a ">". Index is left after the last line used. At the end of
// Lines an unclosed tag is returned as it stands. An Index outside Lines gives "" and
// leaves Index at Lines.size().
QString ReadHtmlLine(int& Index, const QStringList& Lines);

// Fills Result (cleared first) with BaseDir + source for every "<img" tag (any case)
// whose double-quoted source is not a web address (IsWebAddress). A tag without a
// quoted source before its end (its ">", or the next "<" when the ">" is missing) adds
// nothing, and so does a source that would lead out of BaseDir
// ("../", with either separator): the document may carry text typed by users, and the
// files listed here are sent out with it.
void ListLocalImageFiles(const QStringList& Lines, QStringList& Result, const QString& BaseDir);

// Fills Result (cleared first) with the logical lines of Lines, each with its "<img"
// tags whose double-quoted source is not a web address removed up to their ">"; tags
// with a web source are kept whole. A tag without its ">" ends before the next "<" (so
// it never swallows the tag after it), else at the end of the line: a local one is
// dropped that far, a web one kept.
void StripLocalImageTags(const QStringList& Lines, QStringList& Result);
