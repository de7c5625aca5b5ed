// The drivers of the verify and rebuild status windows: each opens its window, passes
// progress to it and closes it. There is at most one window of each kind; an update sent
// while it is closed is ignored.
#pragma once

#include <QObject>
#include <QString>

class TFormRebuildStatus;
class TFormVerifyStatus;

class TVerifyDlg : public QObject
{
    Q_OBJECT
public:
    explicit TVerifyDlg(QObject* owner = nullptr);
    ~TVerifyDlg() override;

    // Creates and shows the window, every meter at 0 and the labels empty.
    void Open();
    // Hides and frees the window.
    void Close();
    // Phases 0 to 6 set the meter of their row.
    void SetMeter(int Phase, int Value);
    void SetIndexNumber(int Number);
    void SetIndexCount(int Count);
    void SetStatusText(const QString& Text);
    // The progress report of the table utility: phases 0 to 5 set their meter; phase 6
    // the integrity meter and the secondary index number and count; phase 7 the status.
    void ReportProgress(int Value, const QString& Text, int Phase, int IndexNumber, int IndexCount);

    // The open window, or null.
    static TFormVerifyStatus* Window();
};

class TRebuildDlg : public QObject
{
    Q_OBJECT
public:
    explicit TRebuildDlg(QObject* owner = nullptr);
    ~TRebuildDlg() override;

    void Open();
    void Close();
    void SetMeter(int Value);
    void SetText(const QString& Text);
    void Repaint();
    // A negative value shows the text; otherwise the meter takes the value and the text
    // is cleared. The window is repainted.
    void ReportProgress(int Value, const QString& Text);

    static TFormRebuildStatus* Window();
};
