/*
 * Wires the archive subsystem into the engine. It puts its history, database and Data archive
 * objects in the engine's services, sends each DataToFil timeout to the recording tick, and
 * follows run mode changes. The destructor clears a service pointer only while it still points at
 * this object's member.
 */
#include "archives/archives.h"

#include "engine/engine.h"
#include "model/settings.h"

#include <QDir>
#include <QFileInfo>

namespace kordan {

// The header declares files_ before db_, history_ and data_, so the failure log and pool exist
// before the objects that use them.
Archives::Archives(Engine& ws, AppendPool::Options options)
    : ws_(ws), files_(ws, options), db_(ws, files_.failures()), history_(files_), data_(files_, db_) {
    Services& s = ws_.services();
    s.history = &history_;
    s.database = &db_;
    s.archive = &data_;
    connect(&ws_.DataToFil, &QTimer::timeout, this, [this] { data_.recordingTick(); });
    connect(&ws_, &Engine::runModeChanged, this, &Archives::runModeChanged);
}

Archives::~Archives() {
    Services& s = ws_.services();
    if (s.history == &history_) s.history = nullptr;
    if (s.database == &db_) s.database = nullptr;
    if (s.archive == &data_) s.archive = nullptr;
}

void Archives::runModeChanged(bool on) {
    if (on) {
        // The prefix is added at most once per DataArchives, at the first start of run mode with a
        // non-empty list.
        data_.prefixRecordingList();
        // The machine's switch of the database export (load.ini, DB, CanArch).
        const QString ini = QDir(files_.programFolder()).filePath(QStringLiteral("load.ini"));
        // load.ini can only switch database archiving on; a missing file or CanArch off leaves the
        // setting as it was.
        if (QFileInfo::exists(ini) && LoadIniSettings::read(ini).CanArch) ws_.settings().databaseArchiving = true;
        ws_.log(QStringLiteral("archives: project history in %1/history, Data and SQL in %2")
                    .arg(files_.projectFolder(), files_.programFolder()));
    } else {
        // Edit mode writes no history: the day's files are synced and closed.
        files_.pool().closeAll();
    }
}

} // namespace kordan
