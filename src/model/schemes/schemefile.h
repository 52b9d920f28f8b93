#pragma once
// The scheme file (".shm", web forms ".frm"): settings, the drawn layer, old
// object records and the object records, plus the picture files beside it
// (background and element pictures in the scheme folder, "img" for TImagePic,
// "ivs2" for TImageVS2, legacy "objects\NAME.obj").
#include "common/textfile.h"
#include "model/schemes/scheme.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kordan {

inline const QString kSchemeWriteError = QStringLiteral("Ошибка записи в файл!");
inline const QString kSchemeReadError = QStringLiteral("Ошибка в открытии файла!");

struct SchemeFileResult {
    bool ok = true;
    QString error;        // the text for the user's error box
    QString detail;       // the reason
    QStringList warnings; // records that could not be read, pictures refused
};

// Reads a scheme file into scheme (which should be empty). On an error what
// was read so far stays in the scheme and error is "Ошибка в открытии файла!"
// followed by the reason.
SchemeFileResult readSchemeFile(Scheme& scheme, const QString& path);
// The same for file bytes; pictures and ".obj" files are looked up in folder.
SchemeFileResult readSchemeBytes(Scheme& scheme, const QByteArray& bytes, const QString& folder);

// Writes the scheme under path (the extension of its document type is appended
// when missing), with its picture files; records the file name and folder and
// clears the modified flag. On failure the previous file is untouched, the
// modified flag stays and error is "Ошибка записи в файл!".
SchemeFileResult writeSchemeFile(Scheme& scheme, const QString& path);
// The first half of writeSchemeFile: writes the scheme file and its pictures
// beside their targets into files, to be put in place by files.commit() and
// then recorded with markSchemeSaved(scheme, schemeTargetPath(path, type)).
// On failure nothing of this scheme is added to files.
SchemeFileResult stageSchemeFile(Scheme& scheme, const QString& path, StagedFiles& files);
// Records a committed save: file name, folder, modified flag.
void markSchemeSaved(Scheme& scheme, const QString& target);
// The absolute file a save under path writes (the extension appended).
QString schemeTargetPath(const QString& path, int documentType);
// The file text alone (no picture files, no change to the scheme).
QByteArray schemeFileBytes(const Scheme& scheme);

// The save path for a document type: ".shm" or ".frm" appended unless present.
QString schemeSavePath(const QString& path, int documentType);

// Object names become file names in "img", "ivs2" and "objects": only names of
// letters, digits and underscores are used there.
bool isSafeObjectFileName(QStringView name);
// Picture names of the scheme folder must be bare file names.
bool isSafeBareFileName(QStringView name);

// An object's property text as the one line of its record, and back.
QString objectTextToRecordLine(const SchemeObject& object);
QStringList recordLineToObjectText(QStringView line);

} // namespace kordan
