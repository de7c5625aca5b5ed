// The welcome screen shown after start-up and from Help > Welcome Screen: a short welcome
// text, buttons for a new work request, registering people and the help, and the choice
// whether it appears at start-up (registry Settings\ShowIntro).
#pragma once

#include <QWidget>

class QCheckBox;
class TZorvMemo;
class QPushButton;

class TIntroForm : public QWidget
{
    Q_OBJECT
public:
    // A top-level window with its own taskbar entry; freed when closed.
    explicit TIntroForm(QWidget* Parent = nullptr);

    TZorvMemo* WelcomeMemo = nullptr;
    QPushButton* WorkRequestBtn = nullptr;
    QPushButton* peopleBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QCheckBox* ShowIntroCheck = nullptr;

    // Places the window centred over Over (kept inside the screen's top-left corner)
    // unless it is visible already, keeps it above other windows and shows it.
    void ShowOver(QWidget* Over);

private:
    void DropStayOnTop();
};

// Registry Settings\ShowIntro (default true): the welcome screen appears at start-up.
bool ShowIntroAtStartup();
// The welcome screen over the window (made once, while it is open).
void ShowIntroForm(QWidget* Over);
// The open welcome screen, or null.
TIntroForm* IntroForm();
