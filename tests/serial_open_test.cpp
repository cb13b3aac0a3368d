// Opening the serial control: the port table, each way an opening fails and what the message
// says, and a device that vanishes while open.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/SerialFixture.h"
#include "platform/Automation.h"
#include "serial/PortHolders.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"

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
  QCoreApplication::processEvents();  // the device closes when the loop turns
  EXPECT_EQ(ErrorOf([&] { second.PortOpen = true; }), "");
}

// A program that opens the device without taking a lock (a shell's `cat < /dev/ttyUSB0`): a
// child process that holds the pty's slave, and not its master, until it is ended.
class LocklessHolder {
 public:
  explicit LocklessHolder(SerialOnPty& serial) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(serial.pty.Master());  // holding the master would make it the other end
      const int fd = open(serial.pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
      const char status = fd >= 0 ? '1' : '0';
      (void)!write(ready[1], &status, 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char status = 0;
    holds_ = pid_ > 0 && read(ready[0], &status, 1) == 1 && status == '1';
    close(ready[0]);
  }
  ~LocklessHolder() { End(); }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool Holds() const { return holds_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

TEST(SerialOpen, APortHeldByAnotherProcessWithoutALockIsInUse) {
  SerialOnPty serial;
  LocklessHolder holder(serial);
  ASSERT_TRUE(holder.Holds());
  const pid_t pid = holder.Pid();
  const std::string message = ErrorOf([&] { serial.comm.PortOpen = true; });
  holder.End();
  EXPECT_THAT(message, HasSubstr("in use by another program"));
  EXPECT_THAT(message, HasSubstr("process " + std::to_string(pid)));
  EXPECT_EQ(ErrorOf([&] { serial.comm.PortOpen = true; }), "");
}

// A scan started ahead of the opening does not answer for a device opened or closed since.
TEST(SerialOpen, AHolderScanStartedAheadIsDoneAgainWhenTheDeviceChangedHands) {
  {
    SCOPED_TRACE("a holder came after the scan began");
    SerialOnPty serial;
    LookAheadForOtherHolder(serial.pty.SlavePath());
    PumpFor(20);  // the scan, finding nobody, is over
    LocklessHolder holder(serial);
    ASSERT_TRUE(holder.Holds());
    const auto found = FindOtherHolder(serial.pty.SlavePath());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, holder.Pid());
  }
  {
    SCOPED_TRACE("the holder left after the scan began");
    SerialOnPty serial;
    LocklessHolder holder(serial);
    ASSERT_TRUE(holder.Holds());
    LookAheadForOtherHolder(serial.pty.SlavePath());
    PumpFor(20);
    holder.End();
    EXPECT_FALSE(FindOtherHolder(serial.pty.SlavePath()));
  }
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
  EXPECT_THAT(message, HasSubstr("sudo adduser $USER"));
  EXPECT_THAT(message, HasSubstr(serial.pty.SlavePath()));
  EXPECT_FALSE(serial.comm.PortOpen);
}

// A close and reopen within one handler (a pause, re-applied settings) leaves the device
// open, with the new settings applied to it; a close that stands closes it when the loop turns.
TEST(SerialOpen, ACloseFollowedByAnOpenBeforeTheLoopTurnsKeepsTheDeviceOpen) {
  SerialOnPty serial;
  OpenCloseWatch device(serial.pty.SlavePath());
  serial.comm.PortOpen = true;
  EXPECT_EQ(device.Opens(), 1);

  serial.comm.PortOpen = false;
  EXPECT_FALSE(serial.comm.PortOpen);
  EXPECT_THAT(ErrorOf([&] { serial.comm.Output = TBytes{'x'}; }), HasSubstr("is not open"));
  serial.comm.Settings = "19200,N,8,1";
  serial.pty.Write("sent meanwhile");
  serial.comm.PortOpen = true;
  PumpFor(30);
  EXPECT_EQ(device.Opens(), 0);
  EXPECT_EQ(device.Closes(), 0);
  EXPECT_EQ(serial.pty.SlaveBaudRate(), 19200);
  EXPECT_EQ(serial.TakeUntil(14, 2000), "sent meanwhile");

  serial.comm.PortOpen = false;
  PumpFor(30);
  EXPECT_EQ(device.Closes(), 1);
  EXPECT_EQ(device.Opens(), 0);
}

// Another port number, or a table entry now leading elsewhere, is another device.
TEST(SerialOpen, ReopeningAnotherDeviceBeforeTheLoopTurnsClosesTheFormerOne) {
  SerialOnPty serial;
  PtyPair other;
  OpenCloseWatch former(serial.pty.SlavePath());
  serial.comm.PortOpen = true;
  serial.comm.PortOpen = false;
  serial.table.Link(1, other.SlavePath());
  serial.comm.PortOpen = true;
  EXPECT_EQ(former.Opens(), 1);
  EXPECT_EQ(former.Closes(), 1);
  serial.comm.Output = TBytes{'n'};
  EXPECT_EQ(other.Read(1, 2000), "n");
}

// Answers error boxes in place of a person, and counts them.
struct ErrorBoxes {
  ErrorBoxes() {
    Automation().OnBox = [this](BoxKind kind, const AnsiString& text, const AnsiString&) {
      if (kind == BoxKind::Error) texts.push_back(text.ToUtf8());
    };
  }
  ~ErrorBoxes() { Automation() = ModalAutomation{}; }
  std::vector<std::string> texts;
};

TEST(SerialOpen, AVanishedDeviceIsReportedOnceKeepsItsBytesAndIsReopenedWhenBack) {
  ErrorBoxes boxes;
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  serial.pty.Write("abc");
  ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 3; }));

  const std::string formerDevice = serial.pty.SlavePath();
  serial.Unplug();  // while idle
  ASSERT_TRUE(PumpUntil([&] { return boxes.texts.size() == 1; }, 2000));
  EXPECT_THAT(boxes.texts[0], HasSubstr("COM1 (" + formerDevice + ") was disconnected"));
  EXPECT_FALSE(serial.comm.PortOpen);
  EXPECT_TRUE(serial.comm.Reconnecting);
  EXPECT_EQ(serial.comm.InBufferCount, 3);
  serial.comm.Output = TBytes{'x'};  // the end of a send that was under way: kept for the return
  EXPECT_EQ(serial.comm.Input.Get(), TBytes{'a'});

  PtyPair replacement;
  serial.table.Link(1, replacement.SlavePath());  // the adapter is back, under a new node
  ASSERT_TRUE(PumpUntil([&]() -> bool { return serial.comm.PortOpen; }, 5000));
  EXPECT_FALSE(serial.comm.Reconnecting);
  EXPECT_EQ(replacement.Read(1, 2000), "x");
  replacement.Write("boot");
  EXPECT_EQ(serial.TakeUntil(6, 2000), "bcboot");
  serial.comm.Output = TBytes{'z'};
  EXPECT_EQ(replacement.Read(1, 2000), "z");
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// Bytes handed to the control that the device did not take before it went are sent when it
// is back: none is lost, none goes twice.
TEST(SerialOpen, BytesQueuedWhenTheDeviceWentAreSentWhenItIsBack) {
  ErrorBoxes boxes;
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  serial.Unplug();
  serial.comm.Output = TBytes{'q', 'r'};  // before the control has seen the hang-up
  ASSERT_TRUE(PumpUntil([&]() -> bool { return serial.comm.Reconnecting; }, 2000));
  PtyPair replacement;
  serial.table.Link(1, replacement.SlavePath());
  ASSERT_TRUE(PumpUntil([&]() -> bool { return serial.comm.PortOpen; }, 5000));
  EXPECT_EQ(replacement.Read(2, 2000), "qr");
  PumpFor(50);
  EXPECT_EQ(replacement.ReadAvailable(), "");
}

// socat removes its link when it ends: the port then waits for its table entry to come back
// rather than opening the default device behind the same number, which is another device.
TEST(SerialOpen, ATableEntryThatWentWithItsDeviceIsWaitedForNotReplacedByTheDefault) {
  ErrorBoxes boxes;
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  serial.pty.CloseMaster();
  std::filesystem::remove(serial.table.Folder() + "/com1");
  ASSERT_TRUE(PumpUntil([&]() -> bool { return serial.comm.Reconnecting; }, 2000));
  PumpFor(4 * SerialLink::kWatchMilliseconds);
  EXPECT_TRUE(serial.comm.Reconnecting);
  EXPECT_FALSE(serial.comm.PortOpen);

  PtyPair replacement;
  serial.table.Link(1, replacement.SlavePath());
  ASSERT_TRUE(PumpUntil([&]() -> bool { return serial.comm.PortOpen; }, 5000));
  replacement.Write("up");
  EXPECT_EQ(serial.TakeUntil(2, 2000), "up");
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST(SerialOpen, ClosingWhileTheDeviceIsAwayStopsTheWatching) {
  ErrorBoxes boxes;
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  serial.Unplug();
  ASSERT_TRUE(PumpUntil([&] { return boxes.texts.size() == 1; }, 2000));
  ASSERT_TRUE(serial.comm.Reconnecting);
  serial.comm.PortOpen = false;
  EXPECT_FALSE(serial.comm.Reconnecting);
  PtyPair replacement;
  serial.table.Link(1, replacement.SlavePath());
  PumpFor(4 * SerialLink::kWatchMilliseconds);
  EXPECT_FALSE(serial.comm.PortOpen);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

}  // namespace
