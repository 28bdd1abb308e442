/*
 * Converts the reaction program between its packed bytes and an editable table, and builds the
 * texts it is shown with. ReadReactionIndexInfo gives the limits DecodeReactions works within; the
 * index entries then point into one block of chained conditions and actions. EncodeReactions
 * checks the whole table before writing, then packs the reactions one after another, so offsets
 * may differ from those read. In memory a list ends at kEndOfList or at its full 32 entries, and
 * the counts of a record rely on that.
 */
#include "automation/reaction_codec.h"

#include <algorithm>

#include "config/time_codes.h"
#include "engine/event_log.h"
#include "tree/tree_names.h"

namespace tvm {

namespace {

// The event text as the editor's label holds it: at most 159 characters.
constexpr size_t kLabelTextChars = 159;

std::string_view FirstChars(std::string_view text, size_t chars) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only bytes that start a UTF-8 character are counted, so the cut never falls inside one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == chars) return text.substr(0, i);
    ++count;
  }
  return text;
}

}  // namespace

int ReactionRecord::ConditionCount() const {
  int n = 0;
  while (n < kMaxConditions && conditions[n].sensor != kEndOfList) ++n;
  return n;
}

int ReactionRecord::ActionCount() const {
  int n = 0;
  while (n < kMaxActions && actions[n].executor != kEndOfList) ++n;
  return n;
}

void ReactionRecord::ClearLists() {
  conditions[0].sensor = kEndOfList;
  actions[0].executor = kEndOfList;
}

void ReactionTable::Reset() {
  for (ReactionRecord& r : records) {
    r.event = kFreeEvent;
    r.ClearLists();
  }
  count = 0;
  dataLength = 0;
}

int ReactionTable::CountedLength() const {
  int length = 0;
  for (int i = 0; i < count; ++i) length += records[i].DataLength();
  return length;
}

void ReactionTable::Remove(int index) {
  if (index < 0 || index >= count) return;
  // Subtracted before the move overwrites the record. With three records and index 0, records 1
  // and 2 move to 0 and 1, and the third is blanked.
  dataLength -= records[index].DataLength();
  std::move(records.begin() + index + 1, records.begin() + count, records.begin() + index);
  --count;
  records[count] = ReactionRecord{};
  records[count].ClearLists();
}

ReactionIndexInfo ReadReactionIndexInfo(std::span<const uint8_t, kParamImageSize> image) {
  ReactionIndexInfo info;
  info.count = image[kReactionCountAt];
  info.programBytes = image[kReactionLengthAt];
  if (info.count > kMaxReactions) return {};
  if (info.programBytes == 0 && info.count > 0) info.programBytes = kProgramCapacity;
  return info;
}

ReactionTable DecodeReactions(std::span<const uint8_t, kParamImageSize> image,
                              const ReactionIndexInfo& info, SensorTypeList types,
                              StoredCommands* stored) {
  ReactionTable table;
  table.Reset();
  const int count = std::clamp(info.count, 0, kMaxReactions);
  const int end = kReactionProgramAt + std::clamp(info.programBytes, 0, kProgramCapacity);
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = &image[kReactionEntriesAt + kReactionEntrySize * i];
    ReactionRecord& r = table.records[i];
    r.event = entry[0];
    const uint8_t flags = entry[1];
    r.source = (flags & kFlagHasSource) ? (flags & kFlagSourceMask) : kAnySource;
    r.combine = flags & kFlagOr;
    // The offset counts from the start of the program block; reading the conditions leaves p at
    // the first action.
    int p = kReactionProgramAt + entry[2];

    int n = 0;
    if (flags & kFlagHasConditions) {
      while (n < kMaxConditions && p < end) {
        const uint8_t b = image[p++];
        // For example, 0xE3 is sensor 3 in state 3, with another condition following.
        r.conditions[n++] = {static_cast<uint8_t>(b & 0x1F), static_cast<uint8_t>(b >> 5 & 3)};
        if (!(b & kChainBit)) break;
      }
    }
    if (n < kMaxConditions) r.conditions[n].sensor = kEndOfList;

    n = 0;
    // An action cut off by the end of the bytes read is dropped whole.
    while (n < kMaxActions && p + kActionBytes <= end) {
      const uint8_t b = image[p];
      ReactionAction a{static_cast<uint8_t>(b & 0x1F), static_cast<uint8_t>(b >> 5 & 3),
                       image[p + 1], image[p + 2]};
      p += kActionBytes;
      // Taken before the shift below, after which wire 0 without a time looks the same as wire 3.
      if (stored != nullptr) (*stored)[i][n] = a.command;
      // Plain on and off have no wire codes of their own: wire 1 with time 255 becomes 4. A relay
      // module's command stays as stored.
      if (a.time == kNoTimeCode && a.command < kCmdToggle && !IsRelayExecutor(types, a.executor))
        a.command = static_cast<uint8_t>(a.command + 3);
      r.actions[n++] = a;
      if (!(b & kChainBit)) break;
    }
    if (n < kMaxActions) r.actions[n].executor = kEndOfList;
  }
  table.count = count;
  table.dataLength = table.CountedLength();
  return table;
}

EncodeResult EncodeReactions(const ReactionTable& table,
                             std::span<uint8_t, kParamImageSize> image) {
  EncodeResult result;
  const int count = std::clamp(table.count, 0, kMaxReactions);
  for (int i = 0; i < count; ++i) {
    if (table.records[i].ActionCount() == 0) {
      result.problem = EncodeProblem::kNoAction;
      result.reaction = i;
      return result;
    }
  }
  const int length = table.CountedLength();
  // This limit also keeps w inside the program block below. Reactions that shared bytes when read
  // are counted separately and can exceed it.
  if (length > kProgramCapacity) {
    result.problem = EncodeProblem::kTooLong;
    return result;
  }

  // A full 256 wraps to 0, which ReadReactionIndexInfo turns back into 256.
  image[kReactionLengthAt] = static_cast<uint8_t>(length);
  image[kReactionCountAt] = static_cast<uint8_t>(count);
  int w = kReactionProgramAt;
  for (int i = 0; i < count; ++i) {
    const ReactionRecord& r = table.records[i];
    uint8_t* entry = &image[kReactionEntriesAt + kReactionEntrySize * i];
    entry[0] = r.event;
    // Sensor 0 as source gives 0x20, distinct from the 0 for any source. The assignment also
    // clears old flags before the others are added.
    entry[1] = r.source == kAnySource
                   ? 0
                   : static_cast<uint8_t>((r.source & kFlagSourceMask) | kFlagHasSource);
    entry[1] |= r.combine & kFlagOr;
    // Fits a byte: a reaction takes at least one 3-byte action, so the last offset is at most 253.
    entry[2] = static_cast<uint8_t>(w - kReactionProgramAt);
    const int conditions = r.ConditionCount();
    if (conditions > 0) {
      entry[1] |= kFlagHasConditions;
      for (int c = 0; c < conditions; ++c) {
        const ReactionCondition& k = r.conditions[c];
        image[w++] = static_cast<uint8_t>((k.sensor & 0x1F) | (k.state & 3) << 5 | kChainBit);
      }
      // The conditions were all written with the chain bit; clearing it on the last ends the list
      // for the reader.
      image[w - 1] &= static_cast<uint8_t>(~kChainBit);
    }
    const int actions = r.ActionCount();
    for (int a = 0; a < actions; ++a) {
      const ReactionAction& x = r.actions[a];
      image[w] =
          static_cast<uint8_t>((x.executor & 0x1F) | (WireCommand(x.command) & 3) << 5 | kChainBit);
      image[w + 1] = x.command > kCmdToggle ? kNoTimeCode : x.time;
      image[w + 2] = x.delay;
      w += kActionBytes;
    }
    // Relies on the kNoAction check: without an action this would alter a byte that is not this
    // reaction's last action.
    image[w - kActionBytes] &= static_cast<uint8_t>(~kChainBit);
  }
  result.programBytes = w - kReactionProgramAt;
  result.indexBytes = 2 + kReactionEntrySize * count;
  return result;
}

std::string ReactionSensorLabel(uint8_t sensor, SensorTypeList types) {
  // A number past the type list, such as 255, gets type 0 instead of a read beyond the span.
  const uint8_t type = sensor < kSensorNumbers ? types[sensor] : 0;
  return SensorLabel(sensor, Z90SensorTypeName(type));
}

std::string ReactionEventText(uint8_t event) {
  const std::string_view text = EventText(event);
  if (text.empty()) return "Событие " + std::to_string(event);
  return std::string(FirstChars(text, kLabelTextChars));
}

std::string ReactionLabel(const ReactionRecord& record, SensorTypeList types) {
  std::string label = ReactionEventText(record.event);
  if (record.source != kAnySource) label += " (" + ReactionSensorLabel(record.source, types) + ")";
  return label;
}

std::string_view CommandText(const ReactionAction& action, SensorTypeList types) {
  if (IsRelayExecutor(types, action.executor))
    return RelayCommandTexts[WireCommand(action.command) & 3];
  return ActionCommandTexts[std::min<size_t>(action.command, ActionCommandTexts.size() - 1)];
}

void NormaliseAction(ReactionAction& action, SensorTypeList types) {
  const bool relay = IsRelayExecutor(types, action.executor);
  // Relay commands end at 3, so 5 left from an ordinary executor becomes 2.
  if (relay && action.command > kCmdToggle) action.command = WireCommand(action.command);
  if (action.command > kCmdToggle || relay) action.time = kNoTimeCode;
  if (relay) action.delay = kNoDelay;
}

ActionRowTexts ActionRow(const ReactionAction& action, SensorTypeList types) {
  // The action is formatted as it stands, without applying NormaliseAction; a delay of 0 gives an
  // empty text.
  ActionRowTexts row;
  row.executor = ReactionSensorLabel(action.executor, types);
  row.command = std::string(CommandText(action, types));
  row.time = FormatTimeCode(action.time);
  row.delay = action.delay == kNoDelay ? std::string() : std::to_string(action.delay);
  return row;
}

}  // namespace tvm
