// The site backup on the command line: `backup DIR` saves every device of the bus into a folder,
// `diff A B` names what differs between two backups (or a backup and the bus) in the dialogs'
// words, `restore DIR` writes into the devices only what differs from the backup.
#pragma once

#include "app/cli/options.h"

namespace tvm::cli {

int Backup(const Options& o);
int Diff(const Options& o);
int Restore(const Options& o);

}  // namespace tvm::cli
