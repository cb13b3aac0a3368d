// Port naming: the user's port table first, then the fixed defaults.
#include "serial/PortNames.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string DefaultDevicePath(int portNumber) {
  if (portNumber >= 1 && portNumber <= 4) return "/dev/ttyS" + std::to_string(portNumber - 1);
  if (portNumber >= 5 && portNumber <= 12) return "/dev/ttyUSB" + std::to_string(portNumber - 5);
  if (portNumber >= 13 && portNumber <= 16) return "/dev/ttyACM" + std::to_string(portNumber - 13);
  return "";
}

// The real device behind path. A path that leads nowhere (a link to an adapter that is
// unplugged) gives the path it points at, so an error can name the missing device.
std::string ResolvedDevicePath(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    std::string next(target, static_cast<std::size_t>(length));
    if (next.empty() || next[0] != '/') next = current.substr(0, current.rfind('/') + 1) + next;
    current = next;
  }
  return current;
}

std::string TableEntry(int portNumber) {
  return PortTableFolder() + "/com" + std::to_string(portNumber);
}

}  // namespace

std::string PortTableFolder() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  const std::string base = configHome != nullptr && configHome[0] == '/'
                               ? std::string(configHome)
                               : HomeFolder() + "/.config";
  return base + "/trellan/ports";
}

bool PortTableNames(int portNumber) {
  struct stat status;
  return lstat(TableEntry(portNumber).c_str(), &status) == 0;
}

std::string DevicePathForPort(int portNumber) {
  if (portNumber < 1 || portNumber > 255) return "";
  if (PortTableNames(portNumber)) return ResolvedDevicePath(TableEntry(portNumber));
  const std::string fallback = DefaultDevicePath(portNumber);
  return fallback.empty() ? fallback : ResolvedDevicePath(fallback);
}
