// MemoView: the widget of a multi-line area. A QPlainTextEdit without wrapping of its own that
// holds one block per display row of the model (a row that continues a wrapped line has block
// user state 1, the first row of a line 0). Platform-internal.
//
// Principles of operation:
// - The model is the truth. Changes by code only mark the model; the view rewrites the rows the
//   model names as changed at most once per frame, and always before it handles user input, so
//   the user edits what the model holds. After a change by code the caret goes to the end.
// - A user edit is taken from the document's change report (the unchanged prefix and suffix of
//   the document), mapped to the model's bytes (a block separator the user typed is CR LF, a
//   soft one nothing), applied to the model, which rewraps the lines it touches, and reported
//   through onUserChange once the edit is complete.
// - Copying joins wrapped rows into their line; the copied text maps back to the same bytes.
// - Text is laid out without shaping (no ligatures, no kerning) for the scripts that read without
//   it: a row is then as wide as its characters' advances, which the model wraps by, and laying
//   a row out costs a glyph look-up per character rather than a pass of the shaper.
#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class MemoModel;

class MemoView : public QPlainTextEdit {
 public:
  MemoView();
  ~MemoView() override;

  void Attach(MemoModel* model);
  // Run after a user edit changed the model (OnChange), and to run a user action whose errors
  // must be shown (the capacity error of a paste).
  std::function<void()> onUserChange;
  std::function<void(const std::function<void()>&)> runUserAction;
  // Run when the area's available width may have changed.
  std::function<void()> onGeometryChange;

  // After a change of the model by code: the view follows within a frame, caret at the end.
  void ScheduleFlush();
  // After the model was laid out anew with the text unchanged: the caret keeps its byte.
  void ScheduleRelayout(std::size_t caretByte);
  // Brings the view up to date now.
  void Flush();
  // Applies an edit the user made that the model has not taken yet (before code reads it).
  void ApplyPendingUserEdit();
  // The caret's byte offset in the model (the view must be up to date).
  std::size_t CaretByte() const;
  // The width rows may take: the viewport without document margins and the caret.
  double AvailableWidth() const;

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  struct UserEdit {
    bool pending = false;
    bool stale = false;     // the view was behind the model when the user edited it
    int from = 0;           // document characters before the change
    int unchangedTail = 0;  // document characters after it
  };

  // Widens the pending user edit to cover a change the document reports.
  void OnContentsChange(int position, int charsAdded);
  bool TakeUserEdit();
  void AfterInput();
  void Rewrite(int first, int unchangedTail);
  void RewriteRange(int first, int oldEnd, int newEnd);
  void RewriteLastRows(int first, int oldEnd, int newEnd);
  void PlaceCaret();
  // Repaints the part of the viewport showing rect, in document coordinates.
  void RepaintContents(const QRectF& rect);
  // Repaints a row of the document from fromX to toX (viewport pixels; -1: its right edge).
  void RepaintRow(const QTextBlock& block, int fromX, int toX);
  // The same for the viewport rows [top, bottom).
  void RepaintSpan(int top, int bottom, int fromX, int toX);
  // A row as the viewport shows it: where it lies, its baseline below its top, and where its
  // text ends (ascent and endX -1 when it is not one line).
  struct ShownRow {
    qreal top;
    qreal bottom;
    qreal ascent;
    int endX;
  };
  // The document's rows from first to the last.
  std::vector<ShownRow> ShownRows(int first) const;
  // Where the document's last row ends in the viewport.
  int ContentsBottom() const;
  std::size_t ByteOfPosition(int position) const;
  int PositionOfByte(std::size_t offset) const;
  // Document position -> model byte, through the document as it was at the last synchronisation
  // for a position in the unchanged suffix of an edit.
  std::size_t ByteOfSuffixPosition(int position) const;
  // The model bytes of the document's characters [from, to).
  std::string EncodeRange(int from, int to) const;

  MemoModel* model_ = nullptr;
  QTimer flushTimer_;
  bool writing_ = false;             // the view is rewriting itself: its change reports are our own
  bool wholeRepaintAsked_ = false;   // the layout asked for all of it during a rewrite
  bool collectingRepaints_ = false;  // the rewrite repaints what it changed itself
  bool inContextMenu_ = false;
  UserEdit userEdit_;
  int viewRows_ = 0;          // model rows the document shows (0: the document is empty)
  int syncedCharacters_ = 1;  // document size and blocks when it last matched the model
  int syncedBlocks_ = 1;
  bool caretToEnd_ = false;
  std::optional<std::size_t> caretByte_;
  // Rows the document shows wrongly besides those the model names (a refused user edit).
  std::optional<std::pair<int, int>> forcedRewrite_;
};
