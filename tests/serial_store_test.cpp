// The receive store: bytes in order through chunk boundaries, memory close to what is held and
// given back when drained or cleared, and a full store said once with nothing lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/SerialFixture.h"
#include "platform/Automation.h"
#include "serial/ByteQueue.h"
#include "serial/SerialLink.h"

namespace {

using testing::HasSubstr;

constexpr std::size_t kChunk = ByteQueue::kChunkSize;

TEST(ByteQueue, BytesComeOutInOrderAcrossChunksWhateverTheStepSizes) {
  struct Case {
    std::size_t total, appendStep, takeStep;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{kChunk, 1000, 7}, Case{3 * kChunk + 5, kChunk, 1},
                        Case{5 * kChunk, 3 * kChunk + 1, kChunk - 1}}) {
    SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.appendStep) + "/" +
                 std::to_string(c.takeStep));
    ByteQueue queue;
    std::vector<std::uint8_t> in(c.total), out;
    for (std::size_t i = 0; i < c.total; ++i) in[i] = static_cast<std::uint8_t>(i * 7 + i / 253);
    std::size_t appended = 0;
    std::vector<std::uint8_t> step(c.takeStep);
    while (out.size() < c.total) {
      if (appended < c.total) {
        const std::size_t count = std::min(c.appendStep, c.total - appended);
        queue.Append(in.data() + appended, count);
        appended += count;
      }
      const std::size_t taken = queue.Take(step.data(), step.size());
      out.insert(out.end(), step.begin(), step.begin() + static_cast<std::ptrdiff_t>(taken));
      EXPECT_EQ(queue.Size(), appended - out.size());
    }
    EXPECT_EQ(out, in);
    EXPECT_TRUE(queue.Empty());
  }
}

TEST(ByteQueue, MemoryStaysWithinAChunkOfTheBacklogAndIsGivenBack) {
  ByteQueue queue;
  const std::vector<std::uint8_t> mebibyte(1 << 20, 0x41);
  for (int i = 0; i < 16; ++i) queue.Append(mebibyte.data(), mebibyte.size());
  EXPECT_LE(queue.HeldBytes(), queue.Size() + kChunk);

  queue.Drop(15 * mebibyte.size());  // drained down to a megabyte
  EXPECT_LE(queue.HeldBytes(), queue.Size() + 2 * kChunk);
  queue.Drop(queue.Size());
  EXPECT_LE(queue.HeldBytes(), kChunk);  // one spare chunk for the next trickle

  queue.Append(mebibyte.data(), 10);
  queue.Clear();
  EXPECT_EQ(queue.HeldBytes(), 0u);
  EXPECT_EQ(queue.Size(), 0u);
}

// A device that outruns the display for longer than the store holds: one clear report, the
// device held back from then on, and once the store is emptied nothing that came is missing.
TEST(SerialStore, AFullStoreIsSaidOnceAndLosesNothing) {
  std::vector<std::string> errors;
  Automation().OnBox = [&](BoxKind kind, const AnsiString& text, const AnsiString&) {
    if (kind == BoxKind::Error) errors.push_back(text.ToUtf8());
  };
  SerialOnPty serial;
  serial.comm.PortOpen = true;
  const std::size_t beyond = 256 * 1024;
  std::vector<std::uint8_t> bytes(SerialLink::kReceiveLimit + beyond);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  BackgroundWriter writer(serial.pty.Master(), bytes);

  ASSERT_TRUE(PumpUntil([&] { return !errors.empty(); }, 120000));
  PumpFor(100);
  EXPECT_FALSE(writer.Done());  // held back, not dropped
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("receive buffer is full"));
  EXPECT_THAT(errors[0], HasSubstr(serial.pty.SlavePath()));

  // The oldest bytes are shown (taken) one by one; the rest waits in order.
  std::string taken;
  for (int i = 0; i < 1000; ++i) taken += static_cast<char>(serial.comm.Input.Get().at(0));
  EXPECT_EQ(taken[999], static_cast<char>(999 % 251));
  serial.comm.InBufferCount = 0;  // the user empties it: the device goes on
  ASSERT_TRUE(PumpUntil([&] { return writer.Done(); }, 60000));
  PumpFor(50);
  EXPECT_EQ(errors.size(), 1u);
  Automation() = ModalAutomation{};
}

}  // namespace
