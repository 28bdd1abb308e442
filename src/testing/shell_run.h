// Runs a shell command line for a test and collects its standard output and exit status (the
// tests of the headless commands run the real executable this way).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace tvm::testing {

struct ShellRun {
  int status = -1;  // the exit status; -1 when the command did not exit normally
  std::string out;  // what it wrote to the pipe
};

inline ShellRun RunShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// What RunCli does with the program's standard error: the default "2>&1" puts it in the output.
inline constexpr std::string_view kErrorsDropped = "2>/dev/null";
inline constexpr std::string_view kErrorsApart = "";  // left on the test's own standard error

#ifdef TM_CLI_PATH
// Runs the program under test with `args` (shell words) and `streams` (shell redirections, such
// as "2>&1 >FILE" for standard error alone); `env` sets variables for it ("NAME=value ").
inline ShellRun RunCli(const std::string& args, std::string_view streams = "2>&1",
                       std::string_view env = "") {
  return RunShell(std::string(env) + TM_CLI_PATH + " " + args + " " + std::string(streams));
}
#endif

}  // namespace tvm::testing
