#pragma once
// Screen layout from the settings file: captions, fonts, positions and sizes of a window's
// controls, and limits, defaults, decimals and units of its number fields, read by control name
// from the sections "Labels", "Eingaben", "Listen" and the window's position section. Every read
// takes the control's current value as default, so an untouched file reproduces the designed
// window and afterwards holds every key.
#include <QString>

class QPushButton;
class QWidget;

// Two vertical offsets: 25 pixels each, 0 when the option that fills the row is on. A control
// with tag >= 1 moves up by the first, one with tag >= 2 also by the second (tag = dynamic
// property "tag").
struct TLayoutOffsets {
    int offset1 = 25;
    int offset2 = 25;
};
TLayoutOffsets LayoutOffsetsFuer(bool useVgeth, bool useTempVmandDiode);

// Applies the name scheme to every control below root, in creation order. posSection is
// "Screenpos_Admin" or "Screenpos_Client". Returns the number of controls that took part.
int ScreenLayoutAnwenden(QWidget *root, const QString &posSection, const TLayoutOffsets &offsets);

// Caption and font of one button from "Labels" (name "BTN_…"), for a button a window adds after
// its layout pass (its place is kept by the layout it sits in).
void KnopfBeschriftungAnwenden(QPushButton *b);
