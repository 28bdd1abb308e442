// Reading devices into a snapshot and writing a restore plan into a device, through the
// engine's normal jobs (so that with verification on every read and write is verified). Both are
// polled: call Poll() after the engine's ticks, from a window's timer or a headless loop, until
// done(). A job that ends in any state but done fails the run with a message naming the device;
// the caller gives up on time. The key table is read and saved through AccessKeys without a
// listener (its state is watched): a table whose reading fails verification is damaged for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "keys/access_keys.h"
#include "site/site_restore.h"
#include "site/site_snapshot.h"

namespace tvm::site {

struct TransferProgress {
  int device = 0;  // from 1
  int devices = 0;
  uint8_t address = 0;
  uint8_t type = 0;
  int64_t bytes = 0;  // bytes read (or written) of this device so far
};
using TransferCallback = std::function<void(const TransferProgress&)>;

// The devices of the bus that a backup takes, in address order: (address, type).
std::vector<std::pair<uint8_t, uint8_t>> BackedUpDevices(const Session& session);

class SiteReader final {
 public:
  SiteReader(Engine& engine, AccessKeys& keys);
  ~SiteReader();
  SiteReader(const SiteReader&) = delete;
  SiteReader& operator=(const SiteReader&) = delete;

  // Reads the devices one after another (a Z90: its memory as save-hex reads it, then its key
  // table as the key dialog reads it; a GSM module: its memory as save-hex reads it; a PU70: its
  // settings and group name table; a zone controller: its groups and sensors).
  // `expected`, when given (a backup of the same bus), is what the devices are expected to hold:
  // with verification on, a chunk of memory read equal to its backup needs no second read.
  void Start(std::vector<std::pair<uint8_t, uint8_t>> devices, TransferCallback progress = {},
             const std::vector<SiteDevice>* expected = nullptr);
  void Poll();
  // Drops the jobs still waiting; the run ends as failed.
  void Cancel();
  bool done() const { return done_; }
  bool ok() const { return done_ && error_.empty(); }
  const std::string& error() const { return error_; }
  std::vector<SiteDevice>& devices() { return devices_; }

 private:
  enum class Stage { kMemory, kTable, kKeys };
  void StartDevice();
  void Queue(Cmd kind, int32_t start, int32_t end, uint8_t* buffer,
             const uint8_t* expected = nullptr);
  // The backup's memory of the device being read, when it has one of the same type and size.
  const SiteDevice* ExpectedDevice(const SiteDevice& device) const;
  void Fail(const std::string& why);
  void NextDevice();
  bool JobsDone();  // false while pending; a failure is recorded

  Engine& engine_;
  AccessKeys& keys_;
  TransferCallback progress_;
  const std::vector<SiteDevice>* expected_ = nullptr;
  std::vector<std::pair<uint8_t, uint8_t>> list_;
  std::vector<SiteDevice> devices_;
  size_t index_ = 0;
  Stage stage_ = Stage::kMemory;
  struct Tracked {
    JobId id;
    int32_t bytes;
  };
  std::vector<Tracked> jobs_;
  int64_t bytes_ = 0;
  int failuresAtStart_ = 0;
  std::array<uint8_t, 3> pu70Settings_{};
  std::array<uint8_t, 3> pu70End_{};
  bool done_ = true;
  std::string error_;
};

class SiteWriter final {
 public:
  SiteWriter(Engine& engine, AccessKeys& keys);
  ~SiteWriter();
  SiteWriter(const SiteWriter&) = delete;
  SiteWriter& operator=(const SiteWriter&) = delete;

  // Writes `plan` into the device at `plan.target.address`: its chunks from the target's memory
  // (or settings), then, when the plan says so, the key table made equal to the target's by the
  // key dialog's save (keys added, changed and removed, the event ring moved when the table
  // grows into it). Each chunk is read back and compared whatever the mode (a difference is
  // written once more), as the engine checks its writes with verification on.
  void Start(const RestorePlan& plan, TransferCallback progress = {});
  void Poll();
  void Cancel();
  bool done() const { return done_; }
  bool ok() const { return done_ && error_.empty(); }
  const std::string& error() const { return error_; }
  // The chunks queued that were not confirmed written: what may be partly written.
  std::vector<WriteChunk> Unconfirmed() const;
  // Whether the key table may be partly written (its save started and did not end written).
  bool keysPartial() const { return keysPartial_; }

 private:
  enum class Stage { kChunks, kKeysLoading, kKeysSaving };
  void Fail(const std::string& why);
  void StartKeys();

  Engine& engine_;
  AccessKeys& keys_;
  TransferCallback progress_;
  RestorePlan plan_;
  Stage stage_ = Stage::kChunks;
  struct Tracked {
    JobId id;
    WriteChunk chunk;
    bool confirmed = false;
  };
  std::vector<Tracked> writes_;
  std::array<uint8_t, 2> settings_{};
  int failuresAtStart_ = 0;
  bool keysPartial_ = false;
  bool done_ = true;
  std::string error_;
};

}  // namespace tvm::site
