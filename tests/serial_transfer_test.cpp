// Bytes through the serial control over a pty: both ways and in order, a burst larger than
// every buffer, what survives a close, discarding, notifications and the transmit bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/SerialFixture.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "serial/SerialLink.h"

namespace {

using testing::HasSubstr;

std::string Pattern(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

void Send(TMSComm& comm, const std::string& bytes) {
  for (unsigned char byte : bytes) comm.Output = TBytes{byte};
}

TEST(SerialTransfer, BytesCrossBothWaysInOrder) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  const std::string bytes = Pattern(4096);

  serial.pty.Write(bytes);
  EXPECT_TRUE(SameBytes(serial.TakeUntil(bytes.size()), bytes));

  Send(serial.comm, bytes);
  EXPECT_TRUE(SameBytes(serial.pty.Read(bytes.size()), bytes));
}

TEST(SerialTransfer, InputGivesAtMostInputLenBytesAndNothingWhenNoneWaits) {
  struct Case {
    short inputLen;  // 0: everything waiting
    std::string arrived;
    std::vector<std::string> takes;
  };
  const Case cases[] = {
      {1, "AB", {"A", "B"}},
      {2, "abc", {"ab", "c"}},
      {0, "abc", {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("InputLen " + std::to_string(c.inputLen));
    SerialOnPty serial;
    serial.comm.InputLen = c.inputLen;
    serial.comm.PortOpen = true;
    EXPECT_TRUE(serial.comm.Input.Get().empty());
    serial.pty.Write(c.arrived);
    const int arrived = static_cast<int>(c.arrived.size());
    ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == arrived; }));
    int waiting = arrived;
    for (const std::string& take : c.takes) {
      EXPECT_EQ(serial.comm.Input.Get(), TBytes(take.begin(), take.end()));
      waiting -= static_cast<int>(take.size());
      EXPECT_EQ(serial.comm.InBufferCount, waiting);
    }
    EXPECT_TRUE(serial.comm.Input.Get().empty());
  }
}

// Nothing reads for the whole burst: the control takes in all of it, and the writer is never
// held back. The count of what waits reads as 16 bits can hold it, and stays non-zero.
TEST(SerialTransfer, MegabyteBurstIsTakenInWholeWhileNothingReads) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  const std::string expected = Pattern(1 << 20);
  BackgroundWriter writer(serial.pty.Master(),
                          std::vector<std::uint8_t>(expected.begin(), expected.end()));
  ASSERT_TRUE(PumpUntil([&] { return writer.Done(); }, 60000));
  EXPECT_EQ(writer.Written(), expected.size());
  EXPECT_EQ(serial.comm.InBufferCount, 32767);
  EXPECT_TRUE(SameBytes(serial.TakeUntil(expected.size(), 60000), expected));
}

// A device at 115200 baud that never waits, while the display shows nothing: every write is
// taken at once and every byte waits in order.
TEST(SerialTransfer, AFloodAtLineRateIsNeverRefused) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  const std::string expected = Pattern(3 * 11520);  // more than a pty and a small buffer hold
  PacedWriter writer(serial.pty.Master(),
                     std::vector<std::uint8_t>(expected.begin(), expected.end()), 11520);
  ASSERT_TRUE(PumpUntil([&] { return writer.Done(); }, 60000));
  EXPECT_EQ(writer.RefusedWrites(), 0u);
  EXPECT_EQ(writer.Written(), expected.size());
  EXPECT_TRUE(SameBytes(serial.TakeUntil(expected.size()), expected));
}

// While a receive timer polls the link, the device is read at its polls and the link's own
// notifier (and Qt's) stays off, so a device sending a byte a millisecond does not wake the
// program for each; unpolled, the notifier reads again. A device gone is found at a poll.
TEST(SerialTransfer, APolledLinkReadsTheDeviceAtItsPollsAndFindsItGoneThere) {
  PortTable table;
  PtyPair pty;
  table.Link(1, pty.SlavePath());
  SerialLink link;
  std::vector<std::string> trouble;
  link.OnTrouble = [&](const std::string& message) { trouble.push_back(message); };
  link.Open(1);
  link.SetPolled(true);
  pty.Write("abc");
  PumpFor(50);
  EXPECT_EQ(link.ReceivedCount(), 0u) << "nothing reads a polled device between polls";
  link.Poll();
  EXPECT_EQ(link.ReceivedCount(), 3u);

  link.SetPolled(false);
  pty.Write("de");
  ASSERT_TRUE(PumpUntil([&] { return link.ReceivedCount() == 5; }));
  const TBytes taken = link.Take(5);
  EXPECT_EQ(std::string(taken.begin(), taken.end()), "abcde");

  link.SetPolled(true);
  pty.CloseMaster();
  table.Unplug(1);
  link.Poll();
  EXPECT_TRUE(link.IsAway());
  ASSERT_TRUE(PumpUntil([&] { return !trouble.empty(); }));
  PumpFor(50);
  ASSERT_EQ(trouble.size(), 1u);
  EXPECT_THAT(trouble[0], HasSubstr("was disconnected"));
}

// A batched 1 ms receive timer polls the control and shows a byte a tick while a device at
// 115200 baud that never waits floods it: every write is taken, every byte comes in order.
TEST(SerialTransfer, AFloodWhileABatchedTimerPollsTheControlIsNeverRefused) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  std::string shown;
  TTimer timer(nullptr);
  timer.Interval = 1;
  timer.Batched = true;
  timer.OnTimer = TNotifyEvent("show", [&](TObject*) {
    const TBytes byte = serial.comm.Input;
    shown.append(byte.begin(), byte.end());
  });
  timer.SleepWhileIdle(&serial.comm);
  const std::string expected = Pattern(3 * 11520);
  PacedWriter writer(serial.pty.Master(),
                     std::vector<std::uint8_t>(expected.begin(), expected.end()), 11520);
  ASSERT_TRUE(PumpUntil([&] { return writer.Done(); }, 60000));
  EXPECT_EQ(writer.RefusedWrites(), 0u);
  timer.Enabled = false;
  shown += serial.TakeUntil(expected.size() - shown.size());
  EXPECT_TRUE(SameBytes(shown, expected));
}

TEST(SerialTransfer, ReceivedBytesWaitAcrossCloseAndReopen) {
  SerialOnPty serial;
  OpenCloseWatch device(serial.pty.SlavePath());
  serial.comm.PortOpen = true;
  const std::string bytes = "0123456789";
  serial.pty.Write(bytes);
  ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 10; }));

  serial.comm.PortOpen = false;
  EXPECT_EQ(serial.comm.InBufferCount, 0);
  EXPECT_TRUE(serial.comm.Input.Get().empty());
  EXPECT_FALSE(serial.comm.HasWork());
  PumpFor(20);
  EXPECT_EQ(device.Closes(), 1);  // closed for real once the loop turned

  serial.comm.PortOpen = true;
  EXPECT_TRUE(serial.comm.HasWork());
  EXPECT_EQ(serial.TakeUntil(bytes.size(), 2000), bytes);
}

TEST(SerialTransfer, InBufferCountZeroDiscardsWaitingBytesOpenOrClosed) {
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst ? "closed" : "open");
    SerialOnPty serial;
    serial.comm.PortOpen = true;
    serial.pty.Write("stale");
    ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 5; }));
    if (closeFirst) serial.comm.PortOpen = false;
    serial.comm.InBufferCount = 0;
    serial.comm.PortOpen = true;
    EXPECT_EQ(serial.comm.InBufferCount, 0);
    serial.pty.Write("fresh");
    EXPECT_EQ(serial.TakeUntil(5, 2000), "fresh");
  }
}

TEST(SerialTransfer, OnCommIsDispatchedWhenArrivingDataReachesTheThreshold) {
  struct Case {
    short threshold;
    bool afterTwoBytes, afterThree;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{3, false, true}}) {
    SCOPED_TRACE(c.threshold);
    SerialOnPty serial;
    int notifications = 0;
    serial.comm.OnComm = TNotifyEvent("MSComm1Comm", [&](TObject* sender) {
      EXPECT_EQ(sender, &serial.comm);
      ++notifications;
    });
    serial.comm.RThreshold = c.threshold;
    serial.comm.PortOpen = true;
    serial.pty.Write("xy");
    ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 2; }));
    PumpFor(30);
    EXPECT_EQ(notifications > 0, c.afterTwoBytes);
    serial.pty.Write("z");
    ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 3; }));
    PumpFor(30);
    EXPECT_EQ(notifications > 0, c.afterThree);
  }
}

// The receive timer sleeps while nothing waits; the control wakes it when bytes come, and when
// bytes kept across a close are there again at reopening.
TEST(SerialTransfer, ATimerSleepingOnTheControlWakesForArrivingAndKeptBytes) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  TTimer timer(nullptr);
  timer.Interval = 1;
  std::string taken;
  timer.OnTimer = TNotifyEvent("Timer1Timer", [&](TObject*) {
    if (serial.comm.InBufferCount > 0) {
      const TBytes byte = serial.comm.Input;
      taken.append(byte.begin(), byte.end());
    }
  });
  timer.SleepWhileIdle(&serial.comm);
  PumpFor(20);
  serial.pty.Write("wake");
  EXPECT_TRUE(PumpUntil([&] { return taken == "wake"; }, 2000)) << taken;

  timer.Enabled = false;
  serial.pty.Write("kept");
  ASSERT_TRUE(PumpUntil([&] { return serial.comm.InBufferCount == 4; }));
  serial.comm.PortOpen = false;
  timer.Enabled = true;
  PumpFor(20);  // finds nothing while closed, and sleeps
  serial.comm.PortOpen = true;
  EXPECT_TRUE(PumpUntil([&] { return taken == "wakekept"; }, 2000)) << taken;
}

TEST(SerialTransfer, ClosingHandsQueuedBytesToTheDevice) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  const std::string bytes = Pattern(10000);
  Send(serial.comm, bytes);
  serial.comm.PortOpen = false;
  EXPECT_TRUE(SameBytes(serial.pty.Read(bytes.size(), 2000), bytes));
}

TEST(SerialTransfer, OutBufferCountZeroEmptiesTheTransmitQueue) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  // The peer reads nothing, so most of this stays queued in the control.
  Send(serial.comm, Pattern(200000));
  PumpFor(20);
  EXPECT_GT(serial.comm.OutBufferCount, 0);
  serial.comm.OutBufferCount = 0;
  EXPECT_EQ(serial.comm.OutBufferCount, 0);
  const std::string arrived = serial.pty.Read(200000, 300);
  EXPECT_LT(arrived.size(), 200000u);
}

TEST(SerialTransfer, OutputWhileClosedFails) {
  SerialOnPty serial;
  EXPECT_THAT(ErrorOf([&] { serial.comm.Output = TBytes{'A'}; }), HasSubstr("is not open"));
  serial.comm.PortOpen = true;
  serial.comm.PortOpen = false;
  EXPECT_THAT(ErrorOf([&] { serial.comm.Output = TBytes{'A'}; }), HasSubstr("COM1"));
}

// Past the bound the byte is refused and not queued: the peer receives exactly the accepted.
TEST(SerialTransfer, TransmitBufferFullRefusesTheByteAndKeepsTheRest) {
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  const TBytes chunk(64 * 1024, 0x5A);
  std::size_t accepted = 0;
  std::string refusal;
  while (refusal.empty() && accepted <= 2 * SerialLink::kTransmitLimit) {
    refusal = ErrorOf([&] { serial.comm.Output = chunk; });
    if (refusal.empty()) accepted += chunk.size();
  }
  EXPECT_THAT(refusal, HasSubstr("transmit buffer full"));
  EXPECT_GE(accepted, 4u * 1024 * 1024);
  EXPECT_LE(accepted, SerialLink::kTransmitLimit + 64 * 1024);
  // What the device took meanwhile left room for single bytes, up to the bound exactly.
  std::size_t singles = 0;
  while (ErrorOf([&] { serial.comm.Output = TBytes{0x5A}; }).empty() && singles <= chunk.size()) {
    ++singles;
  }
  accepted += singles;
  EXPECT_LE(singles, chunk.size());
  EXPECT_THAT(ErrorOf([&] { serial.comm.Output = TBytes{0x5A}; }),
              HasSubstr("transmit buffer full"));

  const std::string arrived = serial.pty.Read(accepted, 60000);
  PumpFor(50);
  EXPECT_EQ(arrived.size() + serial.pty.ReadAvailable().size(), accepted);
  EXPECT_EQ(ErrorOf([&] { serial.comm.Output = TBytes{0x5A}; }), "");
}

}  // namespace
