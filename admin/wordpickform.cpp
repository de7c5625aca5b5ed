/*
 * Lets the user pick keywords by moving them between a chosen and an available list, and maintains
 * the stored master list of keywords. FormCreate loads the master list into the available side;
 * FormShow then moves the words of CurrentWords to the chosen side, so CurrentWords must be set
 * between the two. The button handlers keep a word on one side at a time, ignoring letter case,
 * and note new and deleted words in m_added and m_deleted. OKButtonClick applies those notes to a
 * freshly read master list, saves it and puts the chosen words in Result.
 */
#include "admin/wordpickform.h"

#include "controls/dialogs/dlgbuttons.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/shared/revinimemo.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Compares whole words and returns the row, or -1 when the word is not there. Both lists sort
// themselves, so rows can shift after an insertion; callers look a word up again instead of
// keeping its row.
int IndexIgnoringCase(const QListWidget* list, const QString& word)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(word, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ContainsIgnoringCase(const QStringList& list, const QString& word)
{
    return list.contains(word, Qt::CaseInsensitive);
}

void RemoveIgnoringCase(QStringList& list, const QString& word)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const QString& w) { return w.compare(word, Qt::CaseInsensitive) == 0; }),
               list.end());
}

// A QListWidget keeps its current item after clearSelection(), so the isSelected() test is needed;
// without it the list that AvailListEnter has just cleared would still report a word. Returns an
// empty string when nothing is selected.
QString SelectedText(const QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

// Builds the controls and loads the master list through FormCreate. The chosen side stays empty
// until the owner sets CurrentWords and calls FormShow.
TWordPickForm::TWordPickForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WordPickForm"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    WordsPage = new QWidget(Pages);
    WordsPage->setObjectName(QStringLiteral("WordsPage"));
    Pages->addTab(WordsPage, QString());
    layout->addWidget(Pages, 1);

    auto* grid = new QGridLayout(WordsPage);
    PageCommentLabel = new QLabel(WordsPage);
    PageCommentLabel->setObjectName(QStringLiteral("PageCommentLabel"));
    PageCommentLabel->setWordWrap(true);
    grid->addWidget(PageCommentLabel, 0, 0, 1, 3);
    WordsLabel = new QLabel(WordsPage);
    AvailLabel = new QLabel(WordsPage);
    grid->addWidget(WordsLabel, 1, 0);
    grid->addWidget(AvailLabel, 1, 2);
    Words = new QListWidget(WordsPage);
    Words->setObjectName(QStringLiteral("Words"));
    Words->setSortingEnabled(true);
    AvailWordList = new QListWidget(WordsPage);
    AvailWordList->setObjectName(QStringLiteral("AvailWordList"));
    AvailWordList->setSortingEnabled(true);
    WordsLabel->setBuddy(Words);
    AvailLabel->setBuddy(AvailWordList);
    grid->addWidget(Words, 2, 0);
    grid->addWidget(AvailWordList, 2, 2);
    auto* middle = new QVBoxLayout();
    // Creates a button and appends it to the middle column, so the order of the calls below is the
    // order on screen.
    auto button = [this, middle](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, WordsPage);
        b->setObjectName(name);
        middle->addWidget(b);
        return b;
    };
    middle->addStretch(1);
    AddWordButton = button(QStringLiteral("Add"), QStringLiteral("AddWordButton"));
    RemoveWordButton = button(QStringLiteral("Remove"), QStringLiteral("RemoveWordButton"));
    AllWordButton = button(QStringLiteral("Add All"), QStringLiteral("AllWordButton"));
    ClearWordButton = button(QStringLiteral("Clear"), QStringLiteral("ClearWordButton"));
    middle->addSpacing(12);
    NewWordBtn = button(QStringLiteral("New Word"), QStringLiteral("NewWordBtn"));
    DeleteBtn = button(QStringLiteral("Delete Word"), QStringLiteral("DeleteBtn"));
    middle->addStretch(1);
    grid->addLayout(middle, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("&Help"), dbDefaultOK);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;
    layout->addLayout(buttons.Row);

    connect(AddWordButton, &QPushButton::clicked, this, [this] { AddWordButtonClick(); });
    connect(RemoveWordButton, &QPushButton::clicked, this, [this] { RemoveWordButtonClick(); });
    connect(AllWordButton, &QPushButton::clicked, this, [this] { AllWordButtonClick(); });
    connect(ClearWordButton, &QPushButton::clicked, this, [this] { ClearWordButtonClick(); });
    connect(NewWordBtn, &QPushButton::clicked, this, [this] { NewWordBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(AvailWordList, &QListWidget::itemDoubleClicked, this, [this] { AddWordButtonClick(); });
    connect(Words, &QListWidget::itemDoubleClicked, this, [this] { RemoveWordButtonClick(); });
    // Pressing an item makes its list the active one and clears the selection in the other, so the
    // user sees one selected word and DeleteBtnClick knows which list is meant.
    connect(AvailWordList, &QListWidget::itemPressed, this, [this] { AvailListEnter(AvailWordList); });
    connect(Words, &QListWidget::itemPressed, this, [this] { AvailListEnter(Words); });
    connect(AvailWordList, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(Words, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    FormCreate();
}

TWordPickForm::~TWordPickForm() = default;

void TWordPickForm::FormCreate()
{
    resize(490, 455);
    m_list = std::make_unique<TIniRevisionList>(QStringLiteral("knowledge"), QStringLiteral("keywords"));
    m_list->LoadSection();
    m_master.clear();
    // Blank entries are dropped and the first spelling of a word wins: "Fax", "", "fax", "Mail"
    // gives "Fax", "Mail".
    for (const QString& word : m_list->Items)
        if (!word.trimmed().isEmpty() && !ContainsIgnoringCase(m_master, word))
            m_master << word;
    AvailWordList->clear();
    AvailWordList->addItems(m_master);
}

// Meant to run once per form, after CurrentWords is set: it clears the chosen list but does not
// put words taken by an earlier call back on the available side.
void TWordPickForm::FormShow()
{
    QStringList current;
    SplitCommaList(current, CurrentWords);
    Words->clear();
    // Words missing from the master list are shown too, so opening the dialog does not lose them.
    // Repeats that differ only in case are skipped.
    for (const QString& word : current)
        if (!word.isEmpty() && IndexIgnoringCase(Words, word) < 0)
            Words->addItem(word);
    TakeWords(current);
    m_active = AvailWordList;
    UpdateButtons();
}

void TWordPickForm::UpdateButtons()
{
    const bool add = !SelectedText(AvailWordList).isEmpty();
    const bool remove = !SelectedText(Words).isEmpty();
    AddWordButton->setEnabled(add);
    AllWordButton->setEnabled(AvailWordList->count() > 0);
    RemoveWordButton->setEnabled(remove);
    ClearWordButton->setEnabled(Words->count() > 0);
    // Delete works on either side, so a selection in one of the lists is enough.
    DeleteBtn->setEnabled(add || remove);
}

void TWordPickForm::AvailListEnter(QListWidget* List)
{
    m_active = List;
    QListWidget* other = List == Words ? AvailWordList : Words;
    other->clearSelection();
    UpdateButtons();
}

void TWordPickForm::TakeWord(const QString& Word)
{
    const int at = IndexIgnoringCase(AvailWordList, Word);
    // takeItem() removes the item from the widget and passes ownership to the caller, so it must
    // be deleted here.
    if (at >= 0)
        delete AvailWordList->takeItem(at);
}

void TWordPickForm::TakeWords(const QStringList& List)
{
    for (const QString& word : List)
        TakeWord(word);
}

void TWordPickForm::AddChosen(const QString& Word)
{
    if (IndexIgnoringCase(Words, Word) < 0)
        Words->addItem(Word);
}

// Returns a word to the available side only if the master list has it. A word that came only from
// CurrentWords therefore disappears from both lists once it is removed from the chosen one.
void TWordPickForm::AddActiveWord(const QString& Word)
{
    if (IndexOfMaster(Word) >= 0 && IndexIgnoringCase(AvailWordList, Word) < 0)
        AvailWordList->addItem(Word);
}

int TWordPickForm::IndexOfMaster(const QString& Word) const
{
    for (int i = 0; i < m_master.size(); ++i)
        if (m_master.at(i).compare(Word, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TWordPickForm::AddWordButtonClick()
{
    const QString word = SelectedText(AvailWordList);
    if (word.isEmpty())
        return;
    // word is a copy of the text, so it stays valid when TakeWord deletes the item it came from.
    AddChosen(word);
    TakeWord(word);
    UpdateButtons();
}

void TWordPickForm::RemoveWordButtonClick()
{
    const QString word = SelectedText(Words);
    if (word.isEmpty())
        return;
    delete Words->takeItem(IndexIgnoringCase(Words, word));
    AddActiveWord(word);
    UpdateButtons();
}

void TWordPickForm::AllWordButtonClick()
{
    // Row 0 is taken until the list is empty, since each removal moves the remaining rows up. A
    // word that is already chosen is not added twice but still leaves this list.
    while (AvailWordList->count() > 0) {
        const QString word = AvailWordList->item(0)->text();
        AddChosen(word);
        delete AvailWordList->takeItem(0);
    }
    UpdateButtons();
}

void TWordPickForm::ClearWordButtonClick()
{
    while (Words->count() > 0) {
        // The text must be copied before the item is deleted, as AddActiveWord needs it
        // afterwards.
        const QString word = Words->item(0)->text();
        delete Words->takeItem(0);
        AddActiveWord(word);
    }
    UpdateButtons();
}

void TWordPickForm::NewWordBtnClick()
{
    const QString caption = QStringLiteral("New ") + PageCaption;
    QString answer;
    bool ok = false;
    // InputHook, when set, replaces the input dialog; it fills answer and returns whether the
    // input was accepted.
    if (InputHook) {
        ok = InputHook(caption, QStringLiteral("Enter Word"), answer);
    } else {
        answer = QInputDialog::getText(this, caption, QStringLiteral("Enter Word"), QLineEdit::Normal, QString(), &ok);
    }
    const QString word = answer.trimmed();
    // A word already on the chosen side needs no action, so it is ignored without a message, like
    // a cancelled or blank input.
    if (!ok || word.isEmpty() || IndexIgnoringCase(Words, word) >= 0)
        return;
    // The article's keyword text separates words by ", ": such a word would come back as two.
    if (word.contains(QStringLiteral(", "))) {
        MessageBoxDlg(QStringLiteral("Invalid Value"), QStringLiteral("A keyword cannot contain \", \"."), mtError,
                      TMsgDlgButtons(mbOK));
        return;
    }
    const int known = IndexOfMaster(word);
    if (known < 0) {
        m_master << word;
        if (!ContainsIgnoringCase(m_added, word))
            m_added << word;
        // Adding a word again cancels its earlier deletion in this dialog. DeleteBtnClick does the
        // reverse, so a word is never in both m_added and m_deleted.
        RemoveIgnoringCase(m_deleted, word);
        AddChosen(word);
    } else {
        // Uses the stored spelling: with "Fax" in the master list, typing "fax" chooses "Fax", and
        // TakeWord below removes it from the available side.
        AddChosen(m_master.at(known));
    }
    TakeWord(word);
    UpdateButtons();
}

void TWordPickForm::DeleteBtnClick()
{
    // m_active is the list last pressed, or the available list at the start.
    QListWidget* list = m_active ? m_active : AvailWordList;
    const QString word = SelectedText(list);
    if (word.isEmpty())
        return;
    if (MessageBoxDlg(QStringLiteral("Remove ") + word,
                      QStringLiteral("This keyword will no longer be used to \rsearch for documents.\r\rDo you want to "
                                     "remove '")
                          + word + QStringLiteral("'?"),
                      mtWarning, TMsgDlgButtons(mbYes | mbNo))
        != mrYes)
        return;
    // Takes the word out of the list and m_master at once, but the stored list changes only when
    // OKButtonClick saves; Cancel leaves it untouched.
    delete list->takeItem(IndexIgnoringCase(list, word));
    if (const int at = IndexOfMaster(word); at >= 0)
        m_master.removeAt(at);
    RemoveIgnoringCase(m_added, word);
    // Noted even if the word was added in this dialog or is not in m_master, so OK also removes a
    // copy that has meanwhile appeared in the stored list.
    if (!ContainsIgnoringCase(m_deleted, word))
        m_deleted << word;
    UpdateButtons();
}

void TWordPickForm::OKButtonClick()
{
    // Another administrator may have changed the list since it was read: only this
    // dialog's own additions and deletions are applied to the list as it is now.
    m_list->LoadSection();
    QStringList words;
    // Example: the dialog read Fax and Mail, the user deleted Mail and added Scan, and someone
    // else stored Print. The fresh list Fax, Mail, Print becomes Fax, Print, and the next loop
    // appends Scan.
    for (const QString& word : m_list->Items)
        if (!word.trimmed().isEmpty() && !ContainsIgnoringCase(words, word) && !ContainsIgnoringCase(m_deleted, word))
            words << word;
    for (const QString& word : m_added)
        if (!ContainsIgnoringCase(words, word))
            words << word;
    m_list->Items = words;
    m_list->SaveSection();
    m_master = words;
    QStringList chosen;
    // Taken from the chosen list as shown, so Result follows its sorted order, not the order in
    // CurrentWords.
    for (int i = 0; i < Words->count(); ++i)
        chosen << Words->item(i)->text();
    Result = JoinWithCommas(chosen);
    accept();
}

bool PickKeywords(QWidget* LookupWindow, const QString& Caption, const QString& PageCaption, QString& Result,
                  const QString& CurrentWords, const QString& ChosenCaption, const QString& AvailCaption,
                  const QString& Description)
{
    TWordPickForm form(LookupWindow);
    form.setWindowTitle(Caption);
    form.PageCaption = PageCaption;
    form.Pages->setTabText(0, PageCaption);
    form.WordsLabel->setText(ChosenCaption);
    form.AvailLabel->setText(AvailCaption);
    QString description = Description;
    description.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    form.PageCommentLabel->setText(description);
    if (LookupWindow) {
        const QRect owner = LookupWindow->geometry();
        // Centres the form on the lookup window, using the size already set by FormCreate. With an
        // owner at left 100 and 890 wide, a form 490 wide goes to 100 + 400 / 2 = 300.
        form.move(owner.left() + (owner.width() - form.width()) / 2, owner.top() + (owner.height() - form.height()) / 2);
    }
    // Must be set before FormShow, which splits it to fill the chosen list.
    form.CurrentWords = CurrentWords;
    form.FormShow();
    if (TDialogSeam::ExecModal(form) == QDialog::Accepted) {
        Result = form.Result;
        return true;
    }
    // After Cancel the caller gets its original words back, so Result can be used whatever the
    // return value.
    Result = CurrentWords;
    return false;
}
