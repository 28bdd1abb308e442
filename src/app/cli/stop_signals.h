// SIGINT and SIGTERM during a headless command. The first one asks the command to end as the COM
// button does (the restore write when a Z90 is connected, then the port closed); a second one
// cuts that close short.
#pragma once

namespace tvm::cli {

// Installs the handlers; the command checks StopSignal() between the engine's steps.
void InstallStopSignals();
// The first stop signal received, or 0.
int StopSignal();
// How many stop signals have arrived.
int StopCount();
// The exit status of a command ended by `signal`: 128 + its number (130, 143).
int ExitStatusOf(int signal);
// "SIGINT", "SIGTERM".
const char* SignalName(int signal);

}  // namespace tvm::cli
