/*
 * Turns a command line into one headless run and an exit status. Main serves the two print flags,
 * parses the options, looks the command up in kCommands, answers version and help requests, and
 * otherwise calls the row's run function. Scan and MemoryImage check their options before touching
 * the bus, then take a Connection through setup, opening, the work itself and End. Simulate plays
 * the other side: it serves a simulated bus on a pseudo-terminal until a signal stops it.
 */
#include "app/cli/commands.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "app/cli/connection.h"
#include "app/cli/events_command.h"
#include "app/cli/gsm_command.h"
#include "app/cli/health_command.h"
#include "app/cli/keys_command.h"
#include "app/cli/headless_bus.h"
#include "app/cli/options.h"
#include "app/cli/show.h"
#include "app/cli/site_command.h"
#include "app/cli/stop_signals.h"
#include "app/cli/usage.h"
#include "app/cli/verify_command.h"
#include "base/messages.h"
#include "config/answering_flow_ui.h"
#include "config/memory_image_flow.h"
#include "link/frame_trace.h"
#include "sim/pty_server.h"
#include "sim/scene.h"
#include "tree/device_tree.h"

namespace tvm::cli {

namespace {

int Scan(const Options& o) {
  if (o.bus == BusKind::kNone) {
    return UsageError(o.command,
                      "Команде scan нужен ключ --demo, --sim, --port или --offline");
  }
  // scan takes no words of its own, so `scan foo` is refused rather than run with foo ignored.
  if (!o.positional.empty()) return UsageError(o.command, StrayWord(o));
  Connection c;
  // A failed Setup returns directly. From Open onwards the exits go through End, which closes the
  // session and gives the exit status.
  if (!c.Setup(o)) return kExitFailure;
  if (!c.Open()) return c.End(false);
  // Once a step fails, the later ones are skipped but End still runs, since closing may have to
  // write a Z90's GSM parameters back. A false from AwaitSearch also skips the device check, so a
  // search that was cut short is not reported as an empty bus.
  bool ok = c.AwaitSearch();
  if (ok && !c.AnyDevice()) {
    Fail("Ни одно устройство на шине не ответило");
    ok = false;
  }
  // A tree that could not be written whole is a failure too: with standard output on a full disk,
  // ok turns false and the status is 1 although the devices were found.
  if (ok) ok = PrintResult(c.app().tree().DumpTree());
  return c.End(ok);
}

// save-hex and load-hex: the flows of the controller dialog for a Z90 (or a GSM module).
int MemoryImage(const Options& o, bool save) {
  // A negative address stands for one that was not given. Exactly one word, the file, is accepted:
  // `save-hex --demo --address 5 a.hex` passes, while `save-hex --demo` or a second file name ends
  // here.
  if (o.bus == BusKind::kNone || o.address < 0 || o.positional.size() != 1) {
    return UsageError(o.command,
                      "Команде " + o.command +
                          " нужны ключ --address, ФАЙЛ и один из ключей --demo, --sim, --port, "
                          "--offline");
  }
  // An empty argument still counts as a word, so a quoted empty string gives size 1 and passes the
  // check above. It is caught here, before the port is opened.
  if (o.positional[0].empty())
    return UsageError(o.command, "Команде " + o.command + " нужно имя ФАЙЛА, а не пустая строка");
  // Negative values are gone by now and the option accepts addresses from 1 to 255, so the cast
  // loses nothing.
  const uint8_t address = static_cast<uint8_t>(o.address);
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  // Two types are acceptable here. The text completes the refusal for another one, as with the
  // demo bus's Z7100 at address 20.
  const uint8_t type =
      c.OpenAndFind(address, {kTypeZ90, kTypeGsm}, "контроллер Z90 и не GSM модуль");
  if (type == kTypeNone) return c.End(false);
  // Both device types are served by the same flow interface, so nothing below asks for the type
  // again. The flow is reached through c and must not be used after it.
  MemoryImageFlow& flow = type == kTypeZ90 ? c.app().z90Images() : c.app().gsmImages();
  // Questions are answered by --yes and told on standard error with their answer, as are the
  // errors; the file is the one named on the command line.
  AnsweringFlowUi ui(o.yes, o.positional[0]);
  // The answer is present for questions, and a plain message gets no suffix. A string_view need
  // not end in a zero byte, hence the explicit length in the format.
  ui.tell = [](std::string_view text, std::optional<bool> answer) {
    const char* given = "";
    if (answer) given = *answer ? " (--yes: Да)" : " (без --yes: Нет)";
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(text.size()), text.data(), given);
  };
  const FlowStart start = save ? flow.Save(ui, address) : flow.Load(ui, address);
  // Without kStarted there is no transfer to wait for or cancel, so the run ends before any words
  // about lost data are chosen.
  if (start != FlowStart::kStarted) return c.End(false);
  // What a broken-off transfer leaves behind differs by direction: a save has not replaced the
  // file, while a load may already have changed part of the device's memory.
  const std::string_view lost = save ? "файл не сохранён" : "память могла быть записана частично";
  // Run repeats the function until it returns true, a signal arrives or the limit passes. The
  // bus's search limit serves as the time limit of the transfer as well.
  c.Run(
      [&] {
        // Poll moves the transfer forward, so it goes before the flag is read. The flag says just
        // that the flow is over, not that it went well.
        flow.Poll();
        return save ? !flow.saving() : !flow.loading();
      },
      c.bus().SearchLimitMs());
  // A flag still set means that Run returned before the flow was done. Cancel has to come before
  // End, so that the frames that close the session are not mixed with those of the transfer.
  if (save ? flow.saving() : flow.loading()) {
    // Stopped by a signal or out of time: nothing more of the transfer goes out.
    flow.Cancel();
    // Zero means that time ran out. After a signal this message is left out and the words in lost
    // go out with End's, as in «Прервано по сигналу SIGINT: файл не сохранён» with status 130.
    if (StopSignal() == 0)
      Fail("Передача не завершилась за отведённое время: " + std::string(lost));
  }
  // A flow that has stopped need not have succeeded, so the outcome decides and not the cleared
  // flag.
  const bool done = save ? flow.saveOutcome() == SaveOutcome::kSaved
                         : flow.loadOutcome() == LoadOutcome::kWritten;
  // A finished transfer hands End an empty text. Otherwise a signal that comes while the port is
  // closing could be reported as an unsaved file.
  return c.End(done, done ? std::string_view() : lost);
}

// The order of steps matters: the scene is checked before a terminal exists, signals are blocked
// before Start, and the path is printed before Serve takes over.
int Simulate(const Options& o) {
  if (!o.pty) {
    return UsageError(o.command, "Команде simulate нужен ключ --pty");
  }
  if (!o.positional.empty()) return UsageError(o.command, StrayWord(o));
  // Without --scene the built-in demo text is parsed instead of a file. Both ways give a
  // SceneResult, so one check below covers the errors of either.
  const sim::SceneResult scene =
      o.scenePath.empty() ? sim::ParseScene(sim::DemoSceneText()) : sim::LoadScene(o.scenePath);
  if (!scene) {
    Fail(scene.error);
    return kExitFailure;
  }
  sim::PtyServer server;
  // The devices are put on the bus before Start, so a client that opens the terminal at once finds
  // them there.
  sim::PopulateBus(*scene.scene, server.bus());
  std::string error;

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A signalfd receives blocked signals; unblocked ones would be handled the usual way and bypass
  // the descriptor. Blocking this early also keeps a SIGTERM that arrives before Serve pending, to
  // be read from stopFd later.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  const std::string path = server.Start(error);
  // An empty path is the sign of failure, and the reason is then in error.
  if (path.empty()) {
    Fail(error);
    return kExitFailure;
  }
  // This has to be out before Serve, which returns only when the server stops or fails. The
  // newline matters as well: a process reading the output tells a whole path from a half-written
  // one by it, as StartPtyServer in the tests does.
  if (!PrintResult(path + "\n")) return kExitFailure;
  // Being stopped through stopFd is the normal end of a server and gives kExitOk, unlike a
  // save-hex cut short by a signal, which exits with 128 plus the signal number.
  const bool ok = server.Serve(stopFd, error);
  if (!ok) Fail(error);
  close(stopFd);
  return ok ? kExitOk : kExitFailure;
}

// Builds the list from ShowKinds(), so a new kind appears here without a second edit.
std::string ShowWords() {
  std::string words;
  // The separator goes before a name unless the list is still empty: "timers" is added bare, then
  // " reactions", giving "timers reactions" with no space at either end.
  for (const ShowKind& kind : ShowKinds())
    words += (words.empty() ? "" : " ") + std::string(kind.name);
  return words;
}
// Words are separated by spaces and split on whitespace by their readers, so a single word cannot
// contain a space.
std::string GsmWords() { return "dial"; }
std::string KeysWords() { return "export import"; }

// The run field takes a function of Options alone, so these two fix the direction that MemoryImage
// needs.
int Save(const Options& o) { return MemoryImage(o, true); }
int Load(const Options& o) { return MemoryImage(o, false); }

// One row per command: the texts of --help, of the manual page and of the completion, and the
// function that runs it. The row without a name is the window.
constexpr CommandSpec kCommands[] = {
    {"", "[--demo] [--port УСТРОЙСТВО] [--offline ПАПКА] [--only А[,Б...]] [--fast | --no-fast] "
     "[--search-wait МС] [--verify | --no-verify] [--screenshot ФАЙЛ] [--settings ПАПКА] "
     "[--trace ФАЙЛ]", "окно программы",
     "Открывает окно программы. Номер порта выбирается рядом с кнопкой «COM»: последовательные "
     "адаптеры этой машины, пути из --port, с --demo демонстрационная шина и, с --offline, "
     "копия объекта из резервной копии в ПАПКЕ (изменения записываются в ПАПКУ, когда окно "
     "закрывается). Без дисплея вместо окна выполняется scan --demo.",
     "--demo --port --offline --only --fast --no-fast --search-wait --verify --no-verify "
     "--screenshot --settings --trace --capture",
     nullptr},
    {"scan", "[--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | "
     "--offline ПАПКА] [--trace ФАЙЛ]",
     "найти устройства на шине и вывести дерево",
     "Открывает порт, опрашивает адреса шины с 1 по 255, ждёт конца первого чтения каждого "
     "найденного устройства и выводит дерево устройств: по элементу в строке, отступ в два "
     "пробела на уровень, текст элемента и номер значка в квадратных скобках. Закрывает порт, "
     "как кнопка «COM»: если найден контроллер Z90, сначала записывает обратно параметры GSM, "
     "выключенные на время связи.",
     "--demo --sim --port --offline --trace --capture --only --fast --search-wait "
     "--verify --no-verify", Scan},
    {"save-hex",
     "--address АДРЕС ФАЙЛ [--yes] [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | "
     "--offline ПАПКА] [--trace ФАЙЛ]",
     "сохранить память контроллера Z90 или GSM модуля в файл HEX",
     "Читает всю память контроллера Z90 или GSM модуля с адресом АДРЕС и сохраняет её в ФАЙЛ в "
     "формате Intel HEX. Файл пишется во временный файл рядом и заменяет ФАЙЛ, только когда "
     "прочитано всё: если устройство перестало отвечать, прежний ФАЙЛ остаётся как был. "
     "Существующий ФАЙЛ заменяется только с --yes.",
     "--address --yes --demo --sim --port --offline --trace --capture --only --fast --search-wait "
     "--verify --no-verify", Save},
    {"load-hex",
     "--address АДРЕС ФАЙЛ [--yes] [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | "
     "--offline ПАПКА] [--trace ФАЙЛ]",
     "записать файл HEX в память контроллера Z90 или GSM модуля",
     "Записывает ФАЙЛ Intel HEX в память контроллера Z90 или GSM модуля с адресом АДРЕС. "
     "Без --yes на вопрос «Будут заменены все настройки. Заменять?» отвечается «Нет». Файл "
     "для устройства другого вида или с неверными записями отвергается до записи.",
     "--address --yes --demo --sim --port --offline --trace --capture --only --fast --search-wait "
     "--verify --no-verify", Load},
    {"verify",
     "--address АДРЕС ФАЙЛ [--json] [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО] [--trace ФАЙЛ]",
     "сравнить память контроллера Z90 или GSM модуля с файлом HEX",
     "Читает память контроллера Z90 или GSM модуля с адресом АДРЕС, как save-hex, и сравнивает её "
     "с ФАЙЛОМ Intel HEX там, где load-hex записал бы байты файла: без байтов, которые load-hex не "
     "пишет (адрес и тип устройства, у Z90 — 541..573), и без байтов 59..61 Z90 (опрос GSM и "
     "отправка SMS, выключенные на время связи, и адрес GSM модуля, который load-hex заменяет "
     "адресом модуля этой шины). Выводит несовпадающие адреса подряд одной строкой: область, "
     "адреса, байты файла и устройства (с --json — в формате JSON). Код 0 — память совпадает с "
     "файлом, 1 — отличается, 2 — сравнить не удалось: нет устройства, устройство другого вида, "
     "файл не прочитан или с неверными записями (такой файл отвергается до открытия порта), "
     "устройство перестало отвечать или прочитанное не подтвердилось проверкой (--verify).",
     "--address --json --demo --sim --port --offline --trace --capture --only --fast "
     "--search-wait --verify --no-verify", Verify},
    {"backup",
     "ПАПКА [--yes] [--only А[,Б...]] [--fast] [--verify | --no-verify] [--demo | --sim СЦЕНА.json "
     "| --port УСТРОЙСТВО | --offline ПАПКА] [--trace ФАЙЛ] | --offline-new ПАПКА --devices "
     "ТИП@АДРЕС[,...] [--yes]",
     "сохранить все устройства шины в папку резервной копии",
     "Один поиск, затем каждое найденное устройство читается и сохраняется в ПАПКУ: site.json с "
     "суммами SHA-256, для контроллера Z90 файл HEX (как save-hex), файл ключей (как keys "
     "export) и JSON словами окон, для GSM модуля HEX и JSON, для пульта PU70 HEX и JSON, для "
     "Z7100 и Z7200 JSON. Папка пишется под временным именем рядом и получает имя ПАПКИ в конце: "
     "прерванная или неудачная копия не оставляет половины папки. Существующая ПАПКА (резервная "
     "копия или пустая) заменяется только с --yes. С --offline-new шина не нужна: в ПАПКЕ "
     "создаётся резервная копия объекта, которого ещё нет, из устройств --devices (ТИП@АДРЕС "
     "через запятую, типы Z90, GSM, PU70, Z7100, Z7200, адреса от 1 до 255, каждый адрес один "
     "раз) с заводским содержимым; её настраивают без объекта с --offline ПАПКА.",
     "--yes --demo --sim --port --offline --offline-new --devices --trace --capture --only --fast "
     "--search-wait --verify --no-verify",
     Backup},
    {"diff",
     "ПАПКА_А ПАПКА_Б | ПАПКА [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | --offline ПАПКА] "
     "[--address АДРЕС] [--json]",
     "показать отличия двух резервных копий или копии и шины",
     "Сравнивает две резервные копии или копию с устройствами шины и выводит по строке на каждое "
     "отличие словами окон: устройство, что было → что стало; устройства добавленные и "
     "отсутствующие; байты, которые не показывает ни одно окно, — их диапазоном. С --json — "
     "массив объектов (device, area, item, field, old, new). Код 0 — копии совпадают, 1 — "
     "отличаются, 2 — ошибка.",
     "--address --json --demo --sim --port --offline --trace --capture --only --fast "
     "--search-wait --verify --no-verify",
     Diff},
    {"restore",
     "ПАПКА [--address АДРЕС [--to АДРЕС]] [--dry-run] [--yes] [--fast] [--verify | --no-verify] "
     "[--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | --offline ПАПКА] [--trace ФАЙЛ]",
     "записать в устройства то, чем они отличаются от резервной копии",
     "Проверяет всю ПАПКУ до открытия порта, ищет устройства, читает каждое устройство копии по "
     "его адресу (с --address — одно, с --to — в устройство того же типа по другому адресу), "
     "выводит отличия, как diff, и после одного вопроса (без --yes ответ «Нет») записывает только "
     "куски памяти, которые отличаются (правила load-hex), и делает таблицу ключей равной "
     "копии. Устройство, которого нет или которое другого типа, называется и пропускается (код "
     "1). С --dry-run только выводит отличия.",
     "--address --to --dry-run --yes --demo --sim --port --offline --trace --capture --only "
     "--fast --search-wait --verify --no-verify",
     Restore},
    {"simulate", "[--scene СЦЕНА.json] --pty", "имитировать устройства шины на псевдотерминале",
     "Имитирует устройства сцены (без --scene — демонстрационной шины) на псевдотерминале и "
     "выводит путь к другому его концу первой строкой; работает до остановки (Ctrl+C). Этот "
     "путь можно передать другой копии программы в --port.",
     "--scene --pty", Simulate},
    {"show",
     "ВИД --address АДРЕС [--json] [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | "
     "--offline ПАПКА] [--trace ФАЙЛ]",
     "вывести, что хранит устройство (таймеры, реакции, ключи, GSM модуль)",
     "Читает с устройства по адресу АДРЕС то, что называет ВИД, и выводит это текстом или, с "
     "--json, в формате JSON: timers и reactions — таймеры и реакции контроллера Z90, keys — "
     "его таблицу ключей (ключ в строке, тексты столбцов окна «Ключи»), gsm — "
     "задачи, телефонную книгу и белый список GSM модуля, bindings — привязки событий "
     "контроллера Z90 к задачам GSM модуля.",
     "--address --json --demo --sim --port --offline --trace --capture --only --fast --search-wait "
     "--verify --no-verify", Show, ShowWords},
    {"gsm",
     "dial --address АДРЕС НОМЕР [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | "
     "--offline ПАПКА] [--trace ФАЙЛ]",
     "проверка связи: GSM модуль звонит на НОМЕР",
     "Велит GSM модулю по адресу АДРЕС позвонить на НОМЕР и выводит состояние модема, пока "
     "звонок не закончится.",
     "--address --demo --sim --port --offline --trace --capture --only --fast --search-wait "
     "--verify --no-verify", Gsm, GsmWords},
    {"keys",
     "export|import --address АДРЕС ФАЙЛ [--yes] [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО "
     "| --offline ПАПКА] "
     "[--trace ФАЙЛ]",
     "перенести ключи контроллера Z90 в файл ключей и из него",
     "export записывает таблицу ключей контроллера Z90 по адресу АДРЕС в ФАЙЛ ключей, как кнопка "
     "«Сохранить ключи» окна «Ключи»; существующий ФАЙЛ заменяется только с --yes. import "
     "добавляет ключи из ФАЙЛА к ключам контроллера, как «Загрузить ключи», и записывает таблицу, "
     "как «OK»: ключ, который уже есть, заменяется только с --yes (без него он остаётся и "
     "называется в сообщении). Файл с ошибкой не записывается вовсе. Код 0 — только когда "
     "контроллер подтвердил каждую запись.",
     "--address --yes --demo --sim --port --offline --trace --capture --only --fast --search-wait "
     "--verify --no-verify", Keys, KeysWords},
    {"events",
     "[--follow [--no-pace]] [--json] [--address АДРЕС] [--demo | --sim СЦЕНА.json | --port "
     "УСТРОЙСТВО | --offline ПАПКА] [--trace ФАЙЛ]",
     "выводить события контроллеров",
     "Открывает порт, ищет устройства и выводит каждое событие контроллеров строкой, как в окне "
     "«Просмотр событий» (с --json: объектом JSON в строке; с --address: только событий "
     "контроллера АДРЕС). Без --follow заканчивает, когда событий больше нет; с --follow "
     "работает до SIGINT или SIGTERM и тогда закрывает порт, как кнопка «COM», с записью "
     "параметров GSM. Каждая строка выводится сразу.",
     "--follow --no-pace --json --address --demo --sim --port --offline --trace --capture --only "
     "--fast --verify --no-verify",
     Events},
    {"health",
     "[--seconds N | --watch [--no-pace]] [--json] [--address АДРЕС] [--demo | --sim СЦЕНА.json "
     "| --port УСТРОЙСТВО] [--trace ФАЙЛ]",
     "проверить линию: ответы, потери и время ответа каждого устройства",
     "Открывает порт, ищет устройства и следит за линией N секунд (без --seconds 30): для "
     "каждого устройства выводит строку — сколько кадров ему послано, сколько ответов пришло "
     "целыми, без ответа и искажёнными, сколько кадров повторено, сколько раз оно пропадало, "
     "долю потерянных байтов ответа, время ответа (мин, медиана, 95 %, макс) и вывод словами "
     "(«связь в норме», «потери 3 %», «искажения 2 %», «нет ответа»), затем то же для всей "
     "линии. С --watch выводит такую сводку каждые 5 секунд до SIGINT или SIGTERM. С --json — "
     "объект JSON. На имитируемой шине (--demo, --sim) секунды идут без ожидания.",
     "--seconds --watch --no-pace --json --address --demo --sim --port --offline --trace "
     "--capture --only --fast --search-wait --verify --no-verify",
     Health},
};

}  // namespace

// The span views a static array and stays valid for the whole run. It includes the window's row,
// with its empty name and null run, which a caller listing commands has to skip.
std::span<const CommandSpec> CommandTable() { return kCommands; }

// The order of the checks decides what wins: print flags, parse errors, an unknown command,
// --version, --help, and last the run itself. So `frobnicate --help` ends with status 2 and not
// with a help text.
int Main(int argc, char** argv) {
  // Done before anything else, so that a stop request is already looked after when a command opens
  // its port.
  InstallStopSignals();
  // The whole line is searched before parsing, so `scan --print-manual-page` prints the manual too
  // and ParseOptions is not reached.
  for (int i = 1; i < argc; ++i) {
    // For the build: the manual page and the completion are made from the tables.
    const std::string_view arg = argv[i];
    if (arg == "--print-manual-page") return PrintResult(ManualPage()) ? kExitOk : kExitFailure;
    if (arg == "--print-bash-completion")
      return PrintResult(BashCompletion()) ? kExitOk : kExitFailure;
  }
  std::string error;
  const auto options = ParseOptions(argc, argv, error);
  if (!options) {
    Fail(error);
    // The command the mistake was made for, when one is named.
    const CommandSpec* command = nullptr;
    // A failed parse leaves no Options, so the raw arguments are searched and the first one that
    // FindCommand knows wins: `scan --bogus` gets scan's usage. Empty words are skipped because
    // the table has a row with an empty name. Without a match the pointer stays null and the
    // general usage is shown.
    for (int i = 1; i < argc && command == nullptr; ++i)
      if (argv[i][0] != '\0') command = FindCommand(argv[i]);
    std::fputs(ShortUsage(command).c_str(), stderr);
    return kExitUsage;
  }
  const Options& o = *options;
  // Null covers two cases at this point, no command given and a name that is not in the table. The
  // next check removes the second, so below it null means that no command was given.
  const CommandSpec* command = o.command.empty() ? nullptr : FindCommand(o.command);
  // The test of run also refuses a row that has no function, which keeps the call at the end from
  // going through a null pointer.
  if (!o.command.empty() && (command == nullptr || command->run == nullptr)) {
    Fail("Неизвестная команда " + QuoteName(o.command));
    std::fputs(ShortUsage(nullptr).c_str(), stderr);
    return kExitUsage;
  }
  if (o.version) return PrintResult(VersionText()) ? kExitOk : kExitFailure;
  if (o.help) {
    // `scan --help` gets scan's own text, while `--demo --help` names no command and gets the
    // overall one. Help that was asked for goes out as a result with status 0, unlike the usage
    // after a mistake.
    const std::string text = command != nullptr ? CommandHelp(*command) : OverallHelp();
    return PrintResult(text) ? kExitOk : kExitFailure;
  }
  // Reached by a line such as `--demo` alone. Nothing here opens a window, so options without a
  // command count as a usage mistake.
  if (command == nullptr) {
    std::fputs(ShortUsage(nullptr).c_str(), stderr);
    return kExitUsage;
  }
  // Both command and its run are known to be non-null here, and the value returned becomes the
  // exit status.
  return command->run(o);
}

}  // namespace tvm::cli
