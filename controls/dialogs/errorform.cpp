#include "controls/dialogs/errorform.h"

#include "controls/buttons/dlgbuttonpanel.h"
#include "data/messagebox.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/dialogseam.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace {

QLabel* Picture(QWidget* parent, QStyle::StandardPixmap which, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(8, 8, 32, 32);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    return label;
}

QPushButton* Button(TDlgButtonPanel* panel, const QString& name, const QString& caption, int left)
{
    auto* b = new QPushButton(caption, panel);
    b->setObjectName(name);
    b->move(left, 8);
    b->setAutoDefault(false);
    return b;
}

constexpr int TextFlags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;

} // namespace

TErrorForm::TErrorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorForm"));
    setWindowTitle(QStringLiteral("Error Form"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(432, 104);
    ErrorImage = Picture(this, QStyle::SP_MessageBoxCritical, QStringLiteral("ErrorImage"));
    ConfirmImage = Picture(this, QStyle::SP_MessageBoxQuestion, QStringLiteral("ConfirmImage"));
    ConfirmImage->hide();
    DlgButtonPanel = new TDlgButtonPanel(this);
    DlgButtonPanel->setObjectName(QStringLiteral("DlgButtonPanel"));
    DlgButtonPanel->SetButtonWidth(95);
    DlgButtonPanel->SetButtonsAlign(CenterButtons);
    OKButton = Button(DlgButtonPanel, QStringLiteral("OKButton"), QStringLiteral("OK"), 0);
    NoButton = Button(DlgButtonPanel, QStringLiteral("NoButton"), QStringLiteral("No"), 1);
    CancelButton = Button(DlgButtonPanel, QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 2);
    HelpButton = Button(DlgButtonPanel, QStringLiteral("HelpButton"), QStringLiteral("Help"), 3);
    ConfirmCheck = new QCheckBox(QStringLiteral("Confirm"), this);
    ConfirmCheck->setObjectName(QStringLiteral("ConfirmCheck"));
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(NoButton, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
    // The error dialog's OK is also its cancel button: Escape closes it as OK does.
    TDialogKeys::Of(this)->SetCancelButton(OKButton);
}

void TErrorForm::SetMessage(const QString& message)
{
    m_message = message;
    update();
}

void TErrorForm::FormShow()
{
    const bool help = HelpButton && !HelpButton->isHidden();
    resize(help ? 440 : 380, height());
    const QFontMetrics fm(font());
    const int x = fm.height();
    const int panel = DlgButtonPanel->height();
    QRect r(60, 15, width() - 10 - 60, 2 * x + panel + 10 - 15);
    const QRect measured = fm.boundingRect(r, TextFlags, m_message);
    r.setBottom(measured.bottom());
    m_messageRect = r;
    int h = r.bottom() + 1 + x + panel + 10;
    const bool check = ConfirmCheck && !ConfirmCheck->isHidden();
    if (check)
        h += ConfirmCheck->sizeHint().height() + 10;
    resize(width(), h);
    if (check) {
        const int ch = ConfirmCheck->sizeHint().height();
        ConfirmCheck->setGeometry(60, DlgButtonPanel->y() - ch - 8, width() - 70, ch);
    }
    DlgButtonPanel->ArrangeButtons();
}

void TErrorForm::reject()
{
    done(mrCancel);
}

void TErrorForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TErrorForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(m_messageRect, TextFlags, m_message);
}

void ShowErrorDialog(const QString& caption, const QString& message, int helpContext)
{
    try {
        TErrorForm form;
        form.HelpContext = helpContext;
        delete form.NoButton;
        delete form.CancelButton;
        delete form.ConfirmCheck;
        form.NoButton = nullptr;
        form.CancelButton = nullptr;
        form.ConfirmCheck = nullptr;
        form.setWindowTitle(caption);
        form.SetMessage(message);
        form.FormShow();
        TDialogSeam::ExecModal(form);
    } catch (const Exception&) {
        MessageBoxDlg(caption, message, mtError, mbOK);
    }
}

int ShowConfirmDialog(const QString& caption, const QString& message, const QString& yesCaption, int helpContext,
                      bool& checkState, const QString& checkCaption, const QString& noCaption)
{
    try {
        TErrorForm form;
        delete form.ErrorImage;
        form.ErrorImage = nullptr;
        form.ConfirmImage->show();
        form.ConfirmCheck->setVisible(!checkCaption.isEmpty());
        form.ConfirmCheck->setText(checkCaption);
        form.HelpButton->setVisible(helpContext != 0);
        form.HelpContext = helpContext;
        form.OKButton->setText(yesCaption.isEmpty() ? QStringLiteral("Yes") : yesCaption);
        form.NoButton->setText(noCaption.isEmpty() ? QStringLiteral("No") : noCaption);
        // Escape answers Cancel: pressing it must never confirm.
        TDialogKeys::Of(&form)->SetCancelButton(form.CancelButton);
        form.ConfirmCheck->setChecked(checkState);
        form.setWindowTitle(caption);
        form.SetMessage(message);
        form.FormShow();
        const int result = TDialogSeam::ExecModal(form);
        checkState = form.ConfirmCheck->isChecked();
        return result;
    } catch (const Exception&) {
        MessageBoxDlg(caption, message, mtError, mbOK);
        return 0;
    }
}
