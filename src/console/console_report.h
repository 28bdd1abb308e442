// The headless report of a PU70 console (`show console`): its settings, each switch by its text,
// and the group names it holds per zone controller, read through the dialog's own model and
// shown as text or as one JSON document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "console/console_params.h"
#include "engine/report.h"

namespace tvm {

class DeviceTreeModel;

ReportOutput ConsoleReport(const ReportContext& context, ConsoleParams& params,
                           const DeviceTreeModel& tree);

// The formatting, from a model whose reads are done. Group names are listed per controller of
// the controller list, as the dialog's group list shows them (only zone controllers' records).
nlohmann::ordered_json ConsoleJson(const ConsoleParams& params);
std::string ConsoleText(const ConsoleParams& params);

}  // namespace tvm
