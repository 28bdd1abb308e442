/*
 * Carries a controller's reaction program between the bus and the table with queued engine
 * transfers. Read queues the index; its step handler learns the program length from it and queues
 * the program, and the second handler decodes both. Write goes the other way: it encodes the table
 * into the session image and queues two transfers out of it. Both directions use that one image,
 * so the bytes must stay in place until the queued jobs have run.
 */
#include "automation/reactions.h"

#include "engine/steps.h"
#include "link/bus_vocabulary.h"

namespace tvm {

Reactions::Reactions(Engine& engine) : engine_(engine) {
  table_.Reset();
  engine.RegisterStep(
      AutomationStep::kReactionIndexRead,
      [this](Engine& e, const Job& job, uint8_t address) { return IndexRead(e, job, address); });
  engine.RegisterStep(
      AutomationStep::kReactionProgramRead,
      [this](Engine& e, const Job& job, uint8_t address) { return ProgramRead(e, job, address); });
}

SensorTypeList Reactions::sensorTypes() const {
  return SensorTypeList(engine_.session().images.paramImage.data(), kSensorNumbers);
}

bool Reactions::Read(uint8_t address) {
  // The buffer is offset by the start address, so the byte at controller address n lands at
  // image[n].
  auto& image = engine_.session().images.paramImage;
  return engine_
      .EnqueueTransfer(Cmd::kReadParam, AutomationStep::kReactionIndexRead, address,
                       kReactionLengthAt, kReactionIndexEnd, image.data() + kReactionLengthAt)
      .has_value();
}

StepResult Reactions::IndexRead(Engine& engine, const Job& /*job*/, uint8_t address) {
  auto& image = engine.session().images.paramImage;
  info_ = ReadReactionIndexInfo(image);
  // The end is exclusive: 15 program bytes are read as 768..783.
  if (info_.programBytes > 0 &&
      engine.EnqueueTransfer(Cmd::kReadParam, AutomationStep::kReactionProgramRead, address,
                             kReactionProgramAt, kReactionProgramAt + info_.programBytes,
                             image.data() + kReactionProgramAt))
    return StepResult::kContinue;
  if (info_.programBytes > 0) info_ = {};  // the queue was full: nothing of the program is known
  // Reached without program bytes or with a refused read. Decoding here still counts the reading
  // and tells the listener, since no ProgramRead will follow.
  Decode();
  return StepResult::kContinue;
}

StepResult Reactions::ProgramRead(Engine& /*engine*/, const Job& /*job*/, uint8_t /*address*/) {
  Decode();
  return StepResult::kContinue;
}

void Reactions::Decode() {
  // The whole table is replaced, including edits not yet written.
  table_ = DecodeReactions(engine_.session().images.paramImage, info_, sensorTypes(), &stored_);
  ++decodedReadings_;
  if (listener_ != nullptr) listener_->OnReactionsDecoded(Labels());
}

std::vector<std::string> Reactions::Labels() const {
  std::vector<std::string> labels;
  for (int i = 0; i < table_.count; ++i)
    labels.push_back(ReactionLabel(table_.records[i], sensorTypes()));
  return labels;
}

ReactionWrite Reactions::Write(uint8_t address) {
  Session& s = engine_.session();
  reactionWithoutAction_ = -1;
  // Tested before encoding, so an absent controller leaves the image as it was.
  if (s.devices[address].presence == 0) return ReactionWrite::kNotPresent;
  auto& image = s.images.paramImage;
  const EncodeResult encoded = EncodeReactions(table_, image);
  if (encoded.problem == EncodeProblem::kNoAction) {
    reactionWithoutAction_ = encoded.reaction;
    return ReactionWrite::kNoAction;
  }
  if (encoded.problem == EncodeProblem::kTooLong) return ReactionWrite::kTooLong;
  table_.dataLength = encoded.programBytes;
  const Cmd write = Cmd::kWriteParam;
  if (!engine_.EnqueueTransfer(write, Step::kNone, address, kReactionLengthAt,
                               kReactionLengthAt + encoded.indexBytes,
                               image.data() + kReactionLengthAt))
    return ReactionWrite::kRefused;
  // Queued even for an empty program, as 768..768, because this transfer carries the step that
  // ends the write.
  if (!engine_.EnqueueTransfer(write, Step::kWriteDone, address, kReactionProgramAt,
                               kReactionProgramAt + encoded.programBytes,
                               image.data() + kReactionProgramAt))
    return ReactionWrite::kRefused;
  return ReactionWrite::kQueued;
}

}  // namespace tvm
