#pragma once
// Reading and writing the project file (*.kpr).
#include "core/project.h"

namespace kordan {

struct ProjectReadReport {
    bool opened = false;     // false: the file could not be read at all
    QString error;           // why it could not be read
    bool stoppedEarly = false;
    int stopLine = 0;        // 1-based line where reading stopped
    QString stopSection;     // section being read there
};

// Clears the project's tables, then reads the file.
ProjectReadReport openProject(Project& project, const QString& path);
// Saves atomically; false and *error on failure (the old file stays).
bool saveProject(const Project& project, const QString& path, QString* error = nullptr);

} // namespace kordan
