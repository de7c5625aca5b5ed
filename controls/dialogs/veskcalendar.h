// A month grid: a header row of day names and six rows of day numbers, today's cell
// framed when the current month is shown. The date picker (controls/calendarform.h) is
// built around it.
#pragma once

#include "controls/grid/customgrid.h"

#include <QDate>
#include <QColor>
#include <QFont>
#include <functional>

class TVeskCalendar : public TCustomGrid
{
    Q_OBJECT
public:
    explicit TVeskCalendar(QWidget* parent = nullptr);

    int Day() const { return m_date.day(); }
    int Month() const { return m_date.month(); }
    int Year() const { return m_date.year(); }
    // Values below 1, months above 12 and days beyond the month are ignored. A new month or
    // year keeps the day, or the new month's last day when the day does not exist there.
    void SetDay(int value) { ChangeDate(3, value); }
    void SetMonth(int value) { ChangeDate(2, value); }
    void SetYear(int value) { ChangeDate(1, value); }
    QDate SelectedDate() const { return m_date; }
    void SetSelectedDate(const QDate& date);
    // 0 = Sunday ... 6 = Saturday.
    void SetStartOfWeek(int day);
    bool UseCurrentDate() const { return m_useCurrentDate; }
    void SetUseCurrentDate(bool on) { m_useCurrentDate = on; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    void SetDayFont(const QFont& font);
    // The colour of today's number (the font of the class library carried it).
    QColor DayFontColor = Qt::black;

    // Row 0: short day names; rows 1-6: day numbers or empty.
    QString DayCellText(int col, int row) const;
    void ShowPreviousMonth() { StepMonth(-1); }
    void ShowNextMonth() { StepMonth(1); }

    virtual int MonthLength(int year, int month) const;
    int CurrentMonthLength() const { return MonthLength(Year(), Month()); }
    virtual bool LeapYear(int year) const;
    virtual void RebuildGrid();

    // The "today" of the grid (tests fix it).
    static std::function<QDate()> TodayHook;
    static QDate Today();

    std::function<void(TVeskCalendar* Sender)> OnChange;
    std::function<void(TVeskCalendar* Sender)> OnClick;
    std::function<void(TVeskCalendar* Sender)> OnDblClick;

    // The click of the grid: the current cell's day becomes the day.
    void Click();

protected:
    bool SelectCell(int col, int row) override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ChangeDate(int element, int value);
    void StepMonth(int delta);
    void Change();

    QDate m_date;
    int m_startOfWeek = 0;
    bool m_useCurrentDate = true;
    bool m_readOnly = false;
    QFont m_dayFont;
    int m_firstDayOffset = 1;
    bool m_updating = false;
    bool m_showsCurrentMonth = false;
    QString m_todayText;
};
