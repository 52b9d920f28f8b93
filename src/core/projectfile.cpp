// Placeholder until the project file reader lands.
#include "core/projectfile.h"

namespace kordan {

ProjectReadReport openProject(Project& project, const QString& path) {
    project.vars.clear();
    ProjectReadReport r;
    r.error = "project files are not supported yet: " + path;
    return r;
}

bool saveProject(const Project&, const QString&, QString* error) {
    if (error) *error = "project files are not supported yet";
    return false;
}

} // namespace kordan
