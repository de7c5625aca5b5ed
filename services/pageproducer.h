// The page producer: fills a template by replacing each of its tags "<#NAME params>" with
// the text a callback gives. The detail templates use it for their field-block tags and
// the knowledge base for its query and result pages.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Called once per tag, in template order. TagString is the tag's name as written; Params
// holds its parameters as "name=value" entries (quotes around a value removed); the
// callback sets ReplaceText, which starts empty, so a tag it does not know disappears.
using THTMLTagEvent =
    std::function<void(const QString& TagString, const QStringList& Params, QString& ReplaceText)>;

// Tag syntax: "<#" directly followed by the name (letters, digits, "_", "-" or "."), then
// blanks or line breaks and parameters up to the first ">" outside double or single
// quotes. A parameter is name=value, name="value" or name='value' (a quoted value may
// hold blanks, line breaks and ">"), or a bare word, kept as it stands. A "<#" that is not
// followed by a name, or whose ">" never comes, is copied unchanged. Replacement texts are
// not searched for tags again.
//
// Example: with a callback that answers NAME with "Kim", "Hello <#NAME>!" gives
// "Hello Kim!"; "<#LIST Cols=2 Face="Arial Black">" calls it with the parameters
// "Cols=2" and "Face=Arial Black".
class TPageProducer
{
public:
    THTMLTagEvent OnHTMLTag;

    // The template text with its tags replaced. Without a callback every tag is removed.
    QString ContentFromString(const QString& Template) const;
    // The lines joined with LF, produced, and split again at CR LF, CR or LF: a
    // replacement that holds line breaks becomes lines of its own.
    QStringList ContentFromLines(const QStringList& Lines) const;
};

// Splits the way a string list's text setter does: CR LF, CR or LF end a line, and a
// break at the very end adds no empty line.
QStringList SplitProducedLines(const QString& Text);
