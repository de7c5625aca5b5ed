/*
 * Collects a question and search options in a modal dialog, then either hands the question to the
 * knowledge search or filters a table and opens it in a list window. ShowSearchDialog builds the
 * form, PrepareShow fills it from the user's saved choices, and UpdateControls keeps the controls
 * in step with each change. FindClick runs the search and accepts; the override of done then
 * records the question and stores the choices. The form relies on the shared people table standing
 * on the user's row from PrepareShow until done, because the choices are saved while that row is
 * in edit.
 */
#include "app/detail/searchform.h"

#include "analysis/listviewform.h"
#include "app/detail/knowledgesearchform.h"
#include "controls/data/vesklookuplist.h"
#include "controls/shell/peopletable.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "platform/core/datetime.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

// Newest question first, without repeats. It lives outside the form because ShowSearchDialog
// builds a new form for each use, and PrepareShow offers it as the drop-down items.
QStringList SearchQuestionHistory;

namespace {

// The saved choices of the user's settings memo.
struct TSearchChoices
{
    QString Text;
    // A position in the record set list, not a name. PrepareShow checks it against the list's
    // current length before using it.
    int Index = 3;
    int SearchType = 0;
    int KeywordType = 2;
    int Days = 3;
    int LookIn = 0;
    // Compares member by member, so a member added here also counts when done decides whether
    // anything has to be written.
    bool operator==(const TSearchChoices&) const = default;
};

// Gives the defaults above when there is no settings memo. Values come back as stored, without
// range checks, so a caller that uses them as positions has to check them, as PrepareShow does. It
// parses what the memo object holds and does not reload it; PrepareShow calls Load first for that
// reason.
TSearchChoices ReadChoices()
{
    TSearchChoices c;
    if (!UserSettings)
        return c;
    TVeskUserOptions options;
    options.LoadFromIni(UserSettings, nullptr);
    c.Text = options.SearchText;
    c.Index = options.SearchIndex;
    c.SearchType = options.SearchType;
    c.KeywordType = options.KeywordType;
    c.Days = options.SearchDays;
    c.LookIn = options.LookIn;
    return c;
}

} // namespace

// Creates and connects the controls but loads no data: the record set list is empty and Tab has no
// table name until PrepareShow runs.
TSearchForm::TSearchForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Search"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto label = [this](const QString& Text, QWidget* Buddy) {
        auto* l = new QLabel(Text, this);
        l->setBuddy(Buddy);
        return l;
    };
    FindEdit = new TVeskLookupList(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->SetOptions(LookupOption(tloUseHistory));
    SearchKindEdit = new QComboBox(this);
    SearchKindEdit->setObjectName(QStringLiteral("SearchKindEdit"));
    // The order matters: KnowledgeMode tests for position 0, and PrepareShow selects position 1
    // for work requests.
    SearchKindEdit->addItems({QStringLiteral("Knowledge Base Articles"), QStringLiteral("Work Requests")});
    SearchDataSource = new QComboBox(this);
    SearchDataSource->setObjectName(QStringLiteral("SearchDataSource"));
    grid->addWidget(label(QStringLiteral("My &Question is:"), FindEdit), 0, 0);
    grid->addWidget(FindEdit, 0, 1);
    grid->addWidget(label(QStringLiteral("&Search for Results in:"), SearchKindEdit), 1, 0);
    grid->addWidget(SearchKindEdit, 1, 1);
    grid->addWidget(label(QStringLiteral("Use &Record Set:"), SearchDataSource), 2, 0);
    grid->addWidget(SearchDataSource, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* options = new QGroupBox(QStringLiteral("Search Options"), this);
    options->setObjectName(QStringLiteral("OptionsBox"));
    auto* optionGrid = new QGridLayout(options);
    auto* byLabel = new QLabel(QStringLiteral("I want to search &by:"), options);
    optionGrid->addWidget(byLabel, 0, 0, 1, 3);
    KeywordRadio = new QRadioButton(QStringLiteral("&Keyword search using"), options);
    KeywordRadio->setObjectName(QStringLiteral("KeywordRadio"));
    // Its accelerator leads to the group's first choice (a label shows "&" without one).
    byLabel->setBuddy(KeywordRadio);
    KeyWordList = new QComboBox(options);
    KeyWordList->setObjectName(QStringLiteral("KeyWordList"));
    // The position is what gets saved as KeywordType and passed to ApplySearchFilter, so
    // reordering these captions would change the meaning of stored choices.
    KeyWordList->addItems({QStringLiteral("Any Words"), QStringLiteral("All Words"), QStringLiteral("Exact Phrase")});
    IDRadio = new QRadioButton(QStringLiteral("Specific &work request ID's"), options);
    IDRadio->setObjectName(QStringLiteral("IDRadio"));
    DaysRadio = new QRadioButton(QStringLiteral("What is &new in the last"), options);
    DaysRadio->setObjectName(QStringLiteral("DaysRadio"));
    DaysEdit = new QLineEdit(QStringLiteral("1"), options);
    DaysEdit->setObjectName(QStringLiteral("DaysEdit"));
    DaysEdit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    auto* daysLabel = new QLabel(QStringLiteral("&days"), options);
    daysLabel->setBuddy(DaysEdit);
    optionGrid->addWidget(KeywordRadio, 1, 0);
    optionGrid->addWidget(KeyWordList, 1, 1, 1, 2);
    optionGrid->addWidget(IDRadio, 2, 0, 1, 3);
    optionGrid->addWidget(DaysRadio, 3, 0);
    optionGrid->addWidget(DaysEdit, 3, 1);
    optionGrid->addWidget(daysLabel, 3, 2);
    optionGrid->setColumnStretch(2, 1);
    // The ids equal the numbers SearchByIndex returns and the settings store: 0 keyword, 1 request
    // IDs, 2 days.
    auto* byGroup = new QButtonGroup(this);
    byGroup->addButton(KeywordRadio, 0);
    byGroup->addButton(IDRadio, 1);
    byGroup->addButton(DaysRadio, 2);

    LookPanel = new QWidget(options);
    LookPanel->setObjectName(QStringLiteral("LookPanel"));
    auto* look = new QHBoxLayout(LookPanel);
    look->setContentsMargins(0, 0, 0, 0);
    look->setSpacing(25);
    LookInLabel = new QLabel(QStringLiteral("Look In:"), LookPanel);
    LookInLabel->setObjectName(QStringLiteral("LookInLabel"));
    MemosRadio = new QRadioButton(QStringLiteral("F&ull Text"), LookPanel);
    MemosRadio->setObjectName(QStringLiteral("MemosRadio"));
    FieldsRadio = new QRadioButton(QStringLiteral("Title and F&ields"), LookPanel);
    FieldsRadio->setObjectName(QStringLiteral("FieldsRadio"));
    TitleRadio = new QRadioButton(QStringLiteral("&Title Only"), LookPanel);
    TitleRadio->setObjectName(QStringLiteral("TitleRadio"));
    look->addWidget(LookInLabel);
    for (QRadioButton* radio : {MemosRadio, FieldsRadio, TitleRadio})
        look->addWidget(radio);
    look->addStretch(1);
    // A separate group, so that choosing where to look does not clear the choice of how to search.
    // The ids match LookInIndex.
    auto* lookGroup = new QButtonGroup(this);
    lookGroup->addButton(MemosRadio, 0);
    lookGroup->addButton(FieldsRadio, 1);
    lookGroup->addButton(TitleRadio, 2);
    optionGrid->addWidget(LookPanel, 4, 0, 1, 3);
    layout->addWidget(options);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FindButton = new QPushButton(QStringLiteral("&Find"), this);
    FindButton->setObjectName(QStringLiteral("FindButton"));
    FindButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    buttons->addWidget(FindButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    layout->addLayout(buttons);

    Tab = new TFilterTable(this);
    Tab->setObjectName(QStringLiteral("Tab"));

    // Connected last, once every control exists: filling SearchKindEdit above already changes its
    // current index, and UpdateControls touches controls that are created after it.
    connect(FindButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { FindClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
    connect(SearchKindEdit, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // A change of choice fires this twice, for the button switched off and the one switched on.
    // That does no harm, since UpdateControls works everything out afresh from the current state.
    connect(byGroup, &QButtonGroup::idToggled, this, [this] { UpdateControls(); });
}

TSearchForm::~TSearchForm() = default;

bool TSearchForm::KnowledgeMode() const
{
    return SearchKindEdit->currentIndex() == 0;
}

// Asked for at the moment Help is pressed, so the topic follows the kind of search then selected.
int TSearchForm::HelpContext() const
{
    return KnowledgeMode() ? 417 : 858;
}

// Falls back to 0, the keyword search, when neither of the other two buttons is checked.
int TSearchForm::SearchByIndex() const
{
    return IDRadio->isChecked() ? 1 : DaysRadio->isChecked() ? 2 : 0;
}

int TSearchForm::LookInIndex() const
{
    return FieldsRadio->isChecked() ? 1 : TitleRadio->isChecked() ? 2 : 0;
}

// Has to run before the form is shown. It first finds the user's row, then reads the saved
// choices, then fills the controls; without a user row the defaults are shown and done saves
// nothing to the settings.
void TSearchForm::PrepareShow()
{
    m_userFound = false;
    TFilterTable* people = loginInformation.People;
    // An open table is refreshed and the comma expression yields true; a closed one counts as
    // usable only if OpenPeopleTable succeeds.
    if (people && (people->Active() ? (people->Refresh(), true) : OpenPeopleTable())) {
        // The current row is tested first, so the index and position of the shared table change
        // only when it is not already on the user's row.
        TField* login = people->FindField(fnPerson_);
        m_userFound = login && !people->IsEmpty() && login->AsString() == loginInformation.LoginID;
        if (!m_userFound) {
            UseInactiveKeyIndex(people);
            // The first key part is tried as 0 and then as null, so a row stored either way is
            // found. A successful FindKey also leaves the table on the row that done will edit.
            m_userFound = people->FindKey({0, loginInformation.LoginID})
                          || people->FindKey({QVariant(), loginInformation.LoginID});
        }
    }
    if (m_userFound && UserSettings)
        UserSettings->Load();
    const TSearchChoices saved = m_userFound ? ReadChoices() : TSearchChoices();

    // The program's request table (the change-poll table).
    TFilterTable* log = ChangePollTable;
    // Tab takes the same database and table as the change-poll table, or the default request table
    // when there is none. It is a table object of the form's own, so the record set chosen in
    // FindClick is set on it and not on the shared one.
    Tab->Close();
    Tab->SetDatabaseName(log ? log->DatabaseName() : DataDatabaseName);
    Tab->SetTableName(log ? log->TableName() : tnLog);
    SearchDataSource->clear();
    QStringList sets;
    LoadDefaultRecordSets(log ? static_cast<TDataSet*>(log) : Tab, &sets);
    SearchDataSource->addItems(sets);
    // A saved position outside the list falls back to 3, or to the last entry of a shorter list.
    // With two sets, a saved 7 gives min(3, 1) = 1; with no sets the result is -1, which selects
    // nothing.
    SearchDataSource->setCurrentIndex(saved.Index >= 0 && saved.Index < sets.size() ? saved.Index
                                                                                   : std::min(3, int(sets.size()) - 1));

    FindEdit->SetOptions(LookupOption(tloUseHistory));
    FindEdit->SetTableCache(nullptr);
    FindEdit->SetItems(SearchQuestionHistory);
    FindEdit->setText(saved.Text);
    // Stored numbers outside 0 to 2 count as 0, here and for the two choices below.
    const int by = saved.SearchType >= 0 && saved.SearchType <= 2 ? saved.SearchType : 0;
    (by == 1 ? IDRadio : by == 2 ? DaysRadio : KeywordRadio)->setChecked(true);
    KeyWordList->setCurrentIndex(saved.KeywordType >= 0 && saved.KeywordType <= 2 ? saved.KeywordType : 0);
    DaysEdit->setText(QString::number(saved.Days));
    (saved.LookIn == 1 ? FieldsRadio : saved.LookIn == 2 ? TitleRadio : MemosRadio)->setChecked(true);
    resize(495, 400);
    // The kind of search is not among the saved choices, so the form opens on work requests each
    // time.
    SearchKindEdit->setCurrentIndex(1);
    // The look-in radios stand side by side, 25 pixels apart, each as wide as its caption.
    for (QRadioButton* radio : {MemosRadio, FieldsRadio, TitleRadio})
        radio->setMinimumWidth(radio->fontMetrics().horizontalAdvance(radio->text().remove(QLatin1Char('&'))) + 20);
    // Called outright because the setters above send no signal when a value does not change.
    UpdateControls();
}

// Depends on nothing but the current state of the controls, so it can be called at any time and
// any number of times.
void TSearchForm::UpdateControls()
{
    const bool knowledge = KnowledgeMode();
    DaysEdit->setStyleSheet(knowledge ? QStringLiteral("background: palette(button)") : QString());
    for (QWidget* w : {static_cast<QWidget*>(SearchDataSource), static_cast<QWidget*>(KeyWordList),
                       static_cast<QWidget*>(KeywordRadio), static_cast<QWidget*>(IDRadio),
                       static_cast<QWidget*>(DaysRadio), static_cast<QWidget*>(DaysEdit), LookPanel})
        w->setEnabled(!knowledge);
    // An empty question is accepted for a search by days and for the knowledge base, but not for
    // keywords or request IDs.
    const bool ready = !FindEdit->text().isEmpty() || DaysRadio->isChecked() || knowledge;
    FindButton->setEnabled(ready);
}

// Gives 0 when the search is not by days, and also when the entry is not a whole number.
int TSearchForm::SearchDays() const
{
    if (!DaysRadio->isChecked())
        return 0;
    bool ok = false;
    int days = DaysEdit->text().trimmed().toInt(&ok);
    if (!ok)
        days = 0;
    const int today = int(std::floor(Date()));
    // Keeps the start day at 1 or later. If today were day 45000, an entry of 50000 would start at
    // -5000, so it becomes 44999 and the start is day 1.
    if (today - days < 1)
        days = today - 1;
    return days;
}

// The knowledge branch passes on just the question; record set, days and look-in choices play no
// part there. In both branches accept comes last, so an exception thrown on the way skips it and
// neither the history nor the settings are touched.
void TSearchForm::FindClick()
{
    const int days = SearchDays();
    const QString question = FindEdit->text();
    if (KnowledgeMode()) {
        OpenKnowledgeSearch(question);
        accept();
        return;
    }
    // The record set goes on Tab first, then the search conditions, and the list is opened on Tab
    // once both are in place.
    SetRecordSet(Tab, SearchDataSource->currentIndex(), loginInformation.LoginID);
    ApplySearchFilter(ChangePollTable ? ChangePollTable : Tab, Tab, question, IDRadio->isChecked(), LookInIndex(), days,
                      KeyWordList->currentIndex());
    WriteTrace(QStringLiteral("Find"), QStringLiteral("Before Create Listview"));
    TListViewForm* list = CreateListViewForm();
    WriteTrace(QStringLiteral("Find"), QStringLiteral("ListView Created"));
    list->OpenList(Tab, QStringLiteral("Find: ") + question);
    WriteTrace(QStringLiteral("Find"), QStringLiteral("ListView Opened"));
    accept();
}

// Both accept and reject end up here, so the result is tested: a cancelled dialog leaves history
// and settings as they were. The base call closes the dialog and comes after the saving.
void TSearchForm::done(int Result)
{
    if (Result == QDialog::Accepted) {
        const QString question = FindEdit->text();
        if (!question.isEmpty()) {
            // Removing before prepending moves a repeated question to the front: A, B, C with B
            // asked again becomes B, A, C.
            SearchQuestionHistory.removeAll(question);
            SearchQuestionHistory.prepend(question);
        }
        TSearchChoices chosen;
        chosen.Text = question;
        chosen.Index = SearchDataSource->currentIndex();
        chosen.SearchType = SearchByIndex();
        chosen.KeywordType = KeyWordList->currentIndex();
        bool ok = false;
        chosen.Days = DaysEdit->text().trimmed().toInt(&ok);
        // An unreadable entry is stored as the default 3, although SearchDays ran the search with
        // 0 for the same text.
        if (!ok)
            chosen.Days = 3;
        chosen.LookIn = LookInIndex();
        TFilterTable* people = loginInformation.People;
        // Needs the user's row, the people table and the memo, and is skipped when the choices
        // equal those the memo already holds, which avoids a needless write to the people table.
        if (m_userFound && people && UserSettings && !(chosen == ReadChoices())) {
            // Reloaded so that the section is rewritten in the stored contents as they are now,
            // not as they were when the dialog opened.
            UserSettings->Load();
            TVeskUserOptions options;
            options.SearchText = chosen.Text;
            options.SearchIndex = chosen.Index;
            options.SearchType = chosen.SearchType;
            options.KeywordType = chosen.KeywordType;
            options.SearchDays = chosen.Days;
            options.LookIn = chosen.LookIn;
            // The row is put into edit before the memo is saved and posted afterwards, so the new
            // settings go in as one change. The table must still be on the user's row here.
            people->Edit();
            // Clears the whole section first, so that it ends up with just the six keys written
            // below.
            UserSettings->EraseSection(QStringLiteral("Search"));
            UserSettings->WriteString(QStringLiteral("Search"), QStringLiteral("Text"), options.SearchText);
            UserSettings->WriteInteger(QStringLiteral("Search"), QStringLiteral("Index"), options.SearchIndex);
            UserSettings->WriteInteger(QStringLiteral("Search"), QStringLiteral("SearchType"), options.SearchType);
            UserSettings->WriteInteger(QStringLiteral("Search"), QStringLiteral("KeywordType"), options.KeywordType);
            UserSettings->WriteInteger(QStringLiteral("Search"), QStringLiteral("Days"), options.SearchDays);
            UserSettings->WriteInteger(QStringLiteral("Search"), QStringLiteral("LookIn"), options.LookIn);
            UserSettings->Save();
            people->Post();
        }
    }
    QDialog::done(Result);
}

// Returns the dialog's result code. The form is local, so its controls are gone on return; what
// outlasts it is the question history, the saved settings and the window the search opened.
int ShowSearchDialog()
{
    TSearchForm form;
    form.PrepareShow();
    return TDialogSeam::ExecModal(form);
}
