// The program without a command: the main window.
#pragma once

namespace tvm {

// Runs the main window; returns the program's exit status.
int RunGui(int argc, char** argv);

}  // namespace tvm
