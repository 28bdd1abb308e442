// The keyboard's way through a dialog: the controls Tab reaches, one key press at a time, as the
// window system delivers the key; and whether they come in reading order (row by row from the
// top, left to right within a row).
#pragma once

#include <QStringList>
#include <vector>

class QWidget;

namespace tvm::testing {

// Gives the focus to the dialog's first control in its tab chain that takes it, then presses Tab
// until the focus comes back to it (or `limit` presses): the controls that had the focus, in
// order, without the repeat of the first.
std::vector<QWidget*> TabWalk(QWidget& dialog, int limit = 200);

// Every step of `walk` that goes against reading order: to a control above the previous one, or
// on the previous one's row and to its left. One line each, naming both controls.
QStringList ReadingOrderBreaks(const QWidget& dialog, const std::vector<QWidget*>& walk);

// The shown, enabled controls that take the focus by Tab and that `walk` never reached (of
// radio buttons that exclude each other, only the checked one is reached by Tab).
QStringList Unreached(const QWidget& dialog, const std::vector<QWidget*>& walk);

}  // namespace tvm::testing
