// What the program says about itself: --help (overall and per command), the usage after a
// mistake on the command line, --version, the manual page and the bash completion. All of them
// are made from two tables: the commands (CommandTable() in commands.cpp, one row per command,
// with the window as the row without a name) and the options (OptionTable() in options.cpp).
// A new command or option is one row there, and every text follows.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tvm::cli {

struct Options;
enum class OptionScope;

struct CommandSpec {
  std::string_view name;         // empty: the window (no command)
  std::string_view synopsis;     // the arguments, in the words of the usage
  std::string_view summary;      // one line for the list of commands
  std::string_view description;  // the paragraph of `COMMAND --help` and of the manual page
  std::string_view options;      // the options it takes, separated by blanks
  int (*run)(const Options&);    // null for the window
  // The words its first argument may be (show's kinds, gsm's actions), separated by blanks;
  // null when it takes no such word.
  std::string (*words)() = nullptr;
};

// How the shell completes an option's value.
enum class ValueKind { kNone, kFile, kDevice, kFolder, kWord };

struct OptionSpec {
  std::string_view name;   // "--sim"
  std::string_view value;  // the value's word in the usage ("СЦЕНА.json"); empty for a switch
  ValueKind kind;
  std::string_view help;
  // Stores the option (with its value; empty for a switch) in the options; false with `error`
  // set when the value is no good for `scope`.
  bool (*store)(Options& options, const std::string& value, OptionScope scope, std::string& error);
};

std::span<const CommandSpec> CommandTable();
std::span<const OptionSpec> OptionTable();
const CommandSpec* FindCommand(std::string_view name);
const OptionSpec* FindOption(std::string_view name);

inline constexpr std::string_view kProgramName = "tuvik-mirtan";

// The number of characters of a UTF-8 text (for lining up columns).
size_t Utf8Length(std::string_view text);

// "tuvik-mirtan 0.1" and a line end (--version).
std::string VersionText();
// "tuvik-mirtan 0.1": the program a site backup names as its maker.
std::string ProgramAndVersion();
// `tuvik-mirtan --help`: the forms of the command line, the commands, the options, the exit
// codes. Its first line is "Использование: tuvik-mirtan [КОМАНДА] [КЛЮЧИ]".
std::string OverallHelp();
// `tuvik-mirtan COMMAND --help`: its usage line, what it does, its options.
std::string CommandHelp(const CommandSpec& command);
// After a mistake: the usage line(s) and where to read more (for stderr).
std::string ShortUsage(const CommandSpec* command);
// A mistake on the command line of `command`: prints `message` and the command's usage on
// standard error; returns the exit status 2.
int UsageError(std::string_view command, const std::string& message);
// The mistake of a word given to a command that takes none (scan, simulate, events): "Команде
// scan не нужно слово «WORD»", naming the first such word.
std::string StrayWord(const Options& o);
// The manual page tuvik-mirtan.1 in troff.
std::string ManualPage();
// The bash completion script for the commands and options.
std::string BashCompletion();

}  // namespace tvm::cli
