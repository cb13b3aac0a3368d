// What stands behind each COM number for this user: the device, where the name comes from (the
// user's port table or the default), whether the device is there, and who holds it.
//
// Contract: nothing here opens a device or changes anything; every answer is read afresh from
// the file system and /proc at the call. The holder scan has the limits PortHolders.h states.
#pragma once

#include <string>
#include <vector>

struct PortReport {
  int number = 0;          // 1 = COM1
  std::string device;      // the real device the name leads to; empty when it names none
  bool fromTable = false;  // named by a link in the user's port table, not by the default
  bool present = false;    // the device exists as a character device
};

// The report for one port number (1..255).
PortReport ReportPort(int portNumber);
// The numbers worth listing: COM1-COM16, then every other number the port table names, in order.
std::vector<int> ListedPortNumbers();
