#include "common/textfile.h"

#include "common/cp1251.h"

#include <QFile>
#include <QSaveFile>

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
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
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

void TextWriter::line(QStringView text) {
    appendCp1251(bytes_, text);
    bytes_.append("\r\n", 2);
}

void TextWriter::line(const char* ascii) {
    bytes_.append(ascii);
    bytes_.append("\r\n", 2);
}

bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool writeTextLines(const QString& path, const QStringList& lines, QString* error) {
    TextWriter w;
    for (const QString& l : lines) w.line(l);
    return atomicWriteFile(path, w.bytes(), error);
}

} // namespace kordan
