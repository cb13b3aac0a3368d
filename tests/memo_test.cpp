// TMemo on a real, shown widget: the line list the receive path uses, the view showing exactly
// the model's rows, user edits flowing back into the bytes, events, files and capacity.
#include "platform/Memo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/FullDisk.h"
#include "fixtures/PtyPair.h"
#include "platform/Automation.h"
#include "platform/Exception.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "platform/internal/Gbk.h"
#include "platform/internal/MemoModel.h"
#include "platform/internal/MemoView.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

AnsiString Bytes(const std::string& bytes) {
  return AnsiString::FromBytes(bytes);
}

class MemoTest : public testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(Application);
    form->SetBounds(0, 0, 700, 400);
    memo = new TMemo(form);
    memo->Parent = form;
    memo->SetBounds(0, 0, 562, 324);
    memo->ScrollBars = ssVertical;
    other = new TMemo(form);
    other->Parent = form;
    other->SetBounds(0, 330, 521, 60);
    memo->OnChange = TNotifyEvent("Changed", [this](TObject*) { ++changes; });
    form->Show();
  }
  void TearDown() override { delete form; }

  MemoView* View() const { return memo->View(); }
  std::string Text() const { return AnsiString(memo->Text).Bytes(); }

  // The receive tick's append step.
  void AppendLikeTheTick(const std::string& text) {
    const int rows = memo->Lines->Count();
    if (rows == 0) {
      memo->Text = Bytes(text);
    } else {
      memo->Lines->Strings[rows - 1] = memo->Lines->Strings[rows - 1] + Bytes(text);
    }
  }

  void Type(int key, const QString& text = QString(),
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(View(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(View(), &release);
  }

  // The document's blocks are the model's rows, continuation flags included, and each fits.
  void ExpectViewShowsTheModelRows() {
    View()->Flush();
    const MemoModel& model = memo->Model();
    const QTextDocument* document = View()->document();
    if (model.RowCount() == 0) {
      EXPECT_EQ(document->characterCount(), 1);
      return;
    }
    ASSERT_EQ(document->blockCount(), model.RowCount());
    QTextBlock block = document->begin();
    for (int row = 0; row < model.RowCount(); ++row, block = block.next()) {
      ASSERT_EQ(block.text(), GbkToUnicode(model.Row(row))) << "row " << row;
      ASSERT_EQ(block.userState(), model.RowContinuesLine(row) ? 1 : 0) << "row " << row;
    }
  }

  TForm* form = nullptr;
  TMemo* memo = nullptr;
  TMemo* other = nullptr;
  int changes = 0;
};

TEST_F(MemoTest, RowCountsFollowLinesAndWrapping) {
  struct Case {
    const char* name;
    std::string text;
    int minimumRows;
    int maximumRows;
  };
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"one character", "A", 1, 1},
      {"line break makes an empty last line", "A\r\n", 2, 2},
      {"lone CR and LF break nothing", "A\rB\nC", 1, 1},
      {"a long line wraps", Repeat("word ", 60), 3, 12},
      {"one hex line wraps", Repeat("0A  ", 400), 10, 60},
  };
  for (const Case& c : cases) {
    memo->Text = Bytes(c.text);
    const int rows = memo->Lines->Count();
    EXPECT_GE(rows, c.minimumRows) << c.name;
    EXPECT_LE(rows, c.maximumRows) << c.name;
    ExpectViewShowsTheModelRows();
  }
}

TEST_F(MemoTest, WrappedRowsFitTheVisibleWidth) {
  memo->Text = Bytes(Repeat("0A  ", 400) + "\r\n" + Repeat("\xB0\xA1", 300) + "\r\n" +
                     Repeat("abcdefghij", 40) + "\r\n" + Repeat("\x01\t\r\x81 \xFF", 120));
  ExpectViewShowsTheModelRows();
  const double visible = View()->viewport()->width() - 2 * View()->document()->documentMargin();
  for (QTextBlock block = View()->document()->begin(); block.isValid(); block = block.next()) {
    ASSERT_GT(block.layout()->lineCount(), 0);
    EXPECT_LE(block.layout()->lineAt(0).naturalTextWidth(), visible) << block.blockNumber();
  }
  // Hex rows end after a value's spaces, so no value is split.
  for (int row = 0; row + 1 < memo->Lines->Count(); ++row) {
    const std::string text = AnsiString(memo->Lines->Strings[row]).Bytes();
    if (text.rfind("0A", 0) == 0) {
      EXPECT_EQ(text.substr(text.size() - 2), "  ") << row;
    }
  }
}

TEST_F(MemoTest, ResizingOrTurningWrapOffLaysTheRowsOutAgain) {
  memo->Text = Bytes(Repeat("word ", 200));
  View()->Flush();
  const int wide = memo->Lines->Count();
  memo->SetBounds(0, 0, 300, 324);
  EXPECT_GT(memo->Lines->Count(), wide);
  ExpectViewShowsTheModelRows();
  memo->WordWrap = false;
  EXPECT_EQ(memo->Lines->Count(), 1);
  ExpectViewShowsTheModelRows();
  EXPECT_EQ(Text(), Repeat("word ", 200));
}

TEST_F(MemoTest, ReceiveTickAppendsGiveTheExactBytes) {
  memo->Clear();
  for (const char* piece : {"H", "i", "\r"}) AppendLikeTheTick(piece);
  memo->Lines->Add("");
  for (const char* piece : {"O", "K", "\xB0\xA1", "\x81"}) AppendLikeTheTick(piece);
  AppendLikeTheTick("\x41");  // pairs with the lone lead byte before it
  std::string expected = "Hi\r\r\nOK\xB0\xA1\x81\x41";
  EXPECT_EQ(Text(), expected);
  EXPECT_EQ(memo->Lines->Count(), 2);
  for (int value = 0; value < 3000; ++value) {
    const std::string hex = QString::asprintf("%02X  ", value % 256).toStdString();
    AppendLikeTheTick(hex);
    expected += hex;
    if (value % 97 == 0) View()->Flush();
  }
  EXPECT_EQ(Text(), expected);
  ExpectViewShowsTheModelRows();
  TMemo fresh(form);
  fresh.Parent = form;
  fresh.SetBounds(0, 0, 562, 324);
  fresh.Text = Bytes(expected);
  EXPECT_EQ(fresh.Lines->Count(), memo->Lines->Count());
}

TEST_F(MemoTest, ViewFollowsEveryKindOfChangeByCode) {
  std::mt19937 random(62);
  for (int step = 0; step < 400; ++step) {
    const int rows = memo->Lines->Count();
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
      case 0:
        memo->Lines->Add(step % 2 ? "" : "line");
        break;
      case 1:
        if (rows > 0) {
          memo->Lines->Strings[std::uniform_int_distribution<int>(0, rows - 1)(random)] =
              Bytes(step % 3 ? "x" : "y\r\nz");
        }
        break;
      case 2:
        if (step % 5 == 0) memo->Clear();
        break;
      case 3:
        View()->Flush();
        break;
      default:
        AppendLikeTheTick(step % 4 ? "0A  " : "\xB0\xA1 text ");
        break;
    }
  }
  ExpectViewShowsTheModelRows();
}

TEST_F(MemoTest, CaretStandsAtTheEndAfterAChangeByCode) {
  memo->Text = Bytes(Repeat("line\r\n", 200));
  AppendLikeTheTick("end");
  View()->Flush();
  EXPECT_TRUE(View()->textCursor().atEnd());
  EXPECT_EQ(View()->verticalScrollBar()->value(), View()->verticalScrollBar()->maximum());
  EXPECT_GT(View()->verticalScrollBar()->maximum(), 0);
}

TEST_F(MemoTest, EventsRaisedByCode) {
  struct Case {
    const char* name;
    std::function<void()> change;
    int expectedChanges;
  };
  const Case cases[] = {
      {"text set to a different text", [&] { memo->Text = "other"; }, 1},
      {"text set to the same text", [&] { memo->Text = "start"; }, 0},
      {"clear", [&] { memo->Clear(); }, 0},
      {"add", [&] { memo->Lines->Add("more"); }, 0},
      {"row replaced", [&] { memo->Lines->Strings[0] = "row"; }, 0},
  };
  for (const Case& c : cases) {
    memo->Text = "start";
    changes = 0;
    c.change();
    EXPECT_EQ(changes, c.expectedChanges) << c.name;
  }
}

TEST_F(MemoTest, ErrorOfTheChangeHandlerReachesTheCodeThatSetTheText) {
  memo->OnChange = TNotifyEvent("Fails", [](TObject*) { throw Exception("handler failed"); });
  EXPECT_THROW(memo->Text = "new", Exception);
  EXPECT_EQ(Text(), "new");
}

TEST_F(MemoTest, TypingByTheUserChangesTheBytesAndRaisesOnChange) {
  memo->WantTabs = true;
  memo->Text = "";
  View()->setFocus();
  changes = 0;
  Type(Qt::Key_A, "a");
  Type(Qt::Key_Return, "\r");
  Type(Qt::Key_unknown, QString::fromUtf8("啊"));
  Type(Qt::Key_unknown, QString::fromUtf8("\u05D0"));  // GBK has no Hebrew
  Type(Qt::Key_Tab, "\t");
  Type(Qt::Key_B, "b");
  Type(Qt::Key_Backspace);
  EXPECT_EQ(Text(), "a\r\n\xB0\xA1?\t");
  EXPECT_EQ(changes, 7);
  ExpectViewShowsTheModelRows();
}

TEST_F(MemoTest, TabMovesTheFocusWhenTheAreaTakesNoTabs) {
  memo->WantTabs = false;
  other->View()->setFocus();  // no caret blinking in the area between the two pictures
  View()->setFocus();
  memo->Text = "x";
  Type(Qt::Key_Tab, "\t");
  EXPECT_EQ(Text(), "x");
  EXPECT_NE(QApplication::focusWidget(), View());
}

TEST_F(MemoTest, TypingInsideAWrappedLineRewrapsItAndKeepsTheCaret) {
  const std::string line = Repeat("abcdefghij ", 30);
  memo->Text = Bytes(line);
  View()->Flush();
  ASSERT_GT(memo->Lines->Count(), 2);
  // Caret at the start of the second row: Backspace deletes the first row's last character.
  QTextCursor cursor = View()->textCursor();
  cursor.setPosition(View()->document()->findBlockByNumber(1).position());
  View()->setTextCursor(cursor);
  const std::size_t secondRowStart = memo->Model().RowStart(1);
  Type(Qt::Key_Backspace);
  std::string expected = line;
  expected.erase(secondRowStart - 1, 1);
  EXPECT_EQ(Text(), expected);
  Type(Qt::Key_X, "X");
  expected.insert(secondRowStart - 1, "X");
  EXPECT_EQ(Text(), expected);
  EXPECT_EQ(View()->CaretByte(), secondRowStart);
  ExpectViewShowsTheModelRows();
}

// The bytes of the character before (or after) a caret standing at character index in row.
std::pair<std::size_t, std::size_t> CharacterBefore(const MemoModel& model, int row, int index) {
  if (index > 0) return {model.ByteOfCharacter(row, index - 1), model.ByteOfCharacter(row, index)};
  if (row == 0) return {0, 0};
  if (model.RowContinuesLine(row)) {
    const int characters = model.CharacterOfByte(row - 1, model.RowEnd(row - 1));
    return {model.ByteOfCharacter(row - 1, characters - 1), model.RowEnd(row - 1)};
  }
  return {model.RowStart(row) - 2, model.RowStart(row)};  // the line break
}

std::pair<std::size_t, std::size_t> CharacterAfter(const MemoModel& model, int row, int index) {
  const int characters = model.CharacterOfByte(row, model.RowEnd(row));
  if (index < characters) {
    return {model.ByteOfCharacter(row, index), model.ByteOfCharacter(row, index + 1)};
  }
  if (row + 1 >= model.RowCount()) return {model.Size(), model.Size()};
  if (model.RowContinuesLine(row + 1)) {
    return {model.RowStart(row + 1), model.ByteOfCharacter(row + 1, 1)};
  }
  return {model.RowEnd(row), model.RowStart(row + 1)};
}

TEST_F(MemoTest, RandomUserEditsChangeExactlyTheBytesAtTheCaret) {
  std::mt19937 random(1729);
  memo->Text = Bytes(Repeat("0A  ", 150) + "\r\nshort\r\n" + Repeat("word \xB0\xA1 ", 40));
  View()->setFocus();
  for (int step = 0; step < 300; ++step) {
    View()->Flush();
    const MemoModel& model = memo->Model();
    std::string expected = model.Bytes();
    const int characters = View()->document()->characterCount();
    QTextCursor cursor = View()->textCursor();
    cursor.setPosition(std::uniform_int_distribution<int>(0, characters - 1)(random));
    const int action = std::uniform_int_distribution<int>(0, 5)(random);
    if (action == 5) {
      const int other = std::uniform_int_distribution<int>(0, characters - 1)(random);
      cursor.setPosition(other, QTextCursor::KeepAnchor);
    }
    View()->setTextCursor(cursor);
    const QTextBlock block = cursor.block();
    const int row = block.blockNumber();
    const int index = cursor.position() - block.position();
    const std::size_t caret = View()->CaretByte();
    switch (action) {
      case 0:
        Type(Qt::Key_X, "x");
        expected.insert(caret, "x");
        break;
      case 1:
        Type(Qt::Key_Return, "\r");
        expected.insert(caret, "\r\n");
        break;
      case 2:
        Type(Qt::Key_unknown, QString::fromUtf8("啊"));
        expected.insert(caret, "\xB0\xA1");
        break;
      case 3: {
        const auto [from, to] = CharacterBefore(model, row, index);
        Type(Qt::Key_Backspace);
        expected.erase(from, to - from);
        break;
      }
      case 4: {
        const auto [from, to] = CharacterAfter(model, row, index);
        Type(Qt::Key_Delete);
        expected.erase(from, to - from);
        break;
      }
      default: {
        QTextCursor start = cursor;
        start.setPosition(cursor.selectionStart());
        QTextCursor end = cursor;
        end.setPosition(cursor.selectionEnd());
        View()->setTextCursor(start);
        const std::size_t from = View()->CaretByte();
        View()->setTextCursor(end);
        const std::size_t to = View()->CaretByte();
        View()->setTextCursor(cursor);
        Type(Qt::Key_Y, "y");
        expected.replace(from, to - from, "y");
        break;
      }
    }
    ASSERT_EQ(Text(), expected) << "step " << step << " action " << action;
  }
  ExpectViewShowsTheModelRows();
}

TEST_F(MemoTest, TwoEditsFarApartInOneStepKeepTheWrappedLineWhole) {
  // As a drag and drop inside the area does: the document reports two changes before the
  // area takes them, with untouched wrapped rows between them.
  const std::string line = Repeat("abcdefghij ", 40);
  memo->Text = Bytes(line);
  View()->Flush();
  ASSERT_GT(memo->Lines->Count(), 4);
  QTextDocument* document = View()->document();
  const int early = document->findBlockByNumber(0).position() + 3;
  const int late = document->findBlockByNumber(3).position() + 2;
  auto byteAt = [&](int position) {
    QTextCursor cursor = View()->textCursor();
    cursor.setPosition(position);
    View()->setTextCursor(cursor);
    return View()->CaretByte();
  };
  const std::size_t earlyByte = byteAt(early);
  const std::size_t lateByte = byteAt(late);
  changes = 0;
  QTextCursor cursor(document);
  cursor.setPosition(late);
  cursor.insertText("Q");
  cursor.setPosition(early);
  cursor.insertText("P");
  std::string expected = line;
  expected.insert(lateByte, "Q");
  expected.insert(earlyByte, "P");
  EXPECT_EQ(Text(), expected);
  QApplication::processEvents();
  EXPECT_EQ(changes, 1);
  ExpectViewShowsTheModelRows();
}

TEST_F(MemoTest, CopyJoinsWrappedRowsAndPasteMapsBackToTheBytes) {
  const std::string bytes = Repeat("0A  ", 300) + "\r\n" + "\x81\x30\r\xFF";
  memo->Text = Bytes(bytes);
  View()->Flush();
  ASSERT_GT(memo->Lines->Count(), 3);
  View()->selectAll();
  View()->copy();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied.count(u'\n'), 1);
  EXPECT_EQ(UnicodeToGbk(copied), Repeat("0A  ", 300) + "\n" + "\x81\x30\r\xFF");
  other->Text = "";
  other->View()->setFocus();
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(other->View(), &paste);
  EXPECT_EQ(AnsiString(other->Text).Bytes(), bytes);
}

TEST_F(MemoTest, TextPastCapacityIsRefusedAndTheAreaKeepsItsText) {
  memo->Text = "keep";
  changes = 0;
  const std::string tooLong(static_cast<std::size_t>(TMemo::Capacity()) + 1, 'x');
  EXPECT_THROW(memo->Text = Bytes(tooLong), EOutOfResources);
  EXPECT_THROW(memo->Lines->Strings[0] = Bytes(tooLong), EOutOfResources);
  EXPECT_EQ(Text(), "keep");
  EXPECT_EQ(changes, 0);
  EXPECT_GE(TMemo::Capacity(), 1 << 20);
}

TEST_F(MemoTest, PastePastCapacityShowsTheErrorAndTheAreaKeepsItsText) {
  std::vector<std::string> boxes;
  Automation().OnBox = [&](BoxKind, const AnsiString& text, const AnsiString&) {
    boxes.push_back(text.ToUtf8());
  };
  const std::string full(static_cast<std::size_t>(TMemo::Capacity()) - 2, 'x');
  memo->Text = Bytes(full);
  View()->Flush();
  changes = 0;
  QGuiApplication::clipboard()->setText("abc");
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(View(), &paste);
  Automation() = ModalAutomation{};
  EXPECT_EQ(boxes, std::vector<std::string>{"Text exceeds memo capacity"});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Text(), full);
  ExpectViewShowsTheModelRows();
}

class MemoFileTest : public MemoTest {
 protected:
  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }
  static std::string ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  template <class Error>
  static std::string MessageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const Error& error) {
      return error.Message.ToUtf8();
    }
    return "no error";
  }
  QTemporaryDir dir;
};

TEST_F(MemoFileTest, SaveWritesExactlyTheBytesHeld) {
  const std::string cases[] = {
      "",
      "Trellan\xCC\xE1\xD0\xD1",  // no line break added
      std::string("Hi\r\r\nOK\n") + '\0' + "\x01\xFF\x81" + Repeat("0A  ", 500),
  };
  WriteFile(PathOf("RXData.txt"), Repeat("old", 1000));
  for (const std::string& bytes : cases) {
    memo->Text = Bytes(bytes);
    memo->Lines->SaveToFile(PathOf("RXData.txt"));
    EXPECT_EQ(ReadFile(PathOf("RXData.txt")), bytes);
  }
}

TEST_F(MemoFileTest, SaveErrorsNameTheFullPath) {
  memo->Text = "data";
  const QString former = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const std::string created =
      MessageOf<EFCreateError>([&] { memo->Lines->SaveToFile("missing/RXData.txt"); });
  QDir::setCurrent(former);
  EXPECT_EQ(created, "Cannot create file " + PathOf("missing/RXData.txt"));
  {
    const FullDisk disk(2);
    EXPECT_EQ(MessageOf<EWriteError>([&] { memo->Lines->SaveToFile(PathOf("RXData.txt")); }),
              "Stream write error");
  }
  EXPECT_EQ(Text(), "data");
}

TEST_F(MemoFileTest, LoadMakesEveryLineBreakCrLfAndRaisesOnChangeWhenTheTextDiffers) {
  WriteFile(PathOf("send.txt"), "a\rb\nc\r\nd\n\r\xB0\xA1");
  changes = 0;
  memo->Lines->LoadFromFile(PathOf("send.txt"));
  EXPECT_EQ(Text(), "a\r\nb\r\nc\r\nd\r\n\r\n\xB0\xA1");
  EXPECT_EQ(changes, 1);
  memo->Lines->LoadFromFile(PathOf("send.txt"));
  EXPECT_EQ(changes, 1);
  WriteFile(PathOf("empty.txt"), "");
  memo->Lines->LoadFromFile(PathOf("empty.txt"));
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(memo->Lines->Count(), 0);
}

TEST_F(MemoFileTest, LoadFailuresLeaveTheAreaAsItWas) {
  memo->Text = "keep";
  changes = 0;
  EXPECT_EQ(MessageOf<EFOpenError>([&] { memo->Lines->LoadFromFile(PathOf("absent.txt")); }),
            "Cannot open file " + PathOf("absent.txt"));
  WriteFile(PathOf("huge.txt"), std::string(static_cast<std::size_t>(TMemo::Capacity()) + 1, 'x'));
  EXPECT_EQ(MessageOf<EOutOfResources>([&] { memo->Lines->LoadFromFile(PathOf("huge.txt")); }),
            "Text exceeds memo capacity");
  // Line breaks that grow past the capacity count too.
  WriteFile(PathOf("breaks.txt"),
            std::string(static_cast<std::size_t>(TMemo::Capacity()) - 2, '\n'));
  EXPECT_THROW(memo->Lines->LoadFromFile(PathOf("breaks.txt")), EOutOfResources);
  EXPECT_EQ(Text(), "keep");
  EXPECT_EQ(changes, 0);
}

}  // namespace

namespace {

// Counts the paints a widget receives and the area they cover.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted |= static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
  int paints = 0;
  QRegion painted;
};

QImage Grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window last put on the screen where the widget is.
QImage OnScreen(QWidget* widget) {
  const QPoint corner = widget->mapTo(widget->window(), QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(widget->window()->winId(), corner.x(), corner.y(), widget->width(),
                   widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// What a plain scroll bar of bar's size, style and state shows.
QImage AsAPlainBarShows(QScrollBar* bar) {
  QScrollBar plain(Qt::Vertical);
  plain.setStyle(bar->style());
  plain.resize(bar->size());
  plain.setRange(bar->minimum(), bar->maximum());
  plain.setPageStep(bar->pageStep());
  plain.setValue(bar->value());
  plain.setEnabled(bar->isEnabled());
  return Grab(&plain);
}

}  // namespace

// The scroll bar repaints when the slider moves or changes size, not when the area grows by a row
// that moves the slider by less than a pixel.
TEST_F(MemoTest, ScrollBarRepaintsOnlyWhenTheSliderLooksDifferent) {
  QScrollBar* bar = View()->verticalScrollBar();
  memo->Text = Bytes(Repeat("line\r\n", 3000));
  View()->Flush();
  PumpFor(100);
  PaintCounter counter(bar);
  PumpFor(100);
  ASSERT_EQ(counter.paints, 0);
  const int maximum = bar->maximum();
  for (int i = 0; i < 3; ++i) {
    memo->Lines->Add("more");
    View()->Flush();
    PumpFor(50);
  }
  EXPECT_GT(bar->maximum(), maximum);
  EXPECT_EQ(counter.paints, 0) << "three more rows of 3000 move the slider by less than a pixel";
  memo->Text = Bytes(Repeat("line\r\n", 30));
  View()->Flush();
  PumpFor(300);  // the look follows within two tenths of a second, the window within a frame
  EXPECT_GT(counter.paints, 0);
}

// A slider that changes with every row streaming in is drawn at most ten times a second, not for
// every row, and ends showing the last look.
TEST_F(MemoTest, ScrollBarFollowsAStreamAFewTimesASecond) {
  QScrollBar* bar = View()->verticalScrollBar();
  memo->Text = Bytes(Repeat("line\r\n", 20));
  View()->Flush();
  PumpFor(300);
  PaintCounter counter(bar);
  QElapsedTimer streaming;
  streaming.start();
  const int rows = 60;
  for (int row = 0; row < rows;
       ++row) {  // each row moves and shrinks the slider by a pixel or more
    memo->Lines->Add("streamed");
    View()->Flush();
    PumpFor(2);
  }
  const qint64 elapsed = streaming.elapsed();
  PumpFor(300);
  EXPECT_EQ(Grab(bar), AsAPlainBarShows(bar));
  EXPECT_GT(counter.paints, 0);
  // One look a tenth of a second while the rows came, and the last one after them; a look is
  // drawn in bands, each through a paint of the bar (at most four here), and then shown by one.
  EXPECT_LE(counter.paints, 5 * (elapsed / 100 + 2));
  EXPECT_LT(counter.paints, rows);
}

// A style that marks the middle of the scroll bar's slider, as some draw a grip there.
class GripStyle : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ScrollBar) return;
    const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    painter->fillRect(slider.left(), slider.center().y(), slider.width(), 1, Qt::black);
  }
};

// What the scroll bar shows after streaming changes is what the style draws for that state: after
// a new text, and after each burst of rows streaming in, where only the slider moves and shrinks,
// also when the same looks come again; also in a style that draws the slider's rows differently
// in its middle.
TEST_F(MemoTest, ScrollBarDrawnInBandsLooksAsTheStyleDrawsIt) {
  QScrollBar* bar = View()->verticalScrollBar();
  auto expectLooksAsPlain = [&] {
    View()->Flush();
    PumpFor(250);  // the bar draws the last look into its picture within two tenths of a second
    EXPECT_EQ(Grab(bar), AsAPlainBarShows(bar));
  };
  GripStyle grip;
  for (QStyle* style : {QApplication::style(), static_cast<QStyle*>(&grip)}) {
    SCOPED_TRACE(style == &grip ? "grip" : "application style");
    bar->setStyle(style);
    for (int rows : {40, 41, 200, 3000}) {
      SCOPED_TRACE(rows);
      memo->Text = Bytes(Repeat("line\r\n", rows));
      expectLooksAsPlain();
    }
    for (int pass = 0; pass < 2; ++pass) {  // the second time, as after a clearing, the same looks
      SCOPED_TRACE(pass);
      memo->Text = Bytes(Repeat("line\r\n", 10));
      expectLooksAsPlain();
      for (int row = 0; row < 60; row += 10) {
        SCOPED_TRACE(row);
        for (int i = 0; i < 10; ++i) memo->Lines->Add("streamed");
        expectLooksAsPlain();
      }
    }
  }
  bar->setStyle(nullptr);
}

// Text streaming in at the end repaints the rows it changed, not the whole area: appending to the
// last row (from where the new text begins to where it ends), and adding a row or two, in text
// and in one-line hexadecimal.
TEST_F(MemoTest, StreamingRepaintsOnlyTheRowsThatChanged) {
  const int rowHeight = QFontMetrics(View()->font()).lineSpacing();
  struct Case {
    const char* name;
    std::string start;
    std::string appended;
    bool fromTheNewText;  // the part of the row before it is not repainted
    bool toTheTextsEnd;   // nor the empty part after it (the rows are short)
  };
  const Case cases[] = {
      {"append to the last row", "line\r\nline\r\nlast", "more", false, true},
      {"append to a long row", "line\r\n" + Repeat("x", 50), "more", true, false},
      {"a new row", "line\r\nline\r\nlast", "\r\nnext", false, true},
      {"a wrapped hex line grows by a row", Repeat("0A  ", 100), Repeat("0B  ", 20), false, false},
      {"two new rows", "line\r\nline\r\nlast", "\r\none\r\ntwo", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo->Text = Bytes(c.start);
    View()->Flush();
    PumpFor(50);
    PaintCounter counter(View()->viewport());
    AppendLikeTheTick(c.appended);
    View()->Flush();
    PumpFor(50);
    ExpectViewShowsTheModelRows();
    EXPECT_GT(counter.paints, 0);
    EXPECT_LE(counter.painted.boundingRect().height(), 4 * rowHeight);
    if (c.fromTheNewText) {
      EXPECT_GT(counter.painted.boundingRect().left(), View()->viewport()->width() / 4);
    }
    if (c.toTheTextsEnd) {
      EXPECT_LT(counter.painted.boundingRect().right(), View()->viewport()->width() / 4);
    }
  }
}

// A batched timer's ticks that change the area are shown in the same wake-up: the view is up to
// date once the batch has run, without waiting for its own frame timer.
TEST_F(MemoTest, ChangesOfABatchedTimersTicksAreTakenInAtTheEndOfTheBatch) {
  TTimer timer(nullptr);
  timer.Interval = 1;
  timer.Batched = true;
  int batches = 0;
  int upToDate = 0;
  bool checkPosted = false;
  timer.OnTimer = TNotifyEvent("append", [&](TObject*) {
    AppendLikeTheTick("x");
    if (checkPosted) return;
    checkPosted = true;
    QTimer::singleShot(0, [&] {  // runs once the batch is over
      checkPosted = false;
      ++batches;
      if (!memo->Model().HasChanges()) ++upToDate;
    });
  });
  PumpFor(300);
  timer.Enabled = false;
  ASSERT_GT(batches, 2);
  EXPECT_EQ(upToDate, batches);
  ExpectViewShowsTheModelRows();
}

// What the screen shows of a streaming area is what painting the whole area afresh shows: rows
// growing, rows added and scrolled up, rows whose last word wraps to the next, rows that take a
// taller fallback font (GBK text, lone lead bytes), in text and in one-line hexadecimal, a
// frame's worth of bytes at a time.
TEST_F(MemoTest, StreamedTextOnScreenIsWhatAFreshPaintShows) {
  std::string gbk;
  for (int i = 0; i < 400; ++i) {
    gbk += static_cast<char>(0xB0 + i % 0x30);
    if (i % 7 != 3) gbk += static_cast<char>(0xA1 + i % 0x5E);  // some lead bytes stand alone
    if (i % 40 == 39) gbk += "\r\n";
  }
  std::string text;
  for (int i = 0; i < 1200; ++i) text += static_cast<char>(i % 97 == 96 ? '\n' : '!' + i % 90);
  std::string mixed;  // rows of Latin text that a Chinese character makes taller
  for (int i = 0; i < 600; ++i)
    mixed += i % 37 == 36 ? std::string("\xD6\xD0") : std::string(1, 'a' + i % 26);
  std::string words;  // rows that lose their last word to the next as it grows
  for (int i = 0; i < 1200; ++i)
    words += static_cast<char>(i % 7 == 6 || i % 11 == 10 ? ' ' : 'a' + i % 26);
  struct Case {
    const char* name;
    std::string stream;
    std::size_t bytesPerFrame;
  };
  const Case cases[] = {{"text", text, 33},
                        {"words", words, 31},
                        {"GBK", gbk, 33},
                        {"Latin and GBK", mixed, 29},
                        {"hexadecimal", Repeat("0A  7F  ", 300), 132}};
  QWidget* viewport = View()->viewport();
  other->View()->setFocus();  // no caret blinking in the area between the two pictures
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo->Clear();
    for (std::size_t at = 0; at < c.stream.size(); at += c.bytesPerFrame) {
      for (std::size_t i = at; i < std::min(c.stream.size(), at + c.bytesPerFrame); ++i) {
        if (c.stream[i] == '\n') {
          memo->Lines->Add("");
        } else {
          AppendLikeTheTick(c.stream.substr(i, 1));
        }
      }
      View()->Flush();
      // What was asked to be repainted is shown within a few turns of the event loop; what was
      // not never is.
      QImage onScreen;
      for (int waited = 0; waited < 1000; waited += 10) {
        PumpFor(10);
        onScreen = OnScreen(viewport);
        if (onScreen == Grab(viewport)) break;
      }
      ASSERT_EQ(onScreen, Grab(viewport)) << "after byte " << at + c.bytesPerFrame;
    }
  }
}
