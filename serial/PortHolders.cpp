// The /proc scan for processes holding a serial device.
#include "serial/PortHolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace {

// Unix98 pseudo-terminal slaves live on majors 136..143.
bool IsPseudoTerminalSlave(dev_t device) {
  return major(device) >= 136 && major(device) <= 143;
}

int PseudoTerminalIndex(dev_t device) {
  return static_cast<int>((major(device) - 136) * 256 + minor(device));
}

std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// The terminal index a /dev/ptmx descriptor is the master of, or -1.
int MasterIndex(const std::string& fdinfoPath) {
  std::ifstream info(fdinfoPath);
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("tty-index:", 0) == 0) return std::atoi(line.c_str() + 10);
  }
  return -1;
}

std::string CommandOf(const std::string& processFolder) {
  std::ifstream comm(processFolder + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::optional<PortHolder> FindOtherHolder(const std::string& devicePath) {
  struct stat device;
  if (stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
  const bool pseudoTerminal = IsPseudoTerminalSlave(device.st_rdev);
  const int terminalIndex = pseudoTerminal ? PseudoTerminalIndex(device.st_rdev) : -1;

  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<PortHolder> found;
  const pid_t self = getpid();
  while (!found) {
    const dirent* process = readdir(proc);
    if (process == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(process->d_name, &end, 10);
    if (end == process->d_name || *end != '\0' || pid == self) continue;
    const std::string processFolder = std::string("/proc/") + process->d_name;
    DIR* descriptors = opendir((processFolder + "/fd").c_str());
    if (descriptors == nullptr) continue;  // gone, or another user's
    bool holdsDevice = false;
    bool holdsMaster = false;
    while (const dirent* descriptor = readdir(descriptors)) {
      if (descriptor->d_name[0] == '.') continue;
      const std::string link = processFolder + "/fd/" + descriptor->d_name;
      const std::string target = LinkTarget(link);
      if (target.rfind("/dev/", 0) != 0) continue;
      if (pseudoTerminal && (target == "/dev/ptmx" || target == "/dev/pts/ptmx")) {
        if (MasterIndex(processFolder + "/fdinfo/" + descriptor->d_name) == terminalIndex) {
          holdsMaster = true;
        }
        continue;
      }
      // The kernel names an open device by its real path, the one the control opens.
      struct stat held;
      if (target == devicePath && stat(link.c_str(), &held) == 0 && S_ISCHR(held.st_mode) &&
          held.st_rdev == device.st_rdev) {
        holdsDevice = true;
      }
    }
    closedir(descriptors);
    if (holdsDevice && !holdsMaster)
      found = PortHolder{static_cast<pid_t>(pid), CommandOf(processFolder)};
  }
  closedir(proc);
  return found;
}
