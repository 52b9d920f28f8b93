#pragma once
// Ini files as the machine settings and ini-file variables use them: cp1251
// text, "[Section]" lines and "Key=Value" lines. Section and key names compare
// without regard to case and the first match wins; values are read with the
// blanks around them removed and one pair of enclosing quotes dropped. A
// rewrite keeps every line it does not change (comments, unknown keys, odd
// lines) in its place, appends a new key after the last key of its section and
// a new section at the end of the file.
#include <QString>
#include <QStringList>

namespace kordan {

class IniFile {
public:
    IniFile() = default;
    // Reads path at once; a missing file reads as empty.
    explicit IniFile(const QString& path);

    // Replaces the contents with the file's; a missing file gives an empty
    // ini and true. False (and the reason) only when the file exists but
    // cannot be read; the contents are then empty.
    bool load(const QString& path, QString* error = nullptr);
    // Writes the lines atomically (CR LF, cp1251) to path, or to the path
    // it was loaded from. The old file stays when this fails.
    bool save(const QString& path, QString* error = nullptr) const;
    bool save(QString* error = nullptr) const { return save(path_, error); }

    const QString& path() const { return path_; }
    const QStringList& lines() const { return lines_; }
    void setLines(QStringList lines) { lines_ = std::move(lines); }

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    // Keys of a section in file order (first occurrence of each).
    QStringList keys(QStringView section) const;

    QString readString(QStringView section, QStringView key, const QString& def = QString()) const;
    // Decimal or "$"/"0x" hexadecimal; def when missing or not a number.
    int readInteger(QStringView section, QStringView key, int def) const;
    // Any integer other than 0 is true; def when missing or not a number.
    bool readBool(QStringView section, QStringView key, bool def) const;

    // Line breaks in a value would split the line; they become blanks.
    void writeString(QStringView section, QStringView key, QStringView value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value); // "1" / "0"

private:
    // Index of the line of the section header, -1 when none.
    int findSection(QStringView section) const;
    // Line index of the key within the section starting at header line h.
    int findKey(int h, QStringView key) const;

    QString path_;
    QStringList lines_;
};

} // namespace kordan
