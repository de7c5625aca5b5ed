// The trace window: shows every WriteTrace line while it exists (and writes them to the
// trace file through its own file writer), with Clear and Save buttons. It opens at the
// top left corner of the screen, has its own taskbar entry, and frees itself when closed.
#pragma once

#include "data/trace.h"

#include <QWidget>

class QPlainTextEdit;
class TButtonPanel;
class TSpeedBtn;
class TZorvFileTrace;
class TZorvSavedlg;

class TTraceForm : public QWidget, public TTraceWindowLink
{
    Q_OBJECT
public:
    // Becomes the trace window, creates its file writer (the current writer) and sets the
    // trace level to 1.
    explicit TTraceForm(QWidget* parent = nullptr);
    ~TTraceForm() override;

    TButtonPanel* ToolPanel = nullptr;
    TSpeedBtn* ClearBtn = nullptr;
    TSpeedBtn* SaveBtn = nullptr;
    QPlainTextEdit* Memo = nullptr;
    TZorvSavedlg* SaveDialog = nullptr;
    TZorvFileTrace* FileTrace = nullptr;

    void ClearBtnClick();
    // Asks for a file and writes the memo's lines to it; the button stays down while the
    // dialog is open. A file that cannot be written raises Exception.
    void SaveBtnClick();

    // TTraceWindowLink
    bool IsDestroying() const override { return m_destroying; }
    void AppendTraceLine(const QString& line) override;

private:
    bool m_destroying = false;
};

// The open trace window, or null.
TTraceForm* TraceForm();
