// The Chart Properties dialog: type, 3D, stacking, bar style, line and pie options; the
// title; the value labels; axes, grid lines, frame and gradient. Every change goes to the
// chart window at once (there is no cancel).
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QChart;
class TChartSettings;
class TCrosstab;

// What the dialog works on: the chart window that opened it.
class TChartPropsTarget
{
public:
    virtual TChartSettings& Settings() = 0;
    virtual QChart* Chart() const = 0;
    virtual TCrosstab* Crosstab() const = 0;
    virtual QString ChartTitle() const = 0;
    // Fills the chart again from its crosstab with the current settings.
    virtual void Redraw() = 0;
    // The chart differs from its file now.
    virtual void MarkChartChanged() = 0;

protected:
    ~TChartPropsTarget() = default;
};

class TGraphProps : public QDialog
{
    Q_OBJECT
public:
    explicit TGraphProps(TChartPropsTarget* Chart);

    // Fills the controls from the chart (handlers muted meanwhile).
    void FillControls();

    QTabWidget* NoteBook = nullptr;
    // Area, Bar, Column, Line, Pie.
    std::array<QRadioButton*, 5> TypeButtons{};
    QCheckBox* Check3D = nullptr;
    QLineEdit* Percent3D = nullptr;
    QGroupBox* BarOptions = nullptr;
    // Front to back, side by side, stacked, stacked 100%.
    std::array<QRadioButton*, 4> StackButtons{};
    QComboBox* BarStyle = nullptr;
    QLabel* BarStyleLabel = nullptr;
    QGroupBox* LineOptions = nullptr;
    QRadioButton* Diagonal = nullptr;
    QRadioButton* Stairs = nullptr;
    QCheckBox* ShowPoints = nullptr;
    QCheckBox* Points3D = nullptr;
    QGroupBox* PieOptions = nullptr;
    QRadioButton* Oval = nullptr;
    QRadioButton* Circle = nullptr;
    QCheckBox* ShowTitle = nullptr;
    QLineEdit* TitleBox = nullptr;
    QPushButton* TitleFont = nullptr;
    QCheckBox* ShowLabels = nullptr;
    QCheckBox* ShowBorder = nullptr;
    QCheckBox* Transparent = nullptr;
    QCheckBox* ShowArrows = nullptr;
    QLineEdit* Position = nullptr;
    QPushButton* LabelFont = nullptr;
    QLabel* LabelSample = nullptr;
    QCheckBox* ShowAxis = nullptr;
    QCheckBox* HorzLines = nullptr;
    QCheckBox* VertLines = nullptr;
    QCheckBox* ShowFrame = nullptr;
    QCheckBox* Gradient = nullptr;
    QPushButton* StartColor = nullptr;
    QPushButton* EndColor = nullptr;
    QComboBox* FillFrom = nullptr;
    QPushButton* OkButton = nullptr;

    // The bar style of list entry Index, and the entry of a style.
    static int BarStyleOfItem(int Index);
    static int ItemOfBarStyle(int Style);

private:
    void TypeChosen(int Type);
    void ShowTypeOptions();
    void ShowBackground();
    void Percent3DEdited();
    void PositionEdited();
    void TitleEdited();
    void Store(const std::function<void()>& Change);

    TChartPropsTarget* m_chart;
    bool m_muted = false;
};
