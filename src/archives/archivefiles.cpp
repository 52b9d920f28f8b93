/*
 * Implements what the archive writers share. It builds the failure log, whose lines are passed to
 * the engine's log on the main thread, and the append pool that uses it. It also builds the folder
 * paths, checks names, and closes the previous day's files at a day change. Each line is converted
 * to cp1251 and ended with CR LF before it is queued.
 */
#include "archives/archivefiles.h"

#include "common/cp1251.h"
#include "common/datetime.h"
#include "engine/engine.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace kordan {

namespace {
// Failures come from the writer thread; the engine's log is the main thread's.
std::function<void(const QString&)> logToMainThread(Engine& ws) {
    // QPointer lets both the writer-thread callback and the queued call find the engine gone and
    // drop the line.
    QPointer<Engine> w(&ws);
    return [w](const QString& line) {
        if (!w) return;
        QMetaObject::invokeMethod(
            w.data(),
            [w, line] {
                if (w) w->log(line);
            },
            Qt::QueuedConnection);
    };
}
} // namespace

// failures_ is declared before pool_, so the log exists when the pool's writer thread starts.
ArchiveFiles::ArchiveFiles(Engine& ws, AppendPool::Options options)
    : ws_(ws), failures_(logToMainThread(ws)), pool_(failures_, options) {}

// Without a project file the history goes under the program folder, and without a program folder
// under the current directory.
QString ArchiveFiles::projectFolder() const {
    const QString& f = ws_.project().fileName;
    return f.isEmpty() ? programFolder() : QFileInfo(f).absolutePath();
}

QString ArchiveFiles::programFolder() const {
    const QString& f = ws_.settings().programFolder;
    return f.isEmpty() ? QDir::currentPath() : f;
}

QString ArchiveFiles::historyDay(const QDate& day) const {
    // Year, month and day are zero-padded to 4, 2 and 2 digits, so month 3 day 5 gives .../03/05.
    return projectFolder() + QStringLiteral("/history/") + QString::asprintf("%04d/%02d/%02d", day.year(), day.month(), day.day());
}

QString ArchiveFiles::dataDay(const QDate& day) const {
    return programFolder() + QStringLiteral("/Data/") + QString::number(day.year()) + u'/' +
           formatDateTime(u"mmmmmmm", day, QTime(0, 0)) + u'/' + QString::asprintf("%02d", day.day());
}

// A name with a slash, a backslash, a NUL or ".." anywhere (so "a..b" too) is refused through the
// failure log, which reports each refused name once.
bool ArchiveFiles::safeName(const QString& name, const QString& what) {
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral("..")) &&
        !name.contains(QChar(0)))
        return true;
    failures_.failed(what + QStringLiteral(" \"") + name + u'"',
                     QStringLiteral("name would leave its folder, nothing written"));
    return false;
}

void ArchiveFiles::noteDay(const QDate& day) {
    // The first date only sets day_; a later new date requests closeAll without waiting, so the
    // old day's files are synced and closed after their queued lines are written.
    if (day == day_) return;
    if (day_.isValid()) pool_.closeAll();
    day_ = day;
}

void ArchiveFiles::appendLine(const QString& path, const QString& line, const QString& header) {
    QByteArray bytes = toCp1251(line);
    bytes += "\r\n";
    QByteArray head;
    // A null header means none; an empty but non-null one still gives a new file a bare CR LF.
    if (!header.isNull()) {
        head = toCp1251(header);
        head += "\r\n";
    }
    pool_.append(path, AppendPool::Kind::Text, bytes, head);
}

} // namespace kordan
