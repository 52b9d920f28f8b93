#pragma once
// What every archive writer shares: the writer thread and its pool of open
// files, the failure log, the folders, and the check that keeps names given
// by variables and scripts inside their folder.
#include "archives/appendpool.h"

#include <QDate>
#include <QString>

namespace kordan {

class Engine;

class ArchiveFiles {
public:
    explicit ArchiveFiles(Engine& ws, AppendPool::Options options = {});
    ArchiveFiles(const ArchiveFiles&) = delete;
    ArchiveFiles& operator=(const ArchiveFiles&) = delete;

    Engine& ws() { return ws_; }
    FailureLog& failures() { return failures_; }
    AppendPool& pool() { return pool_; }

    // The folder of the open project (history), and the program folder (Data, SQL).
    QString projectFolder() const;
    QString programFolder() const;
    // history/yyyy/mm/dd of the project; Data/yyyy/mmmmmmm/dd of the program.
    QString historyDay(const QDate& day) const;
    QString dataDay(const QDate& day) const;

    // A name that becomes part of a file name must not lead out of its
    // folder: "/", "\" and ".." are refused (and logged), as is an empty name.
    bool safeName(const QString& name, const QString& what);

    // Every writer tells the date it writes for; at a new day the open
    // files of the old one are synced and closed.
    void noteDay(const QDate& day);

    // Appends one cp1251 line (CR LF added); header lines only for a new file.
    void appendLine(const QString& path, const QString& line, const QString& header = QString());

private:
    Engine& ws_;
    FailureLog failures_;
    AppendPool pool_;
    QDate day_;
};

} // namespace kordan
