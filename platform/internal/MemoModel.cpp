// MemoModel: lines, display rows and incremental word wrap over GBK bytes.
#include "platform/internal/MemoModel.h"

#include <algorithm>
#include <utility>

#include "platform/Conversions.h"
#include "platform/Exception.h"
#include "platform/internal/Gbk.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::size_t kKeptFreshRows = 64;
constexpr char16_t kTabPicture = 0x2409;

bool IsCjk(char16_t unit) {
  return (unit >= 0x2E80 && unit <= 0x9FFF) || (unit >= 0xAC00 && unit <= 0xD7AF) ||
         (unit >= 0xF900 && unit <= 0xFAFF) || (unit >= 0xFE30 && unit <= 0xFE4F) ||
         (unit >= 0xFF00 && unit <= 0xFFEF);
}

bool IsSpace(char16_t unit) {
  return unit == u' ' || unit == kTabPicture;
}

// Whether a row may end between these two characters: after a run of spaces (which stays on the
// row it ends), or next to a CJK character.
bool BreakAllowed(char16_t before, char16_t after) {
  return (IsSpace(before) && !IsSpace(after)) || IsCjk(before) || IsCjk(after);
}

}  // namespace

MemoModel::MemoModel() : advance_([](char16_t) { return 1.0; }) {}

void MemoModel::SetLayout(AdvanceFunction advance, double availableWidth, bool wrap) {
  ForgetTail();
  advance_ = std::move(advance);
  availableWidth_ = availableWidth;
  wrap_ = wrap;
  RewrapAll();
}

std::string_view MemoModel::Row(int row) const {
  const RowRange& range = rows_[static_cast<std::size_t>(row)];
  return std::string_view(bytes_).substr(range.start, range.length);
}

std::size_t MemoModel::RowEnd(int row) const {
  const RowRange& range = rows_[static_cast<std::size_t>(row)];
  return std::size_t{range.start} + range.length;
}

int MemoModel::RowOfByte(std::size_t offset) const {
  // Text streams in at the end: past the last row's start is the last row.
  if (!rows_.empty() && offset > rows_.back().start) return RowCount() - 1;
  auto after =
      std::upper_bound(rows_.begin(), rows_.end(), offset,
                       [](std::size_t value, const RowRange& r) { return value < r.start; });
  int row = static_cast<int>(after - rows_.begin()) - 1;
  if (row < 0) return 0;
  if (row > 0 && rows_[static_cast<std::size_t>(row)].continuation &&
      rows_[static_cast<std::size_t>(row)].start == offset) {
    --row;
  }
  return row;
}

std::size_t MemoModel::ByteOfCharacter(int row, int character) const {
  const std::size_t end = RowEnd(row);
  const std::string_view text(bytes_.data(), end);
  std::size_t position = RowStart(row);
  for (int i = 0; i < character && position < end; ++i) {
    position += static_cast<std::size_t>(DecodeGbkCharacter(text, position).length);
  }
  return position;
}

int MemoModel::CharacterOfByte(int row, std::size_t offset) const {
  const std::size_t end = std::min(RowEnd(row), offset);
  const std::string_view text(bytes_.data(), RowEnd(row));
  int character = 0;
  for (std::size_t position = RowStart(row); position < end; ++character) {
    position += static_cast<std::size_t>(DecodeGbkCharacter(text, position).length);
  }
  return character;
}

const AnsiString& MemoModel::Text() const {
  if (!textValid_) {
    text_ = AnsiString::FromBytes(bytes_);
    textValid_ = true;
  }
  return text_;
}

void MemoModel::CheckCapacity(std::size_t newSize) const {
  if (newSize > kCapacity) throw EOutOfResources("Text exceeds memo capacity");
}

void MemoModel::SetText(std::string_view bytes) {
  CheckCapacity(bytes.size());
  bytes_.assign(bytes);
  RewrapAll();
}

void MemoModel::Clear() {
  ForgetTail();
  bytes_.clear();
  bytes_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
  NoteChange(0, 0);
}

void MemoModel::ReplaceRow(int row, std::string_view bytes) {
  if (row < 0 || row >= RowCount()) {
    throw Exception(Format("List index out of bounds (%s)", IntToStr(row)));
  }
  const std::string_view old = Row(row);
  // Only what differs is replaced, so that appending to a row touches just its end (the common
  // case, found by one comparison of the whole row).
  const std::size_t common =
      bytes.starts_with(old)
          ? old.size()
          : static_cast<std::size_t>(
                std::mismatch(old.begin(), old.end(), bytes.begin(), bytes.end()).first -
                old.begin());
  ReplaceBytes(RowStart(row) + common, RowEnd(row), bytes.substr(common));
}

void MemoModel::AddLine(std::string_view line) {
  std::string appended;
  appended.reserve(kLineBreak.size() + line.size());
  appended.append(kLineBreak).append(line);
  ReplaceBytes(bytes_.size(), bytes_.size(), appended);
}

void MemoModel::ReplaceBytes(std::size_t from, std::size_t to, std::string_view bytes) {
  to = std::min(to, bytes_.size());
  from = std::min(from, to);
  CheckCapacity(bytes_.size() - (to - from) + bytes.size());
  // The kept wrap state holds while the bytes up to its character and the one after it stay.
  if (from <= tail_.position) ForgetTail();
  if (rows_.empty()) {
    bytes_.replace(from, to - from, bytes);
    RewrapAll();
    return;
  }
  // First row to lay out again: the one holding the change (or ending where it starts, where a
  // lone lead byte or a CR may pair with what comes), or earlier while an earlier row of the same
  // line looked at a changed byte to choose its end.
  int firstRow = RowOfByte(from);
  while (firstRow > 0 && rows_[static_cast<std::size_t>(firstRow)].continuation &&
         rows_[static_cast<std::size_t>(firstRow) - 1].dependsUntil > from) {
    --firstRow;
  }
  // Last: the end of the line holding the end of the change. Its line break stays a line break.
  int lastRow = RowOfByte(to);
  if (to > RowEnd(lastRow) && lastRow + 1 < RowCount()) ++lastRow;  // inside a line break
  while (lastRow + 1 < RowCount() && rows_[static_cast<std::size_t>(lastRow) + 1].continuation) {
    ++lastRow;
  }
  const std::size_t regionStart = RowStart(firstRow);
  const std::size_t regionEnd = RowEnd(lastRow);
  const bool continuation = rows_[static_cast<std::size_t>(firstRow)].continuation;

  bytes_.replace(from, to - from, bytes);
  const std::ptrdiff_t shift =
      static_cast<std::ptrdiff_t>(bytes.size()) - static_cast<std::ptrdiff_t>(to - from);
  if (bytes_.empty()) {
    rows_.clear();
    NoteChange(0, 0);
    return;
  }
  // Kept between changes: a tick appending a byte allocates nothing here.
  std::vector<RowRange>& fresh = freshRows_;
  fresh.clear();
  LayOut(regionStart, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(regionEnd) + shift),
         continuation, fresh);
  const auto firstIndex = static_cast<std::size_t>(firstRow);
  const auto lastIndex = static_cast<std::size_t>(lastRow);
  if (shift != 0) {
    for (std::size_t i = lastIndex + 1; i < rows_.size(); ++i) {
      rows_[i].start = static_cast<std::uint32_t>(rows_[i].start + shift);
      rows_[i].dependsUntil = static_cast<std::uint32_t>(rows_[i].dependsUntil + shift);
    }
  }
  const std::size_t oldCount = lastIndex + 1 - firstIndex;
  const std::size_t common = std::min(oldCount, fresh.size());
  std::copy(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common),
            rows_.begin() + static_cast<std::ptrdiff_t>(firstIndex));
  if (fresh.size() > oldCount) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(firstIndex + common),
                 fresh.begin() + static_cast<std::ptrdiff_t>(common), fresh.end());
  } else if (fresh.size() < oldCount) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(firstIndex + common),
                rows_.begin() + static_cast<std::ptrdiff_t>(firstIndex + oldCount));
  }
  NoteChange(firstRow, static_cast<int>(fresh.size()));
  // A large change (a paste) does not leave its rows' worth of memory behind.
  if (fresh.capacity() > kKeptFreshRows) std::vector<RowRange>().swap(fresh);
}

void MemoModel::RewrapAll() {
  ForgetTail();
  rows_.clear();
  if (!bytes_.empty()) LayOut(0, bytes_.size(), false, rows_);
  NoteChange(0, RowCount());
}

void MemoModel::LayOut(std::size_t from, std::size_t end, bool continuation,
                       std::vector<RowRange>& out) const {
  const std::string_view text(bytes_.data(), end);
  for (std::size_t position = from;;) {
    const std::size_t lineBreak = text.find(kLineBreak, position);
    const std::size_t lineEnd = lineBreak == std::string_view::npos ? end : lineBreak;
    WrapLine(position, lineEnd, continuation, out);
    if (lineBreak == std::string_view::npos) return;
    position = lineBreak + kLineBreak.size();
    continuation = false;
  }
}

void MemoModel::WrapLine(std::size_t from, std::size_t lineEnd, bool continuation,
                         std::vector<RowRange>& out) const {
  const std::string_view line(bytes_.data(), lineEnd);
  // A row also depends on the byte after the last character it decoded (a lead byte's partner).
  std::size_t dependsUntil = from + 1;
  std::size_t rowStart = from;
  const bool lastLine = lineEnd == bytes_.size();
  // An area not laid out yet (no width) shows whole lines rather than a character per row.
  while (wrap_ && availableWidth_ > 0) {
    double x = 0;
    std::size_t lastBreak = std::string_view::npos;
    char16_t previous = 0;
    std::size_t rowEnd = std::string_view::npos;
    std::size_t position = rowStart;
    if (tail_.valid && lastLine && tail_.rowStart == rowStart && tail_.position <= lineEnd) {
      position = tail_.position;
      x = tail_.x;
      lastBreak = tail_.lastBreak;
      previous = tail_.previous;
    }
    tail_.valid = false;
    for (; position < lineEnd;) {
      if (lastLine) tail_ = {true, rowStart, position, x, lastBreak, previous};
      const GbkCharacter character = DecodeGbkCharacter(line, position);
      const double advance = advance_(character.unit);
      if (position > rowStart && x + advance > availableWidth_) {
        rowEnd = BreakAllowed(previous, character.unit) || lastBreak == std::string_view::npos
                     ? position
                     : lastBreak;
        dependsUntil =
            std::max(dependsUntil, position + static_cast<std::size_t>(character.length) + 1);
        break;
      }
      if (position > rowStart && BreakAllowed(previous, character.unit)) lastBreak = position;
      x += advance;
      previous = character.unit;
      position += static_cast<std::size_t>(character.length);
    }
    if (rowEnd == std::string_view::npos) {
      if (lastLine && !tail_.valid)
        tail_ = {true, rowStart, rowStart, 0, std::string_view::npos, 0};
      break;
    }
    tail_.valid = false;
    out.push_back({static_cast<std::uint32_t>(rowStart),
                   static_cast<std::uint32_t>(rowEnd - rowStart),
                   static_cast<std::uint32_t>(dependsUntil), continuation});
    rowStart = rowEnd;
    continuation = true;
  }
  out.push_back({static_cast<std::uint32_t>(rowStart),
                 static_cast<std::uint32_t>(lineEnd - rowStart),
                 static_cast<std::uint32_t>(lineEnd + 1), continuation});
}

void MemoModel::NoteChange(int firstRow, int newRows) {
  const int unchangedTail = RowCount() - (firstRow + newRows);
  if (!changes_.any) {
    changes_ = {true, firstRow, unchangedTail};
  } else {
    changes_.first = std::min(changes_.first, firstRow);
    changes_.unchangedTail = std::min(changes_.unchangedTail, unchangedTail);
  }
  if (textValid_) {
    text_ = AnsiString();
    textValid_ = false;
  }
}

MemoModel::Changes MemoModel::TakeChanges() {
  return std::exchange(changes_, Changes{});
}
