/*
 * Turns the command and option tables into help, usage, manual and completion texts, all returned
 * as strings; only UsageError prints. The plain-text builders share the helpers that split words,
 * align columns and wrap lines, which measure in characters because Cyrillic letters take two
 * bytes each. Table text bound for the manual page goes through Roff instead, and the completion
 * script is assembled from case arms collected in a first pass over the tables. No state is kept
 * between calls, so they need no order.
 */
#include "app/cli/usage.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "app/cli/options.h"
#include "base/messages.h"

#ifndef TM_VERSION
#error "TM_VERSION (the project version) must be defined by the build"
#endif

namespace tvm::cli {

namespace {

// Printed by both --help and the manual page. The rows are text only: the statuses come from code
// such as UsageError (2) and ExitStatusOf (128 + 2, 128 + 15), so a change there has to be
// repeated here.
constexpr std::string_view kExitCodes[][2] = {
    {"0", "выполнено"},
    {"1", "не выполнено: устройство не ответило, файл не записан и т. п. (причина — в сообщении)"},
    {"2", "ошибка в командной строке (использование — в сообщении)"},
    {"130, 143", "прервано сигналом SIGINT или SIGTERM; порт закрыт, как кнопкой «COM»"},
};

// The returned views point into `text`, which must outlive them. Runs of blanks give no empty
// words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    // The last word has no blank after it: find gives npos, which min cuts to the size, and `at`
    // then passes the end. For "a  b" the ends are 1, 2 and 4; the second has end == at and is
    // skipped.
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::string OptionWithValue(const OptionSpec& o) {
  std::string text(o.name);
  if (!o.value.empty()) text += " " + std::string(o.value);
  return text;
}

// The window's row has an empty name, so its line is the program name followed directly by the
// synopsis.
std::string UsageLine(const CommandSpec& c) {
  std::string line(kProgramName);
  if (!c.name.empty()) line += " " + std::string(c.name);
  if (!c.synopsis.empty()) line += " " + std::string(c.synopsis);
  return line;
}

// Rows of two columns, the second starting at the same place.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& [left, right] : rows) width = std::max(width, Utf8Length(left));
  std::string out;
  // With a width of 10, a left text of 4 characters gets 10 - 4 + 2 = 8 blanks and the longest
  // gets 2. The subtraction cannot go below zero, since `width` is the maximum over these same
  // rows.
  for (const auto& [left, right] : rows)
    out += "  " + left + std::string(width - Utf8Length(left) + 2, ' ') + right + "\n";
  return out;
}

// The words of `text` in lines of at most `width` characters.
std::string Wrap(std::string_view text, size_t width) {
  std::string out, line;
  for (std::string_view word : Words(text)) {
    // The 1 is the blank between the words: at width 10, "abcd" and "efghi" just fit (4 + 1 + 5).
    // A word longer than the width is not cut but stands on a line of its own.
    if (!line.empty() && Utf8Length(line) + 1 + Utf8Length(word) > width) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

// Escapes a text for troff: a backslash, and a leading dot or apostrophe.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be typeset as a typographic one; \- keeps a minus, so that option names
      // can be copied and searched for.
      out += "\\-";
    } else {
      out += c;
    }
  }
  // At the start of a line either character would make troff read the text as a request. \& prints
  // nothing but takes the first place. It is added after the loop, so its own backslash is not
  // escaped.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted. "Я" is D0 AF: D0 & C0 = C0
  // counts, AF & C0 = 80 does not, giving 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// An empty name finds the window's row; an unknown one gives null. The loop variable is a
// reference, so the pointer returned is to the table's row and not to a local copy.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& c : CommandTable())
    if (c.name == name) return &c;
  return nullptr;
}

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& o : OptionTable())
    if (o.name == name) return &o;
  return nullptr;
}

std::string ProgramAndVersion() { return std::string(kProgramName) + " " + TM_VERSION; }
std::string VersionText() { return ProgramAndVersion() + "\n"; }

std::string OverallHelp() {
  std::string out = "Использование: " + std::string(kProgramName) + " [КОМАНДА] [КЛЮЧИ]\n\n";
  out +=
      "Поиск устройств на шине RS-485 (контроллеры Z90, Z7100, Z7200, GSM модуль, пульт PU70),\n"
      "их состояние, команды, память и события. Без команды открывается окно программы;\n"
      "с командой программа работает без окон, для сценариев.\n\n";
  // The second half of each pair stays empty. The lines are printed directly, since Columns would
  // pad them with trailing blanks.
  std::vector<std::pair<std::string, std::string>> forms;
  for (const CommandSpec& c : CommandTable()) forms.emplace_back(UsageLine(c), "");
  out += "Формы вызова:\n";
  for (const auto& [line, unused] : forms) out += "  " + line + "\n";
  out += "  " + std::string(kProgramName) + " [КОМАНДА] --help | -h\n";
  out += "  " + std::string(kProgramName) + " --version\n\n";

  std::vector<std::pair<std::string, std::string>> commands;
  // The window's row is left out: it has no word to type.
  for (const CommandSpec& c : CommandTable())
    if (!c.name.empty()) commands.emplace_back(std::string(c.name), std::string(c.summary));
  out += "Команды:\n" + Columns(commands) + "\n";

  std::vector<std::pair<std::string, std::string>> options;
  for (const OptionSpec& o : OptionTable()) options.emplace_back(OptionWithValue(o), o.help);
  out += "Ключи:\n" + Columns(options) + "\n";

  std::vector<std::pair<std::string, std::string>> codes;
  for (const auto& code : kExitCodes) codes.emplace_back(code[0], code[1]);
  out += "Коды завершения:\n" + Columns(codes) + "\n";
  out += "Подробнее о команде: " + std::string(kProgramName) +
         " КОМАНДА --help; руководство: man " + std::string(kProgramName) + "\n";
  return out;
}

std::string CommandHelp(const CommandSpec& c) {
  std::string out = "Использование: " + UsageLine(c) + "\n\n";
  out += Wrap(c.description, 78);
  if (c.words != nullptr) out += "Варианты: " + c.words() + "\n";
  std::vector<std::pair<std::string, std::string>> options;
  // A name in the command's list that has no row in OptionTable is dropped without a message, so a
  // misspelt one shows up only as an option absent from this help.
  for (std::string_view name : Words(c.options))
    if (const OptionSpec* o = FindOption(name)) options.emplace_back(OptionWithValue(*o), o->help);
  if (!options.empty()) out += "\nКлючи:\n" + Columns(options);
  return out;
}

// Null means the command was not recognised: the usage lines of all commands are listed and the
// hint is the general --help. With a named command the hint carries its name, as in "tuvik-mirtan
// scan --help".
std::string ShortUsage(const CommandSpec* command) {
  std::string out = "Использование:";
  if (command != nullptr) {
    out += " " + UsageLine(*command) + "\n";
  } else {
    out += "\n";
    for (const CommandSpec& c : CommandTable()) out += "  " + UsageLine(c) + "\n";
  }
  out += "Подробнее: " + std::string(kProgramName) +
         (command != nullptr && !command->name.empty() ? " " + std::string(command->name) : "") +
         " --help\n";
  return out;
}

// Returning the status lets a caller report and leave in one statement, as Verify does. An unknown
// `command` becomes null in FindCommand, which ShortUsage accepts.
int UsageError(std::string_view command, const std::string& message) {
  std::fprintf(stderr, "%s\n%s", message.c_str(), ShortUsage(FindCommand(command)).c_str());
  return 2;
}

std::string StrayWord(const Options& o) {
  // front() on an empty vector is undefined, hence the empty string in that case.
  return "Команде " + o.command + " не нужно слово " +
         QuoteName(o.positional.empty() ? std::string() : o.positional.front());
}

// The fixed text already carries its troff escapes; only text from the tables goes through Roff,
// as a second pass would turn each \- into a printed backslash and a minus. Descriptions are not
// wrapped because troff fills the lines itself.
std::string ManualPage() {
  std::ostringstream m;
  m << ".TH TUVIK\\-MIRTAN 1 \"\" \"" << kProgramName << " " << TM_VERSION
    << "\" \"Команды пользователя\"\n";
  m << ".SH ИМЯ\n" << kProgramName << " \\- поиск и настройка устройств на шине RS\\-485\n";
  m << ".SH ОБЗОР\n";
  for (const CommandSpec& c : CommandTable()) {
    // Troff joins these input lines into one output line, and .br ends it, so each form of the
    // call starts on its own line.
    m << ".B " << kProgramName << "\n";
    if (!c.name.empty()) m << ".B " << Roff(c.name) << "\n";
    if (!c.synopsis.empty()) m << Roff(c.synopsis) << "\n";
    m << ".br\n";
  }
  m << ".B " << kProgramName << "\n[\\fIКОМАНДА\\fR] \\fB\\-\\-help\\fR | \\fB\\-h\\fR\n.br\n";
  m << ".B " << kProgramName << "\n\\fB\\-\\-version\\fR\n";
  m << ".SH ОПИСАНИЕ\n"
       "Программа для монтажников систем доступа и охраны. Она ищет на шине RS\\-485\n"
       "контроллеры Z90, Z7100 и Z7200, GSM модуль и пульт PU70, показывает каждое\n"
       "найденное устройство с его состоянием, отправляет команды, читает и записывает\n"
       "память устройств и показывает поток событий.\n"
       ".PP\n"
       "Без команды открывается окно программы. С командой программа работает без окон:\n"
       "результат выводится в стандартный вывод, сообщения \\- в стандартный поток ошибок.\n"
       ".PP\n"
       "Для работы с последовательным портом пользователь должен входить в группу\n"
       ".BR dialout :\n"
       ".B sudo usermod \\-aG dialout $USER\n"
       "и войти в систему заново.\n";
  m << ".SH КОМАНДЫ\n";
  for (const CommandSpec& c : CommandTable()) {
    m << ".TP\n";
    // .TP takes the next input line as the label, so the row without a name needs a text of its
    // own here.
    if (c.name.empty()) {
      m << "(без команды)\n";
    } else {
      m << ".B " << Roff(c.name) << "\n";
    }
    m << Roff(c.description) << "\n";
    if (c.words != nullptr) m << "Варианты: " << Roff(c.words()) << ".\n";
  }
  m << ".SH КЛЮЧИ\n";
  for (const OptionSpec& o : OptionTable()) {
    m << ".TP\n.B " << Roff(o.name);
    if (!o.value.empty()) m << " \\fI" << Roff(o.value) << "\\fR";
    m << "\n" << Roff(o.help) << "\n";
  }
  // --help and --version are written by hand here, in OverallHelp and in BashCompletion; a change
  // to them has to be made in all three.
  m << ".TP\n.BR \\-\\-help \", \" \\-h\nСправка (общая или по команде).\n";
  m << ".TP\n.B \\-\\-version\nИмя и версия программы.\n";
  m << ".SH КОДЫ ЗАВЕРШЕНИЯ\n";
  for (const auto& code : kExitCodes) m << ".TP\n.B " << code[0] << "\n" << Roff(code[1]) << "\n";
  m << ".SH ПРИМЕРЫ\n"
       "Дерево устройств встроенной демонстрационной шины:\n"
       ".PP\n.RS\n.B "
    << kProgramName
    << " scan \\-\\-demo\n.RE\n"
       ".PP\n"
       "Сохранить память контроллера Z90 с адресом 5:\n"
       ".PP\n.RS\n.B "
    << kProgramName << " save\\-hex \\-\\-port /dev/ttyUSB0 \\-\\-address 5 z90.hex\n.RE\n";
  return m.str();
}

std::string BashCompletion() {
  std::string commands, cases;
  for (const CommandSpec& c : CommandTable()) {
    const std::string words = c.words != nullptr ? c.words() : std::string();
    // Becomes a case pattern in the script: "" matches the empty `command` the script has while no
    // command word is typed. A blank pattern would be a syntax error.
    const std::string name = c.name.empty() ? "\"\"" : std::string(c.name);
    cases += "    " + name + ") opts=\"" + std::string(c.options) +
             (c.name.empty() ? " --help --version" : " --help") + "\"; words=\"" + words +
             "\" ;;\n";
    // The window's row has its case arm by now, but adds no word to the commands offered.
    if (c.name.empty()) continue;
    if (!commands.empty()) commands += " ";
    commands += c.name;
  }
  std::string files, devices, folders, valued;
  for (const OptionSpec& o : OptionTable()) {
    // Options of the other kinds go into none of these lists; if they take a value they are still
    // in `valued`, where the script offers nothing.
    std::string* list = o.kind == ValueKind::kFile     ? &files
                        : o.kind == ValueKind::kDevice ? &devices
                        : o.kind == ValueKind::kFolder ? &folders
                                                       : nullptr;
    if (list != nullptr) *list += (list->empty() ? "" : "|") + std::string(o.name);
    if (!o.value.empty()) valued += (valued.empty() ? "" : "|") + std::string(o.name);
  }
  // An empty list would leave a case arm without a pattern, which bash rejects; the placeholder
  // keeps the arm valid.
  auto pattern = [](const std::string& list) {
    return list.empty() ? std::string("--none--") : list;
  };
  std::string s;
  s += "# bash completion for " + std::string(kProgramName) +
       ", made by the program from its tables of commands and options\n";
  s += "_tuvik_mirtan() {\n";
  s += "  local cur prev command opts words i arguments=0\n";
  s += "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  s += "  prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  // Bash takes the first arm that matches. `valued` also holds the file, folder and device
  // options, so its arm has to come last or it would return before their values are completed.
  s += "  case \"$prev\" in\n";
  s += "    " + pattern(files) +
       ") compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  s += "    " + pattern(folders) +
       ") compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  s += "    " + pattern(devices) +
       ") COMPREPLY=($(compgen -W \"$(ls -d /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* "
       "/dev/ttyS* 2>/dev/null)\" -- \"$cur\")); return ;;\n";
  s += "    " + pattern(valued) + ") return ;;\n";
  s += "  esac\n";
  s += "  command=\n";
  s += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  s += "    case \"${COMP_WORDS[i]}\" in\n";
  // Steps over the option's value, so in `--address 5 scan` the command is scan and not 5. This
  // arm must precede -*, which would skip the option alone.
  s += "      " + pattern(valued) + ") ((i++)) ;;\n";
  s += "      -*) ;;\n";
  s += "      *) if [[ -z \"$command\" ]]; then command=\"${COMP_WORDS[i]}\"; "
       "else ((arguments++)); fi ;;\n";
  s += "    esac\n";
  s += "  done\n";
  s += "  case \"$command\" in\n";
  s += cases;
  s += "    *) opts=\"\"; words=\"\" ;;\n";
  s += "  esac\n";
  s += "  if [[ \"$cur\" == -* ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n";
  s += "  elif [[ -z \"$command\" ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\"))\n";
  // The words fit the first argument only: once one argument stands before the cursor, file names
  // are offered instead.
  s += "  elif [[ -n \"$words\" && $arguments -eq 0 ]]; then\n";
  s += "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n";
  s += "  else\n";
  s += "    compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  s += "  fi\n";
  s += "}\n";
  s += "complete -F _tuvik_mirtan " + std::string(kProgramName) + "\n";
  return s;
}

}  // namespace tvm::cli
