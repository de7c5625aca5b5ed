// The mail compose window with its address boxes and the "Select Names" dialog, and
// SendSMTPMail, which opens it pre-filled (mail sent at once, without a window, goes
// through mail/documentmail.h or SendSMTPMailNow).
#pragma once

#include "controls/window/zorvform.h"
#include "mail/mailsend.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QTextEdit>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class TZorvMemo;
class QProgressBar;
class QLineEdit;
class QTreeWidget;
class TSmartStatusBar;
class TTable;
class TWin97Button;
class TmsSMTP;

// An address box: entries separated by "; ", each inserted whole, underlined and
// protected, so that it is selected and deleted as one piece.
class TZorvAddrBox : public QTextEdit
{
public:
    explicit TZorvAddrBox(QWidget* parent = nullptr);

    // "label=fieldname" lines naming the fields that may appear as "[label]" entries.
    QStringList FieldLabels;

    // Adds an entry after a "; " separator when the box is not empty.
    void AddAddress(const QString& Entry);
    // The entries joined with "; ", field entries as "[fieldname]".
    QString GetRecipients() const;
    // Clears the box and adds each entry of a stored list; a field entry is shown by its
    // label and dropped when its field is not in FieldLabels.
    void SetRecipients(const QString& Stored);
    // The protected entry around a position (start and length), or false.
    bool EntryAt(int Position, int& Start, int& Length) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void WidenSelection();
    void BuildFieldMap();
    QHash<QString, QString> m_labelOfField; // lower-case field name -> label
    bool m_inserting = false;
    bool m_adjusting = false;
};

// Splits the text into entries; an entry without "@" that is a login ID with an e-mail
// address in People becomes that address. Joined with "; ".
QString ExpandComposeAddresses(const QString& Text);

class TSMTPForm : public TZorvForm
{
public:
    explicit TSMTPForm(QWidget* owner = nullptr);
    ~TSMTPForm() override;

    TZorvAddrBox* ToEdit;
    TZorvAddrBox* CCEdit;
    TZorvAddrBox* BCCEdit;
    QLineEdit* SubjectEdit;
    QComboBox* ImportEdit;
    TZorvMemo* BodyMemo;
    QListWidget* ListView1;
    QStringList FileList;
    TSmartStatusBar* StatusBar;
    QProgressBar* ProgressBar1;
    std::unique_ptr<TmsSMTP> msSMTP1;
    QAction *SendItem, *CancelItem, *AttachItem, *DeleteAttachmentItem, *CloseItem;
    QAction *CCItem, *BCCItem, *ImportanceItem, *LargeButtonsItem;
    TWin97Button *SendBtn, *CancelBtn, *AttachBtn, *CutBtn, *CopyBtn, *PasteBtn;

    void AddAttachment(const QString& FileName);
    void SendClick();
    void CancelClick();
    void AttachClick();
    void DeleteAttachmentClick();
    // Shows the window and waits until it is closed; the modal result (mrOk after a
    // sent mail, mrCancel otherwise).
    int ShowModal();
    int ModalResult = 0;
    bool Sending() const { return m_sending; }
    void LayoutHeader();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetSending(bool on);
    void SetStatus(const QString& text);
    void CloseWith(int result);
    QWidget* m_header;
    QWidget* m_attachFrame;
    QList<QWidget*> m_rows[5];
    bool m_sending = false;
    bool m_errorShown = false;
    bool m_closing = false;
    class QEventLoop* m_loop = nullptr;
};

// The "Select Names" dialog. Options: bit 0 lists the people fields of the request as
// "[label]" entries, bit 1 shows the people's mail addresses.
class TSelNamesForm : public QDialog
{
public:
    TSelNamesForm(QWidget* parent, int Options, int HelpContext);
    TZorvAddrBox* AddrBox;
    QTreeWidget* NamesView;
    class QPushButton* AddNameBtn;
    void AddNameClick();
    int HelpContext;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    void SizeColumns();
    int m_options;
};

// Lets the user pick names into the box (OK copies the dialog's entries back).
void SelectNames(TZorvAddrBox* Box, int Options, int HelpContext);

// The compose window pre-filled (the first text file becomes the body when the body is
// empty, every other file is attached), shown modally.
void SendSMTPMail(const QString& ToText, const QString& Subject, const QString& Body, const QStringList& Files);
