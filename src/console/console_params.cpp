/*
 * Reads a console's settings and group name table through chained engine steps, and writes the
 * settings back on OK. Open resets the copies and queues the settings read; its step queues the
 * read of the table's end, and that step queues the table itself if there is anything to read.
 * Each step drops answers for an address other than the one opened last, and notifies the view
 * after the copies are updated. Edits and the write are refused until the settings have arrived.
 * The transfers use member buffers, which must stay in place while a job is queued.
 */
#include "console/console_params.h"

#include <algorithm>

#include "engine/engine.h"
#include "tree/device_tree.h"

namespace tvm {

ConsoleParams::ConsoleParams(Engine& engine) : engine_(engine) {
  engine_.RegisterStep(ConsoleStep::kConsoleSettingsRead, [this](Engine&, const Job&, uint8_t a) {
    OnSettingsRead(a);
    return StepResult::kContinue;
  });
  engine_.RegisterStep(ConsoleStep::kGroupNamesEndRead, [this](Engine&, const Job&, uint8_t a) {
    OnGroupNamesEndRead(a);
    return StepResult::kContinue;
  });
  engine_.RegisterStep(ConsoleStep::kGroupNamesRead, [this](Engine&, const Job&, uint8_t a) {
    OnGroupNamesRead(a);
    return StepResult::kContinue;
  });
}

ConsoleParams::~ConsoleParams() {
  // The registered handlers hold a pointer to this object, so they are replaced before it goes; a
  // later step would otherwise call into a destroyed object.
  for (Step step : {ConsoleStep::kConsoleSettingsRead, ConsoleStep::kGroupNamesEndRead,
                    ConsoleStep::kGroupNamesRead})
    engine_.RegisterStep(step, nullptr);
}

void ConsoleParams::Open(uint8_t address, const DeviceTreeModel& tree) {
  // Everything left from an earlier opening is cleared before the new read is queued, so old rows
  // or switches are never shown for the new console.
  address_ = address;
  settingsRead_ = false;
  tableLoaded_ = false;
  groupNamesEnd_ = 0;
  tableEnd_ = 0;
  controllerListEnabled_ = false;
  picked_ = -1;
  rows_.clear();
  settings_ = ConsoleSettings{};
  checked_.fill(false);
  minutes_ = console_ui::kMinutesBeforeRead;
  controllers_.clear();
  // Only the texts of the top-level items are kept; PickController later takes the bus address
  // from the number at the front of the text.
  for (TreeItemId id : tree.Children(kTreeRoot))
    if (const TreeItem* item = tree.Item(id)) controllers_.push_back(item->text);
  engine_.EnqueueTransfer(Cmd::kReadReg, ConsoleStep::kConsoleSettingsRead, address,
                          kConsoleSettingsAt, kConsoleSettingsAt + kConsoleSettingsSize,
                          readBuffer_.data());
}

void ConsoleParams::Show(const ConsoleSettings& settings) {
  // The settings are spread into checked_ and minutes_, which the user's edits change; Collect
  // puts them together again.
  settings_ = settings;
  for (size_t i = 0; i < kConsoleSwitches.size(); ++i)
    checked_[i] = settings.Switch(kConsoleSwitches[i]);
  minutes_ = settings.minutes;
}

void ConsoleParams::Notify(Step step) {
  if (view_ != nullptr) view_->OnConsoleStepFilled(step);
}

// Steps of a console other than the one opened last (a chain still running from an earlier
// opening) change nothing.
void ConsoleParams::OnSettingsRead(uint8_t address) {
  if (address != address_) return;
  Show(ConsoleSettings::FromBytes(readBuffer_));
  settingsRead_ = true;
  // The next read is queued only once this one has arrived, and the view is told last, so it
  // already finds the model editable.
  engine_.EnqueueTransfer(Cmd::kReadReg, ConsoleStep::kGroupNamesEndRead, address, kGroupNamesEndAt,
                          kGroupNamesEndAt + kGroupNamesEndSize, endBuffer_.data());
  Notify(ConsoleStep::kConsoleSettingsRead);
}

void ConsoleParams::OnGroupNamesEndRead(uint8_t address) {
  if (address != address_) return;
  groupNamesEnd_ = DecodeGroupNamesEnd(endBuffer_);
  // Only whole records inside the buffer are read: the read never runs past it.
  tableEnd_ = GroupTableReadEnd(groupNamesEnd_, kImageBufferSize);
  if (tableEnd_ > 0) {
    engine_.EnqueueTransfer(Cmd::kReadExt, ConsoleStep::kGroupNamesRead, address, 0, tableEnd_,
                            table_->data());
  } else {
    // Nothing to read: every controller shows an empty list.
    tableLoaded_ = true;
    controllerListEnabled_ = true;
  }
  Notify(ConsoleStep::kGroupNamesEndRead);
}

void ConsoleParams::OnGroupNamesRead(uint8_t address) {
  if (address != address_) return;
  tableLoaded_ = true;
  controllerListEnabled_ = true;
  // A choice made before the table arrived gave no rows, because Records returns nothing until
  // then. Picking the same entry again fills the list.
  if (picked_ >= 0) PickController(picked_);
  Notify(ConsoleStep::kGroupNamesRead);
}

void ConsoleParams::Default() {
  if (editable()) Show(kDefaultConsoleSettings);
}

ConsoleSettings ConsoleParams::Collect() const {
  // Collecting starts from flags 0, so only switches listed in kConsoleSwitches can set a flag.
  // The cast loses nothing, since SetMinutes keeps the value within 0..255; 300, for instance, is
  // stored as 255.
  ConsoleSettings s{0, static_cast<uint8_t>(minutes_)};
  for (size_t i = 0; i < kConsoleSwitches.size(); ++i)
    s.SetSwitch(kConsoleSwitches[i], checked_[i]);
  return s;
}

bool ConsoleParams::Ok() {
  // Address 0 is the state before any opening, and presence 0 means the console is not online;
  // nothing is queued in either case.
  if (address_ == 0 || engine_.session().devices[address_].presence == 0) return false;
  // Until the settings have arrived the boxes show no value of the console's: writing them
  // would replace the console's settings with ones nobody saw.
  if (!settingsRead_) return false;
  settings_ = Collect();
  writeBuffer_ = settings_.Bytes();
  // The return value tells whether the job was queued, not whether the console took it; with
  // Step::kNone no step of this class follows the write.
  return engine_
      .EnqueueTransfer(Cmd::kWriteReg, Step::kNone, address_, kConsoleSettingsAt,
                       kConsoleSettingsAt + kConsoleSettingsSize, writeBuffer_.data())
      .has_value();
}

void ConsoleParams::SetChecked(int control, bool checked) {
  if (!editable()) return;
  for (size_t i = 0; i < kConsoleSwitches.size(); ++i)
    if (kConsoleSwitches[i].control == control) checked_[i] = checked;
}

bool ConsoleParams::IsChecked(int control) const {
  for (size_t i = 0; i < kConsoleSwitches.size(); ++i)
    if (kConsoleSwitches[i].control == control) return checked_[i];
  // An id that belongs to no switch reads as unchecked.
  return false;
}

void ConsoleParams::SetMinutes(int minutes) {
  if (editable()) minutes_ = std::clamp(minutes, 0, 255);
}

void ConsoleParams::PickController(int index) {
  // An index outside the list leaves the earlier choice and its rows as they are.
  if (index < 0 || index >= static_cast<int>(controllers_.size())) return;
  picked_ = index;
  rows_ = GroupRowsOf(LeadingNumber(controllers_[index]));
}

std::vector<ConsoleGroupRow> ConsoleParams::GroupRowsOf(int controller) const {
  std::vector<ConsoleGroupRow> rows;
  // The range is tested first because the number indexes the device table: 0 or 256 returns an
  // empty list before the lookup.
  if (controller < 1 || controller > 255 ||
      !HasConsoleGroups(engine_.session().devices[controller].type))
    return rows;
  for (const GroupNameRecord& r : Records())
    if (r.controller == controller) rows.push_back({r.group, r.name});
  return rows;
}

std::vector<GroupNameRecord> ConsoleParams::Records() const {
  if (!tableLoaded_) return {};
  // Only the first tableEnd_ bytes are decoded; the buffer is reused between openings, so bytes
  // after them may come from an earlier table.
  return DecodeGroupNames(std::span<const uint8_t>(table_->data(), static_cast<size_t>(tableEnd_)));
}

}  // namespace tvm
