#include "controls/dialogs/badvalueform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "data/schema/schemanames.h"
#include "data/messagebox.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr int TextFlags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;

QPushButton* Button(TDlgButtonPanel* panel, const QString& name, const QString& caption, int left)
{
    auto* b = new QPushButton(caption, panel);
    b->setObjectName(name);
    b->move(left, 8);
    b->setAutoDefault(false);
    return b;
}
} // namespace

TBadValueForm::TBadValueForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BadValueForm"));
    setWindowTitle(QStringLiteral("Bad Value"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(412, 104);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    DlgButtonPanel1 = new TDlgButtonPanel(this);
    DlgButtonPanel1->setObjectName(QStringLiteral("DlgButtonPanel1"));
    DlgButtonPanel1->SetButtonWidth(90);
    DlgButtonPanel1->SetButtonSpacer(8);
    DlgButtonPanel1->SetButtonsAlign(CenterButtons);
    FixChoiceBtn = Button(DlgButtonPanel1, QStringLiteral("FixChoiceBtn"), QStringLiteral("Quick Add"), 0);
    ChoicesButton = Button(DlgButtonPanel1, QStringLiteral("ChoicesButton"), QStringLiteral("Setup"), 1);
    CancelButton = Button(DlgButtonPanel1, QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 2);
    HelpButton = Button(DlgButtonPanel1, QStringLiteral("HelpButton"), QStringLiteral("Help"), 3);
    connect(FixChoiceBtn, &QPushButton::clicked, this, [this] {
        Choice = Choice == bvNotFound ? bvQuickAdd : bvMakeActive;
        done(mrOk);
    });
    connect(ChoicesButton, &QPushButton::clicked, this, [this] {
        Choice = bvSetup;
        done(mrOk);
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
    TDialogKeys::Of(this)->SetCancelButton(CancelButton);
}

void TBadValueForm::SetMessage(const QString& message)
{
    m_message = message;
    update();
}

void TBadValueForm::FormShow()
{
    const QFontMetrics fm(font());
    QRect r(60, 15, width() - 10 - 60, 10);
    r.setBottom(fm.boundingRect(r, TextFlags, m_message).bottom());
    m_messageRect = r;
    resize(width(), r.bottom() + 1 + fm.height() + DlgButtonPanel1->height() + 10);
    DlgButtonPanel1->ArrangeButtons();
}

void TBadValueForm::reject()
{
    done(mrCancel);
}

void TBadValueForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TBadValueForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(m_messageRect, TextFlags, m_message);
}

int ShowBadValueDialog(const QString& value, const QString& listCaption, int state, int helpContext,
                       const QString& lookupName)
{
    QString caption;
    QString message;
    if (state == bvNotFound) {
        caption = listCaption + QStringLiteral(" Not Found");
        message = QStringLiteral("'") + value + QStringLiteral("' is not in the '") + listCaption
            + QStringLiteral("' list.");
    } else {
        caption = listCaption + QStringLiteral(" Is Inactive");
        message = QStringLiteral("'") + value + QStringLiteral("' is inactive and can no longer be used in the '")
            + listCaption + QStringLiteral("' list.");
    }
    try {
        TBadValueForm form;
        form.HelpContext = helpContext;
        form.Choice = state;
        const bool canFix = CanUseLookupTable(lookupName) && lookupName.compare(tnKnowBase, Qt::CaseInsensitive) != 0;
        form.FixChoiceBtn->setVisible(canFix);
        form.ChoicesButton->setVisible(canFix);
        form.CancelButton->setText(QStringLiteral("Cancel"));
        form.FixChoiceBtn->setText(state == bvNotFound ? QStringLiteral("Quick Add") : QStringLiteral("Make Active"));
        form.setWindowTitle(caption);
        form.SetMessage(message);
        form.FormShow();
        TDialogSeam::ExecModal(form);
        return form.Choice;
    } catch (const Exception&) {
        MessageBoxDlg(caption, message, mtError, mbOK);
        return bvNotFound;
    }
}
