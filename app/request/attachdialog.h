// The "New Attachment" dialog: the file to attach and how it is kept (a link to a shared
// file, a copy stored in the attachment row, or a copy in the server's attachment folder).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Kinds of attachment, as stored in "_Type".
enum TAttachKind { akLink = 0, akStored = 1, akFolderCopy = 2 };

class TAttachDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TAttachDialog(QWidget* Parent = nullptr);

    QLineEdit* PathEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLabel* IconLabel = nullptr;
    QRadioButton* LinkRadio = nullptr;
    QRadioButton* CopyRadio = nullptr;
    QRadioButton* CopyLinkRadio = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    int Kind() const;
    void SetKind(int Kind);

    // OK is enabled for a path; the icon shows the file's icon when the file exists.
    void EnableButtons();
    // A link must name a file on a network path: otherwise the box "Cannot Link to
    // Private File" and false.
    bool CheckAttachPath();
    // "Select Attachment" on the current path; the chosen file's expanded path goes in.
    void BrowseClick();

    void accept() override;
};

// Shows the dialog with Path proposed; true with the kind and path on OK, false on Cancel.
bool ShowAttachDialog(QWidget* Parent, int& Kind, QString& Path);
