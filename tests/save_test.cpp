// Saving the receive area to real files: when the dialog is asked, what the file holds, and how a
// file that cannot be written is reported.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/FullDisk.h"
#include "fixtures/MainWindow.h"

namespace {

// Binary mode gives the bytes back untranslated. A file that cannot be opened yields an empty
// string, so a missing file and an empty one look alike here.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

class SaveTest : public MainWindowTest {
 protected:
  std::string Path(const std::string& name) { return dir.path().toStdString() + "/" + name; }
  void ShowInArea(const std::string& bytes) { form->DISPLAY->Text = AnsiString::FromBytes(bytes); }
  // Runs the control's own OnClick with that control as sender, so a wrong handler wired in the
  // form would show up too.
  void Save() { Application->Dispatch(form->T_Save->OnClick, form->T_Save); }
  void SaveAs() { Application->Dispatch(form->T_SaveAs->OnClick, form->T_SaveAs); }
  // Each test gets its own folder, removed with its contents afterwards, so tests can reuse file
  // names.
  QTemporaryDir dir;
};

TEST_F(SaveTest, FirstSaveAsksAndLaterSavesReplaceTheSameFileWithoutAsking) {
  // Nine bytes, with a doubled CR and two bytes above 0x7F: a line-break or character conversion
  // on the way to the file would change them.
  ShowInArea("Hi\r\r\nOK\xB0\xA1");
  dialogAnswers.push_back(Path("RXData.txt"));
  Save();
  EXPECT_EQ(dialogStartNames.size(), 1u);
  EXPECT_EQ(Utf8(dialogStartNames[0]), "RXData");
  EXPECT_TRUE(Terminal.SaveFileChosen);
  EXPECT_EQ(ReadFile(Path("RXData.txt")), "Hi\r\r\nOK\xB0\xA1");
  // Six bytes over the former nine: a save that did not truncate would leave the last three
  // behind.
  ShowInArea("second");
  Save();
  EXPECT_EQ(dialogStartNames.size(), 1u);
  EXPECT_EQ(ReadFile(Path("RXData.txt")), "second");
}

TEST_F(SaveTest, SaveAsChoosesTheFileLaterSavesWriteTo) {
  ShowInArea("one");
  dialogAnswers.push_back(Path("first.txt"));
  Save();
  // SaveAs asks although a file is already chosen, hence two dialogs in all: the first Save and
  // this one. The last Save adds none.
  dialogAnswers.push_back(Path("second.txt"));
  SaveAs();
  ShowInArea("two");
  Save();
  EXPECT_EQ(ReadFile(Path("first.txt")), "one");
  EXPECT_EQ(ReadFile(Path("second.txt")), "two");
  EXPECT_EQ(dialogStartNames.size(), 2u);
}

TEST_F(SaveTest, CancelledDialogsWriteNothingAndChangeNothing) {
  ShowInArea("kept");
  // An empty optional stands for a dialog that was cancelled.
  dialogAnswers.push_back(std::nullopt);
  Save();
  EXPECT_FALSE(Terminal.SaveFileChosen);
  dialogAnswers.push_back(Path("chosen.txt"));
  Save();
  EXPECT_EQ(dialogStartNames.size(), 2u);  // the cancelled Save asked, and so did the next one
  // Cancelling here must leave chosen.txt as the target, which the Save of "again" then proves.
  dialogAnswers.push_back(std::nullopt);
  SaveAs();
  ShowInArea("again");
  Save();
  EXPECT_EQ(ReadFile(Path("chosen.txt")), "again");
  // One entry in the folder means that neither cancelled dialog left a file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                          std::filesystem::directory_iterator{}),
            1);
}

TEST_F(SaveTest, TheFileHoldsExactlyTheAreaBytes) {
  const std::string notice = AnsiString("Trellan提醒您,数据太长,自动清空!").Bytes();
  const std::pair<const char*, std::string> cases[] = {
      {"empty area", ""},
      {"the notice alone, no line break after it", notice},
      {"hex values on one line", "0A  0D  FF  "},
      {"an empty last line", "A\r\n"},
  };
  // One answer serves all four cases: the first Save asks, the later ones overwrite the same file.
  dialogAnswers.push_back(Path("area.txt"));
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ShowInArea(bytes);
    Save();
    // Needed for the empty area, where ReadFile would return the expected "" even if no file had
    // been made.
    EXPECT_TRUE(std::filesystem::exists(Path("area.txt")));
    EXPECT_EQ(ReadFile(Path("area.txt")), bytes);
  }
}

TEST_F(SaveTest, AnExistingFileIsReplacedWithoutAQuestion) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // SaveAs runs.
  std::ofstream(Path("old.txt")) << "a much longer text that was there before";
  ShowInArea("new");
  dialogAnswers.push_back(Path("old.txt"));
  SaveAs();
  EXPECT_EQ(ReadFile(Path("old.txt")), "new");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveTest, AFileThatCannotBeCreatedIsReportedAndTheNextSaveTriesItAgain) {
  std::filesystem::create_directory(Path("locked"));
  // Without the write bit no entry can be created in the folder, while it can still be listed and
  // entered.
  std::filesystem::permissions(
      Path("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string target = Path("locked") + "/RXData.txt";
  bool rootIgnoresPermissions = std::ofstream(Path("locked") + "/probe").good();
  // A path under a regular file cannot be created, for root too.
  const std::string impossible = rootIgnoresPermissions ? Path("old.txt") + "/RXData.txt" : target;
  // Has to exist before Save, because the root variant of the path runs through it as if it were a
  // folder.
  std::ofstream(Path("old.txt")) << "x";
  ShowInArea("kept");
  dialogAnswers.push_back(impossible);
  Save();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (ShownBox{BoxKind::Error, "Cannot create file " + impossible, "Trellan"}));
  // The choice stands although the write failed. That is why the second Save below adds a second
  // box but no second dialog.
  EXPECT_TRUE(Terminal.SaveFileChosen);
  EXPECT_EQ(Utf8(form->DISPLAY->Text), "kept");
  Save();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(dialogStartNames.size(), 1u);
}

TEST_F(SaveTest, AShortWriteIsReportedAsAStreamWriteError) {
  ShowInArea("data for a full disk");
  dialogAnswers.push_back(Path("RXData.txt"));
  {
    // The limit of 8 is the length of "data for", expected below. The block ends the object's life
    // before the file is read back.
    const FullDisk disk(8);
    Save();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (ShownBox{BoxKind::Error, "Stream write error", "Trellan"}));
  EXPECT_EQ(ReadFile(Path("RXData.txt")), "data for") << "the file keeps what was written";
  EXPECT_EQ(Utf8(form->DISPLAY->Text), "data for a full disk");
}
