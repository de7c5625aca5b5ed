/*
 * Drives the verify and rebuild status windows on behalf of code that reports progress. Each
 * window is held in one file-level pointer, so all driver objects of a kind share the same window,
 * and destroying any of them closes it. Open replaces a window that is still there, ReportProgress
 * spreads a report over the meters and labels, and Close frees the window. Updates test the
 * pointer first and do nothing without a window.
 */
#include "dbutil/statusdialogs.h"

#include "dbutil/formrebuildstatus.h"
#include "dbutil/formverifystatus.h"
#include "dbutil/meter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

namespace {
// A QPointer turns null by itself when its window is destroyed, whoever deletes it, so the tests
// below never see a dangling pointer.
QPointer<TFormVerifyStatus> VerifyWindow;
QPointer<TFormRebuildStatus> RebuildWindow;
} // namespace

TVerifyDlg::TVerifyDlg(QObject* owner) : QObject(owner) {}

TVerifyDlg::~TVerifyDlg()
{
    Close();
}

TFormVerifyStatus* TVerifyDlg::Window()
{
    return VerifyWindow.data();
}

void TVerifyDlg::Open()
{
    // Without this the pointer would be overwritten and the earlier window left on screen with
    // nothing to close it.
    Close();
    VerifyWindow = new TFormVerifyStatus();
    for (int phase = 0; phase < 7; ++phase)
        VerifyWindow->PhaseMeter(phase)->SetProgress(0);
    VerifyWindow->LabelStatus->clear();
    VerifyWindow->LabelZeroOf->clear();
    VerifyWindow->LabelOfZero->clear();
    VerifyWindow->show();
}

void TVerifyDlg::Close()
{
    if (!VerifyWindow)
        return;
    VerifyWindow->hide();
    // The delete also clears the QPointer, so a second Close returns early.
    delete VerifyWindow.data();
}

void TVerifyDlg::SetMeter(int Phase, int Value)
{
    if (VerifyWindow)
        if (TMeter* meter = VerifyWindow->PhaseMeter(Phase))
            meter->SetProgress(Value);
}

void TVerifyDlg::SetIndexNumber(int Number)
{
    if (VerifyWindow) {
        VerifyWindow->LabelZeroOf->setText(QString::number(Number));
        // repaint draws at once, so the number shows even while a long operation keeps the event
        // loop from running.
        VerifyWindow->LabelZeroOf->repaint();
    }
}

void TVerifyDlg::SetIndexCount(int Count)
{
    if (VerifyWindow) {
        VerifyWindow->LabelOfZero->setText(QString::number(Count));
        VerifyWindow->LabelOfZero->repaint();
    }
}

void TVerifyDlg::SetStatusText(const QString& Text)
{
    if (VerifyWindow) {
        VerifyWindow->LabelStatus->setText(Text);
        VerifyWindow->LabelStatus->repaint();
    }
}

void TVerifyDlg::ReportProgress(int Value, const QString& Text, int Phase, int IndexNumber, int IndexCount)
{
    // A phase outside 0 to 7 is ignored.
    if (Phase >= 0 && Phase <= 5) {
        SetMeter(Phase, Value);
    } else if (Phase == 6) {
        SetMeter(6, Value);
        SetIndexNumber(IndexNumber);
        SetIndexCount(IndexCount);
    } else if (Phase == 7) {
        SetStatusText(Text);
    }
}

TRebuildDlg::TRebuildDlg(QObject* owner) : QObject(owner) {}

TRebuildDlg::~TRebuildDlg()
{
    Close();
}

TFormRebuildStatus* TRebuildDlg::Window()
{
    return RebuildWindow.data();
}

void TRebuildDlg::Open()
{
    Close();
    RebuildWindow = new TFormRebuildStatus();
    RebuildWindow->Meter->SetProgress(0);
    RebuildWindow->LabelNumPacked->clear();
    RebuildWindow->show();
}

void TRebuildDlg::Close()
{
    if (!RebuildWindow)
        return;
    RebuildWindow->hide();
    delete RebuildWindow.data();
}

void TRebuildDlg::SetMeter(int Value)
{
    if (RebuildWindow)
        RebuildWindow->Meter->SetProgress(Value);
}

void TRebuildDlg::SetText(const QString& Text)
{
    if (RebuildWindow)
        RebuildWindow->LabelNumPacked->setText(Text);
}

void TRebuildDlg::Repaint()
{
    if (RebuildWindow)
        RebuildWindow->repaint();
}

void TRebuildDlg::ReportProgress(int Value, const QString& Text)
{
    if (!RebuildWindow)
        return;
    // For example, -1 with a text shows the text and leaves the meter alone, while 40 moves the
    // meter to 40 and empties the label.
    if (Value < 0) {
        SetText(Text);
    } else {
        SetMeter(Value);
        SetText(QString());
    }
    Repaint();
}
