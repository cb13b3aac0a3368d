// Start-up work that needs no Qt application, done on threads of its own while the application
// is set up (plugins loaded, the display connected): the font configuration is loaded and the
// GBK tables are built. The first window needs both at once, and together they take about as long
// as the set-up, so the window is on screen that much sooner. Platform-internal.
//
// Contract: the constructor starts the work; the destructor waits for it. A piece that gets no
// thread (none could be started) is done on first use, as without this.
#pragma once

#include <thread>
#include <vector>

class StartupWarmUp {
 public:
  StartupWarmUp();
  ~StartupWarmUp();
  StartupWarmUp(const StartupWarmUp&) = delete;
  StartupWarmUp& operator=(const StartupWarmUp&) = delete;

 private:
  void Start(void (*work)());
  std::vector<std::thread> threads_;
};
