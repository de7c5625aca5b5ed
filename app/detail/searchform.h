// The Search dialog: knowledge-base articles, or work requests by keywords, by request
// IDs or by what is new in the last days, within a record set, in full text, title and
// fields, or the title only. The choices are remembered per user in the "Search" section
// of the settings memo; the questions of the run in a program-wide history.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFilterTable;
class TVeskLookupList;

// The questions asked in this run of the program, newest first.
extern QStringList SearchQuestionHistory;

class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* Parent = nullptr);
    ~TSearchForm() override;

    TVeskLookupList* FindEdit = nullptr;
    QComboBox* SearchKindEdit = nullptr;
    QComboBox* SearchDataSource = nullptr;
    QComboBox* KeyWordList = nullptr;
    QRadioButton* KeywordRadio = nullptr;
    QRadioButton* IDRadio = nullptr;
    QRadioButton* DaysRadio = nullptr;
    QLineEdit* DaysEdit = nullptr;
    QWidget* LookPanel = nullptr;
    QLabel* LookInLabel = nullptr;
    QRadioButton* MemosRadio = nullptr;
    QRadioButton* FieldsRadio = nullptr;
    QRadioButton* TitleRadio = nullptr;
    QPushButton* FindButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    TFilterTable* Tab = nullptr;

    // The set-up of a showing: the user's row, the saved choices, the lists.
    void PrepareShow();
    // 0 work requests, 1 knowledge base.
    bool KnowledgeMode() const;
    void UpdateControls();
    // The days the search uses (0 unless "What is new" is chosen), clamped.
    int SearchDays() const;
    void FindClick();
    // The help context of the mode.
    int HelpContext() const;

protected:
    void done(int Result) override;

private:
    int SearchByIndex() const;
    int LookInIndex() const;
    bool m_userFound = false;
};

// Shows the dialog modally; its modal result (OK after a search).
int ShowSearchDialog();
