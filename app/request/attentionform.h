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
class TFilterTable;
class TNotesPage;
class TVeskDBMemo;
class TZorvAddrBox;

class TAttentionForm : public QDialog
{
    Q_OBJECT
public:
    TAttentionForm(bool FlagMode, TNotesPage* Notes, TFilterTable* Log, QWidget* Parent = nullptr);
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
    bool IsNewNote() const { return m_newNote; }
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
    TNotesPage* m_notes;
    TFilterTable* m_log;
    bool m_newNote = false;
    int m_helpContext = 0;
    QStringList m_people;
};

// The dialogs as the window runs them; the modal result (2 = Cancel). ShowFlagNote also
// gives whether the current user is among the recipients.
int ShowFlagNote(TNotesPage* Notes, TFilterTable* Log, bool& UserIsRecipient);
int ShowDiscussNote(TNotesPage* Notes, TFilterTable* Log);
