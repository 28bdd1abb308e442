/*
 * Works out what a restore has to send, without sending anything. PlanRestore starts from the
 * backup, overlays the bytes that must stay as they are on the live device, and only then compares
 * the two chunk by chunk, so preserved bytes never cause a write by themselves. Types whose memory
 * is only read get the live memory back in the target and a note of what was left out.
 * ChunkRangesText turns the resulting chunks into text.
 */
#include "site/site_restore.h"

#include <algorithm>

#include "config/memory_image_flow.h"
#include "console/console_settings.h"
#include "engine/job_queue.h"

namespace tvm::site {

namespace {

constexpr int32_t kGsmAddressByte = 61;

std::string SpaceName(Cmd kind) {
  switch (InfoOf(kind).space) {
    case MemorySpace::kParam:
      return "ParamMemory";
    case MemorySpace::kExt:
      return "ExtMemory";
    case MemorySpace::kReg:
      return "RegMemory";
    case MemorySpace::kState:
      return "StateMemory";
    default:
      return "память";
  }
}

}  // namespace

// The branch follows the backup's type, so `live` must be of the same type. Its memory is indexed
// without a check: a Z90 needs at least 574 bytes, a GSM module 256.
RestorePlan PlanRestore(const SiteDevice& backup, const SiteDevice& live,
                        uint8_t gsmModuleAddress) {
  RestorePlan plan;
  plan.target = backup;
  SiteDevice& t = plan.target;
  t.address = live.address;
  if (t.type == kTypeZ90 || t.type == kTypeGsm) {
    t.memory.resize(live.memory.size());
    // What load-hex never writes stays as the device has it.
    for (int32_t a = 251; a < 256; ++a)
      t.memory[static_cast<size_t>(a)] = live.memory[static_cast<size_t>(a)];
    if (t.type == kTypeZ90) {
      for (int32_t a = 541; a < 574; ++a)
        t.memory[static_cast<size_t>(a)] = live.memory[static_cast<size_t>(a)];
      // Replaces the backup's value: with 12 in the backup and module 3 on this bus, the target
      // gets 3, and the byte calls for a write only if the live one is not 3.
      t.memory[kGsmAddressByte] = gsmModuleAddress;
    }
    static thread_local std::array<uint8_t, kImageBufferSize> image{};
    // The buffer outlives the call, so bytes of an earlier, longer device would otherwise stay
    // behind the copied ones.
    std::fill(image.begin(), image.end(), 0);
    std::copy(t.memory.begin(), t.memory.end(), image.begin());
    const ImageDevice device = t.type == kTypeZ90 ? ImageDevice::kZ90 : ImageDevice::kGsm;
    for (const ImageTransfer& w : ImageWrites(device, ConstImageSpan(image))) {
      for (int32_t at = w.start; at < w.end;) {
        const int n = ChunkBytes(w.kind, at, w.end);
        // Without progress the loop would never end.
        if (n <= 0) break;
        ++plan.chunksInAll;
        const auto from = t.memory.begin() + at;
        const auto was = live.memory.begin() + at;
        // A chunk reaching past the live bytes cannot be compared, so it is planned without
        // reading either side.
        const bool inLive = static_cast<size_t>(at + n) <= live.memory.size();
        if (!inLive || !std::equal(from, from + n, was))
          plan.chunks.push_back({w.kind, at, at + n});
        at += n;
      }
    }
    if (t.type == kTypeZ90) {
      // A row shown without a level is written back with the byte 4 the controller gave it.
      for (KeyRow& row : t.keys)
        for (const KeyRow& had : live.keys)
          if (had.sortValue == row.sortValue) row.byte4AsRead = had.byte4AsRead;
      // Rows are compared by position, so the same keys in another order count as a difference.
      bool same = t.keys.size() == live.keys.size();
      for (size_t i = 0; same && i < t.keys.size(); ++i)
        same = t.keys[i].columns == live.keys[i].columns &&
               t.keys[i].sortValue == live.keys[i].sortValue;
      plan.keys = !same;
    }
  } else if (t.type == kTypePu70) {
    plan.chunksInAll = 1;
    if (t.consoleSettings != live.consoleSettings)
      plan.chunks.push_back(
          {Cmd::kWriteReg, kConsoleSettingsAt, kConsoleSettingsAt + kConsoleSettingsSize});
    // Has to come before the next two lines, which make the target equal to the live device.
    if (t.memory != live.memory || t.groupNamesEnd != live.groupNamesEnd)
      plan.notWritten = "названия групп пульта (окно пульта их только читает)";
    t.memory = live.memory;
    t.groupNamesEnd = live.groupNamesEnd;
  } else {
    if (t.memory != live.memory)
      plan.notWritten = "группы и датчики контроллера (они только читаются)";
    t.memory = live.memory;
  }
  return plan;
}

std::string ChunkRangesText(uint8_t type, const std::vector<WriteChunk>& chunks) {
  (void)type;
  std::string out;
  std::string space;
  // -1 means no range is open, so the first flush adds nothing and an empty list gives an empty
  // text.
  int32_t first = -1, last = -1;
  auto flush = [&] {
    if (first < 0) return;
    out += (out.empty() ? "" : ", ") + space + " " + std::to_string(first) + ".." +
           std::to_string(last);
  };
  Cmd kind = Cmd::kNone;
  for (const WriteChunk& c : chunks) {
    // Joins chunks of one kind that touch: 0 to 32 and 32 to 64, ends exclusive, have last = 31
    // and start = 32, and print as 0..63.
    if (c.kind == kind && c.start == last + 1) {
      last = c.end - 1;
      continue;
    }
    flush();
    kind = c.kind;
    space = SpaceName(c.kind);
    first = c.start;
    last = c.end - 1;
  }
  // The last range is still open when the loop ends.
  flush();
  return out;
}

}  // namespace tvm::site
