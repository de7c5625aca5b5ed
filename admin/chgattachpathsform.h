// The administrator's window for moving linked attachments to another shared folder: it
// counts the links under the current folder (Find Links) and rewrites those whose file
// exists under the new folder (Change Links), showing the statistics as it goes.
#pragma once

#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAttachPathChanger;
class TZorvEdit;

class TChangeAttachPathForm : public QDialog
{
    Q_OBJECT
public:
    // The links of the attachment table of DatabaseName (the data database by default).
    explicit TChangeAttachPathForm(QWidget* parent = nullptr, const QString& DatabaseName = QString());
    ~TChangeAttachPathForm() override;

    static constexpr int HelpContext = 875;

    TAttachPathChanger* Changer() const { return m_changer.get(); }

    QLabel* Label1 = nullptr;
    TZorvEdit* CurLinkPath = nullptr;
    QLabel* Label2 = nullptr;
    TZorvEdit* NewLinkPath = nullptr;
    QPushButton* browseBtn = nullptr;
    QPushButton* FindLinksBtn = nullptr;
    QPushButton* ChangeLinksBtn = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* MatchingPaths = nullptr;
    QLabel* LinksChanged = nullptr;
    QLabel* LinksSkipped = nullptr;
    // The edit the Browse button fills (the last edit entered), or none.
    QLineEdit* BrowseTarget() const { return m_browseTarget; }

    void PathsChange();
    void browseBtnClick();
    void FindLinksBtnClick();
    void ChangeLinksBtnClick();
    void ShowCounts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ControlEnter(QWidget* control);
    static void NormalizePathEdit(QLineEdit* edit);

    std::unique_ptr<TAttachPathChanger> m_changer;
    QLineEdit* m_browseTarget = nullptr;
};

// Shows the window modally (owner the active window).
void ShowChangeAttachPaths();
