/*
 * Prints one device's report, chosen from a table by the name the user typed. Show checks the
 * arguments, looks up the row, opens the bus and requires a device of the row's type at the
 * address, then calls the row's function with the engine, a wait function and its limit. The text
 * goes out only when the report succeeded and no read failed its verification meanwhile. Once the
 * connection is set up, its End gives the exit status.
 */
#include "app/cli/show.h"

#include <cstdio>

#include "app/cli/connection.h"
#include "app/cli/usage.h"
#include "automation/automation_report.h"
#include "gsm/gsm_report.h"
#include "console/console_report.h"
#include "keys/keys_report.h"

namespace tvm::cli {

namespace {

// The kinds, one row per report.
constexpr ShowKind kKinds[] = {
    {"timers", kTypeZ90, "контроллер Z90",
     [](AppConnection&, const ReportContext& c) { return TimersReport(c); }},
    {"reactions", kTypeZ90, "контроллер Z90",
     [](AppConnection& app, const ReportContext& c) {
       return ReactionsReport(c, app.reactions());
     }},
    {"gsm", kTypeGsm, "GSM модуль",
     [](AppConnection& app, const ReportContext& c) { return gsm::GsmReport(c, app.gsm()); }},
    {"console", kTypePu70, "пульт PU70",
     [](AppConnection& app, const ReportContext& c) {
       return ConsoleReport(c, app.consoleParams(), app.tree());
     }},
    {"keys", kTypeZ90, "контроллер Z90",
     [](AppConnection& app, const ReportContext& c) { return KeysReport(c, app.keys()); }},
    {"bindings", kTypeZ90, "контроллер Z90",
     [](AppConnection& app, const ReportContext& c) {
       return gsm::BindingsReport(c, app.gsm());
     }},
};

const ShowKind* FindKind(std::string_view name) {
  for (const ShowKind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

}  // namespace

std::span<const ShowKind> ShowKinds() { return kKinds; }

// Built from the table, so the usage and unknown-kind messages name a new row without further
// edits.
std::string ShowKindNames() {
  std::string names;
  for (const ShowKind& kind : kKinds) {
    if (!names.empty()) names += '|';
    names += kind.name;
  }
  return names;
}

int Show(const Options& o) {
  if (o.positional.size() != 1 || o.bus == BusKind::kNone || o.address < 0)
    return UsageError(o.command, "Команде show нужны ВИД (" + ShowKindNames() +
                                     "), ключ --address и один из ключей --demo, --sim, "
                                     "--port, --offline");
  const ShowKind* kind = FindKind(o.positional[0]);
  if (kind == nullptr)
    return UsageError(o.command, "Неизвестный вид " + QuoteName(o.positional[0]) + " (есть " +
                                     ShowKindNames() + ")");
  const uint8_t address = static_cast<uint8_t>(o.address);
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (c.OpenAndFind(address, {kind->deviceType}, kind->typeName) == kTypeNone) return c.End(false);
  const ReportContext context{
      c.app().engine(),
      [&c](const std::function<bool()>& done, int64_t limitMs) { return c.Run(done, limitMs); },
      c.bus().SearchLimitMs(), address, o.json};
  // Counted before the report runs, so failures from opening and searching are not held against
  // it.
  const int failuresBefore = c.app().engine().transferFailures();
  ReportOutput out = kind->run(c.app(), context);
  // A read that failed its verification (the engine has named it) makes the whole report
  // untrustworthy, whatever the report made of it.
  if (c.app().engine().transferFailures() != failuresBefore) {
    // Decides below whether the text is printed, so clearing it here holds back even a complete
    // report.
    out.ok = false;
    out.error = "Прочитанное не подтвердилось проверкой: ничего не выведено";
  }
  if (!out.note.empty()) Fail(out.note);
  if (!out.ok && StopSignal() == 0) Fail(out.error);
  // The text is printed only for a good report, and a failed print reaches End as a failure too.
  return c.End(out.ok && PrintResult(out.text));
}

}  // namespace tvm::cli
