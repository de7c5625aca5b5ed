// The About box: the program's name, description and version as the start-up window
// shows them, with the ways to learn more (System Information) or to reach the maker.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* Parent = nullptr);

    // The information panel: product name, description, version and maker.
    QWidget* DbInfoForm = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Description = nullptr;
    QLabel* Version = nullptr;
    QLabel* Maker = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* MoreInfoButton = nullptr;
    QPushButton* ContactButton = nullptr;
    // Set by "More Info...": System Information follows the box.
    bool MoreInfo = false;

protected:
    // The box closes when another window becomes active.
    void changeEvent(QEvent* Event) override;
};

// Shows the box modally; "More Info..." opens System Information after it.
void ShowAboutBox();
