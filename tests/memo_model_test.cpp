// The memo's text model: lines split only at CR LF, rows by word wrap, and edits that rewrap
// incrementally yet give exactly the rows a fresh layout of the same bytes gives.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/internal/MemoModel.h"

namespace {

// Rows as text, a continuation row marked with a leading '+'.
std::vector<std::string> Rows(const MemoModel& model) {
  std::vector<std::string> rows;
  for (int i = 0; i < model.RowCount(); ++i) {
    // The mark tells a wrapped row from a new line, which the text alone cannot: "abcdefghij\r\nk"
    // gives "k" as its second row, while "abcdefghijk" gives "+k".
    std::string row = model.RowContinuesLine(i) ? "+" : "";
    row += model.Row(i);
    rows.push_back(row);
  }
  return rows;
}

// Ten columns; CJK characters take two.
void UseTenColumns(MemoModel& model) {
  model.SetLayout([](char16_t unit) { return unit >= 0x2E80 && unit < 0xA000 ? 2.0 : 1.0; }, 10,
                  true);
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(MemoModel, TextSplitsIntoLinesAndWrappedRows) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  };
  // With ten columns, "hello " takes six and "world" would end at eleven, so the row breaks after
  // the space. Trailing spaces count as well: a third "0A" would just fit, but with its spaces it
  // needs twelve, so a row holds two groups. A word longer than a row is cut at ten. Empty text
  // has no rows at all, while a text ending in CR LF has an empty last row.
  const Case cases[] = {
      {"", {}},
      {"A", {"A"}},
      {"A\r\n", {"A", ""}},
      {"\r\n", {"", ""}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\rB\nC", {"A\rB\nC"}},  // a lone CR or LF breaks nothing
      {"\r\r\n", {"\r", ""}},
      {"abcdefghijklmnopqrstuvwxy", {"abcdefghij", "+klmnopqrst", "+uvwxy"}},
      {"hello world again", {"hello ", "+world ", "+again"}},
      {"ab cdefghijklmn", {"ab ", "+cdefghijkl", "+mn"}},
      {"ab cdefgh\xB0\xA1", {"ab cdefgh", "+\xB0\xA1"}},  // a CJK character may start a row
      {Repeat("0A  ", 5), {"0A  0A  ", "+0A  0A  ", "+0A  "}},
      {Repeat("\xB0\xA1", 6), {Repeat("\xB0\xA1", 5), "+\xB0\xA1"}},  // 啊 is two columns
      {"abcdefghij\r\nk", {"abcdefghij", "k"}},
  };
  for (const Case& c : cases) {
    MemoModel model;
    UseTenColumns(model);
    model.SetText(c.text);
    EXPECT_EQ(Rows(model), c.rows) << c.text;
    // Wrapping exists in the rows alone; the text itself must come back without added breaks.
    EXPECT_EQ(model.Text().Bytes(), c.text);
  }
}

TEST(MemoModel, EditsGiveTheExpectedBytesAndRows) {
  enum Operation { kAddLine, kReplaceRow };
  // For kAddLine the row is not used and stands at 0.
  struct Case {
    const char* name;
    std::string before;
    Operation operation;
    int row;
    std::string argument;
    std::string after;
    std::vector<std::string> rows;
  };
  // AddLine puts CR LF in front of the new line even when the text is empty, so adding "x" to
  // nothing gives two rows. ReplaceRow swaps one row's bytes and wraps the rest of its line anew:
  // with "klmnopqrst" replaced by "K", the following "uvwxy" moves up to form "Kuvwxy".
  const Case cases[] = {
      {"add on empty area", "", kAddLine, 0, "", "\r\n", {"", ""}},
      {"add text on empty area", "", kAddLine, 0, "x", "\r\nx", {"", "x"}},
      {"add after a line", "A", kAddLine, 0, "", "A\r\n", {"A", ""}},
      {"add after a CR", "A\r", kAddLine, 0, "", "A\r\r\n", {"A\r", ""}},
      {"replace last row", "abc", kReplaceRow, 0, "abX", "abX", {"abX"}},
      {"CR then appended LF breaks the line", "A\r", kReplaceRow, 0, "A\r\n", "A\r\n", {"A", ""}},
      {"appended CR LF", "A\r", kReplaceRow, 0, "A\r\r\n", "A\r\r\n", {"A\r", ""}},
      {"lone lead pairs with an appended trail and wraps",
       "aaaaaaaaa\xB0",
       kReplaceRow,
       0,
       "aaaaaaaaa\xB0\xA1",
       "aaaaaaaaa\xB0\xA1",
       {"aaaaaaaaa", "+\xB0\xA1"}},
      {"replace a middle row",
       "abcdefghijklmnopqrstuvwxy",
       kReplaceRow,
       1,
       "K",
       "abcdefghijKuvwxy",
       {"abcdefghij", "+Kuvwxy"}},
      {"replacement with a line break",
       "a\r\nb",
       kReplaceRow,
       0,
       "x\r\ny",
       "x\r\ny\r\nb",
       {"x", "y", "b"}},
      {"empty a continuation row", "abcdefghijk", kReplaceRow, 1, "", "abcdefghij", {"abcdefghij"}},
      {"empty the only row", "A", kReplaceRow, 0, "", "", {}},
      {"append grows a hex line by a row",
       Repeat("0A  ", 4),
       kReplaceRow,
       1,
       "0A  0A  0",
       Repeat("0A  ", 4) + "0",
       {"0A  0A  ", "+0A  0A  0"}},
  };
  for (const Case& c : cases) {
    MemoModel model;
    UseTenColumns(model);
    model.SetText(c.before);
    if (c.operation == kAddLine) {
      model.AddLine(c.argument);
    } else {
      model.ReplaceRow(c.row, c.argument);
    }
    EXPECT_EQ(model.Bytes(), c.after) << c.name;
    EXPECT_EQ(Rows(model), c.rows) << c.name;
  }
}

// One row means that 0 is the only valid index. The index just past the end is refused as well,
// not taken as a request to append.
TEST(MemoModel, RowOutsideTheTextIsRefused) {
  MemoModel model;
  model.SetText("A");
  EXPECT_THROW(model.ReplaceRow(1, "B"), Exception);
  EXPECT_THROW(model.ReplaceRow(-1, "B"), Exception);
  EXPECT_EQ(model.Bytes(), "A");
}

// Bytes drawn so that line breaks, lone CR and LF, spaces, pairs and lone lead bytes all occur.
char RandomByte(std::mt19937& random) {
  // The space is listed twice and so drawn twice as often as any other byte. The array has no
  // terminating zero, so sizeof pool - 1 is its last index.
  static const char pool[] = {'a', 'b', ' ', ' ', '\r', '\n', '\xB0', '\xA1', '\x81', '\xFF', '0'};
  return pool[std::uniform_int_distribution<std::size_t>(0, sizeof pool - 1)(random)];
}

// Laying out the same bytes from scratch gives the expected rows, so random edits need no expected
// values of their own. The ASSERT leaves just this helper; the caller's loop goes on after a
// failure.
void ExpectSameAsFreshLayout(const MemoModel& model, const std::string& context) {
  MemoModel fresh;
  UseTenColumns(fresh);
  fresh.SetText(model.Bytes());
  ASSERT_EQ(Rows(model), Rows(fresh)) << context;
}

TEST(MemoModel, AppendingAtTheEndLaysOutAsAFreshText) {
  std::mt19937 random(4096);
  for (int round = 0; round < 200; ++round) {
    MemoModel model;
    UseTenColumns(model);
    for (int step = 0; step < 60; ++step) {
      // One random byte repeated one to three times, not up to three different ones.
      const std::string piece(1 + step % 3, RandomByte(random));
      const int rows = model.RowCount();
      // An empty text has no last row to replace, so the first piece has to be set as the whole
      // text.
      if (rows == 0) {
        model.SetText(piece);
      } else if (piece[0] == '\n') {
        model.AddLine("");
      } else {
        // Appends by replacing the last row with itself plus the piece, which may pair up a lone
        // lead byte or push a word onto the next row.
        model.ReplaceRow(rows - 1, std::string(model.Row(rows - 1)) + piece);
      }
      ExpectSameAsFreshLayout(model, "round " + std::to_string(round));
    }
  }
}

TEST(MemoModel, EditsAnywhereLayOutAsAFreshText) {
  std::mt19937 random(936);
  for (int round = 0; round < 300; ++round) {
    MemoModel model;
    UseTenColumns(model);
    std::string start;
    for (int i = 0; i < 40; ++i) start += RandomByte(random);
    model.SetText(start);
    for (int step = 0; step < 20; ++step) {
      const std::size_t size = model.Size();
      std::size_t from = std::uniform_int_distribution<std::size_t>(0, size)(random);
      // At most five bytes are removed, never past the end. When from equals to, the edit is a
      // pure insertion, or changes nothing if step % 4 is 0 as well. The positions ignore
      // characters, so an edit may split a CR LF or a two-byte pair, or join two halves.
      std::size_t to =
          std::uniform_int_distribution<std::size_t>(from, std::min(size, from + 5))(random);
      std::string inserted;
      for (int i = step % 4; i > 0; --i) inserted += RandomByte(random);
      model.ReplaceBytes(from, to, inserted);
      ExpectSameAsFreshLayout(model, "round " + std::to_string(round));
    }
  }
}

TEST(MemoModel, TextPastCapacityIsRefusedAndChangesNothing) {
  MemoModel model;
  model.SetText("keep");
  const std::string tooLong(MemoModel::Capacity() + 1, 'x');
  struct Attempt {
    const char* name;
    std::function<void()> run;
  };
  // The last attempt is over by exactly one byte: 4 for "keep", 2 for CR LF and Capacity() - 5
  // make Capacity() + 1.
  const Attempt attempts[] = {
      {"set text", [&] { model.SetText(tooLong); }},
      {"replace row", [&] { model.ReplaceRow(0, tooLong); }},
      {"add line", [&] { model.AddLine(std::string(MemoModel::Capacity() - 5, 'x')); }},
  };
  for (const Attempt& attempt : attempts) {
    // Written out instead of using EXPECT_THROW so that the message can be compared too.
    try {
      attempt.run();
      ADD_FAILURE() << attempt.name << " was accepted";
    } catch (const EOutOfResources& error) {
      EXPECT_EQ(error.Message, AnsiString("Text exceeds memo capacity")) << attempt.name;
    }
    EXPECT_EQ(model.Bytes(), "keep") << attempt.name;
    EXPECT_EQ(model.RowCount(), 1) << attempt.name;
  }
  // The limit is inclusive: a text of exactly Capacity() bytes is accepted.
  model.SetText(std::string(MemoModel::Capacity(), 'x'));
  EXPECT_EQ(model.Size(), MemoModel::Capacity());
}

TEST(MemoModel, TextReadSharesBytesUntilAChange) {
  MemoModel model;
  model.SetText("abc");
  const AnsiString first = model.Text();
  EXPECT_EQ(first.c_str(), model.Text().c_str());  // same bytes, not a copy
  // The change must leave the text handed out earlier alone, so the model cannot write into bytes
  // that first still shares.
  model.AddLine("d");
  EXPECT_EQ(model.Text().Bytes(), "abc\r\nd");
  EXPECT_EQ(first.Bytes(), "abc");
}

TEST(MemoModel, ChangesNameTheRowsTheViewMustRewrite) {
  MemoModel model;
  UseTenColumns(model);
  model.SetText("a\r\nb\r\nc");
  // Taking the changes also clears them; without this call the row edit below would be merged with
  // the SetText before it.
  model.TakeChanges();
  model.ReplaceRow(2, "cc");
  MemoModel::Changes changes = model.TakeChanges();
  EXPECT_TRUE(changes.any);
  EXPECT_EQ(changes.first, 2);
  EXPECT_EQ(changes.unchangedTail, 0);
  model.ReplaceRow(0, "A");
  changes = model.TakeChanges();
  EXPECT_EQ(changes.first, 0);
  // The rows to rewrite start at first and stop before the unchanged tail: of three rows, 3 - 0 -
  // 2 leaves just row 0.
  EXPECT_EQ(changes.unchangedTail, 2);
  EXPECT_FALSE(model.TakeChanges().any);
}

}  // namespace
