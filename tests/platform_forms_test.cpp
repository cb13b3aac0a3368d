// Forms and the application object: creating forms, running and ending the loop, showing and
// closing, the one-error-box rule with a real message box, alignment, focus order, hints, labels,
// stay-on-top and opening a web address.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <set>
#include <stdexcept>

#include "platform/Automation.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Timer.h"
#include "platform/WinApi.h"

namespace {

// Runs the event loop for about ms milliseconds.
void RunLoopFor(int ms) {
  // The timer is armed before exec, which blocks. Timers, resizes and other pending events are
  // handled until quit arrives, so callers can check their effects afterwards.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A form that reports how CreateForm treats it. CreateLayout notes whether the static pointer
// already names this object and can fail on demand. Both statics outlive a single test, so
// TearDown resets them.
class ProbeForm : public TForm {
 public:
  using TForm::TForm;
  void CreateLayout() override {
    // True only if CreateForm writes the caller's pointer before it calls CreateLayout, because
    // the comparison is made from inside the layout step.
    referenceSetWhileBuilt = (reference == this);
    ClientWidth = 200;
    ClientHeight = 100;
    // Thrown after the sizes are set, so the failure leaves a partly built form for CreateForm to
    // dispose of.
    if (failBuilding) throw Exception("cannot build");
  }
  // Passed to CreateForm as the variable to fill. TearDown deletes whatever it points to, so a
  // test that deletes the form itself must also set this to null.
  static ProbeForm* reference;
  static bool failBuilding;
  bool referenceSetWhileBuilt = false;
};
ProbeForm* ProbeForm::reference = nullptr;
bool ProbeForm::failBuilding = false;

// Fixture that records box texts instead of opening boxes, and deletes the forms a test made.
// Tests that need real boxes or dialogs clear the hooks first, and then nothing is added to boxes.
class FormsTest : public testing::Test {
 protected:
  void SetUp() override {
    Automation().OnBox = [this](BoxKind, const AnsiString& text, const AnsiString&) {
      boxes.push_back(text.ToUtf8());
    };
  }
  void TearDown() override {
    // Deleting null does nothing, so tests that never made a ProbeForm need no special case. The
    // form has to go, because the failed-layout test expects no main form left over from an
    // earlier test.
    delete ProbeForm::reference;
    ProbeForm::reference = nullptr;
    ProbeForm::failBuilding = false;
    for (TForm* form : forms) delete form;
    // Drops every hook, including the OnBox lambda that holds this fixture's pointer, so none is
    // called after the test has ended.
    Automation() = ModalAutomation{};
  }
  TForm* NewForm(int width, int height) {
    // Application is the owner, but the form is also listed in forms and deleted by TearDown. A
    // test must not delete a form it got from here, or it would be deleted twice.
    auto* form = new TForm(Application);
    form->ClientWidth = width;
    form->ClientHeight = height;
    forms.push_back(form);
    return form;
  }

  std::vector<TForm*> forms;
  std::vector<std::string> boxes;
};

// ---- CreateForm, Run, Close -------------------------------------------------------------------

TEST_F(FormsTest, CreateFormSetsTheReferenceBeforeTheLayoutIsBuiltAndMakesTheFirstFormMain) {
  Application->CreateForm(ProbeForm::reference);
  ASSERT_NE(ProbeForm::reference, nullptr);
  EXPECT_TRUE(ProbeForm::reference->referenceSetWhileBuilt);
  EXPECT_EQ(Application->MainForm(), ProbeForm::reference);
  // CreateForm only builds the form; showing the main form is left to Run.
  EXPECT_FALSE(ProbeForm::reference->Showing());
}

TEST_F(FormsTest, FailedLayoutClearsTheReferenceDestroysTheFormAndRethrows) {
  ProbeForm::failBuilding = true;
  // Counted before the attempt, so an equal count afterwards shows that the failed form did not
  // stay in Application's list of components.
  const std::size_t owned = Application->Components().size();
  EXPECT_THROW(Application->CreateForm(ProbeForm::reference), Exception);
  EXPECT_EQ(ProbeForm::reference, nullptr);
  EXPECT_EQ(Application->Components().size(), owned);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormsTest, ErrorInOnCreateIsShownAndTheFormStays) {
  // Overrides CreateLayout without calling the ProbeForm version, so neither the reference check
  // nor failBuilding plays a part here.
  struct FailingCreate : ProbeForm {
    using ProbeForm::ProbeForm;
    void CreateLayout() override {
      // The layout step only installs the handler and succeeds. The exception comes later, when
      // CreateForm fires OnCreate, and so ends in an error box instead of being rethrown as a
      // layout failure is.
      OnCreate = TNotifyEvent("FormCreate", [](TObject*) { throw Exception("端口不可用"); });
    }
  };
  FailingCreate* form = nullptr;
  Application->CreateForm(form);
  // Handed to the static pointer so that TearDown deletes this form as well.
  ProbeForm::reference = form;
  EXPECT_NE(form, nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"端口不可用"});
}

TEST_F(FormsTest, RunShowsTheMainFormCentredAndEndsWhenItIsClosed) {
  struct Ending {
    const char* how;
    std::function<void(TForm*)> close;
  };
  // The two endings take different paths: Close() enters through the form class, while closing the
  // widget enters through Qt, as a click on the close box does. Both must end Run.
  const Ending endings[] = {
      {"Close()", [](TForm* form) { form->Close(); }},
      {"the close box", [](TForm* form) { form->Widget()->close(); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.how);
    // Each round needs a new main form, since the previous one was deleted at the end of its
    // round. Run can end only if the new form has taken over as main form.
    Application->CreateForm(ProbeForm::reference);
    TForm* main = ProbeForm::reference;
    main->Position = poScreenCenter;
    TForm* other = NewForm(50, 50);
    bool shownWhileRunning = false;
    bool otherClosingKeptTheLoop = false;
    QPoint place;
    // Both single-shot timers are set before Run because Run blocks. The one at 10 ms inspects the
    // running program and the one at 30 ms closes the main form, so the inspection comes first.
    QTimer::singleShot(10, [&] {
      shownWhileRunning = main->Showing();
      place = main->Widget()->pos();
      other->Show();
      other->Close();  // only hides it
      otherClosingKeptTheLoop = main->Showing() && !other->Showing();
    });
    QTimer::singleShot(30, [&] { ending.close(main); });
    // Keeps a broken Run from hanging the tests: after 10 seconds it calls Terminate. A
    // single-shot timer stops being active once it fires, so isActive() after Run means the loop
    // ended by itself.
    QTimer safety;
    safety.setSingleShot(true);
    safety.start(10000);
    QObject::connect(&safety, &QTimer::timeout, [] { Application->Terminate(); });
    Application->Run();
    EXPECT_TRUE(safety.isActive()) << "Run did not end when the main form closed";
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_TRUE(otherClosingKeptTheLoop);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The client area is 200 by 100, so its middle lies (100, 50) from the top left corner. On an
    // 800 by 800 available area QRect::center() gives (399, 399), and the form must then stand at
    // (299, 349).
    EXPECT_EQ(place + QPoint(100, 50), screen.center());
    EXPECT_FALSE(main->Showing());
    // Deleted inside the loop so the next round starts without a main form, and set to null so
    // TearDown does not delete it again.
    delete ProbeForm::reference;
    ProbeForm::reference = nullptr;
  }
}

TEST_F(FormsTest, FormIsCentredWhenFirstShownAndReopensWhereItWasLeft) {
  TForm* form = NewForm(241, 114);
  form->Position = poScreenCenter;
  form->Show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint centre = form->Widget()->pos() + QPoint(241 / 2, 114 / 2);
  // A distance of up to 2 pixels, both axes added, allows for rounding: 241 / 2 is cut to 120, and
  // the screen centre is rounded too.
  EXPECT_LE((centre - screen.center()).manhattanLength(), 2);
  // Moves the window as a user would. Centring belongs to the first showing only, so the second
  // Show must keep (30, 40).
  form->Widget()->move(30, 40);
  form->Close();
  EXPECT_FALSE(form->Showing());
  form->Show();
  EXPECT_TRUE(form->Showing());
  EXPECT_EQ(form->Widget()->pos(), QPoint(30, 40));
}

TEST_F(FormsTest, BorderIsFixedAndBorderIconsChooseTheTitleBarBoxes) {
  TForm* main = NewForm(691, 428);
  main->BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TForm* about = NewForm(241, 114);
  about->BorderIcons = biSystemMenu;
  // Equal minimum and maximum sizes are what make the border fixed: the user has no room to resize
  // the window.
  EXPECT_EQ(main->Widget()->minimumSize(), QSize(691, 428));
  EXPECT_EQ(main->Widget()->maximumSize(), QSize(691, 428));
  EXPECT_EQ(main->ClientWidth, 691);
  EXPECT_EQ(main->ClientHeight, 428);
  const Qt::WindowFlags mainFlags = main->Widget()->windowFlags();
  EXPECT_TRUE(mainFlags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(mainFlags & Qt::WindowCloseButtonHint);
  const Qt::WindowFlags aboutFlags = about->Widget()->windowFlags();
  EXPECT_FALSE(aboutFlags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(aboutFlags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(aboutFlags & Qt::WindowCloseButtonHint);
}

TEST_F(FormsTest, HandleCreatesTheSystemWindowOfAFormNeverShown) {
  TForm* form = NewForm(100, 100);
  // Qt creates the system window only when it is needed, so there is none yet. This must be
  // checked before Handle(), which forces its creation.
  EXPECT_EQ(form->Widget()->windowHandle(), nullptr);
  // The handle is the widget pointer itself under another type, not a number from the window
  // system.
  EXPECT_EQ(form->Handle(), static_cast<HWND>(form->Widget()));
  EXPECT_NE(form->Widget()->windowHandle(), nullptr);
  EXPECT_FALSE(form->Showing());
}

// ---- One error box at a time, with real boxes -------------------------------------------------

TEST_F(FormsTest, ErrorWhileAnErrorBoxIsOpenOpensNoSecondBox) {
  Automation() = ModalAutomation{};  // real boxes
  TForm* form = NewForm(100, 100);
  auto* timer = new TTimer(form);
  timer->Interval = 1;
  int ticks = 0;
  // Each tick fails differently, so every failure reaches the error display.
  timer->OnTimer = TNotifyEvent("failing", [&ticks](TObject*) {
    ++ticks;
    throw Exception(AnsiString("tick failed " + std::to_string(ticks)));
  });
  // The counter belongs to Application and may already hold errors from earlier tests, so only the
  // growth from here on is compared.
  const int suppressedBefore = Application->SuppressedErrors();
  std::set<QWidget*> boxesSeen;
  int mostOpenAtOnce = 0;
  bool closed = false;
  QTimer watcher;
  // Runs while the error box is open, because timers are still delivered then. It counts the
  // visible boxes on each pass and remembers every distinct one in boxesSeen.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    std::vector<QMessageBox*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box && box->isVisible()) {
        open.push_back(box);
        boxesSeen.insert(box);
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("tick failed ")));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
      }
    }
    mostOpenAtOnce = std::max(mostOpenAtOnce, static_cast<int>(open.size()));
    // Enough errors raised under the box (or a second box, which ends the test at once).
    if (!open.empty() &&
        (open.size() > 1 || Application->SuppressedErrors() - suppressedBefore >= 20)) {
      // The failing timer is stopped before the box is accepted. Otherwise the next tick could
      // open a new box as soon as the first one closed, and the count of boxes would be wrong.
      timer->Enabled = false;
      for (QMessageBox* box : open) box->accept();
      closed = true;
    }
  });
  watcher.start(5);
  QEventLoop loop;
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  // Polls the flag and leaves the loop once the watcher has closed the box. If that never happens,
  // the 20 second limit ends the loop with closed still false, and the test fails.
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (closed) loop.quit();
  });
  done.start(10);
  loop.exec();
  EXPECT_TRUE(closed);
  EXPECT_EQ(mostOpenAtOnce, 1);
  EXPECT_EQ(boxesSeen.size(), 1u);
  EXPECT_GE(Application->SuppressedErrors() - suppressedBefore, 20);
  // The first tick opens the box and at least 20 more are suppressed, which makes 21 or more
  // ticks.
  EXPECT_GT(ticks, 20) << "the timer kept ticking while the box was open";
}

// ---- Alignment, focus order, hints, labels ----------------------------------------------------

TEST_F(FormsTest, AlignedControlsFillBottomThenLeftThenTheRestInsideTheBevel) {
  struct Row {
    bool bevelled;  // a raised panel keeps its children 1 pixel inside
    int width, height;
    QRect bottom, left, rest;
  };
  // In the first row the bottom panel takes 40 of 200, leaving 160 of height; the left panel takes
  // 50 of 300, leaving 250 of width. With the bevel the inside is 298 by 198 starting at (1, 1),
  // so the bottom panel starts at 1 + 198 - 40 = 159 and the rest is 298 - 50 = 248 wide.
  const Row rows[] = {
      {false, 300, 200, {0, 160, 300, 40}, {0, 0, 50, 160}, {50, 0, 250, 160}},
      {true, 300, 200, {1, 159, 298, 40}, {1, 1, 50, 158}, {51, 1, 248, 158}},
      {false, 400, 260, {0, 220, 400, 40}, {0, 0, 50, 220}, {50, 0, 350, 220}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    TForm* form = NewForm(row.width, row.height);
    TWinControl* container = form;
    if (row.bevelled) {
      auto* panel = new TPanel(form);
      panel->Parent = form;
      panel->Align = alClient;
      container = panel;
    }
    // Every panel starts at (5, 5), a place no expected result uses, so alignment has to move it.
    // Only the size across the edge survives: the width of a left panel and the height of a bottom
    // one.
    auto place = [&](TAlign align, int width, int height) {
      auto* panel = new TPanel(form);
      panel->Parent = container;
      panel->SetBounds(5, 5, width, height);
      panel->Align = align;
      return panel;
    };
    // Created in the reverse of the order in which space is handed out, so the result must depend
    // on the kind of alignment and not on the order of creation.
    TPanel* rest = place(alClient, 10, 10);
    TPanel* left = place(alLeft, 50, 10);
    TPanel* bottom = place(alBottom, 10, 40);
    auto bounds = [](TControl* control) {
      return QRect(control->Left, control->Top, control->Width, control->Height);
    };
    EXPECT_EQ(bounds(bottom), row.bottom);
    EXPECT_EQ(bounds(left), row.left);
    EXPECT_EQ(bounds(rest), row.rest);
    // Left, Top, Width and Height are the form library's own values; the Qt widget must have been
    // moved to match them.
    EXPECT_EQ(rest->Widget()->geometry(), row.rest);
  }
  // A larger client area realigns them (the window is shown and resized, as when maximised).
  TForm* form = NewForm(300, 200);
  auto* bottom = new TPanel(form);
  bottom->Parent = form;
  bottom->SetBounds(0, 0, 10, 40);
  bottom->Align = alBottom;
  form->Show();
  // The form holds its size by equal limits, so a plain resize would have no effect; setFixedSize
  // replaces the limits too. The loop then delivers the resize, and the panel lands at 300 - 40 =
  // 260.
  form->Widget()->setFixedSize(500, 300);
  RunLoopFor(20);
  EXPECT_EQ(bottom->Widget()->geometry(), QRect(0, 260, 500, 40));
}

TEST_F(FormsTest, TabOrderRunsThroughPanelsInTheirPlace) {
  TForm* form = NewForm(300, 200);
  // Parent is set before TabOrder because the numbers count within one parent: the panel and the
  // last button are 0 and 1 in the form, the edits 0 and 1 in the panel. The expected walk enters
  // the panel at its place and then goes on to the button.
  auto add = [&](auto* control, TWinControl* parent, int order) {
    control->Parent = parent;
    control->SetBounds(0, 0, 50, 20);
    control->TabOrder = order;
    return control;
  };
  TButton* last = add(new TButton(form), form, 1);
  TPanel* panel = add(new TPanel(form), form, 0);
  TEdit* second = add(new TEdit(form), panel, 1);
  TEdit* first = add(new TEdit(form), panel, 0);
  TLabel* label = add(new TLabel(form), panel, 2);
  // Panels and labels hold a TabOrder but are no stops themselves; the panel's number only places
  // its children.
  EXPECT_FALSE(panel->TakesFocus());
  EXPECT_FALSE(label->TakesFocus());
  EXPECT_TRUE(first->TakesFocus());
  form->ApplyTabOrder();
  const std::vector<QWidget*> expected = {first->Widget(), second->Widget(), last->Widget()};
  std::vector<QWidget*> chain;
  QWidget* at = first->Widget();
  // Qt's focus chain is a ring that also holds other widgets, such as the form, so only the three
  // of interest are collected. The limit of 50 steps ends the walk if one of them is missing from
  // the ring.
  for (int i = 0; i < 50 && chain.size() < expected.size(); ++i, at = at->nextInFocusChain()) {
    if (at == first->Widget() || at == second->Widget() || at == last->Widget()) {
      chain.push_back(at);
    }
  }
  EXPECT_EQ(chain, expected);
}

TEST_F(FormsTest, HintShowsOnlyWhereShowHintIsSetAndAHintGiven) {
  struct Row {
    const char* hint;
    bool show;
    const char* tooltip;
  };
  const Row rows[] = {
      {"当文件长度超过62行时自动清空", true, "当文件长度超过62行时自动清空"},
      {"set but not shown", false, ""},
      {"", true, ""},
  };
  TForm* form = NewForm(100, 100);
  for (const Row& row : rows) {
    auto* box = new TCheckBox(form);
    box->Parent = form;
    box->Hint = row.hint;
    box->ShowHint = row.show;
    EXPECT_EQ(box->Widget()->toolTip().toStdString(), row.tooltip);
    // Hint keeps its text even when ShowHint is off; only the tooltip is left empty.
    EXPECT_EQ(AnsiString(box->Hint).ToUtf8(), row.hint);
  }
}

TEST_F(FormsTest, LabelIsSizedToItsCaptionTrailingSpacesIncluded) {
  TForm* form = NewForm(300, 100);
  auto* label = new TLabel(form);
  label->Parent = form;
  label->SetBounds(10, 8, 109, 13);
  label->Caption = "Morvath制作V1.2";
  // Measured before the spaces are added, since setting Caption resizes the widget at once.
  const int bare = label->Widget()->width();
  label->Caption = "Morvath制作V1.2        ";
  EXPECT_GT(label->Widget()->width(), bare);
  // Length counts GBK bytes, not characters: 11 ASCII characters and two Chinese ones of two bytes
  // each make 15, plus 8 spaces.
  EXPECT_EQ(AnsiString(label->Caption).Length(), 15 + 8);
  EXPECT_EQ(label->Widget()->pos(), QPoint(10, 8));
  // The label keeps two sizes: Width stays at the 109 given to SetBounds, while the widget on
  // screen follows the caption.
  EXPECT_EQ(label->Width, 109) << "the laid-out bounds stay";
  EXPECT_FALSE(label->Widget()->autoFillBackground()) << "transparent without a colour";
  label->Color = clYellow;
  EXPECT_TRUE(label->Widget()->autoFillBackground());
  EXPECT_EQ(label->Widget()->palette().color(QPalette::Window), QColor(255, 255, 0));
}

// ---- File dialogs, the real ones --------------------------------------------------------------

QFileDialog* OpenFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    // Hidden dialogs can still be among the top-level widgets, so only a visible one counts as
    // open.
    if (dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

TEST_F(FormsTest, SaveDialogTakesTheTypedNameWithTheDefaultExtensionAndReplacesWithoutAsking) {
  Automation() = ModalAutomation{};  // real dialogs
  QTemporaryDir directory;
  const QString existing = directory.filePath("RXData.txt");
  // The file must already exist, since otherwise no dialog would have a reason to ask about
  // overwriting.
  QFile(existing).open(QIODevice::WriteOnly);
  TSaveDialog save(nullptr);
  save.Filter = "Text File(*.txt)|*.txt";
  save.DefaultExt = "txt";
  save.FileName = directory.filePath("RXData").toStdString();
  struct Seen {
    QStringList filters;
    QString suffix, typedName;
    // Each flag starts as the opposite of what is expected below, so the checks fail if the
    // callback never fills them in.
    bool native = true, confirmsOverwrite = true, sizeGrip = false;
  } seen;
  // Set before Execute, which blocks until the dialog closes; the callback runs while the dialog
  // is open and plays the user.
  QTimer::singleShot(50, [&] {
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    seen.filters = dialog->nameFilters();
    seen.suffix = dialog->defaultSuffix();
    seen.native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.sizeGrip = dialog->isSizeGripEnabled();
    // This is the object name of the edit field in Qt's own file dialog; a native dialog would
    // have no such child to find.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    seen.typedName = name->text();
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the file dialog's own version still runs, with its check of the name and the added
    // extension.
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  ASSERT_TRUE(save.Execute());
  // The part before the bar is the description and the part after it the pattern. Qt wants the
  // pattern in brackets, so it is appended even though the description already shows it.
  EXPECT_EQ(seen.filters, QStringList{"Text File(*.txt) (*.txt)"});
  EXPECT_EQ(seen.suffix, "txt");
  EXPECT_FALSE(seen.native);
  EXPECT_FALSE(seen.confirmsOverwrite);
  EXPECT_TRUE(seen.sizeGrip);
  EXPECT_EQ(seen.typedName, "RXData");
  EXPECT_EQ(save.FileName.ToUtf8(), existing.toStdString());
  EXPECT_EQ(OpenFileDialog(), nullptr) << "no overwrite question";
}

// The dialog hands back the name the user typed, every character kept, GBK or not.
TEST_F(FormsTest, SaveDialogHandsBackTheTypedNameAsItIs) {
  Automation() = ModalAutomation{};
  QTemporaryDir directory;
  for (const char* typed : {"Straße", "日志 😀", "接收数据"}) {
    SCOPED_TRACE(typed);
    TSaveDialog save(nullptr);
    save.Filter = "Text File(*.txt)|*.txt";
    save.DefaultExt = "txt";
    save.FileName = "RXData";
    QTimer::singleShot(50, [&] {
      QFileDialog* dialog = OpenFileDialog();
      ASSERT_NE(dialog, nullptr);
      // FileName has no folder here, so the dialog is pointed at the temporary one. The result is
      // then a full path, such as the folder followed by 接收数据.txt.
      dialog->setDirectory(directory.path());
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromUtf8(typed));
      static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName.ToUtf8(),
              directory.filePath(QString::fromUtf8(typed)).toStdString() + ".txt");
  }
}

TEST_F(FormsTest, CancelledOpenDialogKeepsTheFileName) {
  Automation() = ModalAutomation{};
  TOpenDialog open(nullptr);
  open.Filter = "Text Files(*.txt)|*.txt";
  open.FileName = "earlier.txt";
  QTimer::singleShot(50, [] {
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    // Opening accepts a single file that exists, unlike saving, where a new name may be typed.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
  });
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName.ToUtf8(), "earlier.txt");
}

TEST_F(FormsTest, DialogHookAnswersInsteadOfTheDialog) {
  std::vector<std::pair<bool, std::string>> asked;
  // The hook gets the direction and the current FileName. A returned name counts as accepted and
  // replaces FileName; an empty optional counts as cancelled, so Execute returns false and
  // FileName stays.
  Automation().OnFileDialog = [&](bool saving, const TFileName& start) {
    asked.emplace_back(saving, start.ToUtf8());
    return saving ? std::optional<TFileName>("/tmp/out/RX.txt") : std::nullopt;
  };
  TSaveDialog save(nullptr);
  save.FileName = "RXData";
  TOpenDialog open(nullptr);
  open.FileName = "kept";
  EXPECT_TRUE(save.Execute());
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(save.FileName.ToUtf8(), "/tmp/out/RX.txt");
  EXPECT_EQ(open.FileName.ToUtf8(), "kept");
  EXPECT_EQ(asked, (std::vector<std::pair<bool, std::string>>{{true, "RXData"}, {false, "kept"}}));
}

// ---- Stay on top, web address -----------------------------------------------------------------

bool StaysOnTop(TForm* form) {
  // Reads the flag from the system window, where it takes effect, rather than from the widget.
  // Before that window exists there is no handle, and the answer is false.
  return form->Widget()->windowHandle() &&
         form->Widget()->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

TEST_F(FormsTest, StayOnTopKeepsAShownWindowVisibleAndInPlace) {
  TForm* form = NewForm(200, 100);
  form->Show();
  form->Widget()->move(60, 70);
  RunLoopFor(10);
  const QRect before = form->Widget()->geometry();
  // The two SWP flags make the four zeros count for nothing; without them the call would ask for a
  // window of no size at (0, 0). Changing window flags in Qt can hide a visible widget, hence the
  // checks that the form still shows in the same place.
  EXPECT_TRUE(SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
  EXPECT_TRUE(StaysOnTop(form));
  EXPECT_TRUE(form->Showing());
  EXPECT_EQ(form->Widget()->geometry(), before);
  SetWindowPos(form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  EXPECT_FALSE(StaysOnTop(form));
  EXPECT_TRUE(form->Showing());
  EXPECT_EQ(form->Widget()->geometry(), before);
}

TEST_F(FormsTest, StayOnTopSetOnAHiddenFormHoldsWhenItIsShown) {
  TForm* form = NewForm(200, 100);
  // Handle() creates the system window without showing it, so the setting has something to act on.
  // It must then last through the first Show and through closing and reopening.
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  EXPECT_FALSE(form->Showing());
  form->Show();
  EXPECT_TRUE(StaysOnTop(form));
  form->Close();
  form->Show();
  EXPECT_TRUE(StaysOnTop(form));
}

TEST_F(FormsTest, OpeningAnAddressReportsFailureByItsResultOnly) {
  struct Row {
    const char* what;
    // Stands in for the browser and returns a result in the style of ShellExecute, where values
    // above 32 mean success: 42 passes and 31 does not.
    std::function<long(const AnsiString&)> hook;
  };
  std::vector<std::string> asked;
  const Row rows[] = {
      {"browser opens it",
       [&](const AnsiString& a) {
         asked.push_back(a.ToUtf8());
         return 42L;
       }},
      {"no handler for the address", [](const AnsiString&) { return 31L; }},
      {"handler fails", [](const AnsiString&) -> long { throw std::runtime_error("no browser"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Automation().OnOpenAddress = row.hook;
    long result = 0;
    // An exception from the hook must be turned into a result of 32 or less and not reach the
    // caller.
    EXPECT_NO_THROW(result = ShellExecuteA(nullptr, "OPEN", "https://example.org/upgrade", nullptr,
                                           nullptr, SW_SHOW));
    EXPECT_EQ(result > 32, std::string(row.what) == "browser opens it");
  }
  EXPECT_EQ(asked, std::vector<std::string>{"https://example.org/upgrade"});
  // Without a hook the desktop is asked; the offscreen platform has no browser.
  Automation().OnOpenAddress = nullptr;
  // Only the absence of an exception is checked here, since the result depends on the desktop.
  EXPECT_NO_THROW(
      ShellExecuteA(nullptr, "OPEN", "https://example.org/upgrade", nullptr, nullptr, SW_SHOW));
  // The caller learns of a failure from the result alone; none of the attempts may open an error
  // box.
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
