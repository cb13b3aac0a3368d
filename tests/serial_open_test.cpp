// Opening the serial control: the port table, each way an opening fails and what the message
// says, and a device that vanishes while open.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/SerialFixture.h"
#include "serial/PortNames.h"

namespace {

using testing::HasSubstr;

TEST(PortNames, TableLinksWinAndLeadToTheRealDevice) {
  PortTable table;
  PtyPair pty;
  table.Link(3, pty.SlavePath());
  table.Link(20, table.Folder() + "/com3");  // a link to a link
  EXPECT_EQ(DevicePathForPort(3), pty.SlavePath());
  EXPECT_EQ(DevicePathForPort(20), pty.SlavePath());
  EXPECT_EQ(PortTableFolder(), table.ConfigHome() + "/trellan/ports");
  table.Link(7, "/dev/ttyUSB9-unplugged");
  EXPECT_EQ(DevicePathForPort(7), "/dev/ttyUSB9-unplugged");
}

TEST(PortNames, DefaultsWithoutATableEntry) {
  PortTable table;
  const std::pair<int, const char*> cases[] = {
      {1, "/dev/ttyS0"},
      {4, "/dev/ttyS3"},
      {5, "/dev/ttyUSB0"},
      {12, "/dev/ttyUSB7"},
      {13, "/dev/ttyACM0"},
      {16, "/dev/ttyACM3"},
      {17, ""},
      {0, ""},
      {256, ""},
      {-1, ""},
  };
  for (const auto& [port, device] : cases) {
    SCOPED_TRACE(port);
    // A default device may itself be a link (udev names); then its real device is used.
    if (*device != '\0' && access(device, F_OK) == 0) continue;
    EXPECT_EQ(DevicePathForPort(port), device);
  }
}

TEST(PortNames, TableFolderDefaultsUnderHome) {
  PortTable table;
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(PortTableFolder(), std::string(getenv("HOME")) + "/.config/trellan/ports");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(PortTableFolder(), std::string(getenv("HOME")) + "/.config/trellan/ports");
}

TEST(SerialOpen, OpensThePortTheTableNamesAndOpeningTwiceChangesNothing) {
  SerialOnPty serial;
  EXPECT_FALSE(serial.comm.PortOpen);
  serial.comm.PortOpen = true;
  EXPECT_TRUE(serial.comm.PortOpen);
  serial.comm.PortOpen = true;
  EXPECT_TRUE(serial.comm.PortOpen);
  serial.comm.PortOpen = false;
  serial.comm.PortOpen = false;
  EXPECT_FALSE(serial.comm.PortOpen);
}

TEST(SerialOpen, FailuresNameThePortAndTheCause) {
  struct Case {
    short port;
    const char* linkTo;  // nullptr: no table entry
    const char* cause;
  };
  const Case cases[] = {
      {0, nullptr, "port numbers run from 1 to 255"},
      {256, nullptr, "port numbers run from 1 to 255"},
      {-3, nullptr, "port numbers run from 1 to 255"},
      {200, nullptr, "no device is assigned to this port"},
      {2, "/dev/ttyTrellanMissing", "/dev/ttyTrellanMissing): the device does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    SerialOnPty serial;
    if (c.linkTo != nullptr) serial.table.Link(c.port, c.linkTo);
    serial.comm.CommPort = c.port;  // taken; the number is checked at opening
    const std::string message = ErrorOf([&] { serial.comm.PortOpen = true; });
    EXPECT_THAT(message, HasSubstr("COM" + std::to_string(c.port)));
    EXPECT_THAT(message, HasSubstr(c.cause));
    EXPECT_FALSE(serial.comm.PortOpen);
  }
}

TEST(SerialOpen, PortNumberCannotChangeWhileOpen) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  EXPECT_THAT(ErrorOf([&] { serial.comm.CommPort = 2; }), HasSubstr("while the port is open"));
  EXPECT_EQ(serial.comm.CommPort, 1);
}

TEST(SerialOpen, APortHeldByAnotherControlIsInUse) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  TMSComm second(nullptr);
  second.CommPort = 1;
  const std::string message = ErrorOf([&] { second.PortOpen = true; });
  EXPECT_THAT(message, HasSubstr("in use"));
  EXPECT_THAT(message, HasSubstr(serial.pty.SlavePath()));
  serial.comm.PortOpen = false;
  EXPECT_EQ(ErrorOf([&] { second.PortOpen = true; }), "");
}

// A program that opens the device without taking a lock (a shell's `cat < /dev/ttyUSB0`).
TEST(SerialOpen, APortHeldByAnotherProcessWithoutALockIsInUse) {
  SerialOnPty serial;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(serial.pty.Master());  // holding the master would make it the other end
    const int fd = open(serial.pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    const char status = fd >= 0 ? '1' : '0';
    (void)!write(ready[1], &status, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char status = 0;
  ASSERT_EQ(read(ready[0], &status, 1), 1);
  close(ready[0]);
  ASSERT_EQ(status, '1');

  const std::string message = ErrorOf([&] { serial.comm.PortOpen = true; });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_THAT(message, HasSubstr("in use by another program"));
  EXPECT_THAT(message, HasSubstr("process " + std::to_string(child)));
  EXPECT_EQ(ErrorOf([&] { serial.comm.PortOpen = true; }), "");
}

// The peer that holds the pty's master (socat, a test) is the device's other end, not a user.
TEST(SerialOpen, TheOtherEndOfAPtyDoesNotCountAsInUse) {
  SerialOnPty serial;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // holds master and slave, as socat does
    pause();
    _exit(0);
  }
  PumpFor(20);
  const std::string message = ErrorOf([&] { serial.comm.PortOpen = true; });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(message, "");
}

TEST(SerialOpen, ADeviceWithoutRightsIsPermissionDenied) {
  SerialOnPty serial;
  std::string message;
  if (geteuid() == 0) {
    // Root may open anything: try as the unprivileged user.
    chmod(serial.pty.SlavePath().c_str(), 0600);
    ASSERT_EQ(seteuid(65534), 0);
    message = ErrorOf([&] { serial.comm.PortOpen = true; });
    ASSERT_EQ(seteuid(0), 0);
  } else {
    chmod(serial.pty.SlavePath().c_str(), 0);
    message = ErrorOf([&] { serial.comm.PortOpen = true; });
    chmod(serial.pty.SlavePath().c_str(), 0600);
  }
  EXPECT_THAT(message, HasSubstr("permission denied"));
  EXPECT_THAT(message, HasSubstr(serial.pty.SlavePath()));
  EXPECT_FALSE(serial.comm.PortOpen);
}

TEST(SerialOpen, AVanishedDeviceClosesOnceWithAClearErrorAndOpensAgainWhenBack) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  serial.pty.Write("abc");
  ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 3; }));

  const std::string formerDevice = serial.pty.SlavePath();
  serial.pty.CloseMaster();
  ASSERT_TRUE(PumpUntil([&] { return !serial.comm.PortOpen; }, 2000));
  PumpFor(50);
  EXPECT_EQ(serial.comm.InBufferCount, 0);
  EXPECT_THAT(ErrorOf([&] { serial.comm.Output = TBytes{'x'}; }),
              HasSubstr("COM1 (" + formerDevice + ") was disconnected while open"));
  EXPECT_THAT(ErrorOf([&] { serial.comm.Output = TBytes{'x'}; }), HasSubstr("is not open"));
  EXPECT_EQ(ErrorOf([&] { serial.comm.PortOpen = false; }), "");

  PtyPair replacement;
  serial.table.Link(1, replacement.SlavePath());
  serial.comm.PortOpen = true;
  EXPECT_TRUE(serial.comm.PortOpen);
  EXPECT_EQ(serial.TakeUntil(3, 2000), "abc");
  serial.comm.Output = TBytes{'z'};
  EXPECT_EQ(replacement.Read(1, 2000), "z");
  serial.comm.PortOpen = false;
}

}  // namespace
