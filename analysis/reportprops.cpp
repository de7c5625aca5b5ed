/*
 * Builds and runs the dialog that edits a report's page format, fonts, lines and page header and
 * footer. ShowFor copies the settings into the controls, the user edits only those, and
 * ApplyValues checks them, writes them back and sends the report window a refresh.
 * BindHeaderFooter has to come before ShowFor, or the header and footer boxes are not filled. The
 * radio buttons, text boxes and tabs are addressed by fixed positions that several methods share,
 * so their order must stay in step.
 */
#include "analysis/reportprops.h"

#include "analysis/pageheaderfooter.h"
#include "analysis/reportinfo.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "platform/core/formatting.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

namespace {

struct MacroButton
{
    const char* Caption;
    const char* Hint;
    int Macro;
};

// Captions are short picture-like texts; the hints name what each inserts.
const MacroButton kMacroButtons[] = {
    {"Date", "Insert Short Date", 0},    {"Long Date", "Insert Long Date", 1}, {"Time", "Insert Time", 2},
    {"Page #", "Insert Page Number", 3}, {"# Pages", "Insert Page Count", 4}, {"User", "Insert User Name", 5},
    {"File", "Insert File Name", 6},     {"Path", "Insert File Path", 7},
};

// The new widgets get their parent through the grid, which must already be installed on its group
// box.
QLineEdit* InchBox(QGridLayout* Grid, int Row, const QString& Caption)
{
    auto* label = new QLabel(Caption);
    auto* box = new QLineEdit;
    box->setMaximumWidth(80);
    label->setBuddy(box);
    Grid->addWidget(label, Row, 0);
    Grid->addWidget(box, Row, 1);
    Grid->addWidget(new QLabel(QStringLiteral("inches")), Row, 2);
    return box;
}

} // namespace

TRepProperties::TRepProperties(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Report Properties"));
    setFixedSize(579, 455);
    auto* outer = new QVBoxLayout(this);
    NoteBook = new QTabWidget;
    outer->addWidget(NoteBook, 1);

    // Page
    auto* page = new QWidget;
    auto* pageGrid = new QGridLayout(page);
    auto* margins = new QGroupBox(QStringLiteral("Page Margins"));
    auto* marginGrid = new QGridLayout(margins);
    Boxes[TopBox] = InchBox(marginGrid, 0, QStringLiteral("Top"));
    Boxes[BottomBox] = InchBox(marginGrid, 1, QStringLiteral("Bottom"));
    Boxes[LeftBox] = InchBox(marginGrid, 2, QStringLiteral("Left"));
    Boxes[RightBox] = InchBox(marginGrid, 3, QStringLiteral("Right"));
    auto* line = new QGroupBox(QStringLiteral("Line"));
    auto* lineGrid = new QGridLayout(line);
    Boxes[RowBox] = InchBox(lineGrid, 0, QStringLiteral("Spacing"));
    auto* column = new QGroupBox(QStringLiteral("Column"));
    auto* columnGrid = new QGridLayout(column);
    Boxes[ColBox] = InchBox(columnGrid, 0, QStringLiteral("Spacing"));
    auto* offsets = new QGroupBox(QStringLiteral("Header and Footer Offsets"));
    auto* offsetGrid = new QGridLayout(offsets);
    Boxes[HeaderBox] = InchBox(offsetGrid, 0, QStringLiteral("Header Offset"));
    Boxes[FooterBox] = InchBox(offsetGrid, 1, QStringLiteral("Footer Offset"));
    pageGrid->addWidget(margins, 0, 0, 2, 1);
    pageGrid->addWidget(line, 0, 1);
    pageGrid->addWidget(column, 1, 1);
    pageGrid->addWidget(offsets, 2, 0, 1, 2);
    pageGrid->setRowStretch(3, 1);
    NoteBook->addTab(page, QStringLiteral(" Page "));

    // Fonts
    auto* fonts = new QWidget;
    auto* fontsLayout = new QVBoxLayout(fonts);
    // The sample label also stores the choice: ChooseFont sets the font on it, and ApplyValues
    // reads it back from there. The label and button come back through the reference parameters,
    // so the clicks can be connected only after these calls.
    auto fontGroup = [&](const QString& Title, const QString& Sample, const QString& Button, QLabel*& SampleLabel,
                         QPushButton*& FontButton) {
        auto* group = new QGroupBox(Title);
        auto* row = new QHBoxLayout(group);
        SampleLabel = new QLabel(Sample);
        SampleLabel->setFrameShape(QFrame::Panel);
        SampleLabel->setFrameShadow(QFrame::Sunken);
        SampleLabel->setAlignment(Qt::AlignCenter);
        SampleLabel->setMinimumHeight(60);
        // Without the automatic fill the label would not paint its white background. Fixed white
        // and black keep the sample looking like paper under any desktop theme.
        SampleLabel->setAutoFillBackground(true);
        QPalette pal = SampleLabel->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        SampleLabel->setPalette(pal);
        FontButton = new QPushButton(Button);
        row->addWidget(SampleLabel, 1);
        row->addWidget(FontButton, 0, Qt::AlignVCenter);
        fontsLayout->addWidget(group);
    };
    fontGroup(QStringLiteral("Title"), QStringLiteral("Title"), QStringLiteral("Title Font"), TitleSample, TitleFontButton);
    fontGroup(QStringLiteral("Line"), QStringLiteral("Text"), QStringLiteral("Line Font"), LineSample, LineFontButton);
    fontsLayout->addStretch(1);
    connect(TitleFontButton, &QPushButton::clicked, this, [this] { ChooseFont(TitleSample); });
    connect(LineFontButton, &QPushButton::clicked, this, [this] { ChooseFont(LineSample); });
    NoteBook->addTab(fonts, QStringLiteral(" Fonts "));

    // Lines
    auto* lines = new QWidget;
    auto* linesGrid = new QGridLayout(lines);
    linesGrid->addWidget(new QLabel(QStringLiteral("Use the horizontal, vertical and outer box selections\n"
                                                   "to change the appearance of this report.")),
                         0, 0, 1, 2);
    // This order fixes the meaning of each index in ShowButtons and HideButtons: 0 row lines, 1
    // column lines, 2 heading underline, 3 outer box. ShowFor and ApplyValues rely on the same
    // order.
    const char* groupTitles[] = {"Horizontal Lines", "Vertical Lines", "Column Heading Underline", "Outer Box"};
    for (int i = 0; i < 4; ++i) {
        auto* group = new QGroupBox(QString::fromLatin1(groupTitles[i]));
        auto* v = new QVBoxLayout(group);
        ShowButtons[size_t(i)] = new QRadioButton(QStringLiteral(" Show"));
        HideButtons[size_t(i)] = new QRadioButton(QStringLiteral(" Hide"));
        auto* exclusive = new QButtonGroup(group);
        exclusive->addButton(ShowButtons[size_t(i)]);
        exclusive->addButton(HideButtons[size_t(i)]);
        v->addWidget(ShowButtons[size_t(i)]);
        v->addWidget(HideButtons[size_t(i)]);
        // Places the four groups two by two below the text: i = 0 and 1 go to row 1, i = 2 and 3
        // to row 2.
        linesGrid->addWidget(group, 1 + i / 2, i % 2);
        if (i == 2)
            UnderlineGroup = group;
    }
    linesGrid->setRowStretch(3, 1);
    // The pair is exclusive, so the Show button toggles whichever of the two is clicked, and one
    // connection is enough.
    connect(ShowButtons[0], &QRadioButton::toggled, this, [this] { HorizontalChanged(); });
    NoteBook->addTab(lines, QStringLiteral(" Lines "));

    // Header and footer
    for (int band = 0; band < 2; ++band) {
        auto* w = new QWidget;
        auto* v = new QVBoxLayout(w);
        auto* boxes = new QHBoxLayout;
        const QString which = band == 0 ? QStringLiteral("Page Header") : QStringLiteral("Page Footer");
        const char* sides[] = {"Left", "Center", "Right"};
        for (int i = 0; i < 3; ++i) {
            auto* group = new QGroupBox(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(sides[i]), which));
            auto* g = new QVBoxLayout(group);
            auto* edit = new QPlainTextEdit;
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            // Lets eventFilter note which box last had the focus, which is where the insert
            // buttons write.
            edit->installEventFilter(this);
            g->addWidget(edit);
            boxes->addWidget(group);
            // Slots 0 to 2 are the header's left, centre and right boxes, and 3 to 5 the footer's.
            // BindHeaderFooter and ValidateValues count on this.
            HeaderFooterBoxes[size_t(band * 3 + i)] = edit;
        }
        v->addLayout(boxes, 1);
        v->addWidget(new QLabel(QStringLiteral("Each box keeps at most %1 lines.").arg(HeaderFooterBlock::MaxLines)));
        NoteBook->addTab(w, band == 0 ? QStringLiteral(" Header ") : QStringLiteral(" Footer "));
    }
    // A single panel serves both the Header and the Footer tab; PageChanged moves it to the one
    // being shown.
    m_insertPanel = new QWidget;
    auto* insertLayout = new QVBoxLayout(m_insertPanel);
    insertLayout->setContentsMargins(0, 0, 0, 0);
    insertLayout->addWidget(new QLabel(QStringLiteral("To add a value or change the font.:")));
    insertLayout->addWidget(new QLabel(QStringLiteral("Place the cursor in the edit box and press the button.")));
    auto* buttonRow = new QHBoxLayout;
    for (int i = 0; i < 8; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kMacroButtons[i].Caption));
        b->setToolTip(QString::fromLatin1(kMacroButtons[i].Hint));
        // A button that took the focus would pull it out of the text box, so clicking leaves the
        // caret where the text is to go.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 12);
        connect(b, &QPushButton::clicked, this, [this, i] { InsertMacro(kMacroButtons[i].Macro); });
        buttonRow->addWidget(b);
        InsertButtons[size_t(i)] = b;
    }
    auto* fontButton = new QPushButton(QStringLiteral("Font"));
    fontButton->setToolTip(QStringLiteral("Changes Font"));
    fontButton->setFocusPolicy(Qt::NoFocus);
    connect(fontButton, &QPushButton::clicked, this, [this] { ChooseBoxFont(); });
    buttonRow->addWidget(fontButton);
    InsertButtons[8] = fontButton;
    insertLayout->addLayout(buttonRow);
    // Connected only now because PageChanged needs the insert panel and the text boxes to exist.
    connect(NoteBook, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"));
    HelpButton = new QPushButton(QStringLiteral("Help"));
    OkButton->setDefault(true);
    for (QPushButton* b : {OkButton, CancelButton, ApplyButton, HelpButton})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    // Refused values keep the dialog open with the offending box selected. Apply runs the same
    // check and never closes.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (ApplyValues())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyValues(); });
}

// Gives each block the text box that edits it, and keeps the pointer without owning it.
// HeaderFooter must not be null here.
void TRepProperties::BindHeaderFooter(PageHeaderFooter* HeaderFooter)
{
    m_headerFooter = HeaderFooter;
    for (int i = 0; i < 3; ++i) {
        HeaderFooter->Header.Blocks[size_t(i)].Editor = HeaderFooterBoxes[size_t(i)];
        HeaderFooter->Footer.Blocks[size_t(i)].Editor = HeaderFooterBoxes[size_t(3 + i)];
    }
}

// Settings and PrinterPage are kept as pointers and used again on every Apply, so they must
// outlive the dialog's use of them. With Show false the controls are filled but the window is not
// brought up.
void TRepProperties::ShowFor(TZorvReportInformation* Settings, TZorvPageInformation* PrinterPage, bool Show)
{
    m_settings = Settings;
    m_page = PrinterPage;
    Boxes[TopBox]->setText(Settings->TopMargin);
    Boxes[BottomBox]->setText(Settings->BottomMargin);
    Boxes[LeftBox]->setText(Settings->LeftMargin);
    Boxes[RightBox]->setText(Settings->RightMargin);
    Boxes[RowBox]->setText(Settings->RowSpacing);
    Boxes[ColBox]->setText(Settings->ColSpacing);
    Boxes[HeaderBox]->setText(Settings->HeaderOffset);
    Boxes[FooterBox]->setText(Settings->FooterOffset);
    TitleSample->setFont(Settings->TitleFont);
    LineSample->setFont(Settings->LineFont);
    const bool flags[] = {Settings->RowLines, Settings->ColLines, Settings->HeadingUnderline, Settings->OuterBox};
    // Checking one button of an exclusive pair clears the other, so only the wanted one is set.
    for (int i = 0; i < 4; ++i)
        (flags[i] ? ShowButtons : HideButtons)[size_t(i)]->setChecked(true);
    // Called directly because toggled is not emitted when the Show button already had the wanted
    // state.
    HorizontalChanged();
    if (m_headerFooter) {
        m_headerFooter->Header.LoadEditors();
        m_headerFooter->Footer.LoadEditors();
    }
    if (Show) {
        show();
        raise();
        activateWindow();
    }
    ApplyButton->setFocus();
}

// The underline choice is open only while the row lines are hidden. Disabling the group does not
// change its buttons, so ApplyValues still stores whatever is checked there.
void TRepProperties::HorizontalChanged()
{
    UnderlineGroup->setEnabled(!ShowButtons[0]->isChecked());
}

void TRepProperties::Reject(int Box, const QString& Text)
{
    MessageBoxDlg(QStringLiteral("Invalid Value"), Text, mtError, {mbOK});
    // ApplyValues has disabled the whole dialog by now, and a disabled box cannot take the focus,
    // so this must come before setFocus. All the inch boxes are on the first tab.
    setEnabled(true);
    NoteBook->setCurrentIndex(0);
    Boxes[size_t(Box)]->setFocus();
    Boxes[size_t(Box)]->selectAll();
}

// Reads one box, tells the user about a bad value through Reject, and leaves the length in Units.
// A decimal comma is accepted: at 96 pixels per inch and zoom 100, "1,5" becomes "1.5" and then
// 144 units.
bool TRepProperties::ReadInches(int Box, int Limit, int& Units)
{
    const QString text = NormalizeDecimalSeparator(Boxes[size_t(Box)]->text().trimmed());
    double value = 0;
    if (!TryStrToFloat(text, value) || value < 0) {
        Reject(Box, QStringLiteral("Invalid Value"));
        return false;
    }
    Units = ScalePercentText(m_page ? m_page->PixelsPerInch : 96, m_page ? m_page->Zoom : 100, text);
    // A limit of 0 or less turns off the upper bound for the single box.
    if (Limit > 0 && Units > Limit) {
        Reject(Box, QStringLiteral("Value too large."));
        return false;
    }
    return true;
}

// Checks each box alone, then the sums, then the line counts, and stops at the first failure so
// that one message appears at a time. Example: on a page of 8.5 by 11 inches at 1200 pixels per
// inch and zoom 100, height is 13200 - 2400 = 10800 and width 10200 - 2400 = 7800, which leaves at
// least two inches free each way. Spacings may be at most one inch.
bool TRepProperties::ValidateValues(std::array<int, BoxCount>& Units)
{
    const int ppi = m_page ? m_page->PixelsPerInch : 96;
    const int zoom = m_page ? m_page->Zoom : 100;
    const int inch = int(std::lround(ppi * zoom / 100.0));
    const int height = (m_page ? m_page->Height : 0) - 2 * inch;
    const int width = (m_page ? m_page->Width : 0) - 2 * inch;
    const std::pair<int, int> order[] = {{TopBox, height},    {BottomBox, height}, {LeftBox, width}, {RightBox, width},
                                         {HeaderBox, height}, {FooterBox, height}, {RowBox, inch},   {ColBox, inch}};
    for (const auto& [box, limit] : order)
        if (!ReadInches(box, limit, Units[size_t(box)]))
            return false;
    // Picks the box to blame when a sum is too large. The comparison is strict, so on a tie the
    // box listed first is chosen.
    auto largest = [&](std::initializer_list<int> Of) {
        int best = *Of.begin();
        for (int b : Of)
            if (Units[size_t(b)] > Units[size_t(best)])
                best = b;
        return best;
    };
    // Values that pass alone can still fail together: with a height of 10800, a top of 6000 and a
    // bottom of 5000 make 11000, and the top box is selected.
    if (Units[TopBox] + Units[BottomBox] + Units[HeaderBox] + Units[FooterBox] > height) {
        Reject(largest({TopBox, BottomBox, HeaderBox, FooterBox}), QStringLiteral("Value too large."));
        return false;
    }
    if (Units[LeftBox] + Units[RightBox] > width) {
        Reject(largest({LeftBox, RightBox}), QStringLiteral("Value too large."));
        return false;
    }
    // A block keeps at most MaxLines lines: a box holding more is refused with its count,
    // rather than its last lines dropped unseen.
    for (size_t i = 0; i < HeaderFooterBoxes.size(); ++i) {
        QPlainTextEdit* box = HeaderFooterBoxes[i];
        const QString text = box->toPlainText();
        // An empty box has no lines, while a trailing line break counts as one more: "a" followed
        // by a break is 2 lines.
        const int lines = text.isEmpty() ? 0 : int(text.count(QLatin1Char('\n'))) + 1;
        if (lines <= HeaderFooterBlock::MaxLines)
            continue;
        // The layout made the group box the parent of the edit, so its title, such as "Left (Page
        // Header)", can name the box in the message.
        const auto* group = qobject_cast<QGroupBox*>(box->parentWidget());
        MessageBoxDlg(QStringLiteral("Too Many Lines"),
                      QStringLiteral("The %1 box has %2 lines, and a box keeps at most %3. "
                                     "Remove the lines after line %3.")
                          .arg(group ? group->title() : QString(), QString::number(lines),
                               QString::number(HeaderFooterBlock::MaxLines)),
                      mtError, {mbOK});
        setEnabled(true);
        // Tabs 3 and 4 are Header and Footer. The tab must be in front before the box can take the
        // focus.
        NoteBook->setCurrentIndex(i < 3 ? 3 : 4);
        // Blocks are numbered from 0, so block MaxLines is the first line too many, and the caret
        // lands at its start.
        QTextCursor cursor(box->document()->findBlockByNumber(HeaderFooterBlock::MaxLines));
        box->setTextCursor(cursor);
        box->setFocus();
        return false;
    }
    return true;
}

// Returns true only when the values were accepted and stored; a refused value leaves the settings
// as they were. The units computed by the check are not kept: the settings hold the inch texts,
// which can be converted again for any resolution or zoom.
bool TRepProperties::ApplyValues()
{
    if (!ReportWindow || !m_settings)
        return false;
    // Keeps the user from starting a second apply or editing a box while the check and the refresh
    // run.
    setEnabled(false);
    std::array<int, BoxCount> units{};
    bool accepted = false;
    if (ValidateValues(units)) {
        accepted = true;
        for (QPushButton* b : {OkButton, CancelButton, ApplyButton})
            b->setEnabled(false);
        m_settings->TopMargin = Boxes[TopBox]->text().trimmed();
        m_settings->BottomMargin = Boxes[BottomBox]->text().trimmed();
        m_settings->LeftMargin = Boxes[LeftBox]->text().trimmed();
        m_settings->RightMargin = Boxes[RightBox]->text().trimmed();
        m_settings->RowSpacing = Boxes[RowBox]->text().trimmed();
        m_settings->ColSpacing = Boxes[ColBox]->text().trimmed();
        m_settings->HeaderOffset = Boxes[HeaderBox]->text().trimmed();
        m_settings->FooterOffset = Boxes[FooterBox]->text().trimmed();
        m_settings->TitleFont = TitleSample->font();
        m_settings->LineFont = LineSample->font();
        m_settings->RowLines = ShowButtons[0]->isChecked();
        m_settings->ColLines = ShowButtons[1]->isChecked();
        m_settings->HeadingUnderline = ShowButtons[2]->isChecked();
        m_settings->OuterBox = ShowButtons[3]->isChecked();
        // The edited blocks must be written back before the refresh goes out, so that a redraw it
        // causes finds the new text along with the new settings.
        if (m_headerFooter) {
            m_headerFooter->Header.SaveEditors();
            m_headerFooter->Footer.SaveEditors();
        }
        try {
            SendRefresh(ReportWindow, 0, -1);
        } catch (...) {
            // An exception from the refresh must not leave the dialog locked, so everything is
            // enabled before it is passed on. The settings already written are kept.
            for (QPushButton* b : {OkButton, CancelButton, ApplyButton})
                b->setEnabled(true);
            setEnabled(true);
            throw;
        }
        for (QPushButton* b : {OkButton, CancelButton, ApplyButton})
            b->setEnabled(true);
    }
    setEnabled(true);
    return accepted;
}

// Only takes note of the box and passes the event on, so the box still handles its own focus. The
// target stays set when the focus goes elsewhere.
bool TRepProperties::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::FocusIn)
        for (QPlainTextEdit* box : HeaderFooterBoxes)
            if (Watched == box)
                m_target = box;
    return QDialog::eventFilter(Watched, Event);
}

void TRepProperties::PageChanged(int Index)
{
    if (Index != 3 && Index != 4)
        return;
    auto* page = NoteBook->widget(Index);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // Adding the panel to this layout takes it out of the other tab's. A change of parent hides a
    // widget, hence the show() that follows. The cast holds because both pages were built with a
    // QVBoxLayout.
    layout->addWidget(m_insertPanel);
    m_insertPanel->show();
    QPlainTextEdit* left = HeaderFooterBoxes[size_t(Index == 3 ? 0 : 3)];
    // Set directly, since a focus event may not arrive while the window is inactive. Without it
    // the buttons could still write into a box on the other tab.
    m_target = left;
    left->setFocus();
}

void TRepProperties::InsertMacro(int Index)
{
    // Straight into the box at its caret: the user's clipboard stays as it was.
    if (!m_target)
        return;
    m_target->insertPlainText(PageHeaderFooter::MacroName(Index));
    // Returns the caret to the box so that typing goes on after the inserted text.
    m_target->setFocus();
}

// Changes only the sample. The report's font follows when ApplyValues reads the label, so Cancel
// in the main dialog discards the choice.
void TRepProperties::ChooseFont(QLabel* Sample)
{
    QFontDialog dialog(Sample->font(), this);
    dialog.setOption(QFontDialog::ScalableFonts);
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return;
    Sample->setFont(dialog.selectedFont());
}

void TRepProperties::ChooseBoxFont()
{
    if (!m_target)
        return;
    QFontDialog dialog(m_target->font(), this);
    dialog.setOption(QFontDialog::ScalableFonts);
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return;
    // The font applies to the whole box, not just to the selected text.
    m_target->setFont(dialog.selectedFont());
    m_target->setFocus();
}
