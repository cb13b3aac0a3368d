// Port reports: the port table's links, the defaults behind them, and a stat of each device.
#include "serial/PortReport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "serial/PortNames.h"

namespace {

constexpr int kBoxPorts = 16;
constexpr int kHighestPort = 255;

// The number a table entry's name gives ("com17" gives 17), or 0 for any other name.
int NumberOfEntry(const std::string& name) {
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "com") != 0) return 0;
  if (name[3] == '0') return 0;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number <= kHighestPort ? number : 0;
}

}  // namespace

PortReport ReportPort(int portNumber) {
  PortReport report;
  report.number = portNumber;
  report.fromTable = PortTableNames(portNumber);
  report.device = DevicePathForPort(portNumber);
  struct stat status;
  report.present = !report.device.empty() && stat(report.device.c_str(), &status) == 0 &&
                   S_ISCHR(status.st_mode);
  return report;
}

std::vector<int> ListedPortNumbers() {
  std::vector<int> numbers;
  for (int number = 1; number <= kBoxPorts; ++number) numbers.push_back(number);
  if (DIR* folder = opendir(PortTableFolder().c_str())) {
    while (const dirent* entry = readdir(folder)) {
      const int number = NumberOfEntry(entry->d_name);
      if (number > kBoxPorts) numbers.push_back(number);
    }
    closedir(folder);
  }
  std::sort(numbers.begin() + kBoxPorts, numbers.end());
  return numbers;
}
