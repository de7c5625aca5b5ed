// The Report Properties dialog: margins and spacings in inches, the title and line fonts,
// the table's lines, and the page header and footer with their macro buttons. OK and Apply
// check every value against the printer page and hand the accepted ones to the report,
// which lays itself out again (a refresh message with code 0 and parameter -1).
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>

class PageHeaderFooter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TZorvPageInformation;
class TZorvReportInformation;

class TRepProperties : public QDialog
{
    Q_OBJECT
public:
    explicit TRepProperties(QWidget* Parent = nullptr);

    // The report window told of accepted values; none: nothing is applied.
    QPointer<QObject> ReportWindow;
    // The page header and footer whose blocks the six boxes edit.
    void BindHeaderFooter(PageHeaderFooter* HeaderFooter);

    // Fills the dialog from the settings; shows it when asked.
    void ShowFor(TZorvReportInformation* Settings, TZorvPageInformation* PrinterPage, bool Show);
    // Checks and stores the values; true when they were accepted.
    bool ApplyValues();

    QTabWidget* NoteBook = nullptr;
    // Top, bottom, left, right margin, row spacing, column spacing, header and footer offset.
    enum TBox { TopBox, BottomBox, LeftBox, RightBox, RowBox, ColBox, HeaderBox, FooterBox, BoxCount };
    std::array<QLineEdit*, BoxCount> Boxes{};
    QLabel* TitleSample = nullptr;
    QLabel* LineSample = nullptr;
    QPushButton* TitleFontButton = nullptr;
    QPushButton* LineFontButton = nullptr;
    // Horizontal lines, vertical lines, heading underline, outer box: the " Show" buttons
    // and the " Hide" buttons.
    std::array<QRadioButton*, 4> ShowButtons{};
    std::array<QRadioButton*, 4> HideButtons{};
    QWidget* UnderlineGroup = nullptr;
    // Left, centre, right of the header, then of the footer.
    std::array<QPlainTextEdit*, 6> HeaderFooterBoxes{};
    // The eight macro buttons, then the font button.
    std::array<QPushButton*, 9> InsertButtons{};
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* HelpButton = nullptr;
    // The box the insert buttons write into.
    QPlainTextEdit* TargetBox() const { return m_target; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool ValidateValues(std::array<int, BoxCount>& Units);
    bool ReadInches(int Box, int Limit, int& Units);
    void Reject(int Box, const QString& Text);
    void PageChanged(int Index);
    void InsertMacro(int Index);
    void ChooseFont(QLabel* Sample);
    void ChooseBoxFont();
    void HorizontalChanged();

    TZorvReportInformation* m_settings = nullptr;
    TZorvPageInformation* m_page = nullptr;
    PageHeaderFooter* m_headerFooter = nullptr;
    QPlainTextEdit* m_target = nullptr;
    QWidget* m_insertPanel = nullptr;
    QPointer<QWidget> m_focusOnReject;
};
