// The real program started on the offscreen platform and ended by a signal as closing its window
// ends it: the port closed and exit code 0, also while an error box is open. And the start-up's
// word on a machine without a font for Chinese text.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "app/StartupChecks.h"
#include "fixtures/ProgramProcess.h"
#include "fixtures/PtyPair.h"
#include "serial/PortHolders.h"

namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class ProgramEndTest : public testing::Test {
 protected:
  EnvironmentChanges Offscreen() {
    EnvironmentChanges environment = WithoutDisplay();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["XDG_CONFIG_HOME"] = table.ConfigHome();
    return environment;
  }
  // Whether the program has opened the device, as far as the test can see within timeoutMs.
  static bool Opened(const ProgramProcess& program, const std::string& device) {
    for (int waited = 0; waited < 20000; waited += 20) {
      const auto holder = FindOtherHolder(device);
      if (holder && holder->pid == program.Pid()) return true;
      usleep(20000);
    }
    return false;
  }

  PortTable table;
  PtyPair device;
};

}  // namespace

TEST_F(ProgramEndTest, EachEndingSignalClosesThePortAndExitsWithZero) {
  table.Link(1, device.SlavePath());
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    ProgramProcess program({}, Offscreen());
    ASSERT_TRUE(Opened(program, device.SlavePath()));
    program.Signal(signalNumber);
    const ProgramEnd end = program.Wait();
    EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_FALSE(FindOtherHolder(device.SlavePath()));
  }
}

TEST_F(ProgramEndTest, ASignalWhileTheStartUpErrorBoxIsOpenEndsTheProgram) {
  table.Link(1, table.ConfigHome() + "/unplugged");  // the start-up reports the missing port
  ProgramProcess program({}, Offscreen());
  usleep(1500000);  // the box is open by now, or opens later: either way the signal ends it
  program.Signal(SIGTERM);
  const ProgramEnd end = program.Wait();
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.exitCode, 0);
}

TEST_F(ProgramEndTest, WithoutAChineseFontItSaysSoOnceAndStartsAnyway) {
  table.Link(1, device.SlavePath());
  // A font configuration whose only folder is empty, beside the machine's own.
  const std::string fonts = table.ConfigHome() + "/fonts";
  std::filesystem::create_directories(fonts);
  std::ofstream(table.ConfigHome() + "/fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
      << fonts << "</dir><cachedir>" << fonts << "</cachedir></fontconfig>\n";
  struct Case {
    bool withoutFonts;
    int warnings;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.withoutFonts ? "without fonts" : "with the machine's fonts");
    EnvironmentChanges environment = Offscreen();
    if (c.withoutFonts) environment["FONTCONFIG_FILE"] = table.ConfigHome() + "/fonts.conf";
    ProgramProcess program({}, environment);
    ASSERT_TRUE(Opened(program, device.SlavePath()));  // started, port opened
    program.Signal(SIGTERM);
    const ProgramEnd end = program.Wait();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(Occurrences(end.err, kNoChineseFontMessage), c.warnings) << end.err;
  }
}
