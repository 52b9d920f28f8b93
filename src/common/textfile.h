#pragma once
// Line-oriented cp1251 text files with CR LF ends, and atomic whole-file saves.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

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

// Writes bytes to a temporary file beside path, flushes it and renames it over
// path, so a failed save never destroys the previous file. On failure returns
// false, leaves path untouched and describes the reason in *error.
bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes lines as cp1251 with CR LF atomically.
bool writeTextLines(const QString& path, const QStringList& lines, QString* error = nullptr);

} // namespace kordan
