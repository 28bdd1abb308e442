// Dialogs 1002 and 1003 opened over the application connection's models, as the main window
// opens them: what they show comes from the connection's session and tree.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSpinBox>

#include "app/app_rig.h"
#include "config/view/controller_dialog.h"
#include "config/view/sensor_dialog.h"
#include "testing/view/scripted_dialog_host.h"
#include "tree/tree_names.h"
#include "ui/controls.h"

namespace tvm {
namespace {

constexpr uint8_t kA = 5;

template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}

TEST(ConfigDialogsApp, OpenOverTheConnectionsModels) {
  AppRig rig;
  AppConnection& app = rig.app;
  ui::ScriptedDialogHost host;
  ui::UiContext ui(host);

  Session& s = app.session();
  s.devices[kA].type = kTypeZ90;
  // Sensor 4's byte holds 6, and the sensor dialog must show it as list index 5, one less than the
  // stored value.
  s.images.paramImage[4] = 6;
  // The controller dialog must show this byte unchanged in spin box 4071, so 17 comes back below.
  s.images.paramImage[244] = 17;
  const TreeItemId root = app.tree().InsertTreeItem(kTreeRoot, "  5(0x05) Z90", kA, 0);
  // The item's data comes to 0x8605: the address 5 in the low byte and 0x86 in the byte above it.
  const TreeItemId item =
      app.tree().InsertTreeItem(root, SensorLabel(4, SensorTypeNames[6]), kA | (0x86u << 8), 0);

  SensorDialog sensor(ui, app.sensorParams(), &app.tree(), app.tree().SelectionOf(item), nullptr);
  EXPECT_EQ(C<QComboBox>(&sensor, 4008)->currentIndex(), 5);
  EXPECT_EQ(s.jobs.Pending(), 4) << "the contact and the three smoke detector times";
  EXPECT_EQ(app.sensorParams().number(), 4);
  // Neither dialog is run modally, so this one is ended by hand before the next is built over the
  // same connection.
  sensor.done(0);

  ControllerDialog controllerDialog(ui, app.controllerParams(), app.z90Images(), kA, nullptr);
  EXPECT_EQ(C<QSpinBox>(&controllerDialog, 4071)->value(), 17);
  EXPECT_EQ(app.controllerParams().address(), kA);
}

}  // namespace
}  // namespace tvm
