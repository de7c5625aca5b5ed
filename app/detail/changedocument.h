// The change-history page laid out for the viewer straight from its marked text: the same
// fonts, colours and columns as the page's HTML, with each changed field a paragraph whose
// value hangs at the value column instead of a table row. Qt lays a table out cell by cell
// and twice over, which for a history of thousands of changes takes seconds; paragraphs
// take a fraction of that. The page itself (saved, copied, mailed) stays HTML.
#pragma once

#include <QString>

class QTextDocument;

// Fills Document (emptied first) from the marked page of TZorvChangeHTML; Font is the
// viewer's default font, that the page's relative font sizes start from.
void LayChangePage(const QString& MarkedPage, QTextDocument* Document);
