// The splash window of the main program: the product's name, description, version and
// maker, and a status line with the text the start-up gives it. It has no border and is
// dragged by any point. The program's host (programhost.h) makes it, shows it while the
// program starts and hides it once the main window is there.
#pragma once

#include <QWidget>

class QLabel;

class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    // VersionText: the running program's version as the splash writes it.
    explicit TSplashForm(const QString& VersionText, QWidget* Parent = nullptr);

    QLabel* ProductName = nullptr;
    QLabel* Desc1 = nullptr;
    QLabel* VerLabel = nullptr;
    QLabel* CopyLabel = nullptr;
    QLabel* StatusLabel = nullptr;

    // Shows the window in the middle of the screen, above the other windows when OnTop.
    void ShowCentered(bool OnTop);
    // Writes Text on the status line at once, while the window is shown.
    void ShowStatus(const QString& Text);
    // The window no longer stays above the others (a message box must be seen).
    void LeaveTop();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
};
