#include "app/cli/commands.h"

#include <cstdio>

namespace tvm::cli {

int Main(int /*argc*/, char** /*argv*/) {
  std::fprintf(stderr, "usage: tuvik-mirtan scan [--demo | --sim SCENE.json | --port DEVICE]\n");
  return 2;
}

}  // namespace tvm::cli
