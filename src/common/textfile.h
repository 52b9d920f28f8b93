#pragma once
// Line-oriented cp1251 text files with CR LF ends, and atomic whole-file saves.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kordan {

// Splits file bytes into lines. A line ends at CR LF, a lone LF or a lone CR
// (as the platform's line reader did); a missing final line end is tolerated and
// a final line end does not add an empty line.
QStringList splitTextLines(const QByteArray& bytes);

// Reads a whole file as cp1251 lines; nullopt when it cannot be opened.
std::optional<QStringList> readTextLines(const QString& path, QString* error = nullptr);

// Collects lines as cp1251 bytes, each followed by CR LF.
class TextWriter {
public:
    void line(QStringView text);
    void line(const char* ascii);
    void raw(const QByteArray& bytes) { bytes_ += bytes; }
    const QByteArray& bytes() const { return bytes_; }
    void reserve(qsizetype n) { bytes_.reserve(n); }

private:
    QByteArray bytes_;
};

// Files written beside their targets and put in place together: a save of
// several files writes them all first and replaces the old ones only when
// every one was written, so a failure part-way changes none of them.
// Temporary files that were not committed are removed with the object.
class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    // Writes bytes to a new temporary file beside path and makes sure they
    // reached the disk: every write, the flush to the disk and the close are
    // checked. On failure nothing is left behind, path is untouched and
    // *error says why. A symbolic link at path is followed; the permissions
    // of an existing file are kept.
    bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // Renames every written file over its target, in the order written.
    bool commit(QString* error = nullptr);
    // Removes the temporary files; the targets stay as they were.
    void discard();
    bool isEmpty() const { return entries_.empty(); }
    // Takes over other's written files, to be committed after this one's.
    void append(StagedFiles&& other);

private:
    struct Entry {
        QByteArray target, temp;
    };
    std::vector<Entry> entries_;
};

// Writes bytes to a temporary file beside path, flushes it and renames it over
// path, so a failed save never destroys the previous file. On failure returns
// false, leaves path untouched and describes the reason in *error.
bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes lines as cp1251 with CR LF atomically.
bool writeTextLines(const QString& path, const QStringList& lines, QString* error = nullptr);

} // namespace kordan
