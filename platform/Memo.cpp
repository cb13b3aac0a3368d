// TMemo: the line list, text, files and events over the model, with the view kept in step.
#include "platform/Memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Conversions.h"
#include "platform/Exception.h"
#include "platform/Forms.h"
#include "platform/internal/GlyphAdvances.h"
#include "platform/internal/MemoModel.h"
#include "platform/internal/MemoView.h"

namespace {

// Every CR LF, lone CR and lone LF becomes CR LF.
std::string NormaliseLineBreaks(const std::string& bytes) {
  std::string result;
  result.reserve(bytes.size() + bytes.size() / 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    if (byte == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      result += "\r\n";
    } else if (byte == '\n') {
      result += "\r\n";
    } else {
      result += byte;
    }
  }
  return result;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return descriptor_; }
  // Closes now and tells whether the last writes reached the file.
  bool Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

constexpr char kNotRegular[] = "It is not a regular file (a FIFO, a device or a folder).";
constexpr int kNotRegularFile = -2;

// Opens a regular file, never waiting: a FIFO without a reader or a device would block open() or
// read()/write() and freeze the window, so the name is looked at before it is opened and the file
// again once it is open (in case the name changed in between). Returns the descriptor, -1 when
// open() fails, or kNotRegularFile.
int OpenRegularFile(const TFileName& fileName, int flags) {
  struct stat status {};
  if (::stat(fileName.Native().c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return kNotRegularFile;
  }
  const int descriptor = ::open(fileName.Native().c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) return descriptor;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return kNotRegularFile;
  }
  return descriptor;
}

}  // namespace

int TMemoLines::Count() const {
  return memo_->Model().RowCount();
}

std::string_view TMemoLines::RowRef::Bytes() const {
  const MemoModel& model = memo_->Model();
  if (row_ < 0 || row_ >= model.RowCount()) {
    throw Exception(Format("List index out of bounds (%s)", IntToStr(row_)));
  }
  return model.Row(row_);
}

TMemoLines::RowRef::operator AnsiString() const {
  return AnsiString::FromBytes(Bytes());
}

AnsiString TMemoLines::RowRef::Followed(const AnsiString& text) const {
  // Joined in a buffer kept from tick to tick, so the result is the only string allocated; a row
  // that is a long line without wrapping does not leave its size behind in it.
  constexpr std::size_t kKeptBytes = 64 * 1024;
  thread_local std::string joined;
  joined.assign(Bytes()).append(text.Bytes());
  AnsiString result = AnsiString::FromBytes(joined);
  if (joined.capacity() > kKeptBytes) std::string().swap(joined);
  return result;
}

TMemoLines::RowRef& TMemoLines::RowRef::operator=(const AnsiString& text) {
  memo_->Model().ReplaceRow(row_, text.Bytes());
  memo_->View()->ScheduleFlush();
  return *this;
}

void TMemoLines::Add(const AnsiString& line) {
  memo_->Model().AddLine(line.Bytes());
  memo_->View()->ScheduleFlush();
}

void TMemoLines::SaveToFile(const TFileName& fileName) const {
  const std::string& bytes = memo_->Model().Bytes();
  FileDescriptor file(OpenRegularFile(fileName, O_WRONLY | O_CREAT | O_TRUNC));
  if (file.Get() < 0) {
    const TFileName fullName = fileName.Absolute();
    if (file.Get() == kNotRegularFile) throw EFCreateError(fullName, kNotRegular);
    throw EFCreateError(fullName);
  }
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t count = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw EWriteError("Stream write error");
    written += static_cast<std::size_t>(count);
  }
  if (!file.Close()) throw EWriteError("Stream write error");
}

void TMemoLines::LoadFromFile(const TFileName& fileName) {
  FileDescriptor file(OpenRegularFile(fileName, O_RDONLY));
  if (file.Get() == kNotRegularFile) throw EFOpenError(fileName, kNotRegular);
  if (file.Get() < 0) throw EFOpenError(fileName);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw EFOpenError(fileName);  // a file that fails as it is read
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // Line breaks only grow: a file beyond the capacity never fits.
    if (bytes.size() > MemoModel::Capacity()) {
      throw EOutOfResources("Text exceeds memo capacity");
    }
  }
  memo_->Text = AnsiString::FromBytes(NormaliseLineBreaks(bytes));
}

TMemo::TMemo(TComponent* owner)
    : TWinControl(owner, new MemoView),
      Lines(std::make_unique<TMemoLines>(this)),
      Text([this] { return Model().Text(); }, [this](const AnsiString& text) { SetText(text); }),
      WantTabs([this] { return !View()->tabChangesFocus(); },
               [this](bool want) { View()->setTabChangesFocus(!want); }),
      ScrollBars([this] { return scrollBars_; },
                 [this](TScrollStyle style) {
                   scrollBars_ = style;
                   View()->setVerticalScrollBarPolicy(style == ssVertical ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
                   UpdateLayout();
                 }),
      WordWrap([this] { return wordWrap_; },
               [this](bool wrap) {
                 wordWrap_ = wrap;
                 UpdateLayout();
               }),
      model_(std::make_unique<MemoModel>()) {
  MemoView* view = View();
  view->setTabChangesFocus(true);
  view->Attach(model_.get());
  view->onUserChange = [this] { Application->Dispatch(OnChange, this); };
  view->runUserAction = [](const std::function<void()>& action) {
    Application->DispatchCall(action);
  };
  view->onGeometryChange = [this] { UpdateLayout(); };
  ApplyFont(font_);
}

TMemo::~TMemo() {
  // The view goes with the control's widget, after the model: it must not reach either.
  MemoView* view = View();
  view->Attach(nullptr);
  view->onUserChange = nullptr;
  view->runUserAction = nullptr;
  view->onGeometryChange = nullptr;
}

MemoView* TMemo::View() const {
  return static_cast<MemoView*>(widget_);
}

MemoModel& TMemo::Model() const {
  View()->ApplyPendingUserEdit();
  return *model_;
}

int TMemo::Capacity() {
  return static_cast<int>(MemoModel::Capacity());
}

void TMemo::Clear() {
  Model().Clear();
  Changed();
}

void TMemo::SetText(const AnsiString& text) {
  MemoModel& model = Model();
  if (text.Bytes() == model.Bytes()) return;
  model.SetText(text.Bytes());
  Changed();
  OnChange(this);
}

void TMemo::Changed() {
  View()->ScheduleFlush();
}

void TMemo::ApplyFont(const TFontSpec& font) {
  TControl::ApplyFont(font);
  UpdateLayout();
}

void TMemo::ApplyBounds(int left, int top, int width, int height) {
  TControl::ApplyBounds(left, top, width, height);
  UpdateLayout();
}

void TMemo::UpdateLayout() {
  MemoView* view = View();
  if (!model_) return;
  const double width = view->AvailableWidth();
  std::shared_ptr<GlyphAdvances> advances = GlyphAdvances::For(view->font());
  if (advances == advances_ && width == model_->AvailableWidth() && wordWrap_ == model_->Wraps()) {
    return;
  }
  advances_ = advances;
  // The caret keeps its place in the text across the new rows.
  view->Flush();
  const std::size_t caret = view->CaretByte();
  model_->SetLayout([advances](char16_t unit) { return advances->Advance(unit); }, width,
                    wordWrap_);
  view->ScheduleRelayout(caret);
}
