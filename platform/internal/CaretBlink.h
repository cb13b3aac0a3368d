// The text caret blinks while the program is in use and rests, steady and visible, after some
// seconds without key or mouse input; the next key or mouse input in any of its windows makes it
// blink again. A caret that blinks on and on wakes the program twice a second (its timer, a
// repaint, a flush to the display) while nobody is looking; desktops stop it the same way.
// Platform-internal.
//
// Contract:
// - InstallCaretBlink(): once the Qt application exists; a second call changes nothing. From
//   then on every text caret of the program (edit fields, text areas, editable combo boxes, with
//   or without the focus at that moment) follows this rule. A desktop whose caret does not blink
//   (a flash time of 0) is left as it is.
// - The caret rests kCaretRestMilliseconds after the last input; SetCaretRestAfter changes that
//   time (tests use a short one) and takes effect at once. Blinking again, the caret keeps the
//   desktop's flash time, or the one set through QApplication while it blinked.
#pragma once

inline constexpr int kCaretRestMilliseconds = 10000;

void InstallCaretBlink();
void SetCaretRestAfter(int milliseconds);
