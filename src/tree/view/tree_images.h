// The pictures of the device tree's image list and the program's three icons, painted from the
// roles of app/icon_roles: a shape for each kind of device, sensor and group, a colour for each
// state (absent grey, alarm red, armed green, fault yellow, active orange, quiet blue).
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

#include "tree/icon_roles.h"

namespace tvm {

inline constexpr int kTreeImageSize = 16;

// One 16 x 16 picture of a role (transparent background).
QImage PaintTreeImage(const IconRole& role);

// The strip of one tree bitmap (8004, 8006 or 8005): its pictures side by side, 16 pixels each;
// a null image for another number.
QImage TreeBitmap(int resource);

// The 209 pictures of the image list: the strips of 8004, 8006 and 8005, in that order, cut
// into 16 x 16. Needs a QGuiApplication (pixmaps).
QList<QPixmap> BuildTreeImages();

// Icon 8001: the program's icon (16 and 32 pixels).
QIcon ApplicationIcon();
// Icon 8002: the port is open (a green check mark).
QPixmap PortOpenIcon(int size = 32);
// Icon 8003: opening the port failed (a red stop sign).
QPixmap PortFailedIcon(int size = 32);

// All 209 pictures in a grid, each at twice its size and at its own, with its index, for
// looking them over.
QImage ContactSheet();

}  // namespace tvm
