/*
 * Reads cp1251 text files as lines and saves files by writing each to a temporary file beside its
 * target, then renaming it into place. TextWriter builds the bytes. StagedFiles::write creates and
 * syncs one temporary per target and records it; commit renames the recorded files in order, and
 * discard or the destructor removes any still left. atomicWriteFile and writeTextLines run that
 * write-then-commit sequence for a single file.
 */
#include "common/textfile.h"

#include "common/cp1251.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kordan {

QStringList splitTextLines(const QByteArray& bytes) {
    QStringList lines;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n') {
            lines.append(fromCp1251(QByteArrayView(p + start, i - start)));
            // CR LF counts as one end, so "a\r\nb" gives two lines with no empty one between,
            // while "a\n\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Text after the last line end becomes a final line; nothing is added when the bytes end with
    // a line end.
    if (start < n) lines.append(fromCp1251(QByteArrayView(p + start, n - start)));
    return lines;
}

std::optional<QStringList> readTextLines(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    return splitTextLines(f.readAll());
}

namespace {

QString errnoText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// The file a save replaces: a symbolic link is followed, so the link stays.
QString resolvedTarget(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty()) return target;
    }
    return path;
}

bool writeAll(int fd, const QByteArray& bytes, int* err) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Writes in pieces of at most 1 MiB; a short write only advances p and loops.
        const ssize_t k = ::write(fd, p, size_t(std::min<qsizetype>(left, 1 << 20)));
        if (k < 0) {
            // A write interrupted by a signal is retried.
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        // A write that makes no progress is reported as EIO, so the loop cannot spin.
        if (k == 0) {
            *err = EIO;
            return false;
        }
        p += k;
        left -= k;
    }
    return true;
}

} // namespace

StagedFiles::~StagedFiles() {
    discard();
}

bool StagedFiles::write(const QString& path, const QByteArray& bytes, QString* error) {
    const QString target = resolvedTarget(path);
    // base is the absolute target path; both the temporary name and the later rename use it.
    const QByteArray base = QFile::encodeName(QFileInfo(target).absoluteFilePath());
    // The temporary file is created with the usual permissions (0666 less
    // the umask); an existing file's permissions are kept.
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The random suffix is up to five base-36 characters padded with zeros. O_EXCL makes a
        // clash fail with EEXIST and try another name, up to 100 times; any other error stops at
        // once.
        temp =
            base + '.' +
            QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36).rightJustified(5, '0');
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error) *error = errnoText(errno);
        return false;
    }
    int err = 0;
    struct stat st {};
    bool ok = writeAll(fd, bytes, &err);
    // Written data that never reaches the disk is a failed save too.
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    // stat fails for a new target, so its mode stays as created; otherwise the target's permission
    // bits are copied.
    if (ok && ::stat(base.constData(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0)
        ok = false, err = errno;
    // The descriptor is closed on every path; a close error only counts when nothing failed
    // before, so the first error is the one reported.
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.constData());
        if (error) *error = errnoText(err);
        return false;
    }
    // The entry is recorded only after success, so a failed write leaves nothing for commit or
    // discard.
    entries_.push_back(Entry{base, temp});
    return true;
}

bool StagedFiles::commit(QString* error) {
    bool ok = true;
    for (Entry& e : entries_) {
        // After the first failed rename no more renames are tried, and every remaining temporary,
        // the failed one included, is unlinked; targets renamed earlier stay replaced.
        if (ok && ::rename(e.temp.constData(), e.target.constData()) != 0) {
            ok = false;
            if (error) *error = errnoText(errno);
        }
        if (!ok) ::unlink(e.temp.constData());
    }
    entries_.clear();
    return ok;
}

void StagedFiles::append(StagedFiles&& other) {
    // These entries go after this object's own, so commit renames them later.
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    // Cleared so that other's destructor does not unlink files now held here.
    other.entries_.clear();
}

void StagedFiles::discard() {
    for (const Entry& e : entries_)
        ::unlink(e.temp.constData());
    entries_.clear();
}

void TextWriter::line(QStringView text) {
    // CR LF follows every line, whatever the platform.
    appendCp1251(bytes_, text);
    bytes_.append("\r\n", 2);
}

void TextWriter::line(const char* ascii) {
    bytes_.append(ascii);
    bytes_.append("\r\n", 2);
}

bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error) {
    StagedFiles f;
    // commit runs only after a successful write.
    return f.write(path, bytes, error) && f.commit(error);
}

bool writeTextLines(const QString& path, const QStringList& lines, QString* error) {
    TextWriter w;
    for (const QString& l : lines)
        w.line(l);
    return atomicWriteFile(path, w.bytes(), error);
}

} // namespace kordan
