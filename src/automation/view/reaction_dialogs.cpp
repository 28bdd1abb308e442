/*
 * Shows a reaction program and lets the user edit it, with the model holding all program state and
 * the widgets being rebuilt from it. Input goes from a widget or the event filter to the model,
 * then Refresh, or RefreshLists and SyncEditors, draws the outcome. Cells are edited by three
 * floating editors laid over two lists; the model says which is open and on which cell. Lists must
 * be rebuilt before the editors are placed, because an editor takes its position from the rows. A
 * second dialog picks the event and source of a new reaction.
 */
#include "automation/view/reaction_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_reaction_event_dialog.h"
#include "ui_reactions_dialog.h"

namespace tvm {

namespace {

using namespace reaction_ui;

QString Text(std::string_view text) { return ui::Utf8(text); }

// The columns' texts. The executor and the command share what the time and the delay leave;
// the lists are as wide as kListChars average characters of their font.
constexpr int kListChars = 110;
constexpr const char* kActionHeaders[] = {"Исполнитель", "Команда", "Время", "Задержка"};
constexpr const char* kConditionHeaders[] = {"Датчик", "Состояние"};

// The selection is set last because adding the first entry to an empty combo makes it current; a
// selection of -1 then shows no entry.
void SetEntries(QComboBox* combo, const std::vector<std::string>& entries, int selection) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& e : entries) combo->addItem(Text(e));
  combo->setCurrentIndex(selection);
}

// Qt reports the main key as Key_Return and the keypad key as Key_Enter.
bool IsEnterKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

// ---- Event and source ---------------------------------------------------------------------

EventSourceDialog::EventSourceDialog(const std::vector<std::string>& sources, QWidget* owner)
    : QDialog(owner), events_(EventChoices()) {
  ui::LoadTemplate<Ui::ReactionEventDialog>(this);
  auto* events = ui::Control<QListWidget>(this, kEventList);
  for (const EventChoice& e : events_) {
    auto* item = new QListWidgetItem(Text(e.text), events);
    item->setData(Qt::UserRole, e.code);
  }
  auto* sourceList = ui::Control<QListWidget>(this, kSourceList);
  // The entry for all sensors takes row 0, so sources[i] stands in row i + 1: with two sources,
  // picking the second gives sourceRow_ 2.
  sourceList->addItem(Text(kAllSensorsText));
  for (const std::string& s : sources) sourceList->addItem(Text(s));
  sourceList->setCurrentRow(0);
  // Both lists as wide as their longest entry, so that no event text is cut.
  for (QListWidget* list : {events, sourceList}) {
    list->setTextElideMode(Qt::ElideNone);
    // The column hint covers the entries alone; the frame on both sides, a vertical scroll bar and
    // one character of slack are added, so a bar that appears later covers no text.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width() +
                          list->fontMetrics().averageCharWidth());
  }
  // OK needs an event: without one it stays disabled.
  auto* ok = ui::Control<QPushButton>(this, kOk);
  ok->setEnabled(false);
  connect(events, &QListWidget::itemSelectionChanged, this,
          [ok, events] { ok->setEnabled(!events->selectedItems().isEmpty()); });
  // A double click goes through the OK button, so both ways of accepting share one handler;
  // click() does nothing while the button is disabled.
  connect(events, &QListWidget::itemDoubleClicked, ok, &QPushButton::click);
  ui::OnUserClick(ok, [this, events, sourceList] {
    const QList<QListWidgetItem*> chosen = events->selectedItems();
    if (chosen.isEmpty()) return;
    eventRow_ = events->row(chosen.front());
    // currentRow() is -1 when no row is current; that falls back to row 0, all sensors, and keeps
    // the item() call below on an existing row.
    sourceRow_ = std::max(0, sourceList->currentRow());
    sourceText_ = sourceList->item(sourceRow_)->text().toStdString();
    done(kOk);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(kCancel); });
}

// ---- Reactions ----------------------------------------------------------------------------

ReactionDialog::ReactionDialog(ui::UiContext& ui, Reactions& reactions,
                               std::vector<std::string> sources, uint8_t address, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(reactions), sources_(std::move(sources)) {
  ui::LoadTemplate<Ui::ReactionsDialog>(this);
  actions_ = ui::Control<QTreeWidget>(this, kActionList);
  conditions_ = ui::Control<QTreeWidget>(this, kConditionList);
  SetUpLists();
  Connect();
  // The hook is set before Open so that a decode ending at any time from then on redraws the
  // dialog. The Refresh after Open shows the state reached so far, with the buttons disabled if
  // the program is not decoded yet.
  model_.SetDecodedHook([this] { Refresh(); });
  model_.Open(address);
  Refresh();
}

// The model is only referenced and may live on after the dialog; its hook captures `this` and must
// not be called once the dialog is gone.
ReactionDialog::~ReactionDialog() { model_.SetDecodedHook(nullptr); }

void ReactionDialog::SetUpLists() {
  // The in-place editors live over the lists' cells, positioned relative to the list.
  actionCombo_ = new QComboBox(actions_->viewport());
  // These editors are made here and not by the template, so they get their control ids by hand.
  actionCombo_->setProperty(ui::kCtlIdProperty, kActionCombo);
  actionEdit_ = new QLineEdit(actions_->viewport());
  actionEdit_->setProperty(ui::kCtlIdProperty, kActionEdit);
  conditionCombo_ = new QComboBox(conditions_->viewport());
  conditionCombo_->setProperty(ui::kCtlIdProperty, kConditionCombo);
  for (QWidget* editor :
       std::initializer_list<QWidget*>{actionCombo_, actionEdit_, conditionCombo_}) {
    editor->hide();
    // The filter gives Enter, Escape and loss of focus their meaning for the cell being edited.
    editor->installEventFilter(this);
  }
  // Rows tall enough for the drop-down lists.
  rowHeight_ = actionCombo_->sizeHint().height();

  actions_->setColumnCount(4);
  conditions_->setColumnCount(2);
  QStringList actionHeaders, conditionHeaders;
  for (const char* h : kActionHeaders) actionHeaders << QString::fromUtf8(h);
  for (const char* h : kConditionHeaders) conditionHeaders << QString::fromUtf8(h);
  actions_->setHeaderLabels(actionHeaders);
  conditions_->setHeaderLabels(conditionHeaders);
  for (QTreeWidget* list : {actions_, conditions_}) {
    list->setRootIsDecorated(false);
    list->setSortingEnabled(false);
    list->setUniformRowHeights(true);
    // Clicks are taken by the event filter and editing is done by the floating editors, so the
    // list's own selection and edit triggers stay off.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setSectionsMovable(false);
    // With this on, the last column would take the spare width whatever resize mode it is given
    // below.
    list->header()->setStretchLastSection(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Mouse presses arrive at the viewport, not at the tree widget itself.
    list->viewport()->installEventFilter(this);
  }
  actions_->setAllColumnsShowFocus(true);
  // The time and the delay as wide as their texts; the executor and the command, and the two
  // columns of the conditions, share the rest.
  for (int c : {0, 1}) actions_->header()->setSectionResizeMode(c, QHeaderView::Stretch);
  for (int c : {2, 3}) actions_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  for (int c : {0, 1}) conditions_->header()->setSectionResizeMode(c, QHeaderView::Stretch);
  for (QTreeWidget* list : {actions_, conditions_}) {
    list->setMinimumWidth(list->fontMetrics().averageCharWidth() * kListChars);
    list->setTextElideMode(Qt::ElideMiddle);
  }
}

void ReactionDialog::Connect() {
  ui::OnUserSelect(ui::Control<QComboBox>(this, kReactionCombo), [this](int index) {
    model_.Select(index);
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kAdd), [this] { OnAdd(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDelete), [this] {
    model_.Delete();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDeleteAll), [this] {
    model_.DeleteAll();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QRadioButton>(this, kAndRadio), [this] {
    // The flag means OR: false joins the conditions with AND, true with OR, as orCombine() reports
    // it back to Refresh.
    model_.SetCombine(false);
    Refresh();
  });
  ui::OnUserClick(ui::Control<QRadioButton>(this, kOrRadio), [this] {
    model_.SetCombine(true);
    Refresh();
  });
  // `activated` comes from a user's choice only, also when the current entry is chosen again, so
  // filling the combo in SyncEditors does not count as a pick.
  connect(actionCombo_, &QComboBox::activated, this, [this](int index) { Pick(index); });
  connect(conditionCombo_, &QComboBox::activated, this, [this](int index) { Pick(index); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] { OnOk(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(kCancel); });
}

// Redraws the whole dialog from the model. It runs after changes that can affect more than the
// lists, and from the decoded hook; the editors come last because they are placed over the rebuilt
// rows.
void ReactionDialog::Refresh() {
  auto* combo = ui::Control<QComboBox>(this, kReactionCombo);
  {
    // Clearing and refilling change the current index; the block keeps that from being signalled
    // as a change of selection.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& label : model_.labels()) combo->addItem(Text(label));
    combo->setCurrentIndex(model_.selected());
  }
  // Nothing can be added, deleted or written before the program has been read and decoded.
  for (int id : {kReactionCombo, kAdd, kDelete, kDeleteAll, kOk})
    ui::Control<QWidget>(this, id)->setEnabled(model_.decoded());
  const bool enabled = model_.listsEnabled();
  for (int id : {kAndRadio, kOrRadio, kActionList, kConditionList})
    ui::Control<QWidget>(this, id)->setEnabled(enabled);
  const std::optional<bool> orCombine = model_.orCombine();
  ui::Control<QRadioButton>(this, kAndRadio)->setChecked(orCombine.has_value() && !*orCombine);
  ui::Control<QRadioButton>(this, kOrRadio)->setChecked(orCombine.has_value() && *orCombine);
  RefreshLists();
  SyncEditors();
}

void ReactionDialog::RefreshLists() {
  // clear() deletes the items, so no item pointer may be kept across this call. The editors
  // survive, being children of the viewport and not of the items.
  actions_->clear();
  for (const ActionRowTexts& row : model_.actionRows()) {
    auto* item = new QTreeWidgetItem(actions_, QStringList{Text(row.executor), Text(row.command),
                                                           Text(row.time), Text(row.delay)});
    // The hint is there for the height. Its zero width does no harm, as column 0 stretches and is
    // not sized by its contents.
    item->setSizeHint(0, QSize(0, rowHeight_));
    // Long texts are cut in the middle, so the tooltip carries the full one.
    for (int c = 0; c < item->columnCount(); ++c) item->setToolTip(c, item->text(c));
  }
  conditions_->clear();
  for (const auto& row : model_.conditionRows()) {
    auto* item = new QTreeWidgetItem(conditions_, QStringList{Text(row.sensor), Text(row.state)});
    item->setSizeHint(0, QSize(0, rowHeight_));
    for (int c = 0; c < item->columnCount(); ++c) item->setToolTip(c, item->text(c));
  }
}

// Gives a cell's place in viewport coordinates, which the editors use as children of the viewport.
// Left edge and width come from the header, top and height from the row; a row number at or past
// the end means the place of a new row.
QRect ReactionDialog::CellRect(QTreeWidget* list, int row, int column) const {
  const int x = list->header()->sectionViewportPosition(column);
  const int width = list->header()->sectionSize(column);
  if (row < list->topLevelItemCount()) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    return QRect(x, r.top(), width, r.height());
  }
  // A new row goes below the last one.
  int top = 0;
  // QRect::bottom() is the last pixel inside the rectangle, hence the + 1: a last row with top 48
  // and height 24 has bottom 71, and the new row starts at 72. An empty list starts at 0.
  if (list->topLevelItemCount() > 0)
    top = list->visualItemRect(list->topLevelItem(list->topLevelItemCount() - 1)).bottom() + 1;
  return QRect(x, top, width, rowHeight_);
}

void ReactionDialog::SyncEditors() {
  // Hiding one editor or focusing another sends FocusOut to the one being left. The flag makes the
  // event filter ignore it; otherwise it would commit or close in the middle of this method and
  // call it again.
  syncing_ = true;
  const CellEditor editor = model_.editor();
  const int row = model_.activeRow(), column = model_.activeColumn();
  if (editor == CellEditor::kActionCombo) {
    // The entries are refilled at each sync, so they always match the cell the model has active.
    SetEntries(actionCombo_, model_.editorEntries(), model_.editorSelection());
    const QRect cell = CellRect(actions_, row, column);
    // As wide as the first column, as tall as the row.
    actionCombo_->setGeometry(cell.left(), cell.top(), actions_->header()->sectionSize(0),
                              cell.height());
    actionCombo_->show();
    actionCombo_->raise();
    actionCombo_->setFocus();
  } else {
    actionCombo_->hide();
  }
  if (editor == CellEditor::kActionEdit) {
    // The pattern also accepts an empty text, so the field can be cleared while typing. A null
    // validator removes the one left from a digits-only cell.
    actionEdit_->setValidator(
        model_.editDigitsOnly()
            ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), actionEdit_)
            : nullptr);
    actionEdit_->setText(Text(model_.editText()));
    actionEdit_->setGeometry(CellRect(actions_, row, column));
    actionEdit_->show();
    actionEdit_->raise();
    actionEdit_->setFocus();
    // With everything selected, the first key typed replaces the old value.
    actionEdit_->selectAll();
  } else {
    actionEdit_->hide();
  }
  if (editor == CellEditor::kConditionCombo) {
    SetEntries(conditionCombo_, model_.editorEntries(), model_.editorSelection());
    const QRect cell = CellRect(conditions_, row, column);
    // As wide as the column, as tall as the row.
    conditionCombo_->setGeometry(cell);
    conditionCombo_->show();
    conditionCombo_->raise();
    conditionCombo_->setFocus();
  } else {
    conditionCombo_->hide();
  }
  syncing_ = false;
}

void ReactionDialog::ClickIn(QTreeWidget* list, const QPoint& pos) {
  // A time or delay being typed is applied before the next cell is taken.
  CommitEdit();
  // The item is looked up only after the commit, since CommitEdit may rebuild the list and delete
  // the items. A click below the last row finds no item and goes to the model as row -1.
  QTreeWidgetItem* item = list->itemAt(pos);
  const int row = item != nullptr ? list->indexOfTopLevelItem(item) : -1;
  const int column = list->header()->logicalIndexAt(pos.x());
  if (list == actions_)
    model_.ClickActions(row, column);
  else
    model_.ClickConditions(row, column);
  SyncEditors();
}

// Applies an entry chosen by mouse or by Enter. The rows are rebuilt before SyncEditors places the
// next editor, if the model has one open.
void ReactionDialog::Pick(int index) {
  model_.PickEntry(index);
  ShowNotice();
  RefreshLists();
  SyncEditors();
}

// Does nothing unless the model has the text editor open, so clicks, Enter, loss of focus and OK
// can all call it without checking first.
void ReactionDialog::CommitEdit() {
  if (model_.editor() != CellEditor::kActionEdit) return;
  model_.CommitText(actionEdit_->text().toStdString());
  // The field takes back the model's version of the text, which may differ from what was typed.
  actionEdit_->setText(Text(model_.editText()));
  RefreshLists();
  SyncEditors();
}

void ReactionDialog::ShowNotice() {
  switch (model_.TakeNotice()) {
    case EditorNotice::kNone:
      break;
    case EditorNotice::kTooManyReactions:
      ui_.host.MessageBox(Text(kTooManyReactionsText), QString(), ui::BoxIcon::kInformation,
                          ui::BoxButtons::kOk);
      break;
    case EditorNotice::kProgramFull:
      ui_.host.MessageBox(Text(kProgramFullText), QString(), ui::BoxIcon::kWarning,
                          ui::BoxButtons::kOk);
      break;
    case EditorNotice::kNoAction:
      ui_.host.MessageBox(Text(NoActionText(model_.noActionLabel())), QString(),
                          ui::BoxIcon::kWarning, ui::BoxButtons::kOk);
      break;
  }
}

void ReactionDialog::OnAdd() {
  // When the model refuses, its notice is shown and the event and source dialog is not opened.
  if (!model_.Add()) {
    ShowNotice();
    return;
  }
  EventSourceDialog dialog(sources_, this);
  if (ui_.host.RunModal(dialog) == kOk)
    model_.AddReaction(dialog.event(), dialog.sourceIndex(), dialog.sourceText());
  // Called after a cancel too, so the model learns in both cases that the dialog has ended.
  model_.AfterAddDialog();
  Refresh();
}

void ReactionDialog::OnOk() {
  // A time or delay still in the editor has to reach the model before the program is written.
  CommitEdit();
  const ReactionWrite result = model_.Ok();
  // With no program read there is nothing to write; the dialog stays open without a message.
  if (result == ReactionWrite::kNotRead) return;
  // The user has to change something first, so the notice is shown and the dialog stays open,
  // redrawn from the model.
  if (result == ReactionWrite::kNoAction || result == ReactionWrite::kTooLong) {
    ShowNotice();
    Refresh();
    return;
  }
  // Any other result closes the dialog, and is kept so that it can be told after the modal run.
  lastWrite_ = result;
  done(kOk);
}

// Returning true consumes the event, returning false lets the watched widget handle it as usual.
bool ReactionDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == actions_->viewport() || watched == conditions_->viewport()) &&
      type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    ClickIn(watched == actions_->viewport() ? actions_ : conditions_, mouse->position().toPoint());
    return true;  // the row hit is not selected
  }
  if (watched == actionEdit_) {
    if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsEnterKey(key)) {
        CommitEdit();
        // Consumed, so that Enter ends the cell edit and does not go on to the dialog, where it
        // could press the default button.
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        // The editor is closed in the model first, without CommitText, so the typed text is
        // dropped. Consuming the key keeps Escape from also closing the dialog.
        model_.CloseEditor();
        SyncEditors();
        return true;
      }
    } else if (type == QEvent::FocusOut && !syncing_) {
      // Leaving the field applies its text, unlike Escape. The event still goes on to the line
      // edit, which needs it for its own focus handling.
      CommitEdit();
    }
    return false;
  }
  if (watched == actionCombo_ || watched == conditionCombo_) {
    auto* combo = static_cast<QComboBox*>(watched);
    if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (IsEnterKey(key)) {
        // An index of -1 means no entry is current; nothing is picked then, but the key is still
        // consumed.
        if (combo->currentIndex() >= 0) Pick(combo->currentIndex());
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        model_.CloseEditor();
        SyncEditors();
        return true;
      }
    } else if (type == QEvent::FocusOut && !syncing_) {
      // A drop-down list applies only what is picked; leaving it closes it.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Opening the drop-down list itself takes the focus from the combo. Without these two checks
      // the editor would close as soon as its list was opened.
      if (reason != Qt::PopupFocusReason && !combo->view()->isVisible()) {
        model_.CloseEditor();
        SyncEditors();
      }
    }
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tvm
