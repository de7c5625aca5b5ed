// The focus-marker image that the system's flat controls move next to themselves while they
// have the focus. Its picture's background can be recoloured (FillColor), and with an image
// list it shows entry 0 normally and entry 1 while the mouse is over it.
//
// Recolouring example: a picture drawn on white, given FillColor clBtnFace, turns every white
// pixel (inside the drawing too) into the button face; the face is then the background that a
// later FillColor replaces.
#pragma once

#include "platform/ui/colors.h"

#include <QImage>
#include <QLabel>
#include <QPointer>

#include "platform/ui/imagelist.h"

class TVeskImage : public QLabel
{
    Q_OBJECT
public:
    explicit TVeskImage(QWidget* parent = nullptr);

    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);

    void SetFillColor(TColor value);
    TImageList* ImageList() const { return m_imageList; }
    void SetImageList(TImageList* list);
    bool MouseOver() const { return m_mouseOver; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawEntry(int index);
    void ShowPicture();

    QImage m_picture;
    TColor m_fillColor = clSilver;
    QPointer<TImageList> m_imageList;
    bool m_mouseOver = false;
};

// Moves the focus marker into the control's parent, left of the control (2 pixels gap), its
// top centred on the control (topOffset < 0) or at control top + topOffset, and shows it.
void ShowCursorImageAt(QWidget* control, QWidget* image, int topOffset = -1);
// The focus marker's picture: a small black pointer towards the control on white (the
// colour a FillColor replaces).
QImage CursorMarkerPicture();
