// tuvik-mirtan: the GUI without a command; a tool for scripts with one.
#include "app/cli/commands.h"

int main(int argc, char** argv) { return tvm::cli::Main(argc, argv); }
