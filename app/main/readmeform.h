// The Read Me window: the shared read-me page "ReadMe.HTM" of the server directory. At
// start-up it appears once per new edition of the page: the system INI's [Settings]
// ReadMe number against the number the user last confirmed (registry Settings\ReadMe).
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTextBrowser;

class TReadmeForm : public QDialog
{
    Q_OBJECT
public:
    // Current: the system INI's read-me number; Seen: the user's.
    TReadmeForm(int Current, int Seen, bool AtStartup, QWidget* Parent = nullptr);

    QTextBrowser* Viewer = nullptr;
    QCheckBox* ShowAgainBox = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // Loads the page; false after "Cannot load readme" was shown.
    bool LoadPage(const QString& FileName);
    // The print dialog, then pages 1 to 9999 of the page on the program's printer.
    void PrintClick();

protected:
    void done(int Result) override;

private:
    int m_current;
    bool m_atStartup;
    bool m_boxClicked = false;
};

// The read-me page of the server directory.
QString ReadMeFileName();
// True when the start-up shows the window: the user's number is below the shared one.
bool ReadMeDueAtStartup(int Current, int Seen);
// What the registry value becomes when the window closes: 0 with the box ticked (show it
// again), else the shared number; unchanged (-1) when the window was opened from the menu
// and the box was not clicked.
int ReadMeValueOnClose(int Current, bool AtStartup, bool BoxClicked, bool BoxChecked);
// Shows the window modally: at start-up only when due, from the menu always.
void ShowReadMe(bool AtStartup);
