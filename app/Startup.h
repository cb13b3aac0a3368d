// The program's start-up and end: prepare the application, build the main window and the about
// window, run the event loop, and destroy both windows at the end.
#pragma once

// Returns the process's exit code: 0 after a normal end (the main window closed, or SIGTERM,
// SIGINT or SIGHUP, which end it the same way), 1 after a start-up that failed (its error has
// been shown in one error box).
int RunTrellan();

// The window opens COM1 once it is built: the look through /proc for other programs holding its
// device starts here, once the application is set up (its environment settled), and goes on
// beside the window's building.
void LookAheadAtTheFirstPort();
