// `verify`: compares a Z90's or GSM module's memory with a HEX file.
#pragma once

namespace tvm::cli {

struct Options;

// The exit codes of diff and cmp: 0 the memory holds what the file holds, 1 it differs (each
// differing run of addresses printed), 2 the comparison could not be made (the message says why).
int Verify(const Options& o);

}  // namespace tvm::cli
