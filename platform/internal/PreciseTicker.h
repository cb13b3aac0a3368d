// A periodic tick source that keeps its average rate against the monotonic clock: a Linux
// timerfd counts every expiry, even those that fell while the event loop was busy, and a
// QSocketNotifier hands the count to the message thread. (A Qt timer rounds each wait up to the
// next millisecond and so gives ~925 ticks a second where 1000 are asked.) Platform-internal.
#pragma once

#include <cstdint>
#include <functional>

class QSocketNotifier;

class PreciseTicker {
 public:
  // onExpiries gets the number of periods that have passed since the last call (at least 1).
  explicit PreciseTicker(std::function<void(std::uint64_t)> onExpiries);
  ~PreciseTicker();
  PreciseTicker(const PreciseTicker&) = delete;
  PreciseTicker& operator=(const PreciseTicker&) = delete;

  // The first expiry comes one interval from now (at once when soon); restarting discards the
  // expiries not yet taken.
  void Start(int intervalMs, bool soon = false);
  // Disarmed, the ticker does not wake the process at all.
  void Stop();
  bool Running() const { return running_; }

 private:
  void Readable();
  std::function<void(std::uint64_t)> onExpiries_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool running_ = false;
};
