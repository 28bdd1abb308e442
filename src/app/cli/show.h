// `show KIND`: prints what one device holds, read from it on the bus, as text or as JSON. One
// dispatcher with a table of kinds; each subsystem keeps its report in its own folder and adds
// its row to the table in show.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/app_connection.h"
#include "app/cli/options.h"
#include "engine/report.h"

namespace tvm::cli {

struct ShowKind {
  std::string_view name;
  uint8_t deviceType;         // the device type the kind reports on
  std::string_view typeName;  // for the message when the address holds another device
  ReportOutput (*run)(AppConnection& app, const ReportContext& context);
};

std::span<const ShowKind> ShowKinds();
// The kinds' names, separated by "|".
std::string ShowKindNames();

// show KIND --address A [--json] [--demo | --sim SCENE | --port DEVICE] [--trace F].
int Show(const Options& o);

}  // namespace tvm::cli
