// Finding another program that holds a serial device open without taking its lock file.
//
// Programs that lock (uucp lock files, as Qt SerialPort and most terminals do) are caught when
// the port is opened; this scan covers the ones that take none (a shell's `cat < /dev/ttyUSB0`).
// It looks through /proc for a descriptor of the same character device held by another
// process. Limits: processes of other users are visible only to root (for a non-root user those
// usually fail the open through TIOCEXCL or permissions instead), and a process that holds both
// ends of a pseudo-terminal (socat, a test's peer) is its other end, not a competing user.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct PortHolder {
  pid_t pid;
  std::string command;  // the process's short name, from /proc/<pid>/comm
};

std::optional<PortHolder> FindOtherHolder(const std::string& devicePath);

// Starts the scan for devicePath now, on a thread, for an opening of it that follows shortly (the
// port the window opens at start-up, while the window is being built). FindOtherHolder for
// the same device then takes its answer if it is at most a second old and nothing has opened or
// closed the device since the scan began (an inotify watch on the device node, set before the
// scan, tells); otherwise it scans afresh. A device that cannot be watched is not looked ahead.
void LookAheadForOtherHolder(const std::string& devicePath);
