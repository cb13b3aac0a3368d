// MemoView: keeps a QPlainTextEdit's blocks equal to the model's rows, and user edits of those
// blocks flowing back into the model.
#include "platform/internal/MemoView.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/internal/FrameRate.h"
#include "platform/internal/Gbk.h"
#include "platform/internal/MemoModel.h"

namespace {

constexpr int kFirstRowState = 0;
constexpr int kContinuationState = 1;
// A rewrite of up to this many rows first skips the characters already standing there, so an
// append to the last row inserts only what is new.
constexpr int kCompareRowsUpTo = 4;
// How far outside its advance a glyph may draw (italic overhang, a negative bearing).
constexpr int kReachPixels = 4;

// Rows of device pixels the scroll bar is drawn in at a time: the raster engine hands a fill of 96
// rows or more to the GUI thread pool (waking all its threads for a few pixels); shorter ones it
// fills on this thread.
constexpr int kBandDevicePixels = 90;
constexpr int kSliderEdgePixels = 3;
constexpr int kLookIntervalMilliseconds = 100;
// Looks of the bar kept to be shown again: more than a stream cleared every 62 rows goes through
// between two clearings (a bar's picture is some 20 KB).
constexpr std::size_t kKeptLooks = 48;

// A scroll bar that repaints only when what it shows changes: the slider's place and size, and
// whether it can move either way (the area's size changes with every row streaming in). Such a
// change is drawn, whatever the style, into an image in short bands, and the image is what the
// paint shows. When only the slider moved or changed size, only the part of the bar it covered
// or covers now is drawn again. Any other event (hover, press, resize, style) may change the
// look: the next paint draws directly, and the next change draws the whole bar. A slider that
// changes with every row streaming in follows a few times a second, each drawing costing a pass
// of the style whatever it covers; a look drawn not long before is shown again as it was drawn.
class QuietScrollBar : public QScrollBar {
 public:
  explicit QuietScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {
    lateLook_.setSingleShot(true);
    connect(&lateLook_, &QTimer::timeout, this, [this] { ShowLook(); });
  }

  // Between the two the area changes the range and value, and then judges the look itself, so
  // that no event is posted (waking the event loop once more) for a change in every frame.
  void BeginAreaChange() { inAreaChange_ = true; }
  void EndAreaChange() {
    inAreaChange_ = false;
    if (std::exchange(lookDue_, false)) ShowLook();
  }

 protected:
  void sliderChange(SliderChange change) override {
    if (change == SliderOrientationChange) {
      QScrollBar::sliderChange(change);
      return;
    }
    // The range and then the value change, one after the other: the look is judged once both
    // are made, before the next paint.
    if (lookDue_) return;
    lookDue_ = true;
    if (inAreaChange_) return;
    QTimer::singleShot(0, this, [this] {
      if (std::exchange(lookDue_, false)) ShowLook();
    });
  }

  // While rows stream in the slider changes with nearly every one; it follows at most once per
  // kLookIntervalMilliseconds, in the wake-up of a change, and the last look is drawn at most two
  // intervals after it came.
  void ShowLook() {
    const Shown look = Look();
    if (shown_ && look == *shown_) {
      lateLook_.stop();
      return;
    }
    if (lastLook_.isValid() && lastLook_.elapsed() < kLookIntervalMilliseconds) {
      if (!lateLook_.isActive()) lateLook_.start(2 * kLookIntervalMilliseconds);
      return;
    }
    lateLook_.stop();
    lastLook_.start();
    if (isVisible()) Draw(look);
    update();
  }

  bool event(QEvent* event) override {
    if (event->type() != QEvent::Paint && event->type() != QEvent::MetaCall) {
      image_ = QImage();
      drawn_.reset();
      drawnLooks_.clear();
    }
    return QScrollBar::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    if (drawingBands_ || image_.isNull() || image_.size() != size() * devicePixelRatioF()) {
      QScrollBar::paintEvent(event);
      if (!drawingBands_) shown_ = Look();
    } else {
      // The picture may be behind the slider (its next look not due yet).
      QPainter(this).drawImage(0, 0, image_);
      shown_ = drawn_;
    }
  }

 private:
  struct Shown {
    QRect slider;
    bool atStart;
    bool atEnd;
    bool operator==(const Shown& other) const {
      return slider == other.slider && atStart == other.atStart && atEnd == other.atEnd;
    }
  };

  Shown Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
  }

  // Brings the image to the look: the rows the slider left and took when nothing else changed,
  // else all of it.
  void Draw(const Shown& look) {
    const qreal ratio = devicePixelRatioF();
    for (auto kept = drawnLooks_.begin(); kept != drawnLooks_.end(); ++kept) {
      if (kept->look == look && kept->image.size() == size() * ratio) {
        image_ = kept->image;
        drawn_ = look;
        std::rotate(kept, kept + 1, drawnLooks_.end());
        return;
      }
    }
    int top = 0;
    int bottom = height();
    if (drawn_ && drawn_->atStart == look.atStart && drawn_->atEnd == look.atEnd &&
        image_.size() == size() * ratio) {
      // Styles draw the slider's edges a pixel or so outside its rectangle.
      const QRect changed =
          drawn_->slider.united(look.slider).adjusted(0, -kSliderEdgePixels, 0, kSliderEdgePixels);
      top = std::max(0, changed.top());
      bottom = std::min(height(), changed.bottom() + 1);
    } else {
      image_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
      image_.setDevicePixelRatio(ratio);
    }
    const int band = std::max(1, static_cast<int>(kBandDevicePixels / ratio));
    drawingBands_ = true;
    for (; top < bottom; top += band) {
      const QRect rows(0, top, width(), std::min(band, bottom - top));
      {
        QPainter clear(&image_);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(rows, Qt::transparent);
      }
      render(&image_, rows.topLeft(), QRegion(rows), DrawWindowBackground);
    }
    drawingBands_ = false;
    drawn_ = look;
    // The image is shared with the kept one until the next drawing changes it.
    if (drawnLooks_.size() == kKeptLooks) drawnLooks_.erase(drawnLooks_.begin());
    drawnLooks_.push_back({look, image_});
  }

  // Looks drawn before, the most recently shown last: an area cleared every few dozen rows (auto
  // clear) goes through the same looks again with every clearing, each shown again without a
  // drawing. Any event but a paint forgets them.
  struct KeptLook {
    Shown look;
    QImage image;
  };
  std::vector<KeptLook> drawnLooks_;

  std::optional<Shown> shown_;
  std::optional<Shown> drawn_;  // what the image shows
  QImage image_;
  bool drawingBands_ = false;
  bool lookDue_ = false;
  bool inAreaChange_ = false;
  QElapsedTimer lastLook_;  // since the last look was drawn
  QTimer lateLook_;
};

}  // namespace

MemoView::MemoView() {
  QFont unshaped = font();
  unshaped.setStyleStrategy(QFont::PreferNoShaping);
  setFont(unshaped);
  setVerticalScrollBar(new QuietScrollBar(Qt::Vertical));
  // The scroll bars are always shown or never: a change of their range, which comes with every
  // row streaming in, has no bar to show or hide, and the queued call for it would only wake the
  // event loop again.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
  }
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setUndoRedoEnabled(false);  // undo would replay our own rewrites
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFrameMilliseconds);
  connect(&flushTimer_, &QTimer::timeout, this, [this] { Flush(); });
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { OnContentsChange(position, added); });
  // The document's layout asks for the whole area to be repainted when a row it laid out again
  // changed height (a row taking a fallback font's taller glyphs) or rows were added or removed
  // anywhere but at the end. During a rewrite of ours only the rows from the first rewritten one
  // down can differ: Rewrite repaints those. Any other request repaints what it names.
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  disconnect(layout, &QAbstractTextDocumentLayout::update, nullptr, nullptr);
  connect(layout, &QAbstractTextDocumentLayout::update, this, [this](const QRectF& rect) {
    if (collectingRepaints_) return;
    if (writing_) {
      wholeRepaintAsked_ = true;
    } else {
      RepaintContents(rect);
    }
  });
  // A row laid out again is repainted whole.
  disconnect(layout, &QAbstractTextDocumentLayout::updateBlock, nullptr, nullptr);
  connect(layout, &QAbstractTextDocumentLayout::updateBlock, this, [this](const QTextBlock& block) {
    if (!collectingRepaints_) RepaintRow(block, 0, -1);
  });
}

void MemoView::RepaintRow(const QTextBlock& block, int fromX, int toX) {
  const QRectF row = blockBoundingGeometry(block).translated(contentOffset());
  RepaintSpan(static_cast<int>(std::floor(row.top())), static_cast<int>(std::ceil(row.bottom())),
              fromX, toX);
}

void MemoView::RepaintSpan(int top, int bottom, int fromX, int toX) {
  if (toX < 0) toX = viewport()->width();
  // A pixel above and below: glyphs of a taller fallback font may reach out of their row.
  viewport()->update(
      QRect(fromX, top - 1, toX - fromX, bottom - top + 2).intersected(viewport()->rect()));
}

int MemoView::ContentsBottom() const {
  const QTextBlock last = document()->lastBlock();
  return static_cast<int>(
      std::ceil(blockBoundingGeometry(last).translated(contentOffset()).bottom()));
}

void MemoView::RepaintContents(const QRectF& rect) {
  if (!rect.isValid()) {
    viewport()->update();
    return;
  }
  const QPointF offset(horizontalScrollBar()->value(), -contentOffset().y());
  const QRectF visible(offset, QSizeF(viewport()->size()));
  const QRect area = rect.adjusted(-1, -1, 1, 1).intersected(visible).toAlignedRect();
  if (!area.isEmpty()) viewport()->update(area.translated(-offset.toPoint()));
}

MemoView::~MemoView() {
  RemoveFrameEndWork(this);
}

void MemoView::Attach(MemoModel* model) {
  model_ = model;
  if (model_) {
    ScheduleFlush();
  } else {
    flushTimer_.stop();
    RemoveFrameEndWork(this);
  }
}

void MemoView::ScheduleFlush() {
  caretToEnd_ = true;
  caretByte_.reset();
  // A context menu runs its own event loop; its actions must find the view up to date.
  if (inContextMenu_) {
    Flush();
  } else if (!flushTimer_.isActive()) {
    flushTimer_.start();
    AddFrameEndWork(this, [this] { Flush(); });
  }
}

void MemoView::ScheduleRelayout(std::size_t caretByte) {
  if (!caretToEnd_) caretByte_ = caretByte;
  if (inContextMenu_) {
    Flush();
  } else if (!flushTimer_.isActive()) {
    flushTimer_.start();
    AddFrameEndWork(this, [this] { Flush(); });
  }
}

void MemoView::Flush() {
  if (!model_ || writing_) return;
  flushTimer_.stop();
  RemoveFrameEndWork(this);
  ApplyPendingUserEdit();
  MemoModel::Changes changes = model_->TakeChanges();
  if (forcedRewrite_) {
    changes.first =
        changes.any ? std::min(changes.first, forcedRewrite_->first) : forcedRewrite_->first;
    changes.unchangedTail = changes.any ? std::min(changes.unchangedTail, forcedRewrite_->second)
                                        : forcedRewrite_->second;
    changes.any = true;
    forcedRewrite_.reset();
  }
  auto* bar = dynamic_cast<QuietScrollBar*>(verticalScrollBar());
  if (bar) bar->BeginAreaChange();
  if (changes.any) Rewrite(changes.first, changes.unchangedTail);
  PlaceCaret();
  if (bar) bar->EndAreaChange();
}

void MemoView::ApplyPendingUserEdit() {
  if (!userEdit_.pending || writing_) return;
  if (TakeUserEdit()) {
    // Code is reading the area in the middle of something: report the edit once that is done.
    QTimer::singleShot(0, this, [this] {
      if (onUserChange) onUserChange();
    });
  }
}

void MemoView::AfterInput() {
  const bool changed = TakeUserEdit();
  Flush();
  if (changed && onUserChange) onUserChange();
}

void MemoView::OnContentsChange(int position, int charsAdded) {
  if (writing_ || !model_) return;
  const int unchangedTail = std::max(0, document()->characterCount() - (position + charsAdded));
  if (!userEdit_.pending) {
    const bool stale = model_->HasChanges() || forcedRewrite_.has_value();
    userEdit_ = {true, stale, position, unchangedTail};
  } else {
    userEdit_.from = std::min(userEdit_.from, position);
    userEdit_.unchangedTail = std::min(userEdit_.unchangedTail, unchangedTail);
  }
}

bool MemoView::TakeUserEdit() {
  if (!userEdit_.pending) return false;
  const UserEdit edit = std::exchange(userEdit_, UserEdit{});
  QTextDocument* document = this->document();
  const int characters = document->characterCount();
  auto rewriteAll = [&] {
    viewRows_ = document->blockCount();
    forcedRewrite_ = std::make_pair(0, 0);
    caretToEnd_ = true;
  };
  if (edit.stale) {
    // The user edited rows the model had already replaced: the model's text wins.
    rewriteAll();
    return false;
  }
  const int last = characters - 1;
  const int start = std::clamp(edit.from, 0, last);
  const int end = std::clamp(characters - edit.unchangedTail, start, last);
  const std::size_t startByte = ByteOfPosition(start);
  const std::size_t endByte = ByteOfSuffixPosition(end);
  if (endByte < startByte) {
    rewriteAll();
    return false;
  }
  const std::string inserted = EncodeRange(start, end);

  const int caret = textCursor().position();
  std::size_t caretByte;
  if (caret <= start) {
    caretByte = ByteOfPosition(caret);
  } else if (caret >= end) {
    caretByte = ByteOfSuffixPosition(caret) + inserted.size() - (endByte - startByte);
  } else {
    caretByte = startByte + EncodeRange(start, caret).size();
  }

  bool applied = false;
  auto apply = [&] {
    model_->ReplaceBytes(startByte, endByte, inserted);
    applied = true;
  };
  // Until the model has taken the edit the document matches it nowhere for sure: an error box
  // runs an event loop, and a flush inside it must rewrite everything.
  rewriteAll();
  if (runUserAction) {
    runUserAction(apply);
  } else {
    apply();
  }
  if (!applied) {
    rewriteAll();  // refused (capacity): the area shows the model's text again
    return false;
  }
  forcedRewrite_.reset();
  viewRows_ = characters == 1 && model_->RowCount() == 0 ? 0 : document->blockCount();
  caretToEnd_ = false;
  caretByte_ = caretByte;
  return startByte != endByte || !inserted.empty();
}

std::size_t MemoView::ByteOfPosition(int position) const {
  if (viewRows_ == 0) return 0;
  const QTextBlock block = document()->findBlock(position);
  const int row = std::min(block.blockNumber(), viewRows_ - 1);
  return model_->ByteOfCharacter(row, position - block.position());
}

std::size_t MemoView::ByteOfSuffixPosition(int position) const {
  if (viewRows_ == 0) return 0;
  const QTextBlock block = document()->findBlock(position);
  const int afterInBlock = block.position() + block.length() - 1 - position;
  const int row = block.blockNumber() - (document()->blockCount() - syncedBlocks_);
  if (row < 0 || row >= viewRows_) return model_->Size();
  const int rowCharacters = model_->CharacterOfByte(row, model_->RowEnd(row));
  return model_->ByteOfCharacter(row, std::max(0, rowCharacters - afterInBlock));
}

int MemoView::PositionOfByte(std::size_t offset) const {
  if (model_->RowCount() == 0) return 0;
  const int row = model_->RowOfByte(offset);
  const QTextBlock block = document()->findBlockByNumber(row);
  if (!block.isValid()) return document()->characterCount() - 1;
  return block.position() + model_->CharacterOfByte(row, offset);
}

std::size_t MemoView::CaretByte() const {
  return ByteOfPosition(textCursor().position());
}

std::string MemoView::EncodeRange(int from, int to) const {
  // A block keeps its state when the user splits it; the block after a separator the user typed
  // or pasted has none, so only a block still marked as continuation follows a soft break.
  std::string bytes;
  QTextBlock block = document()->findBlock(from);
  for (int position = from;;) {
    const int blockEnd = block.position() + block.length() - 1;
    const int pieceEnd = std::min(blockEnd, to);
    bytes += UnicodeToGbk(block.text().mid(position - block.position(), pieceEnd - position));
    block = block.next();
    if (to <= blockEnd || !block.isValid()) break;
    if (block.userState() != kContinuationState) bytes += "\r\n";
    position = block.position();
  }
  return bytes;
}

// One edit for rows [first, oldEnd) of the document becoming the model's rows [first, newEnd).
void MemoView::RewriteRange(int first, int oldEnd, int newEnd) {
  QString fresh;
  for (int row = first; row < newEnd; ++row) {
    if (row > first) fresh += u'\n';
    fresh += GbkToUnicode(model_->Row(row));
  }
  QTextDocument* document = this->document();
  QTextCursor cursor(document);
  auto startOf = [document](int row) { return document->findBlockByNumber(row).position(); };
  auto endOf = [document](int row) {
    const QTextBlock block = document->findBlockByNumber(row);
    return block.position() + block.length() - 1;
  };
  cursor.beginEditBlock();
  if (oldEnd > first && newEnd > first) {
    int from = startOf(first);
    const int to = endOf(oldEnd - 1);
    if (oldEnd - first <= kCompareRowsUpTo) {
      cursor.setPosition(from);
      cursor.setPosition(to, QTextCursor::KeepAnchor);
      const QString old = cursor.selectedText();
      qsizetype common = 0;
      while (common < old.size() && common < fresh.size() &&
             (old[common] == fresh[common] ||
              (old[common] == QChar::ParagraphSeparator && fresh[common] == u'\n'))) {
        ++common;
      }
      from += static_cast<int>(common);
      fresh.remove(0, common);
    }
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    if (cursor.hasSelection() || !fresh.isEmpty()) cursor.insertText(fresh);
  } else if (newEnd > first) {
    if (viewRows_ == 0) {
      cursor.setPosition(0);
      cursor.insertText(fresh);
    } else if (first < viewRows_) {
      cursor.setPosition(startOf(first));
      cursor.insertText(fresh + u'\n');
    } else {
      cursor.setPosition(endOf(viewRows_ - 1));
      cursor.insertText(u'\n' + fresh);
    }
  } else if (oldEnd > first) {
    if (oldEnd < viewRows_) {
      cursor.setPosition(startOf(first));
      cursor.setPosition(startOf(oldEnd), QTextCursor::KeepAnchor);
    } else if (first > 0) {
      cursor.setPosition(endOf(first - 1));
      cursor.setPosition(endOf(oldEnd - 1), QTextCursor::KeepAnchor);
    } else {
      cursor.setPosition(0);
      cursor.setPosition(endOf(viewRows_ - 1), QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
  }
  cursor.endEditBlock();
}

// The streaming case, the last few rows changed or added: an edit per changed row and one for
// what goes at the end (the last row's new text and the rows added), in one edit block, which the
// document's layout takes by laying out each row it spans once. It asks for whole rows, or the
// whole area when rows were added, to be repainted: those requests are left aside, and what
// changed is repainted here, from the rows as they were shown and are now.
void MemoView::RewriteLastRows(int first, int oldEnd, int newEnd) {
  QTextDocument* document = this->document();
  QTextCursor cursor(document);
  const std::vector<ShownRow> before = ShownRows(first);
  // Rows [first, min(oldEnd, newEnd)) whose text changed, and whether they kept their old text's
  // beginning (a row grown, or one that lost its last word to the next).
  enum class Change { kNone, kKeptBeginning, kReplaced };
  std::vector<Change> changes;
  // Text that goes at the end of the document, in one edit: rows added, and what the last row
  // gained before them (so that row is laid out once, not again for the rows after it).
  QString atTheEnd;
  collectingRepaints_ = true;
  // In one edit block, so that placing the cursor and inserting do not each measure where the
  // cursor stands (which shapes its row again).
  cursor.beginEditBlock();
  QTextBlock block = document->findBlockByNumber(first);
  for (int row = first; row < std::min(oldEnd, newEnd) && block.isValid();
       ++row, block = block.next()) {
    const QString text = GbkToUnicode(model_->Row(row));
    const QString old = block.text();
    if (text == old) {
      changes.push_back(Change::kNone);
      continue;
    }
    const int end = block.position() + block.length() - 1;
    if (text.startsWith(old)) {
      changes.push_back(Change::kKeptBeginning);
      if (row == oldEnd - 1 && newEnd > oldEnd) {
        atTheEnd = text.mid(old.size());
      } else {
        cursor.setPosition(end);
        cursor.insertText(text.mid(old.size()));
      }
    } else {
      changes.push_back(old.startsWith(text) ? Change::kKeptBeginning : Change::kReplaced);
      cursor.setPosition(block.position());
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      cursor.insertText(text);
    }
  }
  if (newEnd < oldEnd) {
    cursor.setPosition(document->findBlockByNumber(newEnd - 1).position() +
                       document->findBlockByNumber(newEnd - 1).length() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  for (int row = oldEnd; row < newEnd; ++row) atTheEnd += u'\n' + GbkToUnicode(model_->Row(row));
  if (!atTheEnd.isEmpty()) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(atTheEnd);
  }
  cursor.endEditBlock();
  collectingRepaints_ = false;

  // Glyphs stay where they were in a row whose baseline stayed (rows are laid out without
  // shaping, so a glyph's place depends only on the text before it); the glyphs next to a change
  // may reach over it by a few pixels, and the caret stands after the last one.
  const std::vector<ShownRow> after = ShownRows(first);
  const int reach = kReachPixels + cursorWidth() + 1;
  for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    const ShownRow* was = i < before.size() ? &before[i] : nullptr;
    const ShownRow* is = i < after.size() ? &after[i] : nullptr;
    const Change change = i < changes.size() ? changes[i] : Change::kReplaced;
    const bool moved = !was || !is || was->top != is->top || was->ascent != is->ascent;
    if (!moved && change == Change::kNone) continue;
    const qreal top = std::min(was ? was->top : is->top, is ? is->top : was->top);
    const qreal bottom = std::max(was ? was->bottom : is->bottom, is ? is->bottom : was->bottom);
    const int wasEndX = was ? was->endX : 0;
    const int isEndX = is ? is->endX : 0;
    int fromX = 0;
    int toX = -1;  // the right edge
    if (wasEndX >= 0 && isEndX >= 0) {
      if (!moved && change == Change::kKeptBeginning) {
        fromX = std::max(0, std::min(wasEndX, isEndX) - kReachPixels);
      }
      toX = std::max(wasEndX, isEndX) + reach;
    }
    RepaintSpan(static_cast<int>(std::floor(top)), static_cast<int>(std::ceil(bottom)), fromX, toX);
  }
}

std::vector<MemoView::ShownRow> MemoView::ShownRows(int first) const {
  std::vector<ShownRow> rows;
  QTextBlock block = document()->findBlockByNumber(first);
  if (!block.isValid()) return rows;
  // Finding a row's place walks from the top of the viewport: once, then row by row.
  qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
  for (; block.isValid(); block = block.next()) {
    const qreal height = blockBoundingRect(block).height();  // lays the row out if it is not
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineCount() == 1 ? layout->lineAt(0) : QTextLine();
    ShownRow row{top, top + height, -1, -1};
    if (line.isValid()) {
      row.ascent = line.ascent();
      // Laid out left to right from the line's start, trailing spaces included.
      row.endX =
          static_cast<int>(std::ceil(line.x() + line.horizontalAdvance() + contentOffset().x()));
    }
    rows.push_back(row);
    top += height;
  }
  return rows;
}

void MemoView::Rewrite(int first, int unchangedTail) {
  QTextDocument* document = this->document();
  const int modelRows = model_->RowCount();
  first = std::clamp(first, 0, std::min(viewRows_, modelRows));
  unchangedTail = std::clamp(unchangedTail, 0, std::min(viewRows_, modelRows) - first);
  const int oldEnd = viewRows_ - unchangedTail;
  const int newEnd = modelRows - unchangedTail;
  const int endBefore = ContentsBottom();
  writing_ = true;
  if (unchangedTail == 0 && oldEnd > first && newEnd > first &&
      std::max(oldEnd, newEnd) - first <= kCompareRowsUpTo) {
    RewriteLastRows(first, oldEnd, newEnd);
  } else {
    RewriteRange(first, oldEnd, newEnd);
  }

  QTextBlock block = document->findBlockByNumber(first);
  for (int row = first; row < newEnd && block.isValid(); ++row, block = block.next()) {
    block.setUserState(model_->RowContinuesLine(row) ? kContinuationState : kFirstRowState);
  }
  viewRows_ = modelRows;
  syncedCharacters_ = document->characterCount();
  syncedBlocks_ = document->blockCount();
  writing_ = false;
  if (std::exchange(wholeRepaintAsked_, false)) {
    // The rows above the first rewritten one are as they were, and where they were; so are
    // those below the rewritten ones when none was added or removed before them.
    const QRect shown = viewport()->rect();
    const QTextBlock firstChanged = document->findBlockByNumber(first);
    int top = shown.top();
    if (firstChanged.isValid() && first > 0) {
      top = static_cast<int>(blockBoundingGeometry(firstChanged).translated(contentOffset()).top());
    }
    int bottom = shown.bottom() + 1;
    if (unchangedTail == 0) bottom = std::max(endBefore, ContentsBottom());
    viewport()->update(QRect(0, top, shown.width(), bottom - top).intersected(shown));
  }
}

void MemoView::PlaceCaret() {
  if (!caretToEnd_ && !caretByte_) return;
  const int target = caretToEnd_ ? document()->characterCount() - 1 : PositionOfByte(*caretByte_);
  caretToEnd_ = false;
  caretByte_.reset();
  // Text appended at the caret has moved it along already; setting it again costs a lot.
  QTextCursor cursor = textCursor();
  if (cursor.position() != target || cursor.hasSelection()) {
    cursor.setPosition(target);
    setTextCursor(cursor);
  }
  ensureCursorVisible();
}

double MemoView::AvailableWidth() const {
  int width = this->width() - 2 * frameWidth();
  if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    width -= verticalScrollBar()->sizeHint().width();
  }
  // The caret after the last character must fit as well.
  return width - 2 * document()->documentMargin() - cursorWidth() - 1;
}

bool MemoView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      Flush();
      break;
    default:
      break;
  }
  const bool handled = QPlainTextEdit::event(event);
  if (userEdit_.pending && !writing_) AfterInput();
  return handled;
}

bool MemoView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      Flush();
      break;
    default:
      break;
  }
  const bool handled = QPlainTextEdit::viewportEvent(event);
  if (userEdit_.pending && !writing_) AfterInput();
  return handled;
}

void MemoView::keyPressEvent(QKeyEvent* event) {
  // Between two rows of one wrapped line there is no character: Backspace at the start of the
  // second row deletes the last character of the first, Delete at the end of the first the
  // first character of the second.
  QTextCursor cursor = textCursor();
  const bool plainKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plainKey && !cursor.hasSelection()) {
    const QTextBlock block = cursor.block();
    if (event->key() == Qt::Key_Backspace && cursor.atBlockStart() &&
        block.userState() == kContinuationState && block.previous().isValid()) {
      cursor.setPosition(cursor.position() - 1);
      setTextCursor(cursor);
    } else if (event->key() == Qt::Key_Delete && cursor.atBlockEnd() && block.next().isValid() &&
               block.next().userState() == kContinuationState) {
      cursor.setPosition(cursor.position() + 1);
      setTextCursor(cursor);
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void MemoView::contextMenuEvent(QContextMenuEvent* event) {
  Flush();
  inContextMenu_ = true;
  QPlainTextEdit::contextMenuEvent(event);
  inContextMenu_ = false;
}

void MemoView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange && !(font().styleStrategy() & QFont::PreferNoShaping)) {
    QFont unshaped = font();
    unshaped.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(unshaped.styleStrategy() | QFont::PreferNoShaping));
    setFont(unshaped);  // another FontChange, which finds the strategy set
  }
  QPlainTextEdit::changeEvent(event);
}

void MemoView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  if (onGeometryChange) onGeometryChange();
}

QMimeData* MemoView::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  if (!model_ || !cursor.hasSelection() || model_->HasChanges() || userEdit_.pending) {
    return QPlainTextEdit::createMimeDataFromSelection();
  }
  const std::size_t from = ByteOfPosition(cursor.selectionStart());
  const std::size_t to = ByteOfPosition(cursor.selectionEnd());
  const std::string_view bytes = std::string_view(model_->Bytes()).substr(from, to - from);
  // Lines joined by line feeds; wrapped rows are one line again.
  QString text;
  for (std::size_t position = 0;;) {
    const std::size_t lineBreak = bytes.find("\r\n", position);
    text += GbkToUnicode(bytes.substr(position, lineBreak - position));
    if (lineBreak == std::string_view::npos) break;
    text += u'\n';
    position = lineBreak + 2;
  }
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}
