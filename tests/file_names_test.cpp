// File names are the user's own: loading and saving hand them to the file system as they are
// (UTF-8), errors show them as the user sees them, and a name that is not a regular file (a FIFO,
// a device, a folder) is refused at once instead of freezing the window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "fixtures/MainWindow.h"
#include "platform/Exception.h"
#include "platform/Forms.h"
#include "platform/Memo.h"

namespace {

// Characters outside GBK (ß, an emoji) and a Chinese name GBK holds.
const char* const kNames[] = {"Straße.txt", "日志 😀.txt", "接收数据.txt"};
const std::string kNotRegular = "\nIt is not a regular file (a FIFO, a device or a folder).";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What a failing call says: what() as the box shows it, and Message as handlers hold it.
struct Said {
  std::string shown;
  std::string message;
};
template <class Error>
Said ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return {error.what(), error.Message.ToUtf8()};
  }
  return {"no error", "no error"};
}

class FileNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(Application);
    memo = new TMemo(form);
    memo->Parent = form;
    memo->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override { delete form; }
  std::string PathOf(const std::string& name) const {
    return dir.path().toStdString() + "/" + name;
  }
  std::string Text() const { return AnsiString(memo->Text).Bytes(); }

  QTemporaryDir dir;
  TForm* form = nullptr;
  TMemo* memo = nullptr;
};

TEST_F(FileNamesTest, SaveAndLoadUseTheNameAsItIs) {
  const std::string bytes = "Hi\r\n\xB0\xA1";
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    memo->Text = AnsiString::FromBytes(bytes);
    memo->Lines->SaveToFile(PathOf(name));
    EXPECT_TRUE(NamesIn(dir.path().toStdString()).count(name));
    EXPECT_EQ(ReadFile(PathOf(name)), bytes);
    memo->Clear();
    memo->Lines->LoadFromFile(PathOf(name));
    EXPECT_EQ(Text(), bytes);
  }
  EXPECT_EQ(NamesIn(dir.path().toStdString()).size(), std::size(kNames)) << "no other name made";
}

TEST_F(FileNamesTest, ErrorsShowTheNameAsTheUserSeesIt) {
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const std::string absent = PathOf(std::string("absent ") + name);
    const Said opened = ErrorOf<EFOpenError>([&] { memo->Lines->LoadFromFile(absent); });
    EXPECT_EQ(opened.shown, "Cannot open file " + absent);
    const std::string underMissing = PathOf(std::string("missing/") + name);
    const Said created = ErrorOf<EFCreateError>([&] { memo->Lines->SaveToFile(underMissing); });
    EXPECT_EQ(created.shown, "Cannot create file " + underMissing);
    // The message in GBK, as handlers hold text, has what GBK can hold and '?' for the rest.
    EXPECT_EQ(created.message, AnsiString(created.shown).ToUtf8());
  }
}

TEST_F(FileNamesTest, ANameThatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = PathOf("fifo.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string readFifo = PathOf("read fifo.txt");
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);  // a reader that never reads
  ASSERT_GE(reader, 0);
  std::filesystem::create_directory(PathOf("folder.txt"));
  struct Row {
    const char* what;
    std::string name;
  };
  const Row rows[] = {
      {"a FIFO without a reader", fifo},
      {"a FIFO with a reader", readFifo},
      {"a device", "/dev/null"},
      {"a folder", PathOf("folder.txt")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    memo->Text = "kept";
    EXPECT_EQ(ErrorOf<EFCreateError>([&] { memo->Lines->SaveToFile(row.name); }).shown,
              "Cannot create file " + row.name + kNotRegular);
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { memo->Lines->LoadFromFile(row.name); }).shown,
              "Cannot open file " + row.name + kNotRegular);
    EXPECT_EQ(Text(), "kept");
  }
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
  close(reader);
}

// ---- Through the window ---------------------------------------------------------------------

class WindowFileNamesTest : public MainWindowTest {
 protected:
  std::string PathOf(const std::string& name) const {
    return dir.path().toStdString() + "/" + name;
  }
  void Click(TButton* button) { Application->Dispatch(button->OnClick, button); }

  QTemporaryDir dir;
};

TEST_F(WindowFileNamesTest, SaveAndOpenFileUseTheChosenNames) {
  form->DISPLAY->Text = AnsiString::FromBytes("received \xB0\xA1");
  WriteFile(PathOf("日志 😀.txt"), "to send\n");
  dialogAnswers = {PathOf("Straße.txt"), PathOf("日志 😀.txt")};
  Click(form->T_Save);
  Click(form->Open_Filse);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadFile(PathOf("Straße.txt")), "received \xB0\xA1");
  EXPECT_EQ(Utf8(form->SaveDialog1->FileName), PathOf("Straße.txt"));
  EXPECT_EQ(AnsiString(form->Send_Box->Text).Bytes(), "to send\r\n");
  EXPECT_TRUE(form->Send_Files->Enabled);
}

TEST_F(WindowFileNamesTest, ErrorBoxesShowTheNameAndAFifoNeverFreezesTheWindow) {
  const std::string fifo = PathOf("管道 ß.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dialogAnswers = {PathOf("Straße.txt"), fifo};
  RealBoxAnswerer realBoxes;
  Click(form->Open_Filse);  // a name that does not exist
  Click(form->T_SaveAs);    // a FIFO nobody reads
  EXPECT_EQ(realBoxes.shown,
            (std::vector<std::string>{"Cannot open file " + PathOf("Straße.txt"),
                                      "Cannot create file " + fifo + kNotRegular}));
  EXPECT_FALSE(form->Send_Files->Enabled);
  EXPECT_TRUE(Terminal.SaveFileChosen);
}

}  // namespace
