#pragma once
// Where a sound named in a project lies. Alarms, scripts and the main
// window's sound list all look sounds up the same way.
#include <QString>

namespace kordan {

// The file a sound name stands for: the name itself, else in the program
// folder, else in its "Sounds" folder ("\\" read as "/"); empty when none exists.
QString findSoundFile(const QString& name, const QString& programFolder);

} // namespace kordan
