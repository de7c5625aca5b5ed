// The change-history page laid out for the viewer straight from its marked text: the same
// fonts, colours and columns as the page's HTML, with each changed field a paragraph whose
// value hangs at the value column instead of a table row. Qt lays a table out cell by cell
// and twice over, which for a history of thousands of changes takes seconds; paragraphs
// take a fraction of that. The page itself (saved, copied, mailed) stays HTML.
#pragma once

#include <QString>
#include <memory>

class QTextDocument;

// Lays the marked page of TZorvChangeHTML into Document (emptied first) in pieces, each
// ending where a row or a group header begins, so that a viewer can show the first screen
// of a long history while the rest follows. The document's default font is the one the
// page's relative font sizes start from. The writer is used on the document's own thread,
// and nothing else edits the document until the page is done.
// A page still being built is given as far as it goes (Whole false) and extended as it
// grows, each part ending where a change row ends.
class TChangePageWriter
{
public:
    TChangePageWriter(const QString& MarkedPage, QTextDocument* Document, bool Whole = true);
    ~TChangePageWriter();
    // The page's next part; Whole once the page is given to its end.
    void Extend(const QString& More, bool Whole);
    // Adds about Blocks more paragraphs of the page given (rows, headers); true once the
    // whole page is in the document.
    bool LayMore(int Blocks);
    // Adds the rest of the page given.
    void Finish() { LayMore(-1); }
    bool Done() const;
    // True when all of the page given so far is in the document.
    bool LaidAll() const;

private:
    struct State;
    std::unique_ptr<State> m;
    QTextDocument* m_document = nullptr;
    bool m_whole = true;
};

// Fills Document (emptied first) with the whole marked page.
void LayChangePage(const QString& MarkedPage, QTextDocument* Document);
