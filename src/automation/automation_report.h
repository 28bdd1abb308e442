// The headless reports of a Z90's automation: its timers and interval timers, and its reaction
// program, read from the controller and shown in the words of the dialogs, as text (one timer
// or reaction a line, its conditions and actions indented below) or as one JSON document.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "automation/reaction_codec.h"
#include "automation/reactions.h"
#include "engine/memory_images.h"
#include "engine/report.h"

namespace tvm {

// `show timers`: reads ParamMemory 200..233 of the controller into the ParamImage and reports.
ReportOutput TimersReport(const ReportContext& context);
// `show reactions`: reads the SensorTypes and the reaction program (steps kReactionIndexRead and
// kReactionProgramRead).
ReportOutput ReactionsReport(const ReportContext& context, Reactions& reactions);

// The formatting, from a ParamImage that holds the controller's bytes.
nlohmann::ordered_json TimersJson(uint8_t address, std::span<const uint8_t, kParamImageSize> image,
                                  int currentYear);
std::string TimersText(uint8_t address, std::span<const uint8_t, kParamImageSize> image,
                       int currentYear);
// `stored`: the commands of the actions as the controller stores them (the `command` key); the
// table's program commands go beside them as `program_command`.
nlohmann::ordered_json ReactionsJson(uint8_t address, const ReactionTable& table,
                                     const StoredCommands& stored, SensorTypeList types);
std::string ReactionsText(uint8_t address, const ReactionTable& table, SensorTypeList types);

// Bytes in upper-case hex separated by blanks: "1E CA 0C".
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace tvm
