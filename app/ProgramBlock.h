#pragma once
// The program block wKalvo: from the start of the process to its end.

#include "app/ModuleRegistry.h"

namespace app {

// The program's windows and data modules, in their fixed order of creation.
void registerModules(ModuleRegistry& registry);

// Closing the main window ends the program; closing any other window of the registry only hides
// it (the default of a top-level widget).
void makeMainWindow(QWidget* window);

// Runs the program: start-up copy, application object, modules, event loop. Returns the exit
// code.
int runProgram(int argc, char** argv);

}  // namespace app
