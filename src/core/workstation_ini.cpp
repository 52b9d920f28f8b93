/*
 * Reads and writes single keys of an ini file kept as a list of text lines. Reading walks the
 * lines, switching a flag at each section header, and returns the first matching key inside the
 * wanted section. Writing loads every line and finds where the first matching section starts and
 * ends. It then replaces the first matching key there, or inserts one, and writes all lines back.
 * Lines it does not touch are kept as they were.
 */
#include "core/workstation_ini.h"

#include "common/textfile.h"

#include <QFileInfo>

namespace kordan {

namespace {

// "[name]" -> name, else a null string.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.front() == u'[' && t.back() == u']') return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool keyMatches(const QString& line, const QString& key, QString* value) {
    // The first '=' splits key from value: "a = b=c" gives key "a" and value "b=c". A line without
    // '=' is never a key.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return false;
    if (line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0) return false;
    // A null value pointer only tests whether the line holds the key.
    if (value) *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

QString iniReadString(const QString& path, const QString& section, const QString& key, const QString& def) {
    const auto lines = readTextLines(path);
    if (!lines) return def;
    bool inSection = false;
    for (const QString& line : *lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            // Every header resets the flag, so a section that appears twice is searched in both
            // places. Lines before the first header belong to no section.
            inSection = s.compare(section.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        QString v;
        if (inSection && keyMatches(line, key, &v)) return v;
    }
    return def;
}

bool iniWriteString(const QString& path, const QString& section, const QString& key, const QString& value) {
    QStringList lines;
    // A missing file starts as no lines and is created by the write.
    if (QFileInfo::exists(path)) {
        auto read = readTextLines(path);
        if (!read) return false; // present but unreadable: never overwrite it blindly
        lines = *read;
    }
    const QString entry = key.trimmed() + u'=' + value;
    qsizetype sectionStart = -1, sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString s = sectionOf(lines[i]);
        if (s.isNull()) continue;
        // The next header after the matched section ends it. Later repeats of the same section are
        // not searched when writing.
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (s.compare(section.trimmed(), Qt::CaseInsensitive) == 0) sectionStart = i;
    }
    if (sectionStart < 0) {
        lines << u'[' + section.trimmed() + u']' << entry;
    } else {
        bool done = false;
        // Only the first matching key is replaced, and it is written as key=value without its old
        // spacing.
        for (qsizetype i = sectionStart + 1; i < sectionEnd && !done; ++i)
            if (keyMatches(lines[i], key, nullptr)) {
                lines[i] = entry;
                done = true;
            }
        if (!done) {
            // After the section's last non-blank line, as the platform does.
            qsizetype at = sectionEnd;
            // For lines "[S]", "a=1", "", "[T]" the section ends at index 3. The blank line is
            // stepped over and the entry goes in after "a=1".
            while (at > sectionStart + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, entry);
        }
    }
    return writeTextLines(path, lines);
}

} // namespace kordan
