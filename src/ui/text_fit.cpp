#include "ui/text_fit.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace tvm::ui {

namespace {

// What an item view adds around a text: the delegate's margins on either side.
int TextMargin(const QAbstractItemView* view) {
  return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
}

// The frame and the vertical scroll bar's room: what the list needs besides its columns.
int Chrome(const QAbstractItemView* view) {
  return 2 * view->frameWidth() +
         view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
}

// The fit shared by report lists and tables: `text(row, column)` and `setTip(row, column, tip)`
// reach the cells of `rows` rows.
void Fit(QAbstractItemView* view, QHeaderView* header, int columnCount, int rows,
         const std::vector<ColumnFit>& columns,
         const std::function<QString(int, int)>& text,
         const std::function<void(int, int, const QString&)>& setTip) {
  const QFontMetrics fm = view->fontMetrics();
  const int margin = TextMargin(view);
  header->setMinimumSectionSize(0);
  bool elides = false;
  int total = 0;
  for (int c = 0; c < columnCount; ++c) {
    const ColumnFit fit = c < static_cast<int>(columns.size()) ? columns[c] : ColumnFit{};
    if (fit.hidden) {
      header->resizeSection(c, 0);
      continue;
    }
    int width = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
    if (!fit.sample.isEmpty()) width = std::max(width, fm.horizontalAdvance(fit.sample) + margin);
    if (fit.maxChars > 0) {
      // Never narrower than its header, which must show whole.
      width = std::max(std::min(width, fit.maxChars * fm.averageCharWidth() + margin),
                       header->sectionSizeHint(c));
      elides = true;
    }
    header->resizeSection(c, width);
    total += width;
    // An uncapped column shows its texts whole; a capped one tells those it cuts by tooltip.
    if (fit.maxChars == 0) continue;
    for (int r = 0; r < rows; ++r) {
      const QString cell = text(r, c);
      setTip(r, c, fm.horizontalAdvance(cell) + margin > width ? cell : QString());
    }
  }
  if (elides) view->setTextElideMode(Qt::ElideMiddle);
  // The last column: shown unless its rule hides it.
  const int last = columnCount - 1;
  const bool lastShown = last < 0 || last >= static_cast<int>(columns.size()) ||
                         !columns[static_cast<size_t>(last)].hidden;
  header->setStretchLastSection(lastShown);
  view->setMinimumWidth(total + Chrome(view));
}

}  // namespace

void FitColumns(QTreeWidget* list, const std::vector<ColumnFit>& columns) {
  Fit(list, list->header(), list->columnCount(), list->topLevelItemCount(), columns,
      [list](int r, int c) { return list->topLevelItem(r)->text(c); },
      [list](int r, int c, const QString& tip) { list->topLevelItem(r)->setToolTip(c, tip); });
}

void FitColumns(QTableWidget* list, const std::vector<ColumnFit>& columns) {
  const auto cell = [list](int r, int c) { return list->item(r, c); };
  Fit(list, list->horizontalHeader(), list->columnCount(), list->rowCount(), columns,
      [cell](int r, int c) { return cell(r, c) != nullptr ? cell(r, c)->text() : QString(); },
      [cell](int r, int c, const QString& tip) {
        if (cell(r, c) != nullptr) cell(r, c)->setToolTip(tip);
      });
}

void FitRows(QTreeWidget* list, int rows) {
  const int row = list->topLevelItemCount() > 0 ? list->sizeHintForRow(0)
                                                : list->fontMetrics().height() + 2;
  list->setMinimumHeight(list->header()->sizeHint().height() + rows * row +
                         2 * list->frameWidth());
}

void FitListBox(QListWidget* list, int maxChars) {
  const QFontMetrics fm = list->fontMetrics();
  const int margin = TextMargin(list);
  int width = std::max(list->sizeHintForColumn(0), 0);
  if (maxChars > 0) width = std::min(width, maxChars * fm.averageCharWidth() + margin);
  for (int r = 0; r < list->count(); ++r) {
    QListWidgetItem* item = list->item(r);
    const bool cut = maxChars > 0 && fm.horizontalAdvance(item->text()) + margin > width;
    item->setToolTip(cut ? item->text() : QString());
  }
  list->setMinimumWidth(width + Chrome(list));
}

namespace {

// The width of an edit whose text is `text`: the text, the edit's inner margins and its frame,
// as QLineEdit counts its own size hint.
int EditWidthFor(const QLineEdit* edit, const QString& text) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
  const QMargins m = edit->textMargins();
  const int inner = edit->fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 4 + 1;
  return edit->style()
      ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit->sizeHint().height()), edit)
      .width();
}

}  // namespace

void FitEditToDigits(QLineEdit* edit, int chars) {
  edit->setFixedWidth(EditWidthFor(edit, QString(chars, QLatin1Char('0'))));
}

void FitEditToText(QLineEdit* edit) {
  // One character more than the text, so that it does not touch the frame.
  const QString room = edit->text() + QLatin1Char('0');
  edit->setMinimumWidth(std::max(EditWidthFor(edit, room), edit->sizeHint().width()));
}

}  // namespace tvm::ui
