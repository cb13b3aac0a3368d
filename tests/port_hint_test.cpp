// The port box's hint: the device behind each COM number and whether it is there, read when the
// hint is about to show, over a port table of pseudo-terminals; showing it changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

#include "fixtures/MainWindow.h"
#include "fixtures/PtyPair.h"

namespace {

class PortHintTest : public MainWindowTest {
 protected:
  // What the user sees when the mouse rests on the box's text.
  std::string HintShown() {
    auto* box = static_cast<QComboBox*>(form->U_Port->Widget());
    QWidget* target = box->lineEdit();
    if (target == nullptr) target = box;
    QHelpEvent ask(QEvent::ToolTip, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &ask);
    const std::string shown = box->toolTip().toStdString();
    QToolTip::hideText();
    return shown;
  }
  static bool HasLine(const std::string& hint, const std::string& line) {
    return ("\n" + hint + "\n").find("\n" + line + "\n") != std::string::npos;
  }

  PortTable table;
};

}  // namespace

TEST_F(PortHintTest, NamesEachDeviceAndWhetherItIsThereWhenTheHintShows) {
  PtyPair device;
  const std::string path = device.SlavePath();
  table.Link(5, path);
  table.Link(6, table.ConfigHome() + "/unplugged");
  comm->TakeLog();
  const int portNumber = Terminal.PortNumber;

  std::string hint = HintShown();
  EXPECT_TRUE(HasLine(hint, "COM5: " + path + " 存在")) << hint;
  EXPECT_TRUE(HasLine(hint, "COM6: " + table.ConfigHome() + "/unplugged 不存在")) << hint;
  EXPECT_TRUE(HasLine(hint, "COM13: /dev/ttyACM0 " +
                                std::string(access("/dev/ttyACM0", F_OK) == 0 ? "存在" : "不存在")))
      << hint;
  EXPECT_TRUE(HasLine(hint, "端口表: " + table.Folder())) << hint;

  // The table changes while the window is open: the next look tells.
  table.Link(5, table.ConfigHome() + "/unplugged");
  table.Link(6, path);
  hint = HintShown();
  EXPECT_TRUE(HasLine(hint, "COM5: " + table.ConfigHome() + "/unplugged 不存在")) << hint;
  EXPECT_TRUE(HasLine(hint, "COM6: " + path + " 存在")) << hint;
  EXPECT_EQ(Utf8(form->U_Port->Hint), hint);

  EXPECT_EQ(comm->TakeLog(), std::vector<std::string>{});  // no port setting was touched
  EXPECT_EQ(Terminal.PortNumber, portNumber);
  EXPECT_EQ(boxes, std::vector<ShownBox>{});
}
