#include "model/schemes/schemeset.h"

#include "model/project.h"
#include "model/schemes/schemefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace kordan {

int SchemeSet::indexOf(const Scheme* s) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].scheme.get() == s) return int(i);
    return -1;
}

Scheme& SchemeSet::add(std::unique_ptr<Scheme> scheme, bool loaded, const QString& error) {
    if (!scheme) scheme = std::make_unique<Scheme>();
    entries_.push_back(Entry{std::move(scheme), loaded, error});
    return *entries_.back().scheme;
}

bool SchemeSet::remove(const Scheme* s) {
    const int i = indexOf(s);
    if (i < 0) return false;
    entries_.erase(entries_.begin() + i);
    return true;
}

std::vector<Scheme*> SchemeSet::windowList() const {
    std::vector<Scheme*> out;
    out.reserve(entries_.size());
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        out.push_back(it->scheme.get());
    return out;
}

QString bareSchemeFileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

Scheme& addProjectScheme(Project& project, std::unique_ptr<Scheme> scheme) {
    // Keep both lists the same length: a name list longer than the open
    // schemes (a project read without its schemes) gets the new one at the end.
    while (project.schemes.size() < project.openSchemes.count())
        project.schemes.append(QString());
    while (project.openSchemes.count() < project.schemes.size())
        project.openSchemes.add(nullptr, false, QStringLiteral("не открыта"));
    project.schemes.append(scheme ? bareSchemeFileName(scheme->fileName) : QString());
    return project.openSchemes.add(std::move(scheme));
}

bool removeProjectScheme(Project& project, const Scheme* scheme) {
    const int i = project.openSchemes.indexOf(scheme);
    if (i < 0) return false;
    project.openSchemes.remove(scheme);
    if (i < project.schemes.size()) project.schemes.removeAt(i);
    return true;
}

QStringList openProjectSchemes(Project& project, const QString& projectPath) {
    QStringList problems;
    project.openSchemes.clear();
    const QDir folder = QFileInfo(projectPath).absoluteDir();
    for (const QString& stored : std::as_const(project.schemes)) {
        auto scheme = std::make_unique<Scheme>();
        // The list holds bare names of files beside the project; anything
        // before the last separator is not followed, so a damaged or foreign
        // list cannot reach outside the project folder.
        const QString bare = bareSchemeFileName(stored);
        if (bare.isEmpty() || bare == u"." || bare == u"..") {
            problems << QStringLiteral("Схема \"%1\": пустое имя файла").arg(stored);
            project.openSchemes.add(std::move(scheme), false, problems.last());
            continue;
        }
        QString path = folder.filePath(bare);
        if (!QFileInfo::exists(path)) {
            // Projects come from a file system that ignores letter case.
            const QStringList all = folder.entryList(QDir::Files);
            for (const QString& f : all)
                if (f.compare(bare, Qt::CaseInsensitive) == 0) {
                    path = folder.filePath(f);
                    break;
                }
        }
        if (!QFileInfo::exists(path)) {
            problems << QStringLiteral("Схема \"%1\": файл не найден").arg(path);
            project.openSchemes.add(std::move(scheme), false, problems.last());
            continue;
        }
        const SchemeFileResult r = readSchemeFile(*scheme, path);
        if (!r.ok) {
            problems << QStringLiteral("Схема \"%1\": %2 %3").arg(path, r.error, r.detail);
            // What was read stays visible, but the file is not overwritten by a
            // save: the part that could not be read would be lost.
            project.openSchemes.add(std::move(scheme), false, problems.last());
            continue;
        }
        for (const QString& w : r.warnings)
            problems << QStringLiteral("Схема \"%1\": %2").arg(path, w);
        project.openSchemes.add(std::move(scheme), true);
    }
    return problems;
}

namespace {

// The file of that bare name in folder, also when its letter case differs; empty when none.
QString fileInFolder(const QDir& folder, const QString& bare) {
    if (QFileInfo::exists(folder.filePath(bare))) return folder.filePath(bare);
    const QStringList all = folder.entryList(QDir::Files);
    for (const QString& f : all)
        if (f.compare(bare, Qt::CaseInsensitive) == 0) return folder.filePath(f);
    return QString();
}

} // namespace

void stageProjectSchemes(Project& project, const QString& projectPath, ProjectSchemesSave& save) {
    const QFileInfo info(projectPath);
    const QDir folder = info.absoluteDir();
    QString base = info.fileName();
    if (base.endsWith(QLatin1String(".kpr"))) base.chop(4);
    SchemeSet& set = project.openSchemes;
    const int n = set.count();
    while (project.schemes.size() < n)
        project.schemes.append(QString());
    save.names = project.schemes;
    // Names already spoken for: the files of schemes that are not written.
    QSet<QString> used;
    for (int k = 0; k < n; ++k)
        if (!set.isLoaded(k) && !project.schemes[k].isEmpty())
            used.insert(bareSchemeFileName(project.schemes[k]).toLower());
    for (int k = 0; k < n; ++k) {
        if (!set.isLoaded(k)) continue;
        Scheme& s = set.scheme(k);
        // Written beside the project under its bare name: the project file
        // keeps only that name and opens the scheme from its own folder.
        const QString generated = base + QString::number(n - 1 - k);
        QString bare = bareSchemeFileName(s.fileName);
        if (bare.isEmpty()) bare = generated;
        QString path = schemeSavePath(folder.filePath(bare), s.documentType);
        // Two schemes of one name (opened from different folders) would
        // overwrite each other in the project folder; the later one takes
        // the name an unnamed scheme at its place would get.
        for (int extra = 0; used.contains(bareSchemeFileName(path).toLower()); ++extra)
            path = schemeSavePath(
                folder.filePath(extra == 0 ? generated
                                           : generated + QLatin1Char('_') + QString::number(extra)),
                s.documentType);
        used.insert(bareSchemeFileName(path).toLower());
        const SchemeFileResult r = stageSchemeFile(s, path, save.files);
        if (!r.ok) {
            save.problems << QStringLiteral("Схема \"%1\": %2 %3").arg(path, r.error, r.detail);
            continue;
        }
        const QString target = schemeTargetPath(path, s.documentType);
        save.saved.emplace_back(&s, target);
        // The list keeps its own spelling of a name that differs only in letter case.
        const QString written = bareSchemeFileName(target);
        if (bareSchemeFileName(save.names[k]).compare(written, Qt::CaseInsensitive) != 0)
            save.names[k] = written;
    }
    // A scheme that could not be read is not written, but the project goes on
    // naming its file: a save into another folder takes the file along as it
    // is, and a file that is nowhere to be had is said.
    for (int k = 0; k < n; ++k) {
        if (set.isLoaded(k)) continue;
        QString bare = bareSchemeFileName(save.names[k]);
        if (bare.isEmpty()) bare = base + QString::number(n - 1 - k) + QLatin1String(".shm");
        const bool fileName = bare != u"." && bare != u"..";
        if (fileName && !fileInFolder(folder, bare).isEmpty()) continue;
        const QString source = set.scheme(k).fileName;
        QString err = QStringLiteral("файла нет");
        if (fileName && !source.isEmpty()) {
            QFile f(source);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                if (save.files.write(folder.filePath(bare), bytes, &err)) continue;
            } else {
                err = f.errorString();
            }
        }
        save.problems << QStringLiteral("Схема \"%1\": не прочитана и не перенесена (%2); проект называет "
                                        "отсутствующий файл")
                             .arg(folder.filePath(bare), err);
    }
}

bool commitProjectSchemes(Project& project, ProjectSchemesSave& save, QString* error) {
    if (!save.files.commit(error)) return false;
    for (const auto& [scheme, target] : save.saved)
        markSchemeSaved(*scheme, target);
    project.schemes = save.names;
    return true;
}

} // namespace kordan
