#pragma once

// The program: system check, single instance, the main window, the data module, the loop.
// Returns the process exit code.
int RunProgram(int argc, char** argv);
