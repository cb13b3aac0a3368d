// The command line: --help, --version and --ports are answered on the terminal without a
// display; anything else that is not an option of ours is refused.
//
// Contract: AnswerCommandLine returns the exit code when the command line was answered here
// (0 after --help, --version or --ports; 2 after an unknown option or an argument, with a message
// on stderr), and nothing when the window is to start (no arguments). It creates no GUI
// application; a QCoreApplication it needs for parsing is gone again when it returns.
#pragma once

#include <optional>

std::optional<int> AnswerCommandLine(int argc, char** argv);
