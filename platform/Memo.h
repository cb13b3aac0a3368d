// TMemo: the multi-line text area. Its text is GBK bytes, lines separated by CR LF (only the pair
// CR LF breaks a line; a lone CR or LF is an ordinary byte). Long lines wrap at the area's width
// (word wrap), and the line list (Lines) addresses display rows: a wrapped line is several rows.
//
// Contract:
// - An area without text has 0 rows; "A" has 1; "A" CR LF has 2 (the empty last line counts).
// - Lines->Count(), Lines->Strings[i] (read) and appending at the end (replacing the last row by
//   a longer text, Lines->Add) cost O(1) in the size of the text, and so does reading Text while
//   nothing changes; the widget is brought up to date at most once per frame.
// - Lines->Add(s) appends CR LF then s to the text. Lines->Strings[i] = s replaces row i's bytes.
// - Clear() empties the area and raises no event. Text = s raises OnChange when s differs from the
//   text held. Every edit by the user raises OnChange. Lines->LoadFromFile raises OnChange when
//   the loaded text differs.
// - After a change by code the caret stands at the end and the end is scrolled into view.
// - Bytes the view cannot show as GBK characters (control bytes, a lone lead byte, an invalid
//   pair) are drawn as stand-in glyphs that map back to the same bytes; text the user types that
//   GBK cannot hold becomes '?'. Copying joins wrapped rows back into their line.
// - Capacity: Capacity() bytes (4 MiB); a text beyond it raises EOutOfResources
//   "Text exceeds memo capacity" and leaves the area as it was; so does an edit or paste by the
//   user, whose error is shown at the dispatch point.
// - Lines->Add and Lines->Strings[i] = s raise no event. Strings[i] outside 0..Count()-1 raises
//   Exception "List index out of bounds (i)".
// - Rows wrap at the width the text may take inside the frame, the vertical scroll bar (always
//   shown with ssVertical) and the margins, after a space or next to a CJK character, or inside
//   a word longer than a row. With WordWrap false a row is a whole line.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Controls.h"
#include "platform/FileName.h"

class TMemo;
class MemoModel;
class MemoView;
class GlyphAdvances;

class TMemoLines {
 public:
  explicit TMemoLines(TMemo* memo) : Strings(memo), memo_(memo) {}

  int Count() const;

  // Strings[i]: row i, read and written like an array element.
  class RowRef {
   public:
    RowRef(TMemo* memo, int row) : memo_(memo), row_(row) {}
    operator AnsiString() const;  // NOLINT
    RowRef& operator=(const AnsiString& text);
    RowRef& operator=(const RowRef& other) { return *this = AnsiString(other); }
    friend AnsiString operator+(const RowRef& row, const char* utf8Literal) {
      return AnsiString(row) + utf8Literal;
    }
    // The row's bytes and then text's, made in one string (appending to the last row this way
    // is what a receive tick does).
    friend AnsiString operator+(const RowRef& row, const AnsiString& text) {
      return row.Followed(text);
    }

   private:
    std::string_view Bytes() const;  // the row's bytes; raises for a row outside the list
    AnsiString Followed(const AnsiString& text) const;

    TMemo* memo_;
    int row_;
  };
  class Rows {
   public:
    explicit Rows(TMemo* memo) : memo_(memo) {}
    RowRef operator[](int row) const { return RowRef(memo_, row); }

   private:
    TMemo* memo_;
  };
  Rows Strings;

  void Add(const AnsiString& line);
  // Both work on regular files only and never wait: a FIFO, a device or a folder is refused
  // before anything is read or written, with a second line in the message saying so.
  //
  // Writes the whole text, byte for byte, to a new file (an existing one is replaced).
  // EFCreateError "Cannot create file <full path>" when it cannot be created;
  // EWriteError "Stream write error" when the write stops short.
  void SaveToFile(const TFileName& fileName) const;
  // Reads the whole file as GBK text, every CR LF, lone CR and lone LF made CR LF, and makes it
  // the area's text. EFOpenError "Cannot open file <name>"; EOutOfResources past the capacity.
  void LoadFromFile(const TFileName& fileName);

 private:
  TMemo* memo_;
};

enum TScrollStyle { ssNone, ssVertical };

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;

  std::unique_ptr<TMemoLines> Lines;
  Property<AnsiString> Text;
  Property<bool> WantTabs;  // Tab enters a tab character instead of moving the focus
  Property<TScrollStyle> ScrollBars;
  Property<bool> WordWrap;
  void Clear();
  TNotifyEvent OnChange;

  static int Capacity();

  // Platform internals: the model behind the view, with any edit the user has just made taken
  // into it, laid out for the area's current width.
  MemoModel& Model() const;
  MemoView* View() const;

 protected:
  void ApplyFont(const TFontSpec& font) override;
  void ApplyBounds(int left, int top, int width, int height) override;

 private:
  void UpdateLayout();
  void SetText(const AnsiString& text);
  // After a change of the model by code.
  void Changed();

  std::unique_ptr<MemoModel> model_;
  std::shared_ptr<GlyphAdvances> advances_;
  bool wordWrap_ = true;
  TScrollStyle scrollBars_ = ssVertical;
};
