// Printing a memo field as plain text: a title, an empty line and the text wrapped to a
// fixed width, each line indented, in a fixed-pitch font, page after page.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QPrinter;
class TField;

class TExportEntry : public QObject
{
public:
    explicit TExportEntry(QObject* Owner = nullptr) : QObject(Owner) {}

    // Width of a printed line in characters, indent included.
    int MaxWidth = 70;
    QString Indent = QStringLiteral("   ");
    // The lines of the last Print.
    QStringList Lines;

    // Prints Title and the field's text on Printer (the program's printer when null).
    void Print(const QString& Title, TField* Field, QPrinter* Printer = nullptr);
    // The same for a text.
    void PrintText(const QString& Title, const QString& Text, QPrinter* Printer = nullptr);
};

// The text cut into paragraphs at CR LF, a lone CR or a lone LF (a break at the very end
// adds no paragraph), each paragraph wrapped to Width: a line ends after the last blank
// among the rest's characters 1 .. Width - 1 (the blank stays at its end), else after Width
// characters. An empty paragraph is one empty line; an empty text gives no lines.
QStringList WrapMemoText(const QString& Text, int Width);
