#pragma once
// The open schemes of a workstation, in the order they were opened: entry 0
// is the first window opened, which is the last of the window list. The
// project file's scheme list follows this order, and the run-time lookups
// that go "last opened first" walk it backwards (windowList()).
#include "common/textfile.h"
#include "model/schemes/scheme.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace kordan {

struct Project;

class SchemeSet {
public:
    int count() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    Scheme& scheme(int i) { return *entries_[size_t(i)].scheme; }
    const Scheme& scheme(int i) const { return *entries_[size_t(i)].scheme; }
    // False for a scheme whose file could not be read: saving leaves its file alone.
    bool isLoaded(int i) const { return entries_[size_t(i)].loaded; }
    const QString& loadError(int i) const { return entries_[size_t(i)].error; }
    int indexOf(const Scheme* s) const;

    // Adds a window (the last opened). Returns the scheme.
    Scheme& add(std::unique_ptr<Scheme> scheme, bool loaded = true, const QString& error = QString());
    bool remove(const Scheme* s);
    void clear() { entries_.clear(); }

    // The window list: the last opened first.
    std::vector<Scheme*> windowList() const;

private:
    struct Entry {
        std::unique_ptr<Scheme> scheme;
        bool loaded = true;
        QString error;
    };
    std::vector<Entry> entries_;
};

// A new scheme window of the project: appended to the open schemes and to the
// project's scheme list (as not yet named).
Scheme& addProjectScheme(Project& project, std::unique_ptr<Scheme> scheme);
// Closes a scheme window: it leaves both lists.
bool removeProjectScheme(Project& project, const Scheme* scheme);

// Opens the scheme files named by the project's scheme list from the folder
// of the project file, one window each. A file that cannot be read keeps its
// place (and name) as an empty scheme that saving does not write; the returned
// texts say which and why.
QStringList openProjectSchemes(Project& project, const QString& projectPath);

// A save of the open schemes of a project, written beside the files it
// replaces and put in place only when the project file is written too.
struct ProjectSchemesSave {
    StagedFiles files;
    QStringList names;                              // the project's scheme list as the save leaves it
    QStringList problems;                           // schemes not written, files the project names but lacks
    std::vector<std::pair<Scheme*, QString>> saved; // each written scheme and its file
};

// Writes every open scheme of the project beside its file in the folder of
// the project file about to be written (projectPath): a scheme keeps its bare
// file name, an unnamed one gets the project's base name followed by its
// window position. A scheme that cannot be written is skipped and named in
// save.problems. A scheme that could not be read is not written; saved into
// another folder, its file is taken along unchanged, and a file the project
// would name without having it is named in save.problems. Nothing is replaced
// and nothing in the project changes until commitProjectSchemes.
void stageProjectSchemes(Project& project, const QString& projectPath, ProjectSchemesSave& save);
// Puts the staged files in place; the schemes then carry their new file
// names and the project's list takes save.names.
bool commitProjectSchemes(Project& project, ProjectSchemesSave& save, QString* error = nullptr);

// The bare file name of a path written with "/" or "\" separators.
QString bareSchemeFileName(const QString& path);

} // namespace kordan
