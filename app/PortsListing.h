// The COM table as this user sees it, as printed by --ports: the port-table folder, then one
// line per port with its device, where the name comes from, whether the device is present and,
// for a present one, whether another program holds it and which.
#pragma once

#include <string>

std::string PortsListing();
