/*
 * Edits one person's options on eight pages, read from that person's row of the people table and,
 * for a good part, from the ini text in its settings field. ShowUserSetup finds the row, loads the
 * widgets and runs the dialog; edits then lead to EditChange, which refreshes the enabling and
 * lights OK when IsModified sees a difference from the loaded state. OKButtonClick finds the row
 * again and calls the Save methods in a fixed order, each testing its own page and posting for
 * itself. m_loading mutes handlers while code fills widgets, and m_showing holds EditChange back
 * until the dialog is ready. When the row belongs to the logged-in user, the saves also update the
 * program's live settings.
 */
#include "admin/optsform.h"

#include "admin/notifyform.h"
#include "controls/data/zorvcontrols.h"
#include "controls/dialogs/dlgbuttons.h"
#include "controls/filter/filterrules.h"
#include "controls/filter/zorvcondition.h"
#include "controls/mail/mailcompose.h"
#include "controls/mail/notifylistview.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/mainwindowtabs.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/stringcipher.h"
#include "mail/mailinfo.h"
#include "mail/notifications.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/myapputils.h"
#include "services/windowservices.h"
#include "services/printdetail.h"
#include "services/rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sections of the ini texts. Mail and Templates occur both in the person's memo and in
// SystemIniMemo, where they hold the defaults for all users, so a renamed section must be renamed
// for both.
const QString secMail = QStringLiteral("Mail");
const QString secTemplates = QStringLiteral("Templates");
const QString secNotify = QStringLiteral("Notify");
const QString secRestriction = QStringLiteral("Restriction");
const QString TabSettingsFilter = QStringLiteral("Tab Settings (*.zvp)");

// One entry of the category list: the caption shown and the help topic opened for its page.
struct TCategory
{
    const char* Caption;
    int HelpContext;
};
// The index here is also the page's index in Notebook and is compared with the pg constants, so a
// new category needs the same position in all three places.
const TCategory Categories[] = {{" Password", 147},      {" Tab Settings", 153}, {" Mail Settings", 545},
                                {" Notices", 532},       {" Templates", 526},    {" Hints", 612},
                                {" Restriction", 339},   {" Preferences", 877}};

// Turns a control's caption into plain text for the info grids: "P&rint Template:" becomes "Print
// Template:". Text without an ampersand comes back unchanged.
QString WithoutFirstAmpersand(QString Text)
{
    const int at = Text.indexOf(QLatin1Char('&'));
    if (at >= 0)
        Text.remove(at, 1);
    return Text;
}

// The template extension test of the detail view: "htm" and "html" files are HTML.
bool IsHtmlTemplate(const QString& FileName)
{
    // Comparing three letters of the suffix covers both spellings: "HTML" is cut to "HTM" and
    // matches without regard to case. Only the part after the last dot counts, so "a.htm.txt" is
    // not HTML.
    return QFileInfo(FileName).suffix().left(3).compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0;
}

// Equality without regard to case, used for logins, template names, field names and paths. A null
// string equals an empty one.
bool SameText(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Makes a two-column, read-only table that looks like plain text: no headers, no grid lines, no
// selection and no focus. The mail and template pages use it for the defaults that apply to all
// users.
QTableWidget* NewInfoGrid(QWidget* Parent)
{
    auto* grid = new QTableWidget(0, 2, Parent);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setShowGrid(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Leaves room for the three rows at most that the pages put in. With a font height of 16 the
    // table is 80 pixels high, while three rows from SetGridRows take 3 * 20 = 60.
    grid->setFixedHeight(grid->fontMetrics().height() * 4 + 16);
    return grid;
}

// Replaces the whole contents of an info grid with label and value pairs. It can be called again
// at any time, because the table owns its items and deletes those that are replaced or cut off.
void SetGridRows(QTableWidget* Grid, const QList<QPair<QString, QString>>& Rows)
{
    // The row count comes first, as an item set outside the table's rows would not be taken.
    Grid->setRowCount(int(Rows.size()));
    for (int i = 0; i < Rows.size(); ++i) {
        Grid->setItem(i, 0, new QTableWidgetItem(Rows[i].first));
        Grid->setItem(i, 1, new QTableWidgetItem(Rows[i].second));
        Grid->setRowHeight(i, Grid->fontMetrics().height() + 4);
    }
    Grid->resizeColumnToContents(0);
}

// Selects the entry matching a stored text by handing the combo's entries to IndexOfText, so the
// matching rule lives there and not here.
void SelectText(QComboBox* Combo, const QString& Text)
{
    QStringList items;
    for (int i = 0; i < Combo->count(); ++i)
        items << Combo->itemText(i);
    Combo->setCurrentIndex(IndexOfText(items, Text));
}

// A condition as the rule list shows it after the field's label: the short description
// without its bracketed options.
QString DescribeCondition(const TFilterItem& Item)
{
    QString text = DescribeFilterItem(Item, false);
    // Cuts one trailing bracket group: "is x (a)" becomes "is x", and "is x (a) (b)" becomes "is x
    // (a)". The text must end with the bracket, so "x (a) y" stays whole, and the test for a
    // position above 0 keeps the result from becoming empty.
    const int options = text.lastIndexOf(QStringLiteral(" ("));
    if (options > 0 && text.endsWith(QLatin1Char(')')))
        text.truncate(options);
    return text;
}

// Gives SelectNames the signature of TSendToAction, so that the rule dialog can open the name
// picker without knowing it.
void SendToNames(TZorvAddrBox* Box)
{
    SelectNames(Box, 1, 798);
}

} // namespace

// Maps a Notebook page to its help topic; page 2 gives 545. Anything outside the table gives 0,
// including the -1 that an empty stack reports as its current index.
int TOptsForm::PageHelpContext(int Page)
{
    return Page >= 0 && Page < int(std::size(Categories)) ? Categories[Page].HelpContext : 0;
}

// Builds the widgets and the lists that do not depend on a person. The row, its values and the
// enabling come later, in ShowUserSetup.
TOptsForm::TOptsForm(QWidget* parent)
    : QDialog(parent),
      m_memo(std::make_unique<TIniMemo>()),
      m_loadedOptions(std::make_unique<TVeskUserOptions>()),
      m_editedOptions(std::make_unique<TVeskUserOptions>()),
      m_mailInfo(std::make_unique<TZorvMailInfo>()),
      m_restriction(std::make_unique<TFilterList>())
{
    setObjectName(QStringLiteral("OptsForm"));
    setWindowTitle(QStringLiteral("Options"));
    resize(600, 460);

    ItemList = new QListWidget(this);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    for (int i = 0; i < int(std::size(Categories)); ++i) {
        auto* item = new QListWidgetItem(QString::fromLatin1(Categories[i].Caption), ItemList);
        // The page number is kept in the item because row and page can differ: once ShowUserSetup
        // removes Restriction (page 6), Preferences sits in row 6 but still belongs to page 7.
        item->setData(Qt::UserRole, i);
        item->setSizeHint(QSize(0, 33));
    }
    // The width is measured on this one caption in the list's own font, so a longer category name
    // needs another measure here.
    ItemList->setFixedWidth(ItemList->fontMetrics().horizontalAdvance(QStringLiteral(" Mail Settings")) + 40);

    Notebook = new QStackedWidget(this);
    // The pages must be added in the order of Categories, since SelectCategory uses the stored
    // category index directly as the stack index.
    Notebook->addWidget(BuildPasswordPage());
    Notebook->addWidget(BuildTabSettingsPage());
    Notebook->addWidget(BuildMailPage());
    Notebook->addWidget(BuildNoticesPage());
    Notebook->addWidget(BuildTemplatesPage());
    Notebook->addWidget(BuildHintsPage());
    Notebook->addWidget(BuildRestrictionPage());
    Notebook->addWidget(BuildPreferencesPage());

    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("&Help"), dbDefaultOK | dbWide);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;

    auto* body = new QHBoxLayout;
    body->addWidget(ItemList);
    body->addWidget(Notebook, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(buttons.Row);

    // Connected after the list is filled and the pages exist, because SelectCategory reaches into
    // Notebook and the page widgets.
    connect(ItemList, &QListWidget::currentRowChanged, this, &TOptsForm::SelectCategory);
    connect(OKButton, &QPushButton::clicked, this, &TOptsForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, &TOptsForm::HelpButtonClick);

    // Template choices: the print-template directory of the server.
    QStringList templates;
    // A configured template directory wins; otherwise the path is built from the server directory,
    // so "/srv" gives "/srv/Template/Print".
    const QString dir = StartupValues.TemplateDir.isEmpty() ? StartupValues.ServerDir + QStringLiteral("/Template/Print")
                                                            : StartupValues.TemplateDir;
    ListTemplateFiles(templates, dir);
    // The first entry added makes each combo select it and emit currentIndexChanged, so EditChange
    // runs while no table is set yet. Its test of m_showing is what keeps it away from
    // UpdateEnabling, which reads the table.
    PrintTempCombo->addItems(templates);
    MailTempCombo->addItems(templates);

    // The dialog edits a copy of the rule set: loading another person's switches must not
    // change what this program sends, nor drop the opt-outs its evaluator collected.
    m_ownRules = std::make_unique<TZorvNotifications>();
    // Rows filled from the rule set get their texts through SetRuleItem, the same method used
    // after a rule is added or modified, so both ways show a rule alike. The hook must be in place
    // before LoadSettings fills the list.
    Rules()->OnAddListViewItem = [this](QTreeWidgetItem* Item, TZorvNotify* Rule) { SetRuleItem(Item, Rule); };
    // The recipient fields are worked out once per dialog, from the log table and the form layout
    // as they are now.
    BuildRecipientFields();
}

// Defaulted here rather than in the class, because unique_ptr must see the complete types to
// delete them and this is where their headers are included.
TOptsForm::~TOptsForm() = default;

// The dialog's own rule set, not the one the program sends by. The dialog keeps ownership of it.
TZorvNotifications* TOptsForm::Rules() const
{
    return m_ownRules.get();
}

// ------------------------------------------------------------------------- pages

QWidget* TOptsForm::BuildPasswordPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PasswordPage"));
    newPass = new QLineEdit(page);
    newPass->setObjectName(QStringLiteral("newPass"));
    NewPassConfirm = new QLineEdit(page);
    NewPassConfirm->setObjectName(QStringLiteral("NewPassConfirm"));
    // Both fields run EditChange, because a new password counts as a change only while the two
    // texts agree; typing in either one can switch OK on or off.
    for (QLineEdit* e : {newPass, NewPassConfirm}) {
        e->setEchoMode(QLineEdit::Password);
        connect(e, &QLineEdit::textChanged, this, &TOptsForm::EditChange);
    }
    ClearButton = new QPushButton(QStringLiteral("C&lear Password"), page);
    auto* l1 = new QLabel(QStringLiteral("&New Password:"), page);
    auto* l2 = new QLabel(QStringLiteral("&Confirm Password:"), page);
    l1->setBuddy(newPass);
    l2->setBuddy(NewPassConfirm);
    auto* grid = new QGridLayout(page);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(newPass, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(NewPassConfirm, 1, 1);
    grid->addWidget(ClearButton, 2, 1, Qt::AlignLeft);
    grid->setRowStretch(3, 1);
    connect(ClearButton, &QPushButton::clicked, this, &TOptsForm::ClearButtonClick);
    return page;
}

// The radios choose where the person's tabs come from. The choice is mirrored in m_type, which the
// comparisons and SaveTabSettings use.
QWidget* TOptsForm::BuildTabSettingsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSettingsPage"));
    TabSourceLabel = new QLabel(page);
    DefaultRadio = new QRadioButton(QStringLiteral("&Default Tabs"), page);
    PrivateRadio = new QRadioButton(QStringLiteral("&Private Tabs"), page);
    FileRadio = new QRadioButton(QStringLiteral("Tabs &File:"), page);
    ProfilePath = new QLineEdit(page);
    ProfilePath->setObjectName(QStringLiteral("ProfilePath"));
    LoadButton = new QPushButton(QStringLiteral("&Load from File"), page);
    SaveButton = new QPushButton(QStringLiteral("&Save to File"), page);
    auto* box = new QGroupBox(page);
    auto* grid = new QGridLayout(box);
    grid->addWidget(DefaultRadio, 0, 0);
    grid->addWidget(PrivateRadio, 1, 0);
    grid->addWidget(FileRadio, 2, 0);
    grid->addWidget(ProfilePath, 3, 0, 1, 3);
    auto* row = new QHBoxLayout;
    row->addWidget(LoadButton);
    row->addWidget(SaveButton);
    row->addStretch(1);
    grid->addLayout(row, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(TabSourceLabel);
    v->addWidget(box);
    v->addStretch(1);
    const QList<QPair<QRadioButton*, int>> radios{{DefaultRadio, tsDefaultTabs}, {PrivateRadio, tsPrivateTabs},
                                                  {FileRadio, tsTabsFile}};
    // Switching radios emits toggled twice, once for the button going off and once for the one
    // going on; only the latter sets m_type. The copy "tag = tag" is there because C++17 does not
    // let a lambda capture a structured binding by name.
    for (const auto& [radio, tag] : radios) {
        connect(radio, &QRadioButton::toggled, this, [this, tag = tag](bool on) {
            if (!on)
                return;
            // Set even while m_loading is on, which is why FillTabSettings puts m_type back after
            // checking a radio.
            m_type = tag;
            EditChange();
        });
    }
    connect(ProfilePath, &QLineEdit::textChanged, this, &TOptsForm::EditChange);
    connect(LoadButton, &QPushButton::clicked, this, &TOptsForm::LoadButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TOptsForm::SaveButtonClick);
    return page;
}

// Shows the common defaults on top and the person's own settings below them; the latter can be
// edited only while the private box is ticked.
QWidget* TOptsForm::BuildMailPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MailSetupPage"));
    MailInfoGrid = NewInfoGrid(page);
    PrivateMailCheck = new QCheckBox(QStringLiteral("&Use Private Mail Settings"), page);
    EmailLabel = new QLabel(QStringLiteral("&Mail Type:"), page);
    EmailCombo = new QComboBox(page);
    // The index of an entry is the stored MailType itself, 0 to 2, so the order must not change.
    // The entries are added before the signals are connected.
    EmailCombo->addItems({QStringLiteral("Mail Disabled"), QStringLiteral("MAPI Mail"), QStringLiteral("SMTP Mail")});
    NotifyLabel = new QLabel(QStringLiteral("&Notification Type:"), page);
    NotifyCombo = new QComboBox(page);
    // There is no "disabled" entry here, so index and stored value are one apart: NotifyType 1 is
    // index 0 and NotifyType 2 is index 1. Loading, comparing and saving must all keep this
    // offset.
    NotifyCombo->addItems({QStringLiteral("MAPI Mail"), QStringLiteral("SMTP Mail")});
    SMTPServerLabel = new QLabel(QStringLiteral("SMTP &Server:"), page);
    SMTPServerEdit = new QLineEdit(page);
    SMTPServerEdit->setObjectName(QStringLiteral("SMTPServerEdit"));
    MailDefaultButton = new QPushButton(QStringLiteral("Set as &Default for All Users"), page);
    EmailLabel->setBuddy(EmailCombo);
    NotifyLabel->setBuddy(NotifyCombo);
    SMTPServerLabel->setBuddy(SMTPServerEdit);
    auto* grid = new QGridLayout;
    grid->addWidget(EmailLabel, 0, 0);
    grid->addWidget(EmailCombo, 0, 1);
    grid->addWidget(NotifyLabel, 1, 0);
    grid->addWidget(NotifyCombo, 1, 1);
    grid->addWidget(SMTPServerLabel, 2, 0);
    grid->addWidget(SMTPServerEdit, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("Default Settings:"), page));
    v->addWidget(MailInfoGrid);
    v->addWidget(PrivateMailCheck);
    v->addLayout(grid);
    v->addWidget(MailDefaultButton, 0, Qt::AlignLeft);
    v->addStretch(1);
    connect(PrivateMailCheck, &QCheckBox::toggled, this, &TOptsForm::EditChange);
    connect(EmailCombo, &QComboBox::currentIndexChanged, this, &TOptsForm::EditChange);
    connect(NotifyCombo, &QComboBox::currentIndexChanged, this, &TOptsForm::EditChange);
    connect(SMTPServerEdit, &QLineEdit::textChanged, this, &TOptsForm::EditChange);
    connect(MailDefaultButton, &QPushButton::clicked, this, &TOptsForm::MailDefaultButtonClick);
    return page;
}

// Shows the rules with a check box in column 0. The box is the person's own switch for a rule,
// while the buttons below change the rules themselves.
QWidget* TOptsForm::BuildNoticesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("NotifPage"));
    SendNotificationBox = new QCheckBox(QStringLiteral("&Send Mail Notifications"), page);
    UseCommonBox = new QCheckBox(QStringLiteral("Receive Mail No&tifications"), page);
    ComNotifListView = new QTreeWidget(page);
    ComNotifListView->setObjectName(QStringLiteral("ComNotifListView"));
    ComNotifListView->setColumnCount(2);
    ComNotifListView->setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("Condition")});
    ComNotifListView->setRootIsDecorated(false);
    ComNotifListView->setUniformRowHeights(true);
    // SizeListView fits both columns to the viewport, so there is nothing to scroll to sideways.
    ComNotifListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NewNotifButton = new QPushButton(QStringLiteral("&New"), page);
    ModifyNotifButton = new QPushButton(QStringLiteral("&Modify"), page);
    RemoveNotifButton = new QPushButton(QStringLiteral("&Remove"), page);
    UpNotifButton = new QPushButton(QStringLiteral("Move &Up"), page);
    DownNotifButton = new QPushButton(QStringLiteral("Move &Down"), page);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {NewNotifButton, ModifyNotifButton, RemoveNotifButton, UpNotifButton, DownNotifButton})
        row->addWidget(b);
    row->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(SendNotificationBox);
    v->addWidget(UseCommonBox);
    v->addWidget(ComNotifListView, 1);
    v->addLayout(row);
    connect(SendNotificationBox, &QCheckBox::toggled, this, &TOptsForm::EditChange);
    connect(UseCommonBox, &QCheckBox::toggled, this, &TOptsForm::EditChange);
    // itemChanged is emitted for texts as well as check marks, and for changes made by code. Code
    // that touches items therefore sets m_loading first, and changes in the condition column are
    // ignored.
    connect(ComNotifListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        if (m_loading || Column != 0)
            return;
        if (TZorvNotify* rule = ItemNotify(Item)) {
            const bool on = Item->checkState(0) == Qt::Checked;
            // Comparing first keeps a change of the subject text from passing as a switch.
            // m_switchesChanged is kept apart from m_rulesEdited because a switch is personal and
            // must not cause the shared rules to be rewritten.
            if (rule->Enabled != on) {
                rule->Enabled = on;
                m_switchesChanged = true;
            }
        }
        EditChange();
    });
    connect(ComNotifListView, &QTreeWidget::currentItemChanged, this, [this] { EditChange(); });
    connect(ComNotifListView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ComNotifListView->topLevelItemCount() > 0) {
            // The button's state already combines the selection and the two notification boxes, so
            // a double click obeys the same limits as the button.
            if (ModifyNotifButton->isEnabled())
                ModifyRuleClick();
        } else if (NewNotifButton->isEnabled()) {
            NewRuleClick();
        }
    });
    connect(NewNotifButton, &QPushButton::clicked, this, &TOptsForm::NewRuleClick);
    connect(ModifyNotifButton, &QPushButton::clicked, this, &TOptsForm::ModifyRuleClick);
    connect(RemoveNotifButton, &QPushButton::clicked, this, &TOptsForm::RemoveRuleClick);
    connect(UpNotifButton, &QPushButton::clicked, this, [this] { MoveRule(-1); });
    connect(DownNotifButton, &QPushButton::clicked, this, [this] { MoveRule(1); });
    return page;
}

// Laid out like the mail page: common defaults on top, the person's own values below, and a button
// that makes the values shown the default for all users.
QWidget* TOptsForm::BuildTemplatesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TemplatesPage"));
    TemplateInfoGrid = NewInfoGrid(page);
    PrivateTemplateCheck = new QCheckBox(QStringLiteral("&Use Private Template Settings"), page);
    PrintTempLabel = new QLabel(QStringLiteral("P&rint Template:"), page);
    PrintTempCombo = new QComboBox(page);
    MailTempLabel = new QLabel(QStringLiteral("&Mail Template:"), page);
    MailTempCombo = new QComboBox(page);
    SendMailImagesBox = new QCheckBox(QStringLiteral("&Send Images"), page);
    ForceMailAttachBox = new QCheckBox(QStringLiteral("&Force Attachment"), page);
    TemplDefaultButton = new QPushButton(QStringLiteral("Set as &Default for All Users"), page);
    PrintTempLabel->setBuddy(PrintTempCombo);
    MailTempLabel->setBuddy(MailTempCombo);
    auto* grid = new QGridLayout;
    grid->addWidget(PrintTempLabel, 0, 0);
    grid->addWidget(PrintTempCombo, 0, 1);
    grid->addWidget(MailTempLabel, 1, 0);
    grid->addWidget(MailTempCombo, 1, 1);
    grid->addWidget(SendMailImagesBox, 2, 1);
    grid->addWidget(ForceMailAttachBox, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("Default Settings:"), page));
    v->addWidget(TemplateInfoGrid);
    v->addWidget(PrivateTemplateCheck);
    v->addLayout(grid);
    v->addWidget(TemplDefaultButton, 0, Qt::AlignLeft);
    v->addStretch(1);
    // UpdateEnabling also depends on these signals: the private box frees the combos, and the
    // choice of mail template decides whether the two HTML options are available.
    for (QCheckBox* box : {PrivateTemplateCheck, SendMailImagesBox, ForceMailAttachBox})
        connect(box, &QCheckBox::toggled, this, &TOptsForm::EditChange);
    for (QComboBox* combo : {PrintTempCombo, MailTempCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, &TOptsForm::EditChange);
    connect(TemplDefaultButton, &QPushButton::clicked, this, &TOptsForm::TemplDefaultButtonClick);
    return page;
}

QWidget* TOptsForm::BuildHintsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HintPage"));
    ToolBarHintsBox = new QCheckBox(QStringLiteral("Show &Toolbar Popup Hints"), page);
    FieldHintsBox = new QCheckBox(QStringLiteral("Show &Window Popup Hints"), page);
    LongHintsBox = new QCheckBox(QStringLiteral("Display &Long Hints"), page);
    auto* v = new QVBoxLayout(page);
    for (QCheckBox* box : {ToolBarHintsBox, FieldHintsBox, LongHintsBox}) {
        v->addWidget(box);
        // A toggle by the user, even one taken back later, marks the hints as touched, and done()
        // then tells the open forms. Ticks set by LoadSettings are left out through m_loading.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_loading)
                m_hintsChanged = true;
            EditChange();
        });
    }
    v->addStretch(1);
    return page;
}

// Edits a filter stored with the person: fields on the left, the conditions built from them on the
// right.
QWidget* TOptsForm::BuildRestrictionPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Restriction"));
    FieldList = new TZorvListBox(page);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    FieldList->setSortingEnabled(true);
    FieldList->setDragEnabled(true);
    FieldList->setDragDropMode(QAbstractItemView::DragOnly);
    // Dragging copies, so a field stays in the list and can be used for further conditions.
    FieldList->setDefaultDropAction(Qt::CopyAction);
    FieldList->setFixedWidth(160);
    RestrictionTree = new TZorvCondition(page);
    RestrictionTree->setObjectName(QStringLiteral("RestrictionTree"));
    RestrictionTree->setHeaderLabel(QStringLiteral("Restriction Filter"));
    RestrictionTree->FieldList = FieldList;
    RestrictionTree->OnDblClick = [](TZorvCondition*) {};
    // This handler does not look at m_loading, so LoadSettings has to reset m_restrictionEdited
    // after it has loaded the tree.
    RestrictionTree->OnChanged = [this](TZorvCondition*) {
        m_restrictionEdited = true;
        EditChange();
    };
    AddFilterButton = new QPushButton(QStringLiteral("Add Filter"), page);
    ModifyFilterButton = new QPushButton(QStringLiteral("Modify"), page);
    RemoveFilterButton = new QPushButton(QStringLiteral("Remove"), page);
    ClearFilterButton = new QPushButton(QStringLiteral("Clear"), page);
    auto* lists = new QHBoxLayout;
    lists->addWidget(FieldList);
    lists->addWidget(RestrictionTree, 1);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {AddFilterButton, ModifyFilterButton, RemoveFilterButton, ClearFilterButton})
        row->addWidget(b);
    row->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(lists, 1);
    v->addLayout(row);
    connect(FieldList, &QListWidget::itemSelectionChanged, this, &TOptsForm::EditChange);
    // Activating a field does the same as the Add button and respects that button's enabled state.
    connect(FieldList, &QListWidget::itemActivated, this, [this] {
        if (AddFilterButton->isEnabled())
            AddFilterClick();
    });
    connect(RestrictionTree, &QTreeWidget::itemSelectionChanged, this, &TOptsForm::EditChange);
    connect(AddFilterButton, &QPushButton::clicked, this, &TOptsForm::AddFilterClick);
    connect(ModifyFilterButton, &QPushButton::clicked, this, [this] { RestrictionTree->ModifySelected(); });
    connect(RemoveFilterButton, &QPushButton::clicked, this, [this] { RestrictionTree->RemoveSelected(); });
    connect(ClearFilterButton, &QPushButton::clicked, this, [this] {
        RestrictionTree->Clear();
        // Set here too, so that an emptied filter is saved whether or not Clear reports through
        // OnChanged.
        m_restrictionEdited = true;
        RestrictionTree->setFocus();
        EditChange();
    });
    return page;
}

void TOptsForm::AddFilterClick()
{
    // The button and the activated list entry both need AddFilterButton enabled, which
    // UpdateEnabling grants only with a current and selected field. The entry and the tree's
    // selected row are read at the moment of the call.
    RestrictionTree->EditCondition(nullptr, ListEntryField(FieldList->currentItem()), RestrictionTree->SelectedRow());
}

QWidget* TOptsForm::BuildPreferencesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Preferences"));
    PrivateColumnsBox = new QCheckBox(QStringLiteral("Keep separate column settings for each Dadurora tab"), page);
    AutoSaveTabsBox = new QCheckBox(QStringLiteral("Automatically Save Tab Settings"), page);
    ConfirmWorkSaveBox = new QCheckBox(QStringLiteral("Confirm saving changes to work requests"), page);
    CloseWorkOnSaveBox = new QCheckBox(QStringLiteral("Close work request after save"), page);
    auto* v = new QVBoxLayout(page);
    for (QCheckBox* box : {PrivateColumnsBox, AutoSaveTabsBox, ConfirmWorkSaveBox, CloseWorkOnSaveBox})
        v->addWidget(box);
    v->addStretch(1);
    // These boxes use clicked, which setChecked does not emit, instead of toggled. Filling them in
    // LoadSettings therefore leaves m_editedOptions alone. The column box has a handler of its own
    // because turning it off may need a confirmation.
    connect(PrivateColumnsBox, &QCheckBox::clicked, this, &TOptsForm::PrivateColumnsClick);
    connect(AutoSaveTabsBox, &QCheckBox::clicked, this, [this](bool on) {
        m_editedOptions->AutoSaveTabs = on;
        EditChange();
    });
    connect(ConfirmWorkSaveBox, &QCheckBox::clicked, this, [this](bool on) {
        m_editedOptions->ConfirmWorkSave = on;
        EditChange();
    });
    connect(CloseWorkOnSaveBox, &QCheckBox::clicked, this, [this](bool on) {
        m_editedOptions->CloseWorkOnSave = on;
        EditChange();
    });
    return page;
}

// Collects the fields a rule can take its recipients from, as entries "label=field name": a field
// Owner labelled "Assigned To" gives "Assigned To=Owner". The sources are the fixed people fields,
// the log table's people lookups and the mail address field, in this order.
void TOptsForm::BuildRecipientFields()
{
    m_recipientFields.clear();
    TFilterTable* log = ChangePollTable;
    // Without form definitions there is no layout to ask, so every name counts as placed.
    auto placed = [](const QString& Name) { return !FormDefs || FormDefs->IsInLayoutFields(Name); };
    auto add = [&](const QString& Name) {
        // Without the log table, or for a field it lacks, the plain name serves as label and as
        // field name.
        TField* field = log ? log->FindField(Name) : nullptr;
        const QString entry = (field ? field->DisplayLabel() : Name) + QLatin1Char('=') + (field ? field->FieldName() : Name);
        // Duplicates are found by the part after the first equals sign, without regard to case.
        // The first entry stays, so a field in PeopleFieldList is not added again when it turns up
        // as a lookup.
        for (const QString& known : m_recipientFields)
            if (SameText(known.section(QLatin1Char('='), 1), entry.section(QLatin1Char('='), 1)))
                return;
        m_recipientFields << entry;
    };
    for (const QString& name : PeopleFieldList) {
        // The layout test applies only to names of the log schema; other people fields cannot be
        // placed on the form and are taken as they are.
        if (IsLogSchemaField(name) && !placed(name))
            continue;
        add(name);
    }
    TMyAppUtils* utils = log ? GetOwnerAppUtils(log) : nullptr;
    if (log && utils) {
        for (int i = 0; i < log->FieldCount(); ++i) {
            const QString name = log->Fields(i)->FieldName();
            // A log field qualifies when it has a lookup table whose lookup leads to people, and
            // when it is on the form.
            TZorvTableCache* cache = utils->GetLookupCache(tnLog, name);
            if (cache && IsPeopleLookupField(cache->LookupName()) && placed(name))
                add(name);
        }
    }
    // Added last. If the log table is known, the field must exist in it; if not, the name alone is
    // enough.
    if (placed(fn_Email) && (!log || log->FindField(fn_Email)))
        add(fn_Email);
}

// ------------------------------------------------------------------------- opening

void TOptsForm::ShowUserSetup(TFilterTable* People, const QString& LoginID, bool PostAndReload)
{
    // Entry point for one person. It binds the dialog to the table, finds and loads the row, sets
    // the enabling and returns when the modal dialog closes. An empty LoginID means the logged-in
    // user.
    m_table = People;
    // Must come before LoadSettings, whose m_memo->Load works on this field.
    m_memo->MemoField = People->FindField(fn_Settings);
    // A row already in edit or insert state is left as it is, since its changes are not posted
    // yet.
    if (People->State() != dsEdit && People->State() != dsInsert)
        People->RefreshData();
    m_loginID = LoginID.isEmpty() ? loginInformation.LoginID : LoginID;
    // If false, PostRow does nothing and the row stays in edit state for the caller to post.
    m_post = PostAndReload;
    newPass->clear();
    NewPassConfirm->clear();
    m_found = FindRow();
    // An unknown login ends here with a message. The dialog is not shown, and m_found stays false,
    // which makes IsModified false as well.
    if (!m_found) {
        MessageBoxDlg(QStringLiteral("Invalid Login"), QStringLiteral("Invalid Login: ") + m_loginID, mtError, mbOK);
        return;
    }
    LoadSettings();
    FillTabSettings();
    // From here on captions, messages and the later FindRow use the upper-case login. Comparisons
    // with it go through SameText, so its case does not matter there.
    m_loginID = m_loginID.toUpper();
    FillTabSettings();
    // FormShow: the restriction category only for a user who may edit tables.
    if (!ProgramPermission || !(ProgramPermission->Rights() & RightEditTables)) {
        // takeItem passes ownership to the caller, hence the delete. Only the list entry goes; the
        // page stays in Notebook, so the numbers of the pages after it remain valid.
        for (int i = 0; i < ItemList->count(); ++i)
            if (ItemList->item(i)->data(Qt::UserRole).toInt() == pgRestriction)
                delete ItemList->takeItem(i);
    }
    ItemList->setCurrentRow(0);
    // Called directly as well, because setCurrentRow emits nothing if row 0 is already current.
    SelectCategory(0);
    // Until this point EditChange returned at once. The call that follows is the one that sets the
    // enabling and the state of OK for the first time.
    m_showing = true;
    EditChange();
    TDialogSeam::ExecModal(*this);
    m_showing = false;
}

// Places the table on the person's row and notes whether it is the logged-in user's own. It runs
// when the dialog opens and again on OK, since all saves write to the current row.
bool TOptsForm::FindRow()
{
    TField* key = m_table->Fields(0);
    // If the table already stands on the row, it is not moved. The first field of the table is
    // taken as the login key.
    if (m_table->Active() && !m_table->Eof() && SameText(key->AsString(), m_loginID)) {
        m_ownRow = SameText(m_loginID, loginInformation.LoginID);
        return true;
    }
    m_table->First();
    UseInactiveKeyIndex(m_table);
    // On Oracle the login is searched for as given, elsewhere in upper case. The search with "1"
    // runs only if the first one finds nothing.
    const QString id = IsOracle() ? m_loginID : m_loginID.toUpper();
    const bool found = FindLookupRow(m_table, nullptr, id, QString()) || FindLookupRow(m_table, nullptr, id, QStringLiteral("1"));
    m_ownRow = SameText(m_loginID, loginInformation.LoginID);
    return found;
}

// Fills all pages except the password and tab settings from the row and records the loaded values
// that later comparisons use. Everything between setting and clearing m_loading passes without
// counting as an edit.
void TOptsForm::LoadSettings()
{
    m_loading = true;
    m_memo->Load();
    m_editedOptions->LoadFromIni(m_memo.get(), ProgramPermission);
    // The loaded copy is the baseline; the check boxes change m_editedOptions, and IsModified
    // compares the two.
    m_loadedOptions->Assign(*m_editedOptions);
    PrivateColumnsBox->setChecked(m_editedOptions->PrivateColumns);
    AutoSaveTabsBox->setChecked(m_editedOptions->AutoSaveTabs);
    ConfirmWorkSaveBox->setChecked(m_editedOptions->ConfirmWorkSave);
    CloseWorkOnSaveBox->setChecked(m_editedOptions->CloseWorkOnSave);

    TemplateInfoType templates;
    ReadTemplateInfo(m_memo.get(), templates);
    SelectText(PrintTempCombo, templates.PrintTemplate);
    SelectText(MailTempCombo, templates.MailTemplate);
    SendMailImagesBox->setChecked(templates.MailImages);
    ForceMailAttachBox->setChecked(templates.MailAttach);

    m_mailInfo->LoadFromIni(m_memo.get());
    // A stored value outside 0 to 2 shows as index 1, "MAPI Mail".
    EmailCombo->setCurrentIndex(m_mailInfo->MailType >= 0 && m_mailInfo->MailType <= 2 ? m_mailInfo->MailType : 1);
    // Shifts by one because this combo has no "disabled" entry: 2 becomes index 1, and a value
    // outside 1 to 2 becomes index 0.
    NotifyCombo->setCurrentIndex(m_mailInfo->NotifyType >= 1 && m_mailInfo->NotifyType <= 2 ? m_mailInfo->NotifyType - 1 : 0);
    SMTPServerEdit->setText(m_mailInfo->SMTPServer);

    m_loadedTemplPrivate = ReadPrivateSettings(m_memo.get(), secTemplates);
    m_loadedMailPrivate = ReadPrivateSettings(m_memo.get(), secMail);
    PrivateTemplateCheck->setChecked(m_loadedTemplPrivate);
    PrivateMailCheck->setChecked(m_loadedMailPrivate);

    TZorvNotifications* rules = Rules();
    if (SystemIniMemo) {
        // The shared rules are read afresh before they are copied into the dialog's set, so the
        // list starts from the current state.
        SystemIniMemo->Refresh();
        rules->LoadFromIniMemo(SystemIniMemo);
    }
    // Must follow the shared rules: the person's disabled flags are laid over a rule set that is
    // already there.
    rules->LoadDisabledFlags(m_memo.get());
    m_loadedSendNotify = rules->Enabled;
    m_loadedUseCommon = rules->Active;
    SendNotificationBox->setChecked(rules->Enabled);
    UseCommonBox->setChecked(rules->Active);
    FillListView(*rules, ComNotifListView);
    // Reset after the list is filled, so that filling it leaves no trace of an edit.
    m_rulesEdited = false;
    m_switchesChanged = false;

    m_loadedHints = ReadUserHints(m_memo.get());
    ToolBarHintsBox->setChecked(m_loadedHints.ToolBarHints);
    FieldHintsBox->setChecked(m_loadedHints.FieldHints);
    LongHintsBox->setChecked(m_loadedHints.LongHints);

    m_restriction->LoadFromIni(m_memo.get(), secRestriction);
    FieldList->clear();
    RestrictionTree->DataSet = ChangePollTable;
    if (ChangePollTable) {
        TFieldLabelList labels;
        LoadFieldLabels(ChangePollTable, nullptr, &labels, -2);
        // Each new entry is owned by FieldList, and the clear above deletes those of an earlier
        // load. The entry carries its field, which AddFilterClick reads back.
        for (const auto& entry : labels)
            SetListEntryField(new QListWidgetItem(entry.first, FieldList), entry.second);
    }
    RestrictionTree->LoadFilters(m_restriction.get());
    // Has to follow LoadFilters, because the tree's OnChanged sets this flag regardless of
    // m_loading.
    m_restrictionEdited = false;
    m_loading = false;
    EditChange();
}

// Shows where the person's tabs come from and records source, path and private text as the loaded
// state that TabSettingsDiffer and IsModified compare with.
void TOptsForm::FillTabSettings()
{
    m_loading = true;
    TField* path = m_table->FindField(fn_Profile);
    TField* info = m_table->FindField(fn_Profile_Info);
    const bool anyRight = ProgramPermission && ProgramPermission->Rights() != 0;
    // The path is read only if the row was found and the user has at least one right; otherwise
    // the field starts empty.
    m_loadedPath = m_found && anyRight && path ? path->AsString() : QString();
    ProfilePath->setText(m_loadedPath);
    // The source is only part of the profile type field. SaveNotices keeps another bit in the same
    // field, so it must be read and written through the bit helpers.
    m_loadedType = TabSourceBits(m_table->FindField(fn_Profile_Type));
    m_type = m_loadedType;
    QString name;
    switch (m_type) {
    case tsDefaultTabs:
        DefaultRadio->setChecked(true);
        name = QStringLiteral("Default");
        break;
    case tsPrivateTabs:
        PrivateRadio->setChecked(true);
        name = QStringLiteral("Private");
        break;
    default:
        FileRadio->setChecked(true);
        name = QStringLiteral("File");
        break;
    }
    // Checking a radio sets m_type through its toggled handler. Putting the loaded value back
    // matters for a value other than the three known ones: it lands on FileRadio, would become
    // tsTabsFile and would then look like an edit.
    m_type = m_loadedType;
    TabSourceLabel->setText(QStringLiteral(" Tab Source (Currently using ") + name + QStringLiteral(")"));
    m_loadedPrivateText = info ? info->AsString() : QString();
    m_privateText = m_loadedPrivateText;
    m_loading = false;
    EditChange();
}

// ------------------------------------------------------------------------- state

void TOptsForm::SelectCategory(int Row)
{
    // Shows the page of a list row. The info grids are refilled on each visit, and the rule list's
    // columns are fitted here because the width of its viewport matters only once the page is
    // shown.
    QListWidgetItem* item = ItemList->item(Row);
    // A row of -1, which the list reports when nothing is current, gives no item; the page then
    // stays and only the caption is updated.
    if (item) {
        const int page = item->data(Qt::UserRole).toInt();
        Notebook->setCurrentIndex(page);
        if (page == pgMail)
            FillMailGrid();
        else if (page == pgTemplates)
            FillTemplateGrid();
        else if (page == pgNotices)
            SizeListView();
    }
    UpdateCaption();
}

void TOptsForm::UpdateCaption()
{
    QString caption = QStringLiteral("Options - ");
    if (QListWidgetItem* item = ItemList->currentItem())
        caption += item->text() + QStringLiteral(" for ");
    caption += m_loginID.isEmpty() ? QStringLiteral("New Person") : m_loginID;
    setWindowTitle(caption);
}

void TOptsForm::HelpButtonClick()
{
    // Goes by the visible page and not by the list row, as the two differ once the Restriction
    // entry is gone.
    ShowHelpContext(PageHelpContext(Notebook->currentIndex()));
}

void TOptsForm::FillMailGrid()
{
    // Reads the defaults for all users into a temporary object, so neither the person's values nor
    // the live MailInfo are touched. The two combos serve only as tables of names here.
    TZorvMailInfo defaults;
    defaults.LoadFromIni(SystemIniMemo);
    // A value with no matching entry shows the first one.
    const int mailType = defaults.MailType >= 0 && defaults.MailType < EmailCombo->count() ? defaults.MailType : 0;
    // Checks the shifted value: NotifyType 0 gives -1, which is out of range and shows entry 0.
    const int notifyType =
        defaults.NotifyType - 1 >= 0 && defaults.NotifyType - 1 < NotifyCombo->count() ? defaults.NotifyType - 1 : 0;
    SetGridRows(MailInfoGrid,
                {{WithoutFirstAmpersand(EmailLabel->text()), EmailCombo->itemText(mailType)},
                 {WithoutFirstAmpersand(NotifyLabel->text()), NotifyCombo->itemText(notifyType)},
                 {WithoutFirstAmpersand(SMTPServerLabel->text()),
                  defaults.SMTPServer.trimmed().isEmpty() ? QStringLiteral("Disabled") : defaults.SMTPServer}});
}

void TOptsForm::FillTemplateGrid()
{
    TemplateInfoType defaults;
    if (SystemIniMemo)
        ReadTemplateInfo(SystemIniMemo, defaults);
    QList<QPair<QString, QString>> rows{{WithoutFirstAmpersand(PrintTempLabel->text()), defaults.PrintTemplate},
                                        {WithoutFirstAmpersand(MailTempLabel->text()), defaults.MailTemplate}};
    // The options that are on share one unlabelled row, such as "[Send Images, Force Attachment]".
    // With neither on, the row is left out.
    QStringList flags;
    if (defaults.MailImages)
        flags << WithoutFirstAmpersand(SendMailImagesBox->text());
    if (defaults.MailAttach)
        flags << WithoutFirstAmpersand(ForceMailAttachBox->text());
    if (!flags.isEmpty())
        rows.append({QString(), QLatin1Char('[') + flags.join(QStringLiteral(", ")) + QLatin1Char(']')});
    SetGridRows(TemplateInfoGrid, rows);
}

// Tells whether the text in the first password field is something to store. An empty field never
// is, so opening the dialog and leaving the field alone keeps the password.
bool TOptsForm::PasswordPending() const
{
    const QString text = newPass->text();
    if (text.isEmpty() || !m_table)
        return false;
    TField* password = m_table->FindField(fn_Password);
    // A missing field, a null and blanks all count as no password, and then any text typed is a
    // new one.
    const bool none = !password || password->IsNull() || password->AsString().trimmed().isEmpty();
    if (none)
        return true;
    // Typing the password already stored is not a change; the text is checked against the stored
    // hash, as the password itself is not kept.
    return !m_passwordCleared && !CheckStringHash(text, password);
}

// Switching between private and common is a change by itself. While common settings apply, the
// disabled fields below do not matter; otherwise they are compared with the settings in effect.
bool TOptsForm::MailChanged() const
{
    const bool privateMail = PrivateMailCheck->isChecked();
    if (privateMail != m_loadedMailPrivate)
        return true;
    if (!privateMail)
        return false;
    // The settings in effect: the program's for the own row, the row's own otherwise.
    const TZorvMailInfo* inEffect = m_ownRow ? MailInfo : m_mailInfo.get();
    // The notification index is raised by one to match the stored value, as in LoadSettings.
    return EmailCombo->currentIndex() != inEffect->MailType || NotifyCombo->currentIndex() + 1 != inEffect->NotifyType ||
           SMTPServerEdit->text() != inEffect->SMTPServer;
}

// Follows the pattern of MailChanged. For another person's row the baseline is read again from
// m_memo, so once SaveTemplates has written there the page no longer differs.
bool TOptsForm::TemplatesChanged() const
{
    const bool privateTemplates = PrivateTemplateCheck->isChecked();
    if (privateTemplates != m_loadedTemplPrivate)
        return true;
    if (!privateTemplates)
        return false;
    TemplateInfoType row;
    ReadTemplateInfo(m_memo.get(), row);
    const TemplateInfoType& inEffect = m_ownRow ? TemplateInfo : row;
    return !SameText(PrintTempCombo->currentText(), inEffect.PrintTemplate) ||
           !SameText(MailTempCombo->currentText(), inEffect.MailTemplate) ||
           SendMailImagesBox->isChecked() != inEffect.MailImages || ForceMailAttachBox->isChecked() != inEffect.MailAttach;
}

// Concerns the shared rules alone. The person's own switches are left out on purpose, because this
// result decides whether SaveNotices rewrites the set for all users.
bool TOptsForm::RuleSetChanged() const
{
    return m_rulesEdited || SendNotificationBox->isChecked() != m_loadedSendNotify;
}

bool TOptsForm::NoticesChanged() const
{
    // Adds the personal parts, the per-rule switches and the receive box, to the shared ones.
    return RuleSetChanged() || m_switchesChanged || UseCommonBox->isChecked() != m_loadedUseCommon;
}

bool TOptsForm::TabSettingsDiffer() const
{
    // With default tabs the path has no meaning and counts as empty, whatever the field still
    // shows.
    const QString path = m_type == tsDefaultTabs ? QString() : ProfilePath->text();
    return m_type != m_loadedType || path != m_loadedPath || m_privateText != m_loadedPrivateText;
}

// Decides whether OK is enabled and whether OKButtonClick saves at all. A page that gains a
// setting needs a term here, or its edits cannot be saved on their own.
bool TOptsForm::IsModified() const
{
    if (!m_table || !m_found)
        return false;
    // The path is compared only while it can be edited, so this depends on the enabling being up
    // to date.
    const bool pathEditable = ProfilePath->isEnabled();
    return ReadUserHints(m_memo.get()) != TUserHints{ToolBarHintsBox->isChecked(), FieldHintsBox->isChecked(),
                                                     LongHintsBox->isChecked()} ||
           NoticesChanged() || (m_type == tsPrivateTabs && m_privateText != m_loadedPrivateText) || TemplatesChanged() ||
           MailChanged() || m_restrictionEdited ||
           (PasswordPending() && newPass->text() == NewPassConfirm->text()) ||
           (pathEditable && ProfilePath->text() != m_loadedPath) || m_type != m_loadedType || m_passwordCleared ||
           m_editedOptions->Differs(*m_loadedOptions);
}

// Common end of the edit signals. It must stay silent while code fills the widgets and before the
// dialog is set up, as UpdateEnabling uses the table without testing it.
void TOptsForm::EditChange()
{
    if (!m_showing || m_loading)
        return;
    // Has to run before IsModified, which asks whether ProfilePath is enabled.
    UpdateEnabling();
    OKButton->setEnabled(IsModified());
}

// Derives the state of the controls from the user's rights, the row and the boxes ticked. It sets
// everything anew on each call, so the order of the edits does not matter, but some lines read a
// state set just above them.
void TOptsForm::UpdateEnabling()
{
    TPersonAccess access;
    if (ProgramPermission) {
        access.Rights = ProgramPermission->Rights();
        access.Level = ProgramPermission->Level();
        // The level of the person shown comes from the group in the row, so that it can be weighed
        // against the user's own level.
        TField* perm = m_table->FindField(fn_Perm);
        access.RowLevel = ProgramPermission->GetGroupLevel(perm ? perm->AsString().trimmed() : QString());
    }
    access.CanUsePeopleTable = CanUseLookupTable(tnPeople);
    access.OwnRow = m_ownRow;
    access.ReadOnly = m_table->ReadOnly();
    const bool editable = PersonEditable(access);
    const bool passwords = PasswordEditable(access);
    const bool rules = access.Rights & RightEditRules;

    for (QWidget* w : {static_cast<QWidget*>(newPass), static_cast<QWidget*>(NewPassConfirm),
                       static_cast<QWidget*>(ClearButton)})
        w->setEnabled(passwords);
    for (QWidget* w : {DefaultRadio, PrivateRadio, FileRadio})
        w->setEnabled(editable);
    // Default tabs have no file, so the path is greyed for them, and the Load button follows the
    // path.
    ProfilePath->setEnabled(editable && !DefaultRadio->isChecked());
    LoadButton->setEnabled(ProfilePath->isEnabled());
    TField* info = m_table->FindField(fn_Profile_Info);
    // Needs a row that has private tab text stored.
    SaveButton->setEnabled(editable && info && !info->IsNull());

    SendNotificationBox->setEnabled(rules);
    MailDefaultButton->setEnabled(rules);
    TemplDefaultButton->setEnabled(rules);
    // What is greyed for want of the right says why.
    const QString why = rules ? QString() : MissingRightText(TCommandRight::EditRules);
    for (QWidget* w : {static_cast<QWidget*>(SendNotificationBox), static_cast<QWidget*>(MailDefaultButton),
                       static_cast<QWidget*>(TemplDefaultButton), static_cast<QWidget*>(NewNotifButton),
                       static_cast<QWidget*>(RemoveNotifButton)})
        w->setToolTip(why);
    // The boxes form a chain: sending must be on before receiving can be chosen, and both before
    // the list is usable.
    UseCommonBox->setEnabled(SendNotificationBox->isChecked());
    const bool both = SendNotificationBox->isChecked() && UseCommonBox->isChecked();
    ComNotifListView->setEnabled(both);
    NewNotifButton->setEnabled(rules && both);
    QTreeWidgetItem* current = ComNotifListView->currentItem();
    // Needs no rules right, unlike New and Remove: without that right ModifyRuleClick opens the
    // rule read-only.
    ModifyNotifButton->setEnabled(current && both);
    RemoveNotifButton->setEnabled(rules && ModifyNotifButton->isEnabled());
    const int index = current ? ComNotifListView->indexOfTopLevelItem(current) : -1;
    // Builds on the Remove button, and with it on the right, the selection and both boxes. Of
    // three rows, index 0 cannot go up and index 2 cannot go down.
    UpNotifButton->setEnabled(RemoveNotifButton->isEnabled() && index > 0);
    DownNotifButton->setEnabled(RemoveNotifButton->isEnabled() && index >= 0 &&
                                index < ComNotifListView->topLevelItemCount() - 1);
    // The column may cut the condition short, so the list's tooltip carries the full text of the
    // current rule.
    if (current)
        ComNotifListView->setToolTip(current->text(1));

    const bool privateMail = PrivateMailCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(EmailCombo), static_cast<QWidget*>(NotifyCombo),
                       static_cast<QWidget*>(EmailLabel), static_cast<QWidget*>(NotifyLabel)})
        w->setEnabled(privateMail);
    // The server name also needs mail to be enabled for the program, so it can stay greyed while
    // the combos beside it are active.
    SMTPServerEdit->setEnabled(StartupValues.MailEnabled && privateMail);
    SMTPServerLabel->setEnabled(SMTPServerEdit->isEnabled());

    const bool privateTemplates = PrivateTemplateCheck->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(PrintTempCombo), static_cast<QWidget*>(MailTempCombo),
                       static_cast<QWidget*>(PrintTempLabel), static_cast<QWidget*>(MailTempLabel)})
        w->setEnabled(privateTemplates);
    RestrictionTree->Editable = editable;
    FieldList->setEnabled(editable);
    // A list can have a current entry that is not selected, so both are tested.
    AddFilterButton->setEnabled(editable && FieldList->currentItem() && FieldList->currentItem()->isSelected());
    ModifyFilterButton->setEnabled(editable && RestrictionTree->SelectedRow() >= 0);
    RemoveFilterButton->setEnabled(ModifyFilterButton->isEnabled());
    ClearFilterButton->setEnabled(editable && RestrictionTree->RowCount() > 0);

    // Images and the attachment option are offered only for a private HTML template; choosing
    // another kind greys them but leaves their ticks.
    const bool html = privateTemplates && IsHtmlTemplate(MailTempCombo->currentText());
    SendMailImagesBox->setEnabled(html);
    ForceMailAttachBox->setEnabled(html);
}

// ------------------------------------------------------------------------- commands

void TOptsForm::ClearButtonClick()
{
    const int answer = MessageBoxDlg(QStringLiteral("Confirm Remove Password"),
                                     QStringLiteral("Clear password for ") + m_loginID + QStringLiteral("?"),
                                     mtConfirmation, mbYesNoCancel);
    if (answer != mrYes)
        return;
    // Nothing is stored yet: the flag enables OK, and SavePassword does the work. Both fields are
    // emptied because it takes the clearing path only when they are.
    m_passwordCleared = true;
    newPass->clear();
    NewPassConfirm->clear();
    EditChange();
}

// For a tabs file only the path is kept. For private tabs the file's text is copied as well, since
// that text is what the row stores.
void TOptsForm::LoadButtonClick()
{
    const QString file = PromptOpenFileName(this, QStringLiteral("Load Tab Settings"), ProfilePath->text(), TabSettingsFilter);
    if (file.isEmpty())
        return;
    if (!QFileInfo::exists(file)) {
        MessageBoxDlg(QStringLiteral("Document Not Found"), QStringLiteral("File not found: ") + file, mtInformation, mbOK,
                      236);
        return;
    }
    ProfilePath->setText(file);
    if (PrivateRadio->isChecked()) {
        QFile f(file);
        // A file that cannot be opened leaves the earlier private text in place.
        if (f.open(QIODevice::ReadOnly))
            m_privateText = QString::fromUtf8(f.readAll());
    }
    EditChange();
}

void TOptsForm::SaveButtonClick()
{
    QString file = PromptSaveFileName(this, QStringLiteral("Save Tab Settings"), ProfilePath->text(), TabSettingsFilter);
    if (file.isEmpty())
        return;
    // The extension is added only if there is none: "mytabs" becomes "mytabs.zvp", while
    // "mytabs.txt" stays.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".zvp");
    // The main window writes the file, so without one there is nothing to save and no message
    // appears.
    if (!MainWindowTabs() || !MainWindowTabs()->SaveTabSettings(file))
        return;
    MessageBoxDlg(QStringLiteral("Tab Settings Saved"), QStringLiteral("Tab settings saved to: ") + file, mtInformation, mbOK);
}

void TOptsForm::MailDefaultButtonClick()
{
    if (!SystemIniMemo)
        return;
    // Writes the values now in the controls to the system settings at the click, not on OK. The
    // person's own memo is not touched.
    SystemIniMemo->WriteInteger(secMail, QStringLiteral("MailType"), EmailCombo->currentIndex());
    SystemIniMemo->WriteInteger(secMail, QStringLiteral("NotifyType"), NotifyCombo->currentIndex() + 1);
    SystemIniMemo->WriteString(secMail, QStringLiteral("SMTPServer"), SMTPServerEdit->text());
    // Reads the defaults back, so the grid shows what was just written.
    FillMailGrid();
}

void TOptsForm::TemplDefaultButtonClick()
{
    if (!SystemIniMemo)
        return;
    // As with the mail defaults, the values go to the system settings at the click, and the grid
    // is then refilled from there.
    SystemIniMemo->WriteString(secTemplates, QStringLiteral("PrintTemplate"), PrintTempCombo->currentText());
    SystemIniMemo->WriteString(secTemplates, QStringLiteral("MailTemplate"), MailTempCombo->currentText());
    SystemIniMemo->WriteBool(secTemplates, QStringLiteral("MailImages"), SendMailImagesBox->isChecked());
    SystemIniMemo->WriteBool(secTemplates, QStringLiteral("MailAttach"), ForceMailAttachBox->isChecked());
    FillTemplateGrid();
}

void TOptsForm::PrivateColumnsClick()
{
    const bool on = PrivateColumnsBox->isChecked();
    // The question is asked only if private columns were on when the options were loaded. Ticking
    // the box and unticking it again in the same session loses nothing and needs no question.
    if (!on && m_loadedOptions->PrivateColumns) {
        const int answer = MessageBoxDlg(
            QStringLiteral("Confirm Columns Settings"),
            QStringLiteral("You are about to reset your tabs to use common tab settings.\rAll private tab column settings "
                           "will be lost.\r\rAre your sure you want to remove the private column settings?"),
            mtConfirmation, mbYesNo);
        if (answer != mrYes) {
            // Puts the tick back after a refusal. setChecked does not emit clicked, so this
            // handler is not entered again.
            PrivateColumnsBox->setChecked(true);
            m_editedOptions->PrivateColumns = true;
            EditChange();
            return;
        }
    }
    m_editedOptions->PrivateColumns = on;
    EditChange();
}

// ------------------------------------------------------------------------- rules

QString TOptsForm::ConditionText(const TZorvNotify& Rule)
{
    // Builds the text of the condition column, one part per condition joined by commas, such as
    // "Status" followed by its condition. A rule without a condition list gives an empty text.
    QStringList parts;
    TFilterTable* log = ChangePollTable;
    for (int i = 0; Rule.Conditions && i < Rule.Conditions->Count(); ++i) {
        const TFilterItem* item = Rule.Conditions->GetItem(i);
        TField* field = log ? log->FindField(item->FieldName) : nullptr;
        // A field that the log table does not know is shown by its stored name.
        const QString label = field ? field->DisplayLabel() : item->FieldName;
        parts << QLatin1Char('"') + label + QStringLiteral("\" ") + DescribeCondition(*item);
    }
    return parts.join(QStringLiteral(", "));
}

void TOptsForm::SetRuleItem(QTreeWidgetItem* Item, TZorvNotify* Rule)
{
    // Changes the item's texts and so triggers itemChanged; NewRuleClick and ModifyRuleClick hold
    // m_loading around the call for this reason.
    Item->setText(0, Rule->Subject);
    Item->setText(1, ConditionText(*Rule));
    Item->setToolTip(1, Item->text(1));
}

void TOptsForm::SizeListView()
{
    const int width = ComNotifListView->viewport()->width();
    // Splits the width 40 to 60 and keeps 2 pixels free: a viewport of 500 gives 200 and 298. The
    // second column takes the rest, so rounding leaves no gap.
    ComNotifListView->setColumnWidth(0, width * 40 / 100);
    ComNotifListView->setColumnWidth(1, width - width * 40 / 100 - 2);
}

void TOptsForm::NewRuleClick()
{
    // The names are loaded on first need and kept for the life of the dialog.
    if (m_peopleNames.isEmpty())
        LoadPeopleNames(m_peopleNames);
    // EditRuleHook, when set, stands in for the rule dialog; both give back the rule, or null
    // after a cancel. A rule made by the dialog is owned by this form.
    TZorvNotify* rule = EditRuleHook ? EditRuleHook(nullptr)
                                     : ShowNotifyForm(this, ProgramPermission, true, SendToNames, m_peopleNames,
                                                      m_recipientFields, ChangePollTable, nullptr);
    if (!rule)
        return;
    // Setting the flags, check mark and texts would each reach the itemChanged handler, at first
    // with no rule attached to the item yet.
    m_loading = true;
    auto* item = new QTreeWidgetItem(ComNotifListView);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsDropEnabled);
    item->setCheckState(0, Qt::Checked);
    // Kept in step with the check mark by hand, because the handler that normally copies it is
    // muted here.
    rule->Enabled = true;
    SetItemNotify(item, rule);
    SetRuleItem(item, rule);
    m_loading = false;
    ComNotifListView->setCurrentItem(item);
    // Set before EditChange, which reads it through RuleSetChanged.
    m_rulesEdited = true;
    EditChange();
}

void TOptsForm::ModifyRuleClick()
{
    QTreeWidgetItem* item = ComNotifListView->currentItem();
    TZorvNotify* copy = ItemNotify(item);
    if (!copy)
        return;
    if (m_peopleNames.isEmpty())
        LoadPeopleNames(m_peopleNames);
    // Decides between editing and a read-only view. A new rule needs no such test, as its button
    // is enabled only with the right.
    const bool mayEdit = ProgramPermission && (ProgramPermission->Rights() & RightEditRules);
    // The rule itself is passed, so OK fills it in place and the item's link to it stays valid.
    TZorvNotify* rule = EditRuleHook ? EditRuleHook(copy)
                                     : ShowNotifyForm(this, ProgramPermission, mayEdit, SendToNames, m_peopleNames,
                                                      m_recipientFields, ChangePollTable, copy);
    if (!rule)
        return;
    m_loading = true;
    SetRuleItem(item, rule);
    m_loading = false;
    // Any OK counts as an edit, without comparing the rule with its former contents.
    m_rulesEdited = true;
    EditChange();
}

void TOptsForm::RemoveRuleClick()
{
    QTreeWidgetItem* item = ComNotifListView->currentItem();
    if (!item)
        return;
    const int index = ComNotifListView->indexOfTopLevelItem(item);
    // The rule goes first, because it is reached through the item.
    delete ItemNotify(item);
    delete item;
    const int count = ComNotifListView->topLevelItemCount();
    ComNotifListView->setCurrentItem(nullptr);
    ComNotifListView->clearSelection();
    // Selects the row that moved up into the gap, or the new last one: removing index 3 of four
    // leaves three, and min(3, 2) selects index 2. After removing the first row nothing is
    // selected.
    if (index > 0 && count > 0)
        ComNotifListView->setCurrentItem(ComNotifListView->topLevelItem(std::min(index, count - 1)));
    m_rulesEdited = true;
    EditChange();
}

// Moves the current rule by Delta rows, -1 up or 1 down. A target outside the list is ignored, so
// index 0 with -1 does nothing.
void TOptsForm::MoveRule(int Delta)
{
    QTreeWidgetItem* item = ComNotifListView->currentItem();
    if (!item)
        return;
    const int index = ComNotifListView->indexOfTopLevelItem(item);
    const int target = index + Delta;
    if (target < 0 || target >= ComNotifListView->topLevelItemCount())
        return;
    // Taking the item out and putting it back changes the current item and the check mark; without
    // the flag these would run the edit handlers halfway through.
    m_loading = true;
    const Qt::CheckState state = item->checkState(0);
    ComNotifListView->takeTopLevelItem(index);
    ComNotifListView->insertTopLevelItem(target, item);
    item->setCheckState(0, state);
    m_loading = false;
    // Taking the item out of the tree lost its place as current item, so it is set again; the user
    // can then move the same rule several steps.
    ComNotifListView->setCurrentItem(item);
    m_rulesEdited = true;
    EditChange();
}

// ------------------------------------------------------------------------- saving

void TOptsForm::BeginEdit()
{
    // Can be called repeatedly: each save method calls it, and if the row was not posted in
    // between it is still in edit state and nothing happens.
    if (m_table->State() != dsEdit && m_table->State() != dsInsert)
        m_table->Edit();
}

void TOptsForm::PostRow()
{
    // Posts only if ShowUserSetup was asked to and the row has been opened for editing. Otherwise
    // the changes stay in the row for the caller.
    if (m_post && (m_table->State() == dsEdit || m_table->State() == dsInsert))
        m_table->Post();
}

// Returns false only if the two new passwords differ, which stops OK. Having nothing to store is a
// success.
bool TOptsForm::SavePassword()
{
    TField* password = m_table->FindField(fn_Password);
    if (m_passwordCleared && newPass->text().isEmpty() && NewPassConfirm->text().isEmpty()) {
        BeginEdit();
        StoreStringHash(QString(), password);
        PostRow();
        return true;
    }
    if (!PasswordPending())
        return true;
    // A mismatch alone does not enable OK, since IsModified wants the texts equal; this is reached
    // when something else was changed too.
    if (newPass->text() != NewPassConfirm->text()) {
        // The password page is the first row, also after the Restriction entry has been removed.
        ItemList->setCurrentRow(0);
        MessageBoxDlg(QStringLiteral("Passwords Not Matching"),
                      QStringLiteral("New password and confirm password do not match."), mtError, mbOK);
        newPass->setFocus();
        return false;
    }
    BeginEdit();
    StoreStringHash(newPass->text(), password);
    PostRow();
    return true;
}

void TOptsForm::SaveHints()
{
    const TUserHints hints{ToolBarHintsBox->isChecked(), FieldHintsBox->isChecked(), LongHintsBox->isChecked()};
    // Compared with the memo, so a box ticked and unticked again writes nothing.
    if (hints == ReadUserHints(m_memo.get()))
        return;
    BeginEdit();
    WriteUserHints(m_memo.get(), hints);
    // The memo's values must be written before Save puts them into the row, and the row must be in
    // edit state by then.
    m_memo->Save();
    PostRow();
}

// Stores the person's mail settings and, for the user's own row, brings the live MailInfo into
// line so that the change holds without a new login.
void TOptsForm::SaveMail()
{
    if (!MailChanged())
        return;
    const bool privateMail = PrivateMailCheck->isChecked();
    if (privateMail) {
        m_mailInfo->MailType = EmailCombo->currentIndex();
        m_mailInfo->NotifyType = NotifyCombo->currentIndex() + 1;
        m_mailInfo->SMTPServer = SMTPServerEdit->text();
        m_mailInfo->SaveToIni(m_memo.get());
        // Another person's settings must not alter how this program sends mail.
        if (m_ownRow) {
            MailInfo->MailType = m_mailInfo->MailType;
            MailInfo->NotifyType = m_mailInfo->NotifyType;
            MailInfo->SMTPServer = m_mailInfo->SMTPServer;
        }
    } else if (m_ownRow && SystemIniMemo) {
        // Back to common settings: the live object takes the system's values. No mail values are
        // written to the memo on this path, just the private flag below.
        MailInfo->LoadFromIni(SystemIniMemo);
    }
    WritePrivateSettings(m_memo.get(), secMail, privateMail);
    BeginEdit();
    m_memo->Save();
    PostRow();
}

// The template counterpart of SaveMail. The values go to the memo only if they are private, and
// the live TemplateInfo follows for the user's own row.
void TOptsForm::SaveTemplates()
{
    if (!TemplatesChanged())
        return;
    const bool privateTemplates = PrivateTemplateCheck->isChecked();
    if (privateTemplates) {
        m_memo->WriteString(secTemplates, QStringLiteral("PrintTemplate"), PrintTempCombo->currentText());
        m_memo->WriteString(secTemplates, QStringLiteral("MailTemplate"), MailTempCombo->currentText());
        m_memo->WriteBool(secTemplates, QStringLiteral("MailImages"), SendMailImagesBox->isChecked());
        m_memo->WriteBool(secTemplates, QStringLiteral("MailAttach"), ForceMailAttachBox->isChecked());
        if (m_ownRow) {
            TemplateInfo.PrintTemplate = PrintTempCombo->currentText();
            TemplateInfo.MailTemplate = MailTempCombo->currentText();
            TemplateInfo.MailImages = SendMailImagesBox->isChecked();
            TemplateInfo.MailAttach = ForceMailAttachBox->isChecked();
        }
    } else if (m_ownRow && SystemIniMemo) {
        // Leaving the private settings brings the live templates back to the defaults for all
        // users.
        ReadTemplateInfo(SystemIniMemo, TemplateInfo);
    }
    WritePrivateSettings(m_memo.get(), secTemplates, privateTemplates);
    BeginEdit();
    m_memo->Save();
    PostRow();
}

void TOptsForm::SavePreferences()
{
    if (!m_editedOptions->Differs(*m_loadedOptions))
        return;
    BeginEdit();
    // Moves the baseline along, so a second OK, after a later step has kept the dialog open, does
    // not save the same preferences again.
    m_loadedOptions->Assign(*m_editedOptions);
    m_loadedOptions->SaveToIni(m_memo.get(), nullptr);
    TZorvTabList* tabs = MainWindowTabs() ? MainWindowTabs()->TabList() : nullptr;
    // The live options and the tab list change only for the user's own row.
    if (m_ownRow && ProgramUserOptions) {
        ProgramUserOptions->Assign(*m_editedOptions);
        if (tabs)
            tabs->SetPerTabColumns(m_editedOptions->PrivateColumns);
    }
    m_memo->Save();
    PostRow();
    if (m_ownRow) {
        // Runs after the row has been through PostRow; the mark of a changed column mode is
        // cleared once the tab profile has been saved.
        if (MainWindowTabs())
            MainWindowTabs()->SaveTabProfile();
        if (tabs)
            tabs->MarkColumnModeChanged(false);
    }
}

// Saves in two layers: the shared rules to the system settings, if allowed and changed, and the
// person's own switches to the memo.
void TOptsForm::SaveNotices()
{
    if (!NoticesChanged())
        return;
    TZorvNotifications* rules = Rules();
    // Only the keeper of the rules rewrites the shared set, and only when it changed: a
    // user's own switches never write back the copies this dialog took when it opened.
    const bool mayEditRules = ProgramPermission && (ProgramPermission->Rights() & RightEditRules);
    if (mayEditRules && RuleSetChanged() && SystemIniMemo) {
        // The set takes its state from the controls only now; until OK the boxes changed nothing
        // but themselves.
        rules->Enabled = SendNotificationBox->isChecked();
        rules->Active = UseCommonBox->isChecked();
        LoadFromListView(*rules, ComNotifListView);
        rules->SaveToIniMemo(SystemIniMemo);
    }
    // A second, temporary set read from the list carries the personal switches, so they can be
    // written whether or not the shared set was.
    TZorvNotifications switches;
    LoadFromListView(switches, ComNotifListView);
    switches.Active = UseCommonBox->isChecked();
    // Emptied first, so that flags for rules no longer in the list do not remain.
    m_memo->EraseSection(secNotify);
    switches.SaveDisabledFlags(m_memo.get());
    BeginEdit();
    // Records in the row whether any rule is still switched on. It is a single bit of the field
    // that also holds the tab source, so the rest must stay untouched.
    WriteNotifySwitchesBit(m_table->FindField(fn_Profile_Type), switches.EnabledCount() > 0);
    m_memo->Save();
    if (SystemIniMemo) {
        // The time is stamped on each save of this page, also when only personal switches changed.
        rules->Updated = Now();
        rules->WriteUpdated(SystemIniMemo);
    }
    PostRow();
}

void TOptsForm::SaveRestriction()
{
    if (!m_restrictionEdited)
        return;
    RestrictionChanged = true;
    BeginEdit();
    // Moves the conditions from the tree into m_restriction, which then feeds both the live
    // filters and the memo, so it has to come before them.
    RestrictionTree->SaveFilters(m_restriction.get());
    if (m_ownRow && ProgramExtraFilters)
        ProgramExtraFilters->Assign(*m_restriction);
    m_restriction->SaveToIni(m_memo.get(), secRestriction);
    m_memo->Save();
    PostRow();
    // Done whoever the row belongs to, unlike the update of the live filters above.
    if (TZorvTabList* tabs = MainWindowTabs() ? MainWindowTabs()->TabList() : nullptr)
        tabs->CloseInactiveTables();
    // Only after the row has really been posted: with m_post false it is still in edit state here,
    // and the broadcast is left out.
    if (m_ownRow && m_table->State() != dsEdit && m_table->State() != dsInsert && ChangePollTable)
        BroadcastTableChange(ChangePollTable, 3);
}

// Returns false if the user rejects the path or the database fails, and the dialog then stays
// open. No difference counts as success.
bool TOptsForm::SaveTabSettings()
{
    // Default tabs keep no path; emptying the field makes the row store an empty one.
    if (DefaultRadio->isChecked())
        ProfilePath->clear();
    if (!TabSettingsDiffer())
        return true;
    QString path = ProfilePath->text();
    // Asked only for a tabs file, because private tabs are stored in the row itself and do not
    // depend on the path.
    if (!path.isEmpty() && m_type == tsTabsFile && !IsNetworkPath(path)) {
        const int answer = MessageBoxDlg(
            QStringLiteral("Not Networked File"),
            QStringLiteral("The path is not a network drive.\rThe tab settings may not be available when you log in from "
                           "another computer.\rUse tab settings file: ") +
                path + QStringLiteral("?"),
            mtConfirmation, mbOKCancel);
        if (answer != mrOk)
            return false;
    }
    path = ExpandPath(path);
    // OpenUserSetup reads this flag after the dialog closes. It compares with what the user logged
    // in with, not with what the dialog loaded.
    if (m_ownRow)
        TabsChanged = !SameText(path, loginInformation.ProfileName) || m_type != loginInformation.ProfileType;
    // Locks the dialog while the row is written. Both ways out below must enable it again.
    setEnabled(false);
    try {
        BeginEdit();
        if (m_ownRow && m_post && MainWindowTabs())
            MainWindowTabs()->MarkTabsModified();
        m_table->FieldByName(fn_Profile)->SetAsString(path);
        m_table->FieldByName(fn_Profile_Info)->SetAsString(m_privateText);
        // Writes only the tab source part of the field, so the notification bit set by SaveNotices
        // survives.
        WriteProfileBits(m_table->FindField(fn_Profile_Type), m_type, ptTabSource);
        PostRow();
    } catch (const Exception&) {
        setEnabled(true);
        MessageBoxDlg(QStringLiteral("Database Error"), QStringLiteral("Cannot save tab settings."), mtError, mbOK);
        return false;
    }
    setEnabled(true);
    return true;
}

// Checks first, then saves page by page. Each step posts for itself, so a step that stops the
// sequence does not take back those before it.
void TOptsForm::OKButtonClick()
{
    if (!IsModified()) {
        accept();
        return;
    }
    // The table may have moved while the dialog was open, and every save writes to its current
    // row.
    if (!FindRow())
        throw Exception(QStringLiteral("Cannot find user in people table: ") + m_loginID);
    // Tested before the first save, so a missing server name stops OK with nothing written.
    if (PrivateMailCheck->isChecked() &&
        (EmailCombo->currentText() == QLatin1String("SMTP Mail") ||
         NotifyCombo->currentText() == QLatin1String("SMTP Mail")) &&
        SMTPServerEdit->text().isEmpty()) {
        // Searches by page number, since a list row is not a reliable sign of the page.
        for (int i = 0; i < ItemList->count(); ++i)
            if (ItemList->item(i)->data(Qt::UserRole).toInt() == pgMail)
                ItemList->setCurrentRow(i);
        SMTPServerEdit->setFocus();
        MessageBoxDlg(QStringLiteral("SMTP Server Required"), QStringLiteral("You must supply an SMTP server address.\r"),
                      mtError, mbOK);
        return;
    }
    // The first save, because a mismatch must stop OK before other pages have been written.
    if (!SavePassword())
        return;
    SaveHints();
    SaveMail();
    SaveTemplates();
    SavePreferences();
    SaveNotices();
    SaveRestriction();
    // Runs last, as it can still keep the dialog open; the pages above are already saved by then.
    if (!SaveTabSettings())
        return;
    // Only for the user's own row, and only if it was posted, since otherwise the session would be
    // reloaded without the changes.
    if (m_ownRow && m_post && MainWindowTabs())
        MainWindowTabs()->ReloadUserSession();
    accept();
}

// ------------------------------------------------------------------------- closing

void TOptsForm::done(int Result)
{
    // In QDialog both accept and reject end in done, so this runs after OK as well as after
    // Cancel.
    if (SystemIniMemo)
        SystemIniMemo->Refresh();
    if (m_hintsChanged) {
        // Cleared before the broadcast, so the forms are told once even if this is entered again.
        m_hintsChanged = false;
        BroadcastToZorvForms(11);
    }
    QDialog::done(Result);
}

void TOptsForm::closeEvent(QCloseEvent* Event)
{
    QDialog::closeEvent(Event);
}

void TOptsForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // The columns have fixed widths and do not follow the window by themselves.
    SizeListView();
}

// ------------------------------------------------------------------------- opener

void OpenUserSetup(const std::function<void()>& ReloadTabs)
{
    // Opens the options of the logged-in user, with posting and session reload switched on.
    // Without a people table there is no row to edit, and nothing happens.
    if (!loginInformation.People)
        return;
    TOptsForm form(QApplication::activeWindow());
    form.ShowUserSetup(loginInformation.People, QString(), true);
    // The callback may be empty, and it runs only if the saved tab source or path differs from the
    // one in use since login.
    if (form.TabsChanged && ReloadTabs)
        ReloadTabs();
}
