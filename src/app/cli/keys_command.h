// `keys export|import --address A FILE [--yes]`: the key files of the key dialog from the command
// line, so that the keys of one controller can be moved to another by two commands.
#pragma once

#include "app/cli/options.h"

namespace tvm::cli {

int Keys(const Options& o);

}  // namespace tvm::cli
