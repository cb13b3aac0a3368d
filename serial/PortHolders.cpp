// The /proc scan for processes holding a serial device.
#include "serial/PortHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Threads that look through the processes at once, at most (and no more than the cores).
constexpr unsigned kScanThreads = 4;

// Unix98 pseudo-terminal slaves live on majors 136..143; their masters are opened through the
// multiplexer /dev/ptmx (or a devpts instance's own ptmx), character device 5:2.
bool IsPseudoTerminalSlave(dev_t device) {
  return major(device) >= 136 && major(device) <= 143;
}

int PseudoTerminalIndex(dev_t device) {
  return static_cast<int>((major(device) - 136) * 256 + minor(device));
}

bool IsMultiplexer(dev_t device) {
  return major(device) == 5 && minor(device) == 2;
}

// The terminal index a multiplexer descriptor is the master of, or -1.
int MasterIndex(int proc, const char* pid, const char* descriptor) {
  std::string path = std::string(pid) + "/fdinfo/" + descriptor;
  const int info = openat(proc, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (info < 0) return -1;
  char text[1024];
  const ssize_t length = read(info, text, sizeof text - 1);
  close(info);
  if (length <= 0) return -1;
  text[length] = '\0';
  const char* field = std::strstr(text, "tty-index:");
  return field == nullptr ? -1 : std::atoi(field + 10);
}

std::string CommandOf(int proc, const char* pid) {
  const int comm = openat(proc, (std::string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (comm < 0) return std::string();
  char name[64];
  const ssize_t length = read(comm, name, sizeof name);
  close(comm);
  if (length <= 0) return std::string();
  std::string command(name, static_cast<std::size_t>(length));
  if (!command.empty() && command.back() == '\n') command.pop_back();
  return command;
}

struct Holding {
  bool device = false;
  bool master = false;
};

// What one process holds. The scan runs at every opening over every process, so it keeps to few
// system calls: one open of the descriptor folder, one listing (a folder of a few hundred
// descriptors fits the buffer), and a stat of each /proc link, which reaches the open file
// itself without a path being built or read back.
Holding HoldingOf(int proc, const char* pid, const struct stat& device, int terminalIndex) {
  Holding holding;
  char path[32];
  std::snprintf(path, sizeof path, "%.20s/fd", pid);
  const int descriptors = openat(proc, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptors < 0) return holding;  // gone, or another user's
  alignas(8) char listing[16384];
  for (;;) {
    const long length = syscall(SYS_getdents64, descriptors, listing, sizeof listing);
    if (length <= 0) break;
    for (long offset = 0; offset < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + offset);
      offset += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      struct stat held;
      if (fstatat(descriptors, entry->d_name, &held, 0) != 0 || !S_ISCHR(held.st_mode)) continue;
      // The same device node; a pseudo-terminal also of the same devpts instance.
      if (held.st_rdev == device.st_rdev && (terminalIndex < 0 || held.st_dev == device.st_dev)) {
        holding.device = true;
      } else if (terminalIndex >= 0 && IsMultiplexer(held.st_rdev) &&
                 MasterIndex(proc, pid, entry->d_name) == terminalIndex) {
        holding.master = true;
      }
    }
    // A listing that left room for more entries was the whole folder.
    if (static_cast<std::size_t>(length) + 2 * sizeof(dirent64) < sizeof listing) break;
  }
  close(descriptors);
  return holding;
}

// The process folders of /proc other than this process's own.
std::vector<std::string> OtherProcesses(DIR* proc) {
  std::vector<std::string> processes;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || entry->d_name == self) continue;
    processes.emplace_back(entry->d_name);
  }
  return processes;
}

std::optional<PortHolder> ScanForOtherHolder(const std::string& devicePath);

// A scan started ahead of the opening it is for, and the watch that says whether its answer still
// holds: any open or close of the device node since the watch was set.
struct LookAhead {
  std::string devicePath;
  int watch = -1;  // the watch descriptor in Watches()
  std::chrono::steady_clock::time_point started;
  std::future<std::optional<PortHolder>> answer;
};

constexpr auto kLookAheadLifetime = std::chrono::seconds(1);

std::mutex& LookAheadLock() {
  static std::mutex lock;
  return lock;
}

std::optional<LookAhead>& PendingLookAhead() {
  static std::optional<LookAhead> pending;
  return pending;
}

// The inotify instance of the look-aheads, kept for the program's life: closing one waits for
// the kernel's grace period, milliseconds, where removing a watch does not.
int Watches() {
  static const int watches = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return watches;
}

// Whether an event has come for watch since it was set; reads the events waiting (those of
// watches removed before are dropped).
bool Touched(int watch) {
  bool touched = false;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t length = read(Watches(), events, sizeof events);
    if (length <= 0) return touched;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
      if (event->wd == watch && !(event->mask & IN_IGNORED)) touched = true;
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// The look-ahead's answer for devicePath, if there is one and it still holds.
std::optional<std::optional<PortHolder>> TakeLookAhead(const std::string& devicePath) {
  std::optional<LookAhead> lookAhead;
  {
    const std::lock_guard<std::mutex> guard(LookAheadLock());
    lookAhead.swap(PendingLookAhead());
  }
  if (!lookAhead) return std::nullopt;
  // Another device's scan, or an old one, is not waited for.
  const bool holds = lookAhead->devicePath == devicePath &&
                     std::chrono::steady_clock::now() - lookAhead->started <= kLookAheadLifetime;
  std::optional<PortHolder> answer;
  if (holds) answer = lookAhead->answer.get();
  const bool untouched = holds && !Touched(lookAhead->watch);
  inotify_rm_watch(Watches(), lookAhead->watch);
  if (!untouched) return std::nullopt;
  return answer;
}

}  // namespace

void LookAheadForOtherHolder(const std::string& devicePath) {
  if (Watches() < 0) return;
  const int watch =
      inotify_add_watch(Watches(), devicePath.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  if (watch < 0) return;
  std::promise<std::optional<PortHolder>> promise;
  LookAhead lookAhead{devicePath, watch, std::chrono::steady_clock::now(), promise.get_future()};
  try {
    std::thread([promise = std::move(promise), devicePath]() mutable {
      promise.set_value(ScanForOtherHolder(devicePath));
    }).detach();
  } catch (const std::system_error&) {
    inotify_rm_watch(Watches(), watch);
    return;  // no thread: the opening scans by itself
  }
  // A look-ahead not taken yet is replaced (its thread ends by itself).
  std::optional<LookAhead> replaced;
  const std::lock_guard<std::mutex> guard(LookAheadLock());
  replaced.swap(PendingLookAhead());
  if (replaced) inotify_rm_watch(Watches(), replaced->watch);
  PendingLookAhead() = std::move(lookAhead);
}

std::optional<PortHolder> FindOtherHolder(const std::string& devicePath) {
  if (auto answer = TakeLookAhead(devicePath)) return *answer;
  return ScanForOtherHolder(devicePath);
}

namespace {

std::optional<PortHolder> ScanForOtherHolder(const std::string& devicePath) {
  struct stat device;
  if (stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
  const int terminalIndex =
      IsPseudoTerminalSlave(device.st_rdev) ? PseudoTerminalIndex(device.st_rdev) : -1;

  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  const std::vector<std::string> processes = OtherProcesses(proc);

  // A few threads take the processes in listing order, each the next one not taken; what was
  // taken before the first holder found is still looked at, so the holder named is the first in
  // the listing, as one thread would find it. Nearly all the time is the kernel's, resolving
  // each descriptor, and the threads do not wait on each other.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first{kNone};
  auto lookThrough = [&] {
    for (;;) {
      const std::size_t index = next++;
      if (index >= processes.size() || index > first) return;
      const Holding holding =
          HoldingOf(dirfd(proc), processes[index].c_str(), device, terminalIndex);
      if (!holding.device || holding.master) continue;
      std::size_t known = first;
      while (index < known && !first.compare_exchange_weak(known, index)) {
      }
    }
  };
  std::vector<std::thread> helpers;
  const unsigned cores = std::thread::hardware_concurrency();
  for (unsigned i = 1; i < std::clamp(cores, 1u, kScanThreads); ++i) {
    try {
      helpers.emplace_back(lookThrough);
    } catch (const std::system_error&) {
      break;  // fewer threads: the work is the same
    }
  }
  lookThrough();
  for (std::thread& helper : helpers) helper.join();

  std::optional<PortHolder> found;
  if (first != kNone) {
    const std::string& pid = processes[first];
    found =
        PortHolder{static_cast<pid_t>(std::atol(pid.c_str())), CommandOf(dirfd(proc), pid.c_str())};
  }
  closedir(proc);
  return found;
}

}  // namespace
