// The rich text of memo fields in RTF: the subset this system writes (and the common word
// processors write for plain formatted notes): paragraphs and line breaks, tabs, bold,
// italic and underline, font faces from the font table, point sizes, colours from the
// colour table, "\'hh" characters of code page 1252 and "\uN" characters. Pictures,
// objects, tables, styles and document information are skipped; their text is not shown.
#pragma once

#include <QString>

class QTextDocument;

// True when the text starts like an RTF document ("{\rtf").
bool IsRtfText(const QString& text);
// Fills the document from RTF; text that is not RTF is loaded as plain text.
void LoadRtfText(QTextDocument* document, const QString& rtf);
// The document as RTF: font and colour tables, then every run with its font, size,
// bold, italic, underline and colour; paragraphs end in "\par".
QString SaveRtfText(const QTextDocument* document);
