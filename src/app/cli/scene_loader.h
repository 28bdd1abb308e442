// Scenes for the simulated bus of the headless commands.
#pragma once

#include <string>

#include "sim/virtual_bus.h"

namespace tvm::cli {

// The built-in demo scene (JSON).
std::string DemoScene();
// Puts the scene's devices and conditions on `bus`; false with `error` naming the error and
// its place when the scene is not valid.
bool LoadScene(const std::string& text, sim::VirtualBus& bus, std::string& error);

}  // namespace tvm::cli
