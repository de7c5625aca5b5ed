// The Add Relationship dialog: links the request the caller stands on to another request
// as its peer, child or parent.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataSet;
class TZorvRelated;

class TRelateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRelateForm(QWidget* Parent = nullptr);

    QLineEdit* TitleEdit = nullptr;
    QLineEdit* ID = nullptr;
    QRadioButton* PeerButton = nullptr;
    QRadioButton* ChildButton = nullptr;
    QRadioButton* ParentButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Sets the dialog up for the request ThisID with its title; " Parent" is offered only
    // while the request has no parent.
    void Prepare(int ThisID, const QString& Title, bool HasParent);
    // The other request's ID when OK may close the dialog: a whole number of 1 or more
    // that is not this request's; 0 otherwise.
    int OtherID() const;
    // What the other request becomes for this one: 0 peer, 1 parent, 2 child.
    int Kind() const;

private:
    void UpdateOK();
    int m_thisID = 0;
};

// Runs the dialog for the request Log stands on and relates the two through Related;
// a refusal of the service shows "Cannot Relate". True when a link was stored.
bool AddRelationship(TDataSet* Log, TZorvRelated* Related, QWidget* Parent = nullptr);
