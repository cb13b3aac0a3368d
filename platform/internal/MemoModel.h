// MemoModel: the text of a multi-line area, the truth behind its view. It holds GBK bytes, finds
// the lines in them (only the pair CR LF breaks a line) and splits each line into display rows by
// a greedy word wrap over the font's advances and the available width.
//
// Principles of operation:
// - Rows are kept as byte ranges with the extent of text each row's layout looked at. A change
//   rewraps from the first row whose layout saw a changed byte to the end of the last line it
//   touches, so appending at the end costs O(length of the last row) whatever the text holds.
// - Wrap rule: a row takes characters while they fit; when one does not fit, the row ends at the
//   last break opportunity inside it (after a run of spaces or tabs, or next to a CJK character),
//   or before that character when there is none. A row holds at least one character; an empty line
//   is one empty row. An empty text has no rows; a text ending in CR LF ends with an empty row.
// - The wrap state at the start of the last character of the text is kept, so that appending to
//   the last row lays out only what is new and the character before it (which may pair with it).
// - Every change records which rows differ from those the view last took (TakeChanges), so the
//   view rewrites only those.
// - Capacity() bytes at most: a change past it raises EOutOfResources
//   "Text exceeds memo capacity" and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AnsiString.h"

class MemoModel {
 public:
  // Width of one character (a UTF-16 unit as GbkToUnicode shows it) in the unit of the width.
  using AdvanceFunction = std::function<double(char16_t)>;

  static constexpr std::size_t kCapacity = 4 * 1024 * 1024;
  static std::size_t Capacity() { return kCapacity; }

  // Without a layout every character is 1 wide and lines do not wrap.
  MemoModel();

  // Rewraps the whole text when the layout differs from the one held.
  void SetLayout(AdvanceFunction advance, double availableWidth, bool wrap);
  double AvailableWidth() const { return availableWidth_; }
  bool Wraps() const { return wrap_; }

  int RowCount() const { return static_cast<int>(rows_.size()); }
  std::string_view Row(int row) const;
  std::size_t RowStart(int row) const { return rows_[static_cast<std::size_t>(row)].start; }
  std::size_t RowEnd(int row) const;
  // Whether the row begins inside a line (the row before it wrapped).
  bool RowContinuesLine(int row) const { return rows_[static_cast<std::size_t>(row)].continuation; }
  // The row holding byte offset; at a wrap point, the row that ends there.
  int RowOfByte(std::size_t offset) const;
  // Character index inside a row <-> byte offset in the text.
  std::size_t ByteOfCharacter(int row, int character) const;
  int CharacterOfByte(int row, std::size_t offset) const;

  const std::string& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  // The whole text; O(1) while nothing changes (copies share their bytes).
  const AnsiString& Text() const;

  void SetText(std::string_view bytes);
  void Clear();
  // Replaces row's bytes by bytes (which may hold line breaks of their own).
  void ReplaceRow(int row, std::string_view bytes);
  // Appends CR LF and then line.
  void AddLine(std::string_view line);
  // Replaces the bytes [from, to) by bytes.
  void ReplaceBytes(std::size_t from, std::size_t to, std::string_view bytes);

  // Rows [first, RowCount() - unchangedTail) differ from the rows the view took last; the view's
  // last unchangedTail rows are still right. Taking the changes resets them.
  struct Changes {
    bool any = false;
    int first = 0;
    int unchangedTail = 0;
  };
  Changes TakeChanges();
  bool HasChanges() const { return changes_.any; }

 private:
  struct RowRange {
    std::uint32_t start;
    std::uint32_t length;
    // End of the text this row's layout and those before it in its line looked at.
    std::uint32_t dependsUntil;
    bool continuation;
  };

  void RewrapAll();
  // Lines and rows of the bytes [from, end), where end is a line end; the first row continues a
  // line when continuation is set.
  void LayOut(std::size_t from, std::size_t end, bool continuation,
              std::vector<RowRange>& out) const;
  void WrapLine(std::size_t from, std::size_t lineEnd, bool continuation,
                std::vector<RowRange>& out) const;
  void NoteChange(int firstRow, int newRows);
  void ForgetTail() const { tail_.valid = false; }
  void CheckCapacity(std::size_t newSize) const;

  std::string bytes_;
  std::vector<RowRange> rows_;
  std::vector<RowRange> freshRows_;  // the rows a change lays out, before they replace the old
  AdvanceFunction advance_;
  double availableWidth_ = 0;
  bool wrap_ = false;
  Changes changes_;
  // Where WrapLine left the last row of the text: before the character at position, with x the
  // width of the row's characters before it, the last break opportunity and the character before.
  struct Tail {
    bool valid = false;
    std::size_t rowStart = 0;
    std::size_t position = 0;
    double x = 0;
    std::size_t lastBreak = 0;
    char16_t previous = 0;
  };
  mutable Tail tail_;
  mutable AnsiString text_;
  mutable bool textValid_ = true;
};
