// The start-up warm-up threads.
#include "platform/internal/StartupWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "platform/internal/Gbk.h"

StartupWarmUp::StartupWarmUp() {
  // One thread each: the two take about as long together as the set-up beside them.
  Start([] {
    // Qt's font database takes the configuration loaded here (fontconfig keeps one per process,
    // made safely from any thread).
    FcInit();
  });
  Start([] { GbkToPlainUnicode("\xB0\xA1"); });  // the tables are built on first use
}

StartupWarmUp::~StartupWarmUp() {
  for (std::thread& thread : threads_) thread.join();
}

void StartupWarmUp::Start(void (*work)()) {
  try {
    threads_.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread: the work is done where it is first needed.
  }
}
