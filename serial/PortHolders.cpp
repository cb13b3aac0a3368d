// The /proc scan for processes holding a serial device.
#include "serial/PortHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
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

}  // namespace

std::optional<PortHolder> FindOtherHolder(const std::string& devicePath) {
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
