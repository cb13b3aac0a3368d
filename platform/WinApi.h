// The few system calls the program makes, in their usual names.
#pragma once

#include <cstdint>

#include "platform/AnsiString.h"
#include "platform/Forms.h"

// Blocks the calling (message) thread for ms milliseconds; nothing else runs meanwhile.
void Sleep(unsigned ms);

inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr unsigned SWP_NOSIZE = 1;
constexpr unsigned SWP_NOMOVE = 2;

// With HWND_TOPMOST / HWND_NOTOPMOST: the window joins or leaves the stay-on-top group, keeping
// its place, size and visibility (also for a window not shown yet). Returns whether it could.
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, unsigned flags);

constexpr int SW_SHOW = 5;
// With the verb "OPEN" and a web address: opens it in the desktop's browser. Returns a value
// above 32 on success, as the system call does; callers may ignore it. It never raises and shows
// nothing: no browser, another verb or an empty address give a value of 32 or less.
//
// HWND is the form's top-level QWidget (TForm::Handle()); SetWindowPos keeps the flag across
// hiding and showing and never hides, moves or recreates a shown window.
long ShellExecuteA(HWND parent, const char* verb, const char* file, const char* parameters,
                   const char* directory, int showCommand);
