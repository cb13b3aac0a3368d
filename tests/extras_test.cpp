// The status bar's extras: stay-on-top for both windows, the about window, the upgrade link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "fixtures/MainWindow.h"

namespace {

// Qt creates the native window late, and until then windowHandle() is null. The flag is read from
// the native window where there is one, and from the widget's own flags otherwise, so hidden
// windows can be asked too.
bool StaysOnTop(TForm* window) {
  QWidget* widget = window->Widget();
  if (widget->windowHandle()) {
    return widget->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
  }
  return widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace

class ExtrasTest : public MainWindowTest {};

TEST_F(ExtrasTest, StayOnTopTogglesBothWindowsAndTheCaption) {
  // The window has to be visible first: changing a visible widget's window flags in Qt can hide
  // it, and the Showing checks after each click would notice that.
  form->Show();
  EXPECT_EQ(Utf8(form->FrontShow->Caption), "TOP");
  EXPECT_FALSE(StaysOnTop(Form1));
  // The caption names what the next click does, so it reads "OFF" while the windows are on top and
  // "TOP" while they are not.
  form->FrontShowClick(form->FrontShow);
  EXPECT_TRUE(Terminal.StayOnTop);
  EXPECT_EQ(Utf8(form->FrontShow->Caption), "OFF");
  EXPECT_TRUE(StaysOnTop(Form1));
  EXPECT_TRUE(StaysOnTop(Form2));
  EXPECT_TRUE(form->Showing());
  EXPECT_FALSE(Form2->Showing());  // switching it leaves the about window hidden
  form->FrontShowClick(form->FrontShow);
  EXPECT_FALSE(Terminal.StayOnTop);
  EXPECT_EQ(Utf8(form->FrontShow->Caption), "TOP");
  EXPECT_FALSE(StaysOnTop(Form1));
  EXPECT_FALSE(StaysOnTop(Form2));
  EXPECT_TRUE(form->Showing());
}

TEST_F(ExtrasTest, AnAboutWindowMadeTopmostWhileHiddenIsTopmostWhenShown) {
  // The about window is still hidden here, so the setting has to survive until Label12Click shows
  // it.
  form->FrontShowClick(form->FrontShow);
  form->Label12Click(form->Label12);
  EXPECT_TRUE(Form2->Showing());
  EXPECT_TRUE(StaysOnTop(Form2));
}

TEST_F(ExtrasTest, TwoClicksOnContactShowOneAboutWindowWithTheCopiedCaption) {
  // Label1 starts with a different text, which proves that the later caption comes from the click.
  EXPECT_EQ(Utf8(Form2->Label1->Caption), "TrellanV1.2        ");
  form->Label12Click(form->Label12);
  form->Label12Click(form->Label12);
  EXPECT_TRUE(Form2->Showing());
  EXPECT_EQ(Utf8(Form2->Label1->Caption), "Morvath制作V1.2        ");
  int shownAboutWindows = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Hidden top-level widgets are passed over. A second visible about window would bring the
    // count to 2.
    if (window->isVisible() && window->windowTitle() == "Trellan") ++shownAboutWindows;
  }
  EXPECT_EQ(shownAboutWindows, 1);
}

TEST_F(ExtrasTest, AboutWindowHidesAndReopensWhereItWas) {
  form->Label12Click(form->Label12);
  Form2->Widget()->move(40, 50);
  // The position is read back instead of assumed to be (40, 50), because the platform may place a
  // window elsewhere than asked.
  const QPoint place = Form2->Widget()->pos();
  Form2->Button1Click(Form2->Button1);
  EXPECT_FALSE(Form2->Showing());
  EXPECT_TRUE(Form1 != nullptr);
  form->Label12Click(form->Label12);
  EXPECT_TRUE(Form2->Showing());
  EXPECT_EQ(Form2->Widget()->pos(), place);
}

TEST_F(ExtrasTest, AboutWindowLayout) {
  EXPECT_EQ(Utf8(Form2->Caption), "Trellan");
  EXPECT_EQ(Form2->ClientWidth, 241);
  EXPECT_EQ(Form2->ClientHeight, 114);
  EXPECT_EQ(Form2->Color, clSkyBlue);
  EXPECT_EQ(Form2->BorderIcons, biSystemMenu);
  EXPECT_EQ(Utf8(Form2->Label2->Caption), "Morvath制作    ");
  EXPECT_EQ(Utf8(Form2->Button1->Caption), "确定");
  EXPECT_EQ(Form2->Label1->Font().PixelHeight, 16);
  EXPECT_EQ(Form2->Button1->OnClick.Name, "Button1Click");
}

TEST_F(ExtrasTest, UpgradeLinkWithoutABrowserShowsNothingAndRaisesNothing) {
  std::vector<std::string> opened;
  // The hook takes the place of opening a browser: it records the address and answers with a
  // failure code.
  Automation().OnOpenAddress = [&](const AnsiString& address) {
    opened.push_back(address.ToUtf8());
    return 2L;  // "file not found": no program for web addresses
  };
  // Going through OnClick also checks that the label is wired to its handler.
  Application->Dispatch(form->Label11->OnClick, form->Label11);
  ASSERT_EQ(opened.size(), 1u);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
  EXPECT_TRUE(boxes.empty());
}
