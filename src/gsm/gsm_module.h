// The GSM module's dialogs without their windows: the task list (dialog 1008), the task editor
// (1012), the phone and text choice (1010), the text and number editor (1011), the white list
// (1009) and the call test (1018), with the completion steps that fill them (10 to 14, 16, 49).
//
// `GsmModule` lives as long as the connection: every buffer its jobs point into is a member, so
// that a dialog closing while its reads are queued leaves nothing dangling. A window attaches
// itself as the listener of its part and detaches when it closes; steps that arrive later
// update the data only.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_numbers.h"
#include "gsm/gsm_task.h"
#include "gsm/modem_status.h"
#include "gsm/sms_text.h"

namespace tvm {
class Engine;
struct Session;
}  // namespace tvm

namespace tvm::gsm {

// Control numbers of the GSM dialogs that the models speak of.
namespace controls {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAddressIcon = 4006;
inline constexpr int kLoadMemory = 4153;
inline constexpr int kSaveMemory = 4154;
}  // namespace controls

// Reads of one completion step that are still on their way. A chain that starts anew while
// one of its reads is queued leaves that read stale: its step is then passed over, so that a
// chain never runs twice.
class PendingReads {
 public:
  void Queued() { ++live_; }
  void Restart() {
    stale_ += live_;
    live_ = 0;
  }
  // The step has arrived: false when it belongs to a chain given up.
  bool Take() {
    if (stale_ > 0) {
      --stale_;
      return false;
    }
    if (live_ > 0) --live_;
    return true;
  }
  bool Waiting() const { return live_ > 0; }

 private:
  int live_ = 0;
  int stale_ = 0;
};

// What the dialogs of the task list share: the images, the editing rows, the text cache, the
// current task and pair slot.
struct GsmState {
  uint8_t address = 0;  // the current address: the module the dialogs work on
  TaskImage taskImage{};
  LabelImage labelImage{};
  TaskEditRows rows{};
  SmsTextCache cache;
  int currentTask = 0;  // kTaskCount once the task list's walk is over: no task
  int currentPair = 0;
  // The row of the current task; null when there is none.
  TaskEditRow* CurrentRow() {
    return currentTask >= 0 && currentTask < kTaskCount ? &rows[static_cast<size_t>(currentTask)]
                                                        : nullptr;
  }
  // The main controller's `GsmTaskBinding`, read by the task list's chain.
  BindingImage controllerBindings{};
  BindingWorkTable bindings{};
  // What text writes send: a copy per slot, so that marking the cache unread (a new task list,
  // a HEX load) can never change a record still waiting in the queue.
  std::array<SmsTextRecord, kTextCount> textOut{};
};

// ---------------------------------------------------------------------------------------------
// Dialog 1008 "Задачи GSM модуля"

struct TaskRowView {
  std::string id, purpose, label, firstText;  // UTF-8, the four columns
};

class TaskListListener {
 public:
  virtual ~TaskListListener() = default;
  // 4128 and 4109 have new contents (the GsmImage was read, or a HEX file loaded).
  virtual void FieldsFilled() = 0;
  // Rows, enabled controls or the silence message changed.
  virtual void ListChanged() = 0;
};

struct TaskListOk {
  bool written = false;  // the module was online and its rows were read
  std::vector<int> tasks;
  bool labels = false;
  bool smsCenter = false;
  bool interval = false;
  bool address = false;
};

inline constexpr std::string_view kModuleSilent = "GSM модуль не отвечает";
inline constexpr std::string_view kDeleteAllQuestion =
    "Будут удалены все задачи, тексты SMS и телефоны. Удалять?";
inline constexpr std::string_view kAttention = "Внимание";

class GsmModule;

class TaskList {
 public:
  TaskList(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening for the module at `address`: queues the GsmImage read (step 10).
  bool Open(uint8_t address);
  void Close() { listener_ = nullptr; }
  void SetListener(TaskListListener* listener) { listener_ = listener; }
  // Watches the load chain: a module that went silent during it ends it (call from the
  // dialog's timer or between ticks).
  void Poll();

  // Steps.
  void ImageRead();      // 10
  void LabelsRead();     // 11
  void FirstTextRead();  // 12

  uint8_t address() const { return s_.address; }
  bool Online() const;
  std::string SmsCenterText() const;  // UTF-8
  std::string IntervalText() const;
  std::string PurposeTitle() const;
  const std::array<TaskRowView, kTaskCount>& rows() const { return rowViews_; }
  // 4133, 4135, 4087 and 4141: once the chain has passed task 15.
  bool listEnabled() const { return listEnabled_; }
  // 4153 and 4154: once the chain's controller read into the ImageBuffer is done (step 11).
  bool hexEnabled() const { return hexEnabled_; }
  // The module stopped answering before the list was loaded.
  bool silent() const { return silent_; }
  bool loaded() const { return rowsBuilt_; }

  // "Изменить": true when dialog 1012 is to open for the selected row (-1: none).
  bool BeginEdit(int selectedRow);
  // Dialog 1012 has closed.
  void EndEdit();
  // "Удалить": the selected row, or task 0 when none is selected.
  void Delete(int selectedRow);
  // "Удалить все задачи", after its question was answered Yes.
  void DeleteAll();
  // A change of 4109: the text to show instead (a value above 255 becomes 255), if any.
  std::optional<std::string> IntervalEdited(std::string_view text) const;
  // A change of 4142: whether icon 4006 shows.
  bool AddressTaken(std::string_view text) const;
  // OK: writes what differs and closes.
  TaskListOk Ok(std::string_view smsCenterUtf8, std::string_view intervalText,
                std::string_view addressText);
  // A HEX file was loaded into the ImageBuffer and the GsmImage: the images from the file,
  // and the list anew.
  void AfterHexLoad();

 private:
  void RebuildTaskList();
  void RefreshTaskRow(int i);
  void WalkFirstTexts();
  void Changed();

  Engine& engine_;
  GsmState& s_;
  TaskListListener* listener_ = nullptr;
  std::array<TaskRowView, kTaskCount> rowViews_{};
  bool listEnabled_ = false;
  bool hexEnabled_ = false;
  bool silent_ = false;
  bool loading_ = false;
  bool rowsBuilt_ = false;
  PendingReads imageReads_, labelReads_, textReads_;
  CachedTextRead textIn_;
};

// ---------------------------------------------------------------------------------------------
// Dialog 1012 "Параметры SMS сообщения задачи"

struct PairRowView {
  std::string phone, text;  // UTF-8
};

class PairEditorListener {
 public:
  virtual ~PairEditorListener() = default;
  virtual void PairsChanged() = 0;
};

inline constexpr std::string_view kPurposeCaption = "Назначение SMS";
inline constexpr std::string_view kEventCaption = "Событие для SMS";

class PairEditor {
 public:
  PairEditor(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening for the current task: reads the pair texts not in the cache (step 14).
  void Open();
  void Close() { listener_ = nullptr; }
  void SetListener(PairEditorListener* listener) { listener_ = listener; }
  void PairTextRead();  // step 14

  std::string_view caption() const { return caption_; }  // 4097
  std::string purpose() const;                           // 4128, UTF-8
  std::string LabelText() const;                         // 4109
  const std::vector<PairRowView>& rows() const { return rows_; }
  bool ready() const { return ready_; }  // 4133, 4084, 4135 and 4087

  // "Добавить" / "Изменить": true when dialog 1010 is to open (the pair slot is set).
  bool Add();
  bool Change(int selectedRow);
  // Dialog 1010 has closed.
  void EndPick() { RefreshPairList(); }
  void Delete(int selectedRow);
  // OK: the label (above 255: 255).
  void Ok(std::string_view labelText);

 private:
  void RefreshPairList();
  void Finish();

  Engine& engine_;
  GsmState& s_;
  PairEditorListener* listener_ = nullptr;
  std::string_view caption_ = kPurposeCaption;
  std::vector<PairRowView> rows_;
  bool ready_ = false;
  PendingReads reads_;
  CachedTextRead textIn_;
};

// ---------------------------------------------------------------------------------------------
// Dialog 1010 "Выбор телефона и текста SMS"

struct ListItem {
  int index = 0;     // the item data: the phone entry or the text slot
  std::string text;  // UTF-8
};

class PickerListener {
 public:
  virtual ~PickerListener() = default;
  virtual void ListsChanged() = 0;
};

class PhoneTextPicker {
 public:
  PhoneTextPicker(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening: reads the text slots not in the cache one after the other (step 16).
  void Open();
  void Close() { listener_ = nullptr; }
  void SetListener(PickerListener* listener) { listener_ = listener; }
  void TextSlotRead();  // step 16
  bool loading() const { return reads_.Waiting(); }

  const std::vector<ListItem>& phones() const { return phones_; }
  const std::vector<ListItem>& texts() const { return texts_; }
  // The item data to select in each list (the current pair's indexes); -1 none.
  int selectedPhone() const { return selectedPhone_; }
  int selectedText() const { return selectedText_; }

  bool Online() const;
  // Texts "Добавить": the slot an added text goes to; -1 when nothing happens.
  int SlotForNewText() const;
  // The editor closed with OK on `text` (Windows-1251): stores it into `slot` and writes it.
  // An added empty text is not written; a changed one is stored as an empty text in use.
  void StoreText(int slot, std::string_view text, bool added);
  // Phones "Добавить": the entry an added number goes to; -1 when nothing happens.
  int EntryForNewPhone() const;
  // The editor closed with OK on a number: stores it into phone book entry `entry` and writes
  // it (when the module is online).
  void StorePhone(int entry, std::string_view number);
  // OK: the pair takes the selected items (-1: no row selected).
  void Ok(int phoneItem, int textItem);

  void Refresh();

 private:
  void ReadNextSlot();

  Engine& engine_;
  GsmState& s_;
  PickerListener* listener_ = nullptr;
  std::vector<ListItem> phones_, texts_;
  int selectedPhone_ = -1;
  int selectedText_ = -1;
  int reading_ = -1;
  PendingReads reads_;
  CachedTextRead textIn_;
};

// ---------------------------------------------------------------------------------------------
// Dialog 1011: one text or one number

class TextEditor {
 public:
  enum class Mode { kText, kPhone };
  TextEditor(Mode mode, std::string_view initialUtf8) : mode_(mode), text_(initialUtf8) {}

  Mode mode() const { return mode_; }
  // The text the edit starts with (UTF-8, LF line breaks).
  std::string initial() const;
  // OK with the edit's text: nothing when accepted (result() holds it), else the message the
  // dialog shows while it stays open with the text as typed.
  std::optional<std::string> Accept(std::string_view utf8);
  // Windows-1251: the number, or the text (at most 159 characters, line breaks CR LF).
  const std::string& result() const { return result_; }

 private:
  Mode mode_;
  std::string text_;
  std::string result_;
};

// ---------------------------------------------------------------------------------------------
// Dialog 1009 "\"Белый\" список"

class WhiteListListener {
 public:
  virtual ~WhiteListListener() = default;
  virtual void WhiteListChanged() = 0;
};

class WhiteListEditor {
 public:
  WhiteListEditor(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  void Open();
  void Close() { listener_ = nullptr; }
  void SetListener(WhiteListListener* listener) { listener_ = listener; }
  void ListRead();  // step 13

  bool enabled() const { return enabled_; }  // 4129 at opening
  bool ready() const { return ready_; }
  const std::vector<std::string>& rows() const { return rows_; }
  bool CanAdd() const { return ready_ && edit_.RowCount() < kWhiteListCount; }
  void Add(std::string_view number);
  void Change(int row, std::string_view number);
  void Delete(int row);
  // OK: the list and the switch, both written even when unchanged (when online).
  bool Ok(bool filterOn);
  const WhiteListImage& image() const { return edit_.image; }

 private:
  void Refresh();

  Engine& engine_;
  GsmState& s_;
  WhiteListListener* listener_ = nullptr;
  WhiteListEdit edit_;
  WhiteListImage read_{};  // the read lands here
  WhiteListImage out_{};   // OK writes from here
  bool enabled_ = false;
  bool ready_ = false;
  std::vector<std::string> rows_;
  PendingReads reads_;
};

// ---------------------------------------------------------------------------------------------
// Dialog 1018 "Тест GSM"

class CallTestListener {
 public:
  virtual ~CallTestListener() = default;
  virtual void StatusChanged() = 0;
};

class CallTest {
 public:
  CallTest(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // A test window opens for the module at `address`; the newest window gets the updates, and
  // the polling reads the modem status of that module while any window is open.
  void Open(uint8_t address, CallTestListener* listener);
  void Close(CallTestListener* listener);
  void StatusRead(uint8_t from);  // step 49

  // "Пуск": the number as typed (UTF-8; digits and '+' only reach here).
  bool Dial(std::string_view number);
  bool dialEnabled() const { return dialEnabled_; }
  const ModemStatus& status() const { return status_; }
  bool statusKnown() const { return statusKnown_; }
  int windows() const { return windows_; }
  uint8_t address() const { return address_; }
  const NumberField& numberField() const { return field_; }

 private:
  Engine& engine_;
  GsmState& s_;
  CallTestListener* listener_ = nullptr;
  int windows_ = 0;
  uint8_t address_ = 0;
  NumberField field_{};
  ModemStatus status_;
  bool statusKnown_ = false;
  bool dialEnabled_ = true;
};

// ---------------------------------------------------------------------------------------------

class BindingEditor;

class GsmModule {
 public:
  // Registers the steps; the destructor removes them (before the engine goes).
  explicit GsmModule(Engine& engine);
  ~GsmModule();
  GsmModule(const GsmModule&) = delete;
  GsmModule& operator=(const GsmModule&) = delete;

  GsmState& state() { return state_; }
  TaskList& tasks() { return tasks_; }
  PairEditor& pairs() { return pairs_; }
  PhoneTextPicker& picker() { return picker_; }
  WhiteListEditor& whiteList() { return whiteList_; }
  CallTest& callTest() { return callTest_; }
  BindingEditor& bindings() { return *bindings_; }

 private:
  Engine& engine_;
  GsmState state_;
  TaskList tasks_{engine_, state_};
  PairEditor pairs_{engine_, state_};
  PhoneTextPicker picker_{engine_, state_};
  WhiteListEditor whiteList_{engine_, state_};
  CallTest callTest_{engine_, state_};
  std::unique_ptr<BindingEditor> bindings_;
};

}  // namespace tvm::gsm
