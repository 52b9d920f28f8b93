/*
 * Writes the files an outside database loader picks up from the program's SQL folder: value blocks
 * appended to one pending file and handed over by a rename, plus event records and UPDATE
 * statements, each created as a new numbered file. Lines go through appendCp1251 and end in CR LF;
 * values become "NULL" or fixed decimals. An append is one open, write and close, truncated back
 * on failure, and numbered files use exclusive create, so no file is replaced. ExportValues counts
 * the correspondence statements, and both it and writeNameCorrespondence stop once the count
 * reaches three times the variable count.
 */
#include "archives/databaseexport.h"

#include "archives/appendpool.h"
#include "common/clock.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/numbers.h"
#include "engine/engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kordan {

namespace {

QByteArray linesBytes(const QStringList& lines) {
    QByteArray b;
    for (const QString& l : lines) {
        appendCp1251(b, l);
        b += "\r\n";
    }
    return b;
}

// write may take only part of the buffer, so this loops until every byte is out; EINTR retries,
// while any other error or a zero-byte write returns false and leaves errno for the caller's
// message.
bool writeAll(int fd, const QByteArray& b) {
    qsizetype done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.constData() + done, size_t(b.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

// renameat2 with RENAME_NOREPLACE fails with EEXIST on a taken target; only EINVAL or ENOSYS (flag
// or call unsupported) fall through to link then unlink, where link itself fails with EEXIST on a
// taken name.
bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // File systems without renameat2: a hard link fails on a taken name.
    if (::link(f.constData(), t.constData()) != 0) return false;
    ::unlink(f.constData());
    return true;
}

DatabaseExport::DatabaseExport(Engine& ws, FailureLog& failures) : ws_(ws), failures_(failures) {}

// Either the project flag TempFilesForDb or the settings flag databaseArchiving switches the
// export on.
bool DatabaseExport::enabled() const { return ws_.project().TempFilesForDb || ws_.settings().databaseArchiving; }

QString DatabaseExport::folder() const {
    const QString& f = ws_.settings().programFolder;
    return (f.isEmpty() ? QDir::currentPath() : f) + QStringLiteral("/SQL");
}

// Line breaks are flattened first, then apostrophes doubled: "O'Neil" plus a newline plus "A"
// becomes "O''Neil A".
QString DatabaseExport::sqlText(const QString& text) {
    QString s = oneLine(text);
    s.replace(u'\'', QStringLiteral("''"));
    return s;
}

QString DatabaseExport::oneLine(const QString& text) {
    QString s = text;
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

QString DatabaseExport::exportValue(const QString& text) {
    if (text == u"??" || text == u"???") return QStringLiteral("NULL");
    // A number as it stands ("2.5E3") is taken as it is; only other texts
    // ("12,5 А") are cleaned down to their digits.
    std::optional<double> v = parseFloat(text);
    if (!v) {
        QString s;
        for (QChar c : text) {
            if (c == u',') c = u'.';
            if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'?') s += c;
        }
        v = parseFloat(s);
    }
    // The value 12345678, an infinite or NaN value and any text that still does not parse all
    // become NULL.
    if (!v || *v == 12345678 || !std::isfinite(*v)) return QStringLiteral("NULL");
    // From magnitude 1e11 up the E format with 10 decimals is used, e.g. 2.5e12 gives
    // "2.5000000000E+12".
    if (std::fabs(*v) >= 1e11) return QString::number(*v, 'E', 10); // more than 11 digits before the point
    return formatFixed(*v, 2);
}

// Parent folders are created first. O_APPEND puts every write at the current end, and the length
// read just before lets a failed write be cut back, so the file always ends at a block boundary.
bool DatabaseExport::appendFile(const QString& path, const QStringList& lines) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        failures_.failed(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray b = linesBytes(lines);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    const bool ok = writeAll(fd, b);
    if (!ok) {
        failures_.failed(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (before >= 0 && ::ftruncate(fd, before) != 0) {} // a half block would confuse the loader
    }
    ::close(fd);
    return ok;
}

// A prefix or suffix with a slash or backslash, or a suffix with "..", is refused. The file is
// opened with O_EXCL, so EEXIST only moves to the next number and any other open error stops with
// a report.
bool DatabaseExport::createNumbered(const QString& prefix, int number, int range, const QString& suffix,
                                    const QStringList& lines) {
    if (prefix.contains(u'/') || prefix.contains(u'\\') || suffix.contains(u'/') || suffix.contains(u'\\') ||
        suffix.contains(QStringLiteral(".."))) {
        failures_.failed(prefix + suffix, QStringLiteral("name would leave its folder, nothing written"));
        return false;
    }
    QDir().mkpath(folder());
    const QByteArray b = linesBytes(lines);
    // Events of one millisecond used to overwrite each other: a taken
    // number moves on, and the file is created only when new.
    for (int tries = 0; tries < range + 1000; ++tries) {
        // With number 5 and range 90, tries 0 to 89 give 5 to 89 and then 0 to 4; tries 90 to 1089
        // give k equal to tries, numbers beyond the range.
        const int k = tries < range ? (number + tries) % range : range + tries - range;
        const QString path = folder() + u'/' + prefix + QString::number(k) + suffix;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            failures_.failed(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        const bool ok = writeAll(fd, b);
        if (!ok) failures_.failed(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return ok;
    }
    failures_.failed(folder() + u'/' + prefix + u'*' + suffix, QStringLiteral("no free file number"));
    return false;
}

// Block layout: table name, entry count, timestamp, then three lines per entry (name, value, "0");
// count is entries, not lines.
void DatabaseExport::writeBlock(const QString& table, const QString& stamp, const QStringList& triples, int count) {
    QStringList lines{oneLine(table), QString::number(count), stamp};
    lines += triples;
    appendFile(folder() + QStringLiteral("/TI.TI$"), lines);
}

// One block goes to table TI1min_ plus the block name, stamped with the current time; then each
// name yields a correspondence statement until the quota is used up.
void DatabaseExport::ExportValues(const QString& block, const QStringList& names) {
    const QDateTime now = Clock::instance().now();
    Evaluator& ev = ws_.evaluator();
    QStringList triples;
    for (const QString& name : names)
        triples << oneLine(name) << exportValue(ev.FindValue(name).ValueText) << QStringLiteral("0");
    writeBlock(QStringLiteral("TI1min_") + block, formatDateTime(u"DD.MM.YYYY hh:nn:ss", now), triples,
               int(names.size()));

    const VariableTable& t = ws_.vars();
    for (const QString& name : names) {
        // The quota is counted across calls for the whole run: with 10 variables at most 30
        // statements are written.
        if (correspondence_ >= 3 * t.PeremCount()) break;
        ++correspondence_;
        const int i = t.FindPerem(name);
        // Variable indices start at 1, so i > 0 means found; a name not found, or without
        // Rus_name, serves as its own Russian name.
        const QString rus = i > 0 && !t.perem(i).Rus_name.isEmpty() ? t.perem(i).Rus_name : name;
        QString cleaned = name;
        for (const char* c : {" ", "\"", "'", ",", ".", "/", ":", "[", "]"})
            cleaned.remove(QLatin1String(c));
        cleaned.replace(u'-', u'_');
        // A random start number spreads files of different calls; createNumbered still moves past
        // taken numbers.
        createNumbered(QStringLiteral("sootv"), RandomSource::instance().next(96222), 96222,
                       oneLine(block) + QStringLiteral(".kwt"),
                       {QStringLiteral("UPDATE TI"), QStringLiteral("SET rusname='") + sqlText(rus) + u'\'',
                        QStringLiteral("WHERE (NamePS='") + sqlText(block) + QStringLiteral("') AND (NameTI = '") +
                            sqlText(cleaned) + QStringLiteral("');")});
    }
}

// Unknown arrays (index 0 or below) are reported and nothing is written. The length is clamped to
// 0..kMaxLength and elements 1..n go out in parts of 1000 sharing one stamp: n = 2500 gives
// NAME_PART_1 (1..1000), _PART_2 (1001..2000) and _PART_3 (2001..2500), uppercased; n = 0 writes
// no block.
void DatabaseExport::ExportArray(const QString& arrayName) {
    const VariableTable& t = ws_.vars();
    const int k = t.FindArray(arrayName);
    if (k <= 0) {
        failures_.failed(QStringLiteral("array ") + arrayName, QStringLiteral("no such array, nothing exported"));
        return;
    }
    const T_arrays& a = t.array(k);
    const int n = std::clamp(a.Arr_Length, 0, T_arrays::kMaxLength);
    const QString stamp = formatDateTime(u"DD.MM.YYYY hh:nn:ss", Clock::instance().now());
    for (int part = 1; (part - 1) * 1000 < n; ++part) {
        QStringList triples;
        const int from = (part - 1) * 1000 + 1, to = std::min(n, part * 1000);
        for (int i = from; i <= to; ++i)
            triples << QStringLiteral("M_") + QString::number(i)
                    << (a.Arr_Flags[size_t(i)] != 0 ? QStringLiteral("NULL")
                                                    : exportValue(floatToStr(a.Arr_Values[size_t(i)])))
                    << QStringLiteral("0");
        writeBlock((a.Arr_Name + QStringLiteral("_PART_") + QString::number(part)).toUpper(), stamp, triples,
                   to - from + 1);
    }
}

void DatabaseExport::ExportEvent(const QString& table, const QString& action, const QString& element,
                                 const QString& substation) {
    const QDateTime now = Clock::instance().now();
    // The table is suffixed with the current month and year as unpadded numbers, and "REG" stands
    // in for an empty table name.
    const QString tab = (table.isEmpty() ? QStringLiteral("REG") : oneLine(table)) + u'_' +
                        QString::number(now.date().month()) + u'_' + QString::number(now.date().year());
    // The second line is the field count: each field is a name, a value and a type letter, giving
    // timereg, podst, deistv, types, Tip and DTa (6), plus element when one is given (7).
    QStringList lines{tab, element.isEmpty() ? QStringLiteral("6") : QStringLiteral("7"),
                      QStringLiteral("timereg"), formatDateTime(u"hh:nn:ss", now), QStringLiteral("s"),
                      QStringLiteral("podst"), oneLine(substation), QStringLiteral("s"),
                      QStringLiteral("deistv"), oneLine(action), QStringLiteral("s")};
    if (!element.isEmpty()) lines << QStringLiteral("element") << oneLine(element) << QStringLiteral("s");
    lines << QStringLiteral("types") << QStringLiteral("2") << QStringLiteral("i") << QStringLiteral("Tip")
          << QStringLiteral("2") << QStringLiteral("i") << QStringLiteral("DTa")
          << formatDateTime(u"DD.MM.YYYY hh:nn:ss", now) << QStringLiteral("d");
    createNumbered(QStringLiteral("reg") + formatDateTime(u"dd_mm_yyyy_hh_nn_ss_zzz", now),
                   RandomSource::instance().next(90), 90, QStringLiteral(".Rg"), lines);
    createNumbered(QStringLiteral("ts_tek"), RandomSource::instance().next(123456), 123456, QStringLiteral(".kwt"),
                   {QStringLiteral("UPDATE TS"), QStringLiteral("SET val='") + sqlText(action) + u'\'',
                    QStringLiteral("WHERE (NameEL='") + sqlText(element) + QStringLiteral("');")});
}

// Nothing is handed over while TI.TI2 still exists, since the loader has not taken it yet, or when
// no TI.TI$ is pending.
bool DatabaseExport::HandOver() {
    const QString pending = folder() + QStringLiteral("/TI.TI$");
    const QString handed = folder() + QStringLiteral("/TI.TI2");
    if (QFileInfo::exists(handed) || !QFileInfo::exists(pending)) return false;
    // The loader may create TI.TI2 between the test and the rename: it is never replaced.
    if (renameNoReplace(pending, handed)) return true;
    // EEXIST means the loader created TI.TI2 meanwhile; that is a quiet false, while other errors
    // are logged.
    if (errno != EEXIST) failures_.failed(pending, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

void DatabaseExport::writeNameCorrespondence(const QString& tag, const QString& russianName) {
    // The quota is checked here but not counted; only ExportValues raises the count.
    if (correspondence_ >= 3 * ws_.vars().PeremCount()) return;
    createNumbered(QStringLiteral("sootven_ru"), RandomSource::instance().next(96222), 96222,
                   oneLine(tag) + QStringLiteral(".kwt"),
                   {QStringLiteral("UPDATE TI"), QStringLiteral("SET rusnameps='") + sqlText(russianName) + u'\'',
                    QStringLiteral("WHERE (NamePS='") + sqlText(tag) + QStringLiteral("');")});
}

void DatabaseExport::record(const QStringList& fields) {
    if (fields.size() < 4) return;
    // Fields 1 and 3 give table and substation; action and element come from currentSwitching, and
    // without a current switching nothing is written.
    if (const auto change = currentSwitching(ws_)) ExportEvent(fields[1], change->action, change->name, fields[3]);
}

} // namespace kordan
