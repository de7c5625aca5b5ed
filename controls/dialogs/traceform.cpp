/*
 * Shows trace lines in a text window and can clear them or save them to a file. The constructor
 * registers the form both as the trace window and as the one TraceForm() returns, and the
 * destructor takes both registrations back. Closing the window deletes it, so callers should ask
 * TraceForm() each time and expect null instead of keeping the pointer.
 */
#include "controls/dialogs/traceform.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/buttons/commandglyph.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "platform/core/exception.h"
#include "platform/ui/alignlayout.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextOption>

namespace {
TTraceForm* g_traceForm = nullptr;
}

TTraceForm* TraceForm()
{
    return g_traceForm;
}

TTraceForm::TTraceForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TraceForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 300);
    ToolPanel = new TButtonPanel(this);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanel->setProperty("HelpContext", 187);
    ClearBtn = new TSpeedBtn(ToolPanel);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    ClearBtn->setToolTip(QStringLiteral("Clear Trace"));
    SetCommandGlyph(ClearBtn, QStringLiteral("clear"));
    ClearBtn->move(0, 3);
    SaveBtn = new TSpeedBtn(ToolPanel);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setToolTip(QStringLiteral("Save Trace"));
    SetCommandGlyph(SaveBtn, QStringLiteral("save"));
    SaveBtn->SetGroupIndex(1);
    SaveBtn->SetAllowAllUp(true);
    SaveBtn->move(30, 3);
    ClearBtn->OnClick = [this](TWin97Button*) { ClearBtnClick(); };
    SaveBtn->OnClick = [this](TWin97Button*) { SaveBtnClick(); };
    ToolPanel->ArrangeButtons();
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    SetAlign(Memo, alClient);
    SaveDialog = new TZorvSavedlg(this);
    SaveDialog->Title = QStringLiteral("Save File");
    SaveDialog->DefaultExt = QStringLiteral("txt");
    SaveDialog->Filter = QStringLiteral("Text Files|*.txt");
    SaveDialog->OverwritePrompt = true;

    // FormCreate.
    FileTrace = new TZorvFileTrace(this);
    SetTraceLevel(1);
    // Tab stops at 87 and 150 dialog units (a dialog unit is a quarter of the average
    // character width).
    const qreal unit = Memo->fontMetrics().averageCharWidth() / 4.0;
    // With an average character width of 8 the unit is 2 pixels, so the stops lie at 174 and 300.
    // They are worked out once, so a later font change does not move them.
    QTextOption option = Memo->document()->defaultTextOption();
    option.setTabs({QTextOption::Tab(87 * unit, QTextOption::LeftTab), QTextOption::Tab(150 * unit, QTextOption::LeftTab)});
    Memo->document()->setDefaultTextOption(option);
    setWindowTitle(QStringLiteral("Trace"));
    Memo->clear();
    move(0, 0);
    // Registered last, when Memo exists, because AppendTraceLine writes to it without a check. A
    // newer form takes over from an older one.
    g_traceForm = this;
    SetTraceWindow(this);
}

TTraceForm::~TTraceForm()
{
    m_destroying = true;
    // Compares first, so that an older form going away does not cancel the registration of a newer
    // one.
    if (TraceWindow() == this)
        SetTraceWindow(nullptr);
    if (g_traceForm == this)
        g_traceForm = nullptr;
}

void TTraceForm::AppendTraceLine(const QString& line)
{
    Memo->appendPlainText(line);
    // Paints at once instead of waiting for the event loop, so the line appears even while the GUI
    // thread is busy.
    Memo->repaint();
}

void TTraceForm::ClearBtnClick()
{
    Memo->clear();
}

void TTraceForm::SaveBtnClick()
{
    // Keeps the button down for as long as the file dialog is open.
    SaveBtn->SetDown(true);
    const bool chosen = SaveDialog->Execute(this);
    SaveBtn->SetDown(false);
    if (!chosen)
        return;
    QFile file(SaveDialog->FileName);
    // An existing file is replaced. The added newline ends the last line, so an empty memo still
    // writes one newline; write returns -1 on failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
        || file.write((Memo->toPlainText() + QLatin1Char('\n')).toUtf8()) < 0)
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(SaveDialog->FileName, file.errorString()));
}
