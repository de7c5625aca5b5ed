/*
 * Edits the two labels and the edit level of one lookup table, working directly on the
 * TZorvTableCache it is given. The constructor builds the controls and calls FormShow, which fills
 * them from the cache; after that, changes in the controls run EnableControls, which compares them
 * with the cache to decide whether OK is available. The cache stays unchanged until OKButtonClick,
 * which checks the table label, writes the values to the cache and the system INI and then
 * announces the change. A failed announcement is reported to the user but does not undo the save.
 */
#include "admin/tablepropform.h"

#include "controls/dialogs/dlgbuttons.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/permission.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rights() is a set of bits, so RightEditRules may be one of several. Without a permission object
// the answer is false, and EnableControls then locks the labels, the access level and the Default
// button.
bool HasPropertiesRight()
{
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRules);
}

} // namespace

// Cache must not be null, because FormShow reads it before the constructor returns. The form keeps
// the pointer without owning it, so the cache must outlive the form.
TTablePropForm::TTablePropForm(TZorvTableCache* Cache, QWidget* parent) : QDialog(parent), m_cache(Cache)
{
    setObjectName(QStringLiteral("TablePropForm"));
    auto* layout = new QVBoxLayout(this);
    DispLabel = new QLabel(this);
    DispLabel->setObjectName(QStringLiteral("DispLabel"));
    QFont bold = DispLabel->font();
    bold.setBold(true);
    DispLabel->setFont(bold);
    QPalette navy = DispLabel->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    DispLabel->setPalette(navy);
    layout->addWidget(DispLabel);

    auto* form = new QFormLayout();
    TableNameEdit = new QLineEdit(this);
    TableNameEdit->setObjectName(QStringLiteral("TableNameEdit"));
    TableNameEdit->setReadOnly(true);
    form->addRow(new QLabel(QStringLiteral("Table Name:"), this), TableNameEdit);
    TableEdit = new QLineEdit(this);
    TableEdit->setObjectName(QStringLiteral("TableEdit"));
    auto* tableLabel = new QLabel(QStringLiteral("&Table Label:"), this);
    tableLabel->setBuddy(TableEdit);
    form->addRow(tableLabel, TableEdit);
    FieldEdit = new QLineEdit(this);
    FieldEdit->setObjectName(QStringLiteral("FieldEdit"));
    auto* fieldLabel = new QLabel(QStringLiteral("&Field Label:"), this);
    fieldLabel->setBuddy(FieldEdit);
    form->addRow(fieldLabel, FieldEdit);
    layout->addLayout(form);

    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Permission Required to Edit Records"), this));
    auto* access = new QFormLayout();
    AccessEdit = new QComboBox(this);
    AccessEdit->setObjectName(QStringLiteral("AccessEdit"));
    auto* accessLabel = new QLabel(QStringLiteral("&Access Level:"), this);
    accessLabel->setBuddy(AccessEdit);
    access->addRow(accessLabel, AccessEdit);
    layout->addLayout(access);
    DefaultButton = new QPushButton(QStringLiteral("Default"), this);
    DefaultButton->setObjectName(QStringLiteral("SetToDefaults"));
    auto* defaults = new QHBoxLayout();
    defaults->addStretch(1);
    defaults->addWidget(DefaultButton);
    layout->addLayout(defaults);
    layout->addStretch(1);

    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("&Help"), dbDefaultOK);
    OKButton = buttons.OK;
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;
    layout->addLayout(buttons.Row);

    connect(TableEdit, &QLineEdit::textChanged, this, [this] { EnableControls(); });
    connect(FieldEdit, &QLineEdit::textChanged, this, [this] { EnableControls(); });
    connect(AccessEdit, &QComboBox::currentIndexChanged, this, [this] { EnableControls(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { SetToDefaults(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    // Comes last because it fills the controls and sets the state of OKButton, so they must all
    // exist by now.
    FormShow();
}

void TTablePropForm::FormShow()
{
    resize(357, 415);
    const QString label = m_cache->GetTableLabel();
    DispLabel->setText(QStringLiteral("'") + label + QStringLiteral("'") + QStringLiteral(" ") + QStringLiteral("Table"));
    setWindowTitle(label + QStringLiteral(" - ") + QStringLiteral("Table") + QStringLiteral(" Properties"));
    TableNameEdit->setText(TableNameToCaption(m_cache->LookupName()));
    // clear() and addItems() would otherwise emit currentIndexChanged and run EnableControls on a
    // half-filled form. The blockers last until the method returns, so the state is worked out
    // once, by the call at the end.
    const QSignalBlocker block(AccessEdit);
    AccessEdit->clear();
    AccessEdit->addItems({QStringLiteral("User"), QStringLiteral("Admin"), QStringLiteral("System")});
    // The item index is the level itself: 0 User, 1 Admin, 2 System, so the order of the items
    // matters. qBound keeps a level outside that range on a valid item; a level of 5 would show
    // System.
    AccessEdit->setCurrentIndex(qBound(0, m_cache->Level(), 2));
    // With m_people set, EnableControls keeps both labels and the Default button locked, and only
    // the access level can be changed.
    m_people = m_cache->LookupName().compare(tnPeople, Qt::CaseInsensitive) == 0;
    const QSignalBlocker blockTable(TableEdit);
    const QSignalBlocker blockField(FieldEdit);
    TableEdit->setText(label);
    FieldEdit->setText(m_cache->GetFieldLabel());
    EnableControls();
}

void TTablePropForm::EnableControls()
{
    const bool right = HasPropertiesRight();
    const bool labels = right && !m_people;
    TableEdit->setReadOnly(!labels);
    FieldEdit->setReadOnly(!labels);
    TableEdit->setEnabled(labels);
    FieldEdit->setEnabled(labels);
    DefaultButton->setEnabled(labels);
    AccessEdit->setEnabled(right);
    // The comparison is with the cache, not with the last edit, so typing a label and then
    // restoring the old one disables OK again.
    const bool changed = AccessEdit->currentIndex() != m_cache->Level()
                         || TableEdit->text().compare(m_cache->GetTableLabel(), Qt::CaseInsensitive) != 0
                         || FieldEdit->text().compare(m_cache->GetFieldLabel(), Qt::CaseInsensitive) != 0;
    // An empty label blocks OK even when something else has changed, so OKButtonClick does not
    // test for empty text.
    OKButton->setEnabled(!TableEdit->text().isEmpty() && !FieldEdit->text().isEmpty() && changed);
}

// Fills the controls only; OK is still needed to save. Index 1 is Admin. The call at the end
// refreshes the buttons even when every value was already the default and no change signal was
// emitted.
void TTablePropForm::SetToDefaults()
{
    TableEdit->setText(m_cache->DefaultTableLabel());
    FieldEdit->setText(m_cache->DefaultFieldLabel());
    AccessEdit->setCurrentIndex(1);
    EnableControls();
}

void TTablePropForm::OKButtonClick()
{
    if (TZorvLookupCache* lookups = ZorvLookupCache()) {
        // A non-empty result is the text to show. Nothing has been written at this point, so
        // returning leaves the dialog open with the cache as it was.
        const QString message = lookups->CheckTableLabel(TableEdit->text(), m_cache);
        if (!message.isEmpty()) {
            MessageBoxDlg(QStringLiteral("Duplicate Table Name"), message, mtError, TMsgDlgButtons(mbOK));
            TableEdit->setFocus();
            return;
        }
    }
    m_cache->SetLevel(AccessEdit->currentIndex());
    m_cache->SetDisplayType(0);
    m_cache->SetTableLabel(TableEdit->text());
    m_cache->SetFieldLabel(FieldEdit->text());
    // Must follow the setters above, since the cache writes its own current values.
    if (SystemIniMemo)
        m_cache->IniSaveSettings(SystemIniMemo);
    // The INI holds the new values now: the dialog closes with OK whatever follows.
    setResult(QDialog::Accepted);
    // Ends up true only when the revision was stored and neither step below threw an Exception;
    // otherwise the user gets the warning after the try block.
    bool told = true;
    const QString revision = PropertiesRevisionName(m_cache->LookupName());
    try {
        if (StoreRevisionHook)
            told = StoreRevisionHook(revision);
        else if (TZorvRevisions* revisions = ZorvRevisions())
            told = revisions->NewRevision(revision, false);
        else
            told = false;
        // Sent even when storing the revision returned false, so an open lookup window in this
        // program is still told of the change.
        if (QObject* lookups = FindWindowOfKind(TWindowKind::Lookup))
            SendRefresh(lookups, rcTablePropsChanged);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Table Properties"), e);
        told = false;
    }
    if (!told)
        MessageBoxDlg(QStringLiteral("Table Properties"),
                      QStringLiteral("The properties were saved, but other desktops will not see the change "
                                     "until they start again."),
                      mtWarning, TMsgDlgButtons(mbOK));
    accept();
}

// Also returns false when there is no lookup cache, which a caller cannot tell from Cancel. If no
// lookup window is found, the cast gives null and the dialog opens without a parent.
bool ShowTablePropForm(const QString& TableName)
{
    TZorvLookupCache* lookups = ZorvLookupCache();
    if (!lookups)
        return false;
    TTablePropForm form(lookups->GetTableCache(TableName), qobject_cast<QWidget*>(FindWindowOfKind(TWindowKind::Lookup)));
    return TDialogSeam::ExecModal(form) == QDialog::Accepted;
}
