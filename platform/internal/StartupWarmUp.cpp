// The start-up warm-up thread.
#include "platform/internal/StartupWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "platform/internal/Gbk.h"

StartupWarmUp::StartupWarmUp() {
  try {
    thread_ = std::thread([] {
      // Qt's font database takes the configuration loaded here (fontconfig keeps one per
      // process, made safely from any thread).
      FcInit();
      GbkToPlainUnicode("\xB0\xA1");  // the tables are built on first use
    });
  } catch (const std::system_error&) {
    // No thread: the work is done where it is first needed.
  }
}

StartupWarmUp::~StartupWarmUp() {
  if (thread_.joinable()) thread_.join();
}
