// Trellan: a serial-port terminal. With options it answers on the terminal (--help, --version,
// --ports); without, it opens its window.
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/StartupChecks.h"

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
  if (!HasDisplay()) {
    std::fputs(kNoDisplayMessage, stderr);
    return 1;
  }
  return RunTrellan();
}
