// SIGTERM, SIGINT and SIGHUP end the program as closing the main window does: the event loop
// stops, the windows are destroyed with the serial control, which closes the port in order, and
// the exit code is that of a normal end.
//
// Contract: call once, after the Qt application exists and before the windows are built. The
// signal handler only writes the signal's number into a pipe; the rest happens on the event
// loop: any modal box or dialog open then (or opened later) is dismissed, and the main form is
// closed as soon as it exists. A signal that arrives before the loop runs takes effect when it
// runs.
#pragma once

void EndOnSignals();
