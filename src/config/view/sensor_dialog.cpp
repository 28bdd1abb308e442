/*
 * Mirrors a SensorParams model in a window. User actions write to the model, and Refresh copies
 * the model's whole state back, both after actions that can change other controls and when a step
 * reports through OnSensorStepFilled. While attached_ is set the model holds this window as its
 * view, and filling_ keeps the spin box fills from being taken as edits. OK stores the model's
 * result, applies a tree update if there is one, shows any warning and closes.
 */
#include "config/view/sensor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <span>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_sensor_dialog.h"

namespace tvm {
namespace {

using namespace sensor_ui;

QString Text(std::string_view text) { return ui::Utf8(text); }

constexpr int kChecks[] = {kForcedArmCheck, kForcedDisarmCheck, kNormallyOpenCheck,
                           kAlarmDelayCheck};
constexpr int kPickers[] = {kForcedArmPicker, kForcedDisarmPicker};
constexpr int kUpDowns[] = {kTemperatureMax,    kTemperatureUpperA, kTemperatureUpperB,
                            kTemperatureLowerA, kTemperatureLowerB, kTemperatureMin,
                            kHumidityMax,       kHumidityUpper,     kHumidityLower,
                            kHumidityMin,       kVoltageResetTime,  kTestIndicationTime,
                            kRetriggerWaitTime};

// Every control whose visibility follows the model.
constexpr std::span<const int> kShownGroups[] = {
    kAlwaysShown,
    kScheduleControls,
    std::span<const int>(&kAlarmDelayCheck, 1),
    std::span<const int>(&kNormallyOpenCheck, 1),
    kControlModeRadios,
    kTemperatureControls,
    kHumidityControls,
    kSmokeTimeControls[0],
    kSmokeTimeControls[1],
    kSmokeTimeControls[2],
};

// The item as the tree holds it now, when the dialog has a tree and the item is still there.
SelectionRecord Reread(const DeviceTreeModel* tree, const SelectionRecord& selection) {
  // The given record is used as it is when there is no tree or the item has gone; otherwise a new
  // one is built, so changes made in the tree since the selection was taken are seen.
  if (tree == nullptr || tree->Item(selection.item) == nullptr) return selection;
  return tree->SelectionOf(selection.item);
}

}  // namespace

SensorDialog::SensorDialog(ui::UiContext& ui, SensorParams& model, DeviceTreeModel* tree,
                           const SelectionRecord& selection, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model), tree_(tree) {
  ui::LoadTemplate<Ui::SensorDialog>(this);
  ui::AttachUpDownEdits(this);
  // The handlers are connected before the first Refresh, so the spin boxes depend on filling_ from
  // the very first fill.
  ConnectControls();
  // The view and the flag are set before Open, so no step that follows the opening can miss this
  // window.
  model_.SetView(this);
  attached_ = true;
  model_.Open(Reread(tree_, selection));
  Refresh();
}

SensorDialog::~SensorDialog() { Detach(); }

void SensorDialog::Detach() {
  // The destructor calls this again after done. Returning early then keeps it from clearing a view
  // that another window may have set on the model in between.
  if (!attached_) return;
  model_.SetView(nullptr);
  attached_ = false;
}

void SensorDialog::done(int result) {
  Detach();
  QDialog::done(result);
}

void SensorDialog::OnSensorStepFilled(Step /*step*/) {
  if (attached_) Refresh();
}

void SensorDialog::ConnectControls() {
  ui::OnUserSelect(ui::Control<QComboBox>(this, kTypeList), [this](int index) {
    model_.PickType(index);
    // Another type can change which controls are shown, their values and their ranges, so the
    // whole window is redrawn.
    Refresh();
  });
  for (int id : kChecks) {
    auto* box = ui::Control<QCheckBox>(this, id);
    ui::OnUserClick(box, [this, id, box] { model_.SetChecked(id, box->isChecked()); });
  }
  for (int id : kControlModeRadios)
    ui::OnUserClick(ui::Control<QRadioButton>(this, id), [this, id] {
      // The clicked radio is by definition the checked one, so true is passed without asking the
      // button.
      model_.SetChecked(id, true);
      Refresh();
    });
  for (int id : kPickers) {
    auto* picker = ui::Control<QTimeEdit>(this, id);
    ui::OnUserPick(picker, [this, id, picker] {
      const QTime t = picker->time();
      model_.SetTime(id, TimeOfDay{t.hour(), t.minute()});
    });
  }
  for (int id : kUpDowns) {
    auto* spin = ui::Control<QSpinBox>(this, id);
    connect(spin, &QSpinBox::valueChanged, this, [this, id](int value) {
      if (!filling_) model_.SetPosition(id, value);
    });
  }
  ui::OnUserClick(ui::Control<QPushButton>(this, kDefault), [this] {
    model_.Default();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] { OnOk(); });
  // QDialog's reject ends in done, so cancelling detaches as well, and lastResult_ stays empty.
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { reject(); });
}

void SensorDialog::Refresh() {
  filling_ = true;
  auto* types = ui::Control<QComboBox>(this, kTypeList);
  const std::vector<std::string_view> items = model_.TypeListItems();
  // The list is rebuilt only when the number of items differs, which avoids clearing it at every
  // refresh. This relies on the names staying the same for a given count.
  if (types->count() != static_cast<int>(items.size())) {
    types->clear();
    for (std::string_view name : items) types->addItem(Text(name));
  }
  types->setCurrentIndex(model_.typeIndex());

  for (int id : kChecks) ui::Control<QCheckBox>(this, id)->setChecked(model_.IsChecked(id));
  // Radio buttons of one group are exclusive: checking one clears the others.
  for (int id : kControlModeRadios)
    if (model_.IsChecked(id)) ui::Control<QRadioButton>(this, id)->setChecked(true);
  for (int id : kPickers) {
    const TimeOfDay t = model_.Time(id);
    ui::SetPickerTime(ui::Control<QTimeEdit>(this, id), QTime(t.hour, t.minute));
  }
  for (int id : kUpDowns) {
    auto* spin = ui::Control<QSpinBox>(this, id);
    const UpDownRange range = model_.Range(id);
    // The range is set before the value, or QSpinBox would clamp the new value to the old limits.
    // Narrowing the range can itself change the value and emit valueChanged, which filling_ keeps
    // from the model.
    spin->setRange(range.min, range.max);
    if (spin->value() != model_.Position(id)) spin->setValue(model_.Position(id));
  }
  // Visibility is asked of the model for each id separately, so controls of one group may differ;
  // an id that yields no control is skipped.
  for (std::span<const int> group : kShownGroups)
    for (int id : group)
      if (QWidget* control = ui::Control<QWidget>(this, id))
        control->setVisible(model_.IsShown(id));
  filling_ = false;
}

void SensorDialog::OnOk() {
  lastResult_ = model_.Ok();
  // The tree is updated before the warning is shown, and a result without an update, or a dialog
  // without a tree, skips this step.
  if (lastResult_->treeUpdate && tree_ != nullptr)
    ApplySensorTreeUpdate(*tree_, *lastResult_->treeUpdate);
  // The sensor lost its schedule; everything else has been written.
  if (!lastResult_->warning.empty())
    ui_.host.MessageBox(Text(lastResult_->warning), QString(), ui::BoxIcon::kWarning,
                        ui::BoxButtons::kOk);
  done(kOk);
}

}  // namespace tvm
