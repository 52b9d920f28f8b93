/*
 * Keeps an ini file as its list of text lines and answers every read and write by scanning them. A
 * section runs from its header line to the next header, and keys are split at the first "=".
 * Section and key names are trimmed of spaces and tabs and then compared without regard to case.
 * Writes change, insert or append single lines, so save() puts back every other line as it was
 * read.
 */
#include "common/inifile.h"

#include "common/numbers.h"
#include "common/textfile.h"

#include <QFileInfo>

namespace kordan {
namespace {

// Only space and tab count as blanks; other whitespace stays part of names and values.
bool isBlankChar(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankChar(s[b]))
        ++b;
    while (e > b && isBlankChar(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line, or false when the line is not one.
bool sectionOf(QStringView line, QStringView* name) {
    const QStringView t = trimBlanks(line);
    if (t.isEmpty() || t[0] != u'[') return false;
    qsizetype close = t.indexOf(u']');
    // A header without "]" takes the rest of the line as its name, so "[Main" names Main; text
    // after "]" is ignored.
    if (close < 0) close = t.size();
    *name = trimBlanks(t.mid(1, close - 1));
    return true;
}

// The key and raw value of a "Key=Value" line; false for comments and lines
// without "=".
bool keyOf(QStringView line, QStringView* key, QStringView* value) {
    // The split is at the first "=", so a value may itself hold "=": "a=b=c" is key a with value
    // b=c.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return false;
    const QStringView k = trimBlanks(line.left(eq));
    // A key starting with ";" marks a comment line, even when the line holds "=".
    if (k.isEmpty() || k[0] == u';') return false;
    *key = k;
    if (value) *value = line.mid(eq + 1);
    return true;
}

QString cleanValue(QStringView raw) {
    QStringView v = trimBlanks(raw);
    // Only a matching pair is dropped: "'x'" gives x, while "'x" keeps its quote.
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.mid(1, v.size() - 2);
    return v.toString();
}

} // namespace

IniFile::IniFile(const QString& path) {
    load(path);
}

bool IniFile::load(const QString& path, QString* error) {
    path_ = path;
    // Cleared before reading, so a failed read leaves the ini empty rather than half-filled.
    lines_.clear();
    if (!QFileInfo::exists(path)) return true;
    auto lines = readTextLines(path, error);
    if (!lines) return false;
    lines_ = std::move(*lines);
    return true;
}

bool IniFile::save(const QString& path, QString* error) const {
    return writeTextLines(path, lines_, error);
}

int IniFile::findSection(QStringView section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        QStringView name;
        // The first header whose trimmed name matches wins; a later section of the same name is
        // never searched.
        if (sectionOf(lines_[i], &name) && sameName(name, trimBlanks(section))) return i;
    }
    return -1;
}

int IniFile::findKey(int h, QStringView key) const {
    const QStringView want = trimBlanks(key);
    for (int i = h + 1; i < lines_.size(); ++i) {
        QStringView name, k;
        // The next header ends the section, so keys below it are not found here.
        if (sectionOf(lines_[i], &name)) break;
        if (keyOf(lines_[i], &k, nullptr) && sameName(k, want)) return i;
    }
    return -1;
}

bool IniFile::hasSection(QStringView section) const {
    return findSection(section) >= 0;
}

bool IniFile::hasKey(QStringView section, QStringView key) const {
    const int h = findSection(section);
    return h >= 0 && findKey(h, key) >= 0;
}

QStringList IniFile::keys(QStringView section) const {
    QStringList out;
    const int h = findSection(section);
    if (h < 0) return out;
    for (int i = h + 1; i < lines_.size(); ++i) {
        QStringView name, k;
        if (sectionOf(lines_[i], &name)) break;
        if (!keyOf(lines_[i], &k, nullptr)) continue;
        // A key repeated in another case is listed once, in the spelling of its first line.
        bool seen = false;
        for (const QString& s : out)
            seen = seen || sameName(s, k);
        if (!seen) out.append(k.toString());
    }
    return out;
}

QString IniFile::readString(QStringView section, QStringView key, const QString& def) const {
    const int h = findSection(section);
    if (h < 0) return def;
    const int i = findKey(h, key);
    if (i < 0) return def;
    QStringView k, v;
    keyOf(lines_[i], &k, &v);
    return cleanValue(v);
}

int IniFile::readInteger(QStringView section, QStringView key, int def) const {
    return strToIntDef(readString(section, key), def);
}

bool IniFile::readBool(QStringView section, QStringView key, bool def) const {
    // The default goes in as 1 or 0, so a missing or non-numeric value returns def, and any other
    // integer, such as 2, reads as true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(QStringView section, QStringView key, QStringView value) {
    QString v = value.toString();
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    const int h = findSection(section);
    if (h < 0) {
        // A blank line goes before a new section only when the file does not already end in one.
        if (!lines_.isEmpty() && !trimBlanks(lines_.back()).isEmpty()) lines_.append(QString());
        lines_.append(u'[' + trimBlanks(section).toString() + u']');
        lines_.append(trimBlanks(key).toString() + u'=' + v);
        return;
    }
    const int i = findKey(h, key);
    if (i >= 0) {
        QStringView k;
        keyOf(lines_[i], &k, nullptr);
        // The line is rebuilt from the key's existing spelling, so the spaces around "=" and the
        // quotes of the old value are not kept.
        lines_[i] = k.toString() + u'=' + v;
        return;
    }
    // After the last non-blank line of the section, so blank separators stay
    // between sections.
    int last = h;
    for (int j = h + 1; j < lines_.size(); ++j) {
        QStringView name;
        if (sectionOf(lines_[j], &name)) break;
        if (!trimBlanks(lines_[j]).isEmpty()) last = j;
    }
    lines_.insert(last + 1, trimBlanks(key).toString() + u'=' + v);
}

void IniFile::writeInteger(QStringView section, QStringView key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(QStringView section, QStringView key, bool value) {
    writeString(section, key, value ? u"1" : u"0");
}

} // namespace kordan
