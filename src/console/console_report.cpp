/*
 * Reads a PU70 through a ConsoleParams model and formats what it holds as text or JSON.
 * ConsoleReport opens the model, which starts the reads, and waits until the table is loaded, the
 * chain has stopped or the time limit is reached; a missing read becomes an error text. The two
 * formatters only look at the model, so they need the reads done. Both take the group names from
 * AllRows and so list the same rows in the same order.
 */
#include "console/console_report.h"

#include "base/shown_text.h"
#include "engine/engine.h"
#include "tree/device_tree.h"

namespace tvm {

namespace {

using json = nlohmann::ordered_json;

// The group lists of the controllers of the list that have rows, in list order.
struct ControllerRows {
  int controller;
  std::string text;
  std::vector<ConsoleGroupRow> rows;
};
std::vector<ControllerRows> AllRows(const ConsoleParams& params) {
  std::vector<ControllerRows> out;
  for (const std::string& text : params.controllers()) {
    const int controller = LeadingNumber(text);
    std::vector<ConsoleGroupRow> rows = params.GroupRowsOf(controller);
    // A controller without rows is left out, so the text report prints no heading with nothing
    // under it.
    if (!rows.empty()) out.push_back({controller, text, std::move(rows)});
  }
  return out;
}

}  // namespace

ReportOutput ConsoleReport(const ReportContext& c, ConsoleParams& params,
                           const DeviceTreeModel& tree) {
  params.Open(c.address, tree);
  // If the chain breaks off, none of its three steps is queued any more, and the wait ends without
  // using up the limit.
  auto chainRunning = [&] {
    for (Step step : {ConsoleStep::kConsoleSettingsRead, ConsoleStep::kGroupNamesEndRead,
                      ConsoleStep::kGroupNamesRead})
      if (c.engine.QueueHasStep(step, c.address)) return true;
    return false;
  };
  c.runUntil([&] { return params.tableLoaded() || !chainRunning(); }, c.limitMs);
  // The settings are tested before the table, so when both are missing the message names the
  // settings.
  if (!params.settingsRead()) return {false, {}, "Пульт не ответил на чтение настроек", {}};
  if (!params.tableLoaded()) return {false, {}, "Пульт не ответил на чтение названий групп", {}};
  return {true, c.json ? ConsoleJson(params).dump(2) + "\n" : ConsoleText(params), {}, {}};
}

json ConsoleJson(const ConsoleParams& params) {
  const ConsoleSettings& s = params.settings();
  // An ordered_json object keeps the order of insertion, so the keys come out in the order of
  // kConsoleSwitches.
  json switches = json::object();
  for (const ConsoleSwitch& sw : kConsoleSwitches) switches[std::string(sw.key)] = s.Switch(sw);
  json names = json::array();
  for (const ControllerRows& c : AllRows(params))
    for (const ConsoleGroupRow& r : c.rows)
      names.push_back({{"controller", c.controller}, {"group", r.group}, {"name", r.name}});
  return {{"address", params.address()},
          {"flags", s.flags},
          {"minutes", s.minutes},
          {"switches", switches},
          {"group_names", names}};
}

std::string ConsoleText(const ConsoleParams& params) {
  const ConsoleSettings& s = params.settings();
  std::string out = "Пульт PU70 по адресу " + std::to_string(params.address()) + "\n";
  for (const ConsoleSwitch& sw : kConsoleSwitches)
    out += std::string(s.Switch(sw) ? "  [x] " : "  [ ] ") + std::string(sw.text) + "\n";
  out += "  " + std::string(kConsoleMinutesText) + ": " + std::to_string(s.minutes) + "\n";
  const std::vector<ControllerRows> all = AllRows(params);
  if (all.empty()) return out + "Названий групп нет\n";
  out += "Названия групп:\n";
  for (const ControllerRows& c : all) {
    // Leading spaces of the list text give way to the report's own indent. A text of spaces alone
    // is kept as it is, since substr from npos would throw.
    const size_t first = c.text.find_first_not_of(' ');
    out += "  " + (first == std::string::npos ? c.text : c.text.substr(first)) + "\n";
    for (const ConsoleGroupRow& r : c.rows)
      out += "    " + std::to_string(r.group) + "  " + OneLineText(r.name) + "\n";
  }
  return out;
}

}  // namespace tvm
