// Grabbed pictures in tests: reading a text's colour whatever the font's antialiasing, and
// keeping pictures for a person to look at.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

namespace vesktest {

// Number of pixels of the colour's hue: the channel that is strongest in the colour (blue for
// clBlue) stands out from the other two by at least a quarter of its range. Counts the edges of
// antialiased glyphs drawn in that colour on a grey or white face too, so a check of a text's
// colour holds with any font. The colour must have one strongest channel.
int CountHue(const QImage& image, const QColor& colour);

// Saves the picture as name (a .png file name) into $VESK_KEEP_PICTURES when it is set, else
// into this test program's temp folder.
void KeepPicture(const QImage& image, const QString& name);

// The window as it shows, with an open drop-down (Popup, when visible) drawn where it stands on
// the screen; Below grey rows are added under the window for a list that hangs out of it.
QImage GrabWithPopup(QWidget* Window, QWidget* Popup, int Below);

} // namespace vesktest
