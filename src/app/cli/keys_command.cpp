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

}  // namespace

int Keys(const Options& o) {
  if (o.positional.size() != 2 || (o.positional[0] != "export" && o.positional[0] != "import") ||
      o.bus == BusKind::kNone || o.address < 0)
    return UsageError(o.command, "Команде keys нужны export или import, --address АДРЕС, ФАЙЛ и "
                                 "--demo, --sim или --port");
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
  if (!c.Open() || !c.AwaitSearch()) return c.End(false);
  const uint8_t type = c.app().session().devices[address].type;
  if (type != kTypeZ90) {
    Fail(type == kTypeNone
             ? "По адресу " + std::to_string(address) + " ни одно устройство не ответило"
             : "Устройство по адресу " + std::to_string(address) + " не контроллер Z90");
    return c.End(false);
  }

  AccessKeys& keys = c.app().keys();
  ConsoleKeyUi ui(o.yes, o.positional[1]);
  KeyDialogModel dialog(keys, ui);
  const Session& s = c.app().session();
  const auto absent = [&] { return s.devices[address].presence == 0; };
  dialog.Open(address);
  c.Run([&] { return dialog.loaded() || dialog.damaged() || absent(); }, c.bus().SearchLimitMs());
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
  c.Run(
      [&] {
        keys.Poll();
        return dialog.closed();
      },
      c.bus().SearchLimitMs());
  const bool written = dialog.closed() && dialog.outcome() == KeySaveOutcome::kWritten;
  if (!written && dialog.outcome() == KeySaveOutcome::kNotPresent)
    Fail("Контроллер не отвечает: ключи не записаны");
  return c.End(written, "таблица ключей могла быть записана не полностью");
}

}  // namespace tvm::cli
