// The one parser of the command line, for a command and for the window: what each takes, how
// repeated and conflicting options end, and that the option table and the commands' option
// lists name the same options.
#include "app/cli/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/cli/usage.h"

namespace {

using tvm::cli::Options;
using tvm::cli::OptionScope;

// The outcome of one parse: options when it succeeded, otherwise the message.
struct Parsed {
  std::optional<Options> options;
  std::string error;
};

// Builds an argv as main would get it, with a program name in front that the parser skips. The
// pointers are taken after the last insert, because a growing vector would move its strings and
// leave them dangling. No null pointer ends the array, since the parser goes by the count.
Parsed Parse(OptionScope scope, std::initializer_list<const char*> args) {
  std::vector<std::string> texts = {"tuvik-mirtan"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  Parsed p;
  p.options = tvm::cli::ParseOptions(static_cast<int>(argv.size()), argv.data(), p.error, scope);
  return p;
}

// Runs the same options through both scopes. An option that belongs to the other scope gets the
// same message as one that doesn't exist, and the limits of --search-wait start at 0 for the
// window and at 1 for a command.
TEST(OptionParser, EachScopeTakesItsOwnOptionsWithTheMessagesOfTheUsage) {
  const OptionScope command = OptionScope::kCommand, window = OptionScope::kWindow;
  // The argument lists are initialised in place inside the array, which keeps their strings'
  // pointers alive as long as the cases; a list assigned later would not be kept so.
  struct Case {
    OptionScope scope;
    std::initializer_list<const char*> args;
    std::string error;  // empty: parsed
  } cases[] = {
      {window, {"--sim", "scene.json"}, "Неизвестный ключ «--sim»"},
      {window, {"--demo", "scan"}, "Неизвестный ключ «scan»"},
      {command, {"scan", "--no-fast"}, "Неизвестный ключ «--no-fast»"},
      {command, {"scan", "--settings", "dir"}, "Неизвестный ключ «--settings»"},
      {window, {"--demo", "--port", "/dev/ttyUSB0"}, ""},
      {command,
       {"scan", "--demo", "--port", "/dev/ttyUSB0"},
       "Ключи --demo, --sim, --port и --offline исключают друг друга"},
      {command,
       {"scan", "--sim", "x.json", "--offline", "site"},
       "Ключи --demo, --sim, --port и --offline исключают друг друга"},
      {command, {"scan", "--offline", ""}, "Ключу --offline нужно значение, а не пустая строка"},
      {window, {"--offline", "site", "--demo"}, ""},
      {window, {"--offline-new", "site"}, "Неизвестный ключ «--offline-new»"},
      {window, {"--search-wait", "0"}, ""},
      {window,
       {"--search-wait", "-1"},
       "Ключу --search-wait нужно число миллисекунд от 0 до 10000, а не «-1»"},
      {window,
       {"--search-wait", "10001"},
       "Ключу --search-wait нужно число миллисекунд от 0 до 10000, а не «10001»"},
      {command,
       {"scan", "--demo", "--fast", "--search-wait", "0"},
       "Ключу --search-wait нужно число миллисекунд от 1 до 10000, а не «0»"},
      {command,
       {"scan", "--demo", "--search-wait", "20"},
       "Ключ --search-wait действует только вместе с --fast"},
      {window, {"--search-wait", "20"}, ""},
      {window,
       {"--only", "5,"},
       "Ключу --only нужны адреса на шине от 1 до 255 через запятую, а не «5,»"},
      {window, {"--settings"}, "Ключу --settings нужно значение"},
      {window, {"--settings", ""}, "Ключу --settings нужно значение, а не пустая строка"},
      {command,
       {"scan", "--address", "256"},
       "Ключу --address нужен адрес на шине от 1 до 255, а не «256»"},
      // The first mistake from the left is the one told.
      {window,
       {"--only", "0", "--bogus"},
       "Ключу --only нужны адреса на шине от 1 до 255 через запятую, а не «0»"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" ") + a;
    const Parsed p = Parse(c.scope, c.args);
    // Ties the two results together: options exactly when no message is expected. The joined
    // arguments name the failing case.
    EXPECT_EQ(p.options.has_value(), c.error.empty()) << line << ": " << p.error;
    // The full text is compared, so a reworded message must be changed here as well.
    EXPECT_EQ(p.error, c.error) << line;
  }
}

// Covers three ways a repeated option ends: ports and addresses add up, the later of --fast and
// --no-fast holds, and a second bus of another kind is an error for a command but not for the
// window.
TEST(OptionParser, RepeatedOptionsEndAsTheWindowAndTheCommandsUseThem) {
  const Parsed window =
      Parse(OptionScope::kWindow, {"--port", "/dev/ttyUSB0", "--demo", "--port", "/dev/ttyUSB1",
                                   "--only", "3,4", "--only", "9", "--fast", "--no-fast",
                                   "--screenshot", "shot.png", "--settings", "dir"});
  ASSERT_TRUE(window.options) << window.error;
  EXPECT_TRUE(window.options->demo);
  // Both ports are kept in the order given, although --demo stands between them.
  EXPECT_EQ(window.options->ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
  EXPECT_EQ(window.options->only, (std::vector<uint8_t>{3, 4, 9}));
  EXPECT_FALSE(window.options->fast);
  EXPECT_TRUE(window.options->noFast);
  EXPECT_EQ(window.options->screenshot, "shot.png");
  EXPECT_EQ(window.options->settingsDir, "dir");
  // Not given, so it has no value, unlike the 0 in the next parse.
  EXPECT_FALSE(window.options->searchWaitMs);

  // The opposite order of the two switches, to show that the later one wins either way.
  const Parsed later = Parse(OptionScope::kWindow, {"--no-fast", "--fast", "--search-wait", "0"});
  ASSERT_TRUE(later.options) << later.error;
  EXPECT_TRUE(later.options->fast);
  EXPECT_FALSE(later.options->noFast);
  EXPECT_EQ(later.options->searchWaitMs, 0);

  // The two --port options agree on the kind of bus; it is --scene at the end that brings in
  // another kind and fails the parse.
  const Parsed command =
      Parse(OptionScope::kCommand, {"keys", "--port", "/dev/a", "export", "--port", "/dev/b",
                                    "--address", "5", "file.txt", "--scene", "x.json"});
  EXPECT_FALSE(command.options);
  EXPECT_EQ(command.error, "Ключи --demo, --sim, --port и --offline исключают друг друга");
  // The same line without --scene parses, which shows that repeating --port was not the mistake.
  const Parsed keys =
      Parse(OptionScope::kCommand, {"keys", "--port", "/dev/a", "export", "--port", "/dev/b",
                                    "--address", "5", "file.txt", "--yes", "--json"});
  ASSERT_TRUE(keys.options) << keys.error;
  EXPECT_EQ(keys.options->command, "keys");
  // The first word became the command, so these are the words after it, with the options and their
  // values taken out.
  EXPECT_EQ(keys.options->positional, (std::vector<std::string>{"export", "file.txt"}));
  EXPECT_EQ(keys.options->bus, tvm::cli::BusKind::kPort);
  // A command uses the last port given.
  EXPECT_EQ(keys.options->device, "/dev/b");
  EXPECT_EQ(keys.options->address, 5);
  EXPECT_TRUE(keys.options->yes);
  EXPECT_TRUE(keys.options->json);
}

// A row of the option table that no command lists would be an option nobody takes; a name in a
// command's list without its row would be an option the parser refuses.
TEST(OptionParser, TheOptionTableAndTheCommandsNameTheSameOptions) {
  // A set, because several commands may list the same option.
  std::set<std::string> listed;
  for (const tvm::cli::CommandSpec& c : tvm::cli::CommandTable()) {
    // Cuts one name at a time off the front. With no blank left, substr takes the rest and the
    // list becomes empty, which ends the loop.
    std::string_view list = c.options;
    while (!list.empty()) {
      const size_t blank = list.find(' ');
      const std::string name(list.substr(0, blank));
      // Two blanks in a row, or one at the start, give an empty name, which is no option.
      if (!name.empty()) listed.insert(name);
      list = blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
    }
  }
  std::set<std::string> rows;
  for (const tvm::cli::OptionSpec& o : tvm::cli::OptionTable()) {
    rows.insert(std::string(o.name));
    // The parser calls this function without checking it, so a row without one would crash on its
    // first use.
    EXPECT_NE(o.store, nullptr) << o.name;
  }
  // One comparison catches both mistakes, a row nobody lists and a listed name without a row.
  EXPECT_EQ(listed, rows);
}

}  // namespace
