/*
 * Puts windows over the GSM module's models: the task list leads to the pair dialog, the white
 * list and the call test, and the pair dialog leads on to the picker. White list and picker have
 * their strings typed in the small editor that EditText() runs. Models report changes through
 * listener callbacks, and the windows refill their controls from the model there. A dialog's OK
 * passes its input to the model before done(), because done() closes the model. Phone fields share
 * one filter rule, NumberDrops(), for typed and pasted input.
 */
#include "gsm/view/gsm_dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QValidator>
#include <algorithm>
#include <memory>
#include <qdrawutil.h>
#include <vector>

#include "gsm/device_text.h"
#include "tree/view/tree_images.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_dialog_1008.h"
#include "ui_dialog_1009.h"
#include "ui_dialog_1010.h"
#include "ui_dialog_1011.h"
#include "ui_dialog_1012.h"
#include "ui_dialog_1018.h"

namespace tvm::gsm {

namespace {

using ui::kIdCancel;
using ui::kIdOk;

constexpr int kAddressIconSize = 24;
// Each list box item keeps its entry number under this role, because the row in the box need not
// equal the entry.
constexpr int kItemIndexRole = Qt::UserRole;

QString Text(std::string_view text) { return ui::Utf8(text); }
std::string Std(const QString& text) { return text.toStdString(); }

void OnClick(QWidget* window, int id, std::function<void()> handler) {
  ui::OnUserClick(ui::Control<QPushButton>(window, id), std::move(handler));
}

// Takes the empty string as well, so a field can be cleared. The validator is a child of the edit,
// which does not own it otherwise.
void DigitsOnly(QLineEdit* edit) {
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

// A report-style list: full-row selection, one row at a time, headers that do not sort.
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

// Gives -1 with no selection; callers pass that on to the models or test for it.
int CurrentRow(QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

// Fills list box `list` with `items` (item data: the entry) and selects the one whose entry is
// `selected`.
void FillListBox(QListWidget* list, const std::vector<ListItem>& items, int selected) {
  list->clear();
  for (const ListItem& item : items) {
    // The constructor appends the item to the list, so no addItem() follows.
    auto* row = new QListWidgetItem(Text(item.text), list);
    row->setData(kItemIndexRole, item.index);
    // If no item carries the wanted entry, the box is left without a choice made here.
    if (item.index == selected) list->setCurrentItem(row);
  }
}

// Returns the entry, not the row. The -1 for no selection is what the picker tests before it
// changes a text or phone.
int SelectedData(QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : selected.front()->data(kItemIndexRole).toInt();
}

bool IsNumberCharacter(QChar c) { return NumberCharacter(c.unicode()); }

// The positions (ascending) that a number field drops from `text` with the caret at `caret`:
// every character that is neither a digit nor '+', then of the rest beyond kNumberMaxLength
// those just before the caret, and when the caret has fewer before it, those at the end.
std::vector<int> NumberDrops(const QString& text, int caret) {
  // With a limit of 13 and 15 number characters, a caret at 5 drops positions 4 and 3. A caret at
  // 1 drops 0 and then, with nothing left before it, 14. What was just typed or pasted ends at the
  // caret, so a full field gives up the new characters and keeps the old.
  std::vector<int> drops;
  std::vector<int> kept;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    (IsNumberCharacter(text[i]) ? kept : drops).push_back(i);
  int excess = static_cast<int>(kept.size()) - kNumberMaxLength;
  if (excess > 0) {
    // The search needs ascending positions, which the loop above produces. It finds the first kept
    // character at or after the caret.
    auto before = std::lower_bound(kept.begin(), kept.end(), caret);
    while (excess > 0 && before != kept.begin()) {
      --before;
      drops.push_back(*before);
      --excess;
    }
    // Cannot meet the positions already taken: this runs on only when all those before the caret
    // are gone, and the excess left is smaller than the number of characters behind it.
    for (auto it = kept.end(); excess > 0; --excess) drops.push_back(*--it);
  }
  // Both callers remove from the back, which relies on this order.
  std::sort(drops.begin(), drops.end());
  return drops;
}

// The one-line number field keeps its text through a validator, which may change the text and
// the caret of each edit.
class NumberValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  // Repairs the input instead of refusing it, so the answer is Acceptable in every case. Pasting
  // "+7 (916) 123-45-67" into an empty field drops six of 18 characters, leaves "+79161234567" and
  // moves the caret from 18 to 12.
  State validate(QString& input, int& pos) const override {
    const std::vector<int> drops = NumberDrops(input, pos);
    // From the last position to the first, so that a removal does not shift the positions still to
    // come.
    for (auto it = drops.rbegin(); it != drops.rend(); ++it) {
      input.remove(*it, 1);
      // A character removed before the caret pulls it back by one; one removed behind it does not.
      if (*it < pos) --pos;
    }
    return Acceptable;
  }
};

}  // namespace

// =============================================================================================
// Number fields

bool PhoneKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Shortcuts (copy, cut, paste, select all, undo) are the field's own; it types nothing
  // with Ctrl held.
  if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* multiLine = qobject_cast<QPlainTextEdit*>(watched)) {
        // The multi-line edit would take it as a line break: the dialog gets it instead.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
        // sendEvent() delivers at once and does not take ownership, so a copy on the stack is
        // enough.
        QCoreApplication::sendEvent(multiLine->window(), &copy);
        return true;
      }
      // A one-line edit does not use Enter as text, so it needs no detour.
      return false;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
      return false;
    default:
      break;
  }
  // A character key: only digits and '+'. Keys without a character (F1, Shift) pass.
  const QString text = key->text();
  // For a key with no text all_of is true and the key passes. The letter "a" gives true as the
  // result and is stopped, while "5" goes through.
  return !std::all_of(text.begin(), text.end(), IsNumberCharacter);
}

void MakeNumberField(QLineEdit* edit) {
  edit->installEventFilter(new PhoneKeyFilter(edit));
  // No maximum length on the edit (its template has one): the validator keeps 13 characters
  // once it has taken out those that do not count, so a pasted "+7 (916) 123-45-67" keeps its
  // digits.
  edit->setMaxLength(32767);
  edit->setValidator(new NumberValidator(edit));
}

// QPlainTextEdit has no validator, so unwanted characters are taken out after the change has
// happened.
void MakeNumberField(QPlainTextEdit* edit) {
  edit->installEventFilter(new PhoneKeyFilter(edit));
  // Tab moves on to the next control instead of being typed.
  edit->setTabChangesFocus(true);
  // Shared, because the handler outlives this function. It is true while the handler itself
  // changes the text.
  auto fixing = std::make_shared<bool>(false);
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, fixing] {
    // The removals below raise textChanged again, and without this test the handler would enter
    // itself.
    if (*fixing) return;
    const std::vector<int> drops = NumberDrops(edit->toPlainText(), edit->textCursor().position());
    // Leaves before an edit block is opened, so a clean change does not touch the undo history.
    if (drops.empty()) return;
    *fixing = true;
    // Joined to the edit that brought them, so that one undo takes back both.
    QTextCursor cursor(edit->document());
    cursor.joinPreviousEditBlock();
    // Back to front, as in the validator, to keep the remaining positions valid. The edit moves
    // its own caret.
    for (auto it = drops.rbegin(); it != drops.rend(); ++it) {
      cursor.setPosition(*it);
      cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    *fixing = false;
  });
}

// =============================================================================================
// Dialog 1011

TextEditDialog::TextEditDialog(TextEditor& model, QWidget* owner) : QDialog(owner), model_(model) {
  ui::LoadTemplate<Ui::Dialog1011>(this);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* edit = ui::Control<QPlainTextEdit>(this, 4002);
  edit->setPlainText(Text(model_.initial()));
  edit->moveCursor(QTextCursor::End);
  edit->setFocus();
  // After the text it opens with, which stays as it came.
  if (model_.mode() == TextEditor::Mode::kPhone) MakeNumberField(edit);
  // Empty until OnOk() has a refusal to show.
  findChild<QLabel*>(QStringLiteral("textMessage"))->clear();
  OnClick(this, kIdOk, [this] { OnOk(); });
  OnClick(this, kIdCancel, [this] { done(0); });
}

void TextEditDialog::showEvent(QShowEvent* event) {
  // In the middle of the screen its owner is on, not of the owner.
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    QRect frame = frameGeometry();
    // The available area leaves out task bars and the like, so the window is centred in what the
    // user can see.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

void TextEditDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Without a title bar the window manager draws no frame: the dialog draws its own.
  QPainter painter(this);
  // The last argument asks for a raised panel, not a sunken one.
  qDrawWinPanel(&painter, rect(), palette(), false);
}

QString TextEditDialog::message() const {
  return findChild<QLabel*>(QStringLiteral("textMessage"))->text();
}

// Accept() decides: a refusal is shown and the typed text stays for correction. The window closes
// with 1 only after the model holds a result.
void TextEditDialog::OnOk() {
  const std::optional<std::string> refused =
      model_.Accept(Std(ui::Control<QPlainTextEdit>(this, 4002)->toPlainText()));
  if (refused) {
    findChild<QLabel*>(QStringLiteral("textMessage"))->setText(Text(*refused));
    return;
  }
  done(1);
}

// The initial text is UTF-8 but the result is in device bytes, so a stored number has to go
// through Utf8FromDevice() before it is edited again. No value means that the user cancelled.
std::optional<std::string> EditText(ui::UiContext& ui, TextEditor::Mode mode,
                                    std::string_view initialUtf8, QWidget* owner) {
  TextEditor model(mode, initialUtf8);
  TextEditDialog dialog(model, owner);
  // Without result 1 the model's result was not accepted and must not be used.
  if (ui.host.RunModal(dialog) != 1) return std::nullopt;
  return model.result();
}

// =============================================================================================
// Dialog 1009

WhiteListDialog::WhiteListDialog(ui::UiContext& ui, WhiteListEditor& model, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::Dialog1009>(this);
  // Set before Open(), so that a report made while opening is not lost.
  model_.SetListener(this);
  model_.Open();
  // The switch is taken from the model once. WhiteListChanged() does not set it again, so a refill
  // leaves the user's choice alone.
  ui::Control<QCheckBox>(this, 4129)->setChecked(model_.enabled());
  // The switch too: OK writes it only together with the list, once that is read.
  ui::DisableControls(this, {4129, 4084, 4135, 4087, 4130});
  OnClick(this, 4084, [this] {
    // Asked before the editor opens, so the user does not type a number that cannot be added.
    if (!model_.CanAdd()) return;
    if (auto number = EditText(ui_, TextEditor::Mode::kPhone, "+7", this)) model_.Add(*number);
  });
  OnClick(this, 4135, [this] {
    // The row is fixed before the editor runs: a refill during the modal run would clear the
    // selection.
    const int row = SelectedRow();
    if (row < 0) return;
    if (auto number = EditText(ui_, TextEditor::Mode::kPhone,
                               Utf8FromDevice(model_.rows()[row]), this))
      model_.Change(row, *number);
  });
  OnClick(this, 4087, [this] { model_.Delete(SelectedRow()); });
  OnClick(this, kIdOk, [this] {
    // Before done(), which closes the model.
    model_.Ok(ui::Control<QCheckBox>(this, 4129)->isChecked());
    done(1);
  });
  OnClick(this, kIdCancel, [this] { done(0); });
  // Shows at once what the model already has; later changes come through the listener.
  WhiteListChanged();
}

// Follows the Close() in done(), so closing twice has to be harmless to the model.
WhiteListDialog::~WhiteListDialog() { model_.Close(); }

void WhiteListDialog::done(int result) {
  model_.Close();
  QDialog::done(result);
}

int WhiteListDialog::SelectedRow() const {
  auto* list = ui::Control<QListWidget>(this, 4130);
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

void WhiteListDialog::WhiteListChanged() {
  auto* list = ui::Control<QListWidget>(this, 4130);
  // Clearing the rows also drops the selection, and it is not restored here.
  list->clear();
  for (const std::string& number : model_.rows()) list->addItem(Text(Utf8FromDevice(number)));
  if (model_.ready()) ui::EnableControls(this, {4129, 4130, 4084, 4135, 4087});
}

// =============================================================================================
// Dialog 1010

PickerDialog::PickerDialog(ui::UiContext& ui, PhoneTextPicker& model, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::Dialog1010>(this);
  model_.SetListener(this);
  // The constructor does not fill the lists itself; that happens in ListsChanged() when the model
  // calls it.
  model_.Open();
  OnClick(this, 4084, [this] { AddText(); });
  OnClick(this, 4135, [this] { ChangeText(); });
  OnClick(this, 4136, [this] { AddPhone(); });
  OnClick(this, 4137, [this] { ChangePhone(); });
  OnClick(this, kIdOk, [this] {
    // Hands over entries, not rows; either of them is -1 when its list has no selection.
    model_.Ok(SelectedData(ui::Control<QListWidget>(this, 4139)),
              SelectedData(ui::Control<QListWidget>(this, 4134)));
    done(1);
  });
  OnClick(this, kIdCancel, [this] { done(0); });
}

PickerDialog::~PickerDialog() { model_.Close(); }

void PickerDialog::done(int result) {
  model_.Close();
  QDialog::done(result);
}

// Refills both boxes and selects the entries that the model names, so a model change can move the
// selection.
void PickerDialog::ListsChanged() {
  FillListBox(ui::Control<QListWidget>(this, 4139), model_.phones(), model_.selectedPhone());
  FillListBox(ui::Control<QListWidget>(this, 4134), model_.texts(), model_.selectedText());
}

void PickerDialog::AddText() {
  // The model looks for the slot before the editor opens, and a negative one ends the action with
  // nothing typed.
  const int slot = model_.SlotForNewText();
  if (slot < 0) return;
  if (auto text = EditText(ui_, TextEditor::Mode::kText, "", this))
    model_.StoreText(slot, *text, true);
}

void PickerDialog::ChangeText() {
  auto* list = ui::Control<QListWidget>(this, 4134);
  const int slot = SelectedData(list);
  if (slot < 0) return;
  // Copied before the editor runs, because a refill would delete the item. The slot check above
  // guarantees a selected item.
  const std::string current = Std(list->selectedItems().front()->text());
  if (auto text = EditText(ui_, TextEditor::Mode::kText, current, this))
    model_.StoreText(slot, *text, false);
}

void PickerDialog::AddPhone() {
  // As with texts, a negative entry stops before the user is asked for a number.
  const int entry = model_.EntryForNewPhone();
  if (entry < 0) return;
  if (auto number = EditText(ui_, TextEditor::Mode::kPhone, "+7", this))
    model_.StorePhone(entry, *number);
}

void PickerDialog::ChangePhone() {
  auto* list = ui::Control<QListWidget>(this, 4139);
  const int entry = SelectedData(list);
  if (entry < 0) return;
  // The number is edited as displayed, and the accepted one comes back in device bytes.
  const QString current = list->selectedItems().front()->text();
  if (auto number = EditText(ui_, TextEditor::Mode::kPhone, Std(current), this))
    model_.StorePhone(entry, *number);
}

// =============================================================================================
// Dialog 1012

PairDialog::PairDialog(ui::UiContext& ui, GsmModule& gsm, QWidget* owner)
    : QDialog(owner), ui_(ui), gsm_(gsm), model_(gsm.pairs()) {
  ui::LoadTemplate<Ui::Dialog1012>(this);
  auto* list = ui::Control<QTreeWidget>(this, 4133);
  SetUpList(list, {QStringLiteral("Телефон"), QStringLiteral("Текст SMS")});
  // Shut until PairsChanged() finds the model ready; the purpose, the label and OK are not in this
  // set.
  ui::DisableControls(this, {4133, 4084, 4135, 4087});
  DigitsOnly(ui::Control<QLineEdit>(this, 4109));
  model_.SetListener(this);
  model_.Open();
  // The texts are read after Open(), which selects what the model describes.
  ui::Control<QLabel>(this, 4097)->setText(Text(model_.caption()));
  ui::Control<QLineEdit>(this, 4128)->setText(Text(model_.purpose()));
  ui::Control<QLineEdit>(this, 4109)->setText(Text(model_.LabelText()));
  OnClick(this, 4084, [this] {
    // The picker opens only if the model agrees; on a refusal nothing is pending and EndPick() is
    // not due.
    if (model_.Add()) Pick();
  });
  OnClick(this, 4135, [this] {
    if (model_.Change(SelectedRow())) Pick();
  });
  OnClick(this, 4087, [this] { model_.Delete(SelectedRow()); });
  OnClick(this, kIdOk, [this] {
    // The label goes to the model as typed text, limited to digits by the validator.
    model_.Ok(Std(ui::Control<QLineEdit>(this, 4109)->text()));
    done(1);
  });
  OnClick(this, kIdCancel, [this] { done(0); });
  SizeColumns();
  PairsChanged();
}

PairDialog::~PairDialog() { model_.Close(); }

void PairDialog::done(int result) {
  model_.Close();
  QDialog::done(result);
}

void PairDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SizeColumns();
}

void PairDialog::SizeColumns() {
  auto* list = ui::Control<QTreeWidget>(this, 4133);
  // Fractions are cut: 250 gives 82 and 167, one pixel short of the full width.
  const int w = list->contentsRect().width();
  list->setColumnWidth(0, static_cast<int>(0.33 * w));
  list->setColumnWidth(1, static_cast<int>(0.67 * w));
}

int PairDialog::SelectedRow() const { return CurrentRow(ui::Control<QTreeWidget>(this, 4133)); }

// Both ways out of the picker end in EndPick(), so a pick that was begun does not stay open after
// Cancel.
void PairDialog::Pick() {
  PickerDialog picker(ui_, gsm_.picker(), this);
  ui_.host.RunModal(picker);
  model_.EndPick();
}

void PairDialog::PairsChanged() {
  auto* list = ui::Control<QTreeWidget>(this, 4133);
  // Read before clear(), which forgets it. The row number is restored, not the pair, so after a
  // deletion the next pair may be the one selected.
  const int selected = SelectedRow();
  list->clear();
  for (const PairRowView& row : model_.rows())
    list->addTopLevelItem(new QTreeWidgetItem({Text(row.phone), Text(row.text)}));
  // The bound matters when the list has become shorter.
  if (selected >= 0 && selected < list->topLevelItemCount())
    list->topLevelItem(selected)->setSelected(true);
  if (model_.ready()) ui::EnableControls(this, {4133, 4084, 4135, 4087});
}

// =============================================================================================
// Dialog 1018

CallTestDialog::CallTestDialog(CallTest& model, uint8_t address, QWidget* owner)
    : QDialog(owner), model_(model) {
  ui::LoadTemplate<Ui::Dialog1018>(this);
  // Closing deletes the object, so it has to come from new.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* edit = ui::Control<QLineEdit>(this, 4002);
  MakeNumberField(edit);
  for (const StatusFlag& flag : kStatusFlags) {
    // Plain check boxes that only the status updates change.
    auto* box = ui::Control<QCheckBox>(this, flag.control);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
  }
  auto* cancel = ui::Control<QPushButton>(this, kIdCancel);
  cancel->setDefault(true);  // Enter closes the window too
  OnClick(this, 4148, [this, edit] {
    // Dial() tells whether the call was taken up. Only then is the button shut, until
    // StatusChanged() sets it from the model.
    if (model_.Dial(Std(edit->text())))
      ui::DisableControls(this, {4148});
  });
  OnClick(this, kIdCancel, [this] { close(); });
  // Comes after the controls are set up, since from here on the model may report to this window.
  model_.Open(address, this);
}

CallTestDialog::~CallTestDialog() { Detach(); }

// done() and the destructor both come here, and the flag keeps the second from closing the model
// again. Passing this tells the model which window is leaving.
void CallTestDialog::Detach() {
  if (!attached_) return;
  attached_ = false;
  model_.Close(this);
}

void CallTestDialog::done(int result) {
  Detach();
  QDialog::done(result);
}

void CallTestDialog::StatusChanged() {
  const ModemStatus& st = model_.status();
  // Box k shows Flag(k), so the order of kStatusFlags has to match the numbering of the flags.
  for (int k = 0; k < static_cast<int>(kStatusFlags.size()); ++k)
    ui::Control<QCheckBox>(this, kStatusFlags[k].control)->setChecked(st.Flag(k));
  ui::Control<QLabel>(this, 4102)->setText(Text(st.ResultText()));
  ui::Control<QLabel>(this, 4103)->setText(Text(st.StateText()));
  ui::Control<QWidget>(this, 4148)->setEnabled(model_.dialEnabled());
}

// =============================================================================================
// Dialog 1008

namespace {
// The task list and its three editing buttons, which follow listEnabled() in ListChanged().
constexpr std::initializer_list<int> kListControls = {4133, 4135, 4087, 4141};
// The SMS centre, the interval and the address: OK writes them only once the tasks are read,
// and the image read would overwrite what was typed before it.
constexpr std::initializer_list<int> kFieldControls = {4128, 4109, 4149};
// Kept apart from the other sets, because a running save shuts these too.
constexpr std::initializer_list<int> kHexButtons = {task_list_ui::kLoadMemory, task_list_ui::kSaveMemory};
}  // namespace

TaskListDialog::TaskListDialog(ui::UiContext& ui, GsmModule& gsm, MemoryImageFlow& images,
                               uint8_t address, QWidget* owner)
    : QDialog(owner), DialogFlowUi(ui), ui_(ui), gsm_(gsm), model_(gsm.tasks()), images_(images) {
  ui::LoadTemplate<Ui::Dialog1008>(this);
  ui::AttachUpDownEdits(this);
  ui::Control<QLabel>(this, task_list_ui::kAddressTakenIcon)->setPixmap(PortFailedIcon(kAddressIconSize));
  ui::Control<QLineEdit>(this, 4128)->setMaxLength(kNumberMaxLength);
  DigitsOnly(ui::Control<QLineEdit>(this, 4109));
  DigitsOnly(ui::Control<QLineEdit>(this, 4142));
  SetUpList(ui::Control<QTreeWidget>(this, 4133),
            {QStringLiteral("id"), Text(model_.PurposeTitle()), QStringLiteral("Метка"),
             QStringLiteral("Текст первой SMS")});
  // The three sets start shut and are opened separately, since their conditions differ.
  ui::DisableControls(this, kListControls);
  ui::DisableControls(this, kFieldControls);
  ui::DisableControls(this, kHexButtons);

  filling_ = true;
  auto* spin = ui::Control<QSpinBox>(this, 4149);
  // The range comes before the value: the default upper limit of a spin box is 99, and a higher
  // address would be cut to it.
  spin->setRange(0, 255);
  spin->setValue(address);
  filling_ = false;

  model_.SetListener(this);
  model_.Open(address);
  // The handlers ask the model, so they are connected after it has been opened with the address.
  ConnectControls();
  SizeColumns();
  ListChanged();

  pollTimer_ = new QTimer(this);
  connect(pollTimer_, &QTimer::timeout, this, [this] {
    // One timer drives both the image flow and the task model, in this order.
    images_.Poll();
    model_.Poll();
  });
  pollTimer_->start(kPollIntervalMs);
}

TaskListDialog::~TaskListDialog() { Detach(); }

// Ends the link to the models once, whether it comes from done() or from the destructor. The timer
// stops first, so no poll reaches them afterwards.
void TaskListDialog::Detach() {
  if (!attached_) return;
  attached_ = false;
  pollTimer_->stop();
  model_.Close();
  images_.Detach(*this);
  // The call test windows are owned by this dialog and close with it.
  for (CallTestDialog* test : findChildren<CallTestDialog*>()) test->close();
}

void TaskListDialog::done(int result) {
  Detach();
  QDialog::done(result);
}

void TaskListDialog::ConnectControls() {
  auto* interval = ui::Control<QLineEdit>(this, 4109);
  ui::OnTextChange(interval, [this, interval] {
    // No value means the typed text is fine. It is then left alone, because setText() would move
    // the caret to the end.
    if (auto replaced = model_.IntervalEdited(Std(interval->text())))
      interval->setText(Text(*replaced));
  });
  auto* address = ui::Control<QLineEdit>(this, 4142);
  ui::OnTextChange(address, [this, address] {
    ui::Control<QWidget>(this, task_list_ui::kAddressTakenIcon)
        ->setVisible(model_.AddressTaken(Std(address->text())));
  });
  OnClick(this, 4135, [this] {
    // A refusal, for instance with no row selected if the model turns -1 down, opens no dialog and
    // needs no EndEdit().
    if (!model_.BeginEdit(SelectedRow())) return;
    PairDialog dialog(ui_, gsm_, this);
    ui_.host.RunModal(dialog);
    // Runs after OK and Cancel alike, paired with BeginEdit().
    model_.EndEdit();
  });
  OnClick(this, 4087, [this] { model_.Delete(SelectedRow()); });
  OnClick(this, 4141, [this] {
    if (ui_.host.AskYesNo(Text(kDeleteAllQuestion), Text(kAttention), ui::BoxIcon::kWarning))
      model_.DeleteAll();
  });
  OnClick(this, 4130, [this] {
    // Without a connection the button does nothing.
    if (!model_.Online()) return;
    WhiteListDialog dialog(ui_, gsm_.whiteList(), this);
    ui_.host.RunModal(dialog);
  });
  OnClick(this, 4127, [this] {
    // Created with new because it runs beside this dialog and deletes itself on closing. This
    // dialog is its parent, which lets Detach() find it.
    auto* test = new CallTestDialog(gsm_.callTest(), model_.address(), this);
    ui_.host.ShowModeless(*test);
  });
  OnClick(this, task_list_ui::kLoadMemory, [this] { images_.Load(*this, model_.address()); });
  OnClick(this, task_list_ui::kSaveMemory, [this] { images_.Save(*this, model_.address()); });
  OnClick(this, kIdOk, [this] {
    // The result is kept in a member because done(1) detaches the model right after.
    lastResult_ = model_.Ok(Std(ui::Control<QLineEdit>(this, 4128)->text()),
                            Std(ui::Control<QLineEdit>(this, 4109)->text()),
                            Std(ui::Control<QLineEdit>(this, 4142)->text()));
    done(1);
  });
  OnClick(this, kIdCancel, [this] { done(0); });
}

void TaskListDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SizeColumns();
}

// Divides in whole pixels and gives the last column the rest, so the four add up to the full
// width: 600 gives 40, 186, 46 and 328.
void TaskListDialog::SizeColumns() {
  auto* list = ui::Control<QTreeWidget>(this, 4133);
  const int w = list->contentsRect().width();
  const int w1 = w - w / 15;
  const int w2 = w1 - w1 / 3;
  list->setColumnWidth(0, w / 15);
  list->setColumnWidth(1, w1 / 3);
  list->setColumnWidth(2, w2 / 8);
  list->setColumnWidth(3, w2 - w2 / 8);
}

int TaskListDialog::SelectedRow() const { return CurrentRow(ui::Control<QTreeWidget>(this, 4133)); }

void TaskListDialog::FieldsFilled() {
  filling_ = true;
  // Overwrites what stands in both fields, which is why they are shut until the tasks are loaded.
  ui::Control<QLineEdit>(this, 4128)->setText(Text(model_.SmsCenterText()));
  ui::Control<QLineEdit>(this, 4109)->setText(Text(model_.IntervalText()));
  filling_ = false;
}

void TaskListDialog::ListChanged() {
  auto* list = ui::Control<QTreeWidget>(this, 4133);
  const int selected = SelectedRow();
  // The rows are built once; later calls change their texts in place, so items and scroll position
  // survive a refresh.
  if (list->topLevelItemCount() != kTaskCount) {
    list->clear();
    for (int i = 0; i < kTaskCount; ++i) list->addTopLevelItem(new QTreeWidgetItem(4));
  }
  // Until the tasks are loaded the rows stay as they are, blank at first.
  if (model_.loaded()) {
    for (int i = 0; i < kTaskCount; ++i) {
      const TaskRowView& row = model_.rows()[i];
      QTreeWidgetItem* item = list->topLevelItem(i);
      item->setText(0, Text(row.id));
      item->setText(1, Text(row.purpose));
      item->setText(2, Text(row.label));
      item->setText(3, Text(row.firstText));
    }
  }
  // Needed after a rebuild. The index comes from the list before it and is used against kTaskCount
  // rows.
  if (selected >= 0) list->topLevelItem(selected)->setSelected(true);
  // Goes both ways, unlike the white list and pair dialogs: the controls shut again when the model
  // withdraws the list.
  if (model_.listEnabled())
    ui::EnableControls(this, kListControls);
  else
    ui::DisableControls(this, kListControls);
  if (model_.loaded())
    ui::EnableControls(this, kFieldControls);
  else
    ui::DisableControls(this, kFieldControls);
  auto* silent = findChild<QLabel*>(QStringLiteral("textSilent"));
  silent->setText(model_.silent() ? Text(kModuleSilent) : QString());
  // Hidden as well as emptied while the module answers.
  silent->setVisible(model_.silent());
  RefreshHexButtons();
}

void TaskListDialog::RefreshHexButtons() {
  // Not before the chain's controller read is done, and not while a save runs.
  const bool enabled = model_.hexEnabled() && !saveRunning_;
  for (int id : kHexButtons) ui::Control<QWidget>(this, id)->setEnabled(enabled);
}

void TaskListDialog::SetButtonsEnabled(bool enabled) {
  // Remembered, because ListChanged() may refresh the buttons during the save and would otherwise
  // open them.
  saveRunning_ = !enabled;
  // OK and Cancel are shut too, so these buttons cannot end the dialog in the middle of a save.
  for (int id : {kIdOk, kIdCancel}) ui::Control<QWidget>(this, id)->setEnabled(enabled);
  RefreshHexButtons();
}

// Passes the end of an image load on to the model; the controls then change through the listener
// calls.
void TaskListDialog::Refill() { model_.AfterHexLoad(); }

}  // namespace tvm::gsm
