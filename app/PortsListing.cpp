// The --ports listing, one aligned line per port.
#include "app/PortsListing.h"

#include "serial/PortHolders.h"
#include "serial/PortNames.h"
#include "serial/PortReport.h"

namespace {

// Builds the --ports table by turning each listed number into a report and the report into a row.
// The header passes through the same Line as the rows, which keeps the columns aligned. InUse
// searches for a holder only when the device is present, so an absent one shows "-" instead of
// "no".
std::string InUse(const PortReport& report) {
  if (!report.present) return "-";
  const std::optional<PortHolder> holder = FindOtherHolder(report.device);
  if (!holder) return "no";
  return "yes, by " + holder->command + " (pid " + std::to_string(holder->pid) + ")";
}

// A column of at least width characters and one space after it.
std::string Column(std::string text, std::size_t width) {
  // "COM1" at width 6 gains two spaces, then the separator; longer text is never cut and pushes
  // the rest of its row right.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + ' ';
}

std::string Line(const std::string& port, const std::string& device, const std::string& from,
                 const std::string& present, const std::string& inUse) {
  return Column(port, 6) + Column(device, 20) + Column(from, 7) + Column(present, 7) + inUse + "\n";
}

}  // namespace

std::string PortsListing() {
  std::string listing = "Port table: " + PortTableFolder() + "\n";
  listing += Line("Port", "Device", "From", "Present", "In use");
  for (int number : ListedPortNumbers()) {
    const PortReport report = ReportPort(number);
    listing +=
        Line("COM" + std::to_string(number), report.device.empty() ? "-" : report.device,
             report.fromTable ? "table" : "default", report.present ? "yes" : "no", InUse(report));
  }
  return listing;
}
