/*
 * Places one test call through a GSM module on the bus. The arguments and the number are checked
 * before any connection is set up, so a mistake in them costs no bus traffic. The dialling code
 * then drives the bus through a callback into the connection and hands back each line to print,
 * and the exit status joins its result with that of the printing.
 */
#include "app/cli/gsm_command.h"

#include "app/cli/connection.h"
#include "app/cli/usage.h"
#include "gsm/gsm_numbers.h"
#include "gsm/gsm_report.h"

namespace tvm::cli {

int Gsm(const Options& o) {
  if (o.positional.size() != 2 || o.positional[0] != "dial" || o.bus == BusKind::kNone ||
      o.address < 0)
    return UsageError(o.command,
                      "Команде gsm нужны dial, ключ --address, НОМЕР и один из "
                      "ключей --demo, --sim, --port, --offline");
  // The number as the call test's field takes it: what the field would cut or refuse is refused.
  if (!gsm::DialNumberTyped(o.positional[1]))
    return UsageError(o.command, "НОМЕР для дозвона: от 1 до " +
                                     std::to_string(gsm::kNumberMaxLength) +
                                     " знаков, только цифры и «+», а не " +
                                     QuoteName(o.positional[1]));
  const uint8_t address = static_cast<uint8_t>(o.address);
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (c.OpenAndFind(address, {kTypeGsm}, "GSM модуль") == kTypeNone) return c.End(false);
  const ReportContext context{
      c.app().engine(),
      [&c](const std::function<bool()>& done, int64_t limitMs) { return c.Run(done, limitMs); },
      c.bus().SearchLimitMs(), address, o.json};
  // One failed line keeps this false to the end. PrintResult stands before `&& printed`, so later
  // lines are still attempted.
  bool printed = true;
  const ReportOutput out =
      gsm::GsmDial(context, c.app().gsm(), o.positional[1],
                   [&](const std::string& line) { printed = PrintResult(line + "\n") && printed; });
  // After a stop signal the dialling error is not reported here.
  if (!out.ok && StopSignal() == 0) Fail(out.error);
  return c.End(out.ok && printed, "дозвон не завершён");
}

}  // namespace tvm::cli
