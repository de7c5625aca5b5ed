// The page header and page footer of a printed grid report: each holds three text blocks
// (left, centre, right) of several lines in a font of their own, with macros for the print
// date and time, page numbers, the user and the report's file name. The report measures
// and prints them on every page and keeps them in the [Report] section of its file. The
// scaling routines turn inches and zoom percentages into device units.
//
// Layout on a page (device units, y growing downward): the header's blocks stand on a
// common bottom line, Offset above the body; the footer's blocks hang from a common top
// line, the tallest block's height above the position given. Line k of a block is printed
// at top + k * (h + h div 4), h being the height of the block's font.
#pragma once

#include "platform/core/datetime.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>

class QPainter;
class QPlainTextEdit;
class TIniMemo;

class HeaderFooterBlock
{
public:
    HeaderFooterBlock();

    // The most lines a block holds: more would not fit on a page. The editor keeps the
    // first of them, and a file is read up to them.
    static constexpr int MaxLines = 100;

    QStringList Lines;
    // 0 left, 1 right, 2 centre.
    int Alignment = 0;
    // "Arial", 10 points, bold.
    QFont Font;
    // The editing memo of the report properties dialog, when linked; its font measures.
    QPointer<QPlainTextEdit> Editor;
    // The line height of the last measuring.
    int LineHeight = 0;

    // Sets Canvas's font from the block's (scaled unless Zoom is 100) and returns
    // n * h + (n - 1) * (h div 4) for n lines (0 without lines).
    int Height(QPainter* Canvas, int Zoom);
};

class HeaderFooter
{
public:
    explicit HeaderFooter(bool IsHeader);

    const bool IsHeader;
    // Left (alignment 0), centre (2), right (1).
    std::array<HeaderFooterBlock, 3> Blocks;
    // Device units between the band and the body; set by the report.
    int Offset = 0;
    // The heights of the last measuring.
    std::array<int, 3> BlockHeights{};

    // The tallest block plus Offset.
    int Height(QPainter* Canvas, int Zoom);
    // Copies each block's lines and font into its linked memo, and back.
    void LoadEditors();
    void SaveEditors();
};

class PageHeaderFooter : public QObject
{
    Q_OBJECT
public:
    explicit PageHeaderFooter(QObject* Owner = nullptr);
    ~PageHeaderFooter() override;

    HeaderFooter Header{true};
    HeaderFooter Footer{false};

    // The print context, set by the report before printing.
    QPainter* Canvas = nullptr;
    int Y = 0;
    int LeftMargin = 0;
    int RightMargin = 0;
    int PageWidth = 0;
    int Zoom = 100;
    TDateTime PrintDateTime = 0;
    int PageNumber = 0;
    int PageCount = 0;
    QString UserName;
    // Gives the report's file name (with its path); unset: the file macros are empty.
    std::function<QString()> FileNameSource;

    // Prints the header at Y and advances Y by its height.
    void PrintHeader();
    // Prints the footer with Y as its bottom line; Y stays.
    void PrintFooter();
    // The header under "Header", the footer under "Footer" in [Report]; a null memo does
    // nothing.
    void SaveToIni(TIniMemo* Memo);
    void LoadFromIni(TIniMemo* Memo);

    // The macro texts, index 0..7: "<$date>" ... "<$fileLong>".
    static QString MacroName(int Index);
    // The line with the first occurrence of each macro replaced by " value ".
    QString ExpandMacros(const QString& Line) const;

private:
    void Print(HeaderFooter& Band);
};

// size * Percent / 100, truncated, at least 1.
void ScaleFont(QFont& Font, int Percent);
// a * b * x / 100 truncated; 32767 when the result is no integer.
int ScaleDouble(double A, double B, double X);
int ScaleExtended(long double A, long double B, long double X);
// a * x truncated.
int ScaleSimple(double A, double X);
// ScaleDouble of the number in Text (either decimal mark), 0 for a text that is no number.
int ScalePercentText(double A, double B, const QString& Text);
// Size, style and name of Source.
void CopyPrintFont(QFont& Target, const QFont& Source);
