#pragma once
// The archive subsystem of a workstation: history files, the Data archives,
// the database export and the recording timer, on one writer thread.
#include "archives/archivefiles.h"
#include "archives/dataarchives.h"
#include "archives/databaseexport.h"
#include "archives/historyfiles.h"

#include <QObject>

namespace kordan {

class Engine;

class Archives : public QObject {
    Q_OBJECT
public:
    explicit Archives(Engine& ws, AppendPool::Options options = {});
    ~Archives() override;

    ArchiveFiles& files() { return files_; }
    HistoryFiles& history() { return history_; }
    DataArchives& data() { return data_; }
    DatabaseExport& database() { return db_; }

private:
    void runModeChanged(bool on);

    Engine& ws_;
    ArchiveFiles files_;
    DatabaseExport db_;
    HistoryFiles history_;
    DataArchives data_;
};

} // namespace kordan
