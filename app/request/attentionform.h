// The "Attention" window: writes the request's discussion note ("Discuss") or its flag
// note ("Flags", with a recipients box). The note is a row of the notes page's table;
// its first line is the header "--- [Discussed by ANN] ---" or, for a flag note, the
// recipients' names and "flagged by" the author.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;
class QPixmap;
class TDataSource;
class TFilterTable;
class TVeskDBMemo;
class TZorvAddrBox;

// Comment types.
constexpr int ctNote = 0;
constexpr int ctDiscuss = 1;
constexpr int ctFlag = 100;

// What the dialog needs of the notes page whose note it writes.
class TAttentionNotes
{
public:
    // The request's notes and the source the dialog's memo edits them through.
    virtual TFilterTable* AttentionTable() const = 0;
    virtual TDataSource* AttentionSource() const = 0;
    // The picture of a flag note (Flag) or of a discussion note.
    virtual const QPixmap& AttentionImage(bool Flag) const = 0;
    virtual int RequestID() const = 0;
    // The note IDs of the request's flag and discussion notes (0 without one).
    virtual int FlagNoteID() const = 0;
    virtual int DiscussNoteID() const = 0;
    // The page shows the note tabs again.
    virtual void UpdateNoteTabs() = 0;

protected:
    ~TAttentionNotes() = default;
};

class TAttentionForm : public QDialog
{
    Q_OBJECT
public:
    TAttentionForm(bool FlagMode, TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent = nullptr);
    ~TAttentionForm() override;

    QLabel* IconLabel = nullptr;
    QWidget* RecipientsPanel = nullptr;
    TZorvAddrBox* AddrBox = nullptr;
    QPushButton* SelectNamesButton = nullptr;
    TVeskDBMemo* DBMemo = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    bool FlagMode() const { return m_flagMode; }
    // The recipients as split from the box, and the names that are no users.
    QStringList Recipients;
    QString NotFound;
    // Flag mode, after OK: the current user is among the recipients.
    bool UserIsRecipient = false;

    // The existing note looked up (and put into edit state), or a new one started.
    void Setup();
    void SetButtons();
    // Recipients from the box; in flag mode the header rewritten.
    void RecipientsChanged();
    void accept() override;
    void reject() override;

private:
    void StartNewNote();
    void LoadRecipients(const QString& Stored);
    void UpdateMemo();

    bool m_flagMode;
    TAttentionNotes* m_notes;
    TFilterTable* m_log;
    bool m_newNote = false;
    int m_helpContext = 0;
    QStringList m_people;
};

// The dialogs as the window runs them over Parent; the modal result (2 = Cancel).
// ShowFlagNote also gives whether the current user is among the recipients.
int ShowFlagNote(TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent, bool& UserIsRecipient);
int ShowDiscussNote(TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent);
