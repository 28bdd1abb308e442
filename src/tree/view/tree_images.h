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

// One picture of a role, `pixels` square (16 by default; transparent background). The
// pictures are drawn from shapes, so that any size is drawn sharp, not scaled from 16 pixels.
QImage PaintTreeImage(const IconRole& role, int pixels = kTreeImageSize);

// The strip of one tree bitmap (8004, 8006 or 8005): its pictures side by side, 16 pixels each;
// a null image for another number.
QImage TreeBitmap(int resource);

// The 209 pictures of the image list: the strips of 8004, 8006 and 8005, in that order, cut
// into 16 x 16. Needs a QGuiApplication (pixmaps).
QList<QPixmap> BuildTreeImages();

// The 209 pictures of the image list as icons that draw themselves at the size and the device
// pixel ratio they are asked for (a list's icon size, a screen at 1.5 or 2), so that they stay
// sharp; disabled, they are drawn faded. Needs a QGuiApplication.
QList<QIcon> BuildTreeIcons();

// Icon 8001: the program's icon (16 and 32 pixels).
QIcon ApplicationIcon();
// Icon 8002: the port is open (a green check mark), `size` logical pixels square, drawn at the
// device pixel ratio `dpr` (0: the application's).
QPixmap PortOpenIcon(int size = 32, qreal dpr = 0);
// Icon 8003: opening the port failed (a red stop sign).
QPixmap PortFailedIcon(int size = 32, qreal dpr = 0);

// All 209 pictures in a grid, each at twice its size and at its own, with its index, for
// looking them over.
QImage ContactSheet();

}  // namespace tvm
