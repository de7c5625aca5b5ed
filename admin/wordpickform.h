// The keyword picker of a knowledge-base article: the article's chosen words on one side,
// the rest of the shared keyword list on the other; new words join the shared list and
// deleted ones leave it. The shared list is one section of INI text in a row of the
// revisions table ("knowledge", "keywords"), so every desktop sees new words.
//
// OK reads the shared list again and applies only this dialog's own additions and
// deletions to it, so words another administrator added meanwhile are kept. Example: the
// list holds "disk", "mail"; this dialog adds "print" while another desktop adds "net";
// after OK the list holds "disk", "mail", "net", "print".
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TIniRevisionList;

class TWordPickForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWordPickForm(QWidget* parent = nullptr);
    ~TWordPickForm() override;

    static constexpr int HelpContext = 870;

    QTabWidget* Pages = nullptr;
    QWidget* WordsPage = nullptr;
    QLabel* PageCommentLabel = nullptr;
    QLabel* AvailLabel = nullptr;
    QLabel* WordsLabel = nullptr;
    QListWidget* AvailWordList = nullptr;
    QListWidget* Words = nullptr;
    QPushButton* AddWordButton = nullptr;
    QPushButton* RemoveWordButton = nullptr;
    QPushButton* AllWordButton = nullptr;
    QPushButton* ClearWordButton = nullptr;
    QPushButton* NewWordBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // The words the article has (", "-separated) and, after OK, the chosen ones.
    QString CurrentWords;
    QString Result;
    // The page caption (the input box says "New " + it).
    QString PageCaption;

    void FormCreate();
    void FormShow();
    void AvailListEnter(QListWidget* List);
    void AddWordButtonClick();
    void RemoveWordButtonClick();
    void AllWordButtonClick();
    void ClearWordButtonClick();
    void NewWordBtnClick();
    void DeleteBtnClick();
    void OKButtonClick();
    void UpdateButtons();

    // Asks for a new word (caption, prompt); false when cancelled. Unset: an input box.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Word)> InputHook;

private:
    void TakeWord(const QString& Word);
    void TakeWords(const QStringList& List);
    void AddActiveWord(const QString& Word);
    void AddChosen(const QString& Word);
    int IndexOfMaster(const QString& Word) const;

    std::unique_ptr<TIniRevisionList> m_list;
    QStringList m_master;
    QStringList m_added;
    QStringList m_deleted;
    QListWidget* m_active = nullptr;
};

// The picker on the lookup window (centred on it); true when OK closed it, Result then
// holds the chosen words joined by ", " (else the current words).
bool PickKeywords(QWidget* LookupWindow, const QString& Caption, const QString& PageCaption, QString& Result,
                  const QString& CurrentWords, const QString& ChosenCaption, const QString& AvailCaption,
                  const QString& Description);
