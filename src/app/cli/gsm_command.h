// `gsm dial --address A NUMBER`: the call test of a GSM module from the command line.
#pragma once

#include "app/cli/options.h"

namespace tvm::cli {

int Gsm(const Options& o);

}  // namespace tvm::cli
