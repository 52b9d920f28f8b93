#pragma once
// `kordan [PROJECT] [--home DIR] [--run]`: the desktop over the workstation
// engine; --run starts run mode once the project is open.
namespace kordan::ui {

// Creates the QApplication, the engine and the main window and runs the
// event loop. PROJECT, when given, is opened in place of the load.ini file.
int runDesktop(int& argc, char** argv);

} // namespace kordan::ui
