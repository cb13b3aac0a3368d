// Hooks for tests and benches that drive the program without a person at the screen. Nothing in
// the program sets them; when a hook is empty the real box or dialog is shown.
#pragma once

#include <functional>
#include <optional>

#include "platform/AnsiString.h"
#include "platform/FileName.h"

enum class BoxKind { Message, Error };

struct ModalAutomation {
  // Called instead of showing a message box or error box; the box counts as closed on return.
  // An error box's text is the error's Message, in which a file name's characters that GBK
  // cannot hold read '?'; the real box shows them (Exception::what()).
  std::function<void(BoxKind kind, const AnsiString& text, const AnsiString& caption)> OnBox;
  // Called instead of showing a file dialog: return the chosen path, or nothing to cancel.
  std::function<std::optional<TFileName>(bool saving, const TFileName& startName)> OnFileDialog;
  // Called instead of opening a web address in the browser; returns the call's result.
  std::function<long(const AnsiString& address)> OnOpenAddress;
};

ModalAutomation& Automation();
