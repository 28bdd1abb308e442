/*
 * Small helpers that convert texts between the models and Qt, connect buttons, and set up and read
 * lists. List boxes carry an entry number in each item, so a selection can be traced to its entry
 * even when row and entry differ.
 */
#include "gsm/view/dialog_widgets.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/notify.h"

namespace tvm::gsm {

namespace {
constexpr int kItemIndexRole = Qt::UserRole;
}  // namespace

QString Text(std::string_view text) { return ui::Utf8(text); }
std::string Std(const QString& text) { return text.toStdString(); }

void OnClick(QWidget* window, int id, std::function<void()> handler) {
  ui::OnUserClick(ui::Control<QPushButton>(window, id), std::move(handler));
}

void DigitsOnly(QLineEdit* edit) {
  // The star lets an empty field pass. The edit is the validator's parent and deletes it, since
  // setValidator() takes no ownership.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void SetUpList(QTreeWidget* list, const QStringList& titles) {
  list->setColumnCount(static_cast<int>(titles.size()));
  list->setHeaderLabels(titles);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSortingEnabled(false);
  list->header()->setSectionsClickable(false);
  list->header()->setStretchLastSection(false);
}

int CurrentRow(QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

void FillListBox(QListWidget* list, const std::vector<ListItem>& items, int selected) {
  list->clear();
  for (const ListItem& item : items) {
    // Giving the list as parent already appends the item.
    auto* row = new QListWidgetItem(Text(item.text), list);
    row->setData(kItemIndexRole, item.index);
    // Without a match nothing is selected here.
    if (item.index == selected) list->setCurrentItem(row);
  }
}

int SelectedData(QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  // An item filled without this role would read as 0, not -1.
  return selected.isEmpty() ? -1 : selected.front()->data(kItemIndexRole).toInt();
}

}  // namespace tvm::gsm
