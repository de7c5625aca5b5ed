// The knowledge-base window: a small browser over the knowledge base's pages. It shows
// the query page (with the question in a box of its own, since a page link cannot carry
// typed text), posts the page's links to the engine, shows result lists and articles,
// follows article links, and saves, prints and mails the article shown.
#pragma once

#include "controls/window/zorvform.h"

#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;
class THtmlView;
class TZorvKnowledge;

class TKnowledgeSearchForm : public TZorvForm
{
    Q_OBJECT
public:
    explicit TKnowledgeSearchForm(QWidget* Parent = nullptr);
    ~TKnowledgeSearchForm() override;

    QWidget* ToolPanelBox = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QPushButton* MailButton = nullptr;
    QWidget* QueryPanel = nullptr;
    QLineEdit* QueryEdit = nullptr;
    THtmlView* HTMLViewer = nullptr;
    QLabel* StatusText = nullptr;
    TZorvKnowledge* Engine = nullptr;

    // 0 query page, 1 result list, 2 article.
    int BackLevel() const { return m_backLevel; }
    // The page shown, as handed to the viewer.
    QString PageText() const { return m_page; }

    void ShowQueryPage();
    void ShowResultPage();
    // A page link to "knowledgelist" or "knowledgequery" posts its fields (name=value
    // lines); "Search Now" and Enter post the question with the query page's fields.
    void SubmitForm(const QStringList& Fields, bool QueryChoice = false);
    void SearchNow();
    // A link of the page as written in it.
    void LinkClicked(const QString& Link);
    void BackClick();
    void SaveClick();
    void PrintClick();
    void MailClick();
    void UpdateButtons();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void ShowPage(const QString& Html);
    QString m_page;
    int m_backLevel = 0;
};

// Opens a new knowledge-base window on the query page with Text as the question.
TKnowledgeSearchForm* OpenKnowledgeSearch(const QString& Text);
