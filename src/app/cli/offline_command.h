// `backup --offline-new DIR --devices "Z90@5,GSM@12"`: the backup of a new site made of
// factory-fresh simulated devices, to be edited with --offline before the first visit.
#pragma once

#include "app/cli/options.h"

namespace tvm::cli {

int OfflineNew(const Options& o);

}  // namespace tvm::cli
