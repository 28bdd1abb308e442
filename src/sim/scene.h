// Scenes: small JSON files that name the devices on a simulated bus (type, address, the status
// byte of their poll answer, memory contents over their factory contents, events waiting) and
// the bus conditions (echo, latency, lost and damaged bytes, devices that fall silent).
// README.md beside this file gives the schema.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/models/sim_model.h"
#include "sim/virtual_bus.h"

namespace tvm::sim {

// Bytes to put into one memory space from `first` on.
struct SceneMemory {
  Space space = Space::kParam;
  uint32_t first = 0;
  std::vector<uint8_t> bytes;
};

// An event a controller records again and again, every `periodUs` from `startUs` on.
struct SceneActivity {
  uint8_t code = 0;
  uint8_t source = 0;
  uint16_t number = 0;
  std::optional<uint32_t> key;  // a key event: the key code, most significant byte first
  int64_t periodUs = 0;
  int64_t startUs = 0;
};

struct SceneDevice {
  uint8_t type = 0;
  uint8_t address = 0;
  uint8_t status = 0;
  int silentAfter = -1;  // frames answered before it falls silent; -1 = never
  bool logCommands = true;
  // The device's own chances of losing and of damaging a reply byte, in place of the bus's
  // (negative: the bus's).
  double lossRate = -1;
  double damageRate = -1;
  std::vector<SceneMemory> memory;  // applied in order, over the factory contents
  std::vector<EventBytes> events;   // pushed into the event ring after the memory
  // Z90 only: pushed when the PC reads the key groups (a key dialog opens).
  std::vector<EventBytes> keyDialogEvents;
  // Controllers: events that keep happening; a device with activity keeps its clock running.
  std::vector<SceneActivity> activity;
  // A device that stores one byte of every bus write covering it wrong (acknowledged as always).
  std::optional<SimDevice::CorruptWrite> corruptWrite;
};

struct Scene {
  BusConditions bus;
  std::vector<SceneDevice> devices;
};

// A scene, or the error that kept the text from being one: the error names its place
// ("devices[2].memory.param: key \"x\" is not a decimal address").
struct SceneResult {
  std::optional<Scene> scene;
  std::string error;
  explicit operator bool() const { return scene.has_value(); }
};

SceneResult ParseScene(std::string_view text);
// The longest scene file read: many times the memory of a full bus written out as hex text.
inline constexpr size_t kSceneMaxBytes = 64u << 20;
// Reads and parses a scene file; a file that cannot be read (a pipe, a folder, one longer than
// kSceneMaxBytes) is an error naming the path.
SceneResult LoadScene(const std::string& path);

// Creates the scene's device models on `bus` and sets its conditions; the activity of the
// scene's devices runs on the bus's scheduler from now on.
void PopulateBus(const Scene& scene, VirtualBus& bus);

// The built-in demo scene: one device of each type with contents for every dialog.
std::string DemoSceneText();

// A controller at every `every`-th bus address from `every` on, with factory contents: a Z90,
// a Z7100 or a Z7200 by its address (address mod 3 = 0, 1, 2). The layouts the search is
// measured on, up to a full bus (`every` = 1).
Scene SpacedControllers(int every);

}  // namespace tvm::sim
