/*
 * Three independent helpers for the buttons of data windows: one mirrors a dataset's state on
 * speed buttons, one wires a button to the date picker, and one stores a picture with a solid
 * background in an image list.
 */
#include "controls/shell/buttonsetup.h"

#include "controls/buttons/win97button.h"
#include "controls/dialogs/calendarform.h"
#include "platform/db/dataset.h"
#include "platform/ui/imagelist.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

void SetEditButtons(TDataSet* DataSet, TWin97Button* NewButton, TWin97Button* EditButton, TWin97Button* Group)
{
    // Without a dataset the state counts as inactive, so the group is released.
    const TDataSetState state = DataSet ? DataSet->State() : dsInactive;
    TWin97Button* pressed = nullptr;
    if (state == dsInsert)
        pressed = NewButton ? NewButton : EditButton;
    else if (state == dsEdit)
        pressed = EditButton;
    if (state == dsInsert || state == dsEdit) {
        if (!pressed)
            return;
        pressed->SetGroupIndex(1);
        pressed->SetAllowAllUp(true);
        pressed->SetDown(true);
        return;
    }
    if (!Group)
        return;
    Group->SetGroupIndex(1);
    Group->SetAllowAllUp(true);
    Group->SetDown(true);
    Group->SetDown(false);
}

void SetupCalendarButton(QWidget* Control)
{
    if (!Control)
        return;
    QPointer<QWidget> guard(Control);
    // The parent is looked up at click time, so a button docked in another control later opens the
    // picker for that one.
    auto open = [guard] {
        if (guard && guard->parentWidget())
            ShowCalendarFor(guard->parentWidget());
    };
    // The speed button is tried first because it reports clicks through OnClick; a widget of
    // neither type gets only the hints.
    if (auto* speed = qobject_cast<TWin97Button*>(Control))
        speed->OnClick = [open](TWin97Button*) { open(); };
    else if (auto* button = qobject_cast<QAbstractButton*>(Control))
        QObject::connect(button, &QAbstractButton::clicked, button, open);
    Control->setToolTip(QStringLiteral("Show calendar"));
    Control->setStatusTip(QStringLiteral("Show calendar"));
    Control->setProperty("ShowHint", true);
}

int AddImageOnButtonFace(TImageList* Images, const QPixmap& Bitmap)
{
    if (!Images)
        return -1;
    QPixmap face(Bitmap.size());
    // Transparent parts take the palette's colour of this moment; a later palette change does not
    // alter the stored picture.
    face.fill(QApplication::palette().color(QPalette::Button));
    QPainter painter(&face);
    painter.drawPixmap(0, 0, Bitmap);
    // Painting must be finished before the pixmap is handed on.
    painter.end();
    return Images->Add(face);
}
