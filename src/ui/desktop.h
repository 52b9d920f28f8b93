#pragma once
// `kordan [PROJECT] [--home DIR]`: the desktop over the workstation engine.
namespace kordan::ui {

// Creates the QApplication, the engine and the main window and runs the
// event loop. PROJECT, when given, is opened in place of the load.ini file.
int runDesktop(int& argc, char** argv);

} // namespace kordan::ui
