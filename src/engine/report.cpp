/*
 * Turns the engine's queued parameter read into one blocking call for reports.
 */
#include "engine/report.h"

#include "engine/engine.h"

namespace tvm {

bool ReadParam(const ReportContext& c, int32_t start, int32_t end) {
  auto& image = c.engine.session().images.paramImage;
  const std::optional<JobId> id = c.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, c.address,
                                                           start, end, image.data() + start);
  if (!id) return false;
  const JobQueue& jobs = c.engine.session().jobs;
  c.runUntil([&] { return jobs.StateOf(*id) != JobState::kPending; }, c.limitMs);
  // The job can still be pending at the time limit, so only done counts as success.
  return jobs.StateOf(*id) == JobState::kDone;
}

}  // namespace tvm
