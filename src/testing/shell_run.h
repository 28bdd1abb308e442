// Runs a shell command line for a test and collects its standard output and exit status (the
// tests of the headless commands run the real executable this way).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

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

}  // namespace tvm::testing
