#pragma once
// Reading and writing the project file (*.kpr): 39 sections of cp1251 lines
// with CR LF ends, one after the other, without headers.
#include "model/project.h"

namespace kordan {

struct ProjectReadReport {
    bool opened = false; // false: the file could not be read at all
    QString error;       // why it could not be read, or why reading stopped
    bool stoppedEarly = false;
    int stopLine = 0;    // 1-based line where reading stopped
    QString stopSection; // section being read there
    int stopSectionNumber = 0;
    // An older file that ends before the last section: the first section that
    // was missing (its values read as zeros and empty texts); 0 for a whole file.
    int missingFromSection = 0;
    // Scheme files of section 1 that could not be opened, or opened with warnings.
    QStringList schemeProblems;
};

// Number of sections of the project file.
constexpr int kProjectSections = 39;
// Short name of section 1..39 ("variables", "alarms" ...).
QString projectSectionName(int section);

// Clears the project's tables, then reads the file. Reading stops at the first
// malformed value, or at a table limit, and keeps what was read.
ProjectReadReport openProject(Project& project, const QString& path);

// Saves the open schemes into the project's folder, then the project file
// atomically; false and *error when the project file cannot be written (the
// old file stays). ".kpr" is appended to path when missing; see
// projectSavePath. Schemes that could not be written are named in *schemeProblems.
bool saveProject(Project& project, const QString& path, QString* error = nullptr,
                 QStringList* schemeProblems = nullptr);
// The whole file as saveProject writes it.
QByteArray projectFileBytes(const Project& project, const QString& path);

// path with ".kpr" appended when it does not end with it.
QString projectSavePath(const QString& path);
// The scheme names of section 1 as a save under path writes them: bare names,
// and for unnamed schemes the project's base name followed by the window's
// position (the last window in section order is 0) and ".shm".
QStringList schemeNamesForSave(const Project& project, const QString& path);

} // namespace kordan
