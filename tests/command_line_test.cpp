// The command line of the real program, run without a display: the answers, their exit codes,
// and the COM table --ports prints over a port table of pseudo-terminals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/StartupChecks.h"
#include "fixtures/ProgramProcess.h"
#include "fixtures/PtyPair.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The --ports lines by port name, each split into its columns (the last, "In use", whole).
std::map<std::string, std::vector<std::string>> PortRows(const std::string& listing) {
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("COM", 0) != 0) continue;
    std::istringstream words(line);
    std::vector<std::string> columns(4);
    for (std::string& column : columns) words >> column;
    std::string rest;
    std::getline(words >> std::ws, rest);
    columns.push_back(rest);
    rows[columns[0]] = columns;
  }
  return rows;
}

}  // namespace

TEST(CommandLineTest, OptionsAreAnsweredWithoutADisplay) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string inOut;  // a part of stdout ("" when stdout stays empty)
    std::string inErr;  // a part of stderr ("" when stderr stays empty)
  };
  const std::string version = std::string("trellan ") + TRELLAN_VERSION + "\n";
  const Case cases[] = {
      {{"--version"}, 0, version, ""},
      {{"-v"}, 0, version, ""},
      {{"--help"}, 0, "--ports", ""},
      {{"-h"}, 0, "--version", ""},
      {{"--bogus"}, 2, "", "trellan: Unknown option 'bogus'."},
      {{"-q"}, 2, "", "Unknown option 'q'."},
      {{"COM1"}, 2, "", "trellan: unexpected argument 'COM1'."},
      {{"--version", "--bogus"}, 2, "", "Unknown option 'bogus'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ProgramEnd end = RunProgram(c.arguments);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.exitCode, c.exitCode);
    if (c.inOut.empty()) {
      EXPECT_EQ(end.out, "");
    }
    EXPECT_TRUE(Contains(end.out, c.inOut)) << end.out;
    if (c.inErr.empty()) {
      EXPECT_EQ(end.err, "");
    }
    EXPECT_TRUE(Contains(end.err, c.inErr)) << end.err;
    if (c.exitCode == 2) {
      EXPECT_TRUE(Contains(end.err, "trellan --help")) << end.err;
    }
  }
  EXPECT_EQ(RunProgram({"--version"}).out, version);
}

TEST(CommandLineTest, WithoutADisplayTheWindowIsNotStartedAndOneLineSaysWhy) {
  const ProgramEnd end = RunProgram({});
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exitCode, 1);
  EXPECT_EQ(end.err, kNoDisplayMessage);
  EXPECT_EQ(end.out, "");
}

TEST(CommandLineTest, PortsListsTheTableAsThisUserSeesIt) {
  PortTable table;
  PtyPair held, free, beyondTheBox;
  DeviceHolder holder(held.SlavePath());
  table.Link(1, held.SlavePath());
  table.Link(2, free.SlavePath());
  table.Link(3, table.ConfigHome() + "/unplugged");  // a link that leads nowhere
  table.Link(40, beyondTheBox.SlavePath());
  table.Link(17, "/dev/null");
  EnvironmentChanges environment = WithoutDisplay();
  environment["XDG_CONFIG_HOME"] = table.ConfigHome();
  // The holder has opened the device once the listing names it.
  ProgramEnd end;
  for (int attempt = 0; attempt < 100; ++attempt) {
    end = RunProgram({"--ports"}, environment);
    if (Contains(end.out, "sleep")) break;
  }
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(end.out.substr(0, end.out.find('\n')), "Port table: " + table.Folder());

  const auto rows = PortRows(end.out);
  const std::string heldDevice = std::filesystem::canonical(held.SlavePath());
  using Row = std::vector<std::string>;
  EXPECT_EQ(rows.at("COM1"), (Row{"COM1", heldDevice, "table", "yes",
                                  "yes, by sleep (pid " + std::to_string(holder.Pid()) + ")"}));
  EXPECT_EQ(rows.at("COM2"), (Row{"COM2", free.SlavePath(), "table", "yes", "no"}));
  EXPECT_EQ(rows.at("COM3"), (Row{"COM3", table.ConfigHome() + "/unplugged", "table", "no", "-"}));
  EXPECT_EQ(rows.at("COM12"),
            (Row{"COM12", "/dev/ttyUSB7", "default",
                 std::filesystem::exists("/dev/ttyUSB7") ? "yes" : "no", rows.at("COM12")[4]}));
  EXPECT_EQ(rows.at("COM40")[1], beyondTheBox.SlavePath());
  EXPECT_EQ(rows.size(), 18u);  // COM1-COM16, then the table's COM17 and COM40
  EXPECT_LT(end.out.find("COM16 "), end.out.find("COM17 "));
  EXPECT_LT(end.out.find("COM17 "), end.out.find("COM40 "));
}
