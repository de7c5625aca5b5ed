// The look of a combo's drop-down list: alignment, lines, colours, fonts, rows and width.
// The combo owns one and applies it to its list each time the list drops down. Colour,
// 3D look and font may follow the combo (the Parent* flags); setting one of them
// explicitly stops following.
//
// Entries and titles hold several columns in one string: separated by TAB when the string
// holds a TAB, else by ";". GetColumnText/SetColumnText read and write one column.
#pragma once

#include "platform/ui/colors.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

class TCustomIncCombo;
class TIncDropDown;

// Column Index (from 0) of Text: the text between the Index-th and the next separator,
// the last column running to the end. A string without separators is its own column 0.
// False (and an empty Column) for an index past the last column and for any index of an
// empty string. Example: GetColumnText("A;B", 1) gives "B".
bool GetColumnText(const QString& Text, int Index, QString& Column);
// Column Index of Text, or "" when there is none.
QString ColumnText(const QString& Text, int Index);
// Replaces column Index of a TAB-separated string, appending TABs when it has fewer
// columns: SetColumnText("a", 2, "c") gives "a\t\tc".
void SetColumnText(QString& Text, int Index, const QString& Value);

enum TDropDownAlignHorizontally { daLeft, daRight };
enum TDropDownAlignVertically { daTop, daBottom };

class TDropDownOptions : public QObject
{
    Q_OBJECT
public:
    explicit TDropDownOptions(TCustomIncCombo* combo);

    TCustomIncCombo* Combo() const { return m_combo; }

    TDropDownAlignHorizontally AlignHorizontally = daLeft;
    TDropDownAlignVertically AlignVertically = daBottom;
    Qt::CursorShape Cursor = Qt::ArrowCursor;

    bool ColLines() const { return m_colLines; }
    virtual void SetColLines(bool value);
    bool RowLines() const { return m_rowLines; }
    virtual void SetRowLines(bool value);
    bool Titles() const { return m_titles; }
    virtual void SetTitles(bool value);
    TColor TitleColor() const { return m_titleColor; }
    virtual void SetTitleColor(TColor value);
    QFont TitleFont() const { return m_titleFont; }
    virtual void SetTitleFont(const QFont& font);

    // Background; clears ParentColor.
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    bool ParentColor() const { return m_parentColor; }
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    // Row font.
    QFont Font() const { return m_font; }

    // Most data rows shown at once (default 7).
    int MaxRows() const { return m_maxRows; }
    void SetMaxRows(int value);
    void SetThumbTracking(bool value);
    // 0: fit the columns, at least the combo's drop-down width; -1: the combo's width;
    // other: that width.
    int Width() const { return m_width; }
    void SetWidth(int value);

    // Copies every setting onto the list (the combo calls it before each drop-down).
    virtual void ApplyToDropDown(TIncDropDown* list);

    // The combo's own font, colour or 3D look changed: taken over while following it.
    void ComboFontChanged();
    void ComboColorChanged();

protected:
    TIncDropDown* OpenList() const;

private:
    TCustomIncCombo* m_combo;
    bool m_colLines = false;
    bool m_rowLines = false;
    bool m_titles = false;
    TColor m_titleColor = clBtnFace;
    QFont m_titleFont;
    TColor m_color = clWindow;
    bool m_parentColor = false;
    bool m_ctl3D = true;
    bool m_parentCtl3D = true;
    QFont m_font;
    bool m_parentFont = true;
    int m_maxRows = 7;
    bool m_thumbTracking = true;
    int m_width = 0;
};
