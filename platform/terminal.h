// Whether a program's standard error is a terminal that a person watches, and how wide it is.
#pragma once

namespace ombrix::platform {

// True when standard error is an interactive terminal (a console on Windows), where a line may be
// redrawn in place; false for a file, a pipe or nothing.
bool standard_error_is_terminal();

// The width of that terminal in columns; 80 when it does not say.
int terminal_columns();

}  // namespace ombrix::platform
