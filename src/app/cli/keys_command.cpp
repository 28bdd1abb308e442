#include "app/cli/keys_command.h"

#include "app/cli/connection.h"
#include "app/cli/usage.h"
#include "keys/key_dialog.h"

namespace tvm::cli {

namespace {

// The key dialog without its window: the file is the one named on the command line, the
// questions are answered by --yes, and what a box would show goes to standard error.
class ConsoleKeyUi final : public KeyDialogUi {
 public:
  ConsoleKeyUi(bool yes, std::string file) : yes_(yes), file_(std::move(file)) {}
  bool AskYesNo(std::string_view text, std::string_view caption, KeyMessageIcon) override {
    if (caption == kKeyReplaceCaption && !yes_) {
      // A key of the file the controller already has: it keeps what it has.
      std::fprintf(stderr, "%.*s (без --yes: Нет, ключ оставлен как был)\n",
                   static_cast<int>(text.size()), text.data());
      ++keysKept;
      return false;
    }
    std::fprintf(stderr, "%.*s %s\n", static_cast<int>(text.size()), text.data(),
                 yes_ ? "(--yes: Да)" : "(без --yes: Нет)");
    if (!yes_) ++declined;
    return yes_;
  }
  void ShowError(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    ++errors;
  }
  std::optional<std::string> AskFileName(bool) override { return file_; }
  void Close() override { closed = true; }

  int errors = 0;
  int declined = 0;
  int keysKept = 0;
  bool closed = false;

 private:
  bool yes_;
  std::string file_;
};


// How often the progress of a long key save is told: at every tenth of its records.
constexpr size_t kProgressSteps = 10;
// A save of which the controller acknowledges nothing for this long is given up.
constexpr int64_t kStallLimitMs = 60000;
constexpr int64_t kSliceMs = 1000;

void TellProgress(const KeySaveProgress& p, size_t& told) {
  if (p.total == 0) return;
  const size_t step = p.written * kProgressSteps / p.total;
  if (step <= told) return;
  told = step;
  std::fprintf(stderr, "Записано записей ключей: %zu из %zu\n", p.written, p.total);
}

// What became of the table after a save that did not end: the records written, and which keys
// the controller's table now lacks.
std::string SaveLeft(const KeySaveProgress& p) {
  std::string text = "записано записей ключей " + std::to_string(p.written) + " из " +
                     std::to_string(p.total);
  if (p.newRecords <= p.oldRecords) {
    if (p.written < p.total) text += ", остальные записи таблицы остались прежними";
    return text;
  }
  if (p.trimmedTo) {
    text += "; таблица ключей контроллера укорочена до записанных, ключей в ней: " +
            std::to_string(*p.trimmedTo);
    if (*p.trimmedTo < p.newRecords)
      text += ", ключи с " + std::to_string(*p.trimmedTo + 1) + " по " +
              std::to_string(p.newRecords) + " (по порядку таблицы) не записаны";
    return text;
  }
  return text + "; конец таблицы ключей не исправлен: записи с " +
         std::to_string(p.safeRecords + 1) + " по " + std::to_string(p.newRecords) +
         " могут быть пустыми";
}

// Runs the save that OK started until the controller has acknowledged every write. Its
// progress goes to standard error. It is given up when the controller acknowledges nothing for
// a while or a stop signal comes; the table's end is then written back to the records written
// (after the controller answers again, when it had stopped answering), so that it never ends in
// blank records.
bool RunKeySave(Connection& c, AccessKeys& keys, KeyDialogModel& dialog) {
  size_t told = 0;
  size_t acknowledged = 0;
  int64_t stalledMs = 0;
  const auto saving = [&] {
    keys.Poll();
    return !dialog.closed();
  };
  while (saving() && StopSignal() == 0 && stalledMs < kStallLimitMs) {
    c.Run([&] { return !saving(); }, kSliceMs);
    const KeySaveProgress& p = keys.progress();
    stalledMs = p.acknowledged == acknowledged ? stalledMs + kSliceMs : 0;
    acknowledged = p.acknowledged;
    TellProgress(p, told);
  }
  if (dialog.closed() && dialog.outcome() == KeySaveOutcome::kWritten) return true;
  if (!dialog.closed()) {
    if (StopSignal() == 0)
      Fail("Контроллер Z90 по адресу " + std::to_string(keys.address()) +
           " не подтвердил ни одной записи за " + std::to_string(kStallLimitMs / 1000) +
           " с: запись ключей прекращена");
    keys.GiveUp();
  } else if (dialog.outcome() == KeySaveOutcome::kPartial) {
    // The controller stopped answering: once it answers again, the end is written back.
    const Session& s = keys.engine().session();
    c.Run([&] { return s.devices[keys.address()].presence != 0; }, Connection::kRereadGraceMs);
    keys.EndAtWrittenRecords();
  }
  // Past a stop signal the engine runs on until that write is answered; a second one cuts it.
  const int signals = StopCount();
  c.bus().RunUntil(
      [&] {
        keys.Poll();
        return (keys.state() != AccessKeys::State::kSaving &&
                keys.state() != AccessKeys::State::kEnding) ||
               StopCount() > std::max(signals, 1);
      },
      kCloseLimitMs);
  return false;
}

}  // namespace

int Keys(const Options& o) {
  if (o.positional.size() != 2 || (o.positional[0] != "export" && o.positional[0] != "import") ||
      o.bus == BusKind::kNone || o.address < 0)
    return UsageError(o.command, "Команде keys нужны export или import, --address АДРЕС, ФАЙЛ и "
                                 "--demo, --sim, --port или --offline");
  if (o.positional[1].empty())
    return UsageError(o.command, "Команде keys нужно имя ФАЙЛА, а не пустая строка");
  const bool exporting = o.positional[0] == "export";
  // A name that can be no key file fails before the bus is searched.
  if (const std::string refused = KeyFileRefusal(exporting, o.positional[1]); !refused.empty()) {
    Fail(refused);
    return kExitFailure;
  }
  const uint8_t address = static_cast<uint8_t>(o.address);
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (c.OpenAndFind(address, {kTypeZ90}, "контроллер Z90") == kTypeNone) return c.End(false);

  AccessKeys& keys = c.app().keys();
  ConsoleKeyUi ui(o.yes, o.positional[1]);
  KeyDialogModel dialog(keys, ui);
  const Session& s = c.app().session();
  const auto absent = [&] { return s.devices[address].presence == 0; };
  dialog.Open(address);
  c.Run(
      [&] {
        keys.Poll();
        return dialog.loaded() || dialog.damaged() || absent();
      },
      c.bus().SearchLimitMs());
  if (!dialog.loaded()) {
    if (!dialog.damaged() && StopSignal() == 0) Fail("Контроллер не ответил на чтение ключей");
    return c.End(false, "ключи не прочитаны");
  }
  // No key is taken from a reader here: the file holds exactly the controller's table.
  c.app().session().linkFlags.Clear(LF_KEY_CAPTURE);

  if (exporting) {
    dialog.SaveFile();
    dialog.Cancel();
    const bool saved = ui.errors == 0 && ui.declined == 0;
    return c.End(saved, saved ? "файл ключей записан" : "файл ключей не записан");
  }

  const size_t before = dialog.rows().size();
  dialog.LoadFile();
  if (ui.errors != 0) {
    // A file that is not a whole key file is not written into the controller at all.
    Fail("Ключи не записаны в контроллер");
    dialog.Cancel();
    return c.End(false);
  }
  std::fprintf(stderr, "Ключей в контроллере: %zu, из файла добавлено: %zu\n", dialog.rows().size(),
               dialog.rows().size() - before);
  dialog.Ok();
  if (RunKeySave(c, keys, dialog)) return c.End(true);
  if (dialog.outcome() == KeySaveOutcome::kNotPresent) {
    if (StopSignal() == 0) Fail("Контроллер не отвечает: ключи не записаны");
    return c.End(false, "ключи не записаны");
  }
  const std::string left = SaveLeft(keys.progress());
  if (StopSignal() == 0) Fail("Ключи записаны не полностью: " + left);
  return c.End(false, left);
}

}  // namespace tvm::cli
