// The headless commands of the program's one executable.
#pragma once

namespace tvm::cli {

int Main(int argc, char** argv);

}  // namespace tvm::cli
