// Port naming: which device a port number stands for.
//
// A link named comN (lower case) in the user's port table, $XDG_CONFIG_HOME/trellan/ports/
// (default ~/.config/trellan/ports/), wins. Without one: COM1-COM4 are /dev/ttyS0-3,
// COM5-COM12 are /dev/ttyUSB0-7, COM13-COM16 are /dev/ttyACM0-3. Numbers beyond 16 have no
// default device.
#pragma once

#include <string>

// The device path for port number n (1 = COM1), following a table link to the real device so
// that every program that opens the port locks the same name. Empty when n names no device.
std::string DevicePathForPort(int portNumber);
// Whether the user's port table has an entry for port number n (a link, even a dangling one).
bool PortTableNames(int portNumber);
// The folder of the user's port table.
std::string PortTableFolder();
