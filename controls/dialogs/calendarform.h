// The date picker: a borderless popup with the month grid, month buttons and a Today
// button. ShowCalendarFor opens it under a date edit (or under the calendar button docked
// in one) and writes the chosen date back; Escape or a click elsewhere closes it without
// writing.
#pragma once

#include <QPointer>
#include <QWidget>

class QMenu;
class TButtonPanel;
class TSpeedBtn;
class TVeskCalendar;
class TZorvFrame;
class QFrame;
class QPushButton;

class TCalendarForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCalendarForm(QWidget* parent = nullptr);
    ~TCalendarForm() override;

    TZorvFrame* Frame1 = nullptr;
    TZorvFrame* CalFrame = nullptr;
    TButtonPanel* ButtonPanel = nullptr;
    TSpeedBtn* PriMonthButton = nullptr;
    TSpeedBtn* DateButton = nullptr;
    TSpeedBtn* nextMonthButton = nullptr;
    TVeskCalendar* Calendar = nullptr;
    QFrame* TodayPanel = nullptr;
    QPushButton* TodayButton = nullptr;
    QMenu* MonthPop = nullptr;

    QPointer<QWidget> TargetControl;
    bool DateChosen = false;
    // mrOk when a day was chosen, else mrCancel.
    int ModalResult = 0;

    void PopupFor(QWidget* control);
    void UpdateMonthCaption();
    void BtnPriorMonthClick();
    void BtnNextMonthClick();
    void MonthPopPopup();
    void SetMonth(int month);
    void TodayButtonClick();
    void SelectDay();
    // Closes the picker (hidden, kept for the next use), writing the date when chosen.
    void ClosePicker();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormClose();
    bool m_closing = false;
};

// Opens the picker (made on first use, kept until the program ends) for the control.
void ShowCalendarFor(QWidget* control);
// The picker, or null before the first use.
TCalendarForm* CalendarForm();
// Frees the picker (the program's end).
void FreeCalendarForm();
