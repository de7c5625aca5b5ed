/*
 * Builds a borderless window of stacked labels and shows it centred on the primary screen. The
 * constructor shows nothing; status texts take effect only after ShowCentered, and are painted at
 * once without waiting for the event loop.
 */
#include "app/startup/splashform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TSplashForm::TSplashForm(const QString& VersionText, QWidget* Parent) : QWidget(Parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    ProductName = new QLabel(QStringLiteral("Zorvane Vesk 98"), this);
    QFont big = ProductName->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    ProductName->setFont(big);
    Desc1 = new QLabel(QStringLiteral("The Vesk Management System for Windows"), this);
    VerLabel = new QLabel(QStringLiteral("Version ") + VersionText, this);
    CopyLabel = new QLabel(QStringLiteral("Zorvane"), this);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    for (QLabel* label : {ProductName, Desc1, VerLabel, CopyLabel, StatusLabel})
        layout->addWidget(label);
    setStyleSheet(QStringLiteral("TSplashForm { background: #f4f6fa; border: 1px solid #1f4e8c; }"));
    // A QWidget subclass paints the style sheet's background and border only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
}

void TSplashForm::ShowCentered(bool OnTop)
{
    if (OnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The size must be final here, since the centring below uses rect(): a 400x200 window in a
    // 1920x1040 area at 0,0 goes to 959-199, 519-99 = 760,420.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void TSplashForm::ShowStatus(const QString& Text)
{
    // A text that comes while the window is hidden is dropped, not kept for later.
    if (!isVisible())
        return;
    StatusLabel->setText(Text);
    StatusLabel->repaint();
}

void TSplashForm::LeaveTop()
{
    // Changing a window flag hides the window, so its visibility is read first and only a visible
    // window is shown again.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible)
        show();
}

void TSplashForm::mousePressEvent(QMouseEvent* Event)
{
    // The window has no border: it is dragged by any point.
    if (Event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(Event);
}
