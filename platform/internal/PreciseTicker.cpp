// timerfd in periodic mode: the kernel schedules expiry k at start + k * interval, so
// a late wake-up shortens the next wait instead of shifting every later tick.
#include "platform/internal/PreciseTicker.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <system_error>

PreciseTicker::PreciseTicker(std::function<void(std::uint64_t)> onExpiries)
    : onExpiries_(std::move(onExpiries)) {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { Readable(); });
}

PreciseTicker::~PreciseTicker() {
  // The ticker may go while its own notification is being delivered (a handler destroying its
  // timer): the notifier is switched off now and deleted once the event loop is back.
  notifier_->setEnabled(false);
  QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
  notifier_->deleteLater();
  ::close(fd_);
}

void PreciseTicker::Start(int intervalMs, bool soon) {
  itimerspec period{};
  period.it_interval.tv_sec = intervalMs / 1000;
  period.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (soon) period.it_value = timespec{0, 1000};
  timerfd_settime(fd_, 0, &period, nullptr);
  running_ = true;
}

void PreciseTicker::Stop() {
  if (!running_) return;
  const itimerspec off{};
  timerfd_settime(fd_, 0, &off, nullptr);
  running_ = false;
}

void PreciseTicker::Readable() {
  std::uint64_t expiries = 0;
  if (::read(fd_, &expiries, sizeof expiries) != sizeof expiries || expiries == 0) return;
  if (running_) onExpiries_(expiries);
}
