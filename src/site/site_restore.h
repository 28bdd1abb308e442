// What a restore writes: the device as it is to be (the backup, with what is never written
// taken from the device on the bus) and the write chunks whose bytes differ from the bus's.
// The ranges and rules are those of load-hex: a Z90's bytes 251..255 and 541..573 and a GSM
// module's 251..255 are never written, a Z90's GSM address byte (61) is the module of this bus;
// the chunks are the ones the engine cuts those writes into, so an equal chunk is no frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/bus_vocabulary.h"
#include "site/site_snapshot.h"

namespace tvm::site {

struct WriteChunk {
  Cmd kind = Cmd::kNone;
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const WriteChunk&) const = default;
};

struct RestorePlan {
  SiteDevice target;               // the device as the restore leaves it
  std::vector<WriteChunk> chunks;  // Z90, GSM: the chunks whose bytes differ; PU70: the settings
  int chunksInAll = 0;             // the chunks load-hex would write
  bool keys = false;               // a Z90 whose key table differs
  // What the backup holds that the restore does not write (a PU70's group names, a zone
  // controller's groups and sensors): named so that a difference there is not taken as restored.
  std::string notWritten;
};

// `backup` is the device of the backup (its address may differ: restore --to), `live` the same
// type's device as read from the bus, `gsmModuleAddress` the bus's GSM module (0: none).
RestorePlan PlanRestore(const SiteDevice& backup, const SiteDevice& live, uint8_t gsmModuleAddress);

// "ParamMemory 0..63, 256..319" (inclusive ends) for chunks of a device of `type`.
std::string ChunkRangesText(uint8_t type, const std::vector<WriteChunk>& chunks);

}  // namespace tvm::site
