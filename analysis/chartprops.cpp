/*
 * Edits a chart's settings in place through a modal dialog with four tabs. The constructor builds
 * the controls, connects them to handlers and then calls FillControls, which copies the current
 * settings into them. A handler writes its value straight into the target's TChartSettings, mostly
 * through Store, which then has the chart redrawn, so closing the dialog has nothing left to
 * apply. The flag m_muted tells the user's changes from the dialog's own: code that sets controls
 * raises it, and Store and the handlers that write by themselves return while it is up.
 */
#include "analysis/chartprops.h"

#include "analysis/chartmodel.h"
#include "data/messagebox.h"
#include "platform/core/formatting.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>

namespace {

// "Bar S&tyle" entries and the style each stands for.
const std::pair<const char*, int> kBarStyles[] = {{"Rectangle", 0}, {"Rect. Gradient", 6}, {"Pyramid", 1},
                                                  {"Inverted Pyramid", 2}, {"Cylinder", 3}, {"Ellipse", 4},
                                                  {"Arrow", 5}};

// The lowest byte is red, then green, then blue, the reverse of the usual RRGGBB reading: 0xFF8000
// gives red 0, green 128, blue 255.
QColor FromTColor(int Color)
{
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// Inverse of FromTColor: red 0, green 128, blue 255 packs to 0xFF8000. An alpha value in the
// colour is dropped, as the integer has no place for it.
int ToTColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Makes the small colour sample shown on the Start Color and End Color buttons. ShowBackground
// asks for a new one each time, so the buttons follow the settings.
QIcon Swatch(int Color)
{
    QPixmap p(16, 16);
    p.fill(FromTColor(Color));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // An outline is drawn one pixel wider and higher than its rectangle, so 15 by 15 puts the
    // border on the outermost pixels of the 16 by 16 picture.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(p);
}

} // namespace

// List entries are not in style order, so the table translates: entry 1 is style 6, entry 2 is
// style 1. An index outside the list, such as the -1 of a combo box without a selection, gives
// style 0.
int TGraphProps::BarStyleOfItem(int Index)
{
    return Index >= 0 && Index < 7 ? kBarStyles[Index].second : 0;
}

// Searches the table the other way: style 6 gives entry 1. A style that is not in the table, say
// from a damaged settings file, selects entry 0, the rectangle.
int TGraphProps::ItemOfBarStyle(int Style)
{
    for (int i = 0; i < 7; ++i)
        if (kBarStyles[i].second == Style)
            return i;
    return 0;
}

// The order matters here: the controls are built first, then connected, and filled last, when the
// handlers exist but are muted. Chart is kept as a bare pointer and must outlive the dialog.
TGraphProps::TGraphProps(TChartPropsTarget* Chart) : QDialog(nullptr), m_chart(Chart)
{
    // Not a child of the chart window, which is disabled while the dialog is open.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Chart Properties"));
    auto* outer = new QVBoxLayout(this);
    NoteBook = new QTabWidget;
    outer->addWidget(NoteBook, 1);

    // Type
    auto* type = new QWidget;
    auto* typeLayout = new QHBoxLayout(type);
    auto* typeColumn = new QVBoxLayout;
    // The captions stand in the order of TChartType, because the loop index becomes the button's
    // id and TypeChosen stores that id as the chart type: "Line" is 3, which is ctLine.
    const char* types[] = {"Area", "Bar", "Column", "Line", "Pie"};
    auto* typeGroup = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        TypeButtons[size_t(i)] = new QRadioButton(QString::fromLatin1(types[i]));
        typeGroup->addButton(TypeButtons[size_t(i)], i);
        typeColumn->addWidget(TypeButtons[size_t(i)]);
    }
    Check3D = new QCheckBox(QStringLiteral("&3D"));
    Percent3D = new QLineEdit;
    Percent3D->setMaximumWidth(50);
    auto* percentLabel = new QLabel(QStringLiteral("&% 3D"));
    percentLabel->setBuddy(Percent3D);
    typeColumn->addWidget(Check3D);
    auto* percentRow = new QHBoxLayout;
    percentRow->addWidget(Percent3D);
    percentRow->addWidget(percentLabel);
    percentRow->addStretch(1);
    typeColumn->addLayout(percentRow);
    typeColumn->addStretch(1);
    typeLayout->addLayout(typeColumn);

    auto* options = new QVBoxLayout;
    BarOptions = new QGroupBox(QStringLiteral("Options"));
    auto* barLayout = new QVBoxLayout(BarOptions);
    // Same order as TChartStacking; the id of the clicked button is stored unchanged in Stacked,
    // so the two lists must be changed together.
    const char* stacks[] = {"&Front to Back", "Side &By Side", "&Stacked", "Stacked &100%"};
    auto* stackGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        StackButtons[size_t(i)] = new QRadioButton(QString::fromLatin1(stacks[i]));
        stackGroup->addButton(StackButtons[size_t(i)], i);
        barLayout->addWidget(StackButtons[size_t(i)]);
    }
    BarStyleLabel = new QLabel(QStringLiteral("Bar S&tyle"));
    BarStyle = new QComboBox;
    for (const auto& [caption, style] : kBarStyles)
        BarStyle->addItem(QString::fromLatin1(caption), style);
    BarStyleLabel->setBuddy(BarStyle);
    barLayout->addWidget(BarStyleLabel);
    barLayout->addWidget(BarStyle);
    LineOptions = new QGroupBox(QStringLiteral("Options"));
    auto* lineLayout = new QVBoxLayout(LineOptions);
    // Radio buttons with the same parent exclude each other by themselves, so this pair and the
    // Oval and Circle pair need no button group. Each pair has a group box of its own, which keeps
    // them independent.
    Diagonal = new QRadioButton(QStringLiteral("Diagonal Lines"));
    Stairs = new QRadioButton(QStringLiteral("Stairs"));
    ShowPoints = new QCheckBox(QStringLiteral("Show Points"));
    Points3D = new QCheckBox(QStringLiteral("3D Points"));
    for (QWidget* w : std::initializer_list<QWidget*>{Diagonal, Stairs, ShowPoints, Points3D})
        lineLayout->addWidget(w);
    PieOptions = new QGroupBox(QStringLiteral("Options"));
    auto* pieLayout = new QVBoxLayout(PieOptions);
    Oval = new QRadioButton(QStringLiteral("Oval"));
    Circle = new QRadioButton(QStringLiteral("Circle"));
    pieLayout->addWidget(Oval);
    pieLayout->addWidget(Circle);
    for (QGroupBox* g : {BarOptions, LineOptions, PieOptions})
        options->addWidget(g);
    options->addStretch(1);
    typeLayout->addLayout(options, 1);
    NoteBook->addTab(type, QStringLiteral("Type "));

    // Title
    auto* title = new QWidget;
    auto* titleLayout = new QGridLayout(title);
    ShowTitle = new QCheckBox(QStringLiteral("&Show Title"));
    TitleBox = new QLineEdit;
    auto* titleLabel = new QLabel(QStringLiteral("&Title"));
    titleLabel->setBuddy(TitleBox);
    TitleFont = new QPushButton(QStringLiteral("Title &Font"));
    titleLayout->addWidget(ShowTitle, 0, 0, 1, 2);
    titleLayout->addWidget(titleLabel, 1, 0);
    titleLayout->addWidget(TitleBox, 1, 1);
    titleLayout->addWidget(TitleFont, 2, 1, Qt::AlignLeft);
    titleLayout->setRowStretch(3, 1);
    NoteBook->addTab(title, QStringLiteral(" Title "));

    // Labels
    auto* labels = new QWidget;
    auto* labelsLayout = new QGridLayout(labels);
    ShowLabels = new QCheckBox(QStringLiteral("Show &Labels"));
    ShowBorder = new QCheckBox(QStringLiteral("Show &Border"));
    Transparent = new QCheckBox(QStringLiteral("&Transparent"));
    ShowArrows = new QCheckBox(QStringLiteral("Show &Arrows"));
    Position = new QLineEdit;
    Position->setMaximumWidth(50);
    auto* positionLabel = new QLabel(QStringLiteral("&Position"));
    positionLabel->setBuddy(Position);
    LabelFont = new QPushButton(QStringLiteral("Label &Font"));
    LabelSample = new QLabel(QStringLiteral("1234"));
    LabelSample->setFrameShape(QFrame::Panel);
    LabelSample->setFrameShadow(QFrame::Sunken);
    LabelSample->setAlignment(Qt::AlignCenter);
    LabelSample->setMinimumSize(120, 40);
    LabelSample->setAutoFillBackground(true);
    labelsLayout->addWidget(ShowLabels, 0, 0);
    labelsLayout->addWidget(ShowBorder, 1, 0);
    labelsLayout->addWidget(Transparent, 2, 0);
    labelsLayout->addWidget(ShowArrows, 3, 0);
    labelsLayout->addWidget(positionLabel, 4, 0);
    labelsLayout->addWidget(Position, 4, 1);
    labelsLayout->addWidget(LabelFont, 0, 2);
    labelsLayout->addWidget(LabelSample, 1, 2, 2, 1);
    labelsLayout->setRowStretch(5, 1);
    NoteBook->addTab(labels, QStringLiteral("Labels "));

    // Background
    auto* background = new QWidget;
    auto* backLayout = new QGridLayout(background);
    ShowAxis = new QCheckBox(QStringLiteral("Show &Axis"));
    HorzLines = new QCheckBox(QStringLiteral("&Horizontal Lines"));
    VertLines = new QCheckBox(QStringLiteral("&Vertical Lines"));
    ShowFrame = new QCheckBox(QStringLiteral("Show &Frame"));
    Gradient = new QCheckBox(QStringLiteral("&Gradient"));
    StartColor = new QPushButton(QStringLiteral("&Start Color"));
    EndColor = new QPushButton(QStringLiteral("&End Color"));
    FillFrom = new QComboBox;
    // The entry's index is stored as GradientDirection, so the order is fixed: 0 bottom, 1 top, 2
    // left, 3 right. The ampersands are taken out because a combo box would show them as text.
    for (const char* f : {"&Bottom", "&Top", "&Left", "&Right"})
        FillFrom->addItem(QString::fromLatin1(f).remove(QChar('&')));
    backLayout->addWidget(ShowAxis, 0, 0);
    backLayout->addWidget(HorzLines, 1, 0);
    backLayout->addWidget(VertLines, 2, 0);
    backLayout->addWidget(ShowFrame, 3, 0);
    backLayout->addWidget(Gradient, 0, 1);
    backLayout->addWidget(StartColor, 1, 1);
    backLayout->addWidget(EndColor, 2, 1);
    backLayout->addWidget(new QLabel(QStringLiteral("Fill From")), 3, 1);
    backLayout->addWidget(FillFrom, 4, 1);
    backLayout->setRowStretch(5, 1);
    NoteBook->addTab(background, QStringLiteral("Background"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"));
    OkButton->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help"));
    buttons->addWidget(OkButton);
    buttons->addWidget(help);
    outer->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    // The handlers below keep this reference, so the target has to return the same settings object
    // for as long as the dialog lives.
    TChartSettings& s = m_chart->Settings();
    // This signal comes from a click and not from setChecked, so choosing a button in code does
    // not run the handler.
    connect(typeGroup, &QButtonGroup::idClicked, this, [this](int Id) { TypeChosen(Id); });
    connect(stackGroup, &QButtonGroup::idClicked, this, [this, &s](int Id) { Store([&s, Id] { s.Stacked = Id; }); });
    // Unlike a button group's click signal, this one also fires when code changes the index, as
    // FillControls does; the muting in Store keeps that from being taken for a choice.
    connect(BarStyle, &QComboBox::currentIndexChanged, this, [this, &s](int Index) {
        Store([&s, Index] { s.BarStyle = BarStyleOfItem(Index); });
    });
    // Written without Store: the change is marked but the chart is not drawn again. The 3D points
    // box needs both 3D and visible points, so it is worked out here and again in the ShowPoints
    // handler.
    connect(Check3D, &QCheckBox::toggled, this, [this, &s](bool On) {
        if (m_muted)
            return;
        s.Chart3D = On;
        m_chart->MarkChartChanged();
        Percent3D->setEnabled(On);
        Points3D->setEnabled(On && ShowPoints->isChecked());
    });
    // The edit boxes use textEdited, which setText does not emit, so a handler may correct its own
    // text without being called again.
    connect(Percent3D, &QLineEdit::textEdited, this, [this] { Percent3DEdited(); });
    // One handler serves both buttons of the pair: choosing Diagonal switches Stairs off, which
    // arrives here as false. Circle stands for the Oval pair in the same way.
    connect(Stairs, &QRadioButton::toggled, this, [this, &s](bool On) { Store([&s, On] { s.LineStairs = On; }); });
    connect(ShowPoints, &QCheckBox::toggled, this, [this, &s](bool On) {
        Points3D->setEnabled(On && Check3D->isChecked());
        Store([&s, On] { s.LinePoints = On; });
    });
    connect(Points3D, &QCheckBox::toggled, this, [this, &s](bool On) { Store([&s, On] { s.Points3D = On; }); });
    connect(Circle, &QRadioButton::toggled, this, [this, &s](bool On) { Store([&s, On] { s.PieCircle = On; }); });
    connect(ShowTitle, &QCheckBox::toggled, this, [this, &s](bool On) {
        if (m_muted)
            return;
        s.ShowTitle = On;
        // The chart is asked for at this moment and not kept, since a redraw puts a new QChart in
        // place of the old one.
        m_chart->Chart()->setTitle(On ? m_chart->ChartTitle() : QString());
        m_chart->MarkChartChanged();
        TitleBox->setEnabled(On);
        TitleFont->setEnabled(On);
    });
    connect(TitleBox, &QLineEdit::textEdited, this, [this] { TitleEdited(); });
    connect(TitleFont, &QPushButton::clicked, this, [this, &s] {
        QFontDialog dialog(s.TitleFont, this);
        dialog.setOption(QFontDialog::ScalableFonts);
        if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
            return;
        s.TitleFont = dialog.selectedFont();
        TitleBox->setFont(s.TitleFont);
        // The setting is already written, so an empty change is passed just to get the redraw and
        // the muting check.
        Store([] {});
    });
    // The other label controls have no effect without labels, so they are enabled and disabled
    // with this box. That part runs even when muted, which does no harm as FillControls sets the
    // same state itself.
    connect(ShowLabels, &QCheckBox::toggled, this, [this, &s](bool On) {
        for (QWidget* w : std::initializer_list<QWidget*>{ShowBorder, Transparent, ShowArrows, Position, LabelFont, LabelSample})
            w->setEnabled(On);
        Store([&s, On] { s.Markers = On; });
    });
    connect(ShowBorder, &QCheckBox::toggled, this, [this, &s](bool On) { Store([&s, On] { s.LabelBorder = On; }); });
    connect(Transparent, &QCheckBox::toggled, this, [this, &s](bool On) { Store([&s, On] { s.LabelTrans = On; }); });
    connect(ShowArrows, &QCheckBox::toggled, this, [this, &s](bool On) { Store([&s, On] { s.LabelArrow = On; }); });
    connect(Position, &QLineEdit::textEdited, this, [this] { PositionEdited(); });
    connect(LabelFont, &QPushButton::clicked, this, [this, &s] {
        QFontDialog dialog(s.LabelFont, this);
        dialog.setOption(QFontDialog::ScalableFonts);
        if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
            return;
        s.LabelFont = dialog.selectedFont();
        LabelSample->setFont(s.LabelFont);
        Store([] {});
    });
    // Builds a handler for any bool setting, given as a member pointer, so that five check boxes
    // share one body. ShowBackground runs after the change because one flag can decide whether
    // other controls are enabled: switching the axis off disables both grid line boxes.
    auto background_ = [this, &s](bool TChartSettings::*Flag) {
        return [this, &s, Flag](bool On) {
            if (m_muted)
                return;
            Store([&s, Flag, On] { s.*Flag = On; });
            ShowBackground();
        };
    };
    connect(ShowAxis, &QCheckBox::toggled, this, background_(&TChartSettings::AxisVisible));
    connect(HorzLines, &QCheckBox::toggled, this, background_(&TChartSettings::HorzLines));
    connect(VertLines, &QCheckBox::toggled, this, background_(&TChartSettings::VertLines));
    connect(ShowFrame, &QCheckBox::toggled, this, background_(&TChartSettings::ShowFrame));
    connect(Gradient, &QCheckBox::toggled, this, background_(&TChartSettings::Gradient));
    // Target refers to a field of the settings, so accepting the colour dialog changes the chart's
    // own value; cancelling returns before anything is written.
    auto colour = [this](int& Target) {
        QColorDialog dialog(FromTColor(Target), this);
        if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
            return;
        Target = ToTColor(dialog.selectedColor());
        Store([] {});
        ShowBackground();
    };
    connect(StartColor, &QPushButton::clicked, this, [colour, &s] { colour(s.GradientStart); });
    connect(EndColor, &QPushButton::clicked, this, [colour, &s] { colour(s.GradientEnd); });
    connect(FillFrom, &QComboBox::currentIndexChanged, this, [this, &s](int Index) { Store([&s, Index] { s.GradientDirection = Index; }); });

    FillControls();
}

// The common path for a change by the user: write, then redraw. The check comes before Change, so
// while the dialog fills its controls neither the settings nor the chart are touched.
void TGraphProps::Store(const std::function<void()>& Change)
{
    if (m_muted)
        return;
    Change();
    m_chart->Redraw();
}

// Muted from start to end, because setting a check box or a combo box emits the same signals as
// the user does. Without that, half-filled controls would redraw the chart again and again.
void TGraphProps::FillControls()
{
    m_muted = true;
    const TChartSettings& s = m_chart->Settings();
    // Settings can come from a file, so values outside the button arrays are brought into range
    // for the display; the setting itself stays as it was. A stored 7 shows as button 3.
    StackButtons[size_t(std::clamp(s.Stacked, 0, 3))]->setChecked(true);
    TypeButtons[size_t(std::clamp(s.ChartType, 0, 4))]->setChecked(true);
    BarStyle->setCurrentIndex(ItemOfBarStyle(s.BarStyle));
    ShowTypeOptions();
    (s.PieCircle ? Circle : Oval)->setChecked(true);
    (s.LineStairs ? Stairs : Diagonal)->setChecked(true);
    ShowPoints->setChecked(s.LinePoints);
    Points3D->setChecked(s.Points3D);
    Points3D->setEnabled(s.LinePoints && s.Chart3D);
    LabelSample->setFont(s.LabelFont);
    ShowLabels->setChecked(s.Markers);
    ShowBorder->setChecked(s.LabelBorder);
    Transparent->setChecked(s.LabelTrans);
    ShowArrows->setChecked(s.LabelArrow);
    for (QWidget* w : std::initializer_list<QWidget*>{ShowBorder, Transparent, ShowArrows, Position, LabelFont, LabelSample})
        w->setEnabled(s.Markers);
    Position->setText(QString::number(s.LabelPosition));
    Check3D->setChecked(s.Chart3D);
    Percent3D->setText(QString::number(s.Percent3D));
    Percent3D->setEnabled(s.Chart3D);
    TitleBox->setText(m_chart->ChartTitle());
    TitleBox->setFont(s.TitleFont);
    ShowTitle->setChecked(s.ShowTitle);
    TitleBox->setEnabled(s.ShowTitle);
    TitleFont->setEnabled(s.ShowTitle);
    ShowBackground();
    m_muted = false;
}

// Shows the option group that fits the chart type. Called when the dialog is filled and after each
// change of type.
void TGraphProps::ShowTypeOptions()
{
    const int type = m_chart->Settings().ChartType;
    BarOptions->setVisible(type <= ctColumn);
    BarStyle->setVisible(type == ctHorzBar || type == ctColumn);
    BarStyleLabel->setVisible(type == ctHorzBar || type == ctColumn);
    LineOptions->setVisible(type == ctLine);
    PieOptions->setVisible(type == ctPie);
    StackButtons[csSideBySide]->setEnabled(type != ctArea);
}

// Stores the type, redraws, and then brings the option groups and the background tab in line with
// it.
void TGraphProps::TypeChosen(int Type)
{
    if (m_muted)
        return;
    TChartSettings& s = m_chart->Settings();
    s.ChartType = Type;
    // Side by side cannot be chosen for areas, so a chart that comes from columns with it falls
    // back to front to back. This happens before the redraw, which would otherwise use the old
    // stacking.
    if (Type == ctArea && s.Stacked == csSideBySide) {
        s.Stacked = csFrontToBack;
        m_muted = true;
        StackButtons[csFrontToBack]->setChecked(true);
        m_muted = false;
    }
    m_chart->Redraw();
    ShowTypeOptions();
    m_muted = true;
    // A pie has no axes, grid or frame, so changing to or from a pie changes which background
    // controls are enabled.
    ShowBackground();
    m_muted = false;
}

// Sets the background tab from the settings. The previous muting is saved and put back, not simply
// cleared, because FillControls calls this while it still needs its own muting.
void TGraphProps::ShowBackground()
{
    const bool muted = m_muted;
    m_muted = true;
    const TChartSettings& s = m_chart->Settings();
    const bool pie = s.ChartType == ctPie;
    ShowAxis->setChecked(s.AxisVisible);
    ShowAxis->setEnabled(!pie);
    HorzLines->setChecked(s.HorzLines);
    VertLines->setChecked(s.VertLines);
    // Grid lines belong to the axes, so they can be switched with the axis shown and not in a pie.
    // Their check marks stay, and with them the stored choice.
    HorzLines->setEnabled(!pie && s.AxisVisible);
    VertLines->setEnabled(!pie && s.AxisVisible);
    ShowFrame->setChecked(s.ShowFrame);
    ShowFrame->setEnabled(!pie);
    Gradient->setChecked(s.Gradient);
    StartColor->setIcon(Swatch(s.GradientStart));
    EndColor->setIcon(Swatch(s.GradientEnd));
    StartColor->setEnabled(s.Gradient);
    EndColor->setEnabled(s.Gradient);
    FillFrom->setEnabled(s.Gradient);
    FillFrom->setCurrentIndex(std::clamp(s.GradientDirection, 0, 3));
    m_muted = muted;
}

// Runs at each keystroke, so text that is not yet a usable number is passed over in silence. A
// valid number is stored and marked as a change, without a redraw.
void TGraphProps::Percent3DEdited()
{
    if (m_muted)
        return;
    int value = 0;
    // Empty text, letters, zero and negative numbers leave the last valid percentage in force.
    if (!TryStrToInt(Percent3D->text().trimmed(), value) || value <= 0)
        return;
    if (value > 100) {
        MessageBoxDlg(QStringLiteral("Invalid Value"), QStringLiteral("Invalid Value"), mtError, {mbOK});
        return;
    }
    TChartSettings& s = m_chart->Settings();
    // Cylinders in bar and column charts take no less than 5 percent: 3 becomes 5, in the box as
    // well as in the setting. Other styles and types keep the 3.
    if (value < 5 && s.BarStyle == 3 && (s.ChartType == ctHorzBar || s.ChartType == ctColumn)) {
        value = 5;
        Percent3D->setText(QStringLiteral("5"));
    }
    s.Percent3D = value;
    m_chart->MarkChartChanged();
}

// Takes a label position from -50 to 50 and leaves the setting alone for anything else.
void TGraphProps::PositionEdited()
{
    if (m_muted)
        return;
    const QString text = Position->text().trimmed();
    // -60 lies outside the valid range and stands for "not a number", so one range check below
    // covers both cases. It is set again after a failed conversion, whatever that left in the
    // variable.
    int value = -60;
    if (!TryStrToInt(text, value))
        value = -60;
    Position->setCursorPosition(int(Position->text().size()));
    if (value < -50 || value > 50) {
        // Empty text and a lone minus sign are what the user passes through on the way to, say,
        // -20, so they bring no message. "60" and "abc" do.
        if (!text.isEmpty() && text != QStringLiteral("-"))
            MessageBoxDlg(QStringLiteral("Invalid Value"), QStringLiteral("Invalid Value"), mtError, {mbOK});
        return;
    }
    TChartSettings& s = m_chart->Settings();
    // Text that means the same number, such as "016" for 16, causes no redraw.
    if (value != s.LabelPosition)
        Store([&s, value] { s.LabelPosition = value; });
}

// The title belongs to the crosstab, not to the chart settings, so it is written there.
void TGraphProps::TitleEdited()
{
    if (m_muted)
        return;
    TCrosstab* cross = m_chart->Crosstab();
    // An edit leaves a title of one line, however many there were; empty text gives an empty list,
    // which makes ChartTitle an empty string.
    cross->TitleLines = TitleBox->text().isEmpty() ? QStringList() : QStringList{TitleBox->text()};
    // From now on a recomputed chart keeps this title, as ComputeChart sets its own suffix only
    // while this flag is off.
    cross->TitleSetByUser = true;
    m_chart->Redraw();
}
