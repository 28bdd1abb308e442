// Controls sized by their texts in the user's font, not by pixels of a template.
//
// Lists whose columns follow their data and the user's font: each column is as wide as its
// header and its widest text (or a sample text that stands for data still to come), a column
// that must stay narrow is capped at a number of average characters and elides its texts in
// the middle with the whole text as the row's tooltip, and the list asks its layout for the
// width all its columns need, so that no horizontal scroll bar is needed. Dialogs call it when
// the list is filled; the dialog's layout then grows the window to fit.
#pragma once

#include <QString>
#include <vector>

class QAbstractItemView;
class QHeaderView;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QTreeWidget;

namespace tvm::ui {

struct ColumnFit {
  // A text as wide as the widest the column is expected to show, reserved before the data is
  // there so that the window does not jump when it arrives; empty: none.
  QString sample;
  // At most this many average characters wide (elided in the middle beyond); 0: no cap.
  int maxChars = 0;
  // A column kept at width 0 (a mark the list carries but does not show).
  bool hidden = false;
};

// Sizes the columns of `list` by `columns` (one per column; missing ones fit their data
// uncapped) and sets the list's minimum width to their sum. A last column that is shown takes
// what room the window gives the list beyond that.
void FitColumns(QTreeWidget* list, const std::vector<ColumnFit>& columns);
void FitColumns(QTableWidget* list, const std::vector<ColumnFit>& columns);
// A report list tall enough for `rows` rows under its header, without a vertical scroll bar:
// for lists of a fixed number of rows.
void FitRows(QTreeWidget* list, int rows);
// A list box as wide as its widest item, at most `maxChars` average characters (0: no cap);
// an item wider than that carries its whole text as its tooltip.
void FitListBox(QListWidget* list, int maxChars = 0);
// An edit as wide as `chars` digits and its frame, in its own font: for the short number
// fields whose content is known to be that long.
void FitEditToDigits(QLineEdit* edit, int chars);
// An edit at least as wide as its text.
void FitEditToText(QLineEdit* edit);

}  // namespace tvm::ui
