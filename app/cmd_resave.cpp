// kordan resave PROJECT OUT.kpr: reads a project and saves it under a new name.
#include "commands.h"
#include "model/projectfile.h"

#include <cstdio>

using namespace kordan;

int cmdResave(const QStringList& argsIn) {
    QStringList args = argsIn;
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (args.size() != 2) {
        std::fputs("usage: kordan resave [--force] PROJECT OUT.kpr\n", stderr);
        return 2;
    }
    Project p;
    const ProjectReadReport rep = openProject(p, args[0]);
    if (!rep.opened) {
        std::fprintf(stderr, "kordan resave: %s\n", rep.error.toUtf8().constData());
        return 1;
    }
    if (rep.stoppedEarly) {
        // Saving would drop everything after the damaged line.
        std::fprintf(stderr, "kordan resave: reading stopped at line %d, section %d (%s): %s\n", rep.stopLine,
                     rep.stopSectionNumber, rep.stopSection.toUtf8().constData(),
                     rep.error.toUtf8().constData());
        if (!force) {
            std::fputs("kordan resave: nothing saved; use --force to save what was read\n", stderr);
            return 1;
        }
    }
    // A scheme that could not be read, or whose objects came back reset to
    // their defaults, would be saved without what was lost: the same as a
    // damaged project file.
    for (const QString& w : rep.schemeProblems)
        std::fprintf(stderr, "kordan resave: %s\n", w.toUtf8().constData());
    if (!rep.schemeProblems.isEmpty() && !force) {
        std::fputs("kordan resave: nothing saved; use --force to save what was read\n", stderr);
        return 1;
    }
    QString err;
    QStringList schemeProblems;
    if (!saveProject(p, args[1], &err, &schemeProblems)) {
        std::fprintf(stderr, "kordan resave: %s\n", err.toUtf8().constData());
        return 1;
    }
    for (const QString& w : schemeProblems)
        std::fprintf(stderr, "kordan resave: %s\n", w.toUtf8().constData());
    return schemeProblems.isEmpty() ? 0 : 1;
}
