// Which changes raise which events, for every standard control kind: changes made by code run
// their handler inside the setter (errors reach the caller), input from the user goes through
// the dispatch point (errors are shown). Also the combo box's completion of typed text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace {

// ---- Real input, delivered to the widgets the way the window system's events are -------------

void Press(QWidget* widget, int key, const QString& text = QString()) {
  // sendEvent delivers synchronously and leaves ownership with the caller, so both events can live
  // on the stack, and the handlers they trigger have run by the time this returns.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

// One press and release per character, so "12" arrives as two separate edits. The key code comes
// from the upper-case letter, because Qt's letter and digit keys share those code points ('a'
// gives 0x41, Qt::Key_A), while the text passed along keeps the case as typed.
void Type(QWidget* widget, const QString& text) {
  for (QChar character : text) Press(widget, character.toUpper().unicode(), QString(character));
}

// A negative x, as in the default argument, picks a point 4 pixels from the left edge at half
// height; the 80 by 17 check box is hit at (4, 8).
void Click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = QPoint(4, widget->height() / 2);
  const QPointF local(at);
  const QPointF global(widget->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // The release names the left button as its cause but lists no button as still held, which is the
  // state Qt reports once the last button is up.
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Gives the combo box the keyboard focus in the active window, then moves the focus away the way
// a person does: a click on the edit field, or Tab.
enum class Leave { ByClickElsewhere, ByTab };
// The ASSERT macros need a function returning void, and a failing one leaves only this function;
// the calling test or table row carries on afterwards with the failure recorded.
void FocusThenLeave(QWidget* combo, QWidget* elsewhere, Leave how) {
  // A widget can hold the keyboard focus only in the active window, so without this step the check
  // on hasFocus below could fail before the case under test begins.
  QApplication::setActiveWindow(combo->window());
  combo->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(combo->hasFocus());
  if (how == Leave::ByClickElsewhere) {
    QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, elsewhere->height() / 2));
  } else {
    // The key goes to whichever widget holds the focus at that moment, so the helper need not know
    // whether the combo box itself or a widget inside it takes keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_FALSE(combo->hasFocus()) << "the focus did not leave the combo box";
}

// ---- A window with one control of each kind, every event counted ------------------------------

class EventRulesTest : public testing::Test {
 public:
  // Besides gtest's own call, the table tests call this again after TearDown to give each row a
  // new window. The box hook is installed first, and the handlers are attached only after the
  // captions and items are set, so those setters count nothing. The fixture's members are public
  // because the table lambdas outside the class use them.
  void SetUp() override {
    Automation().OnBox = [this](BoxKind kind, const AnsiString& text, const AnsiString&) {
      boxes.push_back((kind == BoxKind::Error ? "error:" : "message:") + text.ToUtf8());
    };
    form = new TForm(Application);
    form->ClientWidth = 400;
    form->ClientHeight = 300;
    panel = Place<TPanel>(form, 0, 0, 400, 100);
    label = Place<TLabel>(form, 10, 110, 60, 13);
    label->Caption = "Label";
    button = Place<TButton>(form, 10, 130, 60, 25);
    button->Caption = "Button";
    check = Place<TCheckBox>(form, 10, 160, 80, 17);
    check->Caption = "Check";
    radio1 = Place<TRadioButton>(form, 100, 160, 60, 17);
    radio1->Caption = "One";
    radio2 = Place<TRadioButton>(form, 170, 160, 60, 17);
    radio2->Caption = "Two";
    edit = Place<TEdit>(form, 10, 190, 80, 21);
    combo = Place<TComboBox>(form, 100, 190, 80, 21);
    // The tests rely on these positions: index 0 is "110", 2 is "600", 3 is "1200" and 6 is
    // "9600". "300" is an item too, which the focus cases need.
    combo->SetItems({"110", "300", "600", "1200", "2400", "4800", "9600", "14400"});
    Count(panel->OnClick, "panel");
    Count(label->OnClick, "label");
    Count(button->OnClick, "button");
    Count(check->OnClick, "check");
    Count(radio1->OnClick, "radio1");
    Count(radio2->OnClick, "radio2");
    Count(edit->OnChange, "edit");
    Count(combo->OnChange, "combo");
    form->Show();
  }
  // The hook installed by SetUp captures this fixture, so it must be dropped before the fixture
  // goes away. The form pointer is not cleared, so each further call needs a SetUp before it.
  void TearDown() override {
    delete form;
    Automation() = ModalAutomation{};
  }

  // The form is passed to the constructor whatever the parent is, while Parent decides where the
  // control is shown. TearDown deletes just the form and no control by itself.
  template <class Control>
  Control* Place(TWinControl* parent, int left, int top, int width, int height) {
    auto* control = new Control(form);
    control->Parent = parent;
    control->SetBounds(left, top, width, height);
    return control;
  }
  // The handler counts before it throws, so a failing event still shows up in raised. It copies
  // name, since the caller's string is gone when the event fires, and reads failing at that
  // moment, so a test can switch failures on after the handlers are attached.
  void Count(TNotifyEvent& event, const std::string& name) {
    event = TNotifyEvent(name, [this, name](TObject*) {
      ++raised[name];
      if (failing) throw Exception("failed in " + name);
    });
  }

  TForm* form = nullptr;
  TPanel* panel;
  TLabel* label;
  TButton* button;
  TCheckBox* check;
  TRadioButton* radio1;
  TRadioButton* radio2;
  TEdit* edit;
  TComboBox* combo;
  // A name appears here only after its handler has run, so comparing with an empty map proves that
  // no counted event fired. Reading with [] adds a zero entry.
  std::map<std::string, int> raised;
  // Each shown box as "error:" or "message:" followed by its text, in the order shown.
  std::vector<std::string> boxes;
  // While true, every handler attached by Count throws after counting.
  bool failing = false;
};

// A row of either table. The functions take the fixture as an argument because the tables are
// built at namespace scope, before any fixture exists. The expected map is compared as a whole, so
// an event from a control the row does not mention fails it too.
struct EventCase {
  const char* what;
  std::function<void(EventRulesTest&)> prepare;  // state before, set without counting
  std::function<void(EventRulesTest&)> change;
  std::map<std::string, int> raised;
};

using Rules = EventRulesTest;

// The kinds differ here: a check box, radio button or edit raises its event when code really
// changes it, but unchecking a radio button is silent, and so is each combo box change. Disabling
// also differs: a disabled check box set by code still raises its event, while Click() on a
// disabled button does nothing.
const EventCase kCodeChanges[] = {
    {"check box set to a different state",
     nullptr,
     [](Rules& t) { t.check->Checked = true; },
     {{"check", 1}}},
    {"check box unticked by code",
     [](Rules& t) { t.check->Checked = true; },
     [](Rules& t) { t.check->Checked = false; },
     {{"check", 1}}},
    {"check box set to the state it has", nullptr, [](Rules& t) { t.check->Checked = false; }, {}},
    {"radio button checked by code",
     nullptr,
     [](Rules& t) { t.radio1->Checked = true; },
     {{"radio1", 1}}},
    {"radio button checked again",
     [](Rules& t) { t.radio1->Checked = true; },
     [](Rules& t) { t.radio1->Checked = true; },
     {}},
    {"checking the other radio unchecks the first silently",
     [](Rules& t) { t.radio1->Checked = true; },
     [](Rules& t) { t.radio2->Checked = true; },
     {{"radio2", 1}}},
    {"radio button unchecked by code",
     [](Rules& t) { t.radio1->Checked = true; },
     [](Rules& t) { t.radio1->Checked = false; },
     {}},
    {"disabled check box set by code",
     [](Rules& t) { t.check->Enabled = false; },
     [](Rules& t) { t.check->Checked = true; },
     {{"check", 1}}},
    {"edit set to a different text",
     nullptr,
     [](Rules& t) { t.edit->Text = "1000"; },
     {{"edit", 1}}},
    {"edit set to the text it has",
     [](Rules& t) { t.edit->Text = "1000"; },
     [](Rules& t) { t.edit->Text = "1000"; },
     {}},
    {"combo item index set by code", nullptr, [](Rules& t) { t.combo->ItemIndex = 6; }, {}},
    {"combo text set by code", nullptr, [](Rules& t) { t.combo->Text = "300"; }, {}},
    {"combo items set by code",
     nullptr,
     [](Rules& t) {
       t.combo->SetItems({"A", "B"});
     },
     {}},
    {"button clicked by code", nullptr, [](Rules& t) { t.button->Click(); }, {{"button", 1}}},
    {"disabled button clicked by code",
     [](Rules& t) { t.button->Enabled = false; },
     [](Rules& t) { t.button->Click(); },
     {}},
    {"captions, colours, hints, bounds and enabled state",
     nullptr,
     [](Rules& t) {
       // None of these setters may raise an event, so they share one row; a single count from any
       // of them makes it fail.
       t.label->Caption = "Other";
       t.panel->Caption = "RX:1";
       t.panel->Color = clTeal;
       t.check->Hint = "hint";
       t.check->ShowHint = true;
       t.edit->SetBounds(20, 190, 90, 21);
       t.radio1->Enabled = false;
     },
     {}},
};

TEST_F(EventRulesTest, CodeChangesRaiseExactlyTheEventsOfTheirKind) {
  for (const EventCase& row : kCodeChanges) {
    SCOPED_TRACE(row.what);
    // gtest has already run SetUp once, so that window is removed before a new one is built. The
    // window of the last row is left for gtest's own TearDown.
    TearDown();
    raised.clear();
    SetUp();
    if (row.prepare) row.prepare(*this);
    // Drops what prepare raised. In the unticking row, ticking the box first counts one event and
    // the change another, yet the row expects just one.
    raised.clear();
    row.change(*this);
    EXPECT_EQ(raised, row.raised);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(EventRulesTest, ErrorOfACodeRaisedHandlerReachesTheCodeThatChangedTheState) {
  const std::function<void(Rules&)> changes[] = {
      [](Rules& t) { t.check->Checked = true; },
      [](Rules& t) { t.radio1->Checked = true; },
      [](Rules& t) { t.edit->Text = "1"; },
      [](Rules& t) { t.button->Click(); },
  };
  // Nothing needs to switch this off again, since gtest makes a new fixture object for each test.
  failing = true;
  for (const auto& change : changes) EXPECT_THROW(change(*this), Exception);
  // An error that reached the caller must not also have been shown by the dispatch point.
  EXPECT_TRUE(boxes.empty());
  // The state was changed before the handler ran, and stays changed.
  EXPECT_TRUE(check->Checked);
  EXPECT_TRUE(radio1->Checked);
  EXPECT_EQ(AnsiString(edit->Text), AnsiString("1"));
}

// These rows act on the Qt widgets behind the controls, bypassing the setters. Thus the combo box,
// silent when code changes it, raises its event here when the user picks an item.
const EventCase kUserInput[] = {
    {"mouse click on the check box",
     nullptr,
     [](Rules& t) { Click(t.check->Widget()); },
     {{"check", 1}}},
    {"space on the check box",
     nullptr,
     [](Rules& t) { Press(t.check->Widget(), Qt::Key_Space, " "); },
     {{"check", 1}}},
    {"mouse click on a radio button",
     nullptr,
     [](Rules& t) { Click(t.radio2->Widget()); },
     {{"radio2", 1}}},
    {"mouse click on the checked radio button",
     [](Rules& t) { t.radio2->Checked = true; },
     [](Rules& t) { Click(t.radio2->Widget()); },
     {}},
    {"mouse click on a disabled check box",
     [](Rules& t) { t.check->Enabled = false; },
     [](Rules& t) { Click(t.check->Widget()); },
     {}},
    {"mouse click on the button",
     nullptr,
     [](Rules& t) { Click(t.button->Widget()); },
     {{"button", 1}}},
    {"space on the button",
     nullptr,
     [](Rules& t) { Press(t.button->Widget(), Qt::Key_Space, " "); },
     {{"button", 1}}},
    {"enter on the button",
     nullptr,
     [](Rules& t) { Press(t.button->Widget(), Qt::Key_Return, "\r"); },
     {{"button", 1}}},
    {"mouse click on the label",
     nullptr,
     [](Rules& t) { Click(t.label->Widget()); },
     {{"label", 1}}},
    {"mouse click on the panel",
     nullptr,
     [](Rules& t) { Click(t.panel->Widget()); },
     {{"panel", 1}}},
    {"two characters typed into the edit",
     nullptr,
     [](Rules& t) { Type(t.edit->Widget(), "12"); },
     {{"edit", 2}}},
    {"backspace in the edit",
     [](Rules& t) { t.edit->Text = "12"; },
     [](Rules& t) { Press(t.edit->Widget(), Qt::Key_Backspace); },
     {{"edit", 1}}},
    {"arrow down in the combo picks the next item",
     [](Rules& t) { t.combo->ItemIndex = 2; },
     [](Rules& t) { Press(t.combo->Widget(), Qt::Key_Down); },
     {{"combo", 1}}},
    {"item picked from the combo's list",
     nullptr,
     [](Rules& t) {
       auto* box = static_cast<QComboBox*>(t.combo->Widget());
       box->showPopup();
       QAbstractItemView* list = box->view();
       // This only highlights row 3, "1200"; the Return sent to the list below is what picks it
       // and closes the popup.
       list->setCurrentIndex(box->model()->index(3, 0));
       Press(list, Qt::Key_Return, "\r");
     },
     {{"combo", 1}}},
    {"enter in the combo picks nothing",
     [](Rules& t) { t.combo->Text = "300"; },
     [](Rules& t) { Press(t.combo->Widget(), Qt::Key_Return, "\r"); },
     {}},
    // Qt's editable combo selects the item and reports it as picked when the focus leaves a box
    // whose text is an item that is not selected; leaving changes nothing here.
    {"focus leaves the combo showing an item's text, none selected, by a click elsewhere",
     [](Rules& t) { t.combo->Text = "300"; },
     [](Rules& t) { FocusThenLeave(t.combo->Widget(), t.edit->Widget(), Leave::ByClickElsewhere); },
     {}},
    {"focus leaves the combo showing an item's text, none selected, by Tab",
     [](Rules& t) { t.combo->Text = "300"; },
     [](Rules& t) { FocusThenLeave(t.combo->Widget(), t.edit->Widget(), Leave::ByTab); },
     {}},
    {"focus leaves the combo with an item selected",
     [](Rules& t) { t.combo->ItemIndex = 6; },
     [](Rules& t) { FocusThenLeave(t.combo->Widget(), t.edit->Widget(), Leave::ByClickElsewhere); },
     {}},
    {"focus leaves the combo after a typed text that fits no item",
     [](Rules& t) { t.combo->Text = "7"; },
     [](Rules& t) { FocusThenLeave(t.combo->Widget(), t.edit->Widget(), Leave::ByTab); },
     {}},
};

TEST_F(EventRulesTest, UserInputRaisesItsEventsThroughTheDispatchPoint) {
  for (const EventCase& row : kUserInput) {
    SCOPED_TRACE(row.what);
    TearDown();
    raised.clear();
    // boxes belongs to the fixture and not to the window, and the failing handlers of the previous
    // row may have filled it.
    boxes.clear();
    SetUp();
    if (row.prepare) row.prepare(*this);
    raised.clear();
    // Switched on only after prepare: its setters run handlers directly, so a throw there, as from
    // setting the edit to "12", would escape into the test.
    failing = true;  // every handler fails: the dispatch point shows each error, nothing escapes
    row.change(*this);
    failing = false;
    EXPECT_EQ(raised, row.raised);
    // One box per event, not per control: typing "12" expects {"edit", 2} and so two boxes.
    int events = 0;
    for (const auto& [name, count] : row.raised) events += count;
    EXPECT_EQ(static_cast<int>(boxes.size()), events);
    for (const std::string& box : boxes) EXPECT_EQ(box.rfind("error:failed in ", 0), 0u) << box;
  }
}

TEST_F(EventRulesTest, PickedItemBecomesTheItemIndexAndText) {
  // Nothing is selected at this point, so the arrow key moves to the first item.
  Press(combo->Widget(), Qt::Key_Down);
  EXPECT_EQ(combo->ItemIndex, 0);
  EXPECT_EQ(AnsiString(combo->Text), AnsiString("110"));
  combo->ItemIndex = 6;
  EXPECT_EQ(AnsiString(combo->Text), AnsiString("9600"));
  combo->Text = "9600";  // the selected item's own text keeps the selection
  EXPECT_EQ(combo->ItemIndex, 6);
  combo->Text = "COM1";
  // No item has this text, but that alone does not decide it: the next test sets "300", which is
  // an item, and the index is -1 as well. Setting Text never selects an item.
  EXPECT_EQ(combo->ItemIndex, -1);
}

TEST_F(EventRulesTest, LeavingAComboKeepsItsTextAndSelection) {
  struct Row {
    const char* text;  // set by code, so no item is selected unless it is the selected one's
    int index;
  };
  // "30" is the start of "300" without being an item, so leaving must not complete it. "9600" is
  // the text of the selected item and keeps index 6.
  const Row rows[] = {{"300", -1}, {"9600", 6}, {"30", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The index goes first because setting it also replaces the text; in the other order the text
    // under test would be lost.
    combo->ItemIndex = row.index;
    combo->Text = row.text;
    ASSERT_EQ(combo->ItemIndex, row.index);
    FocusThenLeave(combo->Widget(), edit->Widget(), Leave::ByClickElsewhere);
    EXPECT_EQ(combo->ItemIndex, row.index);
    EXPECT_EQ(AnsiString(combo->Text).ToUtf8(), row.text);
  }
  // Covers all three rows at once, the setters as well as the focus changes.
  EXPECT_TRUE(raised.empty());
}

// ---- The dispatch point -----------------------------------------------------------------------

TEST_F(EventRulesTest, ErrorsOfEveryKindAreShownWithTheirTextAndTheLoopGoesOn) {
  // The rows go from the platform's own exception and a class derived from it to a standard
  // exception and a thrown int, which carries no text and so shows an empty box.
  struct Row {
    std::function<void()> raise;
    std::string shown;
  };
  const Row rows[] = {
      {[] { throw Exception("串口不存在"); }, "error:串口不存在"},
      {[] { throw EConvertError("'x' is not a valid integer value"); },
       "error:'x' is not a valid integer value"},
      {[] { throw std::runtime_error("plain error"); }, "error:plain error"},
      {[] { throw 42; }, "error:"},
  };
  for (const Row& row : rows) {
    boxes.clear();
    // Replaces the counting handler. Holding row by reference is fine because the click happens
    // inside loop.exec() below, within the same iteration.
    button->OnClick = TNotifyEvent("failing", [&row](TObject*) { row.raise(); });
    // The click comes from the running event loop, which goes on after the error.
    QEventLoop loop;
    bool after = false;
    // Both timers fire inside exec(). The click runs first and its handler throws; the second
    // timer, 20 ms later, can set after only if the loop outlived that error.
    QTimer::singleShot(0, [this] { Click(button->Widget()); });
    QTimer::singleShot(20, [&] {
      after = true;
      loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(after);
    EXPECT_EQ(boxes, std::vector<std::string>{row.shown});
  }
}

TEST_F(EventRulesTest, MessageBoxIsShownWithoutAnErrorMark) {
  // The box counts as a plain message even though its wording speaks of an input error: the mark
  // depends on the kind alone.
  Application->MessageBox("请输入数字!", "输入错误");
  EXPECT_EQ(boxes, std::vector<std::string>{"message:请输入数字!"});
}

// ---- Combo box completion ---------------------------------------------------------------------

const std::vector<AnsiString> kBauds = {"110",   "300",   "600",   "1200",  "2400",
                                        "4800",  "9600",  "14400", "19200", "38400",
                                        "56000", "57600", "115200"};
// "COM1" stands before "COM10" and "COM16", which begin with it, so typing "com1" stops at index 0
// and one more "6" is needed to reach index 4.
const std::vector<AnsiString> kPorts = {"COM1", "COM2", "COM3", "COM10", "COM16"};
const std::vector<AnsiString> kParities = {"NONE", "ODD", "EVEN", "SPACE", "MARK"};

struct CompletionCase {
  // Points to one of the lists above; index counts within it, and -1 means that no item is
  // selected.
  const std::vector<AnsiString>* items;
  const char* keys;  // characters typed; '\b' is Backspace, '\x7f' Delete
  const char* text;
  int index;
  const char* selected;  // the completed part, which the next keystroke replaces
};

// Typing "9" gives "9600" with "600" selected; "6" replaces that part, and "96" completes again
// with "00" selected. Backspace then removes just the "00", and the remaining "96" is not
// completed. A completed text takes the item's case, so "co" plus Delete leaves "CO", while "x",
// which fits nothing, stays as typed. The first fitting item wins: "1" gives "110", not "1200".
const CompletionCase kCompletions[] = {
    {&kBauds, "96", "9600", 6, "00"},      {&kBauds, "9", "9600", 6, "600"},
    {&kBauds, "9600", "9600", 6, ""},      {&kBauds, "96001", "96001", -1, ""},
    {&kBauds, "96\b", "96", -1, ""},       {&kBauds, "1", "110", 0, "10"},
    {&kBauds, "115", "115200", 12, "200"}, {&kBauds, "7", "7", -1, ""},
    {&kPorts, "co", "COM1", 0, "M1"},      {&kPorts, "com1", "COM1", 0, ""},
    {&kPorts, "co\x7f", "CO", -1, ""},     {&kPorts, "com16", "COM16", 4, ""},
    {&kParities, "n", "NONE", 0, "ONE"},   {&kParities, "e", "EVEN", 2, "VEN"},
    {&kParities, "x", "x", -1, ""},
};

TEST_F(EventRulesTest, TypedTextCompletesToTheFirstItemItBegins) {
  for (const CompletionCase& row : kCompletions) {
    SCOPED_TRACE(row.keys);
    // All rows share one window, so the list is replaced and the text emptied before each, and the
    // events of earlier rows are cleared below.
    combo->SetItems(*row.items);
    combo->Text = "";
    auto* box = static_cast<QComboBox*>(combo->Widget());
    box->lineEdit()->setFocus();
    raised.clear();
    int edits = 0;
    // Deletions count as edits as well: "96\b" is three keystrokes and must raise three changes.
    for (const char* key = row.keys; *key; ++key) {
      if (*key == '\b') {
        Press(box, Qt::Key_Backspace);
      } else if (*key == '\x7f') {
        Press(box, Qt::Key_Delete);
      } else {
        Type(box, QString(QChar(*key)));
      }
      ++edits;
    }
    EXPECT_EQ(AnsiString(combo->Text).ToUtf8(), row.text);
    EXPECT_EQ(combo->ItemIndex, row.index);
    EXPECT_EQ(box->lineEdit()->selectedText().toStdString(), row.selected);
    // Completing alters the text a second time after the typed character, yet the handler must run
    // once per keystroke, so "96001" gives five events and not more.
    EXPECT_EQ(raised["combo"], edits) << "one change per edit";
  }
}

}  // namespace
