// What the GSM dialogs share in their windows: texts to and from the models, buttons, the
// report-style lists and the list boxes whose items carry an entry.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_state.h"

class QLineEdit;
class QListWidget;
class QTreeWidget;
class QWidget;

namespace tvm::gsm {

QString Text(std::string_view text);   // UTF-8
std::string Std(const QString& text);  // UTF-8
// Runs `handler` when the user clicks button `id` of `window`.
void OnClick(QWidget* window, int id, std::function<void()> handler);
void DigitsOnly(QLineEdit* edit);
// A report-style list: full-row selection, one row at a time, headers that do not sort.
void SetUpList(QTreeWidget* list, const QStringList& titles);
// The selected row of a report-style list; -1 none.
int CurrentRow(QTreeWidget* list);
// Fills list box `list` with `items` (item data: the entry) and selects the one whose entry is
// `selected`.
void FillListBox(QListWidget* list, const std::vector<ListItem>& items, int selected);
// The entry of the selected item of a list box; -1 none.
int SelectedData(QListWidget* list);

}  // namespace tvm::gsm
