// The picture of a tool button from the command catalogue.
#pragma once

class QString;
class TWin97Button;

// Gives a button its command's picture and the theme's disabled picture of it (by the
// command's key in the catalogue); a key without a picture leaves the caption alone.
void SetCommandGlyph(TWin97Button* Button, const QString& Command);
