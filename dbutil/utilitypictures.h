// The utility's own pictures, drawn in code: the four choice icons (32 x 32) and the
// traffic light of the shutdown page (35 x 53) in its three states.
#pragma once

#include <QPixmap>

// 0 backup, 1 compact and repair, 2 shutdown, 3 SQL setup.
QPixmap ChoicePicture(int Index);

// 1 green, 2 yellow, 3 red; Lit false draws the red lamp dimmed (the off phase of the
// flashing light).
QPixmap TrafficLightPicture(int Light, bool Lit = true);
